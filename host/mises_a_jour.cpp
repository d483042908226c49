/*
 * Fetches the update manifest, checks Ed25519 signatures, and downloads, checks and launches an
 * installer, as three commands added to the registry at the end. Addresses are split by one strict
 * parser and compared with the publisher's site, and the same rule is applied to redirects through
 * a libcurl header callback. An installer goes through a fixed order: address and expected hash,
 * preparation, download, size and first bytes, SHA-256, package fields on Debian, then launch.
 * Refusals come back as French messages, and a file that fails a check is deleted. The helpers
 * keep no state between calls beyond libcurl's one-time setup and the constant installer format.
 */
#include "host/mises_a_jour.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "host/files.hpp"
#include "security/accounts.hpp"

namespace zumrel::host {

namespace {

using security::sans_blancs;

// The manifest has two accepted forms, as WordPress serves its REST routes: a path of its own, or
// index.php with the route given in the query.
constexpr std::string_view chemin_manifeste_rest = "/wp-json/zumrel/v2/update/manifest";
constexpr std::string_view route_manifeste = "rest_route=/zumrel/v2/update/manifest";

// Changes ASCII letters only and does not depend on the locale; other bytes, UTF-8 included, pass
// through as they are.
std::string en_minuscules(std::string_view texte) {
  std::string resultat(texte);
  for (auto& c : resultat) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return resultat;
}

std::optional<std::uint16_t> lire_port(std::string_view texte) {
  if (texte.empty() || texte.size() > 5) return std::nullopt;
  unsigned valeur = 0;
  for (char c : texte) {
    if (c < '0' || c > '9') return std::nullopt;
    valeur = valeur * 10 + static_cast<unsigned>(c - '0');
  }
  if (valeur == 0 || valeur > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(valeur);
}

// Expects a host already in lower case: a capital letter is refused here, as are "_", "%" and
// bytes outside ASCII.
bool nom_hote_valide(std::string_view hote) {
  if (hote.empty()) return false;
  for (char c : hote) {
    const bool permis = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!permis) return false;
  }
  return true;
}

// The site's address and what of it an allowed address must share: scheme,
// port, one of its two host forms, and the path under it ("" for the root).
struct Site {
  AdresseWeb adresse;
  std::string base;
};

std::optional<Site> lire_site(std::string_view site) {
  auto adresse = analyser_adresse(site);
  // A site with a query cannot serve as a base for other addresses. Trailing slashes are then
  // dropped so that paths beginning with "/" can be joined on: "/app//" becomes "/app", and "/"
  // becomes "".
  if (!adresse || !adresse->requete.empty()) return std::nullopt;
  std::string base = adresse->chemin;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return Site{std::move(*adresse), std::move(base)};
}

bool sur_le_site(const AdresseWeb& adresse, const AdresseWeb& site) {
  return adresse.schema == site.schema && adresse.port == site.port &&
         (adresse.hote == site.hote || adresse.hote == "www." + site.hote);
}

void initialiser_curl() {
  // Requests may start on several worker threads, and libcurl's global setup must run once before
  // the first handle is made.
  static std::once_flag fait;
  std::call_once(fait, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct LibererCurl {
  void operator()(CURL* poignee) const { curl_easy_cleanup(poignee); }
};
struct LibererEntetes {
  void operator()(curl_slist* liste) const { curl_slist_free_all(liste); }
};

// What every request of the updates shares: redirects within http(s), the user agent, no signals (worker threads).
std::unique_ptr<CURL, LibererCurl> nouvelle_requete(const std::string& url, long delai_s, char* tampon_erreur) {
  initialiser_curl();
  std::unique_ptr<CURL, LibererCurl> poignee(curl_easy_init());
  if (!poignee) return poignee;
  curl_easy_setopt(poignee.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(poignee.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(poignee.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(poignee.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(poignee.get(), CURLOPT_MAXREDIRS, 20L);
  // The limit covers the whole transfer, connection and redirects included, not just a silence
  // between two pieces.
  curl_easy_setopt(poignee.get(), CURLOPT_TIMEOUT, delai_s);
  curl_easy_setopt(poignee.get(), CURLOPT_USERAGENT, agent_utilisateur_maj);
  curl_easy_setopt(poignee.get(), CURLOPT_NOSIGNAL, 1L);
  // libcurl keeps this pointer and writes to it during the transfer, so the buffer must hold
  // CURL_ERROR_SIZE bytes and outlive the handle. Callers declare it before the handle for that
  // reason.
  curl_easy_setopt(poignee.get(), CURLOPT_ERRORBUFFER, tampon_erreur);
  // An empty buffer after a failure means libcurl gave no detail, which is how raison_curl chooses
  // its text.
  tampon_erreur[0] = '\0';
  return poignee;
}

// Every redirect is checked before libcurl follows it: an address refused when given directly
// is refused behind a 302 too.
struct GardeRedirections {
  // Both pointers are borrowed: the handle and the rule must stay alive until the transfer ends.
  CURL* poignee = nullptr;
  const RegleRedirection* autorisee = nullptr;
  // Tells a refused redirect from other stops, since libcurl reports both as a write error.
  bool refusee = false;
};

// The address a Location header points to, made absolute against the request's own.
std::string cible_absolue(CURL* poignee, std::string_view location) {
  // This string belongs to the handle and must not be freed, unlike the one curl_url_get returns
  // below.
  char* courante = nullptr;
  curl_easy_getinfo(poignee, CURLINFO_EFFECTIVE_URL, &courante);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> adresse(curl_url(), &curl_url_cleanup);
  const std::string cible(location);
  if (!adresse || courante == nullptr || curl_url_set(adresse.get(), CURLUPART_URL, courante, 0) != CURLUE_OK ||
      curl_url_set(adresse.get(), CURLUPART_URL, cible.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* texte = nullptr;
  if (curl_url_get(adresse.get(), CURLUPART_URL, &texte, 0) != CURLUE_OK) return {};
  std::string absolue(texte);
  curl_free(texte);
  return absolue;
}

// libcurl hands over one complete header line at a time, for each response of a redirect chain.
// Header names ignore case, so "LOCATION:" is caught as well. The status is not looked at: a
// Location header is checked whatever response carries it.
std::size_t lire_entete(char* donnees, std::size_t taille, std::size_t nombre, void* garde_brute) {
  auto* garde = static_cast<GardeRedirections*>(garde_brute);
  const std::size_t octets = taille * nombre;
  const std::string_view ligne(donnees, octets);
  constexpr std::string_view nom = "location:";
  if (ligne.size() > nom.size() && en_minuscules(ligne.substr(0, nom.size())) == nom) {
    const auto absolue = cible_absolue(garde->poignee, sans_blancs(ligne.substr(nom.size())));
    // Returning less than given stops the transfer before the redirect is followed.
    if (absolue.empty() || !(*garde->autorisee)(absolue)) {
      garde->refusee = true;
      return 0;
    }
  }
  return octets;
}

// Keeps the addresses of `garde` and `autorisee`, not copies, so both must outlive
// curl_easy_perform. A lambda written directly in the call to demander_manifeste or
// telecharger_vers lives long enough.
void garder_redirections(CURL* poignee, GardeRedirections& garde, const RegleRedirection& autorisee) {
  garde.poignee = poignee;
  garde.autorisee = &autorisee;
  curl_easy_setopt(poignee, CURLOPT_HEADERFUNCTION, lire_entete);
  curl_easy_setopt(poignee, CURLOPT_HEADERDATA, &garde);
}

// The buffer's text names the precise cause when there is one; the code's general description is
// the fallback.
std::string raison_curl(CURLcode code, const char* tampon_erreur) {
  return tampon_erreur[0] != '\0' ? std::string(tampon_erreur) : std::string(curl_easy_strerror(code));
}

std::size_t ajouter_au_corps(char* donnees, std::size_t taille, std::size_t nombre, void* destination) {
  // The size is tested before the piece is added, so the body never grows past the limit, even
  // when the server announces no length.
  auto* corps = static_cast<std::string*>(destination);
  const std::size_t octets = taille * nombre;
  // Returning less than given stops the transfer.
  if (corps->size() + octets > taille_maximale_manifeste) return 0;
  corps->append(donnees, octets);
  return octets;
}

std::size_t ecrire_dans_fichier(char* donnees, std::size_t taille, std::size_t nombre, void* fichier) {
  // fwrite counts items, and libcurl passes a size of 1, so the result is a number of bytes. A
  // full disk gives a smaller count, which stops the transfer.
  return std::fwrite(donnees, taille, nombre, static_cast<std::FILE*>(fichier));
}

struct FermerFichier {
  // The result of fclose is lost here, so telecharger_vers closes the file itself when the outcome
  // matters.
  void operator()(std::FILE* fichier) const { std::fclose(fichier); }
};

struct Empreinte {
  std::uintmax_t taille = 0;
  std::string debut;  // the first bytes, as many as the format's signature
  std::string sha256;
};

// Gets the size, the first bytes and the hash in a single pass, 64 KiB at a time, so a large
// installer never sits whole in memory.
Resultat<Empreinte> lire_empreinte(const std::filesystem::path& chemin, std::size_t octets_debut) {
  std::ifstream fichier(chemin, std::ios::binary);
  if (!fichier) return erreur("Lecture du fichier impossible : " + std::error_code(errno, std::generic_category()).message());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexte(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!contexte || EVP_DigestInit_ex(contexte.get(), EVP_sha256(), nullptr) != 1) {
    return erreur(std::string("Lecture du fichier impossible : calcul SHA-256 indisponible."));
  }
  Empreinte empreinte;
  std::array<char, 1 << 16> tampon{};
  // The last read usually fills only part of the buffer and marks the stream as ended, but gcount
  // still tells how much arrived, so that piece is counted before the loop stops. An empty file
  // gives size 0 and the hash of no bytes.
  while (fichier) {
    fichier.read(tampon.data(), tampon.size());
    const auto lus = static_cast<std::size_t>(fichier.gcount());
    if (lus == 0) break;
    // Takes only what the signature still lacks, even if the first read returned less than its
    // length.
    if (empreinte.debut.size() < octets_debut) {
      empreinte.debut.append(tampon.data(), std::min(lus, octets_debut - empreinte.debut.size()));
    }
    empreinte.taille += lus;
    EVP_DigestUpdate(contexte.get(), tampon.data(), lus);
  }
  // Reaching the end sets the fail flag as well, so only bad() marks a real read error.
  if (fichier.bad()) return erreur(std::string("Lecture du fichier impossible : erreur de lecture du disque."));
  std::array<unsigned char, EVP_MAX_MD_SIZE> condense{};
  unsigned int longueur = 0;
  EVP_DigestFinal_ex(contexte.get(), condense.data(), &longueur);
  static constexpr char chiffres[] = "0123456789abcdef";
  for (unsigned int i = 0; i < longueur; ++i) {
    // High half first, in lower case: the byte 0xa7 gives "a7". The 32 bytes of SHA-256 thus give
    // 64 characters, comparable with an expected hash put in lower case.
    empreinte.sha256 += chiffres[condense[i] >> 4];
    empreinte.sha256 += chiffres[condense[i] & 0x0f];
  }
  return empreinte;
}

bool termine_par_sans_casse(std::string_view texte, std::string_view fin) {
  // The length is tested first; with a shorter text the subtraction would wrap round and substr
  // would throw.
  return texte.size() >= fin.size() && en_minuscules(texte.substr(texte.size() - fin.size())) == en_minuscules(fin);
}

void supprimer(const std::filesystem::path& chemin) {
  std::error_code ignoree;
  std::filesystem::remove(chemin, ignoree);
}

// The standard output of a program run without a shell, its errors discarded; nothing
// when it cannot start or ends with a failure.
std::optional<std::string> sortie_programme(std::vector<std::string> arguments) {
  std::array<int, 2> tube{};
  // O_CLOEXEC closes both ends in any program started meanwhile; a copy of the write end held
  // elsewhere would keep the reading loop from seeing the end. The child's standard output, made
  // by dup2, does not inherit the flag and stays open.
  if (::pipe2(tube.data(), O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t enfant = 0;
  // Looks the program up in PATH and passes the arguments as separate strings, so spaces or quotes
  // in a path need no escaping. It returns an error number instead of setting errno.
  const int lance = posix_spawnp(&enfant, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(tube[1]);
  std::string sortie;
  if (lance == 0) {
    std::array<char, 4096> tampon{};
    // read returns 0 only when no write end is left open, which is why the parent closes its own
    // before this loop.
    for (ssize_t lus; (lus = ::read(tube[0], tampon.data(), tampon.size())) != 0;) {
      if (lus < 0 && errno == EINTR) continue;
      if (lus < 0) break;
      sortie.append(tampon.data(), static_cast<std::size_t>(lus));
    }
  }
  ::close(tube[0]);
  if (lance != 0) return std::nullopt;
  int etat = 0;
  // Waiting comes after reading: a child that fills the pipe would block, and waiting for it first
  // would never end. The wait also clears the finished child from the process table, and is tried
  // again when a signal interrupts it.
  while (::waitpid(enfant, &etat, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(etat) || WEXITSTATUS(etat) != 0) return std::nullopt;
  return sortie;
}

std::string_view sans_v(std::string_view version) {
  // Removes one letter at most: "v2.1.0" gives "2.1.0". The result still points into the caller's
  // text.
  if (!version.empty() && (version.front() == 'v' || version.front() == 'V')) version.remove_prefix(1);
  return version;
}

ResultatCommande verifier_signature(const nlohmann::ordered_json& arguments) {
  std::vector<std::string> cles;
  for (const auto& cle : arguments.at("cles")) {
    // An entry that is not a string is skipped, so it does not keep the other keys from being
    // tried.
    if (cle.is_string()) cles.push_back(cle.get<std::string>());
  }
  const bool valide = signature_ed25519_valide(arguments.at("texte").get<std::string>(),
                                               arguments.at("signature").get<std::string>(), cles);
  // A signature that does not match is an ordinary answer, {"valide":false}, and not a command
  // error.
  return std::optional<std::string>(nlohmann::ordered_json({{"valide", valide}}).dump());
}

ResultatCommande verifier_manifeste(const ServicesMiseAJour& services, const nlohmann::ordered_json& arguments) {
  const auto url = arguments.at("url").get<std::string>();
  if (!adresse_manifeste_autorisee(url, services.site)) return erreur(std::string("Destination manifeste non autorisée (UNI-33)."));
  // A redirect may lead anywhere on the update site, as a download may.
  const auto reponse =
      demander_manifeste(url, [&](std::string_view cible) { return adresse_telechargement_autorisee(cible, services.site); });
  // Only a refused starting address is a command error. A network failure or a refused redirect
  // arrives here as status 0 with a text in "error", and an HTTP failure such as 404 keeps its
  // status and body.
  const nlohmann::ordered_json json = {{"status", reponse.status}, {"body", reponse.corps}, {"error", reponse.erreur}};
  // The body comes from the network and may not be valid UTF-8; with this handler bad bytes are
  // replaced, where the default one would throw.
  return std::optional<std::string>(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

ResultatCommande telecharger_et_lancer(const ServicesMiseAJour& services, const nlohmann::ordered_json& arguments) {
  const auto url = arguments.at("url").get<std::string>();
  if (!adresse_telechargement_autorisee(url, services.site)) {
    return erreur(std::string("Destination de téléchargement non autorisée (UNI-33)."));
  }
  const auto attendue = en_minuscules(sans_blancs(arguments.at("sha256Attendu").get<std::string>()));
  const bool hexadecimale = std::all_of(attendue.begin(), attendue.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  // The length check matters later as well: the comparison of hashes reads as many bytes as this
  // text holds from both sides.
  if (attendue.size() != 64 || !hexadecimale) return erreur(std::string("Empreinte SHA-256 attendue invalide."));

  // No session, no installation: and the data are copied first, whatever the page did.
  const auto version = arguments.at("version").get<std::string>();
  // Runs once the address and the hash have passed, so a malformed request starts no preparation,
  // and before the disk is touched, so its refusal leaves no file.
  if (auto preparation = services.preparer(); !preparation) return erreur(preparation.message());

  std::error_code code;
  std::filesystem::create_directories(services.dossier, code);
  if (code) return erreur("Dossier updates inaccessible : " + code.message());
  // The name goes through nom_installeur, which turns "/" and "\\" into "_", so the file stays
  // directly inside the updates folder.
  const auto chemin = services.dossier / nom_installeur(arguments.at("nomFichier").get<std::string>());
  // An installer left by an earlier try goes first, so that a failed download cannot leave the old
  // one under this name.
  supprimer(chemin);

  auto telechargement =
      telecharger_vers(url, chemin, [&](std::string_view cible) { return adresse_telechargement_autorisee(cible, services.site); });
  if (!telechargement) {
    // The transfer may have stopped halfway, and telecharger_vers leaves the partial file to its
    // caller.
    supprimer(chemin);
    return erreur(telechargement.message());
  }
  const auto& format = format_installeur();
  auto empreinte = lire_empreinte(chemin, format.signature.size());
  if (!empreinte) return erreur(empreinte.message());
  // Catches a reply that is no installer at all, such as a web page sent with status 200, and
  // gives it a clearer message than a hash mismatch would.
  if (empreinte.valeur().taille < format.taille_minimale || empreinte.valeur().debut != format.signature) {
    supprimer(chemin);
    return erreur(std::string("Installeur invalide supprimé automatiquement. Vos données sont intactes."));
  }
  // Both texts have 64 characters here, and both are in lower case, so a byte comparison is
  // enough. Its duration does not depend on where they differ.
  if (CRYPTO_memcmp(empreinte.valeur().sha256.data(), attendue.data(), attendue.size()) != 0) {
    supprimer(chemin);
    return erreur(std::string("Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."));
  }
  // Comes after the hash, so dpkg-deb opens only a file whose content is the expected one. An
  // unreadable package gets the same message as an invalid installer.
  if (format.paquet_debian) {
    const auto controle = lire_controle_paquet(chemin);
    const auto refus = controle ? refus_paquet(*controle, version, config::architecture_paquet)
                                : std::string("Installeur invalide supprimé automatiquement. Vos données sont intactes.");
    if (!refus.empty()) {
      supprimer(chemin);
      return erreur(refus);
    }
  }
  auto lancement = services.lancer_installeur(chemin);
  if (!lancement) return erreur("Ouverture de l'installeur impossible : " + lancement.message());
  // Noted only after the launch succeeded; a failed launch returns above without recording the
  // version.
  services.noter_installation(version, empreinte.valeur().sha256);
  const nlohmann::ordered_json reponse = {
      {"ok", true},
      {"path", chemin.string()},
      {"sha256", empreinte.valeur().sha256},
      {"message", std::string(format.message_lance)},
  };
  return std::optional<std::string>(reponse.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::optional<AdresseWeb> analyser_adresse(std::string_view url) {
  for (unsigned char c : url) {
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and fall
    // under the first test for another reason. Spaces, controls, non-ASCII bytes, "\\" and "#" are
    // refused rather than repaired, because URL parsers do not agree on them.
    if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '#') return std::nullopt;
  }
  const auto separation = url.find("://");
  if (separation == std::string_view::npos) return std::nullopt;
  AdresseWeb adresse;
  adresse.schema = en_minuscules(url.substr(0, separation));
  if (adresse.schema != "http" && adresse.schema != "https") return std::nullopt;
  const auto reste = url.substr(separation + 3);
  // The host part may end at a "?" with no slash before it; the path is then empty.
  const auto fin_autorite = reste.find_first_of("/?");
  const auto autorite = reste.substr(0, fin_autorite);
  if (autorite.find_first_of("@[]") != std::string_view::npos) return std::nullopt;
  const auto deux_points = autorite.find(':');
  adresse.hote = en_minuscules(autorite.substr(0, deux_points));
  if (!nom_hote_valide(adresse.hote)) return std::nullopt;
  if (deux_points == std::string_view::npos) {
    adresse.port = adresse.schema == "https" ? 443 : 80;
  } else {
    const auto port = lire_port(autorite.substr(deux_points + 1));
    if (!port) return std::nullopt;
    adresse.port = *port;
  }
  const auto suite = fin_autorite == std::string_view::npos ? std::string_view{} : reste.substr(fin_autorite);
  // Only the first "?" separates: "/index.php?a=1?b" gives the path "/index.php" and the query
  // "a=1?b". The path keeps its leading slash, the query loses its "?".
  const auto question = suite.find('?');
  adresse.chemin = std::string(suite.substr(0, question));
  if (question != std::string_view::npos) adresse.requete = std::string(suite.substr(question + 1));
  return adresse;
}

bool adresse_manifeste_autorisee(std::string_view url, std::string_view site) {
  const auto adresse = analyser_adresse(url);
  const auto editeur = lire_site(site);
  if (!adresse || !editeur || !sur_le_site(*adresse, editeur->adresse)) return false;
  // The path must match exactly, and any query may follow it.
  if (adresse->chemin == editeur->base + std::string(chemin_manifeste_rest)) return true;
  // Here the route must come first in the query and end there or at "&": "...manifest&v=2" passes,
  // "...manifest2" does not. A percent-encoded route does not match.
  return adresse->chemin == editeur->base + "/index.php" &&
         (adresse->requete == route_manifeste || adresse->requete.starts_with(std::string(route_manifeste) + "&"));
}

bool adresse_telechargement_autorisee(std::string_view url, std::string_view site) {
  const auto adresse = analyser_adresse(url);
  const auto editeur = lire_site(site);
  // The added "/" stops the base from matching half a folder name: "/app" covers "/app/maj.deb"
  // but not "/application/maj.deb".
  return adresse && editeur && sur_le_site(*adresse, editeur->adresse) && adresse->chemin.starts_with(editeur->base + "/");
}

// Rewrites the URL alphabet into the standard one, since decoder_base64 refuses "-" and "_", then
// pads to a multiple of four. A 64-byte signature written in 86 characters gets two "="; a 32-byte
// key in 43 gets one.
std::optional<std::vector<unsigned char>> decoder_base64url(std::string_view texte) {
  std::string base64 = sans_blancs(texte);
  for (auto& c : base64) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  while (base64.size() % 4 != 0) base64 += '=';
  auto octets = decoder_base64(base64);
  if (!octets) return std::nullopt;
  return std::move(octets.valeur());
}

// One matching key is enough, and an empty list gives false. A key that cannot be decoded, has the
// wrong size or is refused by OpenSSL is passed over, so it does not hide a good one after it.
bool signature_ed25519_valide(std::string_view texte, std::string_view signature, const std::vector<std::string>& cles) {
  const auto octets_signature = decoder_base64url(signature);
  if (!octets_signature || octets_signature->size() != 64) return false;
  for (const auto& cle : cles) {
    const auto octets_cle = decoder_base64url(cle);
    if (!octets_cle || octets_cle->size() != 32) continue;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publique(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, octets_cle->data(), octets_cle->size()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexte(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL expects a null one here.
    if (!publique || !contexte || EVP_DigestVerifyInit(contexte.get(), nullptr, nullptr, nullptr, publique.get()) != 1) {
      continue;
    }
    // Ed25519 needs the whole text in one call, with no piecewise update. Only 1 means valid: a
    // mismatch gives 0 and an error may give a negative value, so testing for non-zero would be
    // wrong.
    if (EVP_DigestVerify(contexte.get(), octets_signature->data(), octets_signature->size(),
                         reinterpret_cast<const unsigned char*>(texte.data()), texte.size()) == 1) {
      return true;
    }
  }
  return false;
}

ReponseManifeste demander_manifeste(const std::string& url, const RegleRedirection& autorisee) {
  std::array<char, CURL_ERROR_SIZE> tampon_erreur{};
  auto requete = nouvelle_requete(url, delai_manifeste_s, tampon_erreur.data());
  if (!requete) return {0, {}, "Client HTTP indisponible."};
  GardeRedirections garde;
  garder_redirections(requete.get(), garde, autorisee);
  // libcurl does not copy the list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, LibererEntetes> entetes(curl_slist_append(nullptr, "Accept: application/json"));
  std::string corps;
  curl_easy_setopt(requete.get(), CURLOPT_HTTPHEADER, entetes.get());
  curl_easy_setopt(requete.get(), CURLOPT_WRITEFUNCTION, ajouter_au_corps);
  curl_easy_setopt(requete.get(), CURLOPT_WRITEDATA, &corps);
  const auto code = curl_easy_perform(requete.get());
  // Tested before the code: a refused redirect and a body over the limit both end in
  // CURLE_WRITE_ERROR, and only the flag tells them apart.
  if (garde.refusee) return {0, {}, "Destination manifeste non autorisée (UNI-33)."};
  if (code == CURLE_WRITE_ERROR) return {0, {}, "Réponse trop volumineuse pour un manifeste."};
  if (code != CURLE_OK) return {0, {}, sans_blancs(raison_curl(code, tampon_erreur.data()))};
  long status = 0;
  curl_easy_getinfo(requete.get(), CURLINFO_RESPONSE_CODE, &status);
  // An HTTP error is not a failure at this level; the status and the body go to the caller, who
  // decides.
  return {status, sans_blancs(corps), {}};
}

Resultat<void> telecharger_vers(const std::string& url, const std::filesystem::path& destination,
                                const RegleRedirection& autorisee) {
  std::array<char, CURL_ERROR_SIZE> tampon_erreur{};
  auto requete = nouvelle_requete(url, delai_telechargement_s, tampon_erreur.data());
  if (!requete) return erreur(std::string("Téléchargement impossible : client HTTP indisponible."));
  GardeRedirections garde;
  garder_redirections(requete.get(), garde, autorisee);
  std::unique_ptr<std::FILE, FermerFichier> fichier(std::fopen(destination.c_str(), "wb"));
  if (!fichier) return erreur("Téléchargement impossible : " + std::error_code(errno, std::generic_category()).message());
  // A status of 400 or more fails the transfer, so that an error page is not saved as an
  // installer.
  curl_easy_setopt(requete.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(requete.get(), CURLOPT_WRITEFUNCTION, ecrire_dans_fichier);
  curl_easy_setopt(requete.get(), CURLOPT_WRITEDATA, fichier.get());
  const auto code = curl_easy_perform(requete.get());
  // Closing writes out what is still buffered, so a full disk may show only here. release() gives
  // up ownership first, otherwise the file would be closed twice. The file is complete on disk
  // before the caller reads it back.
  const bool ferme = std::fclose(fichier.release()) == 0;
  if (garde.refusee) return erreur(std::string("Destination de téléchargement non autorisée (UNI-33)."));
  if (code != CURLE_OK || !ferme) return erreur(std::string("Téléchargement interrompu. Appuyez sur Réessayer."));
  return {};
}

// One constant object per platform, so the returned reference stays valid for the whole run. The
// signature's length also sets how many first bytes lire_empreinte keeps: 2 for "MZ", 21 for the
// Debian form (8 for the archive mark, 13 for "debian-binary").
const FormatInstalleur& format_installeur() {
#ifdef _WIN32
  static const FormatInstalleur format{
      ".exe", "zumrel-update-setup.exe", "MZ", 1024, false,
      "Installeur officiel vérifié (SHA-256 conforme) et lancé. Vos données sont entièrement préservées."};
#else
  // On Linux the application is shipped as a Debian package: an ar archive whose first member
  // is debian-binary.
  static const FormatInstalleur format{
      ".deb", "zumrel-update.deb", "!<arch>\ndebian-binary", 1024, true,
      "Paquet officiel vérifié (SHA-256 conforme) et confié à l'installateur du système. Redémarrez "
      "l'application quand l'installation est terminée. Vos données sont entièrement préservées."};
#endif
  return format;
}

std::optional<ControlePaquet> lire_controle_paquet(const std::filesystem::path& paquet) {
  // Asked for several fields, dpkg-deb prints lines of the form "Name: value", while for a single
  // one it would print the bare value. The parsing below relies on the names.
  const auto sortie = sortie_programme({"dpkg-deb", "--field", paquet.string(), "Package", "Version", "Architecture"});
  if (!sortie) return std::nullopt;
  ControlePaquet controle;
  std::size_t debut = 0;
  while (debut < sortie->size()) {
    auto fin = sortie->find('\n', debut);
    // A last line without a line break is still read; `debut` then passes the end and the loop
    // stops.
    if (fin == std::string::npos) fin = sortie->size();
    const std::string_view ligne(sortie->data() + debut, fin - debut);
    debut = fin + 1;
    // Splits at the first colon only, so a version with an epoch such as "1:2.0" stays whole.
    const auto deux_points = ligne.find(':');
    if (deux_points == std::string_view::npos) continue;
    const auto champ = ligne.substr(0, deux_points);
    auto valeur = sans_blancs(ligne.substr(deux_points + 1));
    if (champ == "Package") controle.paquet = std::move(valeur);
    else if (champ == "Version") controle.version = std::move(valeur);
    else if (champ == "Architecture") controle.architecture = std::move(valeur);
  }
  // The three fields are all required, so refus_paquet never compares an empty one.
  if (controle.paquet.empty() || controle.version.empty() || controle.architecture.empty()) return std::nullopt;
  return controle;
}

std::string refus_paquet(const ControlePaquet& lu, std::string_view version, std::string_view architecture) {
  // An empty result means accepted. Versions are compared as text after one leading "v" of the
  // announced one is dropped: "v2.1.0" accepts "2.1.0" but not "2.1.0-1". When this build's
  // architecture is unknown everything is refused, even a package for "all".
  if (lu.paquet == "zumrel-minaret" && lu.version == sans_v(version) && !architecture.empty() &&
      (lu.architecture == architecture || lu.architecture == "all")) {
    return {};
  }
  return "Paquet refusé : il contient « " + lu.paquet + " » " + lu.version + " pour " + lu.architecture +
         ", la mise à jour annoncée est la version " + std::string(sans_v(version)) + " pour " +
         std::string(architecture.empty() ? "une architecture inconnue" : architecture) +
         ". Fichier supprimé automatiquement. Vos données sont intactes.";
}

std::string nom_installeur(std::string_view nom_fichier) {
  const auto& format = format_installeur();
  auto nom = nettoyer_nom_fichier(nom_fichier, format.nom_par_defaut);
  // Added after the cleaning, and without regard to case: with ".deb" expected, "maj.DEB" stays as
  // it is, "maj" becomes "maj.deb" and "maj.exe" becomes "maj.exe.deb".
  if (!termine_par_sans_casse(nom, format.extension)) nom += format.extension;
  return nom;
}

// The handlers that need the services hold their own copy, since the parameter is gone once this
// function returns and the commands run later.
void enregistrer_commandes_mises_a_jour(RegistreCommandes& registre, ServicesMiseAJour services) {
  // Up to `delai_manifeste_s` for a manifest and `delai_telechargement_s` for an installer:
  // never on the main thread.
  registre.enregistrer({
      "verifier_manifeste_maj_http",
      {{"url", TypeArgument::texte}},
      Execution::arriere_plan,
      [services](const nlohmann::ordered_json& arguments) { return verifier_manifeste(services, arguments); },
  });
  // Works only on its arguments, with no network or disk, so it can answer at once and needs none
  // of the services.
  registre.enregistrer({
      "verifier_signature_maj",
      {{"texte", TypeArgument::texte}, {"signature", TypeArgument::texte}, {"cles", TypeArgument::liste}},
      Execution::immediate,
      [](const nlohmann::ordered_json& arguments) { return verifier_signature(arguments); },
  });
  registre.enregistrer({
      "telecharger_et_lancer_maj_exe",
      {{"url", TypeArgument::texte},
       {"nomFichier", TypeArgument::texte},
       {"sha256Attendu", TypeArgument::texte},
       {"version", TypeArgument::texte}},
      Execution::arriere_plan,
      [services](const nlohmann::ordered_json& arguments) { return telecharger_et_lancer(services, arguments); },
  });
}

}  // namespace zumrel::host
