#include "core/journal.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace zumrel::core {
namespace {

struct JournalDeTest {
  test::DossierTemporaire dossier;
  test::SourcesFixes horloge;
  Sources sources = horloge.sources();
  Connexion connexion{dossier.chemin() / "journal.sqlite3"};

  JournalDeTest() { creer_table_journal(connexion); }

  void ajouter(int nombre) {
    for (int i = 0; i < nombre; ++i) {
      ajouter_au_journal(connexion, sources, "proprietaire", "CREATION", "t:" + std::to_string(i), "version=1");
    }
  }
};

nlohmann::json chaine_de_reference() {
  std::ifstream fichier(std::string(ZUMREL_RACINE) + "/tests/fixtures/journal_sha256.json");
  return nlohmann::json::parse(fichier);
}

// The reference chain was hashed raw; its third entry holds a "|".
TEST(Journal, DigestsMatchAChainComputedIndependently) {
  const auto attendues = chaine_de_reference();
  ASSERT_EQ(attendues.size(), 3u);
  for (const auto& e : attendues) {
    const auto empreinte = [&](Jointure jointure) {
      return empreinte_entree(e["hash_precedent"].get<std::string>(), e["horodatage"].get<std::string>(),
                              e["utilisateur"].get<std::string>(), e["action"].get<std::string>(),
                              e["cible"].get<std::string>(), e["details"].get<std::string>(), jointure);
    };
    EXPECT_EQ(empreinte(Jointure::brute), e["hash_courant"].get<std::string>()) << e["details"];
    const bool sans_barre = e["details"].get<std::string>().find('|') == std::string::npos;
    EXPECT_EQ(empreinte(Jointure::echappee) == e["hash_courant"].get<std::string>(), sans_barre) << e["details"];
  }
  // The third entry escaped, as computed independently (Python's hashlib).
  const auto& e = attendues[2];
  EXPECT_EQ(empreinte_entree(e["hash_precedent"].get<std::string>(), e["horodatage"].get<std::string>(),
                             e["utilisateur"].get<std::string>(), e["action"].get<std::string>(),
                             e["cible"].get<std::string>(), e["details"].get<std::string>()),
            "9e8c6fd316a1b9f5725101a8db5198192efcf89674306e888443bd8bc5a0666c");
}

TEST(Journal, AJournalWrittenBeforeEscapingKeepsVerifyingAndItsFirstAppendStartsTheCount) {
  JournalDeTest j;
  // As an earlier version stored it: raw digests, nothing in meta.
  for (const auto& e : chaine_de_reference()) {
    auto insertion = j.connexion.preparer(
        "INSERT INTO journal (id, horodatage, utilisateur, action, cible, details, hash_precedent, hash_courant)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insertion.lier(1, j.sources.nouvel_uuid());
    int position = 2;
    for (const char* champ : {"horodatage", "utilisateur", "action", "cible", "details", "hash_precedent", "hash_courant"}) {
      insertion.lier(position++, e[champ].get<std::string>());
    }
    insertion.executer();
  }
  auto verification = verifier_journal(j.connexion);
  EXPECT_TRUE(verification.intacte);
  EXPECT_EQ(verification.nombre, 3);

  j.horloge.instant_ms += 86'400'000;
  const auto nouvelle =
      ajouter_au_journal(j.connexion, j.sources, "proprietaire", "MAJ_PARAMETRES", "structure", "Comité | Bureau");
  EXPECT_EQ(nouvelle.hash_precedent, chaine_de_reference()[2]["hash_courant"].get<std::string>());
  auto meta = j.connexion.preparer("SELECT valeur FROM meta WHERE cle = 'journal_chaine'");
  ASSERT_TRUE(meta.pas());
  EXPECT_EQ(nlohmann::json::parse(meta.vue_texte(0)),
            nlohmann::json({{"nombre", 4}, {"tete", nouvelle.hash_courant}, {"sans_echappement", 3}}));
  verification = verifier_journal(j.connexion);
  EXPECT_TRUE(verification.intacte);
  EXPECT_EQ(verification.nombre, 4);

  j.connexion.executer("DELETE FROM journal WHERE action = 'MAJ_PARAMETRES' AND details = 'Comité | Bureau'");
  verification = verifier_journal(j.connexion);
  EXPECT_FALSE(verification.intacte);
  EXPECT_EQ(verification.manquantes, 1);
}

TEST(Journal, TheFirstEntryChainsToTheGenesisAndEachNextToItsPredecessor) {
  JournalDeTest j;
  const auto premiere = ajouter_au_journal(j.connexion, j.sources, "proprietaire", "INITIALISATION",
                                           "appareil_maitre", "Mosquée Al-Nour");
  const auto seconde = ajouter_au_journal(j.connexion, j.sources, "proprietaire", "MAJ_PARAMETRES", "structure",
                                          "Mosquée Al-Nour");
  EXPECT_EQ(premiere.hash_precedent, empreinte_genese);
  EXPECT_EQ(premiere.horodatage, "2026-12-01T20:06:29.000Z");
  EXPECT_EQ(premiere.hash_courant, sha256_hex(std::string(empreinte_genese) +
                                              "|2026-12-01T20:06:29.000Z|proprietaire|INITIALISATION|appareil_maitre|"
                                              "Mosquée Al-Nour"));
  EXPECT_EQ(seconde.hash_precedent, premiere.hash_courant);
  const auto verification = verifier_journal(j.connexion);
  EXPECT_TRUE(verification.intacte);
  EXPECT_EQ(verification.nombre, 2);
}

TEST(Journal, AnEmptyJournalIsIntactWithNoEntry) {
  JournalDeTest j;
  const auto verification = verifier_journal(j.connexion);
  EXPECT_TRUE(verification.intacte);
  EXPECT_EQ(verification.nombre, 0);
}

TEST(Journal, TamperingIsReportedAtTheIndexOfTheFirstBadEntry) {
  const struct {
    const char* alteration;
    std::int64_t index;
    std::int64_t nombre;
  } cas[] = {
      {"UPDATE journal SET details = 'version=9' WHERE seq = 1", 0, 6},
      {"UPDATE journal SET details = 'version=9' WHERE seq = 4", 3, 6},
      {"UPDATE journal SET utilisateur = 'intrus' WHERE seq = 6", 5, 6},
      {"UPDATE journal SET horodatage = '2026-12-01T20:06:29.010Z' WHERE seq = 3", 2, 6},
      {"DELETE FROM journal WHERE seq = 3", 2, 5},
      {"DELETE FROM journal WHERE seq = 1", 0, 5},
      {"UPDATE journal SET hash_courant = hash_precedent WHERE seq = 2", 1, 6},
  };
  for (const auto& c : cas) {
    JournalDeTest j;
    j.ajouter(6);
    ASSERT_TRUE(verifier_journal(j.connexion).intacte);
    j.connexion.executer(c.alteration);
    const auto verification = verifier_journal(j.connexion);
    EXPECT_FALSE(verification.intacte) << c.alteration;
    EXPECT_EQ(verification.index_anomalie, c.index) << c.alteration;
    EXPECT_EQ(verification.nombre, c.nombre) << c.alteration;
  }
}

// Six entries of one millisecond (so that only the append order orders them),
// the second and third holding a "|" an editor could move. Escaping "|" alone
// would let the third one's "\" and "|" trade places.
TEST(Journal, EachCutOfAStoredJournalIsReportedAtItsIndexOrAsAMissingTail) {
  const struct {
    const char* alteration;
    std::optional<std::int64_t> index;
    std::int64_t manquantes;
    std::int64_t nombre;
  } cas[] = {
      {"UPDATE journal SET details = 'version=9' WHERE seq = 4", 3, 0, 6},
      {"UPDATE journal SET cible = 'structure|Mosquée', details = 'Centrale' WHERE seq = 2", 1, 0, 6},
      {"UPDATE journal SET utilisateur = 'proprietaire|MAJ_PARAMETRES', action = 'structure', cible = 'Mosquée',"
       " details = 'Centrale' WHERE seq = 2",
       1, 0, 6},
      {"UPDATE journal SET cible = 'archives|2026\\', details = 'bilan' WHERE seq = 3", 2, 0, 6},
      {"DELETE FROM journal WHERE seq = 1", 0, 0, 5},
      {"DELETE FROM journal WHERE seq = 3", 2, 0, 5},
      {"DELETE FROM journal WHERE seq = 6", std::nullopt, 1, 5},
      {"DELETE FROM journal WHERE seq >= 5", std::nullopt, 2, 4},
      {"DELETE FROM journal", std::nullopt, 6, 0},
      {"UPDATE journal SET seq = -seq WHERE seq IN (3, 4);"
       "UPDATE journal SET seq = CASE seq WHEN -3 THEN 4 ELSE 3 END WHERE seq < 0",
       2, 0, 6},
  };
  for (const auto& c : cas) {
    JournalDeTest j;
    j.horloge.pas_ms = 0;
    ajouter_au_journal(j.connexion, j.sources, "proprietaire", "INITIALISATION", "appareil_maitre", "Mosquée");
    ajouter_au_journal(j.connexion, j.sources, "proprietaire", "MAJ_PARAMETRES", "structure", "Mosquée|Centrale");
    ajouter_au_journal(j.connexion, j.sources, "proprietaire", "MAJ_PARAMETRES", "archives\\", "2026|bilan");
    j.ajouter(3);
    ASSERT_TRUE(verifier_journal(j.connexion).intacte);
    j.connexion.executer(c.alteration);
    const auto verification = verifier_journal(j.connexion);
    EXPECT_FALSE(verification.intacte) << c.alteration;
    EXPECT_EQ(verification.index_anomalie, c.index) << c.alteration;
    EXPECT_EQ(verification.manquantes, c.manquantes) << c.alteration;
    EXPECT_EQ(verification.nombre, c.nombre) << c.alteration;
  }
}

TEST(Journal, ADeletedNewestEntryStaysReportedAfterTheNextAppend) {
  JournalDeTest j;
  j.ajouter(4);
  j.connexion.executer("DELETE FROM journal WHERE seq = 4");
  j.ajouter(1);
  const auto verification = verifier_journal(j.connexion);
  EXPECT_FALSE(verification.intacte);
  EXPECT_EQ(verification.manquantes, 1);
  EXPECT_EQ(verification.nombre, 4);
}

TEST(Journal, ABarOrABackslashInsideAValueIsEscapedAndStillVerifies) {
  JournalDeTest j;
  const auto entree =
      ajouter_au_journal(j.connexion, j.sources, "a|b", "MAJ_PARAMETRES", "structure\\x", "Comité | Trésorerie");
  EXPECT_EQ(entree.hash_courant,
            sha256_hex(std::string(empreinte_genese) +
                       "|2026-12-01T20:06:29.000Z|a\\|b|MAJ_PARAMETRES|structure\\\\x|Comité \\| Trésorerie"));
  ajouter_au_journal(j.connexion, j.sources, "proprietaire", "CREATION", "t:1", "version=1");
  EXPECT_TRUE(verifier_journal(j.connexion).intacte);
}

TEST(Journal, TheHeadIsTheNewestEntryAndMetaKeepsItWithTheCount) {
  JournalDeTest j;
  EXPECT_EQ(tete_journal(j.connexion), std::nullopt);
  j.ajouter(2);
  const auto derniere = ajouter_au_journal(j.connexion, j.sources, "proprietaire", "CREATION", "t:9", "version=1");
  EXPECT_EQ(tete_journal(j.connexion), derniere.hash_courant);
  auto meta = j.connexion.preparer("SELECT valeur FROM meta WHERE cle = 'journal_chaine'");
  ASSERT_TRUE(meta.pas());
  EXPECT_EQ(nlohmann::json::parse(meta.vue_texte(0)),
            nlohmann::json({{"nombre", 3}, {"tete", derniere.hash_courant}, {"sans_echappement", 0}}));
}

TEST(Journal, AnAppendRolledBackLeavesNeitherTheEntryNorTheCount) {
  JournalDeTest j;
  j.ajouter(2);
  {
    Transaction transaction(j.connexion);
    ajouter_au_journal(j.connexion, j.sources, "proprietaire", "CREATION", "t:9", "version=1");
  }
  const auto verification = verifier_journal(j.connexion);
  EXPECT_TRUE(verification.intacte);
  EXPECT_EQ(verification.nombre, 2);
}

TEST(Journal, EntriesOfTheSameMillisecondKeepTheirAppendOrder) {
  JournalDeTest j;
  j.horloge.pas_ms = 0;
  j.ajouter(5);
  EXPECT_TRUE(verifier_journal(j.connexion).intacte);
  const auto recentes = dernieres_entrees(j.connexion);
  ASSERT_EQ(recentes.size(), 5u);
  for (std::size_t i = 0; i < recentes.size(); ++i) EXPECT_EQ(recentes[i].cible, "t:" + std::to_string(4 - i));
}

TEST(Journal, AClockSetBackNeverBreaksTheChain) {
  JournalDeTest j;
  j.horloge.pas_ms = -60'000;
  j.ajouter(4);
  const auto verification = verifier_journal(j.connexion);
  EXPECT_TRUE(verification.intacte);
  EXPECT_EQ(verification.nombre, 4);
  EXPECT_EQ(dernieres_entrees(j.connexion).front().horodatage, "2026-12-01T20:06:29.000Z");
}

TEST(Journal, TheScreenGetsThe80NewestButVerificationCountsThemAll) {
  JournalDeTest j;
  j.ajouter(100);
  const auto recentes = dernieres_entrees(j.connexion);
  ASSERT_EQ(recentes.size(), 80u);
  EXPECT_EQ(recentes.front().cible, "t:99");
  EXPECT_EQ(recentes.back().cible, "t:20");
  EXPECT_EQ(verifier_journal(j.connexion).nombre, 100);
}

}  // namespace
}  // namespace zumrel::core
