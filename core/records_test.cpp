/*
 * Checks the record store from outside: a test opens a store, saves, imports, deletes or merges
 * records, then compares the table, the journal and the tombstones with exact expected content.
 * StoreDeTest supplies predictable identifiers and times, so a literal value such as a millisecond
 * or a UUID depends on the number and order of the calls made before it in the same test. Two
 * rules recur throughout: a refused or replayed operation must leave stored data as it was, and
 * version numbers go up by one per accepted write. The last tests cover reopening a file, the data
 * revision, and edits that compete with changes sent by a phone.
 */
#include "core/records.hpp"

#include <fstream>
#include <iterator>
#include <tuple>

#include <gtest/gtest.h>

#include "core/changements_distants.hpp"
#include "core/entrees.hpp"
#include "tests/support/store_essai.hpp"

namespace zumrel::core {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

using test::prieres;

using test::charger_exemples;
using test::envoi;
using test::StoreDeTest;

TEST(EnregistrerFiche, ANewRecordGetsAnIdentifierVersionOneAndACreationEntry) {
  StoreDeTest t;
  const auto fiche = t.enregistrer({{"code_priere", "PRI-2026-0001"}, {"statut", "Accomplie"}});
  // The whole text is compared, so member order counts too: ordered_json keeps insertion order,
  // with the caller's fields first and the system fields after them. The identifier is drawn
  // before op_uuid, hence the endings 1 and 2.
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
  // Same id and op_uuid as the first call but another statut. The repeated op_uuid wins over the
  // new content: the caller gets the first record back, statut stays "Accomplie", and the version
  // does not move.
  const auto rejouee = t.enregistrer({{"id", "f1"}, {"op_uuid", "op-1"}, {"statut", "Planifiée"}});
  EXPECT_EQ(rejouee, premiere);
  EXPECT_EQ(t.table()[0]["statut"], "Accomplie");
  EXPECT_EQ(t.journal().size(), 1u);
}

TEST(EnregistrerFiche, OmittedValuesKeepTheirStoredContentAndSystemFieldsCannotBeForged) {
  StoreDeTest t;
  t.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}, {"observations", "Salle propre."}});
  // The three system fields sent here are ignored. The version goes from 1 to 2 rather than to 40
  // or 41, cree_le keeps the time of the first save, and modifie_le comes from the store's clock.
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
  // The table name is matched against the catalogue and refused as a whole, so text holding SQL
  // comes back in the message and nothing else. The caller receives a failed result, not an
  // exception.
  const auto fiche = t.store->enregistrer_fiche("comptes; DROP TABLE journal", {{"id", "x"}}, "proprietaire", false);
  ASSERT_FALSE(fiche.ok());
  EXPECT_EQ(fiche.message(), "Table de module inconnue : comptes; DROP TABLE journal.");
  // A NUL inside the name no longer cuts the message short to a name the catalogue has.
  const auto nul = t.store->enregistrer_fiche(std::string("prieres_quotidiennes\0x", 22), {{"id", "x"}}, "proprietaire", false);
  // The explicit length 22 counts the 20 characters of the table name, the NUL and the x. Built
  // from the literal alone, the string would stop at the NUL and name a real table, and the test
  // would no longer exercise the refusal.
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.message(), "Table de module inconnue : prieres_quotidiennes?x.");
}

TEST(LireTable, TheTextIsAsciiAndReadsBackToTheStoredValues) {
  StoreDeTest t;
  const ordered_json valeurs = {{"imam_officiant", "Élhadj Aïcha « l'Imam » \u00a0 ☪ 😀"}, {"statut", "Planifiée"}};
  const auto fiche = t.enregistrer(valeurs);
  const auto texte = t.store->lire_table(prieres).valeur();
  for (const char c : texte) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << texte;
  // The emoji is U+1F600, beyond the 16-bit range, so JSON must escape it as a surrogate pair:
  // d83d followed by de00. The backslashes are doubled here because the search is for the escape
  // text itself.
  EXPECT_NE(texte.find("\\ud83d\\ude00"), std::string::npos) << texte;
  // Escaping must lose nothing: once parsed, the text equals an array holding the record that the
  // save returned, system fields included.
  EXPECT_EQ(ordered_json::parse(texte), ordered_json::array({fiche}));
}

