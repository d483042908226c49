// The host's view of core/catalogue.json (compiled into the program): the
// module tables, the keys to index, the samples and the balance computation.
// Read-only after construction; any thread may read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zumrel::core {

struct ChampCatalogue {
  std::string cle;
  std::string libelle;
  std::string type;  // texte, textarea, date, select, statut, entier, montant, calcule
};

struct ModuleCatalogue {
  std::string id;
  std::string table;
  std::vector<ChampCatalogue> champs;  // in catalogue order
  std::vector<std::string> colonnes;
  std::vector<std::string> champs_solde;  // keys of the fields computed by the balance
  nlohmann::ordered_json exemples;        // array of value objects, in order
};

class Catalogue {
 public:
  // Throws std::invalid_argument when the text is not a catalogue with safe
  // (lower-case snake_case) table and field names.
  explicit Catalogue(std::string_view json);

  // The catalogue compiled into the program.
  static const Catalogue& embarque();

  const std::vector<ModuleCatalogue>& modules() const { return m_modules; }
  const ModuleCatalogue* module_par_table(std::string_view table) const;

 private:
  std::vector<ModuleCatalogue> m_modules;
};

// Keys indexed in a module table: cree_le, est_exemple, est_formation and the
// first four list columns, duplicates removed, in that order.
std::vector<std::string> cles_indexees(const ModuleCatalogue& module);

// Sets every computed field: the balance max(0, montant_attendu - montant_verse),
// each operand read as the interface reads an amount ("12 500" is 12500) and
// taken as 0 when missing or not a number.
void appliquer_champs_calcules(const ModuleCatalogue& module, nlohmann::ordered_json& valeurs);

}  // namespace zumrel::core
