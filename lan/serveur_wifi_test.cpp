/*
 * Drives a running LAN server over loopback connections and checks its exact answers, then looks
 * behind them at what the database, the status document and the observer's list hold. Each test
 * builds its own ServeurDeTest, most seed accounts through `equipe`, and requests go through get,
 * post, brute or the raw exchange. Time limits are tested by moving `t.maintenant` by hand, so a
 * boundary can be hit to the millisecond. `t.verrou` is the store's lock: a test may hold it to
 * prove that an answer needs no data, and must release it before a request that does. Answers are
 * often compared as whole texts, so wording and member order are part of what is tested.
 */
#include "lan/serveur_wifi.hpp"

#include <atomic>
#include <fstream>
#include <random>
#include <set>
#include <thread>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "core/sources.hpp"
#include "tests/support/client_tcp.hpp"
#include "tests/support/serveur_wifi_essai.hpp"

namespace zumrel::lan {
namespace {

using nlohmann::ordered_json;
using test::analyser_reponse;
using test::ReponseRecue;

using test::compte;
using test::page;
using test::prieres;
using test::ServeurDeTest;

// An operator, a manager, a reader, an operator without a password and a revoked one.
void equipe(ServeurDeTest& t) {
  // The revoked account is an ordinary one whose `actif` is turned off before it is stored. The
  // last argument `false` further down gives an account without a password: its salt answer says
  // `a_mot_de_passe` false, and it signs in with an empty password hash.
  auto revoque = compte("c-rev", "ancien", "operateur");
  revoque["actif"] = false;
  t.ajouter_compte(revoque);
  t.ajouter_compte(compte("c-op", "amina", "operateur"));
  t.ajouter_compte(compte("c-ge", "moussa", "gestionnaire"));
  t.ajouter_compte(compte("c-le", "lecteur1", "lecteur"));
  t.ajouter_compte(compte("c-sans", "sans.mdp", "operateur", false));
}

// Gives an empty text when the answer has no `erreur` member, so a success never equals an
// expected refusal. A body that is not JSON makes the parse throw, which fails the calling test.
std::string erreur(const ReponseRecue& r) { return ordered_json::parse(r.corps).value("erreur", ""); }

TEST(ServeurWifi, TheStaticRulesAnswerAsTheProtocolSays) {
  ServeurDeTest t;
  // The start page as the server must send it, with the `zumrel-wifi-host` mark in its head. Every
  // row that falls back to the start page compares with this whole text, so a mark that is absent,
  // doubled or moved shows up.
  const std::string marquee =
      "<html><head><title>Z</title><meta name=\"zumrel-wifi-host\" content=\"1\" /></head><body></body></html>";
  // A GET on an unknown path gets the start page, even under /api/wifi/ when the route takes
  // another method, as the `mutate` row shows. A missing name under /assets/ gets 404 instead. The
  // two `secret.txt` rows ask for the same climb out of the folder, once plainly and once with %2e
  // for each dot, and must end alike.
  const struct {
    std::string requete;
    int code;
    std::string type;
    std::string corps;
  } cas[] = {
      {"OPTIONS /api/wifi/login HTTP/1.1\r\n\r\n", 204, "text/plain", ""},
      {"GET /rejoindre-equipe?invite=042137 HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", marquee},
      {"HEAD / HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", marquee},
      {"GET /api/wifi/mutate HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", marquee},
      {"GET /assets/app.css HTTP/1.1\r\n\r\n", 200, "text/css; charset=utf-8", "body{}"},
      {"GET /../secret.txt HTTP/1.1\r\n\r\n", 404, "text/plain", "Not Found"},
      {"GET /assets/%2e%2e/%2E%2E/secret.txt HTTP/1.1\r\n\r\n", 404, "text/plain", "Not Found"},
      {"GET /assets/absent.js HTTP/1.1\r\n\r\n", 404, "text/plain", "Not Found"},
      {"DELETE /api/wifi/mutate HTTP/1.1\r\n\r\n", 405, "text/plain", "Method Not Allowed"},
      {"POST /api/wifi/info HTTP/1.1\r\n\r\n", 405, "text/plain", "Method Not Allowed"},
  };
  for (const auto& c : cas) {
    const auto reponse = t.brute(c.requete);
    EXPECT_EQ(reponse.code, c.code) << c.requete;
    EXPECT_EQ(reponse.entete("Content-Type"), c.type) << c.requete;
    EXPECT_EQ(reponse.corps, c.corps) << c.requete;
  }
  // Compared as raw bytes, which fixes the order of the header lines and the blank line too. The
  // length 18 is that of "Method Not Allowed": 6 + 1 + 3 + 1 + 7.
  EXPECT_EQ(test::echanger(t.port, "PUT / HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\nContent-Length: 18\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\nMethod Not Allowed");
  // Taken away while the server runs: the new answer shows that the page is looked up at each
  // request and not kept from the start.
  t.fichiers.erase("index.html");
  EXPECT_EQ(t.get("/").corps, "index.html introuvable");
}

TEST(ServeurWifi, InfoAndSaltAnswerWithoutASession) {
  ServeurDeTest t;
  equipe(t);
  // Read after `equipe` has written its five accounts, since those writes may move the data
  // version that the answer below must repeat.
  const auto revision = t.avec_store([](core::Registres& r) { return r.revision_donnees().valeur(); });
  EXPECT_EQ(t.get("/api/wifi/info").corps,
            R"({"mode_principal":true,"app_nom":"ZUMREL","app_version":"2.1.0","structure_nom":"Mon Entreprise","revision":)" +
                std::to_string(revision) + "}");

  // The identifier is matched whatever its case but is not trimmed here: "AMINA" finds amina,
  // while the same name between two %20 does not. Sign-in does trim it, as another test shows. An
  // escape inside the name is decoded first (%2E gives the dot of sans.mdp), and no identifier at
  // all answers like an unknown one.
  const struct {
    std::string cible;
    int code;
    std::string corps;
  } cas[] = {
      {"/api/wifi/salt?x=1&identifiant=%20AMINA%20", 404,
       R"({"ok":false,"erreur":"Identifiant collaborateur introuvable sur l'appareil maître."})"},
      {"/api/wifi/salt?x=1&identifiant=AMINA", 200,
       R"({"ok":true,"sel_hex":"5e1","a_mot_de_passe":true,"premier_acces":false})"},
      {"/api/wifi/salt?identifiant=sans%2Emdp", 200,
       R"({"ok":true,"sel_hex":"5e1","a_mot_de_passe":false,"premier_acces":false})"},
      {"/api/wifi/salt?identifiant=ancien", 403, R"({"ok":false,"erreur":"Ce compte a été révoqué par le Propriétaire."})"},
      {"/api/wifi/salt", 404, R"({"ok":false,"erreur":"Identifiant collaborateur introuvable sur l'appareil maître."})"},
  };
  for (const auto& c : cas) {
    const auto reponse = t.get(c.cible);
    EXPECT_EQ(reponse.code, c.code) << c.cible;
    EXPECT_EQ(reponse.corps, c.corps) << c.cible;
    EXPECT_EQ(reponse.entete("Content-Type"), "application/json; charset=utf-8");
  }
}

// Collaborators other than c-op get the `identifiant` "inconnu", which matches no account. A test
// that uses such an invitation successfully therefore proves that the link goes through
// `collaborateur_id` or the code, not through this text.
ordered_json invitation(const std::string& code, const std::string& statut, long long expire_le_ms,
                        const std::string& collaborateur = "c-op") {
  return {{"code", code},
          {"collaborateur_id", collaborateur},
          {"identifiant", collaborateur == "c-op" ? "amina" : "inconnu"},
          {"nom_complet", "Nom amina"},
          {"statut", statut},
          {"expire_le", core::instant_iso_utc(expire_le_ms)}};
}

TEST(ServeurWifi, JoiningChecksTheInvitationThenReservesIt) {
  ServeurDeTest t;
  equipe(t);
  const long long dans_10_min = test::debut_horloge_ms + 600'000;
  // Each invitation but the last has one reason to be refused: used, cancelled, expired by one
  // millisecond, tied to a revoked account, tied to no account. Keep the order, because the end of
  // the test reads positions 2 and 5.
  const ordered_json invitations = {
      invitation("111111", "consommee", dans_10_min),   invitation("222222", "annulee", dans_10_min),
      invitation("333333", "active", test::debut_horloge_ms - 1), invitation("444444", "active", dans_10_min, "c-rev"),
      invitation("555555", "active", dans_10_min, "c-absent"),   invitation("666666", "active", dans_10_min),
  };
  t.avec_store([&](core::Registres& r) { return r.ecrire_meta("invitations_equipe", invitations).valeur(); });
  const struct {
    std::string code;
    int code_http;
    std::string erreur;
  } cas[] = {
      {"000000", 404, "Code d'invitation introuvable sur l'appareil maître."},
      {"111111", 400, "Cette invitation a déjà été utilisée."},
      {"222222", 400, "Cette invitation a été annulée."},
      {"333333", 400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire."},
      {"444444", 403, "Ce compte collaborateur a été révoqué."},
      {"555555", 404, "Compte collaborateur associé introuvable."},
  };
  for (const auto& c : cas) {
    // The code is sent between two spaces, so each expected refusal also proves that it is trimmed
    // before the search. Without that, the rows after the first would answer "introuvable" with
    // 404.
    const auto reponse = t.post("/api/wifi/rejoindre", ordered_json{{"code", " " + c.code + " "}}.dump());
    EXPECT_EQ(reponse.code, c.code_http) << c.code;
    EXPECT_EQ(erreur(reponse), c.erreur) << c.code;
  }
  const auto reponse = t.post("/api/wifi/rejoindre", R"({"code":"666666","device_label":"x"})");
  EXPECT_EQ(reponse.code, 200);
  EXPECT_EQ(reponse.corps,
            R"({"ok":true,"identifiant":"amina","nom_complet":"Nom amina","role":"operateur","premier_acces":false,)"
            R"("a_mot_de_passe":true,"sel_hex":"5e1"})");
  // Both outcomes leave a trace in the database. Refusing the late invitation also rewrites its
  // state from "active" to "expiree", and the accepted one becomes "reservee", not "consommee":
  // joining opens no session, and the invitation is used up at the first sign-in.
  const auto stockees = t.avec_store([](core::Registres& r) { return r.lire_meta("invitations_equipe").valeur(); });
  EXPECT_EQ(stockees[2]["statut"], "expiree");
  EXPECT_EQ(stockees[5]["statut"], "reservee");
}

TEST(ServeurWifi, SigningInChecksPinThenPasswordAndOpensA24HourSession) {
  ServeurDeTest t;
  equipe(t);
  // Amina is refused three times here, below the five failures that start a wait, so her good
  // sign-in further down is still answered 200. Adding two more wrong rows for her would turn it
  // into a 429. The last row succeeds and leaves a session, which the status count below includes.
  const struct {
    ordered_json corps;
    int code;
    std::string erreur;
  } cas[] = {
      {{{"identifiant", "personne"}, {"pin_hash_hex", "pin-a"}}, 401, "Identifiant introuvable sur l'appareil maître."},
      {{{"identifiant", "ancien"}, {"pin_hash_hex", "pin-a"}}, 403,
       "Ce compte collaborateur a été révoqué par le Propriétaire."},
      {{{"identifiant", "amina"}, {"pin_hash_hex", ""}}, 401, "Code PIN incorrect."},
      {{{"identifiant", "amina"}, {"pin_hash_hex", "pin-b"}}, 401, "Code PIN incorrect."},
      {{{"identifiant", "amina"}, {"pin_hash_hex", "pin-a"}, {"mot_de_passe_hash_hex", ""}}, 401,
       "Mot de passe incorrect."},
      {{{"identifiant", "sans.mdp"}, {"pin_hash_hex", "pin-a"}, {"mot_de_passe_hash_hex", ""}}, 200, ""},
  };
  for (const auto& c : cas) {
    const auto reponse = t.post("/api/wifi/login", c.corps.dump());
    EXPECT_EQ(reponse.code, c.code) << c.corps.dump();
    if (c.code != 200) {
      EXPECT_EQ(erreur(reponse), c.erreur) << c.corps.dump();
    }
  }

  // Two clean-ups are checked at once: " Amina " is trimmed and lower-cased before the search, and
  // a device label of 100 characters is kept as its first 80.
  const auto reponse = t.post("/api/wifi/login", R"({"identifiant":" Amina ","pin_hash_hex":"pin-a",)"
                                                 R"("mot_de_passe_hash_hex":"mdp-a","device_label":")" +
                                                     std::string(100, 'x') + "\"}");
  ASSERT_EQ(reponse.code, 200);
  const auto corps = ordered_json::parse(reponse.corps);
  const std::string jeton = corps["token"];
  // 64 lower-case hexadecimal digits stand for 32 bytes. The digest in the status has the same
  // shape, so the shape alone cannot tell one from the other, and the comparison with the SHA-256
  // below is what does.
  EXPECT_EQ(jeton.size(), 64u);
  EXPECT_EQ(jeton.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(corps["compte"].contains("pin_hash_hex"));
  EXPECT_FALSE(corps["compte"].contains("sel_hex"));
  EXPECT_FALSE(corps["compte"].contains("mot_de_passe_hash_hex"));
  EXPECT_EQ(corps["compte"]["identifiant"], "amina");

  const auto statut = t.serveur->statut();
  // Two sessions: the one opened by the last row of the table comes first, amina's second, in the
  // order of signing in.
  ASSERT_EQ(statut["sessions"].size(), 2u);
  const auto& session = statut["sessions"][1];
  EXPECT_EQ(session["token"], core::sha256_hex(jeton));  // the bearer secret itself never leaves
  EXPECT_EQ(session["device_label"], std::string(80, 'x'));
  EXPECT_EQ(session["expire_le_ms"], test::debut_horloge_ms + 86'400'000);
  // Searches the whole status text, so the token is caught in whichever field it might slip into.
  EXPECT_EQ(statut.dump().find(jeton), std::string::npos);
}

TEST(ServeurWifi, FirstAccessRequiresTheNewCredentialsThenStoresThemAndConsumesTheInvitation) {
  ServeurDeTest t;
  auto nouveau = compte("c-nv", "awa", "operateur");
  nouveau["premier_acces"] = true;
  t.ajouter_compte(nouveau);
  t.avec_store([&](core::Registres& r) {
    // Already "reservee", the state that joining leaves behind, so the sign-in below starts where
    // a real first access would.
    return r.ecrire_meta("invitations_equipe", ordered_json::array({invitation("777777", "reservee", test::debut_horloge_ms + 60'000, "c-nv")})).valeur();
  });
  // The PIN and password are the right ones for this account. The refusal is therefore a 400 about
  // what is missing, not a 401, and it comes after the credentials have been given correctly.
  const ordered_json sans = {{"identifiant", "awa"}, {"pin_hash_hex", "pin-a"}, {"mot_de_passe_hash_hex", "mdp-a"}};
  const auto refusee = t.post("/api/wifi/login", sans.dump());
  EXPECT_EQ(refusee.code, 400);
  EXPECT_EQ(erreur(refusee),
            "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre nouveau "
            "PIN à 6 chiffres.");
  // Asked after the refusal: the account is still waiting for its first access, so the refused
  // attempt has not used it up.
  EXPECT_EQ(t.get("/api/wifi/salt?identifiant=awa").corps.find("\"premier_acces\":true") != std::string::npos, true);

  ordered_json avec = sans;
  avec["code_invite"] = "777777";
  avec["nouveau_sel_hex"] = "5e2";
  avec["nouveau_pin_hash_hex"] = "pin-n";
  avec["nouveau_mdp_hash_hex"] = "mdp-n";
  const auto acceptee = t.post("/api/wifi/login", avec.dump());
  ASSERT_EQ(acceptee.code, 200) << acceptee.corps;
  EXPECT_EQ(ordered_json::parse(acceptee.corps)["compte"]["premier_acces"], false);
  // The answers leave the hashes and the salt out, so the stored row itself is read to see that
  // they were replaced. `pas` moves to the row and has to come before its column is read.
  const auto stocke = t.avec_store([](core::Registres& r) {
    auto lecture = r.connexion().preparer("SELECT donnees FROM comptes WHERE id = 'c-nv'");
    lecture.pas();
    return ordered_json::parse(lecture.vue_texte(0));
  });
  EXPECT_EQ(stocke["pin_hash_hex"], "pin-n");
  EXPECT_EQ(stocke["mot_de_passe_hash_hex"], "mdp-n");
  EXPECT_EQ(stocke["sel_hex"], "5e2");
  EXPECT_EQ(stocke["premier_acces"], false);
  const auto invitations = t.avec_store([](core::Registres& r) { return r.lire_meta("invitations_equipe").valeur(); });
  EXPECT_EQ(invitations[0]["statut"], "consommee");

  // The same body that was merely incomplete before is now a wrong PIN: the old credentials
  // stopped working the moment the new ones were stored. The next line checks the other half, that
  // the new pair opens a session.
  EXPECT_EQ(erreur(t.post("/api/wifi/login", sans.dump())), "Code PIN incorrect.");
  EXPECT_FALSE(t.connecter("awa", "pin-n", "mdp-n").empty());
}

TEST(ServeurWifi, TheTokenIsCheckedInTheProtocolsOrderAndRevocationsPersist) {
  ServeurDeTest t;
  equipe(t);
  // An empty token sends no Authorization line at all, which is how the "manquant" answer is
  // reached. Any other text goes as a bearer token and is looked up.
  const auto snapshot = [&](const std::string& jeton) {
    return t.get("/api/wifi/snapshot", jeton.empty() ? "" : "Authorization: Bearer " + jeton + "\r\n");
  };
  EXPECT_EQ(erreur(snapshot("")), "Jeton de session manquant.");
  EXPECT_EQ(erreur(snapshot(std::string(64, 'a'))), "Session inconnue ou expirée.");

  // Idle for exactly five minutes: still accepted; one millisecond more: refused and revoked.
  const auto inactif = t.connecter("amina");
  // The accepted request counts as activity and restarts the idle time. The second step is
  // measured from it, not from the sign-in: at 300,000 ms the session passes, and 300,001 ms later
  // it is refused, 600,001 ms after it was opened.
  t.maintenant += 300'000;
  EXPECT_EQ(snapshot(inactif).code, 200);
  t.maintenant += 300'001;
  const auto expiree = snapshot(inactif);
  EXPECT_EQ(expiree.code, 401);
  EXPECT_EQ(erreur(expiree), "Session expirée après 5 minutes d'inactivité.");
  // The same token now gets another message, because the refusal for idleness has marked the
  // session as revoked, and that mark is looked at before the times.
  EXPECT_EQ(erreur(snapshot(inactif)), "Session révoquée par le Propriétaire.");

  // 24 hours after signing in: the age is checked before the idleness.
  const auto ancienne = t.connecter("amina");
  // This goes past both limits, 24 hours and five minutes, so the message tells which one is
  // checked first.
  t.maintenant += 86'400'001;
  EXPECT_EQ(erreur(snapshot(ancienne)), "Session expirée (durée maximale de 24 heures atteinte).");
  t.maintenant -= 86'400'001;

  // Disabling the account ends its sessions: gone from the status at once.
  const auto desactivee = t.connecter("moussa");
  // Moussa's session alone: the two that amina opened were revoked by their expiry above and no
  // longer count as valid.
  EXPECT_EQ(t.serveur->statut()["sessions"].size(), 1u);
  auto moussa = compte("c-ge", "moussa", "gestionnaire");
  moussa["actif"] = false;
  t.ajouter_compte(moussa);
  EXPECT_TRUE(t.serveur->statut()["sessions"].empty());
  EXPECT_EQ(erreur(snapshot(desactivee)), "Session révoquée par le Propriétaire.");

  // Revoked by the owner (by the name the status gives) or signed out: refused after a restart too.
  const auto revoquee = t.connecter("amina");
  const auto sortie = t.connecter("sans.mdp", "pin-a", "");
  const auto gardee = t.connecter("lecteur1");
  const auto statut = t.serveur->statut();
  ASSERT_EQ(statut["sessions"].size(), 3u);
  // Sessions are listed in the order of signing in, so position 0 is amina's. The status gives the
  // digest, never the token, and revoking has to work from that digest. The phone is then refused
  // although it still presents the original token.
  t.serveur->revoquer(statut["sessions"][0]["token"].get<std::string>());
  EXPECT_EQ(t.post("/api/wifi/logout", "", sortie).corps, R"({"ok":true})");
  // Signing out with a token nobody knows answers the same as a real sign-out, so a phone can
  // repeat it without handling an error.
  EXPECT_EQ(t.post("/api/wifi/logout", "", "inconnu").corps, R"({"ok":true})");
  // From here on the sessions can only come from the database. Both ways of ending one must have
  // been written there, and the one left alone must still work without signing in again.
  t.redemarrer();
  EXPECT_EQ(erreur(snapshot(revoquee)), "Session révoquée par le Propriétaire.");
  EXPECT_EQ(erreur(snapshot(sortie)), "Session révoquée par le Propriétaire.");
  EXPECT_EQ(snapshot(gardee).code, 200);
  EXPECT_EQ(t.serveur->statut()["sessions"].size(), 1u);
}

TEST(ServeurWifi, TheSnapshotCarriesTheSharedDataAndAnEtagThatAnOwnersChangeMoves) {
  ServeurDeTest t;
  equipe(t);
  // Four cases for the snapshot: an identity, a record that stays, one written with the last
  // argument `true`, and one written then deleted. The third must appear neither in its table nor
  // among the tombstones, and the fourth only as a tombstone, which is how a phone learns to drop
  // it.
  t.avec_store([](core::Registres& r) {
    EXPECT_TRUE(r.enregistrer_identite({{"nomOrganisme", "Mosquée Al-Nour"}}, "proprietaire").ok());
    EXPECT_TRUE(r.enregistrer_fiche(prieres, {{"id", "f1"}}, "proprietaire", false).ok());
    EXPECT_TRUE(r.enregistrer_fiche(prieres, {{"id", "f-formation"}}, "proprietaire", true).ok());
    EXPECT_TRUE(r.enregistrer_fiche(prieres, {{"id", "f2"}}, "proprietaire", false).ok());
    return r.supprimer_fiches(prieres, {"f2"}, "proprietaire").ok();
  });
  const auto jeton = t.connecter("amina");
  const std::string autorisation = "Authorization: Bearer " + jeton + "\r\n";
  const auto reponse = t.get("/api/wifi/snapshot", autorisation);
  ASSERT_EQ(reponse.code, 200);
  const auto corps = ordered_json::parse(reponse.corps);
  EXPECT_EQ(corps["ok"], true);
  EXPECT_EQ(corps["structure"]["nomOrganisme"], "Mosquée Al-Nour");
  EXPECT_EQ(corps["compte"]["identifiant"], "amina");
  EXPECT_FALSE(corps["compte"].contains("pin_hash_hex"));
  ASSERT_EQ(corps["tables"][prieres].size(), 1u);
  EXPECT_EQ(corps["tables"][prieres][0]["id"], "f1");
  // One entry for each module of the catalogue, including those without a record, so a phone can
  // tell an empty table from an absent one.
  EXPECT_EQ(corps["tables"].size(), core::Catalogue::embarque().modules().size());
  ASSERT_EQ(corps["tombstones"].size(), 1u);
  EXPECT_EQ(corps["tombstones"][0]["id"], "f2");
  const std::string etiquette = reponse.entete("ETag");
  // The tag joins the data version and the account: revision 12 read by c-op gives "12-c-op",
  // quotes included. The account belongs in it because the snapshot carries that account's own
  // data, so two collaborators at the same revision do not get the same document.
  std::string attendue = "\"";
  attendue += std::to_string(corps["revision"].get<long long>());
  attendue += "-c-op\"";
  EXPECT_EQ(etiquette, attendue);

  const auto inchangee = t.get("/api/wifi/snapshot", autorisation + "If-None-Match: " + etiquette + "\r\n");
  EXPECT_EQ(inchangee.code, 304);
  EXPECT_EQ(inchangee.corps, "");
  EXPECT_EQ(inchangee.entete("Content-Length"), "0");
  EXPECT_EQ(inchangee.entete("ETag"), etiquette);

  // Written straight into the store, without passing through a route of the server. The tag still
  // moves, since it is built from the version read in the database at each request.
  t.avec_store([](core::Registres& r) { return r.enregistrer_fiche(prieres, {{"id", "f3"}}, "proprietaire", false).ok(); });
  const auto changee = t.get("/api/wifi/snapshot", autorisation + "If-None-Match: " + etiquette + "\r\n");
  EXPECT_EQ(changee.code, 200);
  EXPECT_GT(ordered_json::parse(changee.corps)["revision"].get<long long>(), corps["revision"].get<long long>());
  EXPECT_EQ(ordered_json::parse(changee.corps)["tables"][prieres].size(), 2u);
}

TEST(ServeurWifi, ChangesFollowTheRolesTheVersionRuleAndIdempotencyAcrossARestart) {
  ServeurDeTest t;
  equipe(t);
  t.avec_store([](core::Registres& r) {
    // Writing the same record three times brings it to version 3. The change prepared below starts
    // from version 2, so it is out of date by one.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.enregistrer_fiche(prieres, {{"id", "f1"}}, "proprietaire", false).ok());
    return true;
  });
  const auto operateur = t.connecter("amina");
  const auto gestionnaire = t.connecter("moussa");
  const auto lecteur = t.connecter("lecteur1");
  const ordered_json upsert = {{"op_uuid", "op-1"}, {"type", "upsert"}, {"table", prieres},
                               {"record", {{"id", "f1"}, {"statut", "Manquée"}}}, {"base_version", 2}};
  // The rows also fix the order of the checks. The reader sends the very change that conflicts for
  // the operator and gets 403, so the role is judged before the version. In the last row the
  // record is new and has no version to conflict with, and the refusal comes from an object given
  // where a text is expected.
  const struct {
    std::string jeton;
    ordered_json changement;
    int code;
    std::string erreur;
  } refus[] = {
      {lecteur, upsert, 403, "Rôle Lecteur : accès strictement en lecture seule."},
      {operateur, {{"op_uuid", "op-d"}, {"type", "delete"}, {"table", prieres}, {"id", "f1"}}, 403,
       "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire."},
      {operateur, {{"type", "upsert"}, {"table", prieres}}, 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {operateur, {{"op_uuid", "op-t"}, {"type", "patch"}, {"table", prieres}}, 400, "Type de mutation inconnu."},
      {operateur, {{"op_uuid", "op-r"}, {"type", "upsert"}, {"table", prieres}}, 400, "Enregistrement manquant."},
      {gestionnaire, {{"op_uuid", "op-i"}, {"type", "delete"}, {"table", prieres}}, 400,
       "Identifiant à supprimer manquant."},
      {operateur, upsert, 409, "Conflit de version : cette fiche a été modifiée ailleurs."},
      {operateur,
       {{"op_uuid", "op-o"}, {"type", "upsert"}, {"table", prieres},
        {"record", {{"id", "piege"}, {"code_priere", "P"}, {"imam_officiant", {{"toString", 1}}}}}},
       400, "Fiche « piege » (prieres_quotidiennes) : le champ « Imam officiant » doit être un texte."},
  };
  for (const auto& c : refus) {
    const auto reponse = t.changer(c.jeton, c.changement);
    EXPECT_EQ(reponse.code, c.code) << c.changement.dump();
    EXPECT_EQ(erreur(reponse), c.erreur) << c.changement.dump();
  }
  // Versions outside what every browser holds exactly would wrap, or skip the check.
  for (const char* base : {"9223372036854775807", "18446744073709551615", "1e300", "-1", "\"3\"", "0.5", "9007199254740992"}) {
    auto hors = ordered_json::parse(upsert.dump());
    hors["op_uuid"] = std::string("op-v-") + base;
    // Parsed rather than assigned as text, so each value keeps its own JSON kind: "3" in quotes
    // stays a string, 0.5 and 1e300 are floating-point, and 18446744073709551615 is an unsigned
    // integer above the signed range. The last one, 9007199254740992, is 2^53, one more than the
    // greatest integer JavaScript counts as exact.
    hors["base_version"] = ordered_json::parse(base);
    const auto reponse = t.changer(operateur, hors);
    EXPECT_EQ(reponse.code, 400) << base;
    EXPECT_EQ(erreur(reponse), "Version invalide.") << base;
  }
  // The same operation is sent a second time and conflicts again. A refused operation is not
  // remembered as done, which is what lets the phone resend it under the same `op_uuid` with
  // `force` below.
  const auto conflit = ordered_json::parse(t.changer(operateur, upsert).corps);
  EXPECT_EQ(conflit["conflict"], true);
  EXPECT_EQ(conflit["current"]["version_enregistrement"], 3);
  EXPECT_EQ(conflit["modifie_par"], "proprietaire");
  // 24 characters is the length of a UTC instant with milliseconds, as in
  // 2000-01-01T00:00:00.000Z.
  EXPECT_EQ(conflit["modifie_a"].get<std::string>().size(), 24u);

  // `force` passes over the version check but not over the counting: the record goes from 3 to 4,
  // as with an ordinary change.
  auto force = upsert;
  force["force"] = true;
  const auto applique = t.changer(operateur, force);
  ASSERT_EQ(applique.code, 200);
  const auto corps = ordered_json::parse(applique.corps);
  EXPECT_EQ(corps["record"]["version_enregistrement"], 4);
  EXPECT_EQ(corps["record"]["statut"], "Manquée");
  const auto journal = t.avec_store([](core::Registres& r) { return r.journal_recent().valeur().front(); });
  EXPECT_EQ(journal.utilisateur, "amina");
  EXPECT_EQ(journal.action, "MODIFICATION");
  // A phone whose open record changed asks who wrote it.
  const auto auteur = t.get("/api/wifi/derniere-modification?table=prieres_quotidiennes&id=f1",
                            "Authorization: Bearer " + gestionnaire + "\r\n");
  ASSERT_EQ(auteur.code, 200) << auteur.corps;
  EXPECT_EQ(ordered_json::parse(auteur.corps)["utilisateur"], "amina");
  EXPECT_EQ(ordered_json::parse(auteur.corps)["horodatage"], journal.horodatage);
  EXPECT_EQ(t.get("/api/wifi/derniere-modification?table=prieres_quotidiennes&id=f1").code, 401);
  EXPECT_EQ(t.get("/api/wifi/derniere-modification?table=comptes&id=f1", "Authorization: Bearer " + gestionnaire + "\r\n").code, 400);

  t.redemarrer();
  const auto operateur_encore = t.connecter("amina");
  // Same `op_uuid`, other content. The answer must come from the memory of the operation, which
  // outlives the restart, and the record keeps "Manquée": were the body applied again, it would
  // now read "Accomplie".
  auto rejoue = force;
  rejoue["record"]["statut"] = "Accomplie";
  const auto idempotent = ordered_json::parse(t.changer(operateur_encore, rejoue).corps);
  EXPECT_EQ(idempotent["idempotent"], true);
  const auto stockee = t.avec_store([](core::Registres& r) { return ordered_json::parse(r.lire_table(prieres).valeur()); });
  EXPECT_EQ(stockee[0]["statut"], "Manquée");

  const auto gestionnaire_encore = t.connecter("moussa");
  const auto suppression =
      t.changer(gestionnaire_encore, {{"op_uuid", "op-s"}, {"type", "delete"}, {"table", prieres}, {"id", "f1"}});
  EXPECT_EQ(suppression.code, 200);
  EXPECT_EQ(ordered_json::parse(suppression.corps).size(), 2u);  // ok, revision
  // Taken after the last request on purpose: this is also the store's lock, and a route asked
  // while the test holds it would wait for ever.
  std::lock_guard garde(t.verrou);
  ASSERT_EQ(t.changements.size(), 2u);  // the forced change and the deletion; refusals and the replay tell nothing
  // An upsert carries the record as stored, for the owner's open screen.
  auto annonce = t.changements[0];
  EXPECT_EQ(annonce["record"], stockee[0]);
  annonce.erase("record");
  EXPECT_EQ(annonce.dump(), R"({"table":"prieres_quotidiennes","type":"upsert","id":"f1","utilisateur":"amina"})");
  EXPECT_EQ(t.changements[1].dump(), R"({"table":"prieres_quotidiennes","type":"delete","id":"f1","utilisateur":"moussa"})");
}

TEST(ServeurWifi, BodiesThatAreNotJsonTooDeepOrTooLargeAreRefusedAndTheServerCarriesOn) {
  ServeurDeTest t;
  equipe(t);
  const auto jeton = t.connecter("amina");
  // The brackets sit inside an object that counts as one level. 65 of them make 66 levels and are
  // refused; 63 make 64, exactly the limit, so that body is parsed and fails later, for its
  // missing members.
  const std::string profond = std::string(65, '[') + std::string(65, ']');
  const std::string limite = std::string(63, '[') + std::string(63, ']');
  // The text alone fills 1 MiB, so the record around it is just over `fiche_maximale`, while the
  // whole body stays far below the 4 MiB allowed for a change. The refusal is thus the record's, a
  // 400, and not the body's, a 413.
  const ordered_json grande = {{"op_uuid", "op-g"}, {"type", "upsert"}, {"table", prieres},
                               {"record", {{"id", "g"}, {"observations", std::string(1024 * 1024, 'x')}}}};
  const struct {
    std::string corps;
    std::string erreur;
  } cas[] = {
      {"{\"op_uuid\":", "Requête refusée : son contenu n'est pas du JSON valide."},
      {"{\"record\":" + profond + "}", "Requête refusée : son contenu dépasse 64 niveaux d'imbrication."},
      {"{\"record\":" + limite + "}", "Paramètres de mutation incomplets (table/op_uuid)."},
      {grande.dump(), "Fiche refusée : elle dépasse 1 Mio."},
      {"[1,2]", "Paramètres de mutation incomplets (table/op_uuid)."},
  };
  for (const auto& c : cas) {
    const auto reponse = t.post("/api/wifi/mutate", c.corps, jeton);
    EXPECT_EQ(reponse.code, 400) << c.corps.substr(0, 40);
    EXPECT_EQ(erreur(reponse), c.erreur) << c.corps.substr(0, 40);
  }
  EXPECT_EQ(erreur(t.post("/api/wifi/login", "pas du json")), "Requête refusée : son contenu n'est pas du JSON valide.");
  // A body sent in chunks has no announced length to read it by.
  const auto morceaux = t.brute("POST /api/wifi/mutate HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + jeton +
                                "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n0\r\n\r\n");
  EXPECT_EQ(morceaux.code, 411);
  EXPECT_EQ(erreur(morceaux), "Requête refusée : envoyez son contenu d'un seul tenant, avec sa longueur (Content-Length).");
  EXPECT_EQ(t.get("/api/wifi/info").code, 200);
}

TEST(ServeurWifi, BodiesAreMeasuredAndParsedBeforeTheStoresLockIsTaken) {
  ServeurDeTest t;
  equipe(t);
  // The owner's window holds the store: refusals that need no data are answered all the same.
  std::unique_lock occupe(t.verrou);
  const auto grand = t.post("/api/wifi/rejoindre", R"({"code":")" + std::string(20 * 1024, '1') + R"("})");
  EXPECT_EQ(grand.code, 413);
  EXPECT_EQ(erreur(grand), "Requête refusée : son contenu dépasse 16 Kio.");
  // 8 KiB is under the limit for a sign-in, so this body is read and handed to the parser. Its
  // refusal proves that parsing, and not just measuring, happens before the lock.
  const auto illisible = t.post("/api/wifi/login", std::string(8 * 1024, '{'));
  EXPECT_EQ(illisible.code, 400);
  EXPECT_EQ(erreur(illisible), "Requête refusée : son contenu n'est pas du JSON valide.");
  // The next request looks the code up in the database, so without this release it would wait for
  // the thread that is waiting for its answer.
  occupe.unlock();
  EXPECT_EQ(erreur(t.post("/api/wifi/rejoindre", R"({"code":"000000"})")), "Code d'invitation introuvable sur l'appareil maître.");
}

TEST(ServeurWifi, RefusalsTheHeadDecidesAreAnsweredWithoutReadingTheBodyNorWaitingForTheStore) {
  ServeurDeTest t;
  equipe(t);
  const auto jeton = t.connecter("amina");
  // An address that guessed five join codes, another five unknown identifiers.
  for (int i = 0; i < 5; ++i) t.post("/api/wifi/rejoindre", R"({"code":"000000"})", "", "127.0.0.2");
  // The fifth failure starts a wait of one minute. The test's clock stands still unless it is
  // moved, so the wait cannot run out before the refusals below, however slow the machine.
  for (int i = 0; i < 5; ++i) t.post("/api/wifi/login", R"({"identifiant":"personne"})", "", "127.0.0.3");
  // The owner's window holds the store, and the heads announce bodies that never come: each
  // answer below can only come from the head.
  std::unique_lock occupe(t.verrou);
  // The length is a text and not a number, so that a head can announce 18446744073709551616, which
  // is 2^64 and fits no 64-bit integer. Read with wrap-around it would be 0 and pass as an empty
  // body; it has to count as too large. The other lengths are one byte over: 16,385 and 4,194,305.
  const auto tete = [](const std::string& cible, const std::string& longueur, const std::string& jeton_envoye = "") {
    return "POST " + cible + " HTTP/1.1\r\nHost: x\r\n" +
           (jeton_envoye.empty() ? "" : "Authorization: Bearer " + jeton_envoye + "\r\n") + "Content-Length: " + longueur +
           "\r\n\r\n";
  };
  const struct {
    std::string requete;
    const char* depuis;
    int code;
    std::string erreur;
  } cas[] = {
      {tete("/api/wifi/login", "20000"), nullptr, 413, "Requête refusée : son contenu dépasse 16 Kio."},
      {tete("/api/wifi/rejoindre", "16385"), nullptr, 413, "Requête refusée : son contenu dépasse 16 Kio."},
      {tete("/api/wifi/mutate", "4194305", jeton), nullptr, 413, "Requête refusée : son contenu dépasse 4 Mio."},
      {tete("/api/wifi/mutate", "18446744073709551616", jeton), nullptr, 413, "Requête refusée : son contenu dépasse 4 Mio."},
      {tete("/api/wifi/rejoindre", "20"), "127.0.0.2", 429, "Trop de tentatives : réessayez dans 1 minute(s)."},
      {tete("/api/wifi/login", "20"), "127.0.0.3", 429, "Trop de tentatives : réessayez dans 1 minute(s)."},
  };
  for (const auto& c : cas) {
    const auto reponse = t.brute(c.requete, c.depuis);
    EXPECT_EQ(reponse.code, c.code) << c.requete;
    EXPECT_EQ(erreur(reponse), c.erreur) << c.requete;
  }
  // A client that does send its too large body reads the answer, not a reset connection.
  const std::string corps(5 * 1024 * 1024, 'x');
  const auto envoye = t.brute(tete("/api/wifi/mutate", std::to_string(corps.size()), jeton) + corps);
  EXPECT_EQ(envoye.code, 413);
  occupe.unlock();
  // Another address, and a body within the limit, go on to the store.
  EXPECT_EQ(erreur(t.post("/api/wifi/rejoindre", R"({"code":"000000"})", "", "127.0.0.4")),
            "Code d'invitation introuvable sur l'appareil maître.");
}

TEST(ServeurWifi, TheSixthWrongPinWaitsAMinuteDoublingAndASuccessForgets) {
  ServeurDeTest t;
  equipe(t);
  const auto essayer = [&](const char* pin, const char* adresse_identifiant = "amina") {
    return t.post("/api/wifi/login",
                  ordered_json{{"identifiant", adresse_identifiant}, {"pin_hash_hex", pin}, {"mot_de_passe_hash_hex", "mdp-a"}}
                      .dump());
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(erreur(essayer("faux")), "Code PIN incorrect.");
  // The PIN is right this time, and is refused all the same: during a wait the credentials are not
  // looked at, so the answer tells nothing about them.
  const auto sixieme = essayer("pin-a");
  EXPECT_EQ(sixieme.code, 429);
  EXPECT_EQ(sixieme.corps, R"({"ok":false,"erreur":"Trop de tentatives : réessayez dans 1 minute(s)."})");
  // Exactly at the end of the wait an attempt is accepted again. Its failure brings two minutes
  // and not four, so the attempt refused during the wait was not counted as a failure.
  t.maintenant += 60'000;
  EXPECT_EQ(erreur(essayer("faux")), "Code PIN incorrect.");
  EXPECT_EQ(erreur(essayer("pin-a")), "Trop de tentatives : réessayez dans 2 minute(s).");
  t.maintenant += 120'000;
  EXPECT_EQ(essayer("pin-a").code, 200);
  // A wrong PIN right after the success is judged normally. Had the six earlier failures been
  // kept, this one would have started a four-minute wait, but the following lines would not show
  // it, as they count join codes.
  EXPECT_EQ(erreur(essayer("faux")), "Code PIN incorrect.");

  // Join codes from one address: the same.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.post("/api/wifi/rejoindre", R"({"code":"123456"})").code, 404);
  EXPECT_EQ(erreur(t.post("/api/wifi/rejoindre", R"({"code":"123456"})")),
            "Trop de tentatives : réessayez dans 1 minute(s).");
  // Each further failure after a wait doubles it, up to 30 minutes.
  for (const long long minutes : {1, 2, 4, 8, 16, 30}) {
    // Waits follow 1, 2, 4, 8, 16, then 30 instead of 32, and stay at 30. Stepping over 16 or 30
    // minutes does not reset the count although the failure window is 10, because that window runs
    // from the end of the wait. The failures total 11, below the 30 that would bring in the limit
    // shared by every address.
    t.maintenant += minutes * 60'000;
    EXPECT_EQ(t.post("/api/wifi/rejoindre", R"({"code":"123456"})").code, 404);
    EXPECT_EQ(erreur(t.post("/api/wifi/rejoindre", R"({"code":"123456"})")),
              "Trop de tentatives : réessayez dans " + std::to_string(std::min(minutes * 2, 30LL)) + " minute(s).");
  }
}

TEST(ServeurWifi, WrongPinsFromOneAddressNeverLockTheCollaboratorOutOfTheirOwnPhone) {
  ServeurDeTest t;
  equipe(t);
  const auto essayer = [&](const char* identifiant, const char* pin, const char* depuis) {
    return t.post("/api/wifi/login",
                  ordered_json{{"identifiant", identifiant}, {"pin_hash_hex", pin}, {"mot_de_passe_hash_hex", "mdp-a"}}.dump(),
                  "", depuis);
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(erreur(essayer("amina", "faux", "127.0.0.2")), "Code PIN incorrect.");
  EXPECT_EQ(essayer("amina", "pin-a", "127.0.0.2").code, 429);
  // Amina's own phone is another address: her PIN still opens her session.
  EXPECT_EQ(essayer("amina", "pin-a", "127.0.0.1").code, 200);
  // Another account's success from the guessing address clears nothing of Amina's count there.
  EXPECT_EQ(essayer("moussa", "pin-a", "127.0.0.2").code, 200);
  EXPECT_EQ(essayer("amina", "pin-a", "127.0.0.2").code, 429);

  // Many addresses guessing one identifier meet the higher threshold across all addresses.
  int acceptes = 0;
  // Four tries from each of ten addresses: none reaches the five that stop a single address, so
  // only the count across addresses can act. It lets 30 through and stops the last ten.
  for (int i = 0; i < 40; ++i) {
    const std::string depuis = "127.0.1." + std::to_string(1 + i / 4);
    if (essayer("moussa", "faux", depuis.c_str()).code == 401) ++acceptes;
  }
  EXPECT_EQ(acceptes, echecs_avant_attente_toutes_adresses);
  // Right PIN, from an address that has not guessed for this account: it waits too, which is the
  // price of the shared limit and the reason its threshold is six times higher.
  EXPECT_EQ(essayer("moussa", "pin-a", "127.0.0.1").code, 429);
}

TEST(ServeurWifi, JoinCodesGuessedFromManyAddressesMeetALimitAcrossThemAll) {
  ServeurDeTest t;
  equipe(t);
  const std::string code = "666666";
  const long long dans_10_min = test::debut_horloge_ms + 600'000;
  t.avec_store([&](core::Registres& r) {
    return r.ecrire_meta("invitations_equipe", ordered_json::array({invitation(code, "active", dans_10_min)})).valeur();
  });
  int essais = 0;
  int attentes = 0;
  // Twenty addresses take turns. When the shared count reaches 30, ten of them have tried twice
  // and ten once, far from their own limit of five, so the 70 refusals that follow come from the
  // shared count alone.
  for (int i = 0; i < 100; ++i) {
    const std::string depuis = "127.0.2." + std::to_string(1 + i % 20);
    const auto reponse = t.post("/api/wifi/rejoindre", R"({"code":"000000"})", "", depuis.c_str());
    if (reponse.code == 404) ++essais;
    if (reponse.code == 429) ++attentes;
  }
  EXPECT_EQ(essais, echecs_avant_attente_toutes_adresses);
  EXPECT_EQ(attentes, 100 - echecs_avant_attente_toutes_adresses);
  // While the wait lasts, the real code waits too; after it, it works.
  EXPECT_EQ(t.post("/api/wifi/rejoindre", ordered_json{{"code", code}}.dump()).code, 429);
  // One minute ends the first wait and leaves the invitation nine of its ten minutes, so the 200
  // is not spoiled by an expiry.
  t.maintenant += 60'000;
  EXPECT_EQ(t.post("/api/wifi/rejoindre", ordered_json{{"code", code}}.dump()).code, 200);
}

TEST(ServeurWifi, AllTenPortsTakenGivesASystemPortInTheBaseAddressAndStartingTwiceKeepsIt) {
  ServeurDeTest t;
  t.serveur->arreter();
  std::uint16_t depart = 0;
  std::vector<int> occupes;
  // Ten consecutive ports are needed, and a free first one says nothing about its neighbours. Each
  // round lets go of what the previous one took and starts from another port; after 20 rounds
  // without success the assertion below stops the test.
  for (int essai = 0; essai < 20 && occupes.size() < 10; ++essai) {
    for (int s : occupes) ::close(s);
    occupes.clear();
    depart = test::port_libre();
    for (int i = 0; i < 10; ++i) {
      const int s = test::occuper(static_cast<std::uint16_t>(depart + i));
      if (s < 0) break;
      occupes.push_back(s);
    }
  }
  ASSERT_EQ(occupes.size(), 10u);
  const auto statut = t.serveur->demarrer(depart);
  ASSERT_TRUE(statut.ok()) << statut.message();
  const auto port = statut.valeur()["port"].get<int>();
  // The ten ports from `depart` on are held by the test, so a port inside that range would mean
  // that the status names one the server cannot be listening on.
  EXPECT_TRUE(port < depart || port >= depart + 10) << port;
  EXPECT_EQ(statut.valeur()["actif"], true);
  const std::string url = statut.valeur()["url_base"];
  std::string fin = ":";
  fin += std::to_string(port);
  EXPECT_TRUE(url.starts_with("http://") && url.ends_with(fin)) << url;
  // Starting while already listening asks for the same busy range but returns the port in use, so
  // addresses already given to phones stay good.
  EXPECT_EQ(t.serveur->demarrer(depart).valeur()["port"], port);
  for (int s : occupes) ::close(s);
  t.serveur->arreter();
  const auto arrete = t.serveur->statut();
  EXPECT_EQ(arrete["actif"], false);
  EXPECT_EQ(arrete["url_base"], "");
  // Once stopped, the status falls back to the default port and forgets the system's one.
  EXPECT_EQ(arrete["port"], 47820);
}

#if defined(__SANITIZE_ADDRESS__)
// The heap in use, in KiB. The sanitizers keep freed memory aside on purpose, so under them the
// process's resident size grows with every request served whatever the server keeps.
// GCC ships no header for the allocator's interface; its run-time library has the function.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
long memoire_kio() { return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024); }
#else
// The resident memory of this process, in KiB.
long memoire_kio() {
  // The line reads like "VmRSS:   1234 kB". Skipping six characters passes the label, and
  // std::stol skips the blanks and stops at the unit. Without such a line the result is 0.
  std::ifstream statut("/proc/self/status");
  std::string ligne;
  while (std::getline(statut, ligne)) {
    if (ligne.starts_with("VmRSS:")) return std::stol(ligne.substr(6));
  }
  return 0;
}
#endif

// A phone's request retried until an answer comes: a connection closed unanswered (the
// server full of idle connections) is sent again, as the phones' queue does.
ReponseRecue avec_reprise(ServeurDeTest& t, const std::string& requete, const char* depuis = nullptr) {
  // There is no limit on the number of tries. Repeating a change is harmless even if the first
  // sending was applied and its answer lost, because the same `op_uuid` is then recognised and not
  // applied again.
  for (;;) {
    const auto brute = test::echanger(t.port, requete, depuis);
    if (!brute.empty()) return analyser_reponse(brute);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string requete_post(const std::string& cible, const std::string& corps, const std::string& jeton) {
  return "POST " + cible + " HTTP/1.1\r\nAuthorization: Bearer " + jeton + "\r\nContent-Length: " +
         std::to_string(corps.size()) + "\r\n\r\n" + corps;
}

TEST(ServeurWifiCharge, TwentyPhonesAmongIdleConnectionsAndGarbageLoseNothingAndCountNothingTwice) {
  constexpr int telephones = 20;
  constexpr int changements_par_telephone = 100;
  constexpr int delai_ms = 1000;
  // A socket delay of one second, so that the idle connections time out during the test itself.
  ServeurDeTest t(delai_ms);
  for (int i = 0; i < telephones; ++i) t.ajouter_compte(compte("c-" + std::to_string(i), "tel" + std::to_string(i), "gestionnaire"));
  // A separate account for the wrong PINs, so the wait they cause does not touch the phones' own
  // identifiers.
  t.ajouter_compte(compte("c-cible", "cible", "operateur"));
  std::vector<std::string> jetons;
  for (int i = 0; i < telephones; ++i) jetons.push_back(t.connecter("tel" + std::to_string(i)));
  // Measured once the accounts and sessions exist, so the growth checked at the end is that of the
  // requests served.
  const long memoire_avant = memoire_kio();

  // 200 connections that never send a byte, 8 from each of 25 addresses: 96 are held at most, each
  // newcomer taking the place of the oldest.
  std::vector<int> inactives;
  std::vector<std::string> adresses_inactives;
  for (int i = 0; i < 25; ++i) adresses_inactives.push_back("127.0.1." + std::to_string(i + 1));
  for (int i = 0; i < 200; ++i) inactives.push_back(test::connecter(t.port, adresses_inactives[i / 8].c_str()));
  const auto debut_inactives = std::chrono::steady_clock::now();

  std::atomic<bool> fin{false};
  std::atomic<std::size_t> connexions_maximum{0};
  std::thread surveillance([&] {
    while (!fin) {
      // Reading, comparing and storing are separate steps, which is enough here because this
      // thread is the sole writer. The value is a sample every 5 ms, not an exact peak.
      connexions_maximum = std::max(connexions_maximum.load(), t.serveur->connexions());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::thread dechets([&] {
    // A fixed seed makes the sequence of garbage the same from run to run; how much of it gets
    // sent depends on how long the phones take.
    std::mt19937 alea(7);
    // Each entry strikes a different stage: no request line, a complete 9-byte body that is broken
    // JSON under a valid token, 10 MiB announced with two bytes sent, a path with invalid UTF-8
    // and dots, and a head of 3,000 null bytes.
    const std::string envois[] = {
        "GARBAGE\r\n\r\n",
        "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + jetons[0] + "\r\nContent-Length: 9\r\n\r\n{\"a\":[[[[",
        "POST /api/wifi/rejoindre HTTP/1.1\r\nContent-Length: 10485760\r\n\r\n{}",
        "GET /%ff%fe/../.. HTTP/1.1\r\n\r\n",
        std::string(3000, '\0') + "\r\n\r\n",
    };
    while (!fin) {
      std::string envoi = envois[alea() % std::size(envois)];
      if (alea() % 4 == 0) {
        // Each byte is combined with 0, 1 or 2, so about a third stay as they were and the others
        // change by one low bit. The result stays close to a real request and gets further into
        // the parser than pure noise.
        for (auto& c : envoi) c = static_cast<char>(c ^ static_cast<char>(alea() % 3));
      }
      (void)test::echanger(t.port, envoi);
    }
  });

  // Sized before the threads start. Each phone then adds to its own inner list alone, which is why
  // no lock is needed.
  std::vector<std::vector<long long>> durees(telephones);
  std::vector<std::thread> fils;
  // Each phone from its own address, as on the Wi-Fi.
  std::vector<std::string> adresses;
  for (int tel = 0; tel < telephones; ++tel) adresses.push_back("127.0.0." + std::to_string(tel + 10));
  for (int tel = 0; tel < telephones; ++tel) {
    // `tel` is captured by value because the loop goes on changing it while the threads run; the
    // rest is by reference and outlives them, as they are joined below.
    fils.emplace_back([&, tel] {
      for (int n = 0; n < changements_par_telephone; ++n) {
        // Unique for each phone and change, so the 20 × 100 changes must end as 2,000 distinct
        // records. A lost one or a mixed-up one shows in the counts.
        const std::string id = "tel" + std::to_string(tel) + "-" + std::to_string(n);
        const ordered_json changement = {{"op_uuid", "op-" + id}, {"type", "upsert"}, {"table", prieres},
                                         {"record", {{"id", id}, {"observations", "Relevé " + id}}}};
        const auto debut = std::chrono::steady_clock::now();
        const auto reponse =
            avec_reprise(t, requete_post("/api/wifi/mutate", changement.dump(), jetons[tel]), adresses[tel].c_str());
        // The time covers the whole wait of the phone, including the retries and their 20 ms
        // pauses, not just the server's work on one request.
        durees[tel].push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - debut).count());
        EXPECT_EQ(reponse.code, 200) << reponse.corps;
      }
    });
  }

  // The idle connections end at their time-out, while the phones work.
  for (int s : inactives) {
    char octet;
    // The call returns when the server closes: 0 for an orderly end, negative for a reset, and
    // both are accepted. A positive value would mean that the server spoke to a client that had
    // asked nothing.
    EXPECT_LE(::recv(s, &octet, 1, 0), 0);
    ::close(s);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - debut_inactives, std::chrono::milliseconds(delai_ms * 3));

  // The sixth wrong PIN waits, whatever else the server is doing.
  const auto essai = [&](const char* pin) {
    return avec_reprise(t, "POST /api/wifi/login HTTP/1.1\r\nContent-Length: 60\r\n\r\n" +
                               ordered_json{{"identifiant", "cible"}, {"pin_hash_hex", pin}}.dump().substr(0, 60));
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(essai("fauxfauxfaux").code, 401);
  EXPECT_EQ(essai("pin-a").code, 429);

  // The phones are waited for first, so the garbage and the sampling last as long as their work.
  // The flag then ends both loops, and both threads are joined before `connexions_maximum` is read
  // for the check.
  for (auto& fil : fils) fil.join();
  fin = true;
  dechets.join();
  surveillance.join();

  EXPECT_LE(connexions_maximum.load(), connexions_simultanees_maximum);
  const auto stockees = t.avec_store([](core::Registres& r) { return ordered_json::parse(r.lire_table(prieres).valeur()); });
  std::set<std::string> ids;
  for (const auto& fiche : stockees) {
    ids.insert(fiche["id"].get<std::string>());
    // Version 1 means written once. A retried change that had been applied twice would have raised
    // it, as each write to a record does.
    EXPECT_EQ(fiche["version_enregistrement"], 1) << fiche.dump();
  }
  EXPECT_EQ(stockees.size(), static_cast<std::size_t>(telephones * changements_par_telephone));
  EXPECT_EQ(ids.size(), stockees.size());
  // The journal is counted apart from the records: it would reveal a change that was stored
  // without its entry, or an entry written twice for a single record.
  const auto creations = t.avec_store([](core::Registres& r) {
    return r.connexion().entier("SELECT count(*) FROM journal WHERE action = 'CREATION'");
  });
  EXPECT_EQ(creations, telephones * changements_par_telephone);
  EXPECT_EQ(t.get("/api/wifi/info").code, 200);
  // Bounded: nothing grows with the number of requests served.
  EXPECT_LT(memoire_kio() - memoire_avant, 32 * 1024);

  std::vector<long long> toutes;
  for (const auto& d : durees) toutes.insert(toutes.end(), d.begin(), d.end());
  // Sorted so that positions give the percentiles: with 2,000 durations the median is at index
  // 1,000 and the 99th percentile at 1,980. They are printed and not checked, since they depend on
  // the machine.
  std::sort(toutes.begin(), toutes.end());
  std::printf("changements : %zu, médiane %lld µs, 99e centile %lld µs, mémoire +%ld Kio, connexions max %zu\n",
              toutes.size(), toutes[toutes.size() / 2], toutes[toutes.size() * 99 / 100],
              memoire_kio() - memoire_avant, connexions_maximum.load());
}

}  // namespace
}  // namespace zumrel::lan
