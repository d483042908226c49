#include "core/catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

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

// A number as the interface would read it: numbers as they are, numeric texts
// parsed, anything else 0.
double en_nombre(const nlohmann::ordered_json& valeur) {
  if (valeur.is_number()) return valeur.get<double>();
  if (!valeur.is_string()) return 0;
  const auto& texte = valeur.get_ref<const std::string&>();
  const auto debut = texte.find_first_not_of(" \t\n\r");
  if (debut == std::string::npos) return 0;
  const auto fin = texte.find_last_not_of(" \t\n\r");
  const std::string nettoye = texte.substr(debut, fin - debut + 1);
  char* reste = nullptr;
  const double nombre = std::strtod(nettoye.c_str(), &reste);
  if (reste == nettoye.c_str() || *reste != '\0' || !std::isfinite(nombre)) return 0;
  return nombre;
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
      nom_verifie(champ.at("cle").get<std::string>());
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
