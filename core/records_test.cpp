#include "core/formation.hpp"
#include "core/changements_distants.hpp"
#include "exchange/contenu_sauvegarde.hpp"
#include "exchange/paquets_sync.hpp"
#include "core/records.hpp"

#include <fstream>
#include <iterator>
#include <regex>
#include <tuple>

#include <gtest/gtest.h>

#include "core/entrees.hpp"
#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace zumrel::core {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* prieres = "prieres_quotidiennes";

// A store on a real SQLite file in a temporary folder, with a fixed clock.
struct StoreDeTest {
  test::DossierTemporaire dossier;
  test::SourcesFixes horloge;
  std::unique_ptr<Registres> store;

  StoreDeTest() {
    auto ouvert = Registres::ouvrir(fichier(), Catalogue::embarque(), horloge.sources());
    if (!ouvert) throw std::runtime_error(ouvert.message());
    store = std::move(ouvert).valeur();
  }

  fs::path fichier() const { return dossier.chemin() / "ZUMREL" / "com.zumrel.minaret_app" / nom_fichier_base; }

  ordered_json enregistrer(const ordered_json& valeurs, bool formation = false, const char* table = prieres) {
    auto fiche = store->enregistrer_fiche(table, valeurs, "proprietaire", formation);
    if (!fiche) throw std::runtime_error(fiche.message());
    return fiche.valeur();
  }

  ordered_json table(const char* nom = prieres) { return ordered_json::parse(store->lire_table(nom).valeur()); }

  std::vector<EntreeJournal> journal() {
    auto entrees = store->journal_recent().valeur();
    return {entrees.rbegin(), entrees.rend()};  // oldest first
  }

  ordered_json tombstones() { return store->lire_tombstones().valeur(); }
};

void charger_exemples(StoreDeTest& t) { ASSERT_EQ(t.store->generer_exemples("proprietaire").valeur(), 15); }

TEST(EnregistrerFiche, ANewRecordGetsAnIdentifierVersionOneAndACreationEntry) {
  StoreDeTest t;
  const auto fiche = t.enregistrer({{"code_priere", "PRI-2026-0001"}, {"statut", "Accomplie"}});
  EXPECT_EQ(fiche.dump(),
            R"({"code_priere":"PRI-2026-0001","statut":"Accomplie","id":"00000000-0000-4000-8000-000000000001",)"
            R"("op_uuid":"00000000-0000-4000-8000-000000000002","version_enregistrement":1,)"
            R"("cree_le":"2026-12-01T20:06:29.000Z","modifie_le":"2026-12-01T20:06:29.000Z","est_formation":false})");
  const auto journal = t.journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].action, "CREATION");
  EXPECT_EQ(journal[0].cible, "prieres_quotidiennes:00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(journal[0].details, "version=1");
  EXPECT_EQ(t.table().size(), 1u);
}

TEST(EnregistrerFiche, AReplayedOperationWritesNothingNotEvenAJournalEntry) {
  StoreDeTest t;
  const auto premiere = t.enregistrer({{"id", "f1"}, {"op_uuid", "op-1"}, {"statut", "Accomplie"}});
  const auto rejouee = t.enregistrer({{"id", "f1"}, {"op_uuid", "op-1"}, {"statut", "Planifiée"}});
  EXPECT_EQ(rejouee, premiere);
  EXPECT_EQ(t.table()[0]["statut"], "Accomplie");
  EXPECT_EQ(t.journal().size(), 1u);
}

TEST(EnregistrerFiche, OmittedValuesKeepTheirStoredContentAndSystemFieldsCannotBeForged) {
  StoreDeTest t;
  t.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}, {"observations", "Salle propre."}});
  const auto modifiee = t.enregistrer({{"id", "f1"},
                                       {"statut", "Planifiée"},
                                       {"version_enregistrement", 40},
                                       {"cree_le", "1999-01-01T00:00:00.000Z"},
                                       {"modifie_le", "1999-01-01T00:00:00.000Z"}});
  EXPECT_EQ(modifiee["observations"], "Salle propre.");
  EXPECT_EQ(modifiee["statut"], "Planifiée");
  EXPECT_EQ(modifiee["version_enregistrement"], 2);
  EXPECT_EQ(modifiee["cree_le"], "2026-12-01T20:06:29.000Z");
  EXPECT_EQ(modifiee["modifie_le"], "2026-12-01T20:06:29.002Z");
  const auto journal = t.journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].action, "MODIFICATION");
  EXPECT_EQ(journal[1].details, "version=2");
}

TEST(EnregistrerFiche, RefusesATableOutsideTheCatalogue) {
  StoreDeTest t;
  const auto fiche = t.store->enregistrer_fiche("comptes; DROP TABLE journal", {{"id", "x"}}, "proprietaire", false);
  ASSERT_FALSE(fiche.ok());
  EXPECT_EQ(fiche.message(), "Table de module inconnue : comptes; DROP TABLE journal.");
  // A NUL inside the name no longer cuts the message short to a name the catalogue has.
  const auto nul = t.store->enregistrer_fiche(std::string("prieres_quotidiennes\0x", 22), {{"id", "x"}}, "proprietaire", false);
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.message(), "Table de module inconnue : prieres_quotidiennes?x.");
}

TEST(LireTable, TheTextIsAsciiAndReadsBackToTheStoredValues) {
  StoreDeTest t;
  const ordered_json valeurs = {{"imam_officiant", "Élhadj Aïcha « l'Imam » \u00a0 ☪ 😀"}, {"statut", "Planifiée"}};
  const auto fiche = t.enregistrer(valeurs);
  const auto texte = t.store->lire_table(prieres).valeur();
  for (const char c : texte) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << texte;
  EXPECT_NE(texte.find("\\ud83d\\ude00"), std::string::npos) << texte;
  EXPECT_EQ(ordered_json::parse(texte), ordered_json::array({fiche}));
}

