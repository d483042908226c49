/*
 * Feeds scripted bytes to the HTTP functions and compares what they parse or build with exact
 * expected values. The reading tests go through Connexion, an in-memory stream whose read callback
 * stands in for the socket, mostly by way of lire, which reads a head and then its body. One test
 * calls the two reading steps separately to show where the first one stops. The other tests call
 * the decoding, answer, static-path, media-type and start-page functions directly on tables of
 * inputs.
 */
#include "lan/http.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zumrel::lan {
namespace {

// A connection that hands over `donnees` at most `pas` bytes per read, then ends (or fails).
struct Connexion {
  std::string donnees;
  // The largest piece one read hands over. A value of 1 splits the input between every two bytes,
  // so the separators arrive in pieces too.
  std::size_t pas = taille_lecture_http;
  bool echec_a_la_fin = false;
  std::size_t position = 0;
  // Counts the calls, the final one that returns 0 or -1 included, so that a test can tell how far
  // the code under test has read.
  std::size_t lectures = 0;

  // The callback keeps a pointer to this object, which must therefore outlive it and stay in
  // place. The position lives here and not in the callback, so a second lecteur() goes on where
  // the first one stopped.
  LectureHttp lecteur() {
    return [this](char* tampon, std::size_t taille) -> long {
      ++lectures;
      if (position >= donnees.size()) return echec_a_la_fin ? -1 : 0;
      // The smallest of the three limits wins: with 10 bytes left, a step of 4 and room for 4096,
      // the reads give 4, 4 and 2 bytes, and the next one reports the end.
      const std::size_t n = std::min({taille, pas, donnees.size() - position});
      std::memcpy(tampon, donnees.data() + position, n);
      position += n;
      return static_cast<long>(n);
    };
  }
};

std::optional<RequeteHttp> lire(std::string donnees, std::size_t pas = taille_lecture_http) {
  Connexion connexion{std::move(donnees), pas};
  return lire_requete_http(connexion.lecteur());
}

TEST(Http, ARequestSentOneByteAtATimeReadsAsWhole) {
  // The header names vary in case and the token has extra blanks around it, so the lower-cased
  // names and the trimming are tested together with the split reads. The body is exactly the 7
  // bytes announced.
  const std::string envoi =
      "POST /api/wifi/mutate?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nauthorization:  Bearer  abc123 \r\n"
      "CONTENT-LENGTH: 7\r\n\r\n{\"a\":1}";
  const auto requete = lire(envoi, 1);
  ASSERT_TRUE(requete);
  EXPECT_EQ(requete->methode, "POST");
  EXPECT_EQ(requete->chemin, "/api/wifi/mutate");
  EXPECT_EQ(requete->requete, "x=1");
  EXPECT_EQ(requete->jeton, "abc123");
  EXPECT_EQ(requete->entetes.at("host"), "127.0.0.1");
  EXPECT_EQ(requete->corps, "{\"a\":1}");
}

TEST(Http, AHeadWithoutItsEndIsClosedUnanswered) {
  // The value alone is one byte longer than a whole head may be, so the limit is passed before any
  // blank line could come.
  EXPECT_FALSE(lire("GET / HTTP/1.1\r\nX: " + std::string(entete_http_maximum + 1, 'a')));
  EXPECT_FALSE(lire("GET / HTTP/1.1\r\nHost: x\r\n"));  // the connection ends first
  Connexion en_echec{"GET / HTTP/1.1\r\n", taille_lecture_http, true};
  EXPECT_FALSE(lire_requete_http(en_echec.lecteur()));
  // A head that ends within the limit is read.
  const std::string tete = "GET / HTTP/1.1\r\nX: ";
  // The 4 bytes taken off are the closing "\r\n\r\n", which makes the head exactly 65 535 bytes
  // long: the limit itself is still accepted.
  EXPECT_TRUE(lire(tete + std::string(entete_http_maximum - tete.size() - 4, 'a') + "\r\n\r\n"));
}

TEST(Http, TheBodyFollowsContentLengthCappedAt4MiB) {
  // Each row gives the announced length, the bytes sent and the body size expected; an empty
  // length leaves the header out. "4a" gives 0 and not 4, so a number followed by other text
  // announces nothing.
  const struct {
    const char* nom;
    std::string longueur;
    std::string corps_envoye;
    std::size_t attendu;
  } cas[] = {
      {"exact", "5", "abcde", 5},
      {"au-delà de la longueur", "3", "abcde", 3},
      {"coupé court", "10", "abc", 3},
      {"signe plus", "+4", "abcde", 4},
      {"pas un nombre", "4a", "abcde", 0},
      {"absent", "", "abcde", 0},
      {"10 Mio plafonnés à 4 Mio", "10485760", std::string(5 * 1024 * 1024, 'x'), corps_http_maximum},
  };
  for (const auto& c : cas) {
    const std::string entete = c.longueur.empty() ? "" : "Content-Length: " + c.longueur + "\r\n";
    const auto requete = lire("POST /x HTTP/1.1\r\n" + entete + "\r\n" + c.corps_envoye);
    ASSERT_TRUE(requete) << c.nom;
    EXPECT_EQ(requete->corps.size(), c.attendu) << c.nom;
  }
}

TEST(Http, TheHeadIsReadWithoutTheBodyBehindIt) {
  const std::string tete = "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n";
  Connexion connexion{tete + std::string(1024 * 1024, 'x')};
  auto requete = lire_entete_http(connexion.lecteur());
  ASSERT_TRUE(requete);
  // One read: the head and the first bytes of the body that came with it, nothing more.
  EXPECT_EQ(connexion.lectures, 1u);
  // The head is 59 bytes long, so the first read of 4096 brings 4037 bytes of body with it.
  EXPECT_EQ(requete->corps.size(), taille_lecture_http - tete.size());
  EXPECT_EQ(requete->longueur_annoncee, 1024u * 1024u);
  // This reader shares the connection's position, so the body goes on after those first bytes and
  // neither repeats nor skips any.
  lire_corps_http(*requete, connexion.lecteur());
  EXPECT_EQ(requete->corps.size(), 1024u * 1024u);
  // An announced length past what a size holds is the largest size, never a small one.
  const auto enorme = lire("POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\nab");
  ASSERT_TRUE(enorme);
  EXPECT_EQ(enorme->longueur_annoncee, std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(enorme->corps, "ab");
}

TEST(Http, OnlyABearerValueGivesAToken) {
  const std::pair<const char*, const char*> cas[] = {
      {"Bearer abc", "abc"}, {"bearer abc", "abc"}, {"Bearer ", ""}, {"Basic abc", ""}, {"BEARER abc", ""},
  };
  for (const auto& [valeur, jeton] : cas) {
    const auto requete = lire(std::string("GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: ") + valeur + "\r\n\r\n");
    ASSERT_TRUE(requete);
    EXPECT_EQ(requete->jeton, jeton) << valeur;
  }
}

TEST(Http, PercentDecodingOfPathsAndQueries) {
  const std::pair<const char*, const char*> cas[] = {
      {"/%2e%2e/x", "/../x"}, {"a+b", "a b"}, {"%41%7a", "Az"}, {"%zz", "%zz"}, {"100%", "100%"}, {"%4", "%4"},
      {"%C3%A9", "é"},
  };
  for (const auto& [code, texte] : cas) EXPECT_EQ(decoder_pourcent(code), texte) << code;
  // The escaped bytes C3 AF are joined into one UTF-8 letter, and "identifiant" is found although
  // another key comes first.
  EXPECT_EQ(valeur_requete("a=1&identifiant=a%C3%AFcha+ba&b=2", "identifiant"), "aïcha ba");
  // A key without "=" is present with an empty value, unlike an absent key, which gives nothing.
  EXPECT_EQ(valeur_requete("identifiant", "identifiant"), "");
  EXPECT_FALSE(valeur_requete("a=1", "identifiant"));
  // The path is decoded before it is stored, so code that compares paths sees the plain form.
  EXPECT_EQ(lire("GET /rejoindre%2Dequipe/%41 HTTP/1.1\r\n\r\n")->chemin, "/rejoindre-equipe/A");
}

TEST(Http, TheAnswerHeadIsExactlyTheProtocols) {
  EXPECT_EQ(reponse_http(200, type_json, "{\"ok\":true}"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 11\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n{\"ok\":true}");
  EXPECT_EQ(reponse_http(204, type_texte, ""),
            "HTTP/1.1 204 No Content\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reponse_http(304, type_json, "", "ETag: \"7\"\r\n"),
            "HTTP/1.1 304 Not Modified\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 0\r\n"
            "ETag: \"7\"\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
  const std::pair<int, const char*> raisons[] = {{400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"},
                                                 {404, "Not Found"}, {405, "Method Not Allowed"}, {409, "Conflict"},
                                                 {304, "Not Modified"}, {429, "Too Many Requests"},
                                                 {500, "Internal Server Error"}};
  for (const auto& [code, raison] : raisons) {
    // Just the status line is compared here; the rest of the head is covered by the full answers
    // above.
    EXPECT_TRUE(reponse_http(code, type_texte, "").starts_with("HTTP/1.1 " + std::to_string(code) + " " + raison + "\r\n"))
        << code;
  }
}

TEST(Http, StaticPathsGoToTheStartPageAFileOrNowhere) {
  const struct {
    const char* chemin;
    bool trouve;
    bool depart;
    const char* fichier;
  } cas[] = {
      {"/", true, true, "index.html"},
      {"/rejoindre-equipe", true, true, "index.html"},
      {"/rejoindre-equipe/code.123", true, true, "index.html"},
      {"/api/wifi/login", true, true, "index.html"},
      {"/assets/app.js", true, false, "assets/app.js"},
      {"//icones/accueil.svg", true, false, "icones/accueil.svg"},
      {"/../secret.txt", false, false, ""},
      {"/a/..b.css", false, false, ""},
  };
  for (const auto& c : cas) {
    const auto cible = cible_statique(c.chemin);
    // The assertion ends the test on a mismatch, because the lines below read the target and need
    // one to be there.
    ASSERT_EQ(cible.has_value(), c.trouve) << c.chemin;
    if (!cible) continue;
    EXPECT_EQ(cible->page_de_depart, c.depart) << c.chemin;
    EXPECT_EQ(cible->fichier, c.fichier) << c.chemin;
  }
}

TEST(Http, MediaTypesByTheNamesEnding) {
  const std::pair<const char*, const char*> cas[] = {
      {"index.HTML", "text/html; charset=utf-8"}, {"a.js", "application/javascript; charset=utf-8"},
      {"a.mjs", "application/javascript; charset=utf-8"}, {"a.css", "text/css; charset=utf-8"},
      {"i.svg", "image/svg+xml"}, {"i.png", "image/png"}, {"i.JPG", "image/jpeg"}, {"i.jpeg", "image/jpeg"},
      {"d.json", "application/json; charset=utf-8"}, {"f.woff2", "font/woff2"}, {"f.ico", "image/x-icon"},
      {"a.b", "application/octet-stream"}, {"js", "application/octet-stream"}, {"x.pdf", "application/octet-stream"},
  };
  for (const auto& [nom, type] : cas) EXPECT_EQ(type_media(nom), type) << nom;
}

TEST(Http, TheStartPageCarriesTheMasterMarker) {
  const std::string marqueur = "<meta name=\"zumrel-wifi-host\" content=\"1\" />";
  EXPECT_EQ(page_avec_marqueur("<html><head><title>x</title></head><body></body></html>"),
            "<html><head><title>x</title>" + marqueur + "</head><body></body></html>");
  EXPECT_EQ(page_avec_marqueur("<p>sans tête</p>"), marqueur + "<p>sans tête</p>");
  // The byte C3 followed by "(" is not valid UTF-8 and becomes the replacement character EF BF BD,
  // while the valid four-byte character is kept. The second "</head>" gets no marker.
  EXPECT_EQ(page_avec_marqueur("<head></head>\xC3(\xF0\x9F\x95\x8C</head>"),
            "<head>" + marqueur + "</head>\xEF\xBF\xBD(\xF0\x9F\x95\x8C</head>");
}

}  // namespace
}  // namespace zumrel::lan
