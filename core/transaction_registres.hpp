// What the store's collaborators (sync packages, a phone's changes, training marks, backup
// content) may do with its data, inside one of its transactions or for one reading: read and
// write records, the deletion markers and internal rows, and journal what they did. The store
// keeps its connection, schema and version rule to itself; a collaborator sees only this.
//
// A DansLaTransaction exists only while Registres::en_transaction or en_lecture runs the
// collaborator's work. Unknown tables and refusals throw DemandeRefusee, whose message the
// store returns as the failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.hpp"

namespace zumrel::core {

class DansLaTransaction {
 public:
  const Catalogue& catalogue() const;
  // The module of that table, or DemandeRefusee "Table de module inconnue".
  const ModuleCatalogue& module(std::string_view table) const;
  Sources& sources();
  // For the collaborator's own rows (training marks, the changes already received).
  Connexion& connexion();

  std::optional<nlohmann::ordered_json> lire_fiche(const std::string& table, const std::string& id);
  // As it is: the caller has checked and completed it.
  void ecrire_fiche(const std::string& table, const nlohmann::ordered_json& fiche);
  bool supprimer_fiche(const std::string& table, const std::string& id);
  // Every record of a module table gone.
  void vider_table(const std::string& table);
  // One setting (`parametres`), replacing the former value.
  void ecrire_parametre(std::string_view cle, const nlohmann::ordered_json& valeur);
  // Every row of the table, (id, JSON text), in identifier order.
  std::vector<std::pair<std::string, std::string>> lignes_par_identifiant(const std::string& table,
                                                                          bool sans_formation = false);
  // Appends `"<table>":[rows]` for every module table, comma-separated. The number of records.
  std::int64_t ajouter_tables(std::string& texte, bool sans_formation = false);
  // The conflict of an edit started from `depart` with the stored record, if any.
  std::optional<IssueChangement> conflit_de_version(const std::string& table,
                                                    const std::optional<nlohmann::ordered_json>& stockee,
                                                    std::optional<std::int64_t> depart);

  nlohmann::ordered_json lire_tombstones();
  void poser_tombstones(const nlohmann::ordered_json& entrees);
  void retirer_tombstone(const std::string& table, const std::string& id);
  // Deletes the records the entries name and keeps the entries. The number of records deleted.
  std::int64_t supprimer_selon_tombstones(const nlohmann::ordered_json& entrees, std::string_view utilisateur);

  void journaliser(std::string_view utilisateur, std::string_view action, std::string_view cible,
                   std::string_view details);
  // Ends the transaction without writing anything of it (a refusal or a conflict told as a result).
  void abandonner() { m_abandonnee = true; }

 private:
  friend class Registres;
  explicit DansLaTransaction(Registres& registres) : m_registres(registres) {}

  Registres& m_registres;
  bool m_abandonnee = false;
};

}  // namespace zumrel::core
