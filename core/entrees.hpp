// What comes from outside the program (a phone's change, a sync package, a
// backup) is checked here before anything is written: its JSON nesting, then
// every record against the catalogue's field types and the system members'
// types. Data of the wrong shape that got in would break the screens later.
//
// Pure functions of their arguments; any thread may call them. Each check
// answers nothing when the data may pass, else the French reason, naming the
// record and the member at fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/catalogue.hpp"

namespace zumrel::core {

// Nesting accepted in any JSON read from outside, as the LAN server has always accepted it.
inline constexpr int profondeur_json_maximale = 64;
// Versions are integers that every browser holds exactly.
inline constexpr std::int64_t version_enregistrement_maximale = (std::int64_t{1} << 53) - 1;

struct JsonExterieur {
  enum class Etat { lu, illisible, trop_profond };
  Etat etat = Etat::lu;
  nlohmann::ordered_json valeur;
};

// Parses outside text, stopping at the first level deeper than `profondeur` (the outermost
// value is level 0): a deep enough nest would exhaust the stack when the value is freed.
JsonExterieur lire_json_exterieur(std::string_view texte, int profondeur = profondeur_json_maximale);

// An integer from 0 to 2^53 - 1.
bool version_valide(const nlohmann::ordered_json& valeur);

// Which members of a record the check covers: all of them (packages and backups, stored as
// received), or those a phone's change keeps (the server sets the other system members).
enum class Provenance { fichier, telephone };

// A record of `module`: an object with a text `id`; each field of the type of its kind
// (a text for texte, textarea, date, select and statut; a number or a text for entier,
// montant and calcule; null for any); system members of their types; nothing nested.
std::optional<std::string> refus_fiche(const ModuleCatalogue& module, const nlohmann::ordered_json& fiche,
                                       Provenance provenance);

// The module tables of a package or a backup ({table: [records]}): each record as above, and
// in a package no identifier twice in one table. Unknown tables are not read.
std::optional<std::string> refus_tables(const Catalogue& catalogue, const nlohmann::ordered_json& tables,
                                        bool identifiants_uniques);

// The organisation identity (`structure`), from the settings or a backup: its texts as texts,
// `niveaux` a list of texts, its three switches as booleans, its images as data: addresses of a
// PNG, JPEG or WebP picture in base64, nothing else nested. A member it lacks takes its default.
std::optional<std::string> refus_identite(const nlohmann::ordered_json& structure);

// A name from outside as a message may show it: a control character (a NUL would cut the
// message short on its way to the page) becomes "?", and a long name keeps its first 80 characters.
inline constexpr std::size_t nom_affichable_maximum = 80;
std::string nom_affichable(std::string_view nom);

// A reason as it follows a door's own words after a colon: its first letter in lower case.
std::string apres_deux_points(std::string raison);

// A member's text; empty when the member is absent or not a text.
std::string texte_ou_vide(const nlohmann::ordered_json& objet, const char* membre);

// Only true is true: a training or sample flag of any other value reads as false.
bool drapeau(const nlohmann::ordered_json& fiche, const char* membre);

// The record with its training and sample flags stored as true or false only.
void normaliser_drapeaux(nlohmann::ordered_json& fiche);

}  // namespace zumrel::core