TEST(ImporterFiches, EveryLineBecomesANewRecordWithItsCreationEntryInOrder) {
  StoreDeTest t;
  const auto existante = t.enregistrer({{"code_priere", "PRI-0"}});
  // An identifier brought by the file does not overwrite the record that has it.
  const auto stockees = t.store->importer_fiches(
      prieres, ordered_json::array({{{"code_priere", "PRI-1"}, {"id", existante.at("id")}}, {{"code_priere", "PRI-2"}}}),
      "proprietaire", false);
  // The result is tested before valeur() is read, so a refused import shows its French message
  // instead of failing further down.
  ASSERT_TRUE(stockees) << stockees.message();
  ASSERT_EQ(stockees.valeur().size(), 2u);
  EXPECT_EQ(stockees.valeur()[0].at("code_priere"), "PRI-1");
  EXPECT_NE(stockees.valeur()[0].at("id"), existante.at("id"));
  EXPECT_EQ(stockees.valeur()[1].at("version_enregistrement"), 1);
  EXPECT_EQ(t.table().size(), 3u);
  const auto journal = t.journal();
  // Entry 0 belongs to the record saved before the import, so the two imported lines are entries 1
  // and 2, in file order.
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[1].action, "CREATION");
  EXPECT_EQ(journal[2].cible, std::string(prieres) + ":" + stockees.valeur()[1].at("id").get<std::string>());
  // Several entries written by one import must still pass the journal's own verification.
  EXPECT_TRUE(t.store->verifier_journal().valeur().intacte);
}

TEST(ImporterFiches, ALineThatIsNotAnObjectLeavesNothingImported) {
  StoreDeTest t;
  // The first line is valid and the second is the number 42. Import is all or nothing: the bad
  // second line must also undo the first, in the table and in the journal.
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
  // The count returned is that of the identifiers asked for, not of the rows found: "f1" exists
  // and "absente" does not, yet the result is 2. The tombstone for "absente" lets the deletion be
  // known even though no row was there.
  EXPECT_EQ(t.store->supprimer_fiches(prieres, {"f1", "absente"}, "tresorier").valeur(), 2);
  EXPECT_TRUE(t.table().empty());
  // Both tombstones carry the same instant, so the clock is read once for the batch and not once
  // per identifier.
  EXPECT_EQ(t.tombstones().dump(),
            R"([{"table":"prieres_quotidiennes","id":"f1","deleted_at":"2026-12-01T20:06:29.002Z","deleted_by":"tresorier"},)"
            R"({"table":"prieres_quotidiennes","id":"absente","deleted_at":"2026-12-01T20:06:29.002Z","deleted_by":"tresorier"}])");
  const auto journal = t.journal();
  EXPECT_EQ(journal.back().action, "SUPPRESSION_GROUPEE");
  EXPECT_EQ(journal.back().cible, prieres);
  EXPECT_EQ(journal.back().details, "nb=2");
  // An empty list is accepted as a success with count 0 and must not add a journal entry, unlike a
  // list of unknown identifiers.
  EXPECT_EQ(t.store->supprimer_fiches(prieres, {}, "tresorier").valeur(), 0);
  EXPECT_EQ(t.journal().size(), journal.size());
}

TEST(SupprimerFiches, SavingTheRecordAgainRemovesItsTombstone) {
  StoreDeTest t;
  t.enregistrer({{"id", "f1"}});
  // "f2" was never saved; it is deleted as well so that the check below can tell the removal of
  // one tombstone from the clearing of the whole list.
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
  // The list is full with a0 to a1999. "a5" is already known and is updated in place, while
  // "nouvelle" makes 2001 entries, so a0 is dropped from the front. Everything shifts by one: a1
  // is now at index 0 and a5 moves from index 5 to index 4.
  ASSERT_TRUE(t.store->supprimer_fiches(prieres, {"a5", "nouvelle"}, "proprietaire").ok());
  const auto tombstones = t.tombstones();
  ASSERT_EQ(tombstones.size(), 2000u);
  EXPECT_EQ(tombstones[0]["id"], "a1");
  EXPECT_EQ(tombstones[4]["id"], "a5");
  // The entry merged earlier had no deleted_by, so this value shows that the known pair was
  // refreshed and not merely left alone.
  EXPECT_EQ(tombstones[4]["deleted_by"], "proprietaire");
  EXPECT_EQ(tombstones[1999]["id"], "nouvelle");
}

