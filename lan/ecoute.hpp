// The LAN server's listening: a socket on every IPv4 interface (port p to p + 9,
// else one the system picks), waited on by one thread that wakes at each
// connection and at least every 30 ms, so that a stop frees the port at once, and one thread per connection that reads one request,
// answers it and closes. At most 64 connections are handled at once: one more is
// closed at its arrival, so idle connections on an open Wi-Fi cannot exhaust the
// device; each is bounded by the 5 s read and write time-outs. A request's head is
// looked at before its body is read: a refusal that needs no body (too large, too
// many tries) is answered without reading it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/resultat.hpp"
#include "lan/http.hpp"

namespace zumrel::lan {

inline constexpr std::size_t connexions_simultanees_maximum = 64;
inline constexpr int delai_socket_ms = 5000;

// Answers one request: the whole answer's bytes (reponse_http), written as they are.
using Repondeur = std::function<std::string(const RequeteHttp& requete, const std::string& adresse_client)>;
// Given a request's head: the whole answer when it is refused there, else nothing.
using Admission = std::function<std::optional<std::string>(const RequeteHttp& tete, const std::string& adresse_client)>;
// A refused body is drained for at most this long, so that the client, still sending, reads the
// answer instead of a reset connection.
inline constexpr int vidange_maximale_ms = 1000;

class Ecoute {
 public:
  explicit Ecoute(Repondeur repondre, Admission admettre = {}, int delai_ms = delai_socket_ms);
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
  std::size_t connexions() const { return m_connexions; }

 private:
  void accepter(int socket);
  void servir(int connexion, std::string adresse);

  Repondeur m_repondre;
  Admission m_admettre;
  int m_delai_ms;
  std::atomic<bool> m_en_marche{false};
  std::atomic<std::uint16_t> m_port{0};
  std::atomic<std::size_t> m_connexions{0};
  std::thread m_fil;
  std::mutex m_verrou;
  std::condition_variable m_fin_connexion;
};

// The address announced on the local network: the first IPv4 address the system would
// use to reach the usual routers (UDP "connect", no packet sent), not loopback nor
// link-local; "127.0.0.1" when there is none.
std::string adresse_locale();

}  // namespace zumrel::lan
