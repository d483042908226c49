#include "lan/ecoute.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/client_tcp.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zumrel::lan {
namespace {

using namespace test;
using namespace std::chrono_literals;

Repondeur echo() {
  return [](const RequeteHttp& r, const std::string& client) {
    return reponse_http(200, type_texte, r.methode + " " + r.chemin + " " + r.corps + " de " + client);
  };
}

TEST(Ecoute, AnswersARequestSentOneByteAtATimeThenCloses) {
  Ecoute ecoute(echo());
  const auto port = ecoute.demarrer(port_libre());
  ASSERT_TRUE(port) << port.message();
  const int s = connecter(port.valeur());
  for (const char c : std::string("POST /api/wifi/login HTTP/1.1\r\nContent-Length: 2\r\n\r\nok")) {
    envoyer(s, std::string(1, c));
  }
  const std::string corps = "POST /api/wifi/login ok de 127.0.0.1";
  EXPECT_EQ(lire_tout(s), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(corps.size()) +
                              "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + corps);
}

TEST(Ecoute, AHeadOf65536BytesWithoutItsEndIsClosedUnanswered) {
  Ecoute ecoute(echo());
  const auto port = ecoute.demarrer(port_libre());
  ASSERT_TRUE(port) << port.message();
  const int s = connecter(port.valeur());
  envoyer(s, "GET / HTTP/1.1\r\nX: " + std::string(65536, 'a'));
  EXPECT_EQ(lire_tout(s), "");
}

TEST(Ecoute, BeyondSixtyFourConnectionsOneMoreIsClosedAndIdleOnesEndWithTheirTimeOut) {
  Ecoute ecoute(echo(), {}, 800);
  const auto port = ecoute.demarrer(port_libre());
  ASSERT_TRUE(port) << port.message();
  std::vector<int> inactives;
  for (std::size_t i = 0; i < connexions_simultanees_maximum; ++i) inactives.push_back(connecter(port.valeur()));
  for (int essai = 0; essai < 100 && ecoute.connexions() < connexions_simultanees_maximum; ++essai) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(ecoute.connexions(), connexions_simultanees_maximum);
  const int refusee = connecter(port.valeur());
  envoyer(refusee, "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(lire_tout(refusee), "");

  // Each idle one is closed at its time-out, without an answer; then requests are answered again.
  for (const int s : inactives) EXPECT_EQ(lire_tout(s), "");
  for (int essai = 0; essai < 100 && ecoute.connexions() > 0; ++essai) std::this_thread::sleep_for(20ms);
  const int s = connecter(port.valeur());
  envoyer(s, "GET /ensuite HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(lire_tout(s).ends_with("GET /ensuite  de 127.0.0.1"));
}

TEST(Ecoute, TenPortsTakenGiveASystemPortStartingTwiceKeepsItAndAStopFreesIt) {
  const std::uint16_t premier = port_libre();
  std::vector<int> occupes;
  for (std::uint16_t k = 0; k < 10; ++k) occupes.push_back(occuper(static_cast<std::uint16_t>(premier + k)));
  Ecoute ecoute(echo());
  const auto port = ecoute.demarrer(premier);
  ASSERT_TRUE(port) << port.message();
  EXPECT_TRUE(port.valeur() < premier || port.valeur() > premier + 9) << port.valeur();
  EXPECT_EQ(ecoute.demarrer(premier).valeur(), port.valeur());
  for (const int s : occupes) {
    if (s >= 0) ::close(s);
  }

  ecoute.arreter();
  EXPECT_FALSE(ecoute.en_marche());
  int libre = -1;
  for (int essai = 0; essai < 50 && libre < 0; ++essai) {
    libre = occuper(port.valeur());
    if (libre < 0) std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(libre, 0);
  ::close(libre);
  // Started again, it takes the first port of its range that is free.
  EXPECT_EQ(ecoute.demarrer(premier).valeur(), premier);
}

}  // namespace
}  // namespace zumrel::lan
