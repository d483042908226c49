#include "host/data_commands.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace zumrel::host {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct CommandesDeTest {
  test::DossierTemporaire dossier;
  test::SourcesFixes horloge;
  RegistreCommandes registre;

  CommandesDeTest() {
    enregistrer_commandes_donnees(registre, std::make_shared<ServiceBase>(fichier_base(dossier.chemin()),
                                                                          core::Catalogue::embarque(),
                                                                          horloge.sources(), 1000));
  }

  ResultatCommande appeler(const std::string& nom, const json& arguments) {
    const auto prete = registre.preparer(nom, arguments);
    if (!prete) return erreur(prete.message());
    EXPECT_EQ(prete.valeur()->execution, Execution::base_de_donnees) << nom;
    return executer_commande(*prete.valeur(), arguments);
  }
};

TEST(CommandesDonnees, ARecordSavedThroughTheCommandsKeepsItsMemberOrder) {
  CommandesDeTest c;
  const auto fiche = c.appeler("enregistrer_fiche", {{"table", "caisse_mosquee"},
                                                      {"valeurs", {{"statut", "Encaissé"}, {"montant_mvt", 318500}}},
                                                      {"utilisateur", "proprietaire"},
                                                      {"formation", false}});
  ASSERT_TRUE(fiche.ok()) << fiche.message();
  const auto table = c.appeler("lire_table_module", {{"table", "caisse_mosquee"}});
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(*table.valeur(), "[" + *fiche.valeur() + "]");
  EXPECT_TRUE(table.valeur()->starts_with(R"([{"statut":"Encaissé","montant_mvt":318500,"id":)"));
  EXPECT_TRUE(fs::exists(c.dossier.chemin() / "ZUMREL" / "com.zumrel.minaret_app" /
                         "zumrel_com_zumrel_minaret_app.sqlite3"));
  EXPECT_EQ(*c.appeler("verifier_journal", json::object()).valeur(), R"({"intacte":true,"nombre":1,"index":null})");
}

TEST(CommandesDonnees, ThePageReadsTheJournalHeadAndLearnsOfEntriesGoneFromTheEnd) {
  CommandesDeTest c;
  EXPECT_EQ(*c.appeler("lire_tete_journal", json::object()).valeur(), "null");
  for (const char* statut : {"Encaissé", "Décaissé"}) {
    ASSERT_TRUE(c.appeler("enregistrer_fiche", {{"table", "caisse_mosquee"},
                                                {"valeurs", {{"statut", statut}}},
                                                {"utilisateur", "proprietaire"},
                                                {"formation", false}})
                    .ok());
  }
  const auto recentes = json::parse(*c.appeler("lire_journal_recent", json::object()).valeur());
  EXPECT_EQ(*c.appeler("lire_tete_journal", json::object()).valeur(), recentes[0]["hash_courant"].dump());

  core::Connexion editeur{fichier_base(c.dossier.chemin())};
  editeur.executer("DELETE FROM journal WHERE seq = (SELECT max(seq) FROM journal)");
  EXPECT_EQ(*c.appeler("verifier_journal", json::object()).valeur(),
            R"({"intacte":false,"nombre":1,"index":null,"manquantes":1})");
  EXPECT_EQ(*c.appeler("lire_tete_journal", json::object()).valeur(), recentes[1]["hash_courant"].dump());
}

TEST(CommandesDonnees, RefusesWhatTheStoreMustNotReceive) {
  CommandesDeTest c;
  const struct {
    std::string nom;
    json arguments;
    std::string message;
  } cas[] = {
      {"supprimer_fiches", {{"table", "caisse_mosquee"}, {"ids", {"a", 3}}, {"utilisateur", "p"}},
       "Les identifiants de fiches doivent être des textes."},
      {"ajouter_journal", {{"utilisateur", "p"}, {"action", "CREATION"}, {"cible", "x"}, {"details", "version=1"}},
       "Action de journal non autorisée : CREATION."},
      {"enregistrer_fiche", {{"table", "caisse_mosquee"}, {"valeurs", json::array()}, {"utilisateur", "p"}, {"formation", false}},
       "Commande enregistrer_fiche : l'argument « valeurs » doit être un objet."},
      {"lire_table_module", {{"table", "journal"}}, "Table de module inconnue : journal."},
  };
  for (const auto& cas_ : cas) {
    const auto resultat = c.appeler(cas_.nom, cas_.arguments);
    ASSERT_FALSE(resultat.ok()) << cas_.nom;
    EXPECT_EQ(resultat.message(), cas_.message);
  }
  const auto journal = c.appeler("ajouter_journal", {{"utilisateur", "proprietaire"},
                                                     {"action", "INITIALISATION"},
                                                     {"cible", "appareil_maitre"},
                                                     {"details", "Mosquée Al-Nour"}});
  ASSERT_TRUE(journal.ok()) << journal.message();
  EXPECT_EQ(json::parse(*journal.valeur())["action"], "INITIALISATION");
}

TEST(CommandesDonnees, AnUnavailableDatabaseFailsEachCommandUntilItCanBeOpened) {
  CommandesDeTest c;
  const auto dossier_base = c.dossier.chemin() / "ZUMREL" / "com.zumrel.minaret_app";
  fs::create_directories(dossier_base / "zumrel_com_zumrel_minaret_app.sqlite3");
  const auto refusee = c.appeler("generer_exemples", {{"utilisateur", "proprietaire"}});
  ASSERT_FALSE(refusee.ok());
  EXPECT_TRUE(refusee.message().starts_with("Impossible d'ouvrir la base de données locale (")) << refusee.message();
  fs::remove(dossier_base / "zumrel_com_zumrel_minaret_app.sqlite3");
  const auto acceptee = c.appeler("generer_exemples", {{"utilisateur", "proprietaire"}});
  ASSERT_TRUE(acceptee.ok()) << acceptee.message();
  EXPECT_EQ(*acceptee.valeur(), "15");
}

}  // namespace
}  // namespace zumrel::host
