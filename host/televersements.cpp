#include "host/televersements.hpp"

#include <algorithm>
#include <fstream>
#include <vector>

namespace zumrel::host {

Televersements::Televersements(std::size_t taille_maximale, std::size_t gardes)
    : m_taille_maximale(taille_maximale), m_gardes(gardes) {}

void Televersements::faire_place() {
  while (m_ordre.size() >= m_gardes) {
    m_fichiers.erase(m_ordre.front());
    m_ordre.pop_front();
  }
}

std::shared_ptr<Televersements::Fichier> Televersements::ajouter_fichier(std::string jeton) {
  faire_place();
  auto fichier = std::make_shared<Fichier>();
  m_fichiers[jeton] = fichier;
  m_ordre.push_back(std::move(jeton));
  return fichier;
}

std::string Televersements::ouvrir(std::string jeton, std::size_t taille) {
  std::lock_guard verrou(m_verrou);
  auto fichier = ajouter_fichier(jeton);
  if (taille > m_taille_maximale) {
    fichier->trop_grand = true;
  } else {
    fichier->octets.reserve(taille);
  }
  return jeton;
}

void Televersements::deposer(std::string jeton, std::string octets) {
  std::lock_guard verrou(m_verrou);
  ajouter_fichier(std::move(jeton))->octets = std::move(octets);
}

void Televersements::designer(std::string jeton, std::filesystem::path chemin) {
  std::lock_guard verrou(m_verrou);
  ajouter_fichier(std::move(jeton))->chemin = std::move(chemin);
}

std::shared_ptr<Televersements::Fichier> Televersements::trouver(const std::string& jeton) {
  std::lock_guard verrou(m_verrou);
  const auto trouve = m_fichiers.find(jeton);
  return trouve == m_fichiers.end() ? nullptr : trouve->second;
}

bool Televersements::ajouter(const std::string& jeton, std::string_view octets) {
  std::lock_guard verrou(m_verrou);
  const auto trouve = m_fichiers.find(jeton);
  if (trouve == m_fichiers.end()) return false;
  auto& fichier = *trouve->second;
  if (!fichier.chemin.empty()) return false;
  if (fichier.trop_grand) return true;
  if (fichier.octets.size() + octets.size() > m_taille_maximale) {
    fichier.trop_grand = true;
    std::string().swap(fichier.octets);
    return true;
  }
  fichier.octets.append(octets);
  return true;
}

std::shared_ptr<const std::string> Televersements::lire(const std::string& jeton) {
  auto fichier = trouver(jeton);
  if (!fichier) return nullptr;
  {
    std::lock_guard verrou(m_verrou);
    if (fichier->chemin.empty()) {
      if (fichier->trop_grand) return nullptr;
      // Shares the file's bytes with the reader; they live on even if the token is dropped meanwhile.
      return std::shared_ptr<const std::string>(fichier, &fichier->octets);
    }
  }
  // A chosen file is read without the lock (hundreds of megabytes), into a file of its own.
  // Read a block at a time into room made once: a string sized at once would first be filled
  // with zeros, a third of the reading's time on a backup of years.
  auto lu = std::make_shared<Fichier>();
  std::error_code erreur;
  const auto taille = std::filesystem::file_size(fichier->chemin, erreur);
  if (erreur || taille > m_taille_maximale) return nullptr;
  std::ifstream flux(fichier->chemin, std::ios::binary);
  lu->octets.reserve(static_cast<std::size_t>(taille));
  std::vector<char> bloc(std::size_t{1} << 20);
  while (flux.read(bloc.data(), static_cast<std::streamsize>(bloc.size())) || flux.gcount() > 0) {
    lu->octets.append(bloc.data(), static_cast<std::size_t>(flux.gcount()));
    if (lu->octets.size() > m_taille_maximale) return nullptr;
  }
  if (flux.bad()) return nullptr;
  return std::shared_ptr<const std::string>(lu, &lu->octets);
}

void Televersements::retirer(const std::string& jeton) {
  std::lock_guard verrou(m_verrou);
  m_fichiers.erase(jeton);
  m_ordre.erase(std::remove(m_ordre.begin(), m_ordre.end(), jeton), m_ordre.end());
}

}  // namespace zumrel::host
