// The LAN server's listening: a socket on every IPv4 interface (port p to p + 9,
// else one the system picks), waited on by one thread that wakes at each
// connection and at least every 30 ms, so that a stop frees the port at once, and one
// thread per connection that reads one request, answers it and closes.
//
// An open Wi-Fi must not be able to lock the phones out. At most 96 connections are
// handled at once (30 phones each holding a request of the changes feed, with room for
// their other requests), and at most 8 from one address: the ninth is closed at its
// arrival. The device's own 127.0.0.1, which no phone on the Wi-Fi can have, is not
// limited by address. A request's whole head must arrive within 10 s of the connection.
// When every place is taken, the connection that has waited longest for its head is
// closed to make room for the newcomer; only when none is waiting for its head is the
// newcomer closed. Reads and writes after the head have 5 s time-outs. A request's head
// is looked at before its body is read: a refusal that needs no body (too large, too many
// tries) is answered without reading it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/resultat.hpp"
#include "lan/http.hpp"

namespace zumrel::lan {

inline constexpr std::size_t connexions_simultanees_maximum = 96;
inline constexpr std::size_t connexions_par_adresse_maximum = 8;
inline constexpr std::string_view adresse_de_l_appareil = "127.0.0.1";
inline constexpr int delai_socket_ms = 5000;
inline constexpr int delai_entete_ms = 10000;

// Answers one request: the whole answer's bytes (reponse_http), written as they are.
using Repondeur = std::function<std::string(const RequeteHttp& requete, const std::string& adresse_client)>;
// Given a request's head: the whole answer when it is refused there, else nothing.
using Admission = std::function<std::optional<std::string>(const RequeteHttp& tete, const std::string& adresse_client)>;
// A refused body is drained for at most this long, so that the client, still sending, reads the
// answer instead of a reset connection.
inline constexpr int vidange_maximale_ms = 1000;

class Ecoute {
 public:
  explicit Ecoute(Repondeur repondre, Admission admettre = {}, int delai_ms = delai_socket_ms,
                  int delai_entete = delai_entete_ms);
  ~Ecoute();  // stops and waits for the connections in progress
  Ecoute(const Ecoute&) = delete;
  Ecoute& operator=(const Ecoute&) = delete;

  // Listens on `port` (47820 when 0) to port + 9, else on a port the system picks: the
  // port obtained. Already listening: the same port. Fails with the Part's French messages.
  Resultat<std::uint16_t> demarrer(std::uint16_t port);
  // Stops accepting; the port is free again within about 30 ms. Connections in progress finish.
  void arreter();
  bool en_marche() const { return m_en_marche; }
  std::uint16_t port() const { return m_port; }
  // Connections being handled now.
  std::size_t connexions() const;

 private:
  struct Ouverte {
    int socket = -1;
    std::string adresse;
    bool attend_entete = true;
  };

  void accepter(int socket);
  // Whether the newcomer from `adresse` may have a place (one waiting for its head may be
  // closed for it), with m_verrou held.
  bool faire_place(const std::string& adresse);
  void servir(std::uint64_t numero, int connexion, std::string adresse);
  void entete_lue(std::uint64_t numero);

  Repondeur m_repondre;
  Admission m_admettre;
  int m_delai_ms;
  int m_delai_entete_ms;
  std::atomic<bool> m_en_marche{false};
  std::atomic<std::uint16_t> m_port{0};
  std::thread m_fil;
  mutable std::mutex m_verrou;
  // By arrival: the oldest first. A connection leaves it before its socket is closed, so that a
  // socket found here is still this connection's.
  std::map<std::uint64_t, Ouverte> m_ouvertes;
  std::uint64_t m_arrivees = 0;
  std::condition_variable m_fin_connexion;
};

// The address announced on the local network: the first IPv4 address the system would
// use to reach the usual routers (UDP "connect", no packet sent), not loopback nor
// link-local; "127.0.0.1" when there is none.
std::string adresse_locale();

}  // namespace zumrel::lan
