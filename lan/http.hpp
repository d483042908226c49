// The LAN server's HTTP, exactly as phones speak it: one request per
// connection, read in 4 096-byte chunks until the blank line (at most 65 535
// bytes of head), then (once the server has looked at the head) a body up to
// its Content-Length capped at 4 MiB, one answer
// with a fixed head, then the connection closes. Pure functions over a reader,
// so that the framing is tested without sockets; callable from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zumrel::lan {

inline constexpr std::size_t taille_lecture_http = 4096;
inline constexpr std::size_t entete_http_maximum = 65535;
inline constexpr std::size_t corps_http_maximum = 4 * 1024 * 1024;

struct RequeteHttp {
  std::string methode;
  std::string chemin;  // percent-decoded, before the first "?"
  std::string requete;  // after the first "?", as sent
  std::map<std::string, std::string> entetes;  // names in lower case, values trimmed
  std::string jeton;  // from "Authorization: Bearer …", empty when absent
  std::size_t longueur_annoncee = 0;  // Content-Length as announced (saturating)
  std::string corps;  // at most the announced length and 4 MiB
};

// Reads at most `taille` bytes into `tampon`: the number read, 0 at the end of the
// stream, a negative number on a failure (a time-out included).
using LectureHttp = std::function<long(char* tampon, std::size_t taille)>;

// The request's head, with in `corps` whatever of the body came in the same reads; or
// nothing when the connection ends or fails before the head is whole, or when the head
// passes 65 535 bytes: the connection is then closed without an answer.
std::optional<RequeteHttp> lire_entete_http(const LectureHttp& lire);

// Reads the rest of the body, up to its announced length capped at 4 MiB. A body cut
// short is what arrived.
void lire_corps_http(RequeteHttp& requete, const LectureHttp& lire);

// The head, then the body.
std::optional<RequeteHttp> lire_requete_http(const LectureHttp& lire);

// "%" and two hexadecimal digits give that byte, "+" a space; any other "%" stays.
std::string decoder_pourcent(std::string_view texte);

// The value of `cle` in a query ("a=1&b=2"), percent-decoded; nothing when absent.
std::optional<std::string> valeur_requete(std::string_view requete, std::string_view cle);

// The whole answer: status line, the fixed headers (with `entetes`, whole lines, after the
// length), a blank line, the body.
std::string reponse_http(int code, std::string_view type, std::string_view corps, std::string_view entetes = {});

// Whether the client takes gzip-compressed answers: "gzip" among its Accept-Encoding, not at q=0.
bool accepte_gzip(const RequeteHttp& requete);
// Answers shorter than this are sent as they are: compressing them saves less than it costs.
inline constexpr std::size_t compression_minimale = 1024;
// `octets` in the gzip format, or nothing when zlib fails.
std::optional<std::string> compresser_gzip(std::string_view octets);

inline constexpr std::string_view type_json = "application/json; charset=utf-8";
inline constexpr std::string_view type_texte = "text/plain";

// Static files: the start page for "/", "/rejoindre-equipe[/…]" and every path whose
// last segment has no "."; otherwise the file name (leading "/" removed), or nothing
// for a path holding "..".
struct CibleStatique {
  bool page_de_depart = false;
  std::string fichier;
};
std::optional<CibleStatique> cible_statique(std::string_view chemin);

// The media type of a file by the lower-cased ending of its name.
std::string_view type_media(std::string_view nom);

// The start page with its marker: the first "</head>" becomes the meta element
// followed by "</head>"; a page without "</head>" gets the element in front.
std::string page_avec_marqueur(std::string_view page);

}  // namespace zumrel::lan
