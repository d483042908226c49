/*
 * Drives a real Ecoute over loopback sockets and judges it from the client's side: bytes received,
 * closures and elapsed time. The echo responder repeats the parsed request and the client's
 * address, so an answer shows which request was served and from where. Other 127.x.x.x source
 * addresses play the part of separate devices, because the limit by address does not apply to
 * 127.0.0.1. Connections are handled on other threads, so the tests poll connexions() or a port
 * within a bounded time before they assert.
 */
#include "lan/ecoute.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/client_tcp.hpp"

#include <atomic>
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
  // The head and the body can reach the server in many separate reads, so the blank line may be
  // split between two of them and "ok" may come after the head is parsed.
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
  // 19 bytes come before the letters, so 65555 bytes arrive with no blank line among them.
  envoyer(s, "GET / HTTP/1.1\r\nX: " + std::string(65536, 'a'));
  EXPECT_EQ(lire_tout(s), "");
}

// Until the listening handles `nombre` connections (they are counted once their thread runs).
// `fermee` was closed by the listening without an answer; `gardee`, from `adresse` and held
// meanwhile, is still answered a request for `chemin`.
void fermee_et_gardee(int fermee, int gardee, const std::string& chemin, const std::string& adresse) {
  // Read first: the closure must happen while `gardee` still holds its place. Answering `gardee`
  // earlier would free that place and prove nothing.
  EXPECT_EQ(lire_tout(fermee), "");
  envoyer(gardee, "GET " + chemin + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(lire_tout(gardee).ends_with("GET " + chemin + "  de " + adresse));
}

// Polls for at most 200 x 10 ms = 2 s. A failed ASSERT leaves only this helper; the calling test
// goes on.
void attendre_connexions(const Ecoute& ecoute, std::size_t nombre) {
  for (int essai = 0; essai < 200 && ecoute.connexions() != nombre; ++essai) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(ecoute.connexions(), nombre);
}

// A request from `depuis`: how long until its answer came, and whether it was answered.
std::pair<std::chrono::milliseconds, bool> demander(std::uint16_t port, const char* depuis) {
  // Started before the connection is opened, so the time covers the wait for a place as well as
  // the answer.
  const auto debut = std::chrono::steady_clock::now();
  const auto reponse = echanger(port, "GET /telephone HTTP/1.1\r\n\r\n", depuis);
  return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut),
          reponse.ends_with(std::string("GET /telephone  de ") + depuis)};
}

TEST(Ecoute, TwoHundredIdleConnectionsLeaveAPhoneAnsweredAtOnceAndTheNinthFromOneAddressIsClosed) {
  Ecoute ecoute(echo());
  const auto port = ecoute.demarrer(port_libre());
  ASSERT_TRUE(port) << port.message();
  std::vector<int> inactives;
  for (int i = 0; i < 200; ++i) inactives.push_back(connecter(port.valeur(), "127.0.0.1"));
  attendre_connexions(ecoute, connexions_simultanees_maximum);
  const auto [duree, repondu] = demander(port.valeur(), "127.0.0.2");
  EXPECT_TRUE(repondu);
  EXPECT_LT(duree, 1s);
  for (const int s : inactives) ::close(s);

  // A device on the Wi-Fi: eight idle connections are held, the ninth is closed at its arrival.
  std::vector<int> voisines;
  // The bound is inclusive: nine connections, of which voisines[8] is the one too many.
  for (std::size_t i = 0; i <= connexions_par_adresse_maximum; ++i) voisines.push_back(connecter(port.valeur(), "127.0.0.5"));
  fermee_et_gardee(voisines.back(), voisines[0], "/toujours", "127.0.0.5");
  for (std::size_t i = 1; i + 1 < voisines.size(); ++i) ::close(voisines[i]);
}

