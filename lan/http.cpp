/*
 * Turns the bytes given by a caller's read function into a request, and builds whole answers as
 * strings, without touching a socket. A request is read in two steps, in this order:
 * lire_entete_http stops at the blank line and keeps any body bytes that came with it, then
 * lire_corps_http completes the body. Between the two, the caller can refuse a request from its
 * head alone. The announced length is kept as received while the body read is capped, so an
 * oversized request can still be recognised. The other functions share no state: they decode
 * queries, choose static files, compress answers and prepare pages.
 */
#include "lan/http.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <vector>

#include <zlib.h>

#include "core/hex.hpp"

namespace zumrel::lan {

namespace {

// The result is a view into the caller's text, which must outlive it. The casts matter:
// std::isspace is undefined for a negative char.
std::string_view rogner(std::string_view texte) {
  while (!texte.empty() && std::isspace(static_cast<unsigned char>(texte.front()))) texte.remove_prefix(1);
  while (!texte.empty() && std::isspace(static_cast<unsigned char>(texte.back()))) texte.remove_suffix(1);
  return texte;
}

// Header names are stored through this, so lookups in `entetes` must use lower case, as
// accepte_gzip does.
std::string en_minuscules(std::string_view texte) {
  std::string resultat(texte);
  for (auto& c : resultat) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return resultat;
}

// Decimal digits with an optional leading "+"; anything else is 0. Past what a size
// holds, the largest size.
std::size_t longueur_contenu(std::string_view valeur) {
  if (!valeur.empty() && valeur.front() == '+') valeur.remove_prefix(1);
  if (valeur.empty()) return 0;
  constexpr std::size_t plafond = std::numeric_limits<std::size_t>::max();
  std::size_t longueur = 0;
  for (const char c : valeur) {
    // One wrong character cancels the whole value: "12a" and "-1" give 0, not 12 or 1.
    if (c < '0' || c > '9') return 0;
    const auto chiffre = static_cast<std::size_t>(c - '0');
    // The test is made before multiplying, so nothing wraps around. With 64 bits,
    // 18446744073709551616 reaches 1844674407370955161 before its last digit 6, above the limit of
    // 1844674407370955160, and becomes the largest size. Further digits leave it there.
    longueur = longueur > (plafond - chiffre) / 10 ? plafond : longueur * 10 + chiffre;
  }
  return longueur;
}

// Limits what is kept in memory, whatever the client announces; longueur_annoncee itself is not
// changed.
std::size_t corps_attendu(const RequeteHttp& requete) {
  return std::min(requete.longueur_annoncee, corps_http_maximum);
}

// Runs of spaces count as one separator and give no empty word. The words are views into `ligne`.
std::vector<std::string_view> mots(std::string_view ligne) {
  std::vector<std::string_view> trouves;
  std::size_t i = 0;
  while (i < ligne.size()) {
    while (i < ligne.size() && std::isspace(static_cast<unsigned char>(ligne[i]))) ++i;
    const std::size_t debut = i;
    while (i < ligne.size() && !std::isspace(static_cast<unsigned char>(ligne[i]))) ++i;
    if (i > debut) trouves.push_back(ligne.substr(debut, i - debut));
  }
  return trouves;
}

// `bloc` is the head without its final blank line. `debut` holds the position of the line feed
// before the next header line, so that line starts at debut + 1.
void lire_entetes(std::string_view bloc, RequeteHttp& requete) {
  std::size_t debut = bloc.find('\n');
  std::string_view ligne_requete = bloc.substr(0, debut);
  if (!ligne_requete.empty() && ligne_requete.back() == '\r') ligne_requete.remove_suffix(1);
  const auto parties = mots(ligne_requete);
  if (!parties.empty()) requete.methode = std::string(parties[0]);
  const std::string_view cible = parties.size() > 1 ? parties[1] : std::string_view();
  const std::size_t question = cible.find('?');
  // The path is decoded here but the query is kept encoded: a decoded "&" or "=" inside a value
  // would be taken for a separator. valeur_requete decodes after cutting.
  requete.chemin = decoder_pourcent(cible.substr(0, question));
  if (question != std::string_view::npos) requete.requete = std::string(cible.substr(question + 1));

  while (debut != std::string_view::npos && debut < bloc.size()) {
    const std::size_t fin = bloc.find('\n', debut + 1);
    const std::string_view ligne = bloc.substr(debut + 1, fin == std::string_view::npos ? std::string_view::npos : fin - debut - 1);
    // Moved forward before the line is examined, so that skipping a line without a colon cannot
    // loop forever.
    debut = fin;
    const std::size_t deux_points = ligne.find(':');
    if (deux_points == std::string_view::npos) continue;
    const std::string nom = en_minuscules(rogner(ligne.substr(0, deux_points)));
    const std::string_view valeur = rogner(ligne.substr(deux_points + 1));
    // When a header is repeated, the last value replaces the earlier ones.
    requete.entetes[nom] = std::string(valeur);
    // A value of "Bearer " alone has lost its last space in rogner, so it no longer matches and
    // sets no token.
    if (nom == "authorization" && valeur.size() > 6 &&
        (valeur.starts_with("Bearer ") || valeur.starts_with("bearer "))) {
      requete.jeton = std::string(rogner(valeur.substr(7)));
    } else if (nom == "content-length") {
      requete.longueur_annoncee = longueur_contenu(valeur);
    }
  }
}

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_valide(std::string_view texte) {
  std::string sortie;
  sortie.reserve(texte.size());
  std::size_t i = 0;
  while (i < texte.size()) {
    const auto octet = static_cast<unsigned char>(texte[i]);
    // The leading byte gives the length: 110xxxxx for 2, 1110xxxx for 3, 11110xxx for 4. A
    // continuation byte, or one from 0xF8 up, gives 0 and is invalid.
    std::size_t longueur = octet < 0x80 ? 1 : (octet >> 5) == 0x6 ? 2 : (octet >> 4) == 0xE ? 3 : (octet >> 3) == 0x1E ? 4 : 0;
    // Also rejects a sequence cut off by the end of the text, before the loop below could read
    // past it.
    bool valide = longueur > 0 && i + longueur <= texte.size();
    for (std::size_t k = 1; valide && k < longueur; ++k) valide = (static_cast<unsigned char>(texte[i + k]) & 0xC0) == 0x80;
    if (valide && longueur > 1) {
      // No overlong form, no surrogate, nothing beyond U+10FFFF.
      std::uint32_t point = octet & (0x7F >> longueur);
      for (std::size_t k = 1; k < longueur; ++k) point = (point << 6) | (static_cast<unsigned char>(texte[i + k]) & 0x3F);
      // The smallest code point each length may carry. C0 AF decodes to 0x2F, which is below 0x80
      // for two bytes, so it is refused.
      const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
      valide = point >= minimum[longueur] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
    }
    if (valide) {
      sortie.append(texte.substr(i, longueur));
      i += longueur;
    } else {
      sortie += "\xEF\xBF\xBD";
      // Only one byte is skipped, so that a valid character after a broken start is kept: C3
      // followed by "A" gives U+FFFD, then "A".
      ++i;
    }
  }
  return sortie;
}

}  // namespace

// Returns nothing when the read function reports an end or an error before the blank line, or when
// the head grows too large.
std::optional<RequeteHttp> lire_entete_http(const LectureHttp& lire) {
  std::string recu;
  std::size_t fin_entete = std::string::npos;
  char tampon[taille_lecture_http];
  while (fin_entete == std::string::npos) {
    const long lus = lire(tampon, sizeof tampon);
    if (lus <= 0) return std::nullopt;
    // Only the new bytes and the three before them can complete the blank line.
    const std::size_t depuis = recu.size() >= 3 ? recu.size() - 3 : 0;
    recu.append(tampon, static_cast<std::size_t>(lus));
    fin_entete = recu.find("\r\n\r\n", depuis);
    // Checked after each read, so `recu` never exceeds the maximum by more than one read.
    if (fin_entete == std::string::npos && recu.size() > entete_http_maximum) return std::nullopt;
  }
  RequeteHttp requete;
  lire_entetes(std::string_view(recu).substr(0, fin_entete), requete);
  // Bytes after the blank line have already been taken from the reader and cannot be read again,
  // so they start the body. Those beyond the expected length are dropped.
  requete.corps = recu.substr(fin_entete + 4, corps_attendu(requete));
  return requete;
}

void lire_corps_http(RequeteHttp& requete, const LectureHttp& lire) {
  const std::size_t attendu = corps_attendu(requete);
  char tampon[taille_lecture_http];
  while (requete.corps.size() < attendu) {
    // Asks for no more than what is missing, so the body ends exactly at `attendu`.
    const long lus = lire(tampon, std::min(sizeof tampon, attendu - requete.corps.size()));
    // A body cut short is kept without an error; only its size, compared with the announced
    // length, shows it.
    if (lus <= 0) break;
    requete.corps.append(tampon, static_cast<std::size_t>(lus));
  }
}

// Both steps at once, for a caller that has nothing to decide from the head.
std::optional<RequeteHttp> lire_requete_http(const LectureHttp& lire) {
  auto requete = lire_entete_http(lire);
  if (requete) lire_corps_http(*requete, lire);
  return requete;
}

std::string decoder_pourcent(std::string_view texte) {
  std::string decode;
  decode.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const char c = texte[i];
    if (c == '+') {
      decode += ' ';
    } else if (c == '%' && i + 2 < texte.size() && valeur_hex(texte[i + 1]) >= 0 && valeur_hex(texte[i + 2]) >= 0) {
      // Each escape gives one byte: "%41" is 4 * 16 + 1 = 65, "A". A character of several bytes
      // comes from several escapes in a row.
      decode += static_cast<char>(valeur_hex(texte[i + 1]) * 16 + valeur_hex(texte[i + 2]));
      i += 2;
    } else {
      // An incomplete or invalid escape, such as "%zz" or a final "%4", is kept as written.
      decode += c;
    }
  }
  return decode;
}

