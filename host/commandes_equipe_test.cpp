/*
 * Runs the team's commands through the registry against a real store in a temporary directory,
 * with a clock the tests move by hand. The fixture wires the service, the Wi-Fi server and both
 * sets of commands, then creates the owner's account, whose session the later commands rely on.
 * Tests call commands by name with JSON arguments and check the reply, then look under the store's
 * lock at the accounts, the invitations and the newest journal entry. The sharing test also talks
 * to the server over a real TCP connection.
 */
#include "host/commandes_equipe.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "security/accounts.hpp"
#include "security/credentials.hpp"
#include "security/equipe.hpp"
#include "tests/support/client_tcp.hpp"
#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace zumrel::host {
namespace {

using json = nlohmann::ordered_json;

// Kept low for speed. The service is built with this count and the tests recompute hashes with it,
// so both sides must use the same one.
constexpr unsigned iterations = 1000;

// The team's commands over a real store, with the owner signed in, as on the team screen.
struct EquipeDeTest {
  test::DossierTemporaire dossier;
  test::SourcesFixes horloge;
  // The present for the service and the server alike: both read it through a closure, so a test
  // moves time for both by changing it.
  long long instant_ms = test::debut_horloge_ms;
  RegistreCommandes registre;
  std::shared_ptr<ServiceBase> service;
  std::shared_ptr<lan::ServeurWifi> serveur;

  EquipeDeTest() {
    service = std::make_shared<ServiceBase>(fichier_base(dossier.chemin()), core::Catalogue::embarque(),
                                            horloge.sources(), iterations, [this] { return instant_ms; });
    // The server reaches the store through the service's lock. Its file lookup finds nothing,
    // since these tests ask it for no page.
    serveur = std::make_shared<lan::ServeurWifi>(lan::ConfigurationServeur{
        acces_registres(service), [](std::string_view) { return std::optional<std::string_view>(); },
        [this] { return instant_ms; }, "ZUMREL", "2.1.0", 2000});
    // Creating the owner's account and checking a PIN are registered here, not among the team's
    // commands.
    enregistrer_commandes_donnees(registre, service);
    enregistrer_commandes_equipe(registre, service, serveur);
    // Leaves the owner signed in, without which the team's commands would be refused. EXPECT is
    // used because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(appeler("creer_compte_proprietaire",
                        {{"identifiant", "proprietaire"}, {"pin", "123456"}, {"structure", json::object()}})
                    .ok());
  }

  // Prepares then executes, so a refusal of the name or arguments and a refusal by the command
  // itself both come back as an error with a message.
  ResultatCommande appeler(const std::string& nom, const json& arguments) {
    const auto prete = registre.preparer(nom, arguments);
    if (!prete) return erreur(prete.message());
    return executer_commande(*prete.valeur(), arguments);
  }

  // Gives a null JSON value when the command failed or replied with nothing, so a test goes on
  // after the recorded failure instead of reading a missing value.
  json reussir(const std::string& nom, const json& arguments) {
    const auto resultat = appeler(nom, arguments);
    EXPECT_TRUE(resultat.ok()) << nom << " : " << resultat.message();
    return resultat.ok() && resultat.valeur() ? json::parse(*resultat.valeur()) : json();
  }

  json creer(const std::string& identifiant, const std::string& role = "operateur") {
    return reussir("creer_collaborateur", formulaire(identifiant, role));
  }

  // A form that passes the checks. The spaces around the name and the two slashes ending the base
  // are there to be trimmed, as the first test verifies.
  static json formulaire(const std::string& identifiant, const std::string& role = "operateur") {
    return {{"nom_complet", " Amina Koné "}, {"identifiant", identifiant}, {"pin", "246810"},
            {"mot_de_passe", "secret1"}, {"telephone_whatsapp", "+242 06 123 45 67"}, {"role", role},
            {"base", "http://192.168.1.23:47820//"}};
  }

  template <class Travail>
  auto avec_store(Travail&& travail) {
    // The lock lasts until the result has been made. The plain `auto` return type gives a copy, so
    // nothing returned refers to the store by reference once it is released.
    const auto verrou = service->verrouiller_base();
    return travail(*service->registres().valeur());
  }

  json invitations() {
    return avec_store([](core::Registres& r) { return r.lire_meta("invitations_equipe").valeur(); });
  }

  // The recent journal starts with the newest entry, so front() is what the last command wrote.
  core::EntreeJournal dernier_journal() {
    return avec_store([](core::Registres& r) { return r.journal_recent().valeur().front(); });
  }
};