TEST(Ecoute, WhenEveryPlaceIsTakenTheConnectionWaitingLongestForItsHeadMakesRoom) {
  Ecoute ecoute(echo());
  const auto port = ecoute.demarrer(port_libre());
  ASSERT_TRUE(port) << port.message();
  // Twelve addresses of eight idle connections: every place taken.
  std::vector<int> inactives;
  std::vector<std::string> adresses;
  for (int a = 0; a < 12; ++a) adresses.push_back("127.0.2." + std::to_string(a + 1));
  for (std::size_t i = 0; i < connexions_simultanees_maximum; ++i) {
    inactives.push_back(connecter(port.valeur(), adresses[i / connexions_par_adresse_maximum].c_str()));
    // Waiting until each one is counted before opening the next fixes the order of arrival, so
    // inactives[0] is the oldest.
    attendre_connexions(ecoute, i + 1);
  }

  const auto [duree, repondu] = demander(port.valeur(), "127.0.0.3");
  EXPECT_TRUE(repondu);
  EXPECT_LT(duree, 1s);
  // The oldest made room, unanswered; the next one still waits.
  fermee_et_gardee(inactives[0], inactives[1], "/patiente", "127.0.2.1");
  for (std::size_t i = 2; i < inactives.size(); ++i) ::close(inactives[i]);
}

TEST(Ecoute, AHeadTrickledAByteASecondIsClosedTenSecondsAfterItsConnection) {
  Ecoute ecoute(echo());
  const auto port = ecoute.demarrer(port_libre());
  ASSERT_TRUE(port) << port.message();
  const int s = connecter(port.valeur());
  // Longer than the 10 s allowed for the head, so that recv ends through the server's closure and
  // not through this time-out.
  timeval delai{20, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  const auto debut = std::chrono::steady_clock::now();
  std::atomic<bool> ferme{false};
  std::thread goutte([&] {
    // 80 bytes at one a second, with no blank line. Each comes well within the 5 s socket
    // time-out, so only a limit on the whole head can end this.
    for (const char c : std::string("GET /lentement HTTP/1.1\r\nX-Remplissage: ") + std::string(40, 'a')) {
      if (ferme || !envoyer(s, std::string(1, c))) return;
      std::this_thread::sleep_for(1s);
    }
  });
  char octet;
  const auto lu = ::recv(s, &octet, 1, 0);
  const auto duree = std::chrono::steady_clock::now() - debut;
  // Set before the join, or the thread could go on sending for more than a minute. The socket is
  // closed after the join, so the thread never writes to a closed descriptor.
  ferme = true;
  goutte.join();
  ::close(s);
  // Closed (a byte sent meanwhile may turn the close into a reset), unanswered.
  EXPECT_LE(lu, 0);
  // The clock starts after the connection is made, so the measured time may fall slightly short of
  // 10 s.
  EXPECT_GE(duree, std::chrono::milliseconds(delai_entete_ms - 100));
  EXPECT_LT(duree, std::chrono::milliseconds(delai_entete_ms + 1500));
}

TEST(Ecoute, TenPortsTakenGiveASystemPortStartingTwiceKeepsItAndAStopFreesIt) {
  const std::uint16_t premier = port_libre();
  std::vector<int> occupes;
  // A negative result means that the port could not be taken here; the clean-up below skips it.
  for (std::uint16_t k = 0; k < 10; ++k) occupes.push_back(occuper(static_cast<std::uint16_t>(premier + k)));
  Ecoute ecoute(echo());
  const auto port = ecoute.demarrer(premier);
  ASSERT_TRUE(port) << port.message();
  EXPECT_TRUE(port.valeur() < premier || port.valeur() > premier + 9) << port.valeur();
  // The port already held is returned, although `premier` is asked for again.
  EXPECT_EQ(ecoute.demarrer(premier).valeur(), port.valeur());
  for (const int s : occupes) {
    if (s >= 0) ::close(s);
  }

  ecoute.arreter();
  EXPECT_FALSE(ecoute.en_marche());
  int libre = -1;
  // The listening thread may need about 30 ms to let go of the port, so taking it is tried for up
  // to half a second.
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
