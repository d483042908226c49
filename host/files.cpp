/*
 * Cleans file names, decodes base64 and writes the result under a base folder, and decides which
 * saved files and links may be opened outside. A save passes from enregistrer_puis_ouvrir through
 * enregistrer_fichier, enregistrer_octets and enregistrer_par_morceaux to ecrire_fichier_dans,
 * which fills a temporary file and renames it over the target. Names are cleaned and shortened
 * before they join a path, and that happens in enregistrer_par_morceaux, not in
 * ecrire_fichier_dans. System failures travel through errno inside the writing helpers, then come
 * back as a Resultat carrying a French message. The functions share no mutable state.
 */
#include "host/files.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zumrel::host {

namespace {

// The ranges are plain ASCII, so the answer doesn't depend on the locale. Neither "/" nor "\"
// passes, which keeps a cleaned name to a single path component.
bool caractere_de_nom_permis(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '_' || c == '-' || c == '.';
}

// Counts a UTF-8 sequence as one character: continuation bytes add nothing.
bool octet_de_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

int valeur_base64(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A variable set to nothing counts as unset, so the callers move on to their next folder instead
// of building a path on an empty root.
std::optional<std::string> variable(const LireVariable& lire, const char* nom) {
  auto valeur = lire(nom);
  if (valeur && valeur->empty()) return std::nullopt;
  return valeur;
}

// The system's reason in French: the user reads it in the screen's message line.
std::string texte_erreur_systeme(int code) {
  switch (code) {
    case ENAMETOOLONG: return "nom de fichier trop long";
    case ENOSPC: return "plus de place sur le disque";
    case EDQUOT: return "quota du disque dépassé";
    case EACCES:
    case EPERM: return "accès refusé";
    case EROFS: return "support en lecture seule";
    case ENOENT: return "dossier introuvable";
    case ENOTDIR: return "un fichier porte déjà le nom du dossier";
    // rename() gives this when a folder already sits at the target path.
    case EISDIR: return "un dossier porte déjà ce nom";
    case EEXIST: return "un élément porte déjà ce nom";
    case EIO: return "erreur de lecture ou d'écriture du disque";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    default: return "erreur système n° " + std::to_string(code);
  }
}

// A name the system accepts whole, with room for the temporary name written
// beside it ("." + name + ".ecriture-" + 20 digits within the 255 bytes of a
// name): a longer one loses the end of its stem and keeps its extension.
std::string raccourcir_nom(const std::string& nom) {
  if (nom.size() <= longueur_max_nom) return nom;
  const auto point = nom.rfind('.');
  // The 16 bytes include the dot. With ".pdf" the extension is 4, so the stem keeps
  // longueur_max_nom - 4 bytes; a last dot further from the end isn't treated as an extension, and
  // the name is simply cut.
  const std::size_t extension = point != std::string::npos && nom.size() - point <= 16 ? nom.size() - point : 0;
  return nom.substr(0, longueur_max_nom - extension) + nom.substr(nom.size() - extension);
}

// Writes all bytes then flushes them to the disk; errno tells why on failure.
bool ecrire_tout(const fs::path& chemin, const ProducteurOctets& produire) {
  const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Keeps the errno of the failed write, which the producer or close() could overwrite before the
  // caller reads it.
  int code = 0;
  const auto ecrire = [&](std::string_view octets) {
    std::size_t ecrit = 0;
    // write() may accept only part of the bytes, so the loop resumes from the first one not yet
    // written. An empty piece succeeds without a call.
    while (ecrit < octets.size()) {
      const ssize_t n = ::write(fd, octets.data() + ecrit, octets.size() - ecrit);
      if (n < 0) {
        if (errno == EINTR) continue;
        code = errno;
        return false;
      }
      ecrit += static_cast<std::size_t>(n);
    }
    return true;
  };
  if (!produire(ecrire)) {
    // The producer gave up although no write failed: errno would mean nothing here, so a general
    // input/output error stands in for it.
    if (code == 0) code = EIO;
    ::close(fd);
    errno = code;
    return false;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return false;
  return true;
}

// Two draws of at most 10 digits each give the 20 digits that raccourcir_nom leaves room for.
std::string suffixe_aleatoire() {
  std::random_device source;
  return std::to_string(source()) + std::to_string(source());
}

}  // namespace

// Each character outside the permitted set becomes one "_": "été.pdf" gives "_t_.pdf". Dots are
// then trimmed at both ends, and a name that is empty, made only of dots or still holding ".." is
// replaced whole: "../../a" turns into ".._.._a", then "_.._a", and so yields the default. The
// default is returned as given, without cleaning.
std::string nettoyer_nom_fichier(std::string_view nom, std::string_view nom_par_defaut) {
  std::string nettoye;
  for (const char brut : nom) {
    const auto c = static_cast<unsigned char>(brut);
    if (octet_de_continuation(c)) continue;
    nettoye += caractere_de_nom_permis(c) ? brut : '_';
  }
  const auto debut = nettoye.find_first_not_of('.');
  if (debut == std::string::npos) return std::string(nom_par_defaut);
  nettoye = nettoye.substr(debut, nettoye.find_last_not_of('.') - debut + 1);
  if (nettoye.find("..") != std::string::npos) return std::string(nom_par_defaut);
  return nettoye;
}

// Reading ends at the first "=", and padding may be absent. Spaces, line breaks and the "-" and
// "_" of the URL alphabet are refused; empty text gives an empty vector, not an error.
Resultat<std::vector<unsigned char>> decoder_base64(std::string_view texte) {
  std::vector<unsigned char> octets;
  octets.reserve(texte.size() / 4 * 3 + 3);
  std::uint32_t accumulateur = 0;
  int bits = 0;
  for (const char brut : texte) {
    if (brut == '=') break;
    const int valeur = valeur_base64(static_cast<unsigned char>(brut));
    if (valeur < 0) return erreur("Caractère base64 invalide");
    accumulateur = (accumulateur << 6) | static_cast<std::uint32_t>(valeur);
    bits += 6;
    // At most 6 bits wait between turns, so one byte at most comes out per character. "TWE=" gives
    // 77 after "W" with 4 bits left, then 97 after "E" with 2 bits left, which are dropped. Older
    // bits shifted off the top of the accumulator have already been output.
    if (bits >= 8) {
      bits -= 8;
      octets.push_back(static_cast<unsigned char>((accumulateur >> bits) & 0xFF));
    }
  }
  return octets;
}

// The first source that is filled in wins, environment before system folders. Only the USERPROFILE
// case appends "Documents"; the others are used as they stand.
fs::path dossier_base_enregistrement(const LireVariable& lire, const DossiersSysteme& systeme) {
  if (auto profil = variable(lire, "USERPROFILE")) return fs::path(*profil) / "Documents";
  if (auto locales = variable(lire, "LOCALAPPDATA")) return fs::path(*locales);
  if (!systeme.documents.empty()) return systeme.documents;
  return systeme.temporaire;
}

fs::path dossier_donnees_locales(const LireVariable& lire, const DossiersSysteme& systeme) {
  if (auto locales = variable(lire, "LOCALAPPDATA")) return fs::path(*locales);
  if (!systeme.donnees.empty()) return systeme.donnees;
  return systeme.temporaire;
}

Resultat<fs::path> enregistrer_fichier(const DemandeEnregistrement& demande, const fs::path& dossier_base) {
  // Decoding comes before any disk access, so invalid content creates neither folder nor file.
  auto octets = decoder_base64(demande.contenu_base64);
  if (!octets) return erreur(octets.message());
  const auto& lus = octets.valeur();
  return enregistrer_octets(demande.dossier_app, demande.nom_fichier,
                            std::string_view(reinterpret_cast<const char*>(lus.data()), lus.size()), dossier_base);
}

// The extension is tested on the path really written, after cleaning and shortening, not on the
// requested name. The outcome of the opening is ignored: once the file is saved, the caller gets
// its path.
Resultat<fs::path> enregistrer_puis_ouvrir(const DemandeEnregistrement& demande, const fs::path& dossier_base, bool ouvrir_apres,
                                           const OuvrirExterne& ouvrir) {
  auto chemin = enregistrer_fichier(demande, dossier_base);
  if (chemin && ouvrir_apres && ouvrir && ouverture_apres_enregistrement_permise(chemin.valeur())) {
    (void)ouvrir(chemin.valeur().string());
  }
  return chemin;
}

Resultat<fs::path> enregistrer_octets(std::string_view dossier_app, std::string_view nom_fichier, std::string_view octets,
                                      const fs::path& dossier_base) {
  // Hands over the whole content as one piece; empty content still produces an empty file.
  return enregistrer_par_morceaux(
      dossier_app, nom_fichier, [&](const std::function<bool(std::string_view)>& ecrire) { return ecrire(octets); },
      dossier_base);
}

Resultat<fs::path> enregistrer_par_morceaux(std::string_view dossier_app, std::string_view nom_fichier,
                                            const ProducteurOctets& produire, const fs::path& dossier_base) {
  // Cleaning comes first because it leaves one byte per character, so the cut by bytes can't split
  // a UTF-8 sequence.
  const std::string dossier = raccourcir_nom(nettoyer_nom_fichier(dossier_app, dossier_par_defaut));
  const std::string fichier = raccourcir_nom(nettoyer_nom_fichier(nom_fichier, fichier_par_defaut));
  const fs::path cible = dossier_base / dossier;
  std::error_code code;
  // A folder that already exists isn't an error.
  fs::create_directories(cible, code);
  if (code) return erreur("Création dossier impossible : " + texte_erreur_systeme(code.value()));

  return ecrire_fichier_dans(cible, fichier, produire);
}

// The folder must exist, and the name is used as received. An existing file of that name is
// replaced.
Resultat<fs::path> ecrire_fichier_dans(const fs::path& dossier, const std::string& fichier, const ProducteurOctets& produire) {
  std::error_code code;
  const fs::path chemin = dossier / fichier;
  // Being in the same folder keeps the rename within one file system, where it replaces the target
  // in one step: a failed write leaves the previous file untouched.
  const fs::path provisoire = dossier / ("." + fichier + ".ecriture-" + suffixe_aleatoire());
  if (!ecrire_tout(provisoire, produire)) {
    // Read before the removal, whose own system calls may change errno.
    const int cause = errno;
    fs::remove(provisoire, code);
    return erreur("Écriture fichier impossible : " + texte_erreur_systeme(cause));
  }
  if (::rename(provisoire.c_str(), chemin.c_str()) != 0) {
    const int cause = errno;
    fs::remove(provisoire, code);
    return erreur("Écriture fichier impossible : " + texte_erreur_systeme(cause));
  }
  return chemin;
}

// Only the last extension counts, in any case: "a.PDF" is accepted, "a.pdf.exe" and a name without
// extension are refused.
bool ouverture_apres_enregistrement_permise(const fs::path& chemin) {
  std::string extension = chemin.extension().string();
  // tolower() is undefined for negative values, which a plain char may hold, hence the passage
  // through unsigned char.
  for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view permise : {".pdf", ".csv", ".json", ".png", ".jpg", ".jpeg", ".webp"}) {
    if (extension == permise) return true;
  }
  return false;
}

namespace {

bool hexadecimal(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A link written as a URL parser would leave it: only the characters a URL may
// hold as they are, and every "%" followed by two hexadecimal digits. A space,
// a control character (a line break could smuggle a second link to the
// system), a backslash, a letter outside ASCII or a stray "%" would be
// repaired by the parser, so what opens would not be what was checked.
bool url_telle_quelle(std::string_view url) {
  constexpr std::string_view permis =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%') {
      // Both digits must lie inside the text: "%4" at the end is refused, while "%41" passes and
      // the index skips its digits.
      if (i + 2 >= url.size() || !hexadecimal(url[i + 1]) || !hexadecimal(url[i + 2])) return false;
      i += 2;
    } else if (permis.find(url[i]) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool url_externe_autorisee(std::string_view url, std::string_view site_editeur,
                           std::string_view prefixe_whatsapp) {
  // The slash closes the host name; without it, a longer host that merely begins with the same
  // text would match. The site's address with nothing after it is therefore refused, while the
  // other prefix is compared exactly as given.
  const std::string site_avec_barre = std::string(site_editeur) + "/";
  return url_telle_quelle(url) && (url.starts_with(prefixe_whatsapp) || url.starts_with(site_avec_barre));
}

}  // namespace zumrel::host