TEST(ImporterFiches, EveryLineBecomesANewRecordWithItsCreationEntryInOrder) {
  StoreDeTest t;
  const auto existante = t.enregistrer({{"code_priere", "PRI-0"}});
  // An identifier brought by the file does not overwrite the record that has it.
  const auto stockees = t.store->importer_fiches(
      prieres, ordered_json::array({{{"code_priere", "PRI-1"}, {"id", existante.at("id")}}, {{"code_priere", "PRI-2"}}}),
      "proprietaire", false);
  ASSERT_TRUE(stockees) << stockees.message();
  ASSERT_EQ(stockees.valeur().size(), 2u);
  EXPECT_EQ(stockees.valeur()[0].at("code_priere"), "PRI-1");
  EXPECT_NE(stockees.valeur()[0].at("id"), existante.at("id"));
  EXPECT_EQ(stockees.valeur()[1].at("version_enregistrement"), 1);
  EXPECT_EQ(t.table().size(), 3u);
  const auto journal = t.journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[1].action, "CREATION");
  EXPECT_EQ(journal[2].cible, std::string(prieres) + ":" + stockees.valeur()[1].at("id").get<std::string>());
  EXPECT_TRUE(t.store->verifier_journal().valeur().intacte);
}

TEST(ImporterFiches, ALineThatIsNotAnObjectLeavesNothingImported) {
  StoreDeTest t;
  const auto resultat = t.store->importer_fiches(prieres, ordered_json::array({{{"code_priere", "PRI-1"}}, 42}),
                                                 "proprietaire", false);
  ASSERT_FALSE(resultat);
  EXPECT_EQ(resultat.message(), "Les valeurs de la fiche doivent former un objet.");
  EXPECT_EQ(t.table().size(), 0u);
  EXPECT_TRUE(t.journal().empty());
}

TEST(SupprimerFiches, AMissingIdentifierStillCountsAndIsTombstoned) {
  StoreDeTest t;
  t.enregistrer({{"id", "f1"}});
  EXPECT_EQ(t.store->supprimer_fiches(prieres, {"f1", "absente"}, "tresorier").valeur(), 2);
  EXPECT_TRUE(t.table().empty());
  EXPECT_EQ(t.tombstones().dump(),
            R"([{"table":"prieres_quotidiennes","id":"f1","deleted_at":"2026-12-01T20:06:29.002Z","deleted_by":"tresorier"},)"
            R"({"table":"prieres_quotidiennes","id":"absente","deleted_at":"2026-12-01T20:06:29.002Z","deleted_by":"tresorier"}])");
  const auto journal = t.journal();
  EXPECT_EQ(journal.back().action, "SUPPRESSION_GROUPEE");
  EXPECT_EQ(journal.back().cible, prieres);
  EXPECT_EQ(journal.back().details, "nb=2");
  EXPECT_EQ(t.store->supprimer_fiches(prieres, {}, "tresorier").valeur(), 0);
  EXPECT_EQ(t.journal().size(), journal.size());
}

TEST(SupprimerFiches, SavingTheRecordAgainRemovesItsTombstone) {
  StoreDeTest t;
  t.enregistrer({{"id", "f1"}});
  ASSERT_TRUE(t.store->supprimer_fiches(prieres, {"f1", "f2"}, "proprietaire").ok());
  t.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}});
  const auto tombstones = t.tombstones();
  ASSERT_EQ(tombstones.size(), 1u);
  EXPECT_EQ(tombstones[0]["id"], "f2");
}

TEST(SupprimerFiches, The2001stTombstoneDropsTheOldestAndAKnownPairKeepsItsPlace) {
  StoreDeTest t;
  ordered_json anciennes = ordered_json::array();
  // Appended, not "a" + std::string: GCC 12 at -O3 reports a bogus overlap (-Wrestrict) for the latter.
  for (int i = 0; i < 2000; ++i) anciennes.push_back({{"table", prieres}, {"id", std::string("a").append(std::to_string(i))}});
  ASSERT_EQ(t.store->fusionner_tombstones(anciennes).valeur().size(), 2000u);
  ASSERT_TRUE(t.store->supprimer_fiches(prieres, {"a5", "nouvelle"}, "proprietaire").ok());
  const auto tombstones = t.tombstones();
  ASSERT_EQ(tombstones.size(), 2000u);
  EXPECT_EQ(tombstones[0]["id"], "a1");
  EXPECT_EQ(tombstones[4]["id"], "a5");
  EXPECT_EQ(tombstones[4]["deleted_by"], "proprietaire");
  EXPECT_EQ(tombstones[1999]["id"], "nouvelle");
}

TEST(Exemples, GeneratingTwiceAdds15Then0AndJournalsBoth) {
  StoreDeTest t;
  charger_exemples(t);
  EXPECT_EQ(t.store->generer_exemples("proprietaire").valeur(), 0);
  const auto journal = t.journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].action, "GENERATION_EXEMPLES");
  EXPECT_EQ(journal[0].cible, "tous_modules");
  EXPECT_EQ(journal[0].details, "nb=15");
  EXPECT_EQ(journal[1].details, "nb=0");
  const auto premier = t.table()[0];
  EXPECT_EQ(premier["id"], "ex-module1-1");
  EXPECT_EQ(premier["op_uuid"], "op-ex-module1-1");
  EXPECT_EQ(premier["est_exemple"], true);
  EXPECT_EQ(premier["version_enregistrement"], 1);
  EXPECT_TRUE(t.tombstones().empty());
}

TEST(Exemples, SamplesCarryTheirComputedBalances) {
  StoreDeTest t;
  charger_exemples(t);
  for (const auto& fiche : t.table("sermons_vendredi")) {
    const auto attendu = fiche["montant_attendu"].get<std::int64_t>();
    const auto verse = fiche["montant_verse"].get<std::int64_t>();
    EXPECT_EQ(fiche["reste_a_payer"], std::max<std::int64_t>(0, attendu - verse)) << fiche["id"];
  }
}

// Amounts arrive as numbers from the form, and as texts from imports, other
// devices and restores: both read the same, as the interface reads them.
TEST(ChampsCalcules, TheBalanceReadsAmountsAsTheInterfaceDoes) {
  const auto* sermons = Catalogue::embarque().module_par_table("sermons_vendredi");
  ASSERT_NE(sermons, nullptr);
  const std::vector<std::tuple<ordered_json, ordered_json, double>> cas = {
      {150000, 42000, 108000},
      {"150 000", "42 000", 108000},
      {"150\u00a0000", "42\u202f000,5", 107999.5},
      {"1 500,50", 0, 1500.5},
      {" 2000 ", "+500", 1500},
      {"1e3", 0, 1000},
      {150000, 168500, 0},
      {"abc", 1000, 0},
      {"0x10", 0, 0},
      {"inf", 0, 0},
      {"nan", 0, 0},
      {"1e400", 0, 0},
      {"12abc", 0, 0},
      {"", nullptr, 0},
  };
  for (const auto& [attendu, verse, reste] : cas) {
    ordered_json valeurs = {{"montant_attendu", attendu}, {"montant_verse", verse}};
    appliquer_champs_calcules(*sermons, valeurs);
    EXPECT_DOUBLE_EQ(valeurs["reste_a_payer"].get<double>(), reste) << attendu << " / " << verse;
  }
}

