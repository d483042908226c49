#include "lan/ecoute.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zumrel::lan {

namespace {

std::string texte_erreur(int code) { return std::strerror(code); }

int ecouter_sur(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  const int oui = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  adresse.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || ::listen(s, 128) != 0) {
    const int code = errno;
    ::close(s);
    errno = code;
    return -1;
  }
  return s;
}

void delais(int socket, int delai_ms) {
  timeval delai{delai_ms / 1000, (delai_ms % 1000) * 1000};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
}

void ecrire_tout(int socket, const std::string& octets) {
  std::size_t ecrits = 0;
  while (ecrits < octets.size()) {
    const ssize_t n = ::send(socket, octets.data() + ecrits, octets.size() - ecrits, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    ecrits += static_cast<std::size_t>(n);
  }
}

// After a refusal: what the client still sends is read and thrown away for a moment, since
// closing with unread bytes resets the connection, and the client could lose the answer.
void vidanger(int socket, const LectureHttp& lire) {
  ::shutdown(socket, SHUT_WR);
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(vidange_maximale_ms);
  char tampon[taille_lecture_http];
  while (std::chrono::steady_clock::now() < fin && lire(tampon, sizeof tampon) > 0) {
  }
}

}  // namespace

Ecoute::Ecoute(Repondeur repondre, Admission admettre, int delai_ms, int delai_entete)
    : m_repondre(std::move(repondre)),
      m_admettre(std::move(admettre)),
      m_delai_ms(delai_ms),
      m_delai_entete_ms(delai_entete) {}

Ecoute::~Ecoute() {
  arreter();
  std::unique_lock verrou(m_verrou);
  m_fin_connexion.wait(verrou, [this] { return m_ouvertes.empty(); });
}

std::size_t Ecoute::connexions() const {
  std::lock_guard garde(m_verrou);
  return static_cast<std::size_t>(
      std::count_if(m_ouvertes.begin(), m_ouvertes.end(), [](const auto& paire) { return paire.second.socket >= 0; }));
}

Resultat<std::uint16_t> Ecoute::demarrer(std::uint16_t port) {
  if (m_en_marche) return m_port.load();
  if (m_fil.joinable()) m_fil.join();  // the former accept loop, stopped
  const std::uint16_t premier = port == 0 ? 47820 : port;
  int s = -1;
  for (unsigned p = premier; s < 0 && p <= 65535u && p < premier + 10u; ++p) s = ecouter_sur(static_cast<std::uint16_t>(p));
  if (s < 0) s = ecouter_sur(0);
  if (s < 0) return erreur("Impossible d'ouvrir le port Wi-Fi local : " + texte_erreur(errno));
  sockaddr_in adresse{};
  socklen_t longueur = sizeof adresse;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &longueur) != 0) {
    const int code = errno;
    ::close(s);
    return erreur("Adresse locale indisponible : " + texte_erreur(code));
  }
  const int drapeaux = ::fcntl(s, F_GETFL, 0);
  if (drapeaux < 0 || ::fcntl(s, F_SETFL, drapeaux | O_NONBLOCK) != 0) {
    const int code = errno;
    ::close(s);
    return erreur("Configuration socket impossible : " + texte_erreur(code));
  }
  m_port = ntohs(adresse.sin_port);
  m_en_marche = true;
  m_fil = std::thread([this, s] { accepter(s); });
  return m_port.load();
}

void Ecoute::arreter() {
  m_en_marche = false;
  if (m_fil.joinable()) m_fil.join();
}

void Ecoute::accepter(int socket) {
  while (m_en_marche) {
    sockaddr_in client{};
    socklen_t longueur = sizeof client;
    const int connexion = ::accept4(socket, reinterpret_cast<sockaddr*>(&client), &longueur, SOCK_CLOEXEC);
    if (connexion < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Woken by the next connection at once, or after 30 ms to see a stop.
        pollfd attente{socket, POLLIN, 0};
        ::poll(&attente, 1, 30);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
      }
      continue;
    }
    char texte[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &client.sin_addr, texte, sizeof texte);
    std::string adresse(texte);
    std::uint64_t numero = 0;
    {
      std::lock_guard garde(m_verrou);
      if (!faire_place(adresse)) {
        ::close(connexion);
        continue;
      }
      numero = ++m_arrivees;
      m_ouvertes.emplace(numero, Ouverte{connexion, adresse, true});
    }
    try {
      std::thread([this, numero, connexion, adresse = std::move(adresse)] { servir(numero, connexion, adresse); })
          .detach();
    } catch (const std::exception&) {
      // No thread to be had: this connection is dropped, the next ones are served.
      std::lock_guard garde(m_verrou);
      m_ouvertes.erase(numero);
      ::close(connexion);
    }
  }
  ::close(socket);
}