// The first matching key wins. For "a=1&b", "b" gives an empty string and "c" gives nothing, so a
// caller can tell an empty parameter from an absent one.
std::optional<std::string> valeur_requete(std::string_view requete, std::string_view cle) {
  while (!requete.empty()) {
    const std::size_t fin = requete.find('&');
    const std::string_view paire = requete.substr(0, fin);
    const std::size_t egal = paire.find('=');
    if (decoder_pourcent(paire.substr(0, egal)) == cle) {
      return egal == std::string_view::npos ? std::string() : decoder_pourcent(paire.substr(egal + 1));
    }
    if (fin == std::string_view::npos) break;
    requete.remove_prefix(fin + 1);
  }
  return std::nullopt;
}

// `entetes` is inserted as it is between two header lines, so each header in it must end with
// "\r\n". A code not listed keeps its number but takes the reason of a 500.
std::string reponse_http(int code, std::string_view type, std::string_view corps, std::string_view entetes) {
  const char* raison = "Internal Server Error";
  switch (code) {
    case 200: raison = "OK"; break;
    case 204: raison = "No Content"; break;
    case 304: raison = "Not Modified"; break;
    case 400: raison = "Bad Request"; break;
    case 401: raison = "Unauthorized"; break;
    case 403: raison = "Forbidden"; break;
    case 404: raison = "Not Found"; break;
    case 405: raison = "Method Not Allowed"; break;
    case 409: raison = "Conflict"; break;
    case 411: raison = "Length Required"; break;
    case 413: raison = "Payload Too Large"; break;
    case 429: raison = "Too Many Requests"; break;
    default: break;
  }
  std::string reponse = "HTTP/1.1 " + std::to_string(code) + " " + raison + "\r\nContent-Type: " + std::string(type) +
                        "\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n" + std::string(entetes) +
                        "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  reponse.append(corps);
  return reponse;
}