TEST(Exemples, ErasingKeepsAnEditedSampleAndRecordsNoTombstone) {
  StoreDeTest t;
  charger_exemples(t);
  t.enregistrer({{"id", "ex-module1-2"}, {"est_exemple", false}, {"observations", "Corrigée par le trésorier."}});
  EXPECT_EQ(t.store->effacer_exemples("proprietaire").valeur(), 14);
  const auto restantes = t.table();
  ASSERT_EQ(restantes.size(), 1u);
  EXPECT_EQ(restantes[0]["id"], "ex-module1-2");
  EXPECT_TRUE(t.tombstones().empty());
  EXPECT_EQ(t.journal().back().action, "EFFACEMENT_EXEMPLES");
  EXPECT_EQ(t.journal().back().details, "nb=14");
  // Generating again restores only the samples that are gone.
  EXPECT_EQ(t.store->generer_exemples("proprietaire").valeur(), 14);
}

TEST(Formation, ATrainingSaveLeavesNoJournalEntryATrainingDeleteLeavesOne) {
  StoreDeTest t;
  const auto fiche = t.enregistrer({{"id", "f1"}}, true);
  EXPECT_EQ(fiche["est_formation"], true);
  EXPECT_TRUE(t.journal().empty());
  ASSERT_TRUE(t.store->supprimer_fiches(prieres, {"f1"}, "proprietaire").ok());
  ASSERT_EQ(t.journal().size(), 1u);
  EXPECT_EQ(t.journal()[0].action, "SUPPRESSION_GROUPEE");
  EXPECT_EQ(t.tombstones().size(), 1u);
}

TEST(Tombstones, ApplyingDeletesKnownRecordsMergesEveryEntryAndJournalsOnlyDeletions) {
  StoreDeTest t;
  charger_exemples(t);
  const ordered_json entrees = {
      {{"table", prieres}, {"id", "ex-module1-1"}, {"deleted_at", "2026-12-02T10:00:00.000Z"}, {"deleted_by", "awa"}},
      {{"table", "caisse_mosquee"}, {"id", "inconnue"}},
      {{"table", "autre_table"}, {"id", "ex-module1-2"}},
      {{"table", prieres}, {"id", ""}},
  };
  EXPECT_EQ(t.store->appliquer_tombstones(entrees, "proprietaire").valeur(), 1);
  EXPECT_EQ(t.table().size(), 2u);
  EXPECT_EQ(t.tombstones().size(), 4u);
  EXPECT_EQ(t.journal().back().action, "SYNC_TOMBSTONES");
  EXPECT_EQ(t.journal().back().cible, "sync_locale");
  EXPECT_EQ(t.journal().back().details, "nb=1");

  const auto entrees_journal = t.journal().size();
  EXPECT_EQ(t.store->appliquer_tombstones(entrees, "proprietaire").valeur(), 0);
  EXPECT_EQ(t.journal().size(), entrees_journal);
  EXPECT_EQ(t.tombstones().size(), 4u);
}

TEST(MessagesBase, SqliteAndJsonFailuresReachTheUserInFrench) {
  const std::pair<int, const char*> cas[] = {
      {SQLITE_BUSY, "la base est occupée par un autre programme, réessayez dans un instant"},
      {SQLITE_FULL, "le disque est plein"},
      {SQLITE_CORRUPT, "le fichier de la base est endommagé"},
      {SQLITE_IOERR_WRITE, "erreur de lecture ou d'écriture du disque"},
      {SQLITE_ERROR, "opération refusée par la base (code 1)"},
  };
  for (const auto& [code, raison] : cas) {
    EXPECT_EQ(message_erreur_base(ErreurSqlite(code, "database is locked")),
              std::string("Erreur de la base de données locale : ") + raison + ".")
        << code;
  }
  try {
    const auto lu = ordered_json::parse("{");
    FAIL() << "le texte aurait dû être refusé : " << lu.dump();
  } catch (const std::exception& e) {
    EXPECT_EQ(message_erreur_base(e), "Erreur de la base de données locale : donnée illisible.");
  }
}

TEST(Restauration, ARecordListedTwiceIsStoredAndCountedOnce) {
  StoreDeTest t;
  const ordered_json sauvegarde = {
      {"prieres_quotidiennes", {{{"id", "r1"}, {"statut", "Planifiée"}}, {{"id", "r1"}, {"statut", "Accomplie"}}}},
  };
  const auto bilan = exchange::remplacer_depuis_sauvegarde(*t.store, sauvegarde, "proprietaire");
  ASSERT_TRUE(bilan.ok()) << bilan.message();
  EXPECT_EQ(bilan.valeur().lignes, 1);
  EXPECT_EQ(t.table().size(), 1u);
  EXPECT_EQ(t.journal().back().details, "tables=1;lignes=1");
}

