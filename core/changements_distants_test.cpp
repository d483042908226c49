#include "core/changements_distants.hpp"

#include <gtest/gtest.h>

#include "core/entrees.hpp"
#include "tests/support/store_essai.hpp"

namespace zumrel::core {
namespace {

using nlohmann::ordered_json;
using test::charger_exemples;
using test::prieres;
using test::envoi;
using test::StoreDeTest;

TEST(ChangementDistant, TheVersionRuleDecidesBetweenConflictAndTheNextVersion) {
  const struct {
    std::optional<std::int64_t> base;
    bool forcer;
    IssueChangement::Etat etat;
    std::int64_t version;  // stored afterwards
  } cas[] = {
      {2, false, IssueChangement::Etat::conflit, 3},
      {2, true, IssueChangement::Etat::applique, 4},
      {3, false, IssueChangement::Etat::applique, 4},
      {4, false, IssueChangement::Etat::conflit, 3},
      {7, false, IssueChangement::Etat::conflit, 3},
      {std::nullopt, false, IssueChangement::Etat::applique, 4},
  };
  for (const auto& c : cas) {
    StoreDeTest t;
    for (int i = 0; i < 3; ++i) t.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}});
    const auto revision = t.store->revision_donnees().valeur();
    const auto issue =
        core::appliquer_changement_distant(*t.store, envoi("op-x", {{"id", "f1"}, {"statut", "Manquée"}}, c.base, c.forcer),
                                              "amina")
            .valeur();
    EXPECT_EQ(issue.etat, c.etat) << c.base.value_or(-1);
    const auto stockee = t.table()[0];
    EXPECT_EQ(stockee["version_enregistrement"], c.version);
    if (c.etat == IssueChangement::Etat::conflit) {
      EXPECT_EQ(issue.fiche, stockee);
      EXPECT_EQ(stockee["statut"], "Accomplie");
      EXPECT_EQ(t.store->revision_donnees().valeur(), revision);
    } else {
      EXPECT_EQ(issue.fiche, stockee);
      EXPECT_EQ(stockee["statut"], "Manquée");
      EXPECT_EQ(stockee["op_uuid"], "op-x");
      EXPECT_EQ(stockee["cree_le"], "2026-12-01T20:06:29.000Z");
      EXPECT_EQ(t.journal().back().utilisateur, "amina");
      EXPECT_EQ(t.journal().back().action, "MODIFICATION");
    }
  }
}

TEST(ChangementDistant, AnUpsertKeepsTheStoredMembersItDoesNotCarryAndAConflictNamesWhoWroteLast) {
  StoreDeTest t;
  t.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}, {"observations", "Salle propre."}});
  // An account that may edit but not delete cannot blank a record with a bare identifier.
  const auto nue = core::appliquer_changement_distant(*t.store, envoi("op-1", {{"id", "f1"}}, 1), "amina").valeur();
  ASSERT_EQ(nue.etat, IssueChangement::Etat::applique);
  EXPECT_EQ(t.table()[0]["statut"], "Accomplie");
  EXPECT_EQ(t.table()[0]["observations"], "Salle propre.");
  EXPECT_EQ(t.table()[0]["version_enregistrement"], 2);

  const auto tardive = core::appliquer_changement_distant(*t.store, envoi("op-2", {{"id", "f1"}, {"statut", "Manquée"}}, 1), "moussa");
  ASSERT_EQ(tardive.valeur().etat, IssueChangement::Etat::conflit);
  EXPECT_EQ(tardive.valeur().modifie_par, "amina");
  EXPECT_EQ(tardive.valeur().modifie_a, t.journal().back().horodatage);
}

