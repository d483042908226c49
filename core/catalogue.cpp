#include "core/catalogue.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace zumrel::core {

extern const char* const catalogue_json_embarque;  // generated from core/catalogue.json

namespace {

bool nom_sur(std::string_view nom) {
  return !nom.empty() && std::all_of(nom.begin(), nom.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

const std::string& nom_verifie(const std::string& nom) {
  // Table and field names become parts of SQL statements: only snake_case is accepted.
  if (!nom_sur(nom)) throw std::invalid_argument("nom invalide dans le catalogue : " + nom);
  return nom;
}

// Spaces that group digits: ASCII white space, and in UTF-8 the no-break
// space, the figure, thin and narrow no-break spaces that spreadsheets and
// other devices write ("12\u202f500").
std::size_t longueur_espace(std::string_view texte, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(texte[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (texte.compare(i, 2, "\xC2\xA0") == 0) return 2;
  for (std::string_view espace : {"\xE2\x80\x87", "\xE2\x80\x89", "\xE2\x80\xAF"}) {
    if (texte.compare(i, 3, espace) == 0) return 3;
  }
  return 0;
}

// Plain decimal notation, as the interface accepts it: an optional sign,
// digits with at most one point, an optional exponent. No hexadecimal, no
// "inf" or "nan", which the standard parsers alone would take.
bool decimal_simple(std::string_view texte) {
  std::size_t i = 0;
  if (i < texte.size() && (texte[i] == '+' || texte[i] == '-')) ++i;
  std::size_t chiffres = 0;
  bool point = false;
  for (; i < texte.size(); ++i) {
    if (texte[i] >= '0' && texte[i] <= '9') ++chiffres;
    else if (texte[i] == '.' && !point) point = true;
    else break;
  }
  if (chiffres == 0) return false;
  if (i < texte.size() && (texte[i] == 'e' || texte[i] == 'E')) {
    ++i;
    if (i < texte.size() && (texte[i] == '+' || texte[i] == '-')) ++i;
    const std::size_t debut = i;
    while (i < texte.size() && texte[i] >= '0' && texte[i] <= '9') ++i;
    if (i == debut) return false;
  }
  return i == texte.size();
}

// A number as the interface reads an amount: numbers as they are; texts
// without their grouping spaces, the first comma as the decimal point
// ("12 500" is 12500, "1 500,50" is 1500.5); anything else 0.
double en_nombre(const nlohmann::ordered_json& valeur) {
  if (valeur.is_number()) return valeur.get<double>();
  if (!valeur.is_string()) return 0;
  const auto& texte = valeur.get_ref<const std::string&>();
  std::string nettoye;
  bool virgule_vue = false;
  for (std::size_t i = 0; i < texte.size();) {
    if (const auto espace = longueur_espace(texte, i)) {
      i += espace;
      continue;
    }
    char c = texte[i++];
    if (c == ',' && !virgule_vue) {
      virgule_vue = true;
      c = '.';
    }
    nettoye += c;
  }
  if (!decimal_simple(nettoye)) return 0;
  // from_chars ignores the locale, which GTK sets from the user's (a French
  // locale would make strtod stop at the point).
  const char* debut = nettoye.data() + (nettoye[0] == '+' ? 1 : 0);
  double nombre = 0;
  const auto [fin, erreur] = std::from_chars(debut, nettoye.data() + nettoye.size(), nombre);
  if (erreur != std::errc() || fin != nettoye.data() + nettoye.size()) return 0;
  return std::isfinite(nombre) ? nombre : 0;
}

nlohmann::ordered_json nombre_json(double nombre) {
  if (nombre == std::floor(nombre) && std::fabs(nombre) < 9e15) return static_cast<std::int64_t>(nombre);
  return nombre;
}

}  // namespace

Catalogue::Catalogue(std::string_view json) {
  const auto racine = nlohmann::ordered_json::parse(json);
  for (const auto& definition : racine.at("modules")) {
    ModuleCatalogue module;
    module.id = nom_verifie(definition.at("id").get<std::string>());
    module.table = nom_verifie(definition.at("table").get<std::string>());
    for (const auto& colonne : definition.at("colonnes")) module.colonnes.push_back(nom_verifie(colonne.get<std::string>()));
    for (const auto& champ : definition.at("champs")) {
      module.champs.push_back({nom_verifie(champ.at("cle").get<std::string>()), champ.value("libelle", ""),
                               champ.at("type").get<std::string>()});
      if (champ.value("calcule", "") == "solde") module.champs_solde.push_back(champ.at("cle").get<std::string>());
    }
    module.exemples = definition.value("exemples", nlohmann::ordered_json::array());
    m_modules.push_back(std::move(module));
  }
  if (m_modules.empty()) throw std::invalid_argument("catalogue sans module");
}

const Catalogue& Catalogue::embarque() {
  static const Catalogue catalogue(catalogue_json_embarque);
  return catalogue;
}

const ModuleCatalogue* Catalogue::module_par_table(std::string_view table) const {
  for (const auto& module : m_modules) {
    if (module.table == table) return &module;
  }
  return nullptr;
}

std::vector<std::string> cles_indexees(const ModuleCatalogue& module) {
  std::vector<std::string> cles = {"cree_le", "est_exemple", "est_formation"};
  for (std::size_t i = 0; i < module.colonnes.size() && i < 4; ++i) {
    if (std::find(cles.begin(), cles.end(), module.colonnes[i]) == cles.end()) cles.push_back(module.colonnes[i]);
  }
  return cles;
}

void appliquer_champs_calcules(const ModuleCatalogue& module, nlohmann::ordered_json& valeurs) {
  for (const auto& cle : module.champs_solde) {
    const auto lire = [&](const char* nom) {
      const auto trouve = valeurs.find(nom);
      return trouve == valeurs.end() ? 0.0 : en_nombre(*trouve);
    };
    valeurs[cle] = nombre_json(std::max(0.0, lire("montant_attendu") - lire("montant_verse")));
  }
}

}  // namespace zumrel::core
