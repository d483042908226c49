// A store on a real SQLite file in a temporary folder, with a fixed clock, for the tests of
// the store and of its collaborators.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/changements_distants.hpp"
#include "core/records.hpp"
#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace zumrel::test {

inline constexpr const char* prieres = "prieres_quotidiennes";

struct StoreDeTest {
  DossierTemporaire dossier;
  SourcesFixes horloge;
  std::unique_ptr<core::Registres> store;

  StoreDeTest() {
    auto ouvert = core::Registres::ouvrir(fichier(), core::Catalogue::embarque(), horloge.sources());
    if (!ouvert) throw std::runtime_error(ouvert.message());
    store = std::move(ouvert).valeur();
  }

  std::filesystem::path fichier() const {
    return dossier.chemin() / "ZUMREL" / "com.zumrel.minaret_app" / core::nom_fichier_base;
  }

  nlohmann::ordered_json enregistrer(const nlohmann::ordered_json& valeurs, bool formation = false,
                                     const char* table = prieres) {
    auto fiche = store->enregistrer_fiche(table, valeurs, "proprietaire", formation);
    if (!fiche) throw std::runtime_error(fiche.message());
    return fiche.valeur();
  }

  nlohmann::ordered_json table(const char* nom = prieres) {
    return nlohmann::ordered_json::parse(store->lire_table(nom).valeur());
  }

  std::vector<core::EntreeJournal> journal() {
    auto entrees = store->journal_recent().valeur();
    return {entrees.rbegin(), entrees.rend()};  // oldest first
  }

  nlohmann::ordered_json tombstones() { return store->lire_tombstones().valeur(); }
};

inline void charger_exemples(StoreDeTest& t) { ASSERT_EQ(t.store->generer_exemples("proprietaire").valeur(), 15); }

// An upsert of `fiche` into prieres_quotidiennes, as a phone sends it.
inline core::ChangementDistant envoi(std::string op, nlohmann::ordered_json fiche,
                                     std::optional<std::int64_t> base = std::nullopt, bool forcer = false) {
  core::ChangementDistant changement;
  changement.op_uuid = std::move(op);
  changement.type = "upsert";
  changement.table = prieres;
  changement.fiche = std::move(fiche);
  changement.version_de_base = base;
  changement.forcer = forcer;
  return changement;
}

}  // namespace zumrel::test