TEST(ChangementDistant, AReplayChangesNothingEvenAfterReopeningAndOnlyTheLast1000AreKept) {
  StoreDeTest t;
  const auto premier = core::appliquer_changement_distant(*t.store, envoi("op-1", {{"id", "f1"}, {"statut", "Accomplie"}}), "amina");
  ASSERT_EQ(premier.valeur().etat, IssueChangement::Etat::applique);
  EXPECT_EQ(premier.valeur().fiche["version_enregistrement"], 1);
  EXPECT_EQ(t.journal().back().action, "CREATION");
  t.store.reset();
  t.store = Registres::ouvrir(t.fichier(), Catalogue::embarque(), t.horloge.sources()).valeur();
  const auto rejoue = core::appliquer_changement_distant(*t.store, envoi("op-1", {{"id", "f1"}, {"statut", "Manquée"}}), "amina");
  EXPECT_EQ(rejoue.valeur().etat, IssueChangement::Etat::deja_applique);
  EXPECT_EQ(t.table()[0]["statut"], "Accomplie");
  EXPECT_EQ(t.journal().size(), 1u);

  for (int i = 2; i <= 1001; ++i) {
    ASSERT_TRUE(core::appliquer_changement_distant(*t.store, envoi("op-" + std::to_string(i), {{"id", "f1"}}), "amina").ok());
  }
  EXPECT_EQ(t.store->connexion().entier("SELECT count(*) FROM op_uuids_distants"), 1000);
  EXPECT_EQ(core::appliquer_changement_distant(*t.store, envoi("op-1", {{"id", "f1"}}), "amina").valeur().etat,
            IssueChangement::Etat::applique);
  EXPECT_EQ(core::appliquer_changement_distant(*t.store, envoi("op-3", {{"id", "f1"}}), "amina").valeur().etat,
            IssueChangement::Etat::deja_applique);
}

TEST(ChangementDistant, ADeletionLeavesTheNewestTombstoneAndARecreationRemovesIt) {
  StoreDeTest t;
  t.enregistrer({{"id", "f1"}});
  t.enregistrer({{"id", "f2"}});
  ASSERT_TRUE(t.store->supprimer_fiches(prieres, {"f1"}, "proprietaire").ok());
  ChangementDistant suppression;
  suppression.op_uuid = "op-d";
  suppression.type = "delete";
  suppression.table = prieres;
  for (const char* id : {"f2", "f1"}) {
    suppression.id = id;
    suppression.op_uuid = std::string("op-d-") + id;
    ASSERT_EQ(core::appliquer_changement_distant(*t.store, suppression, "amina").valeur().etat, IssueChangement::Etat::applique);
  }
  EXPECT_TRUE(t.table().empty());
  const auto marques = t.tombstones();
  ASSERT_EQ(marques.size(), 2u);
  EXPECT_EQ(marques[1]["id"], "f1");
  EXPECT_EQ(marques[1]["deleted_by"], "amina");
  EXPECT_EQ(t.journal().back().action, "SUPPRESSION_GROUPEE");
  EXPECT_EQ(t.journal().back().utilisateur, "amina");

  ASSERT_TRUE(core::appliquer_changement_distant(*t.store, envoi("op-r", {{"id", "f1"}}), "amina").ok());
  EXPECT_EQ(t.tombstones().size(), 1u);
}

TEST(ChangementDistant, EachMalformedChangeIsRefusedWithItsMessageAndChangesNothing) {
  StoreDeTest t;
  auto type_inconnu = envoi("op-1", {{"id", "f1"}});
  type_inconnu.type = "patch";
  auto table_inconnue = envoi("op-2", {{"id", "f1"}});
  table_inconnue.table = "comptes";
  auto suppression_sans_id = envoi("op-3", nullptr);
  suppression_sans_id.type = "delete";
  const std::pair<ChangementDistant, std::string> cas[] = {
      {type_inconnu, "Type de mutation inconnu."},
      {table_inconnue, "Table de module inconnue : comptes."},
      {suppression_sans_id, "Identifiant à supprimer manquant."},
      {envoi("op-4", ordered_json::array()), "Enregistrement manquant."},
      {envoi("op-5", {{"id", 12}}), "Identifiant d'enregistrement manquant."},
  };
  for (const auto& [changement, motif] : cas) {
    const auto issue = core::appliquer_changement_distant(*t.store, changement, "amina").valeur();
    EXPECT_EQ(issue.etat, IssueChangement::Etat::refuse);
    EXPECT_EQ(issue.motif, motif);
  }
  EXPECT_TRUE(t.journal().empty());
  EXPECT_EQ(t.store->connexion().entier("SELECT count(*) FROM op_uuids_distants"), 0);
}

}  // namespace
}  // namespace zumrel::core
