#include "core/entrees.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace zumrel::core {

namespace {

using nlohmann::ordered_json;

// Thrown by the parser's callback at the first level too deep.
struct TropProfond {};

bool scalaire(const ordered_json& valeur) { return !valeur.is_object() && !valeur.is_array(); }

bool type_nombre(std::string_view type) { return type == "entier" || type == "montant" || type == "calcule"; }

std::string attendu(std::string_view type) { return type_nombre(type) ? "un nombre ou un texte" : "un texte"; }

bool du_type(const ordered_json& valeur, std::string_view type) {
  if (valeur.is_null() || valeur.is_string()) return true;
  return type_nombre(type) && valeur.is_number() && std::isfinite(valeur.get<double>());
}

// The system members a record carries, with the check of each.
struct MembreSysteme {
  const char* nom;
  bool (*valide)(const ordered_json&);
  const char* attendu;
  bool dans_un_changement;  // kept by the server from a phone's record
};

const MembreSysteme membres_systeme[] = {
    {"op_uuid", [](const ordered_json& v) { return v.is_string(); }, "un texte", false},
    {"version_enregistrement", version_valide, "un entier de 0 à 9007199254740991", false},
    {"cree_le", [](const ordered_json& v) { return v.is_string(); }, "un texte", false},
    {"modifie_le", [](const ordered_json& v) { return v.is_string(); }, "un texte", false},
    // The flags read as false unless exactly true: any scalar passes, and is stored as true or false.
    {"est_exemple", scalaire, "vrai ou faux", true},
    {"est_formation", scalaire, "vrai ou faux", false},
};

std::string fiche_nommee(const ModuleCatalogue& module, const ordered_json& fiche) {
  const auto id = fiche.find("id");
  return "Fiche « " + nom_affichable(id != fiche.end() && id->is_string() ? id->get_ref<const std::string&>() : "?") +
         " » (" + module.table + ")";
}

}  // namespace

JsonExterieur lire_json_exterieur(std::string_view texte, int profondeur) {
  const auto borner = [profondeur](int niveau, ordered_json::parse_event_t evenement, ordered_json&) {
    const bool ouverture =
        evenement == ordered_json::parse_event_t::object_start || evenement == ordered_json::parse_event_t::array_start;
    if (ouverture && niveau >= profondeur) throw TropProfond{};
    return true;
  };
  JsonExterieur lu;
  try {
    lu.valeur = ordered_json::parse(texte, borner, false);
    if (lu.valeur.is_discarded()) lu.etat = JsonExterieur::Etat::illisible;
  } catch (const TropProfond&) {
    lu.etat = JsonExterieur::Etat::trop_profond;
    lu.valeur = nullptr;
  }
  return lu;
}

bool version_valide(const ordered_json& valeur) {
  if (valeur.is_number_unsigned()) return valeur.get<std::uint64_t>() <= static_cast<std::uint64_t>(version_enregistrement_maximale);
  return valeur.is_number_integer() && valeur.get<std::int64_t>() >= 0 &&
         valeur.get<std::int64_t>() <= version_enregistrement_maximale;
}

std::optional<std::string> refus_fiche(const ModuleCatalogue& module, const ordered_json& fiche, Provenance provenance) {
  if (!fiche.is_object()) return "Une fiche de " + module.table + " n'est pas un objet.";
  const auto id = fiche.find("id");
  if (id == fiche.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    return "Une fiche de " + module.table + " n'a pas d'identifiant.";
  }
  for (const auto& champ : module.champs) {
    const auto valeur = fiche.find(champ.cle);
    if (valeur == fiche.end() || du_type(*valeur, champ.type)) continue;
    return fiche_nommee(module, fiche) + " : le champ « " + (champ.libelle.empty() ? champ.cle : champ.libelle) +
           " » doit être " + attendu(champ.type) + ".";
  }
  for (const auto& membre : membres_systeme) {
    if (provenance == Provenance::telephone && !membre.dans_un_changement) continue;
    const auto valeur = fiche.find(membre.nom);
    if (valeur == fiche.end() || membre.valide(*valeur)) continue;
    return fiche_nommee(module, fiche) + " : « " + membre.nom + " » doit être " + membre.attendu + ".";
  }
  // Members the catalogue does not name are kept as they came: never a list or an object.
  for (const auto& [cle, valeur] : fiche.items()) {
    if (scalaire(valeur)) continue;
    return fiche_nommee(module, fiche) + " : « " + nom_affichable(cle) + " » ne peut contenir ni liste ni objet.";
  }
  return std::nullopt;
}

