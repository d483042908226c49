#include "lan/wifi_runtime.hpp"

#include <gtest/gtest.h>

namespace zumrel::lan {
namespace {

using nlohmann::json;

constexpr std::uint64_t maintenant = 1'780'000'000'000;

TEST(SessionValide, NeedsNoRevocationAFutureExpiryAndRecentActivity) {
  const struct {
    json session;
    bool valide;
  } cas[] = {
      {{{"expire_le_ms", maintenant + 1}, {"derniere_activite_ms", maintenant}}, true},
      {{{"expire_le_ms", maintenant + 1}, {"derniere_activite_ms", maintenant - 300'000}}, true},
      {{{"expire_le_ms", maintenant + 1}, {"derniere_activite_ms", maintenant - 300'001}}, false},
      {{{"expire_le_ms", maintenant + 1}, {"derniere_activite_ms", maintenant + 60'000}}, true},
      {{{"expire_le_ms", maintenant}, {"derniere_activite_ms", maintenant}}, false},
      {{{"expire_le_ms", maintenant + 1}, {"derniere_activite_ms", maintenant}, {"revoquee", true}}, false},
      {{{"expire_le_ms", -5}, {"derniere_activite_ms", maintenant}}, false},
      {{{"expire_le_ms", "demain"}, {"derniere_activite_ms", maintenant}}, false},
      {{{"expire_le_ms", maintenant + 1}}, false},
      {json::array(), false},
  };
  for (const auto& c : cas) EXPECT_EQ(session_valide(c.session, maintenant), c.valide) << c.session.dump();
}

TEST(DocumentStatut, ShowsTheBaseUrlAndOnlyValidSessionsWhileRunning) {
  WifiRuntime runtime;
  runtime.etat.adresse = "192.168.1.20";
  runtime.etat.port = 47821;
  runtime.etat.revision = 7;
  runtime.etat.sessions = json::array({
      {{"token", "a"}, {"expire_le_ms", maintenant + 1000}, {"derniere_activite_ms", maintenant}},
      {{"token", "b"}, {"expire_le_ms", maintenant + 1000}, {"derniere_activite_ms", maintenant}, {"revoquee", true}},
  });
  runtime.en_marche = true;
  const auto statut = document_statut(runtime, maintenant);
  EXPECT_EQ(statut.dump(),
            R"({"actif":true,"ip":"192.168.1.20","port":47821,"url_base":"http://192.168.1.20:47821",)"
            R"("sessions":[{"derniere_activite_ms":1780000000000,"expire_le_ms":1780000001000,"token":"a"}],)"
            R"("revision":7})");
  runtime.en_marche = false;
  EXPECT_EQ(document_statut(runtime, maintenant)["url_base"], "");
}

}  // namespace
}  // namespace zumrel::lan
