#include "core/flux_changements.hpp"

#include <gtest/gtest.h>

#include "core/transaction_registres.hpp"
#include "exchange/contenu_sauvegarde.hpp"
#include "tests/support/store_essai.hpp"

namespace zumrel::core {
namespace {

using nlohmann::ordered_json;
using test::prieres;
using test::StoreDeTest;

constexpr const char* caisse = "caisse_mosquee";

std::int64_t revision(StoreDeTest& t) { return t.store->revision_donnees().valeur(); }

ChangementsDepuis depuis(StoreDeTest& t, std::int64_t version, std::size_t maximum = 1000) {
  auto lu = changements_depuis(*t.store, version, maximum);
  if (!lu) throw std::runtime_error(lu.message());
  return lu.valeur();
}

// Each change as "type table id", oldest first.
std::vector<std::string> resume(const ChangementsDepuis& c) {
  std::vector<std::string> lignes;
  for (const auto& changement : ordered_json::parse(c.changements)) {
    const bool suppression = changement["type"] == "delete";
    lignes.push_back(changement["type"].get<std::string>() + " " + changement["table"].get<std::string>() + " " +
                     (suppression ? changement["id"] : changement["record"]["id"]).get<std::string>());
  }
  return lignes;
}

TEST(ChangementsDepuis, WritesAndDeletionsAfterAVersionInTheOrderTheyCommittedWithoutTraining) {
  StoreDeTest t;
  t.enregistrer({{"id", "a"}, {"statut", "Planifiée"}});
  t.enregistrer({{"id", "c"}, {"statut", "Planifiée"}});
  t.enregistrer({{"id", "d"}, {"statut", "Planifiée"}});
  const auto vue = revision(t);

  t.enregistrer({{"id", "b"}, {"montant", 5000}}, false, caisse);
  t.enregistrer({{"id", "a"}, {"statut", "Accomplie"}});
  ASSERT_EQ(t.store->supprimer_fiches(prieres, {"c"}, "proprietaire").valeur(), 1);
  t.enregistrer({{"id", "entrainement"}, {"statut", "Planifiée"}}, true);
  // Deleted, then written again: only the record remains to be told.
  ASSERT_EQ(t.store->supprimer_fiches(prieres, {"d"}, "proprietaire").valeur(), 1);
  t.enregistrer({{"id", "d"}, {"statut", "Manquée"}});

  const auto c = depuis(t, vue);
  EXPECT_FALSE(c.instantane_requis);
  EXPECT_EQ(c.revision, revision(t));
  EXPECT_EQ(resume(c), (std::vector<std::string>{"upsert caisse_mosquee b", "upsert prieres_quotidiennes a",
                                                  "delete prieres_quotidiennes c", "upsert prieres_quotidiennes d"}));
  EXPECT_EQ(c.nombre, 4u);
  // Records as stored, whole.
  EXPECT_EQ(ordered_json::parse(c.changements)[1]["record"], t.table()[0]);
  EXPECT_FALSE(c.comptes);
  EXPECT_FALSE(c.structure);

  const auto rien = depuis(t, c.revision);
  EXPECT_FALSE(rien.instantane_requis);
  EXPECT_EQ(rien.changements, "[]");
  EXPECT_EQ(rien.revision, c.revision);
  // A failed write tells nothing.
  EXPECT_FALSE(t.store->enregistrer_fiche("inconnue", {{"id", "x"}}, "proprietaire", false));
  EXPECT_EQ(depuis(t, c.revision).changements, "[]");
}

TEST(ChangementsDepuis, ErasedSamplesAreDeletionsAndTheIdentityAndAccountsSayWhenTheyChanged) {
  StoreDeTest t;
  test::charger_exemples(t);
  const auto vue = revision(t);
  ASSERT_EQ(t.store->effacer_exemples("proprietaire").valeur(), 15);
  const auto effaces = depuis(t, vue);
  EXPECT_EQ(effaces.nombre, 15u);
  for (const auto& ligne : resume(effaces)) EXPECT_EQ(ligne.rfind("delete ", 0), 0u) << ligne;

  ASSERT_TRUE(t.store->enregistrer_identite({{"nomOrganisme", "Mosquée Al-Nour"}}, "proprietaire"));
  const auto identite = depuis(t, effaces.revision);
  EXPECT_TRUE(identite.structure);
  EXPECT_FALSE(identite.comptes);
  EXPECT_EQ(identite.changements, "[]");

  ASSERT_TRUE(t.store->en_transaction([](DansLaTransaction& acces) {
    acces.connexion().preparer("INSERT INTO comptes (id, donnees) VALUES ('c1', '{}')").executer();
  }));
  const auto comptes = depuis(t, identite.revision);
  EXPECT_TRUE(comptes.comptes);
  EXPECT_FALSE(comptes.structure);
  EXPECT_FALSE(depuis(t, comptes.revision).comptes);
}

TEST(ChangementsDepuis, WhatTheStoreCannotTellFromThatVersionAsksForTheWholeSnapshot) {
  const struct {
    const char* cas;
    std::function<std::int64_t(StoreDeTest&)> preparer;  // the version asked from
  } cas[] = {
      {"a version this store never reached",
       [](StoreDeTest& t) { return revision(t) + 1; }},
      {"a version older than the file when it was opened",
       [](StoreDeTest& t) {
         const auto vue = revision(t);
         t.enregistrer({{"id", "ailleurs"}});
         t.store.reset();
         t.store = Registres::ouvrir(t.fichier(), Catalogue::embarque(), t.horloge.sources()).valeur();
         t.enregistrer({{"id", "apres"}});
         return vue;
       }},
      {"a version from before a restore",
       [](StoreDeTest& t) {
         const auto vue = revision(t);
         const ordered_json sauvegarde = {{prieres, {{{"id", "r1"}, {"statut", "Planifiée"}}}}};
         EXPECT_TRUE(exchange::remplacer_depuis_sauvegarde(*t.store, sauvegarde, "proprietaire"));
         return vue;
       }},
      {"more changes than the answer may carry",
       [](StoreDeTest& t) {
         const auto vue = revision(t);
         for (int i = 0; i < 4; ++i) t.enregistrer({{"id", "n" + std::to_string(i)}});
         return vue;
       }},
  };
  for (const auto& c : cas) {
    StoreDeTest t;
    t.enregistrer({{"id", "avant"}});
    const auto version = c.preparer(t);
    const auto reponse = depuis(t, version, 3);
    EXPECT_TRUE(reponse.instantane_requis) << c.cas;
    EXPECT_EQ(reponse.revision, revision(t)) << c.cas;
    EXPECT_EQ(reponse.changements, "[]") << c.cas;
    // From the version now, the feed answers again.
    EXPECT_FALSE(depuis(t, reponse.revision).instantane_requis) << c.cas;
  }
}

TEST(ChangementsDepuis, AFileFromBeforeTheFeedGetsItsColumnAndItsRowsAreReadAsBefore) {
  StoreDeTest t;
  t.enregistrer({{"id", "ancienne"}, {"statut", "Accomplie"}});
  t.store.reset();
  {
    // The table as an earlier version of the application made it.
    Connexion connexion(t.fichier());
    connexion.executer(
        "ALTER TABLE prieres_quotidiennes RENAME TO ancienne;"
        "CREATE TABLE prieres_quotidiennes (id TEXT PRIMARY KEY NOT NULL, donnees TEXT NOT NULL);"
        "INSERT INTO prieres_quotidiennes SELECT id, donnees FROM ancienne; DROP TABLE ancienne;");
  }
  t.store = Registres::ouvrir(t.fichier(), Catalogue::embarque(), t.horloge.sources()).valeur();
  EXPECT_EQ(t.table()[0]["statut"], "Accomplie");
  // Read before this opening: taken whole again. Read now: the next write is told.
  const auto vue = revision(t);
  EXPECT_TRUE(depuis(t, vue - 1).instantane_requis);
  EXPECT_FALSE(depuis(t, vue).instantane_requis);
  t.enregistrer({{"id", "ancienne"}, {"statut", "Manquée"}});
  EXPECT_EQ(resume(depuis(t, vue)), std::vector<std::string>{"upsert prieres_quotidiennes ancienne"});
}

}  // namespace
}  // namespace zumrel::core