std::optional<std::string> refus_tables(const Catalogue& catalogue, const ordered_json& tables, bool identifiants_uniques) {
  if (!tables.is_object()) return std::nullopt;
  for (const auto& module : catalogue.modules()) {
    const auto lignes = tables.find(module.table);
    if (lignes == tables.end() || !lignes->is_array()) continue;
    std::set<std::string> vus;
    for (const auto& fiche : *lignes) {
      if (auto refus = refus_fiche(module, fiche, Provenance::fichier)) return refus;
      const auto& id = fiche.at("id").get_ref<const std::string&>();
      if (identifiants_uniques && !vus.insert(id).second) {
        return "La fiche « " + nom_affichable(id) + " » figure deux fois dans " + module.table + ".";
      }
    }
  }
  return std::nullopt;
}

namespace {

const std::set<std::string, std::less<>> textes_identite = {
    "nomOrganisme", "paysCode", "devise", "mentionsDroite", "villeSignature", "signataireTitre", "signataireNom",
    "signataireFonction"};

bool image_data(const ordered_json& valeur) {
  if (!valeur.is_string()) return false;
  const auto& texte = valeur.get_ref<const std::string&>();
  if (texte.empty()) return true;
  for (std::string_view debut : {"data:image/png;base64,", "data:image/jpeg;base64,", "data:image/webp;base64,"}) {
    if (!texte.starts_with(debut)) continue;
    return std::all_of(texte.begin() + static_cast<std::ptrdiff_t>(debut.size()), texte.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    });
  }
  return false;
}

}  // namespace

std::optional<std::string> refus_identite(const ordered_json& structure) {
  const auto refus = [](std::string_view membre, std::string_view attendu) {
    return "Identité de la structure refusée : « " + std::string(membre) + " » doit être " + std::string(attendu) + ".";
  };
  if (!structure.is_object()) return std::string("Identité de la structure refusée : elle doit former un objet.");
  for (const auto& [cle, valeur] : structure.items()) {
    if (cle == "niveaux") {
      if (!valeur.is_array() || !std::all_of(valeur.begin(), valeur.end(), [](const ordered_json& v) { return v.is_string(); })) {
        return refus(cle, "une liste de textes");
      }
    } else if (cle == "afficherLogo" || cle == "apposerSignature" || cle == "apposerCachet") {
      if (!valeur.is_boolean()) return refus(cle, "vrai ou faux");
    } else if (cle.ends_with("DataUrl")) {
      if (!image_data(valeur)) return refus(cle, "une image PNG, JPEG ou WebP");
    } else if (textes_identite.contains(cle)) {
      if (!valeur.is_string()) return refus(cle, "un texte");
    } else if (!scalaire(valeur)) {
      return refus(nom_affichable(cle), "un texte, un nombre ou un booléen");
    }
  }
  return std::nullopt;
}

std::string nom_affichable(std::string_view nom) {
  std::string affichable;
  std::size_t caracteres = 0;
  for (const char c : nom) {
    const bool suite = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    // Cut before a character starts, never inside one: the message stays valid UTF-8.
    if (!suite && ++caracteres > nom_affichable_maximum) break;
    affichable += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  return affichable;
}

std::string apres_deux_points(std::string raison) {
  if (!raison.empty() && raison[0] >= 'A' && raison[0] <= 'Z') raison[0] = static_cast<char>(raison[0] - 'A' + 'a');
  return raison;
}

std::string texte_ou_vide(const ordered_json& objet, const char* membre) {
  const auto trouve = objet.find(membre);
  if (trouve == objet.end() || !trouve->is_string()) return {};
  return trouve->get<std::string>();
}

bool drapeau(const ordered_json& fiche, const char* membre) {
  const auto valeur = fiche.find(membre);
  return valeur != fiche.end() && valeur->is_boolean() && valeur->get<bool>();
}

void normaliser_drapeaux(ordered_json& fiche) {
  for (const char* membre : {"est_exemple", "est_formation"}) {
    if (fiche.contains(membre)) fiche[membre] = drapeau(fiche, membre);
  }
}

}  // namespace zumrel::core