// A last segment without a dot is taken for a page of the application: "/fiches/12" gives
// index.html, while "/assets/app.js" gives "assets/app.js". Paths under /rejoindre-equipe/ give
// index.html even with a dot. Leading slashes are removed so that the name stays relative.
std::optional<CibleStatique> cible_statique(std::string_view chemin) {
  const std::size_t barre = chemin.rfind('/');
  const std::string_view dernier = barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
  if (chemin == "/" || chemin == "/rejoindre-equipe" || chemin.starts_with("/rejoindre-equipe/") ||
      dernier.find('.') == std::string_view::npos) {
    return CibleStatique{true, "index.html"};
  }
  while (chemin.starts_with('/')) chemin.remove_prefix(1);
  // Refuses ".." anywhere, even inside a name such as "a..b.js": joined to a folder, the name
  // could otherwise lead out of it.
  if (chemin.find("..") != std::string_view::npos) return std::nullopt;
  return CibleStatique{false, std::string(chemin)};
}

bool accepte_gzip(const RequeteHttp& requete) {
  const auto entete = requete.entetes.find("accept-encoding");
  if (entete == requete.entetes.end()) return false;
  std::string_view reste = entete->second;
  while (!reste.empty()) {
    const auto virgule = reste.find(',');
    std::string_view element = reste.substr(0, virgule);
    // Advanced before the element is examined, so that passing over another encoding still moves
    // on.
    reste = virgule == std::string_view::npos ? std::string_view() : reste.substr(virgule + 1);
    const auto point_virgule = element.find(';');
    std::string nom(rogner(element.substr(0, point_virgule)));
    std::transform(nom.begin(), nom.end(), nom.begin(), [](unsigned char c) { return std::tolower(c); });
    if (nom != "gzip") continue;
    if (point_virgule == std::string_view::npos) return true;
    // "q=0", "q=0.0"…: refused by the client.
    std::string parametre(rogner(element.substr(point_virgule + 1)));
    std::erase(parametre, ' ');
    if (!parametre.starts_with("q=")) return true;
    // Looks after "q=" for anything other than zeros and dots: "q=0.5" has a 5 and is accepted,
    // "q=0.000" has nothing and is refused, as is a bare "q=".
    return parametre.find_first_not_of("0.", 2) != std::string::npos;
  }
  return false;
}

