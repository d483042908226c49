#include "security/session.hpp"

#include <array>
#include <utility>

#include <gtest/gtest.h>

namespace zumrel::security {
namespace {

TEST(Permissions, EachRoleHasItsFlagsAndAnyOtherRoleReadsOnly) {
  const struct {
    const char* role;
    bool ecrire, supprimer, equipe, parametres, audit;
  } cas[] = {
      {"proprietaire", true, true, true, true, true},
      {"gestionnaire", true, true, false, false, true},
      {"operateur", true, false, false, false, false},
      {"lecteur", false, false, false, false, false},
      {"Proprietaire", false, false, false, false, false},
      {"", false, false, false, false, false},
  };
  for (const auto& c : cas) {
    const auto p = permissions_du_role(c.role);
    EXPECT_EQ((std::array{p.ecrire, p.supprimer, p.gerer_equipe, p.gerer_parametres, p.voir_audit}),
              (std::array{c.ecrire, c.supprimer, c.equipe, c.parametres, c.audit}))
        << c.role;
  }
}

TEST(AttentePin, NothingForFourWrongPinsThenThirtySecondsDoublingToFifteenMinutes) {
  const std::pair<long long, long long> cas[] = {{0, 0},      {4, 0},       {5, 30'000},  {6, 60'000},  {7, 120'000},
                                                 {8, 240'000}, {9, 480'000}, {10, 900'000}, {40, 900'000}};
  for (const auto& [echecs, attente] : cas) EXPECT_EQ(attente_apres_echecs_ms(echecs), attente) << echecs;
  EXPECT_EQ(message_attente(30'000), "Trop de tentatives : réessayez dans 30 s.");
  EXPECT_EQ(message_attente(1), "Trop de tentatives : réessayez dans 1 s.");
}

TEST(SessionHote, OpensWithAnAccountAndClosesOnLock) {
  SessionHote session;
  EXPECT_FALSE(session.courante());
  session.ouvrir({"id-1", "tresorier", "gestionnaire"});
  ASSERT_TRUE(session.courante());
  EXPECT_EQ(session.courante()->identifiant, "tresorier");
  session.fermer();
  EXPECT_FALSE(session.courante());
}

}  // namespace
}  // namespace zumrel::security
