// Saving files into the user's Documents folder and vetting external links:
// the rules behind the commands enregistrer_fichier_local and ouvrir_url_externe.
// Pure functions plus one file write; callable from any thread. Failures come
// back as French messages.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/resultat.hpp"

namespace zumrel::host {

inline constexpr std::string_view dossier_par_defaut = "ZUMREL";
inline constexpr std::string_view fichier_par_defaut = "document-zumrel.pdf";

// Every character other than an ASCII letter or digit, a space, "_", "-" or "."
// becomes "_" (one per character, so "ç" in UTF-8 gives one "_"); leading and
// trailing dots go; an empty result or one containing ".." gives the default.
std::string nettoyer_nom_fichier(std::string_view nom, std::string_view nom_par_defaut);

// The longest name a saved file or its folder keeps (longer ones are cut,
// their extension kept), so that its temporary name still fits the system.
inline constexpr std::size_t longueur_max_nom = 200;

// Whether a file just saved may be handed to its default program: only the
// kinds the application writes (PDF, CSV, JSON, PNG, JPEG, WebP), never a
// launcher or a script that the default program would run.
bool ouverture_apres_enregistrement_permise(const std::filesystem::path& chemin);

// Standard alphabet; decoding stops at the first "="; any other character fails
// with "Caractère base64 invalide".
Resultat<std::vector<unsigned char>> decoder_base64(std::string_view texte);

// Reads one environment variable; nullopt when it is not set (or empty).
using LireVariable = std::function<std::optional<std::string>(const char* nom)>;

// The system's own folders, as the platform layer finds them.
struct DossiersSysteme {
  std::filesystem::path documents;   // empty when the system names none
  std::filesystem::path donnees;     // empty when the system names none
  std::filesystem::path temporaire;
};

// USERPROFILE/Documents, else LOCALAPPDATA, else the system's Documents folder,
// else the temporary folder.
std::filesystem::path dossier_base_enregistrement(const LireVariable& lire, const DossiersSysteme& systeme);

// LOCALAPPDATA, else the system's application-data folder, else the temporary folder.
std::filesystem::path dossier_donnees_locales(const LireVariable& lire, const DossiersSysteme& systeme);

struct DemandeEnregistrement {
  std::string dossier_app;
  std::string nom_fichier;
  std::string contenu_base64;
};

// Decodes first (a bad content creates nothing), then creates the folder and its
// parents, then replaces the file through a temporary file and a rename, so
// that a failed write never leaves a half-written file in place of the old one.
// Returns the full path of the written file.
Resultat<std::filesystem::path> enregistrer_fichier(const DemandeEnregistrement& demande,
                                                     const std::filesystem::path& dossier_base);

// Hands a file path or a URL to the system's default program, without waiting.
using OuvrirExterne = std::function<Resultat<void>(const std::string& cible)>;

// A file saved as `enregistrer_fichier` does, then, when asked and when its kind allows it,
// handed to its default program (a failure to start that one is not the save's failure).
Resultat<std::filesystem::path> enregistrer_puis_ouvrir(const DemandeEnregistrement& demande,
                                                         const std::filesystem::path& dossier_base, bool ouvrir_apres,
                                                         const OuvrirExterne& ouvrir);

// The same with the bytes as they are.
Resultat<std::filesystem::path> enregistrer_octets(std::string_view dossier_app, std::string_view nom_fichier,
                                                    std::string_view octets, const std::filesystem::path& dossier_base);

// Hands the file's bytes, a piece at a time, to `ecrire`; a false from either side fails the write.
using ProducteurOctets = std::function<bool(const std::function<bool(std::string_view)>& ecrire)>;

// Writes `fichier` into an existing folder the same way (a temporary file flushed, then renamed).
Resultat<std::filesystem::path> ecrire_fichier_dans(const std::filesystem::path& dossier, const std::string& fichier,
                                                    const ProducteurOctets& produire);

// The same with the bytes made while they are written: a file of hundreds of megabytes
// never sits whole in memory.
Resultat<std::filesystem::path> enregistrer_par_morceaux(std::string_view dossier_app, std::string_view nom_fichier,
                                                          const ProducteurOctets& produire,
                                                          const std::filesystem::path& dossier_base);

// The deliberate openings allowed to the host: WhatsApp click-to-chat links and
// the maker's official pages (the site address followed by "/"), written only
// with the characters a URL holds as they are (no space, no control character,
// nothing a URL parser would have to repair).
bool url_externe_autorisee(std::string_view url, std::string_view site_editeur,
                           std::string_view prefixe_whatsapp);

inline constexpr std::string_view message_url_refusee =
    "Ouverture refusée : seule l'ouverture volontaire de WhatsApp ou des pages officielles de "
    "l'éditeur ZUMREL est autorisée.";

}  // namespace zumrel::host