bool Ecoute::faire_place(const std::string& adresse) {
  const auto de_cette_adresse = std::count_if(m_ouvertes.begin(), m_ouvertes.end(),
                                              [&](const auto& paire) { return paire.second.adresse == adresse; });
  if (adresse != adresse_de_l_appareil &&
      static_cast<std::size_t>(de_cette_adresse) >= connexions_par_adresse_maximum) {
    return false;
  }
  // Places held by connections already closed for a newcomer do not count: they are ending.
  const auto actives = std::count_if(m_ouvertes.begin(), m_ouvertes.end(),
                                     [](const auto& paire) { return paire.second.socket >= 0; });
  if (static_cast<std::size_t>(actives) < connexions_simultanees_maximum) return true;
  const auto plus_ancienne = std::find_if(m_ouvertes.begin(), m_ouvertes.end(), [](const auto& paire) {
    return paire.second.attend_entete && paire.second.socket >= 0;
  });
  if (plus_ancienne == m_ouvertes.end()) return false;
  // Its thread's read ends at once; the thread closes the socket and leaves.
  ::shutdown(plus_ancienne->second.socket, SHUT_RDWR);
  plus_ancienne->second.socket = -1;
  return true;
}

void Ecoute::entete_lue(std::uint64_t numero) {
  std::lock_guard garde(m_verrou);
  const auto trouvee = m_ouvertes.find(numero);
  if (trouvee != m_ouvertes.end()) trouvee->second.attend_entete = false;
}

void Ecoute::servir(std::uint64_t numero, int connexion, std::string adresse) {
  delais(connexion, m_delai_ms);
  // The head as a whole within its delay, whatever the pace of its bytes; what follows, read by read.
  const auto limite_entete = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_delai_entete_ms);
  bool dans_entete = true;
  const LectureHttp lire = [&](char* tampon, std::size_t taille) -> long {
    if (dans_entete) {
      pollfd attente{connexion, POLLIN, 0};
      for (;;) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite_entete -
                                                                                 std::chrono::steady_clock::now());
        if (reste.count() <= 0) return -1;
        const int pret = ::poll(&attente, 1, static_cast<int>(reste.count()));
        if (pret > 0) break;
        if (pret == 0 || errno != EINTR) return -1;
      }
    }
    for (;;) {
      const ssize_t n = ::recv(connexion, tampon, taille, 0);
      if (n < 0 && errno == EINTR) continue;
      return static_cast<long>(n);
    }
  };
  auto requete = lire_entete_http(lire);
  dans_entete = false;
  if (requete) {
    entete_lue(numero);
    if (auto refus = m_admettre ? m_admettre(*requete, adresse) : std::nullopt) {
      ecrire_tout(connexion, *refus);
      vidanger(connexion, lire);
    } else {
      lire_corps_http(*requete, lire);
      ecrire_tout(connexion, m_repondre(*requete, adresse));
    }
  }
  {
    // Told while the lock is held: once it is left, the listening may be gone.
    std::lock_guard verrou(m_verrou);
    m_ouvertes.erase(numero);
    m_fin_connexion.notify_all();
  }
  ::close(connexion);
}

std::string adresse_locale() {
  static constexpr const char* cibles[] = {"192.168.1.1", "192.168.0.1", "192.168.137.1", "192.168.43.1",
                                           "10.0.0.1",    "172.16.0.1",  "8.8.8.8"};
  for (const char* cible : cibles) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) continue;
    sockaddr_in distante{};
    distante.sin_family = AF_INET;
    distante.sin_port = htons(80);
    ::inet_pton(AF_INET, cible, &distante.sin_addr);
    sockaddr_in locale{};
    socklen_t longueur = sizeof locale;
    // "connect" on UDP sends nothing: the system only picks the outgoing interface.
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&distante), sizeof distante) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&locale), &longueur) == 0;
    ::close(s);
    if (!ok) continue;
    const std::uint32_t hote = ntohl(locale.sin_addr.s_addr);
    const bool exclue = hote == 0 || (hote >> 24) == 127 || (hote >> 16) == ((169u << 8) | 254u);
    if (exclue) continue;
    char texte[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &locale.sin_addr, texte, sizeof texte);
    return texte;
  }
  return "127.0.0.1";
}

}  // namespace zumrel::lan
