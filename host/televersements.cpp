#include "host/televersements.hpp"

#include <algorithm>

namespace zumrel::host {

Televersements::Televersements(std::size_t taille_maximale, std::size_t gardes)
    : m_taille_maximale(taille_maximale), m_gardes(gardes) {}

void Televersements::faire_place() {
  while (m_ordre.size() >= m_gardes) {
    m_fichiers.erase(m_ordre.front());
    m_ordre.pop_front();
  }
}

std::string Televersements::ouvrir(std::string jeton, std::size_t taille) {
  std::lock_guard verrou(m_verrou);
  faire_place();
  auto fichier = std::make_shared<Fichier>();
  if (taille > m_taille_maximale) {
    fichier->trop_grand = true;
  } else {
    fichier->octets.reserve(taille);
  }
  m_fichiers[jeton] = std::move(fichier);
  m_ordre.push_back(jeton);
  return jeton;
}

void Televersements::deposer(std::string jeton, std::string octets) {
  std::lock_guard verrou(m_verrou);
  faire_place();
  auto fichier = std::make_shared<Fichier>();
  fichier->octets = std::move(octets);
  m_fichiers[jeton] = std::move(fichier);
  m_ordre.push_back(std::move(jeton));
}

bool Televersements::ajouter(const std::string& jeton, std::string_view octets) {
  std::lock_guard verrou(m_verrou);
  const auto trouve = m_fichiers.find(jeton);
  if (trouve == m_fichiers.end()) return false;
  auto& fichier = *trouve->second;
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
  std::lock_guard verrou(m_verrou);
  const auto trouve = m_fichiers.find(jeton);
  if (trouve == m_fichiers.end() || trouve->second->trop_grand) return nullptr;
  // Shares the file's bytes with the reader; they live on even if the token is dropped meanwhile.
  return std::shared_ptr<const std::string>(trouve->second, &trouve->second->octets);
}

void Televersements::retirer(const std::string& jeton) {
  std::lock_guard verrou(m_verrou);
  m_fichiers.erase(jeton);
  m_ordre.erase(std::remove(m_ordre.begin(), m_ordre.end(), jeton), m_ordre.end());
}

}  // namespace zumrel::host