TEST(Sauvegarde, TheContentHoldsEveryModuleTableAsStoredAndRestoresOnAnotherDevice) {
  StoreDeTest a;
  charger_exemples(a);
  const auto formation = a.enregistrer({{"code_priere", "PRI-F"}, {"imam_officiant", "Élhadj 🕌"}}, true);
  const auto texte = exchange::contenu_sauvegarde(*a.store, {{"nomOrganisme", "Mosquée Al-Nour"}});
  ASSERT_TRUE(texte) << texte.message();
  const auto contenu = ordered_json::parse(texte.valeur());
  std::vector<std::string> membres;
  for (const auto& [cle, valeur] : contenu.items()) membres.push_back(cle);
  EXPECT_EQ(membres, (std::vector<std::string>{"application", "exporte_le", "structure", "prieres_quotidiennes",
                                               "sermons_vendredi", "ecole_coranique", "collectes_mosquee",
                                               "caisse_mosquee"}));
  EXPECT_EQ(contenu["application"], "com.zumrel.minaret_app");
  EXPECT_EQ(contenu["prieres_quotidiennes"], a.table());  // samples and the training record, as stored
  EXPECT_EQ(contenu["prieres_quotidiennes"].size(), 4u);
  EXPECT_NE(texte.valeur().find("Élhadj 🕌"), std::string::npos);  // UTF-8 as written, not escaped

  StoreDeTest b;
  b.enregistrer({{"code_priere", "PRI-B"}}, false, "caisse_mosquee");
  const auto journal_b = b.journal().size();
  const auto bilan = exchange::remplacer_depuis_sauvegarde(*b.store, contenu, "proprietaire");
  ASSERT_TRUE(bilan) << bilan.message();
  EXPECT_EQ(bilan.valeur().tables, 5);
  EXPECT_EQ(bilan.valeur().lignes, 16);
  EXPECT_EQ(b.table(), a.table());
  EXPECT_EQ(b.table("caisse_mosquee"), a.table("caisse_mosquee"));
  EXPECT_EQ(b.journal().size(), journal_b + 1);
  EXPECT_EQ(formation.at("est_formation"), true);
}

TEST(Sauvegarde, ThePreventiveSnapshotCopiesEveryTableAndReplacesTheFormerOne) {
  StoreDeTest t;
  charger_exemples(t);
  ASSERT_TRUE(t.store->ecrire_sauvegarde_preventive("proprietaire", "2.0.0"));
  t.enregistrer({{"code_priere", "PRI-N"}});
  const auto bilan = t.store->ecrire_sauvegarde_preventive("proprietaire", "2.1.0");
  ASSERT_TRUE(bilan) << bilan.message();
  EXPECT_EQ(bilan.valeur().fiches, 16);
  const auto copie = t.store->lire_meta("sauvegarde_preventive_avant_maj").valeur();
  std::vector<std::string> membres;
  for (const auto& [cle, valeur] : copie.items()) membres.push_back(cle);
  EXPECT_EQ(membres, (std::vector<std::string>{"cree_le_utc", "version_avant_maj", "identifiant_paquet", "total_fiches",
                                               "structure", "comptes_nb", "tables"}));
  EXPECT_EQ(copie["cree_le_utc"], bilan.valeur().instant);
  EXPECT_EQ(copie["version_avant_maj"], "2.1.0");
  EXPECT_EQ(copie["total_fiches"], 16);
  EXPECT_EQ(copie["structure"], nullptr);
  EXPECT_EQ(copie["comptes_nb"], 0);
  EXPECT_EQ(copie["tables"]["prieres_quotidiennes"], t.table());
  EXPECT_EQ(copie["tables"].size(), 5u);
  const auto entree = t.journal().back();
  EXPECT_EQ(entree.action, "SAUVEGARDE_PREVENTIVE_MAJ");
  EXPECT_EQ(entree.cible, "2.1.0");
  EXPECT_EQ(entree.details, "16 fiche(s) protégées");
  EXPECT_TRUE(t.store->verifier_journal().valeur().intacte);
}

TEST(Restauration, ReplacesTheTablesItCarriesAndTheIdentity) {
  StoreDeTest t;
  charger_exemples(t);
  const ordered_json sauvegarde = {
      {"prieres_quotidiennes", {{{"id", "r1"}, {"version_enregistrement", 7}, {"statut", "Accomplie"}}}},
      {"caisse_mosquee", ordered_json::array()},
      {"structure", {{"nomOrganisme", "Mosquée Al-Nour"}}},
      {"sermons_vendredi", "pas une liste"},
  };
  const auto bilan = exchange::remplacer_depuis_sauvegarde(*t.store, sauvegarde, "proprietaire");
  ASSERT_TRUE(bilan.ok()) << bilan.message();
  EXPECT_EQ(bilan.valeur().tables, 2);
  EXPECT_EQ(bilan.valeur().lignes, 1);
  EXPECT_EQ(bilan.valeur().structure["nomOrganisme"], "Mosquée Al-Nour");
  EXPECT_EQ(t.table().dump(), R"([{"id":"r1","version_enregistrement":7,"statut":"Accomplie"}])");
  EXPECT_TRUE(t.table("caisse_mosquee").empty());
  EXPECT_EQ(t.table("sermons_vendredi").size(), 3u);
  EXPECT_EQ(t.journal().back().action, "RESTAURATION_SAUVEGARDE");
  EXPECT_EQ(t.journal().back().details, "tables=2;lignes=1");
}

TEST(Restauration, ARowOfTheWrongShapeLeavesEveryTableAsItWas) {
  const std::pair<ordered_json, std::string> cas[] = {
      {{{"montant_mvt", 5000}}, "une fiche de caisse_mosquee n'a pas d'identifiant."},
      {{{"id", "c1"}, {"designation", {{"toString", 1}}}},
       "fiche « c1 » (caisse_mosquee) : le champ « Libellé transparent de l'opération » doit être un texte."},
      {{{"id", "c1"}, {"montant_mvt", ordered_json::array({1})}},
       "fiche « c1 » (caisse_mosquee) : le champ « Montant » doit être un nombre ou un texte."},
      {{{"id", "c1"}, {"version_enregistrement", -1}},
       "fiche « c1 » (caisse_mosquee) : « version_enregistrement » doit être un entier de 0 à 9007199254740991."},
      {{{"id", "c1"}, {"piece_jointe", {{"nom", "x"}}}},
       "fiche « c1 » (caisse_mosquee) : « piece_jointe » ne peut contenir ni liste ni objet."},
  };
  for (const auto& [ligne, raison] : cas) {
    StoreDeTest t;
    charger_exemples(t);
    const auto avant = t.table().dump() + t.table("caisse_mosquee").dump();
    const ordered_json sauvegarde = {
        {"prieres_quotidiennes", {{{"id", "r1"}}}},
        {"caisse_mosquee", {{{"id", "c0"}}, ligne}},
    };
    const auto bilan = exchange::remplacer_depuis_sauvegarde(*t.store, sauvegarde, "proprietaire");
    ASSERT_FALSE(bilan.ok());
    EXPECT_EQ(bilan.message(), "Sauvegarde refusée : " + raison + " Rien n'a été restauré.");
    EXPECT_EQ(t.table().dump() + t.table("caisse_mosquee").dump(), avant);
    EXPECT_EQ(t.journal().size(), 1u);
  }
}

