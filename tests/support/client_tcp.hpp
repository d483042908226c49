// Raw TCP on 127.0.0.1 for the LAN server's tests and benchmarks: a client that writes
// exactly the bytes given (no HTTP library to mend the framing) and reads until the
// server closes. A failure gives an empty answer, which every test checks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

namespace zumrel::test {

// A client socket connected to 127.0.0.1:port, with a read time-out. Another address of
// 127.0.0.0/8 given as `depuis` stands for another device on the Wi-Fi.
inline int connecter(std::uint16_t port, const char* depuis = nullptr) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (depuis != nullptr) {
    sockaddr_in locale{};
    locale.sin_family = AF_INET;
    ::inet_pton(AF_INET, depuis, &locale.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0) {
      ::close(s);
      return -1;
    }
  }
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &adresse.sin_addr);
  if (::connect(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    ::close(s);
    return -1;
  }
  timeval delai{10, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  return s;
}

inline bool envoyer(int s, const std::string& octets) {
  return ::send(s, octets.data(), octets.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(octets.size());
}

// Everything the server writes until it closes.
inline std::string lire_tout(int s) {
  std::string recu;
  char tampon[4096];
  for (;;) {
    const ssize_t n = ::recv(s, tampon, sizeof tampon, 0);
    if (n <= 0) break;
    recu.append(tampon, static_cast<std::size_t>(n));
  }
  ::close(s);
  return recu;
}

// A socket listening on 0.0.0.0:port, or -1 when the port is taken.
inline int occuper(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  adresse.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || ::listen(s, 1) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// A port the system would give now.
inline std::uint16_t port_libre() {
  const int s = occuper(0);
  sockaddr_in adresse{};
  socklen_t longueur = sizeof adresse;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &longueur);
  ::close(s);
  return ntohs(adresse.sin_port);
}

// One request on its own connection: the whole answer.
inline std::string echanger(std::uint16_t port, const std::string& requete, const char* depuis = nullptr) {
  const int s = connecter(port, depuis);
  if (s < 0) return {};
  envoyer(s, requete);
  return lire_tout(s);
}

// An answer taken apart: status code, headers (names as sent), body.
struct ReponseRecue {
  int code = 0;
  std::map<std::string, std::string> entetes;
  std::string corps;

  std::string entete(const std::string& nom) const {
    const auto trouve = entetes.find(nom);
    return trouve == entetes.end() ? std::string() : trouve->second;
  }
};

inline ReponseRecue analyser_reponse(const std::string& brute) {
  ReponseRecue reponse;
  const auto fin_tete = brute.find("\r\n\r\n");
  if (fin_tete == std::string::npos || brute.size() < 12) return reponse;
  reponse.code = std::stoi(brute.substr(9, 3));
  std::size_t ligne = brute.find("\r\n") + 2;
  while (ligne < fin_tete) {
    const auto fin = brute.find("\r\n", ligne);
    const auto deux_points = brute.find(": ", ligne);
    reponse.entetes[brute.substr(ligne, deux_points - ligne)] = brute.substr(deux_points + 2, fin - deux_points - 2);
    ligne = fin + 2;
  }
  reponse.corps = brute.substr(fin_tete + 4);
  return reponse;
}

// A gzip body as the client reads it (empty when it is not gzip).
inline std::string decompresser_gzip(const std::string& octets) {
  z_stream flux{};
  if (inflateInit2(&flux, 15 + 16) != Z_OK) return {};
  std::string sortie;
  char tampon[65536];
  flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
  flux.avail_in = static_cast<uInt>(octets.size());
  int etat = Z_OK;
  while (etat == Z_OK) {
    flux.next_out = reinterpret_cast<Bytef*>(tampon);
    flux.avail_out = sizeof tampon;
    etat = inflate(&flux, Z_NO_FLUSH);
    sortie.append(tampon, sizeof tampon - flux.avail_out);
  }
  inflateEnd(&flux);
  return etat == Z_STREAM_END ? sortie : std::string();
}

}  // namespace zumrel::test
