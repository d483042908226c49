/*
 * Checks export, restore and identity rules by running them on fresh StoreDeTest instances. The
 * tests pass JSON content in, then compare the returned totals or message with the tables and the
 * journal. Refusals are also checked for what they must leave untouched.
 */
#include "exchange/contenu_sauvegarde.hpp"

#include <gtest/gtest.h>

#include "core/entrees.hpp"
#include "exchange/paquets_sync.hpp"
#include "tests/support/store_essai.hpp"

namespace zumrel::exchange {
namespace {

using nlohmann::ordered_json;
using test::charger_exemples;
using test::prieres;
using test::StoreDeTest;
using core::Registres;

// Two rows share "r1" with different statuses. The total returned, the table and the journal entry
// must agree on one record, not two.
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
  // The final true marks this as a training record. It joins the samples in the prayer table, so
  // the export can be shown to leave out neither kind.
  const auto formation = a.enregistrer({{"code_priere", "PRI-F"}, {"imam_officiant", "Élhadj 🕌"}}, true);
  const auto texte = exchange::contenu_sauvegarde(*a.store, {{"nomOrganisme", "Mosquée Al-Nour"}});
  ASSERT_TRUE(texte) << texte.message();
  const auto contenu = ordered_json::parse(texte.valeur());
  std::vector<std::string> membres;
  // ordered_json keeps the order in which members were parsed, so the comparison below checks
  // their order in the text as well as their names.
  for (const auto& [cle, valeur] : contenu.items()) membres.push_back(cle);
  EXPECT_EQ(membres, (std::vector<std::string>{"application", "exporte_le", "structure", "prieres_quotidiennes",
                                               "sermons_vendredi", "ecole_coranique", "collectes_mosquee",
                                               "caisse_mosquee"}));
  EXPECT_EQ(contenu["application"], "com.zumrel.minaret_app");
  EXPECT_EQ(contenu["prieres_quotidiennes"], a.table());  // samples and the training record, as stored
  EXPECT_EQ(contenu["prieres_quotidiennes"].size(), 4u);
  EXPECT_NE(texte.valeur().find("Élhadj 🕌"), std::string::npos);  // UTF-8 as written, not escaped

  StoreDeTest b;
  // A record that device a does not have. The cash tables can match at the end only if the restore
  // removes it instead of merging.
  b.enregistrer({{"code_priere", "PRI-B"}}, false, "caisse_mosquee");
  // Measured after that record was saved, so the difference checked later belongs to the restore
  // alone: one entry for the whole operation, not one for each record.
  const auto journal_b = b.journal().size();
  const auto bilan = exchange::remplacer_depuis_sauvegarde(*b.store, contenu, "proprietaire");
  ASSERT_TRUE(bilan) << bilan.message();
  EXPECT_EQ(bilan.valeur().tables, 5);
  // 4 prayer records, the training one included, and 12 across the other four tables.
  EXPECT_EQ(bilan.valeur().lignes, 16);
  EXPECT_EQ(b.table(), a.table());
  EXPECT_EQ(b.table("caisse_mosquee"), a.table("caisse_mosquee"));
  EXPECT_EQ(b.journal().size(), journal_b + 1);
  // Confirms that the record saved at the start really carried the training flag, without which
  // the comparison of tables would prove less.
  EXPECT_EQ(formation.at("est_formation"), true);
}

TEST(Restauration, ReplacesTheTablesItCarriesAndTheIdentity) {
  StoreDeTest t;
  charger_exemples(t);
  // Covers a list with a record, an empty list, an identity and a table that is not a list. The
  // first two count as tables, which gives 2, and they hold 1 record between them.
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
  // Comparing the text also checks that version 7 is kept as given and that no field is added or
  // reordered.
  EXPECT_EQ(t.table().dump(), R"([{"id":"r1","version_enregistrement":7,"statut":"Accomplie"}])");
  EXPECT_TRUE(t.table("caisse_mosquee").empty());
  // The value that was not a list is passed over, so the 3 samples stay.
  EXPECT_EQ(t.table("sermons_vendredi").size(), 3u);
  EXPECT_EQ(t.journal().back().action, "RESTAURATION_SAUVEGARDE");
  EXPECT_EQ(t.journal().back().details, "tables=2;lignes=1");
}

// Each case pairs one malformed cash record with the reason expected in the message. The reason
// names the table and, when the record has an identifier, the record and the field at fault.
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
    // Both tables named by the backup are captured, since a partial restore could have changed
    // either one.
    const auto avant = t.table().dump() + t.table("caisse_mosquee").dump();
    // The malformed row comes last, after a valid prayer table and a valid cash row "c0". Writing
    // rows while checking them, without undoing it, would therefore show up as a changed table.
    const ordered_json sauvegarde = {
        {"prieres_quotidiennes", {{{"id", "r1"}}}},
        {"caisse_mosquee", {{{"id", "c0"}}, ligne}},
    };
    const auto bilan = exchange::remplacer_depuis_sauvegarde(*t.store, sauvegarde, "proprietaire");
    ASSERT_FALSE(bilan.ok());
    EXPECT_EQ(bilan.message(), "Sauvegarde refusée : " + raison + " Rien n'a été restauré.");
    EXPECT_EQ(t.table().dump() + t.table("caisse_mosquee").dump(), avant);
    // The single entry comes from loading the samples; a refused restore adds none.
    EXPECT_EQ(t.journal().size(), 1u);
  }
}

// null, 1 and "oui" all become false, and true alone stays true. The flags must end up as real
// booleans because other code filters on them, as the sync package at the end shows.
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
  // The package leaves out training records: of the three restored, "c" is dropped while "a" and
  // "b" remain.
  EXPECT_EQ(ordered_json::parse(paquet.valeur().texte)["tables"]["prieres_quotidiennes"].size(), 2u);
}

// The same malformed identity goes in by both routes, saving the settings and restoring a backup.
// Both must give the same reason, each behind its own opening words.
TEST(Identite, EachMemberOfTheWrongShapeIsRefusedFromTheSettingsAndFromABackup) {
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  // Each case holds the members to change and the reason expected. The image cases cover a text
  // that is no data URL, an image type outside the accepted three, and a valid PNG prefix spoiled
  // by one stray character.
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
    // The case overwrites or adds to an identity that is otherwise valid, so the refusal can come
    // only from the member under test.
    for (const auto& [cle, valeur] : membres.items()) structure[cle] = valeur;
    EXPECT_EQ(t.store->enregistrer_identite(structure, "proprietaire").message(), "Identité de la structure refusée : " + raison);
    const auto bilan = exchange::remplacer_depuis_sauvegarde(*t.store, {{"structure", structure}}, "proprietaire");
    EXPECT_EQ(bilan.message(), "Sauvegarde refusée : identité de la structure refusée : " + raison + " Rien n'a été restauré.");
    // Checked after both attempts: neither one may have stored an identity or left a journal
    // entry.
    EXPECT_TRUE(t.store->lire_parametre("structure").valeur().is_null());
    EXPECT_TRUE(t.journal().empty());
  }
  // The counterpart with well-formed members, including a list of texts for "niveaux", must be
  // accepted. Without it, a check that refused everything would pass the cases above.
  StoreDeTest t;
  EXPECT_TRUE(t.store->enregistrer_identite({{"nomOrganisme", "Al-Nour"}, {"logoDataUrl", png}, {"niveaux", {"Comité"}}},
                                            "proprietaire").ok());
}

}  // namespace
}  // namespace zumrel::exchange