std::optional<std::string> compresser_gzip(std::string_view octets) {
  z_stream flux{};
  // 15 bits of window, +16 for the gzip wrapper instead of zlib's.
  if (deflateInit2(&flux, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // deflateBound gives the largest size the result can reach, so a single deflate call with
  // Z_FINISH has room to finish.
  std::string sortie(deflateBound(&flux, static_cast<uLong>(octets.size())), '\0');
  // zlib's field is not const, but deflate only reads its input.
  flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
  flux.avail_in = static_cast<uInt>(octets.size());
  flux.next_out = reinterpret_cast<Bytef*>(sortie.data());
  flux.avail_out = static_cast<uInt>(sortie.size());
  const int fin = deflate(&flux, Z_FINISH);
  const auto ecrits = flux.total_out;
  // Called before the result is checked, so that the stream's memory is released on failure too.
  deflateEnd(&flux);
  if (fin != Z_STREAM_END) return std::nullopt;
  sortie.resize(ecrits);
  return sortie;
}

std::string_view type_media(std::string_view nom) {
  // The shortest extension in the table, ".js", has three characters.
  if (nom.size() < 3) return "application/octet-stream";
  const std::string minuscules = en_minuscules(nom);
  const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "application/javascript; charset=utf-8"},
      {".mjs", "application/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".json", "application/json; charset=utf-8"}, {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
  };
  // No extension in the table is the ending of another, so their order does not matter. The
  // comparison is in lower case: "LOGO.PNG" is image/png.
  for (const auto& [fin, type] : types) {
    if (std::string_view(minuscules).ends_with(fin)) return type;
  }
  return "application/octet-stream";
}

std::string page_avec_marqueur(std::string_view page) {
  static constexpr std::string_view marqueur = "<meta name=\"zumrel-wifi-host\" content=\"1\" />";
  // Repaired before the search, since a replacement can lengthen the text and shift the position
  // of "</head>". A page without that tag gets the marker at its very start.
  std::string texte = utf8_valide(page);
  const std::size_t tete = texte.find("</head>");
  texte.insert(tete == std::string::npos ? 0 : tete, marqueur);
  return texte;
}

}  // namespace zumrel::lan