TEST(Exemples, GeneratingTwiceAdds15Then0AndJournalsBoth) {
  StoreDeTest t;
  charger_exemples(t);
  // Sample identifiers are fixed, so a second run finds all 15 present and adds none. It is still
  // journaled, with nb=0, unlike an empty deletion.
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
    // The balance never goes below zero, even when more was paid than expected. The explicit
    // template argument gives both operands of max the same 64-bit type.
    EXPECT_EQ(fiche["reste_a_payer"], std::max<std::int64_t>(0, attendu - verse)) << fiche["id"];
  }
}

// Amounts arrive as numbers from the form, and as texts from imports, other
// devices and restores: both read the same, as the interface reads them.
TEST(ChampsCalcules, TheBalanceReadsAmountsAsTheInterfaceDoes) {
  const auto* sermons = Catalogue::embarque().module_par_table("sermons_vendredi");
  ASSERT_NE(sermons, nullptr);
  // Each case gives the expected amount, the paid amount and the balance. In texts, ordinary,
  // no-break and narrow no-break spaces are dropped and a comma is the decimal mark: "150 000"
  // less "42 000,5" leaves 107999.5. Text that is not wholly a finite decimal number counts as
  // nothing, so "12abc" does not give 12, "0x10" does not give 16 and "1e400" does not give
  // infinity. An overpayment, 150000 against 168500, gives 0.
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
    // The function writes reste_a_payer into the object it is given, which is why valeurs is
    // rebuilt for each case and is not const.
    appliquer_champs_calcules(*sermons, valeurs);
    EXPECT_DOUBLE_EQ(valeurs["reste_a_payer"].get<double>(), reste) << attendu << " / " << verse;
  }
}

TEST(Exemples, ErasingKeepsAnEditedSampleAndRecordsNoTombstone) {
  StoreDeTest t;
  charger_exemples(t);
  // Setting est_exemple to false is what takes the record out of the samples. It keeps its sample
  // identifier, yet erasing removes 14 of the 15 and leaves this one with its correction.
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
  // The second argument marks the save as training, which appears as est_formation in the record.
  // The journal stays empty after the save, but the later deletion goes through the ordinary path,
  // with its journal entry and its tombstone.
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
  // Four entries, one of which matches a stored record. The second has an unknown identifier, the
  // third names a real sample under another table and so must not delete it, and the fourth has an
  // empty identifier. The result is 1 deletion, with 2 of the 3 prayer samples left, but all 4
  // entries join the tombstone list.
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

  // Applying the same list again must change nothing: the record is already gone, so the count is
  // 0, no journal entry is added, and the tombstones stay at 4 instead of doubling.
  const auto entrees_journal = t.journal().size();
  EXPECT_EQ(t.store->appliquer_tombstones(entrees, "proprietaire").valeur(), 0);
  EXPECT_EQ(t.journal().size(), entrees_journal);
  EXPECT_EQ(t.tombstones().size(), 4u);
}

TEST(MessagesBase, SqliteAndJsonFailuresReachTheUserInFrench) {
  // SQLITE_IOERR_WRITE is an extended code whose low byte is SQLITE_IOERR, so the sentence has to
  // be chosen from the primary code. SQLITE_ERROR has no sentence of its own here and falls back
  // to one that shows the number.
  const std::pair<int, const char*> cas[] = {
      {SQLITE_BUSY, "la base est occupée par un autre programme, réessayez dans un instant"},
      {SQLITE_FULL, "le disque est plein"},
      {SQLITE_CORRUPT, "le fichier de la base est endommagé"},
      {SQLITE_IOERR_WRITE, "erreur de lecture ou d'écriture du disque"},
      {SQLITE_ERROR, "opération refusée par la base (code 1)"},
  };
  for (const auto& [code, raison] : cas) {
    // The same English text goes with every code, which proves that the sentence comes from the
    // code and that SQLite's wording does not reach the user.
    EXPECT_EQ(message_erreur_base(ErreurSqlite(code, "database is locked")),
              std::string("Erreur de la base de données locale : ") + raison + ".")
        << code;
  }
  try {
    const auto lu = ordered_json::parse("{");
    // Reached if the parser accepts the broken text; FAIL then records the error and leaves the
    // test. Normally parse throws and the handler below checks the sentence.
    FAIL() << "le texte aurait dû être refusé : " << lu.dump();
  } catch (const std::exception& e) {
    EXPECT_EQ(message_erreur_base(e), "Erreur de la base de données locale : donnée illisible.");
  }
}

