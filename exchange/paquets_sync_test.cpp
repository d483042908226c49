/*
 * Checks packages by passing them between separate test stores, each standing for one device. The
 * helpers export a store's package, parse its text as a receiver would, import it and reduce the
 * outcome to four counts. The tests cover the package's layout, the choice made for each received
 * record, the settling of a conflict, deletions relayed through a third device, and refusals.
 * Records are planted with known versions where the result depends on them.
 */
#include "exchange/paquets_sync.hpp"

#include <tuple>

#include <gtest/gtest.h>

#include "core/entrees.hpp"
#include "exchange/contenu_sauvegarde.hpp"
#include "tests/support/store_essai.hpp"

namespace zumrel::exchange {
namespace {

using nlohmann::ordered_json;
using test::charger_exemples;
using test::prieres;
using test::StoreDeTest;
using core::Registres;

// A package from one store, read back as the file holds it.
ordered_json paquet_de(StoreDeTest& t) {
  auto paquet = exchange::paquet_sync(*t.store);
  // Thrown because the ASSERT macros need a function returning void; the exception fails the
  // calling test.
  if (!paquet) throw std::runtime_error(paquet.message());
  return ordered_json::parse(paquet.valeur().texte);
}

exchange::BilanSync importer(StoreDeTest& t, const ordered_json& paquet) {
  auto bilan = exchange::importer_paquet_sync(*t.store, paquet, "proprietaire");
  if (!bilan) throw std::runtime_error(bilan.message());
  return bilan.valeur();
}

// The order is added, updated, deleted, conflicts, and every expected tuple below follows it.
std::tuple<std::int64_t, std::int64_t, std::int64_t, std::size_t> comptes(const exchange::BilanSync& b) {
  return {b.ajoutes, b.mis_a_jour, b.supprimes, b.conflits.size()};
}

TEST(PaquetSync, CarriesSamplesAndTombstonesNeverTrainingRecordsAndASecondImportFindsNothing) {
  StoreDeTest a;
  charger_exemples(a);
  // The second argument makes this a training record, which the package must leave out.
  a.enregistrer({{"id", "formation-1"}}, true);
  a.enregistrer({{"id", "supprimee"}});
  ASSERT_TRUE(a.store->supprimer_fiches(prieres, {"supprimee"}, "proprietaire"));
  auto texte = exchange::paquet_sync(*a.store);
  ASSERT_TRUE(texte) << texte.message();
  EXPECT_EQ(texte.valeur().tombstones, 1);
  // These 24 characters run from the opening brace to the comma after the 1, so they pin both the
  // first member and the two-space indent.
  EXPECT_EQ(texte.valeur().texte.substr(0, 24), "{\n  \"version_format\": 1,");
  const auto paquet = ordered_json::parse(texte.valeur().texte);
  std::vector<std::string> membres;
  // An ordered_json keeps the order of the text, so this checks the sequence of the members as
  // well as their names.
  for (const auto& [cle, valeur] : paquet.items()) membres.push_back(cle);
  EXPECT_EQ(membres, (std::vector<std::string>{"version_format", "appareil_emetteur", "genere_le", "tables", "tombstones"}));
  EXPECT_EQ(paquet["appareil_emetteur"].get<std::string>().substr(0, 4), "MNR-");
  EXPECT_EQ(paquet["tables"].size(), 5u);
  EXPECT_EQ(paquet["tables"][prieres].size(), 3u);  // the three samples, not the training record
  EXPECT_EQ(paquet["tombstones"], a.tombstones());

  StoreDeTest b;
  // The receiver holds the record that the first store deleted, so the tombstone has something to
  // delete: 15 added, 1 deleted.
  b.enregistrer({{"id", "supprimee"}});
  EXPECT_EQ(comptes(importer(b, paquet)), std::make_tuple(15, 0, 1, 0u));
  EXPECT_EQ(b.table(), paquet["tables"][prieres]);
  EXPECT_EQ(b.journal().back().action, "SYNC_TOMBSTONES");
  // Every record now meets an identical copy at the same version, and the tombstone finds nothing
  // left to delete.
  EXPECT_EQ(comptes(importer(b, paquet)), std::make_tuple(0, 0, 0, 0u));
}

TEST(PaquetSync, EachReceivedRecordIsAddedTakenIgnoredOrQueuedByItsVersionAndContent) {
  const ordered_json locale = {{"id", "f1"}, {"statut", "Accomplie"}, {"op_uuid", "op-local"},
                               {"version_enregistrement", 3}, {"modifie_le", "2026-12-01T10:00:00.000Z"}};
  // Starts from the local record and changes only its version, status and two write marks, so each
  // case differs from it in known members.
  const auto recue = [&](int version, const char* statut, const char* op, const char* modifie) {
    ordered_json r = locale;
    r["version_enregistrement"] = version;
    r["statut"] = statut;
    r["op_uuid"] = op;
    r["modifie_le"] = modifie;
    return r;
  };
  struct Cas {
    const char* nom;
    ordered_json recue;
    std::tuple<std::int64_t, std::int64_t, std::int64_t, std::size_t> attendu;
    const char* statut_stocke;
  };
  // The local version is 3 throughout. The last two cases separate a difference in the write marks
  // alone, which is ignored, from one in the status, which is a conflict even with identical
  // marks.
  const Cas cas[] = {
      {"version plus haute", recue(4, "Planifiée", "op-b", "2026-12-02T10:00:00.000Z"), {0, 1, 0, 0u}, "Planifiée"},
      {"version plus basse", recue(2, "Planifiée", "op-b", "2026-12-02T10:00:00.000Z"), {0, 0, 0, 0u}, "Accomplie"},
      {"même version, seules les marques d'écriture diffèrent", recue(3, "Accomplie", "op-b", "2026-12-02T10:00:00.000Z"),
       {0, 0, 0, 0u}, "Accomplie"},
      {"même version, contenu différent", recue(3, "Planifiée", "op-local", "2026-12-01T10:00:00.000Z"), {0, 0, 0, 1u},
       "Accomplie"},
  };
  for (const auto& c : cas) {
    StoreDeTest t;
    // Plants the record with its version and op_uuid as given, which the comparison of the whole
    // conflict below relies on.
    ASSERT_TRUE(exchange::remplacer_depuis_sauvegarde(*t.store, {{prieres, {locale}}}, "proprietaire"));
    // A package with tables and no tombstones is accepted.
    const auto bilan = importer(t, {{"tables", {{prieres, {c.recue}}}}});
    EXPECT_EQ(comptes(bilan), c.attendu) << c.nom;
    EXPECT_EQ(t.table()[0]["statut"], c.statut_stocke) << c.nom;
    if (!bilan.conflits.empty()) {
      // The local side must equal the planted record, marks included, and the distant side the one
      // received.
      EXPECT_EQ(bilan.conflits[0], (ordered_json{{"table", prieres}, {"id", "f1"}, {"local", locale},
                                                  {"distant", c.recue}, {"source", "paquet"}}));
    }
  }
}

TEST(PaquetSync, AConflictAtVersionThreeIsSettledAtFourEitherWayAndJournalled) {
  const ordered_json locale = {{"id", "f1"}, {"statut", "Accomplie"}, {"op_uuid", "op-a"}, {"version_enregistrement", 3}};
  const ordered_json distante = {{"id", "f1"}, {"statut", "Reportée"}, {"op_uuid", "op-b"}, {"version_enregistrement", 3}};
  // Each choice gets a fresh store, so both start from version 3.
  for (const bool garder_local : {true, false}) {
    StoreDeTest t;
    ASSERT_TRUE(exchange::remplacer_depuis_sauvegarde(*t.store, {{prieres, {locale}}}, "proprietaire"));
    const auto version = exchange::resoudre_conflit_sync(*t.store, prieres, distante, garder_local, "proprietaire");
    ASSERT_TRUE(version) << version.message();
    // The higher of 3 and 3, plus one, whichever side is kept.
    EXPECT_EQ(version.valeur(), 4);
    const auto stockee = t.table()[0];
    EXPECT_EQ(stockee["statut"], garder_local ? "Accomplie" : "Reportée");
    EXPECT_EQ(stockee["version_enregistrement"], 4);
    // Neither side's op_uuid survives: the settled record counts as a new write.
    EXPECT_NE(stockee["op_uuid"], "op-a");
    EXPECT_NE(stockee["op_uuid"], "op-b");
    EXPECT_EQ(t.journal().back().action, garder_local ? "CONFLIT_RESOLU_LOCAL" : "CONFLIT_RESOLU_DISTANT");
    EXPECT_EQ(t.journal().back().cible, "prieres_quotidiennes:f1");
    EXPECT_EQ(t.journal().back().details, "version=4");
    // The entry added by the settlement must leave the journal verifiable.
    EXPECT_TRUE(t.store->verifier_journal().valeur().intacte);
  }
}

TEST(PaquetSync, ADeletionTravelsFromAThroughBToCAndALocalTombstoneDoesNotBlockARecord) {
  StoreDeTest a;
  StoreDeTest b;
  StoreDeTest c;
  a.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}});
  importer(b, paquet_de(a));
  importer(c, paquet_de(b));
  ASSERT_EQ(c.table().size(), 1u);

  ASSERT_TRUE(a.store->supprimer_fiches(prieres, {"f1"}, "proprietaire"));
  EXPECT_EQ(comptes(importer(b, paquet_de(a))), std::make_tuple(0, 0, 1, 0u));
  // The third store hears of the deletion only from the second, which must therefore pass on a
  // tombstone it received itself.
  EXPECT_EQ(comptes(importer(c, paquet_de(b))), std::make_tuple(0, 0, 1, 0u));
  EXPECT_TRUE(c.table().empty());
  EXPECT_EQ(c.tombstones().size(), 1u);

  // A package that still holds the record brings it back to the device that deleted it.
  StoreDeTest d;
  d.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}});
  ASSERT_TRUE(d.store->supprimer_fiches(prieres, {"f1"}, "proprietaire"));
  // Only the presence of a local record is looked at, so this one counts as added despite the
  // tombstone and its version of 1.
  EXPECT_EQ(comptes(importer(d, {{"tables", {{prieres, {{{"id", "f1"}, {"version_enregistrement", 1}}}}}}})),
            std::make_tuple(1, 0, 0, 0u));
}

