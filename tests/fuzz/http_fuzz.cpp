// The LAN server's HTTP framing: a request's head and body from any bytes, delivered
// in reads of any size, then the query and path readers the routes use.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lan/http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  // The first byte chooses how many bytes each read hands over (1 to 256, or a whole chunk).
  const std::size_t pas = donnees[0] == 0 ? zumrel::lan::taille_lecture_http : donnees[0];
  const std::string_view octets(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
  std::size_t position = 0;
  const zumrel::lan::LectureHttp lire = [&](char* tampon, std::size_t place) -> long {
    if (position >= octets.size()) return 0;
    const std::size_t n = std::min({place, pas, octets.size() - position});
    std::memcpy(tampon, octets.data() + position, n);
    position += n;
    return static_cast<long>(n);
  };
  auto requete = zumrel::lan::lire_entete_http(lire);
  if (!requete) return 0;
  zumrel::lan::lire_corps_http(*requete, lire);
  if (requete->corps.size() > requete->longueur_annoncee || requete->corps.size() > zumrel::lan::corps_http_maximum) {
    __builtin_trap();
  }
  (void)zumrel::lan::valeur_requete(requete->requete, "identifiant");
  (void)zumrel::lan::cible_statique(requete->chemin);
  (void)zumrel::lan::type_media(requete->chemin);
  return 0;
}
