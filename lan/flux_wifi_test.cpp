/*
 * Exercises the changes feed over HTTP as a phone uses it: sign in, read the snapshot for its
 * revision, then ask for what changed since. Writes come either straight from the store, as the
 * owner's window makes them, or through another phone's request. The revision of one answer
 * becomes the "since" of the next, and a test that forgets to advance it gets old changes back at
 * once instead of waiting. Waiting requests run in std::async while the test thread writes or
 * stops the server, and both sides read the same steady clock. The last test checks when answers
 * are compressed.
 */
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/transaction_registres.hpp"
#include "lan/serveur_wifi.hpp"
#include "tests/support/serveur_wifi_essai.hpp"

namespace zumrel::lan {
namespace {

using nlohmann::ordered_json;
using test::compte;
using test::decompresser_gzip;
using test::prieres;
using test::ReponseRecue;
using test::ServeurDeTest;
using namespace std::chrono_literals;

using Horloge = std::chrono::steady_clock;

// What a phone has to remember between requests. A test moves a phone forward by building a new
// one with the same token and the revision of the last answer, without signing in again.
struct Telephone {
  std::string jeton;
  std::int64_t revision = 0;
};

// A manager signed in, holding the snapshot's data version.
Telephone telephone(ServeurDeTest& t, const std::string& identifiant = "moussa") {
  // The account must exist before connecter can sign in with it.
  t.ajouter_compte(compte("c-" + identifiant, identifiant, "gestionnaire"));
  Telephone tel{t.connecter(identifiant)};
  // Read after the sign-in, so that whatever creating the account changed is already behind this
  // revision and does not show up as a change.
  const auto instantane = t.get("/api/wifi/snapshot", "Authorization: Bearer " + tel.jeton + "\r\n");
  tel.revision = ordered_json::parse(instantane.corps)["revision"].get<std::int64_t>();
  return tel;
}

// Returns the raw answer, for tests that look at the code themselves; depuis also requires a 200
// and parses the body.
ReponseRecue changements(ServeurDeTest& t, const Telephone& tel, const std::string& parametres, const std::string& entetes = "") {
  return t.get("/api/wifi/changes?" + parametres, "Authorization: Bearer " + tel.jeton + "\r\n" + entetes);
}

// `suite` is appended to the query as it is, so it starts with "&". The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
ordered_json depuis(ServeurDeTest& t, const Telephone& tel, const std::string& suite = "") {
  const auto reponse = changements(t, tel, "since=" + std::to_string(tel.revision) + suite);
  EXPECT_EQ(reponse.code, 200) << reponse.corps;
  return ordered_json::parse(reponse.corps);
}

// Writes to the store without going through HTTP and returns the record as stored, which can then
// be compared with the one the feed sends.
ordered_json enregistrer(ServeurDeTest& t, const ordered_json& valeurs, bool formation = false) {
  return t.avec_store([&](core::Registres& r) { return r.enregistrer_fiche(prieres, valeurs, "proprietaire", formation).valeur(); });
}

TEST(FluxWifi, APhoneReceivesWhatWasWrittenAndDeletedSinceItsVersionWithoutTrainingAndItsAccountWithoutSecrets) {
  ServeurDeTest t;
  // Taken before the writes below, so that all of them are later than the phone's revision.
  const auto tel = telephone(t);
  const auto ecrite = enregistrer(t, {{"id", "p1"}, {"statut", "Planifiée"}});
  enregistrer(t, {{"id", "p2"}, {"statut", "Planifiée"}});
  enregistrer(t, {{"id", "entrainement"}, {"statut", "Planifiée"}}, true);
  t.avec_store([](core::Registres& r) { return r.supprimer_fiches(prieres, {"p2"}, "proprietaire").valeur(); });

  const auto reponse = depuis(t, tel);
  EXPECT_EQ(reponse["ok"], true);
  // The answer's revision is the store's current one, so a next request that starts from it does
  // not receive these changes again.
  EXPECT_EQ(reponse["revision"], t.avec_store([](core::Registres& r) { return r.revision_donnees().valeur(); }));
  // p2, written then deleted, is only a deletion.
  EXPECT_EQ(reponse["changements"], ordered_json::array({{{"table", prieres}, {"type", "upsert"}, {"record", ecrite}},
                                                         {{"table", prieres}, {"type", "delete"}, {"id", "p2"}}}));
  EXPECT_FALSE(reponse.contains("structure"));
  // The account has not changed since the phone's revision, so it is left out; the rest of the
  // test shows the opposite case.
  EXPECT_FALSE(reponse.contains("compte"));

  // Its own account changed: sent again, without what proves it.
  auto modifie = compte("c-moussa", "moussa", "gestionnaire");
  modifie["nom_complet"] = "Moussa Traoré";
  ASSERT_TRUE(t.avec_store([&](core::Registres& r) {
    // The account's row is changed directly in the database, so the feed has to notice it without
    // any account request being made.
    return r.en_transaction([&](core::DansLaTransaction& acces) {
      acces.connexion().preparer("UPDATE comptes SET donnees = ? WHERE id = 'c-moussa'").lier(1, modifie.dump()).executer();
    });
  }));
  // Starts from the previous answer's revision: the record changes already received are not
  // repeated and only the account comes.
  const auto compte_change = depuis(t, {tel.jeton, reponse["revision"].get<std::int64_t>()});
  EXPECT_EQ(compte_change["changements"], ordered_json::array());
  EXPECT_EQ(compte_change["compte"]["nom_complet"], "Moussa Traoré");
  EXPECT_FALSE(compte_change["compte"].contains("pin_hash_hex"));
  EXPECT_FALSE(compte_change["compte"].contains("mot_de_passe_hash_hex"));
}

TEST(FluxWifi, ARequestWithoutAValidVersionTokenOrAFeedToReadIsRefusedOrSentToTheSnapshot) {
  ServeurDeTest t;
  const auto tel = telephone(t);
  const struct {
    std::string parametres;
    std::string jeton;
    int code;
    std::string attendu;  // the error, or the member the answer carries
  } cas[] = {
      {"since=abc", tel.jeton, 400, "Paramètre since invalide : le numéro de révision reçu est attendu."},
      {"since=-1", tel.jeton, 400, "Paramètre since invalide : le numéro de révision reçu est attendu."},
      {"", tel.jeton, 400, "Paramètre since invalide : le numéro de révision reçu est attendu."},
      {"since=1&attendre=deux", tel.jeton, 400, "Paramètre attendre invalide : un nombre de secondes est attendu."},
      {"since=1", "", 401, "Jeton de session manquant."},
      {"since=1", "inconnu", 401, "Session inconnue ou expirée."},
      {"since=999999", tel.jeton, 200, "instantane_requis"},
  };
  // The row with an empty token sends no Authorization header at all, which tells a missing token
  // from an unknown one. 999999 is ahead of the store's revision: that is no error, and the answer
  // asks for a new snapshot.
  for (const auto& c : cas) {
    const auto reponse = t.get("/api/wifi/changes?" + c.parametres,
                               c.jeton.empty() ? "" : "Authorization: Bearer " + c.jeton + "\r\n");
    EXPECT_EQ(reponse.code, c.code) << c.parametres;
    const auto corps = ordered_json::parse(reponse.corps);
    // For a 200, `attendu` names a member that must be true; otherwise it is the exact error text.
    if (c.code == 200) {
      EXPECT_EQ(corps[c.attendu], true) << c.parametres;
    } else {
      EXPECT_EQ(corps["erreur"], c.attendu) << c.parametres;
    }
  }
}

TEST(FluxWifi, AWaitingRequestAnswersSoonAfterTheOwnersCommitAtOnceAfterAPhonesChangeAndAtTheServersStop) {
  ServeurDeTest t;
  // Created before `tel`, so that nothing this second account changes can end the first wait
  // below.
  const auto autre = telephone(t, "amina");
  const auto tel = telephone(t);

  // Nothing changes: the whole wait, then an empty answer at the same version.
  const auto debut = Horloge::now();
  const auto vide = depuis(t, tel, "&attendre=1");
  // 50 ms of tolerance under the second asked for.
  EXPECT_GE(Horloge::now() - debut, 950ms);
  EXPECT_EQ(vide["changements"], ordered_json::array());
  EXPECT_EQ(vide["revision"], tel.revision);

  // The owner's window commits while the request waits.
  auto attente = std::async(std::launch::async, [&] { return std::make_pair(depuis(t, tel, "&attendre=20"), Horloge::now()); });
  // Gives the request time to reach the server and start waiting. If the write came first, the
  // answer would be immediate and the wake-up would not be tested.
  std::this_thread::sleep_for(300ms);
  enregistrer(t, {{"id", "du-proprietaire"}, {"statut", "Planifiée"}});
  // Read once the commit has returned, so the time measured is that of the wake-up and not of the
  // write.
  const auto valide = Horloge::now();
  const auto [recue, arrivee] = attente.get();
  EXPECT_LT(arrivee - valide, 1s);
  ASSERT_EQ(recue["changements"].size(), 1u);
  EXPECT_EQ(recue["changements"][0]["record"]["id"], "du-proprietaire");

  // Another phone's change wakes it at once.
  const Telephone apres{tel.jeton, recue["revision"].get<std::int64_t>()};
  auto seconde = std::async(std::launch::async, [&] { return std::make_pair(depuis(t, apres, "&attendre=20"), Horloge::now()); });
  std::this_thread::sleep_for(300ms);
  // This change goes through the server itself, hence the much tighter bound below: 150 ms,
  // against 1 s after a commit made straight in the store.
  const auto envoi = t.changer(autre.jeton, {{"type", "upsert"}, {"table", prieres}, {"op_uuid", "op-amina"},
                                             {"record", {{"id", "d-amina"}, {"statut", "Accomplie"}}}});
  const auto accepte = Horloge::now();
  ASSERT_EQ(envoi.code, 200) << envoi.corps;
  const auto [du_telephone, arrivee_telephone] = seconde.get();
  EXPECT_LT(arrivee_telephone - accepte, 150ms);
  EXPECT_EQ(du_telephone["changements"][0]["record"]["id"], "d-amina");

  // A stop ends the wait: the connection does not hold the server up.
  const Telephone derniere{tel.jeton, du_telephone["revision"].get<std::int64_t>()};
  auto arretee = std::async(std::launch::async, [&] { return changements(t, derniere, "since=" + std::to_string(derniere.revision) + "&attendre=25"); });
  std::this_thread::sleep_for(300ms);
  const auto arret = Horloge::now();
  // Called while the request still has more than 24 s to wait. The request must end with a normal
  // 200 and not with a cut connection.
  t.serveur->arreter();
  EXPECT_EQ(arretee.get().code, 200);
  EXPECT_LT(Horloge::now() - arret, 1s);
}

TEST(FluxWifi, AnswersOverAKilobyteAreGzippedForAClientThatTakesItAndReadBackTheSame) {
  ServeurDeTest t;
  const auto tel = telephone(t);
  // Forty records with the same sentence make the snapshot exceed the size from which answers are
  // compressed, and repetitive enough to shrink below a quarter.
  for (int i = 0; i < 40; ++i) enregistrer(t, {{"id", "p" + std::to_string(i)}, {"observations", "Salle balayée et tapis aspirés."}});
  const std::string jeton = "Authorization: Bearer " + tel.jeton + "\r\n";
  // The reference: no Accept-Encoding, so the body comes as it is. Nothing is written afterwards,
  // so every later snapshot must have the same content.
  const auto clair = t.get("/api/wifi/snapshot", jeton);
  ASSERT_EQ(clair.code, 200);
  EXPECT_EQ(clair.entete("Content-Encoding"), "");

  const struct {
    std::string accepte;
    bool gzip;
  } cas[] = {
      {"gzip, deflate", true}, {"deflate, GZIP;q=0.5", true}, {"gzip;q=0", false}, {"gzip; q=0.000", false},
      {"br", false}, {"", false},
  };
  // The cases cover upper case, a place after another encoding, and a zero weight written with a
  // space and decimals, which means that the client refuses gzip.
  for (const auto& c : cas) {
    const auto reponse = t.get("/api/wifi/snapshot", jeton + (c.accepte.empty() ? "" : "Accept-Encoding: " + c.accepte + "\r\n"));
    ASSERT_EQ(reponse.code, 200) << c.accepte;
    EXPECT_EQ(reponse.entete("Content-Encoding"), c.gzip ? "gzip" : "") << c.accepte;
    // Vary comes only with a compressed answer.
    EXPECT_EQ(reponse.entete("Vary"), c.gzip ? "Accept-Encoding" : "") << c.accepte;
    EXPECT_EQ(c.gzip ? decompresser_gzip(reponse.corps) : reponse.corps, clair.corps) << c.accepte;
    if (c.gzip) {
      EXPECT_LT(reponse.corps.size(), clair.corps.size() / 4) << c.accepte;
      // The length announced is that of the compressed bytes, not of the text they hold.
      EXPECT_EQ(reponse.entete("Content-Length"), std::to_string(reponse.corps.size()));
    }
  }
  // A short answer goes as it is.
  const auto court = t.get("/api/wifi/info", "Accept-Encoding: gzip\r\n");
  EXPECT_EQ(court.entete("Content-Encoding"), "");
  EXPECT_EQ(ordered_json::parse(court.corps)["mode_principal"], true);
}

}  // namespace
}  // namespace zumrel::lan
