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

TEST(Journal, DigestsMatchAChainComputedIndependently) {
  std::ifstream fichier(std::string(ZUMREL_RACINE) + "/tests/fixtures/journal_sha256.json");
  const auto attendues = nlohmann::json::parse(fichier);
  ASSERT_EQ(attendues.size(), 3u);
  for (const auto& e : attendues) {
    EXPECT_EQ(empreinte_entree(e["hash_precedent"].get<std::string>(), e["horodatage"].get<std::string>(),
                               e["utilisateur"].get<std::string>(), e["action"].get<std::string>(),
                               e["cible"].get<std::string>(), e["details"].get<std::string>()),
              e["hash_courant"].get<std::string>())
        << e["details"];
  }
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

TEST(Journal, ABarInsideAValueIsHashedAsItIsAndStillVerifies) {
  JournalDeTest j;
  ajouter_au_journal(j.connexion, j.sources, "a|b", "MAJ_PARAMETRES", "structure|x", "Comité | Trésorerie");
  ajouter_au_journal(j.connexion, j.sources, "proprietaire", "CREATION", "t:1", "version=1");
  EXPECT_TRUE(verifier_journal(j.connexion).intacte);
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