TEST(Identite, EachMemberOfTheWrongShapeIsRefusedFromTheSettingsAndFromABackup) {
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  const std::pair<ordered_json, std::string> cas[] = {
      {{{"nomOrganisme", {{"toString", 1}}}}, "« nomOrganisme » doit être un texte."},
      {{{"niveaux", {"Comité", 3}}}, "« niveaux » doit être une liste de textes."},
      {{{"afficherLogo", "oui"}}, "« afficherLogo » doit être vrai ou faux."},
      {{{"logoDataUrl", "javascript:alert(1)"}}, "« logoDataUrl » doit être une image PNG, JPEG ou WebP."},
      {{{"cachetDataUrl", "data:image/svg+xml;base64,PHN2Zz4="}}, "« cachetDataUrl » doit être une image PNG, JPEG ou WebP."},
      {{{"signatureDataUrl", png + "<"}}, "« signatureDataUrl » doit être une image PNG, JPEG ou WebP."},
      {{{"inconnu", ordered_json::array()}}, "« inconnu » doit être un texte, un nombre ou un booléen."},
  };
  for (const auto& [membres, raison] : cas) {
    StoreDeTest t;
    ordered_json structure = {{"nomOrganisme", "Al-Nour"}, {"logoDataUrl", png}, {"afficherLogo", true}};
    for (const auto& [cle, valeur] : membres.items()) structure[cle] = valeur;
    EXPECT_EQ(t.store->enregistrer_identite(structure, "proprietaire").message(), "Identité de la structure refusée : " + raison);
    const auto bilan = exchange::remplacer_depuis_sauvegarde(*t.store, {{"structure", structure}}, "proprietaire");
    EXPECT_EQ(bilan.message(), "Sauvegarde refusée : identité de la structure refusée : " + raison + " Rien n'a été restauré.");
    EXPECT_TRUE(t.store->lire_parametre("structure").valeur().is_null());
    EXPECT_TRUE(t.journal().empty());
  }
  StoreDeTest t;
  EXPECT_TRUE(t.store->enregistrer_identite({{"nomOrganisme", "Al-Nour"}, {"logoDataUrl", png}, {"niveaux", {"Comité"}}},
                                            "proprietaire").ok());
}

TEST(NomAffichable, ControlCharactersBecomeQuestionMarksAndALongNameIsCutBetweenCharacters) {
  EXPECT_EQ(nom_affichable(std::string("a\0b\x7f", 4)), "a?b?");
  const std::string long_nom = std::string(79, 'x') + "éé";
  EXPECT_EQ(nom_affichable(long_nom), std::string(79, 'x') + "é");
  EXPECT_NO_THROW((void)ordered_json(nom_affichable(std::string(79, 'x') + "€€")).dump());
}

TEST(Restauration, AFlagOfAnyOtherValueThanTrueIsStoredAsFalse) {
  StoreDeTest t;
  const ordered_json sauvegarde = {{"prieres_quotidiennes",
                                    {{{"id", "a"}, {"est_formation", nullptr}, {"est_exemple", 1}},
                                     {{"id", "b"}, {"est_formation", "oui"}},
                                     {{"id", "c"}, {"est_formation", true}}}}};
  ASSERT_TRUE(exchange::remplacer_depuis_sauvegarde(*t.store, sauvegarde, "proprietaire").ok());
  const auto table = t.table();
  EXPECT_EQ(table[0]["est_formation"], false);
  EXPECT_EQ(table[0]["est_exemple"], false);
  EXPECT_EQ(table[1]["est_formation"], false);
  EXPECT_EQ(table[2]["est_formation"], true);
  const auto paquet = exchange::paquet_sync(*t.store);
  ASSERT_TRUE(paquet.ok()) << paquet.message();
  EXPECT_EQ(ordered_json::parse(paquet.valeur().texte)["tables"]["prieres_quotidiennes"].size(), 2u);
}

// A package from one store, read back as the file holds it.
ordered_json paquet_de(StoreDeTest& t) {
  auto paquet = exchange::paquet_sync(*t.store);
  if (!paquet) throw std::runtime_error(paquet.message());
  return ordered_json::parse(paquet.valeur().texte);
}

exchange::BilanSync importer(StoreDeTest& t, const ordered_json& paquet) {
  auto bilan = exchange::importer_paquet_sync(*t.store, paquet, "proprietaire");
  if (!bilan) throw std::runtime_error(bilan.message());
  return bilan.valeur();
}

std::tuple<std::int64_t, std::int64_t, std::int64_t, std::size_t> comptes(const exchange::BilanSync& b) {
  return {b.ajoutes, b.mis_a_jour, b.supprimes, b.conflits.size()};
}

TEST(PaquetSync, CarriesSamplesAndTombstonesNeverTrainingRecordsAndASecondImportFindsNothing) {
  StoreDeTest a;
  charger_exemples(a);
  a.enregistrer({{"id", "formation-1"}}, true);
  a.enregistrer({{"id", "supprimee"}});
  ASSERT_TRUE(a.store->supprimer_fiches(prieres, {"supprimee"}, "proprietaire"));
  auto texte = exchange::paquet_sync(*a.store);
  ASSERT_TRUE(texte) << texte.message();
  EXPECT_EQ(texte.valeur().tombstones, 1);
  EXPECT_EQ(texte.valeur().texte.substr(0, 24), "{\n  \"version_format\": 1,");
  const auto paquet = ordered_json::parse(texte.valeur().texte);
  std::vector<std::string> membres;
  for (const auto& [cle, valeur] : paquet.items()) membres.push_back(cle);
  EXPECT_EQ(membres, (std::vector<std::string>{"version_format", "appareil_emetteur", "genere_le", "tables", "tombstones"}));
  EXPECT_EQ(paquet["appareil_emetteur"].get<std::string>().substr(0, 4), "MNR-");
  EXPECT_EQ(paquet["tables"].size(), 5u);
  EXPECT_EQ(paquet["tables"][prieres].size(), 3u);  // the three samples, not the training record
  EXPECT_EQ(paquet["tombstones"], a.tombstones());

  StoreDeTest b;
  b.enregistrer({{"id", "supprimee"}});
  EXPECT_EQ(comptes(importer(b, paquet)), std::make_tuple(15, 0, 1, 0u));
  EXPECT_EQ(b.table(), paquet["tables"][prieres]);
  EXPECT_EQ(b.journal().back().action, "SYNC_TOMBSTONES");
  EXPECT_EQ(comptes(importer(b, paquet)), std::make_tuple(0, 0, 0, 0u));
}

