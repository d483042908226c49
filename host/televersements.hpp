// Files the page hands to the host in pieces: a backup of years weighs hundreds of
// megabytes, far more than one message between the page and the host should carry,
// and the page never holds it whole. Each file has a token drawn by the host; it is
// kept until its command has used it or the page drops it. The other way, answers too
// large for a message (a whole table) wait here, whole, until the page fetches them.
// Callable from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zumrel::host {

// Beyond this, a file is refused whole: ours stay far below (50 000 records make about 270 MB).
inline constexpr std::size_t taille_maximale_televersement = std::size_t{1024} * 1024 * 1024;

class Televersements {
 public:
  // Only the latest `gardes` files are kept.
  explicit Televersements(std::size_t taille_maximale = taille_maximale_televersement, std::size_t gardes = 4);

  // A new empty file of `taille` bytes to come (room made at once: growing a string of
  // hundreds of megabytes piece by piece would copy it again and again). Only the latest
  // few are kept: an older one, forgotten by a page that was closed midway, makes room.
  std::string ouvrir(std::string jeton, std::size_t taille);
  std::size_t taille_maximale() const { return m_taille_maximale; }
  // Appends bytes; a file that passes the maximum is emptied and stays refused. False for an unknown token.
  bool ajouter(const std::string& jeton, std::string_view octets);
  // A whole file at once.
  void deposer(std::string jeton, std::string octets);
  // A file the system's chooser gave: read from the disk when first used, by whoever uses it.
  void designer(std::string jeton, std::filesystem::path chemin);
  // The whole file; null for an unknown token or a file over the maximum.
  std::shared_ptr<const std::string> lire(const std::string& jeton);
  void retirer(const std::string& jeton);

 private:
  struct Fichier {
    std::string octets;
    bool trop_grand = false;
    std::filesystem::path chemin;  // a chosen file not read yet
  };
  std::shared_ptr<Fichier> trouver(const std::string& jeton);
  std::shared_ptr<Fichier> ajouter_fichier(std::string jeton);  // with the lock held
  void faire_place();  // with the lock held

  std::size_t m_taille_maximale;
  std::size_t m_gardes;
  std::mutex m_verrou;
  std::map<std::string, std::shared_ptr<Fichier>> m_fichiers;
  std::deque<std::string> m_ordre;
};

}  // namespace zumrel::host
