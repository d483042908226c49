#include "security/accounts.hpp"

#include <gtest/gtest.h>

#include "security/credentials.hpp"
#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace zumrel::security {
namespace {

using nlohmann::ordered_json;
constexpr unsigned iterations_test = 1000;
constexpr long long maintenant = 1'796'155'589'000;  // 2026-12-01T20:06:29.000Z

struct ComptesDeTest {
  test::DossierTemporaire dossier;
  test::SourcesFixes horloge;
  std::unique_ptr<core::Registres> store =
      core::Registres::ouvrir(dossier.chemin() / "base.sqlite3", core::Catalogue::embarque(), horloge.sources())
          .valeur();

  void rouvrir() {
    store = core::Registres::ouvrir(dossier.chemin() / "base.sqlite3", core::Catalogue::embarque(), horloge.sources())
                .valeur();
  }

  ordered_json structure() const {
    return {{"nomOrganisme", "Mosquée Al-Nour"}, {"paysCode", "CG"}, {"signataireNom", ""}};
  }
};

TEST(CompteProprietaire, CreationStoresTheAccountTheIdentityAndTheInitialisationEntry) {
  ComptesDeTest t;
  const auto compte = creer_compte_proprietaire(*t.store, "  Tresorier  ", "123456", t.structure(), iterations_test);
  ASSERT_TRUE(compte.ok()) << compte.message();
  EXPECT_EQ(compte.valeur().dump(),
            R"({"id":"00000000-0000-4000-8000-000000000001","identifiant":"Tresorier","nom_affiche":"Tresorier",)"
            R"("nom_complet":"Tresorier","role":"proprietaire","actif":true,"cree_le":"2026-12-01T20:06:29.000Z"})");
  auto lecture = t.store->connexion().preparer("SELECT donnees FROM comptes");
  ASSERT_TRUE(lecture.pas());
  const auto brut = ordered_json::parse(lecture.vue_texte(0));
  EXPECT_EQ(brut["sel_hex"].get<std::string>().size(), 32u);
  EXPECT_EQ(brut["pin_hash_hex"], hacher_identifiant("123456", brut["sel_hex"].get<std::string>(), iterations_test).valeur());
  EXPECT_EQ(brut.dump().find("123456"), std::string::npos);
  EXPECT_EQ(t.store->lire_parametre("structure").valeur(), t.structure());
  const auto journal = t.store->journal_recent().valeur();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].utilisateur, "Tresorier");
  EXPECT_EQ(journal[0].action, "INITIALISATION");
  EXPECT_EQ(journal[0].cible, "appareil_maitre");
  EXPECT_EQ(journal[0].details, "Mosquée Al-Nour");
}

TEST(CompteProprietaire, RefusesBadInputAndASecondOwner) {
  ComptesDeTest t;
  const struct {
    std::string identifiant;
    std::string pin;
    std::string message;
  } cas[] = {
      {"   ", "123456", "L'identifiant Propriétaire est obligatoire."},
      {"proprietaire", "12345", "Le code PIN doit comporter exactement 6 chiffres."},
      {"proprietaire", "12345a", "Le code PIN doit comporter exactement 6 chiffres."},
  };
  for (const auto& c : cas) {
    const auto compte = creer_compte_proprietaire(*t.store, c.identifiant, c.pin, t.structure(), iterations_test);
    ASSERT_FALSE(compte.ok());
    EXPECT_EQ(compte.message(), c.message);
  }
  ASSERT_TRUE(creer_compte_proprietaire(*t.store, "proprietaire", "123456", t.structure(), iterations_test).ok());
  const auto seconde = creer_compte_proprietaire(*t.store, "intrus", "000000", t.structure(), iterations_test);
  ASSERT_FALSE(seconde.ok());
  EXPECT_EQ(seconde.message(), "Un compte existe déjà sur cet appareil : l'initialisation est terminée.");
  EXPECT_EQ(lire_comptes(*t.store).valeur().size(), 1u);
  EXPECT_EQ(t.store->journal_recent().valeur().size(), 1u);
}

TEST(CodePin, OnlyTheAccountsOwnPinOpensItAndRevokedOrUnknownAccountsAreRefused) {
  ComptesDeTest t;
  const auto id = creer_compte_proprietaire(*t.store, "proprietaire", "123456", t.structure(), iterations_test)
                      .valeur()["id"]
                      .get<std::string>();
  EXPECT_TRUE(verifier_code_pin(*t.store, id, "123456", iterations_test, maintenant).valeur());
  EXPECT_FALSE(verifier_code_pin(*t.store, id, "123457", iterations_test, maintenant).valeur());
  EXPECT_EQ(verifier_code_pin(*t.store, id, "12345", iterations_test, maintenant).message(),
            "Saisissez votre code PIN personnel à 6 chiffres.");
  EXPECT_EQ(verifier_code_pin(*t.store, "inconnu", "123456", iterations_test, maintenant).message(),
            "Identifiant introuvable sur cet appareil.");
  t.store->connexion().executer("UPDATE comptes SET donnees = json_set(donnees, '$.actif', json('false'))");
  EXPECT_EQ(verifier_code_pin(*t.store, id, "123456", iterations_test, maintenant).message(),
            "Ce compte a été révoqué par le Propriétaire.");
}

TEST(CodePin, FromTheFifthWrongPinInARowTheAccountWaitsLongerEachTimeEvenAfterARestart) {
  ComptesDeTest t;
  const auto id = creer_compte_proprietaire(*t.store, "proprietaire", "123456", t.structure(), iterations_test)
                      .valeur()["id"]
                      .get<std::string>();
  long long instant = maintenant;
  const auto essayer = [&](const char* pin) { return verifier_code_pin(*t.store, id, pin, iterations_test, instant); };
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(essayer("000000").valeur()) << i;
  // Even the right PIN waits now: the wait is checked before any hash.
  EXPECT_EQ(essayer("123456").message(), "Trop de tentatives : réessayez dans 30 s.");
  instant += 29'001;
  EXPECT_EQ(essayer("123456").message(), "Trop de tentatives : réessayez dans 1 s.");
  instant += 999;
  EXPECT_FALSE(essayer("000000").valeur());
  EXPECT_EQ(essayer("123456").message(), "Trop de tentatives : réessayez dans 60 s.");

  // The count lives in the database: a new start of the application waits the same.
  t.store.reset();
  t.rouvrir();
  EXPECT_EQ(essayer("123456").message(), "Trop de tentatives : réessayez dans 60 s.");
  instant += 60'000;
  EXPECT_TRUE(essayer("123456").valeur());
  // A correct PIN starts the count again from nothing.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(essayer("000000").valeur());
  EXPECT_TRUE(essayer("123456").valeur());
}

TEST(Comptes, AreReadWithoutSaltsOrHashes) {
  ComptesDeTest t;
  ASSERT_TRUE(creer_compte_proprietaire(*t.store, "proprietaire", "123456", t.structure(), iterations_test).ok());
  const auto comptes = lire_comptes(*t.store).valeur();
  ASSERT_EQ(comptes.size(), 1u);
  EXPECT_FALSE(comptes[0].contains("sel_hex"));
  EXPECT_FALSE(comptes[0].contains("pin_hash_hex"));
  EXPECT_EQ(comptes[0]["role"], "proprietaire");
}

}  // namespace
}  // namespace zumrel::security