TEST(PaquetSync, EachReceivedRecordIsAddedTakenIgnoredOrQueuedByItsVersionAndContent) {
  const ordered_json locale = {{"id", "f1"}, {"statut", "Accomplie"}, {"op_uuid", "op-local"},
                               {"version_enregistrement", 3}, {"modifie_le", "2026-12-01T10:00:00.000Z"}};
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
    ASSERT_TRUE(exchange::remplacer_depuis_sauvegarde(*t.store, {{prieres, {locale}}}, "proprietaire"));
    const auto bilan = importer(t, {{"tables", {{prieres, {c.recue}}}}});
    EXPECT_EQ(comptes(bilan), c.attendu) << c.nom;
    EXPECT_EQ(t.table()[0]["statut"], c.statut_stocke) << c.nom;
    if (!bilan.conflits.empty()) {
      EXPECT_EQ(bilan.conflits[0], (ordered_json{{"table", prieres}, {"id", "f1"}, {"local", locale},
                                                  {"distant", c.recue}, {"source", "paquet"}}));
    }
  }
}

TEST(PaquetSync, AConflictAtVersionThreeIsSettledAtFourEitherWayAndJournalled) {
  const ordered_json locale = {{"id", "f1"}, {"statut", "Accomplie"}, {"op_uuid", "op-a"}, {"version_enregistrement", 3}};
  const ordered_json distante = {{"id", "f1"}, {"statut", "Reportée"}, {"op_uuid", "op-b"}, {"version_enregistrement", 3}};
  for (const bool garder_local : {true, false}) {
    StoreDeTest t;
    ASSERT_TRUE(exchange::remplacer_depuis_sauvegarde(*t.store, {{prieres, {locale}}}, "proprietaire"));
    const auto version = exchange::resoudre_conflit_sync(*t.store, prieres, distante, garder_local, "proprietaire");
    ASSERT_TRUE(version) << version.message();
    EXPECT_EQ(version.valeur(), 4);
    const auto stockee = t.table()[0];
    EXPECT_EQ(stockee["statut"], garder_local ? "Accomplie" : "Reportée");
    EXPECT_EQ(stockee["version_enregistrement"], 4);
    EXPECT_NE(stockee["op_uuid"], "op-a");
    EXPECT_NE(stockee["op_uuid"], "op-b");
    EXPECT_EQ(t.journal().back().action, garder_local ? "CONFLIT_RESOLU_LOCAL" : "CONFLIT_RESOLU_DISTANT");
    EXPECT_EQ(t.journal().back().cible, "prieres_quotidiennes:f1");
    EXPECT_EQ(t.journal().back().details, "version=4");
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
  EXPECT_EQ(comptes(importer(c, paquet_de(b))), std::make_tuple(0, 0, 1, 0u));
  EXPECT_TRUE(c.table().empty());
  EXPECT_EQ(c.tombstones().size(), 1u);

  // A package that still holds the record brings it back to the device that deleted it.
  StoreDeTest d;
  d.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}});
  ASSERT_TRUE(d.store->supprimer_fiches(prieres, {"f1"}, "proprietaire"));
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
  for (const auto& paquet : cas) {
    EXPECT_FALSE(exchange::importer_paquet_sync(*t.store, paquet, "proprietaire")) << paquet.dump();
    EXPECT_EQ(t.table(), avant) << paquet.dump();
    EXPECT_TRUE(t.tombstones().empty()) << paquet.dump();
    EXPECT_EQ(t.journal().size(), journal_avant) << paquet.dump();
  }
}

TEST(Ouverture, ReopeningKeepsEverythingAndTheJournalVerifies) {
  test::DossierTemporaire dossier;
  test::SourcesFixes horloge;
  const auto fichier = dossier.chemin() / nom_fichier_base;
  {
    auto store = Registres::ouvrir(fichier, Catalogue::embarque(), horloge.sources()).valeur();
    ASSERT_TRUE(store->generer_exemples("proprietaire").ok());
  }
  auto store = Registres::ouvrir(fichier, Catalogue::embarque(), horloge.sources());
  ASSERT_TRUE(store.ok()) << store.message();
  EXPECT_EQ(ordered_json::parse(store.valeur()->lire_table("caisse_mosquee").valeur()).size(), 3u);
  EXPECT_EQ(store.valeur()->verifier_journal().valeur().nombre, 1);
  EXPECT_EQ(store.valeur()->connexion().entier("PRAGMA user_version"), 1);
}

TEST(Ouverture, AFileThatCannotBeUsedGivesAFrenchMessageAndStaysUntouched) {
  test::DossierTemporaire dossier;
  const auto endommage = dossier.chemin() / "endommage.sqlite3";
  std::ofstream(endommage, std::ios::binary) << std::string(4096, 'Z');
  const auto recente = dossier.chemin() / "recente.sqlite3";
  {
    Connexion connexion(recente);
    connexion.executer("PRAGMA user_version = 2");
  }
  const auto contenu = [](const fs::path& f) {
    std::ifstream entree(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entree), {});
  };
  const auto recente_avant = contenu(recente);
  fs::create_directories(dossier.chemin() / "dossier.sqlite3");

  const struct {
    fs::path fichier;
    std::string debut;
  } cas[] = {
      {endommage, "La base de données locale est endommagée (" + endommage.string() +
                      "). Le fichier n'a pas été modifié ; restaurez une sauvegarde."},
      {recente, "La base de données locale (" + recente.string() +
                    ") vient d'une version plus récente de ZUMREL Minaret Pro (schéma 2, attendu 1)."},
      {dossier.chemin() / "dossier.sqlite3",
       "Impossible d'ouvrir la base de données locale (" + (dossier.chemin() / "dossier.sqlite3").string() +
           ") : le fichier de la base ne peut pas être ouvert."},
  };
  for (const auto& c : cas) {
    test::SourcesFixes horloge;
    const auto store = Registres::ouvrir(c.fichier, Catalogue::embarque(), horloge.sources());
    ASSERT_FALSE(store.ok()) << c.fichier;
    EXPECT_TRUE(store.message().starts_with(c.debut)) << store.message();
  }
  EXPECT_EQ(contenu(endommage), std::string(4096, 'Z'));
  EXPECT_EQ(contenu(recente), recente_avant);
}