TEST(PaquetSync, APackageThatCannotBeMergedWholeChangesNothing) {
  StoreDeTest t;
  charger_exemples(t);
  const auto avant = t.table();
  const auto journal_avant = t.journal().size();
  const ordered_json cas[] = {
      // A tombstone that would delete, then a record without an identifier.
      {{"tables", {{prieres, {{{"id", "nouvelle"}}, {{"statut", "Accomplie"}}}}}},
       {"tombstones", {{{"table", prieres}, {"id", "ex-module1-1"}}}}},
      {{"tables", {{prieres, {"pas un objet"}}}}},
      ordered_json::array(),
      {{"version", 1}, {"donnees", {1, 2, 3}}},  // a backup envelope, not a package
  };
  // The cases share one store, so each must leave it as found for the next to start from the same
  // state.
  for (const auto& paquet : cas) {
    // The refusal alone would not prove that nothing was written, hence the three comparisons that
    // follow.
    EXPECT_FALSE(exchange::importer_paquet_sync(*t.store, paquet, "proprietaire")) << paquet.dump();
    EXPECT_EQ(t.table(), avant) << paquet.dump();
    EXPECT_TRUE(t.tombstones().empty()) << paquet.dump();
    EXPECT_EQ(t.journal().size(), journal_avant) << paquet.dump();
  }
}

}  // namespace
}  // namespace zumrel::exchange