TEST(Sauvegarde, ThePreventiveSnapshotCopiesEveryTableAndReplacesTheFormerOne) {
  StoreDeTest t;
  charger_exemples(t);
  ASSERT_TRUE(t.store->ecrire_sauvegarde_preventive("proprietaire", "2.0.0"));
  t.enregistrer({{"code_priere", "PRI-N"}});
  const auto bilan = t.store->ecrire_sauvegarde_preventive("proprietaire", "2.1.0");
  ASSERT_TRUE(bilan) << bilan.message();
  // 15 samples plus the record added between the two snapshots make 16. The first snapshot held 15
  // under version 2.0.0, so the values read below can only come from the second.
  EXPECT_EQ(bilan.valeur().fiches, 16);
  const auto copie = t.store->lire_meta("sauvegarde_preventive_avant_maj").valeur();
  std::vector<std::string> membres;
  for (const auto& [cle, valeur] : copie.items()) membres.push_back(cle);
  // Member names are compared in order, so adding, renaming or moving a member of the snapshot
  // fails here.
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

TEST(NomAffichable, ControlCharactersBecomeQuestionMarksAndALongNameIsCutBetweenCharacters) {
  // The length 4 keeps the NUL inside the string. Both the NUL and the DEL byte 0x7f become
  // question marks, one for one.
  EXPECT_EQ(nom_affichable(std::string("a\0b\x7f", 4)), "a?b?");
  const std::string long_nom = std::string(79, 'x') + "éé";
  // Each é takes two bytes, so the input has 81 characters in 83 bytes. The result keeps 80
  // characters, which are 81 bytes: the second é goes whole.
  EXPECT_EQ(nom_affichable(long_nom), std::string(79, 'x') + "é");
  // dump() throws on invalid UTF-8, so a three-byte € cut in the middle would be caught here.
  EXPECT_NO_THROW((void)ordered_json(nom_affichable(std::string(79, 'x') + "€€")).dump());
}

TEST(Ouverture, ReopeningKeepsEverythingAndTheJournalVerifies) {
  test::DossierTemporaire dossier;
  test::SourcesFixes horloge;
  const auto fichier = dossier.chemin() / nom_fichier_base;
  {
    // The inner block ends the first store before the file is opened again, so what follows is
    // read from the disk. The clock is declared outside because both stores use it.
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
  // The temporary stream is destroyed at the end of the statement, which writes and closes the
  // file before anything opens it. 4096 letters Z are not a SQLite header, so the file is
  // recognised as damaged.
  std::ofstream(endommage, std::ios::binary) << std::string(4096, 'Z');
  const auto recente = dossier.chemin() / "recente.sqlite3";
  {
    Connexion connexion(recente);
    // The expected schema is 1, so 2 stands for a newer program. The block closes the connection
    // before the bytes are read for the later comparison.
    connexion.executer("PRAGMA user_version = 2");
  }
  const auto contenu = [](const fs::path& f) {
    std::ifstream entree(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entree), {});
  };
  const auto recente_avant = contenu(recente);
  // A directory bearing a database name gives a path that exists but cannot be opened as a file,
  // on any system and without changing permissions.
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
    // The start of the message alone is compared, which leaves room for further text after it.
    EXPECT_TRUE(store.message().starts_with(c.debut)) << store.message();
  }
  EXPECT_EQ(contenu(endommage), std::string(4096, 'Z'));
  EXPECT_EQ(contenu(recente), recente_avant);
}

TEST(RevisionDonnees, EveryCommittedWriteRaisesItAndReadsOrRefusalsLeaveIt) {
  StoreDeTest t;
  const auto revision = [&] { return t.store->revision_donnees().valeur(); };
  // Later values are compared with this starting point, so the test does not depend on what
  // opening the store already counted. One save gives +1, then the identity and the deletion give
  // +3; two reads and one refused save leave it at +3.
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
  // "b" was saved before "a" but comes second, so the rows do not follow the order of saving. The
  // training record "c" is left out, hence a size of 2.
  EXPECT_EQ(tables[prieres][0]["id"], "a");
  EXPECT_EQ(tables[prieres][1]["id"], "b");
}

// A record written by the owner (version 1), then changed by a phone (version 2).
void fiche_changee_par_un_telephone(StoreDeTest& t) {
  // ASSERT_EQ needs a function that returns void. Once this has run, "f1" is at version 2 with
  // statut "Manquée" from the phone and observations still from the owner.
  t.enregistrer({{"id", "f1"}, {"statut", "Accomplie"}, {"observations", "Salle propre."}});
  ASSERT_EQ(core::appliquer_changement_distant(*t.store, envoi("op-a", {{"id", "f1"}, {"statut", "Manquée"}}, 1), "amina")
                .valeur()
                .etat,
            IssueChangement::Etat::applique);
}

