// Updates, only when the owner asks: the maker's manifest fetched over HTTP, and
// the installer it names downloaded, checked byte for byte against the signed
// fingerprint and handed to the system. The interface decides (versions,
// signature); the host does the network and file work, off the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_config.hpp"
#include "core/resultat.hpp"
#include "host/commands.hpp"

namespace zumrel::host {

// An http or https address taken apart. Scheme and host in lower case, the port
// written or the scheme's own, the path and the query as written (empty when none).
struct AdresseWeb {
  std::string schema;
  std::string hote;
  std::uint16_t port = 0;
  std::string chemin;
  std::string requete;
};

// Nothing for an address that is not plain http(s), carries a user name, a
// fragment, a malformed port, or characters a request line cannot hold.
std::optional<AdresseWeb> analyser_adresse(std::string_view url);

// The four manifest addresses: the two forms on the maker's site, under its host
// with and without "www.". Compared on the parsed address, so that
// "https://zumrel.com.evil.example/…" or "https://zumrel.com@evil.example/…" never pass.
bool adresse_manifeste_autorisee(std::string_view url, std::string_view site);
// An address under the maker's site (either host form) followed by "/".
bool adresse_telechargement_autorisee(std::string_view url, std::string_view site);

inline constexpr const char* agent_utilisateur_maj = "ZUMREL-App/2.1";
inline constexpr long delai_manifeste_s = config::delai_manifeste_maj_s;
inline constexpr long delai_telechargement_s = config::delai_telechargement_maj_s;
// A manifest is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t taille_maximale_manifeste = 1 << 20;

struct ReponseManifeste {
  long status = 0;
  std::string corps;
  std::string erreur;
};

// Whether a redirect may be followed to this absolute address.
using RegleRedirection = std::function<bool(std::string_view url)>;

// GET with "Accept: application/json", redirects followed when `autorisee` allows them,
// `delai_manifeste_s` in all. A network failure or a redirect refused gives status 0 and the reason; otherwise the
// status and the body, trimmed.
ReponseManifeste demander_manifeste(const std::string& url, const RegleRedirection& autorisee);

// Writes the answer's body to `destination`, redirects followed when `autorisee` allows them;
// an HTTP error, a time-out (`delai_telechargement_s`), a redirect refused or a network failure is a failure.
Resultat<void> telecharger_vers(const std::string& url, const std::filesystem::path& destination,
                                const RegleRedirection& autorisee);

// The installer this platform runs: its file ending, the name used when none is
// given, and the check of its first bytes.
struct FormatInstalleur {
  std::string_view extension;
  std::string_view nom_par_defaut;
  std::string_view signature;  // the leading bytes every such file starts with
  std::uintmax_t taille_minimale;
  // A Debian package, whose name, version and architecture are read and checked.
  bool paquet_debian;
  // What the owner reads once it is started.
  std::string_view message_lance;
};
const FormatInstalleur& format_installeur();

// What a Debian package says of itself in its control file.
struct ControlePaquet {
  std::string paquet;
  std::string version;
  std::string architecture;
};
// Read by dpkg-deb; nothing when it cannot read the file as a package.
std::optional<ControlePaquet> lire_controle_paquet(const std::filesystem::path& paquet);
// Why a package is not the update announced for `version` on `architecture` (a leading "v"
// of the version aside); empty when it is.
std::string refus_paquet(const ControlePaquet& lu, std::string_view version, std::string_view architecture);

// `nomFichier` cleaned as a saved file's name, with the installer's ending added when missing.
std::string nom_installeur(std::string_view nom_fichier);

// Base64url as the maker writes keys and signatures ("-" and "_", padding optional).
std::optional<std::vector<unsigned char>> decoder_base64url(std::string_view texte);

// Whether `signature` (base64url, 64 bytes) is an Ed25519 signature of `texte` by one
// of `cles` (base64url); a key that does not decode to 32 bytes is passed over.
bool signature_ed25519_valide(std::string_view texte, std::string_view signature, const std::vector<std::string>& cles);

struct ServicesMiseAJour {
  std::string site;
  std::filesystem::path dossier;  // where installers are downloaded
  // Starts the verified installer without waiting. Callable from any thread.
  std::function<Resultat<void>(const std::filesystem::path& installeur)> lancer_installeur;
  // Before anything is downloaded: the session allowed to install checked, and the registers
  // copied into the database with its journal entry. Why not, in French.
  std::function<Resultat<void>()> preparer;
  // Once the verified installer is started: its journal entry.
  std::function<void(const std::string& version, const std::string& empreinte)> noter_installation;
};

// "verifier_manifeste_maj_http" and "telecharger_et_lancer_maj_exe", both on worker
// threads, and "verifier_signature_maj", which answers {"valide": bool}.
void enregistrer_commandes_mises_a_jour(RegistreCommandes& registre, ServicesMiseAJour services);

}  // namespace zumrel::host