TEST(CommandesEquipe, ACollaboratorIsStoredTrimmedLowerCasedWithBothHashesUnderOneSaltAndAnInvitation) {
  EquipeDeTest t;
  const auto cree = t.creer("  Amina.Kone ");
  // The reply carries the public account. The hashes are checked below on the complete account
  // read from the store.
  EXPECT_FALSE(cree["compte"].contains("pin_hash_hex"));
  const auto comptes = t.avec_store([](core::Registres& r) { return security::lire_comptes_complets(r).valeur(); });
  ASSERT_EQ(comptes.size(), 2u);
  // The owner's account is there too, and the order of the two is not assumed.
  const auto& compte = comptes[0]["role"] == "proprietaire" ? comptes[1] : comptes[0];
  EXPECT_EQ(compte["identifiant"], "amina.kone");
  EXPECT_EQ(compte["nom_affiche"], "amina.kone");
  EXPECT_EQ(compte["nom_complet"], "Amina Koné");
  EXPECT_EQ(compte["premier_acces"], true);
  EXPECT_EQ(compte["actif"], true);
  EXPECT_EQ(compte["telephone_whatsapp"], "+242 06 123 45 67");
  const std::string sel = compte["sel_hex"];
  // Both hashes are recomputed from the form's clear values with the one stored salt, which fails
  // if the command had used two salts or another count.
  EXPECT_EQ(compte["pin_hash_hex"], security::hacher_identifiant("246810", sel, iterations).valeur());
  EXPECT_EQ(compte["mot_de_passe_hash_hex"], security::hacher_identifiant("secret1", sel, iterations).valeur());

  const auto& invitation = cree["invitation"];
  const std::string code = invitation["code"];
  EXPECT_EQ(code.size(), 6u);
  // The base was given with "//" at its end and the link has a single slash before its path.
  EXPECT_EQ(invitation["lien_local"], "http://192.168.1.23:47820/rejoindre-equipe?invite=" + code);
  EXPECT_EQ(invitation["cree_le"], "2026-12-01T20:06:29.000Z");
  // Fifteen minutes after its creation: 15 * 60 * 1000 = 900,000 ms, which the next line checks as
  // a number.
  EXPECT_EQ(invitation["expire_le"], "2026-12-01T20:21:29.000Z");
  EXPECT_EQ(invitation["expire_le_ms"], test::debut_horloge_ms + 900'000);
  EXPECT_EQ(invitation["statut"], "active");
  // The stored list holds the same document as the reply, and nothing else.
  EXPECT_EQ(t.invitations(), json::array({invitation}));
  const auto journal = t.dernier_journal();
  EXPECT_EQ(journal.utilisateur, "proprietaire");
  EXPECT_EQ(journal.action, "AJOUT_COLLABORATEUR");
  EXPECT_EQ(journal.cible, "amina.kone");
  EXPECT_EQ(journal.details, "operateur");
}

TEST(CommandesEquipe, EachIncompleteFormAndAnIdentifierTakenInAnotherCaseIsRefused) {
  EquipeDeTest t;
  t.creer("amina");
  const auto avec = [](const char* membre, json valeur) {
    // Starts from a valid form for a new identifier and changes one member, so that member is what
    // causes the refusal.
    auto f = EquipeDeTest::formulaire("moussa");
    f[membre] = std::move(valeur);
    return f;
  };
  // The values sit just outside the rules: a five-character password, a five-digit PIN, and a PIN
  // of the right length with a letter in it. " AMINA " clashes with "amina" once trimmed and
  // lower-cased.
  const std::pair<json, std::string> cas[] = {
      {avec("mot_de_passe", "court"), security::message_collaborateur_incomplet},
      {avec("pin", "12345"), security::message_collaborateur_incomplet},
      {avec("pin", "12345a"), security::message_collaborateur_incomplet},
      {avec("nom_complet", "   "), security::message_collaborateur_incomplet},
      {avec("identifiant", " "), security::message_collaborateur_incomplet},
      {avec("identifiant", " AMINA "), security::message_identifiant_existant},
      {avec("identifiant", "PROPRIETAIRE"), security::message_identifiant_existant},
      {avec("role", "proprietaire"), "Rôle inconnu : choisissez Gestionnaire, Opérateur ou Lecteur."},
  };
  for (const auto& [formulaire, message] : cas) {
    const auto refus = t.appeler("creer_collaborateur", formulaire);
    ASSERT_FALSE(refus.ok()) << formulaire.dump();
    EXPECT_EQ(refus.message(), message) << formulaire.dump();
  }
  // Still the one made with "amina": the refused forms stored no invitation.
  EXPECT_EQ(t.invitations().size(), 1u);
}

TEST(CommandesEquipe, TheThirtyNewestInvitationsAreKeptNewestFirst) {
  EquipeDeTest t;
  const std::string id = t.creer("amina")["compte"]["id"];
  for (int i = 0; i < 30; ++i) {
    // One millisecond more per invitation gives each its own expiry, by which the checks below
    // recognise them.
    ++t.instant_ms;
    t.reussir("inviter_collaborateur", {{"compte_id", id}, {"base", "zumrel://app"}});
  }
  const auto liste = t.invitations();
  // Thirty-one were made, counting the one that came with the account, so one had to go.
  ASSERT_EQ(liste.size(), 30u);
  // The last invitation was made 30 ms after the start, and it comes first in the list.
  EXPECT_EQ(liste[0]["expire_le_ms"], t.instant_ms + 900'000);
  EXPECT_EQ(liste[29]["expire_le_ms"], test::debut_horloge_ms + 1 + 900'000);  // the first one, made with the account, is gone
  EXPECT_TRUE(liste[0]["lien_local"].get<std::string>().starts_with("zumrel://app/rejoindre-equipe?invite="));
}

TEST(CommandesEquipe, CheckingACodeConsumesItOnceAndRefusesItLateOrUnknown) {
  EquipeDeTest t;
  const std::string code = t.creer("amina")["invitation"]["code"];
  const std::string autre = t.creer("moussa")["invitation"]["code"];
  const auto valider = [&](const std::string& c) { return t.appeler("valider_invitation", {{"code", c}}); };
  EXPECT_EQ(valider("12345").message(), "Saisissez le code d'invitation à 6 chiffres.");
  // Picks a code different from the first one, whatever was drawn. It could still equal the
  // second, in which case the check is skipped, because that code would be valid.
  const std::string inconnu = code == "000000" ? "000001" : "000000";
  if (inconnu != autre) {
    EXPECT_EQ(valider(inconnu).message(), "Aucun code d'invitation correspondant trouvé sur cet appareil maître.");
  }
  const auto valide = valider(code);
  ASSERT_TRUE(valide.ok()) << valide.message();
  EXPECT_EQ(json::parse(*valide.valeur())["statut"], "consommee");
  // The entry names the invited account, not the owner who is signed in and ran the command.
  EXPECT_EQ(t.dernier_journal().utilisateur, "amina");
  EXPECT_EQ(t.dernier_journal().action, "INVITATION_VALIDEE");
  EXPECT_EQ(t.dernier_journal().cible, code);
  EXPECT_EQ(t.dernier_journal().details, "15min_ok");
  // Still within the fifteen minutes, so the refusal is for the earlier use and not for lateness.
  EXPECT_EQ(valider(code).message(), "Cette invitation a déjà été utilisée.");

  // The second invitation was made at the starting time and expires 900,000 ms later, so this is
  // one millisecond too late.
  t.instant_ms += 900'001;
  EXPECT_EQ(valider(autre).message(), "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
}

TEST(CommandesEquipe, RevokingAndReEnablingAreJournaledAndTheOwnerStaysAndOthersCannotManage) {
  EquipeDeTest t;
  const std::string id = t.creer("amina", "gestionnaire")["compte"]["id"];
  EXPECT_EQ(t.reussir("basculer_collaborateur", {{"compte_id", id}})["actif"], false);
  EXPECT_EQ(t.dernier_journal().action, "REVOCATION_COLLAB");
  EXPECT_EQ(t.dernier_journal().cible, "amina");
  EXPECT_EQ(t.dernier_journal().details, "gestionnaire");
  // A revoked account gets no new invitation, and the refusal comes from the account's state since
  // the owner is still signed in.
  EXPECT_EQ(t.appeler("inviter_collaborateur", {{"compte_id", id}, {"base", "x"}}).message(),
            "Ce compte collaborateur a été révoqué.");
  EXPECT_EQ(t.reussir("basculer_collaborateur", {{"compte_id", id}})["actif"], true);
  EXPECT_EQ(t.dernier_journal().action, "REACTIVATION_COLLAB");

  // The account's id is not known in advance, so it is looked up by role. The empty string is
  // returned if no owner is found, and the check below would then get another message.
  const std::string proprietaire = t.avec_store([](core::Registres& r) {
    const auto comptes = security::lire_comptes(r).valeur();
    for (const auto& c : comptes) {
      if (c["role"] == "proprietaire") return c["id"].get<std::string>();
    }
    return std::string();
  });
  EXPECT_EQ(t.appeler("basculer_collaborateur", {{"compte_id", proprietaire}}).message(),
            "Le compte Propriétaire ne peut pas être révoqué.");

  // An operator signed in on this device manages nothing of the team.
  const std::string operateur = t.creer("moussa")["compte"]["id"];
  // Checking the PIN replaces the owner's session with the operator's, which the refusals below
  // depend on. The PIN is the one the form gave the account.
  ASSERT_TRUE(t.appeler("verifier_code_pin", {{"compteId", operateur}, {"pin", "246810"}}).ok());
  const std::string refus = "Votre rôle ne permet pas de gérer l'équipe ni le partage Wi-Fi.";
  // The arguments have the right types, so the calls get as far as the session check. Reading the
  // sharing status is left out because it asks for no right.
  for (const auto& [nom, arguments] : std::vector<std::pair<std::string, json>>{
           {"creer_collaborateur", EquipeDeTest::formulaire("awa")},
           {"inviter_collaborateur", {{"compte_id", id}, {"base", "x"}}},
           {"valider_invitation", {{"code", "123456"}}},
           {"basculer_collaborateur", {{"compte_id", id}}},
           {"demarrer_serveur_wifi", {{"port", 0}}},
           {"arreter_serveur_wifi", json::object()},
           {"revoquer_session_wifi", {{"token", "x"}}}}) {
    // The role is refused before the arguments are used: the unknown code, the port and the token
    // would otherwise lead to other replies.
    EXPECT_EQ(t.appeler(nom, arguments).message(), refus) << nom;
  }
}

TEST(CommandesEquipe, SharingOnAndOffAndADeviceRevokedAreJournaledByTheOwner) {
  EquipeDeTest t;
  t.creer("amina");
  // A free port is asked for so that the test does not clash with a server already running on the
  // machine.
  const auto statut = t.reussir("demarrer_serveur_wifi", {{"port", test::port_libre()}});
  EXPECT_EQ(t.dernier_journal().action, "DEMARRAGE_WIFI_LOCAL");
  EXPECT_EQ(t.dernier_journal().cible, statut["url_base"]);
  EXPECT_EQ(t.dernier_journal().details, "actif");

  // The collaborator signs in with its initial credentials and personalises them.
  const auto comptes = t.avec_store([](core::Registres& r) { return security::lire_comptes_complets(r).valeur(); });
  // Two accounts exist, the owner's and this one, and the test does not rely on their order.
  const auto& amina = comptes[0]["identifiant"] == "amina" ? comptes[0] : comptes[1];
  // The sign-in sends hashes, not the clear PIN and password, so the values stored for the account
  // are sent as they are, together with the new salt and hashes.
  const std::string corps = json{{"identifiant", "amina"}, {"pin_hash_hex", amina["pin_hash_hex"]},
                                 {"mot_de_passe_hash_hex", amina["mot_de_passe_hash_hex"]},
                                 {"nouveau_sel_hex", "5e2"}, {"nouveau_pin_hash_hex", "p2"},
                                 {"nouveau_mdp_hash_hex", "m2"}, {"device_label", "Téléphone"}}
                                .dump();
  // Content-Length must count bytes, and size() does: each accented letter of the device label
  // takes two in UTF-8. The port is read from the status document.
  const auto connexion = test::analyser_reponse(test::echanger(
      statut["port"].get<std::uint16_t>(),
      "POST /api/wifi/login HTTP/1.1\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps));
  ASSERT_EQ(connexion.code, 200) << connexion.corps;

  const auto sessions = t.reussir("etat_serveur_wifi", json::object())["sessions"];
  ASSERT_EQ(sessions.size(), 1u);
  // The token is taken as the status document gives it, which is the form the revoking command
  // expects.
  const std::string nom = sessions[0]["token"];
  ASSERT_TRUE(t.appeler("revoquer_session_wifi", {{"token", nom}}).ok());
  EXPECT_EQ(t.dernier_journal().action, "REVOCATION_APPAREIL_WIFI");
  // The target joins the account's identifier and the label the device sent when it signed in.
  EXPECT_EQ(t.dernier_journal().cible, "amina (Téléphone)");
  EXPECT_EQ(t.dernier_journal().details, nom.substr(0, 10));
  // The device is gone from the list while the server goes on running.
  EXPECT_TRUE(t.reussir("etat_serveur_wifi", json::object())["sessions"].empty());

  ASSERT_TRUE(t.appeler("arreter_serveur_wifi", json::object()).ok());
  EXPECT_EQ(t.dernier_journal().action, "ARRET_WIFI_LOCAL");
  EXPECT_EQ(t.dernier_journal().cible, "serveur_lan");
  // The status can still be read once the server has stopped, and says that it is not active.
  EXPECT_EQ(t.reussir("etat_serveur_wifi", json::object())["actif"], false);
}

}  // namespace
}  // namespace zumrel::host