TEST(ModifierFiche, AnEditFromTheStoredVersionIsSavedAndAnyOtherWritesNothing) {
  // The stored version is 2. The check is for equality, not for being older: starting from 3
  // conflicts just as starting from 1 does.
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
    // In both outcomes the issue carries the record as it is now stored, so after a conflict the
    // caller can show the other person's version without reading again.
    EXPECT_EQ(issue.fiche, stockee);
    if (c.etat == IssueChangement::Etat::conflit) {
      EXPECT_EQ(stockee["version_enregistrement"], 2);
      EXPECT_EQ(stockee["observations"], "Salle propre.");
      EXPECT_EQ(issue.modifie_par, "amina");
      // The author and time of the competing change are taken from the last journal entry for the
      // record, not from the record itself.
      EXPECT_EQ(issue.modifie_a, journal.back().horodatage);
      EXPECT_EQ(t.store->revision_donnees().valeur(), revision);
      EXPECT_EQ(t.journal().size(), journal.size());
    } else {
      EXPECT_EQ(stockee["version_enregistrement"], 3);
      // The edit did not send statut, so the phone's value survives beside the new observations:
      // an accepted edit changes the fields it names and keeps the others.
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
  // Mine starts as a full copy of the stored record, so it holds statut "Manquée" and the op_uuid
  // of the phone's write. Its version is then set back to 1 to show that the version argument
  // decides, not this field.
  ordered_json mienne = conflit.fiche;
  mienne["observations"] = "Mien.";
  mienne["version_enregistrement"] = 1;

  // The phone writes again while the person reads the dialog: keeping mine would hide that.
  ASSERT_TRUE(core::appliquer_changement_distant(*t.store, envoi("op-b", {{"id", "f1"}, {"statut", "Reportée"}}, 2), "moussa").ok());
  // Version 2 is what the dialog showed, but the second phone write has made it 3, so the call
  // conflicts again and names the new author.
  const auto encore = t.store->garder_ma_version(prieres, mienne, 2, "proprietaire").valeur();
  ASSERT_EQ(encore.etat, IssueChangement::Etat::conflit);
  EXPECT_EQ(encore.modifie_par, "moussa");
  EXPECT_EQ(t.table()[0]["statut"], "Reportée");

  // With 3 as the version shown, mine is stored as version 4, which is 3 + 1 and not 1 + 1. Since
  // mine is a full copy, its "Manquée" replaces the phone's "Reportée".
  const auto gardee = t.store->garder_ma_version(prieres, mienne, 3, "proprietaire").valeur();
  ASSERT_EQ(gardee.etat, IssueChangement::Etat::applique);
  const auto stockee = t.table()[0];
  EXPECT_EQ(gardee.fiche, stockee);
  EXPECT_EQ(stockee["version_enregistrement"], 4);
  EXPECT_EQ(stockee["observations"], "Mien.");
  EXPECT_EQ(stockee["statut"], "Manquée");
  // The store gives the write a new op_uuid. Keeping the copied one would make it look like the
  // phone's operation, and a repeated operation writes nothing.
  EXPECT_NE(stockee["op_uuid"], conflit.fiche["op_uuid"]);
  EXPECT_EQ(t.journal().back().action, "CONFLIT_RESOLU_LOCAL");
  EXPECT_EQ(t.journal().back().cible, "prieres_quotidiennes:f1");
  EXPECT_EQ(t.journal().back().details, "version=4");
}

TEST(DerniereModification, TheNewestJournalEntryNamingTheRecordOrNothing) {
  StoreDeTest t;
  fiche_changee_par_un_telephone(t);
  // Two entries name "f1", the owner's creation and amina's change, and the newer one must be
  // returned. A record without an entry is a success with an empty user, while an unknown table is
  // a refusal with a message.
  const auto derniere = t.store->derniere_modification(prieres, "f1").valeur();
  EXPECT_EQ(derniere.utilisateur, "amina");
  EXPECT_EQ(derniere.horodatage, t.journal().back().horodatage);
  EXPECT_EQ(t.store->derniere_modification(prieres, "absente").valeur().utilisateur, "");
  EXPECT_EQ(t.store->derniere_modification("comptes", "f1").message(), "Table de module inconnue : comptes.");
}

}  // namespace
}  // namespace zumrel::core