TEST(RevisionDonnees, EveryCommittedWriteRaisesItAndReadsOrRefusalsLeaveIt) {
  StoreDeTest t;
  const auto revision = [&] { return t.store->revision_donnees().valeur(); };
  const auto depart = revision();
  t.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}});
  EXPECT_EQ(revision(), depart + 1);
  ASSERT_TRUE(t.store->enregistrer_identite({{"nomOrganisme", "Mosquée"}}, "proprietaire").ok());
  ASSERT_TRUE(t.store->supprimer_fiches(prieres, {"f1"}, "proprietaire").ok());
  EXPECT_EQ(revision(), depart + 3);
  ASSERT_TRUE(t.store->lire_table(prieres).ok());
  ASSERT_TRUE(t.store->tables_partagees().ok());
  EXPECT_FALSE(t.store->enregistrer_fiche("inconnue", {{"id", "x"}}, "proprietaire", false).ok());
  EXPECT_EQ(revision(), depart + 3);
}

TEST(TablesPartagees, EveryModuleTableInCatalogueOrderWithoutTrainingRecords) {
  StoreDeTest t;
  t.enregistrer({{"id", "b"}, {"statut", "Accomplie"}});
  t.enregistrer({{"id", "a"}, {"statut", "Planifiée"}});
  t.enregistrer({{"id", "c"}}, true);
  const auto tables = ordered_json::parse(t.store->tables_partagees().valeur());
  std::vector<std::string> noms;
  for (const auto& [nom, lignes] : tables.items()) noms.push_back(nom);
  std::vector<std::string> attendus;
  for (const auto& module : Catalogue::embarque().modules()) attendus.push_back(module.table);
  EXPECT_EQ(noms, attendus);
  ASSERT_EQ(tables[prieres].size(), 2u);
  EXPECT_EQ(tables[prieres][0]["id"], "a");
  EXPECT_EQ(tables[prieres][1]["id"], "b");
}

ChangementDistant envoi(std::string op, ordered_json fiche, std::optional<std::int64_t> base = std::nullopt,
                        bool forcer = false) {
  ChangementDistant changement;
  changement.op_uuid = std::move(op);
  changement.type = "upsert";
  changement.table = prieres;
  changement.fiche = std::move(fiche);
  changement.version_de_base = base;
  changement.forcer = forcer;
  return changement;
}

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

// A record written by the owner (version 1), then changed by a phone (version 2).
void fiche_changee_par_un_telephone(StoreDeTest& t) {
  t.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}, {"observations", "Salle propre."}});
  ASSERT_EQ(core::appliquer_changement_distant(*t.store, envoi("op-a", {{"id", "f1"}, {"statut", "Manquée"}}, 1), "amina")
                .valeur()
                .etat,
            IssueChangement::Etat::applique);
}

TEST(ModifierFiche, AnEditFromTheStoredVersionIsSavedAndAnyOtherWritesNothing) {
  const struct {
    std::optional<std::int64_t> depart;
    IssueChangement::Etat etat;
  } cas[] = {
      {2, IssueChangement::Etat::applique},
      {1, IssueChangement::Etat::conflit},
      {3, IssueChangement::Etat::conflit},
      {std::nullopt, IssueChangement::Etat::applique},  // nothing to compare: written as before
  };
  for (const auto& c : cas) {
    StoreDeTest t;
    fiche_changee_par_un_telephone(t);
    const auto revision = t.store->revision_donnees().valeur();
    const auto journal = t.journal();
    const auto issue =
        t.store->modifier_fiche(prieres, {{"id", "f1"}, {"observations", "Vu par le secrétaire."}}, "proprietaire", false, c.depart)
            .valeur();
    EXPECT_EQ(issue.etat, c.etat) << c.depart.value_or(-1);
    const auto stockee = t.table()[0];
    EXPECT_EQ(issue.fiche, stockee);
    if (c.etat == IssueChangement::Etat::conflit) {
      EXPECT_EQ(stockee["version_enregistrement"], 2);
      EXPECT_EQ(stockee["observations"], "Salle propre.");
      EXPECT_EQ(issue.modifie_par, "amina");
      EXPECT_EQ(issue.modifie_a, journal.back().horodatage);
      EXPECT_EQ(t.store->revision_donnees().valeur(), revision);
      EXPECT_EQ(t.journal().size(), journal.size());
    } else {
      EXPECT_EQ(stockee["version_enregistrement"], 3);
      EXPECT_EQ(stockee["statut"], "Manquée");
      EXPECT_EQ(stockee["observations"], "Vu par le secrétaire.");
      EXPECT_EQ(t.journal().back().action, "MODIFICATION");
    }
  }
}

TEST(ModifierFiche, ANewRecordNeverConflicts) {
  StoreDeTest t;
  const auto issue = t.store->modifier_fiche(prieres, {{"statut", "Accomplie"}}, "proprietaire", false, std::nullopt).valeur();
  EXPECT_EQ(issue.etat, IssueChangement::Etat::applique);
  EXPECT_EQ(issue.fiche["version_enregistrement"], 1);
  EXPECT_EQ(t.journal().back().action, "CREATION");
}

TEST(GarderMaVersion, StoresMineAboveTheVersionShownOrAConflictAgainWhenTheRecordMovedOn) {
  StoreDeTest t;
  fiche_changee_par_un_telephone(t);
  const auto conflit =
      t.store->modifier_fiche(prieres, {{"id", "f1"}, {"observations", "Mien."}}, "proprietaire", false, 1).valeur();
  ASSERT_EQ(conflit.etat, IssueChangement::Etat::conflit);
  ordered_json mienne = conflit.fiche;
  mienne["observations"] = "Mien.";
  mienne["version_enregistrement"] = 1;

  // The phone writes again while the person reads the dialog: keeping mine would hide that.
  ASSERT_TRUE(core::appliquer_changement_distant(*t.store, envoi("op-b", {{"id", "f1"}, {"statut", "Reportée"}}, 2), "moussa").ok());
  const auto encore = t.store->garder_ma_version(prieres, mienne, 2, "proprietaire").valeur();
  ASSERT_EQ(encore.etat, IssueChangement::Etat::conflit);
  EXPECT_EQ(encore.modifie_par, "moussa");
  EXPECT_EQ(t.table()[0]["statut"], "Reportée");

  const auto gardee = t.store->garder_ma_version(prieres, mienne, 3, "proprietaire").valeur();
  ASSERT_EQ(gardee.etat, IssueChangement::Etat::applique);
  const auto stockee = t.table()[0];
  EXPECT_EQ(gardee.fiche, stockee);
  EXPECT_EQ(stockee["version_enregistrement"], 4);
  EXPECT_EQ(stockee["observations"], "Mien.");
  EXPECT_EQ(stockee["statut"], "Manquée");
  EXPECT_NE(stockee["op_uuid"], conflit.fiche["op_uuid"]);
  EXPECT_EQ(t.journal().back().action, "CONFLIT_RESOLU_LOCAL");
  EXPECT_EQ(t.journal().back().cible, "prieres_quotidiennes:f1");
  EXPECT_EQ(t.journal().back().details, "version=4");
}

TEST(DerniereModification, TheNewestJournalEntryNamingTheRecordOrNothing) {
  StoreDeTest t;
  fiche_changee_par_un_telephone(t);
  const auto derniere = t.store->derniere_modification(prieres, "f1").valeur();
  EXPECT_EQ(derniere.utilisateur, "amina");
  EXPECT_EQ(derniere.horodatage, t.journal().back().horodatage);
  EXPECT_EQ(t.store->derniere_modification(prieres, "absente").valeur().utilisateur, "");
  EXPECT_EQ(t.store->derniere_modification("comptes", "f1").message(), "Table de module inconnue : comptes.");
}

// Five answers of which the first `bonnes` are right (the right options are 0, 1, 1, 0, 1).
ordered_json reponses(int bonnes) {
  const int justes[] = {0, 1, 1, 0, 1};
  ordered_json liste = ordered_json::array();
  for (int i = 0; i < 5; ++i) liste.push_back(i < bonnes ? justes[i] : (justes[i] + 1) % 3);
  return liste;
}

TEST(Evaluation, FourPointsAnAnswerAndThePassAtFourteen) {
  const struct {
    int bonnes;
    int note;
    const char* etat;
  } cas[] = {{0, 0, "en_cours"}, {1, 4, "en_cours"}, {3, 12, "en_cours"}, {4, 16, "reussi"}, {5, 20, "reussi"}};
  for (const auto& c : cas) {
    StoreDeTest t;
    const auto evaluation = core::corriger_evaluation(*t.store, "Awa Diallo", "module3", reponses(c.bonnes), "05/12/2026");
    ASSERT_TRUE(evaluation) << evaluation.message();
    const auto& r = evaluation.valeur().resultat;
    EXPECT_EQ(evaluation.valeur().bonnes, c.bonnes);
    EXPECT_EQ(evaluation.valeur().score, c.note);
    EXPECT_EQ(r["id"], "Awa Diallo::module3");
    EXPECT_EQ(r["note"], c.note) << c.bonnes;
    EXPECT_EQ(r["etat"], c.etat) << c.bonnes;
    EXPECT_EQ(r.contains("date_reussite"), c.note >= 14) << c.bonnes;
    EXPECT_EQ(r.contains("date_delivrance"), c.note >= 14) << c.bonnes;
    EXPECT_TRUE(std::regex_match(r["reference"].get<std::string>(), std::regex("CERT-MNR-MODULE3-[0-9]{4}")));
  }
}

TEST(Evaluation, TheBestMarkTheFirstReferenceAndTheFirstDatesAreKept) {
  StoreDeTest t;
  const auto echec = core::corriger_evaluation(*t.store, "Awa Diallo", "module2", reponses(2), "01/12/2026").valeur();
  const auto reference = echec.resultat["reference"];
  EXPECT_FALSE(echec.resultat.contains("date_reussite"));
  const auto reussite = core::corriger_evaluation(*t.store, "Awa Diallo", "module2", reponses(5), "03/12/2026").valeur();
  const auto rechute = core::corriger_evaluation(*t.store, "Awa Diallo", "module2", reponses(2), "09/12/2026").valeur();
  EXPECT_EQ(rechute.score, 8);
  EXPECT_EQ(rechute.resultat, (ordered_json{{"id", "Awa Diallo::module2"}, {"apprenant_id", "Awa Diallo"}, {"module_id", "module2"},
                                            {"etat", "reussi"}, {"note", 20}, {"date_reussite", "03/12/2026"},
                                            {"date_delivrance", "03/12/2026"}, {"reference", reference}}));
  EXPECT_EQ(reussite.resultat["reference"], reference);
  // Stored once per learner and module; another learner's results stay apart.
  ASSERT_TRUE(core::corriger_evaluation(*t.store, "Moussa Traoré", "module2", reponses(4), "09/12/2026"));
  const auto lus = core::lire_formation(*t.store, "Awa Diallo").valeur();
  ASSERT_EQ(lus.size(), 1u);
  EXPECT_EQ(lus[0], rechute.resultat);
}

TEST(Evaluation, AnIncompleteEvaluationOrAnUnknownModuleIsRefusedAndWritesNothing) {
  StoreDeTest t;
  ordered_json quatre = reponses(4);
  quatre.erase(4);
  ordered_json hors_choix = reponses(4);
  hors_choix[2] = 3;
  ordered_json sans_reponse = reponses(4);
  sans_reponse[0] = nullptr;
  for (const auto& [module, liste, message] : std::vector<std::tuple<std::string, ordered_json, std::string>>{
           {"module1", quatre, "Répondez à l'ensemble des 5 questions avant de valider votre évaluation."},
           {"module1", hors_choix, "Répondez à l'ensemble des 5 questions avant de valider votre évaluation."},
           {"module1", sans_reponse, "Répondez à l'ensemble des 5 questions avant de valider votre évaluation."},
           {"module9", reponses(5), "Module inconnu : module9."},
       }) {
    const auto refus = core::corriger_evaluation(*t.store, "Awa Diallo", module, liste, "05/12/2026");
    ASSERT_FALSE(refus) << module;
    EXPECT_EQ(refus.message(), message);
  }
  EXPECT_TRUE(core::lire_formation(*t.store, "Awa Diallo").valeur().empty());
}

}  // namespace
}  // namespace zumrel::core
