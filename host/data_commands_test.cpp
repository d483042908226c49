/*
 * Drives the database commands through a real registry, service and SQLite file in a temporary
 * folder, as the page would, and checks their JSON answers, French refusals, journal entries and
 * written files. A CommandesDeTest stands for one device; tests needing two devices build two and
 * carry a file's bytes from one to the other. A test usually creates the owner first, since that
 * opens the session most commands require, then calls commands by name with appeler. Collaborators
 * are inserted directly into the database, and time moves when a test changes instant_ms.
 * Automatic backups run apart from the calls, so a test waits with attendre before it counts
 * files.
 */
#include "host/data_commands.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "exchange/sauvegarde.hpp"
#include "host/sauvegardes_auto.hpp"
#include "security/credentials.hpp"
#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace zumrel::host {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// One device with its own folder, database, session and clock. The temporary folder is declared
// first so that it is destroyed last, after the objects that may still hold the database open. The
// callbacks given to the service and the commands capture this, so the object must stay where it
// was built.
struct CommandesDeTest {
  test::DossierTemporaire dossier;
  test::SourcesFixes horloge;
  // Read by the service through a callback at each call, so assigning it moves the service's time
  // at once. The store's own sources come from horloge and do not follow this value.
  long long instant_ms = test::debut_horloge_ms;
  RegistreCommandes registre;

  std::shared_ptr<SauvegardesAutomatiques> sauvegardes;
  std::shared_ptr<ServiceBase> service;
  // What the fake chooser returns, read at the moment the command runs. Left empty, it stands for
  // an owner who cancels.
  std::optional<std::string> fichier_choisi;
  // What a saved document asked to be opened with.
  std::vector<std::string> ouverts;

  // The service has to exist before the commands and the automatic backups are built on it. The
  // size limit is a parameter so that a test can pass the maximum with a file of about 1 MiB
  // instead of a very large one.
  explicit CommandesDeTest(std::size_t taille_maximale_fichier = taille_maximale_televersement) {
    // The 1000 iterations keep PIN hashing quick. ajouter_collaborateur hashes with the same
    // number and stores no count in the account, so change both together or the collaborators' PIN
    // no longer matches.
    service =
        std::make_shared<ServiceBase>(fichier_base(dossier.chemin()), core::Catalogue::embarque(), horloge.sources(),
                                      1000, [this] { return instant_ms; }, taille_maximale_fichier);
    enregistrer_commandes_donnees(registre, service);
    // The system's chooser answers what a test put there.
    enregistrer_commandes_sauvegarde(registre, service, dossier.chemin() / "Documents",
                                     [this](const std::string&) { return fichier_choisi; });
    // Records the target and reports success without opening anything, so a test can check both
    // what was to be opened and how often.
    enregistrer_commandes_depots(registre, service, dossier.chemin() / "Documents", [this](const std::string& cible) {
      ouverts.push_back(cible);
      return Resultat<void>{};
    });
    sauvegardes = std::make_shared<SauvegardesAutomatiques>(service, dossier_sauvegardes());
    enregistrer_commandes_sauvegarde_automatique(registre, sauvegardes, service);
  }

  // A backup run may still be using the service, the clock callback and the folder, so it has to
  // end before the members are destroyed.
  ~CommandesDeTest() { sauvegardes->attendre(); }

  fs::path dossier_sauvegardes() const { return dossier.chemin() / "Documents" / "ZUMREL Minaret Pro" / "sauvegardes"; }

  // Prepares the command by name, then runs it and returns its answer. A refusal at preparation
  // comes back as the same kind of failed result as one from the command itself, so a test reads
  // message() without knowing which step refused.
  ResultatCommande appeler(const std::string& nom, const json& arguments) {
    const auto prete = registre.preparer(nom, arguments);
    if (!prete) return erreur(prete.message());
    return executer_commande(*prete.valeur(), arguments);
  }

  // Hands a file to the host in pieces, as the application's scheme does with the page's requests; its token.
  std::string televerser(const std::string& octets, std::size_t taille_morceau = 64 * 1024) {
    // The size declared here is the total of the pieces sent below. The answer is a JSON string,
    // so it is parsed to remove the quotes before it is used as a token.
    const auto jeton = appeler("ouvrir_televersement", {{"taille", octets.size()}});
    EXPECT_TRUE(jeton.ok()) << jeton.message();
    const std::string valeur = json::parse(*jeton.valeur()).get<std::string>();
    // With the default piece size, 100000 bytes go as 65536 then 34464, because substr stops at
    // the end of the view. Empty contents send no piece and still return a token.
    for (std::size_t debut = 0; debut < octets.size(); debut += taille_morceau) {
      const auto recu = recevoir_morceau(*service, valeur, std::string_view(octets).substr(debut, taille_morceau));
      EXPECT_TRUE(recu.ok()) << recu.message();
    }
    return valeur;
  }

  // The owner, created as the set-up assistant does: its session opens with it.
  std::string creer_proprietaire() {
    const auto compte = appeler("creer_compte_proprietaire",
                                {{"identifiant", "proprietaire"}, {"pin", "123456"}, {"structure", {{"nomOrganisme", "Al-Nour"}}}});
    // EXPECT rather than ASSERT, here and in the other helpers that return a value: GoogleTest's
    // ASSERT macros contain a bare return and compile only in functions returning void.
    EXPECT_TRUE(compte.ok()) << compte.message();
    return json::parse(*compte.valeur())["id"].get<std::string>();
  }

  // A collaborator account as the team screen will store it, PIN 654321.
  std::string ajouter_collaborateur(const std::string& identifiant, const std::string& role) {
    // The salt is drawn first because the same text must go into both the hash and the stored
    // account; otherwise the PIN could not be checked.
    const std::string sel = security::nouveau_sel_hex();
    const json compte = {{"id", "compte-" + identifiant}, {"identifiant", identifiant}, {"nom_affiche", identifiant},
                         {"nom_complet", identifiant}, {"role", role}, {"sel_hex", sel},
                         {"pin_hash_hex", security::hacher_identifiant("654321", sel, 1000).valeur()},
                         {"actif", true}, {"cree_le", "2026-12-01T20:06:29.000Z"}};
    // A second store on the same file, closed when the function returns. The account is inserted
    // without going through a command, so the open session stays as it is and the insert writes no
    // journal entry. The owner is created beforehand in the tests that use this.
    auto store = core::Registres::ouvrir(fichier_base(dossier.chemin()), core::Catalogue::embarque(), horloge.sources());
    EXPECT_TRUE(store.ok()) << store.message();
    store.valeur()->connexion().preparer("INSERT INTO comptes (id, donnees) VALUES (?, ?)")
        .lier(1, compte["id"].get<std::string>())
        .lier(2, compte.dump())
        .executer();
    return compte["id"].get<std::string>();
  }

  // A wrong PIN is not a failed command: it succeeds and answers false. The EXPECT therefore holds
  // for both PINs, and the returned value tells whether the session was opened.
  bool deverrouiller(const std::string& compte_id, const std::string& pin) {
    const auto reponse = appeler("verifier_code_pin", {{"compteId", compte_id}, {"pin", pin}});
    EXPECT_TRUE(reponse.ok()) << reponse.message();
    return reponse.ok() && *reponse.valeur() == "true";
  }
};

// Compares text rather than parsed JSON, because the order of the members is what is being tested.
// The ordered_json alias matters here: the library's default json type would sort the keys.
TEST(CommandesDonnees, ARecordSavedThroughTheCommandsKeepsItsMemberOrder) {
  CommandesDeTest c;
  c.creer_proprietaire();
  const auto fiche = c.appeler("enregistrer_fiche", {{"table", "caisse_mosquee"},
                                                      {"valeurs", {{"statut", "Encaissé"}, {"montant_mvt", 318500}}},
                                                      {"formation", false}});
  ASSERT_TRUE(fiche.ok()) << fiche.message();
  const auto table = c.appeler("lire_table_module", {{"table", "caisse_mosquee"}});
  ASSERT_TRUE(table.ok());
  // The saved record's answer must be, byte for byte, the single element of the table read back.
  // The next check shows the page's own fields first, in the order sent, then the id added by the
  // host, with accents written as ASCII escapes.
  EXPECT_EQ(*table.valeur(), "[" + *fiche.valeur() + "]");
  EXPECT_TRUE(table.valeur()->starts_with(R"([{"statut":"Encaiss\u00e9","montant_mvt":318500,"id":)"));
  EXPECT_TRUE(fs::exists(c.dossier.chemin() / "ZUMREL" / "com.zumrel.minaret_app" /
                         "zumrel_com_zumrel_minaret_app.sqlite3"));
  // Two entries: the owner's creation and the saved record. A null index means that no broken link
  // was found.
  EXPECT_EQ(*c.appeler("verifier_journal", json::object()).valeur(), R"({"intacte":true,"nombre":2,"index":null})");
}

TEST(CommandesDonnees, TablesLeftForThePageAreTheTablesReadEachTakenOnceAndOnlyBySomeoneSignedIn) {
  CommandesDeTest c;
  c.creer_proprietaire();
  ASSERT_TRUE(c.appeler("generer_exemples", json::object()).ok());
  // Prepares an answer and returns its token without fetching it, so several can be left waiting
  // at once.
  const auto prendre = [&] {
    const auto jeton = json::parse(*c.appeler("preparer_table_module", {{"table", "prieres_quotidiennes"}}).valeur());
    return jeton.get<std::string>();
  };
  const auto jeton = prendre();
  const auto remise = host::remettre(*c.service, jeton);
  ASSERT_TRUE(remise.ok()) << remise.message();
  EXPECT_EQ(*remise.valeur(), *c.appeler("lire_table_module", {{"table", "prieres_quotidiennes"}}).valeur());
  // A token already used and one that was never given get the same message, so the page has a
  // single case to handle.
  EXPECT_EQ(host::remettre(*c.service, jeton).message(), "Données introuvables : rouvrez l'écran.");
  EXPECT_EQ(host::remettre(*c.service, "autre").message(), "Données introuvables : rouvrez l'écran.");

  // The home screen asks for every module's table before fetching any.
  std::vector<std::string> ensemble;
  // Twelve answers wait together before the first is fetched. If the service kept fewer, or
  // replaced the previous one at each preparation, the first tokens would fail here.
  for (int i = 0; i < 12; ++i) ensemble.push_back(prendre());
  for (const auto& j : ensemble) EXPECT_TRUE(host::remettre(*c.service, j).ok());

  // The token is made while the session is open and used after it closes. The refusal must be the
  // session's, not the one for unknown data, which shows that holding a token gives no access by
  // itself.
  const auto laissee = prendre();
  ASSERT_TRUE(c.appeler("fermer_session", json::object()).ok());
  EXPECT_EQ(host::remettre(*c.service, laissee).message(), host::message_session_fermee);
}

// Follows one record through its versions: created from 0 it becomes 1, an edit from 1 makes it 2,
// a second edit from 1 conflicts, and the version kept by the user becomes 3.
TEST(CommandesDonnees, AFormsEditNamesItsStartingVersionAndAConflictComesBackWithTheStoredRecordAndItsAuthor) {
  CommandesDeTest c;
  c.creer_proprietaire();
  // A starting version of 0 says that the form began with no stored record; the host gives the id
  // used in the rest of the test.
  const auto nouvelle = json::parse(*c.appeler("modifier_fiche", {{"table", "caisse_mosquee"},
                                                                 {"valeurs", {{"designation", "Tapis"}}},
                                                                 {"formation", false},
                                                                 {"version_depart", 0}})
                                         .valeur());
  ASSERT_EQ(nouvelle["etat"], "enregistree");
  const auto id = nouvelle["fiche"]["id"].get<std::string>();
  const auto modifier = [&](const char* designation, int depart) {
    return json::parse(*c.appeler("modifier_fiche", {{"table", "caisse_mosquee"},
                                                     {"valeurs", {{"id", id}, {"designation", designation}}},
                                                     {"formation", false},
                                                     {"version_depart", depart}})
                            .valeur());
  };
  EXPECT_EQ(modifier("Tapis neufs", 1)["fiche"]["version_enregistrement"], 2);
  // The stored version is now 2 and the form still names 1, so nothing is written and the command
  // answers a conflict. That answer is a success with its own state, not an error, and it carries
  // the stored record, its author and the time of the change.
  const auto conflit = modifier("Tapis usés", 1);
  ASSERT_EQ(conflit["etat"], "conflit");
  EXPECT_EQ(conflit["courante"]["designation"], "Tapis neufs");
  EXPECT_EQ(conflit["modifie_par"], "proprietaire");
  // 24 characters is the length of a UTC time with milliseconds, such as 2026-12-01T20:06:29.000Z.
  EXPECT_EQ(conflit["modifie_a"].get<std::string>().size(), 24u);
  const auto derniere = json::parse(*c.appeler("derniere_modification", {{"table", "caisse_mosquee"}, {"id", id}}).valeur());
  EXPECT_EQ(derniere["horodatage"], conflit["modifie_a"]);

  // The user's version starts from the stored record, so the fields that were not in dispute are
  // kept. version_vue names the version the user saw in the conflict, here 2, and the save makes
  // it 3.
  json mienne = conflit["courante"];
  mienne["designation"] = "Tapis usés";
  const auto gardee = json::parse(
      *c.appeler("garder_ma_version", {{"table", "caisse_mosquee"}, {"fiche", mienne}, {"version_vue", 2}}).valeur());
  EXPECT_EQ(gardee["fiche"]["version_enregistrement"], 3);
  EXPECT_EQ(gardee["fiche"]["designation"], "Tapis usés");
  EXPECT_EQ(json::parse(*c.appeler("lire_journal_recent", json::object()).valeur())[0]["action"], "CONFLIT_RESOLU_LOCAL");

  // One value for each way of being wrong: negative, one above the limit, fractional, and text.
  // The limit is 2^53 - 1, the largest integer up to which a JavaScript number holds every integer
  // exactly; 9007199254740992 is the first one past it.
  for (const json& depart : {json(-1), json(9007199254740992ULL), json(1.5), json("1")}) {
    EXPECT_EQ(c.appeler("modifier_fiche", {{"table", "caisse_mosquee"}, {"valeurs", json::object()}, {"formation", false},
                                           {"version_depart", depart}})
                  .message(),
              "Commande modifier_fiche : l'argument « version_depart » doit être un numéro de version (entier de 0 à "
              "9007199254740991).")
        << depart;
  }
}

TEST(CommandesDonnees, AnUpdateIsPreparedOnlyInASessionAndItsCopyAndStartAreJournalled) {
  CommandesDeTest c;
  // Checked before the owner exists, when no session can be open. The refusal comes from the
  // function itself, which the host calls directly rather than through a command.
  EXPECT_EQ(preparer_mise_a_jour(*c.service).message(), message_session_fermee);
  c.creer_proprietaire();
  ASSERT_TRUE(preparer_mise_a_jour(*c.service).ok());
  noter_installation_maj(*c.service, "2.2.0", std::string(64, 'a'));
  // The journal is read newest first, so the installation noted last is at 0 and the copy made
  // before it at 1. Of the 64 characters of the fingerprint, 16 are kept in the details.
  const auto journal = json::parse(*c.appeler("lire_journal_recent", json::object()).valeur());
  EXPECT_EQ(journal[0]["action"], "INSTALLATION_MAJ_VERIFIEE");
  EXPECT_EQ(journal[0]["cible"], "2.2.0");
  EXPECT_EQ(journal[0]["details"], std::string(16, 'a'));
  EXPECT_EQ(journal[1]["action"], "SAUVEGARDE_PREVENTIVE_MAJ");
  EXPECT_EQ(journal[1]["utilisateur"], "proprietaire");
  EXPECT_FALSE(json::parse(*c.appeler("lire_meta", {{"cle", "sauvegarde_preventive_avant_maj"}}).valeur()).is_null());
}

// Removing the last entry leaves a shorter chain whose links all still hold. The loss shows only
// by comparison with something kept apart from the remaining rows, hence a null index together
// with intacte false and one entry counted as gone.
TEST(CommandesDonnees, ThePageReadsTheJournalHeadAndLearnsOfEntriesGoneFromTheEnd) {
  CommandesDeTest c;
  c.creer_proprietaire();
  const auto initialisation = json::parse(*c.appeler("lire_journal_recent", json::object()).valeur());
  // The command answers a JSON string with its quotes, so it is compared with dump() and not with
  // the bare text of the hash.
  EXPECT_EQ(*c.appeler("lire_tete_journal", json::object()).valeur(), initialisation[0]["hash_courant"].dump());
  for (const char* statut : {"Encaissé", "Décaissé"}) {
    ASSERT_TRUE(c.appeler("enregistrer_fiche", {{"table", "caisse_mosquee"},
                                                {"valeurs", {{"statut", statut}}},
                                                {"formation", false}})
                    .ok());
  }
  const auto recentes = json::parse(*c.appeler("lire_journal_recent", json::object()).valeur());
  EXPECT_EQ(*c.appeler("lire_tete_journal", json::object()).valeur(), recentes[0]["hash_courant"].dump());

  // A separate connection edits the file behind the commands' back. The journal held three
  // entries, the creation and two records, so two remain and the head becomes the former second
  // newest, recentes[1].
  core::Connexion editeur{fichier_base(c.dossier.chemin())};
  editeur.executer("DELETE FROM journal WHERE seq = (SELECT max(seq) FROM journal)");
  EXPECT_EQ(*c.appeler("verifier_journal", json::object()).valeur(),
            R"({"intacte":false,"nombre":2,"index":null,"manquantes":1})");
  EXPECT_EQ(*c.appeler("lire_tete_journal", json::object()).valeur(), recentes[1]["hash_courant"].dump());
}

TEST(CommandesDonnees, RefusesWhatTheStoreMustNotReceive) {
  CommandesDeTest c;
  c.creer_proprietaire();
  // Each row must be stopped with its exact message: a list of ids holding a number, a journal
  // action the page may not write itself, an array where an object is due, and a real table of the
  // database that is not a module's.
  const struct {
    std::string nom;
    json arguments;
    std::string message;
  } cas[] = {
      {"supprimer_fiches", {{"table", "caisse_mosquee"}, {"ids", {"a", 3}}},
       "Les identifiants de fiches doivent être des textes."},
      {"ajouter_journal", {{"action", "CREATION"}, {"cible", "x"}, {"details", "version=1"}},
       "Action de journal non autorisée : CREATION."},
      {"enregistrer_fiche", {{"table", "caisse_mosquee"}, {"valeurs", json::array()}, {"formation", false}},
       "Commande enregistrer_fiche : l'argument « valeurs » doit être un objet."},
      {"lire_table_module", {{"table", "journal"}}, "Table de module inconnue : journal."},
  };
  for (const auto& cas_ : cas) {
    const auto resultat = c.appeler(cas_.nom, cas_.arguments);
    ASSERT_FALSE(resultat.ok()) << cas_.nom;
    EXPECT_EQ(resultat.message(), cas_.message);
  }
  // The counterpart of the refused CREATION: this action is one the page may write, so the refusal
  // above depends on the action's name and not on the command.
  const auto journal = c.appeler("ajouter_journal", {{"action", "INITIALISATION"},
                                                     {"cible", "appareil_maitre"},
                                                     {"details", "Mosquée Al-Nour"}});
  ASSERT_TRUE(journal.ok()) << journal.message();
  EXPECT_EQ(json::parse(*journal.valeur())["action"], "INITIALISATION");
}

TEST(CommandesDonnees, AnUnavailableDatabaseFailsEachCommandUntilItCanBeOpened) {
  CommandesDeTest c;
  const auto dossier_base = c.dossier.chemin() / "ZUMREL" / "com.zumrel.minaret_app";
  // A directory standing where the database file should be makes SQLite unable to open it.
  // lire_comptes is used because it needs no session, so the failure seen is the store's and not a
  // session refusal.
  fs::create_directories(dossier_base / "zumrel_com_zumrel_minaret_app.sqlite3");
  const auto refusee = c.appeler("lire_comptes", json::object());
  ASSERT_FALSE(refusee.ok());
  EXPECT_TRUE(refusee.message().starts_with("Impossible d'ouvrir la base de données locale (")) << refusee.message();
  // Once the obstacle is gone, the same service opens the database at the next command without
  // being rebuilt: the earlier failure is not remembered.
  fs::remove(dossier_base / "zumrel_com_zumrel_minaret_app.sqlite3");
  c.creer_proprietaire();
  const auto acceptee = c.appeler("generer_exemples", json::object());
  ASSERT_TRUE(acceptee.ok()) << acceptee.message();
  EXPECT_EQ(*acceptee.valeur(), "15");
}

// Every data command at the lock screen, as a Lecteur, an Opérateur, a
// Gestionnaire and the owner: what the role allows runs, the rest is refused
// by the host whatever the page asks.
TEST(SessionHote, EachDataCommandRunsOnlyWithTheRightsOfTheSignedInAccount) {
  CommandesDeTest c;
  const std::string proprietaire = c.creer_proprietaire();
  ASSERT_TRUE(c.appeler("generer_exemples", json::object()).ok());
  // Added while the owner's session is open, all with the PIN 654321. The keys are roles, and the
  // values are the ids that deverrouiller expects.
  const std::map<std::string, std::string> comptes = {
      {"lecteur", c.ajouter_collaborateur("awa", "lecteur")},
      {"operateur", c.ajouter_collaborateur("moussa", "operateur")},
      {"gestionnaire", c.ajouter_collaborateur("ibrahima", "gestionnaire")},
  };
  const std::string session_fermee(message_session_fermee);
  const std::string lecture_seule = "Rôle Lecteur : enregistrement refusé (lecture seule).";
  const std::string suppression = "Votre rôle ne permet pas la suppression d'enregistrements.";
  const std::string parametres = "Votre rôle ne permet pas de modifier les paramètres de l'appareil.";
  const std::string audit = "Votre rôle ne permet pas de consulter le journal d'audit.";
  // An empty expected message means that the command must succeed.
  const std::string ok;  // allowed
  // One row per command, with the message expected when locked and for three roles; the owner has
  // no column because everything is allowed to it. The rows run in order on one database and again
  // for each role, so an allowed command must also succeed when repeated. That is why the deletion
  // names an id that no record has. No file is put in the chooser, so its row ends as a cancelled
  // choice, which is a success.
  const struct {
    std::string commande;
    json arguments;
    std::string verrouille, lecteur, operateur, gestionnaire;
  } cas[] = {
      {"enregistrer_fiche", {{"table", "caisse_mosquee"}, {"valeurs", {{"montant_mvt", 5}}}, {"formation", false}},
       session_fermee, lecture_seule, ok, ok},
      {"importer_fiches",
       {{"table", "caisse_mosquee"}, {"lignes", {{{"montant_mvt", 5}}}}, {"formation", false}},
       session_fermee, lecture_seule, ok, ok},
      {"supprimer_fiches", {{"table", "prieres_quotidiennes"}, {"ids", {"inconnue"}}}, session_fermee, suppression,
       suppression, ok},
      {"generer_exemples", json::object(), session_fermee, lecture_seule, ok, ok},
      {"effacer_exemples", json::object(), session_fermee, parametres, parametres, parametres},
      {"enregistrer_identite", {{"structure", {{"nomOrganisme", "Autre"}}}}, session_fermee, parametres, parametres,
       parametres},
      {"exporter_paquet_sync", json::object(), session_fermee, parametres, parametres, parametres},
      {"ouvrir_televersement", {{"taille", 10}}, session_fermee, parametres, parametres, parametres},
      {"ouvrir_depot", {{"taille", 10}}, session_fermee, ok, ok, ok},
      {"choisir_fichier_sauvegarde", {{"titre", "Restaurer"}}, session_fermee, parametres, parametres, parametres},
      {"resoudre_conflit_sync",
       {{"table", "prieres_quotidiennes"}, {"distant", {{"id", "ex-module1-1"}}}, {"choix", "distant"}}, session_fermee,
       parametres, parametres, parametres},
      {"lire_tombstones", json::object(), session_fermee, parametres, parametres, parametres},
      {"fusionner_tombstones", {{"entrees", json::array()}}, session_fermee, parametres, parametres, parametres},
      {"appliquer_tombstones", {{"entrees", json::array()}}, session_fermee, parametres, parametres, parametres},
      {"verifier_journal", json::object(), session_fermee, audit, audit, ok},
      {"lire_journal_recent", json::object(), session_fermee, audit, audit, ok},
      {"ajouter_journal", {{"action", "INITIALISATION"}, {"cible", "x"}, {"details", "y"}}, session_fermee, ok, ok, ok},
      {"lire_resultats_formation", json::object(), session_fermee, ok, ok, ok},
      {"corriger_evaluation", {{"module_id", "module1"}, {"reponses", {0, 1, 1, 0, 1}}}, session_fermee, ok, ok, ok},
      {"lire_table_module", {{"table", "prieres_quotidiennes"}}, session_fermee, ok, ok, ok},
      {"preparer_table_module", {{"table", "prieres_quotidiennes"}}, session_fermee, ok, ok, ok},
      {"lire_parametre", {{"cle", "structure"}}, session_fermee, ok, ok, ok},
      {"lire_meta", {{"cle", "invitations_equipe"}}, session_fermee, ok, ok, ok},
      {"compter_fiches", json::object(), session_fermee, ok, ok, ok},
      {"identifiant_appareil", json::object(), session_fermee, ok, ok, ok},
      {"lire_comptes", json::object(), ok, ok, ok, ok},
  };
  // attendu_de picks the column for the account being tested. An ASSERT that fails inside this
  // lambda ends only that account's pass; the test goes on with the next one.
  const auto verifier = [&](const char* qui, auto attendu_de) {
    for (const auto& cas_ : cas) {
      const std::string& attendu = attendu_de(cas_);
      const auto resultat = c.appeler(cas_.commande, cas_.arguments);
      if (attendu.empty()) {
        EXPECT_TRUE(resultat.ok()) << qui << " : " << cas_.commande << " : " << resultat.message();
      } else {
        ASSERT_FALSE(resultat.ok()) << qui << " : " << cas_.commande;
        EXPECT_EQ(resultat.message(), attendu) << qui << " : " << cas_.commande;
      }
    }
  };
  ASSERT_TRUE(c.appeler("fermer_session", json::object()).ok());
  verifier("verrouillé", [](const auto& x) -> const std::string& { return x.verrouille; });
  // Each unlock follows the previous one without a lock between them, so this also checks that a
  // correct PIN replaces the open session and its rights.
  ASSERT_TRUE(c.deverrouiller(comptes.at("lecteur"), "654321"));
  verifier("lecteur", [](const auto& x) -> const std::string& { return x.lecteur; });
  ASSERT_TRUE(c.deverrouiller(comptes.at("operateur"), "654321"));
  verifier("opérateur", [](const auto& x) -> const std::string& { return x.operateur; });
  ASSERT_TRUE(c.deverrouiller(comptes.at("gestionnaire"), "654321"));
  verifier("gestionnaire", [](const auto& x) -> const std::string& { return x.gestionnaire; });
  ASSERT_TRUE(c.deverrouiller(proprietaire, "123456"));
  // The lambda returns a reference, so the empty string has to outlive the call; a static local
  // does.
  verifier("propriétaire", [](const auto&) -> const std::string& {
    static const std::string tout_permis;
    return tout_permis;
  });
}

TEST(SessionHote, TheJournalNamesTheSignedInAccountWhateverThePageSends) {
  CommandesDeTest c;
  const auto proprietaire = c.creer_proprietaire();
  const auto moussa = c.ajouter_collaborateur("moussa", "operateur");
  ASSERT_TRUE(c.deverrouiller(moussa, "654321"));
  // The page names the owner as the user although Moussa is signed in. The record must still be
  // saved, and the false name must not reach the journal.
  const auto fiche = c.appeler("enregistrer_fiche", {{"table", "caisse_mosquee"}, {"valeurs", {{"montant_mvt", 5}}},
                                                      {"utilisateur", "proprietaire"}, {"formation", false}});
  ASSERT_TRUE(fiche.ok()) << fiche.message();
  const auto entree = c.appeler("ajouter_journal", {{"utilisateur", "faux_proprietaire"}, {"action", "INITIALISATION"},
                                                     {"cible", "x"}, {"details", "y"}});
  ASSERT_TRUE(entree.ok()) << entree.message();
  EXPECT_EQ(json::parse(*entree.valeur())["utilisateur"], "moussa");
  // An operator may not read the journal, so the owner signs in to read it. Moussa's entries are
  // still the two newest afterwards, which shows that unlocking adds no entry of its own.
  ASSERT_TRUE(c.deverrouiller(proprietaire, "123456"));
  const auto recents = json::parse(*c.appeler("lire_journal_recent", json::object()).valeur());
  EXPECT_EQ(recents[0]["utilisateur"], "moussa");
  EXPECT_EQ(recents[1]["action"], "CREATION");
  EXPECT_EQ(recents[1]["utilisateur"], "moussa");
}

TEST(SessionHote, AWrongPinOpensNothingAndALockClosesTheSession) {
  CommandesDeTest c;
  const auto proprietaire = c.creer_proprietaire();
  EXPECT_EQ(json::parse(*c.appeler("session_courante", json::object()).valeur())["identifiant"], "proprietaire");
  ASSERT_TRUE(c.appeler("fermer_session", json::object()).ok());
  EXPECT_EQ(*c.appeler("session_courante", json::object()).valeur(), "null");
  // The refused PIN leaves the session closed, as the null answer on the next line shows, and data
  // commands keep giving the locked message until the right PIN is entered.
  EXPECT_FALSE(c.deverrouiller(proprietaire, "000000"));
  EXPECT_EQ(*c.appeler("session_courante", json::object()).valeur(), "null");
  EXPECT_EQ(c.appeler("compter_fiches", json::object()).message(), message_session_fermee);
  ASSERT_TRUE(c.deverrouiller(proprietaire, "123456"));
  EXPECT_EQ(json::parse(*c.appeler("session_courante", json::object()).valeur()),
            json::parse(R"({"compteId":")" + proprietaire + R"(","identifiant":"proprietaire","role":"proprietaire"})"));
}

TEST(SessionHote, ThePinCheckRunsOffTheDatabaseThreadAndOtherCommandsStayOnIt) {
  CommandesDeTest c;
  // Prepares a command and reads where it is to run, without running it. The account x therefore
  // does not need to exist.
  const auto execution = [&](const std::string& nom, const json& arguments) {
    return c.registre.preparer(nom, arguments).valeur()->execution;
  };
  EXPECT_EQ(execution("verifier_code_pin", {{"compteId", "x"}, {"pin", "123456"}}), Execution::arriere_plan);
  EXPECT_EQ(execution("compter_fiches", json::object()), Execution::base_de_donnees);
  // Creating the owner also takes a PIN, yet it stays on the database thread; the PIN check is the
  // exception, not everything that handles a PIN.
  EXPECT_EQ(execution("creer_compte_proprietaire", {{"identifiant", "p"}, {"pin", "123456"}, {"structure", json::object()}}),
            Execution::base_de_donnees);
}

// Every module table as the page reads it, and the journal's state: what a failed restore must leave as it was.
std::string etat_des_donnees(CommandesDeTest& c) {
  // The session must belong to the owner or a manager, because verifier_journal is refused to the
  // other roles. The journal's state includes its number of entries, so a refused operation that
  // still wrote an entry would change the text.
  std::string etat;
  for (const char* table :
       {"prieres_quotidiennes", "sermons_vendredi", "ecole_coranique", "collectes_mosquee", "caisse_mosquee"}) {
    etat += *c.appeler("lire_table_module", {{"table", table}}).valeur();
  }
  return etat + *c.appeler("verifier_journal", json::object()).valeur();
}

// Standard base64, as the page's PDF writer gives it.
std::string base64_de_depot(const std::string& octets) {
  // Four characters for each group of three bytes begun: 10 bytes give 4 * (12 / 3) = 16.
  std::string sortie(4 * ((octets.size() + 2) / 3), '\0');
  // EVP_EncodeBlock also writes a final NUL after the text. It lands on the string's own
  // terminator, so no extra room is needed, and the returned length does not count it.
  const int longueur = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(sortie.data()),
                                       reinterpret_cast<const unsigned char*>(octets.data()), static_cast<int>(octets.size()));
  sortie.resize(static_cast<std::size_t>(longueur));
  return sortie;
}

TEST(DepotsHote, ADocumentHandedOverInPiecesIsSavedForAReaderOpenedWhenAskedAndOnlyOnce) {
  CommandesDeTest c;
  c.creer_proprietaire();
  const auto lecteur = c.ajouter_collaborateur("awa", "lecteur");
  ASSERT_TRUE(c.deverrouiller(lecteur, "654321"));
  // Long enough to need many pieces: 53899 bytes become 71868 base64 characters, sent as 17 pieces
  // of 4096 and one of 2236. The size declared to ouvrir_depot is that of the base64 text, not of
  // the PDF.
  std::string pdf = "%PDF-1.7\n";
  for (int i = 0; i < 5000; ++i) pdf += "ligne " + std::to_string(i) + "\n";
  const std::string base64 = base64_de_depot(pdf);
  const auto jeton = c.appeler("ouvrir_depot", {{"taille", base64.size()}});
  ASSERT_TRUE(jeton.ok()) << jeton.message();
  const auto valeur = json::parse(*jeton.valeur()).get<std::string>();
  for (std::size_t debut = 0; debut < base64.size(); debut += 4096) {
    ASSERT_TRUE(recevoir_morceau(*c.service, valeur, std::string_view(base64).substr(debut, 4096)).ok());
  }
  const json demande = {{"jeton", valeur}, {"dossierApp", "ZUMREL Minaret Pro"}, {"nomFichier", "liste.pdf"}, {"ouvrirApres", true}};
  const auto enregistre = c.appeler("enregistrer_depot", demande);
  ASSERT_TRUE(enregistre.ok()) << enregistre.message();
  const fs::path chemin = *enregistre.valeur();
  EXPECT_EQ(chemin, c.dossier.chemin() / "Documents" / "ZUMREL Minaret Pro" / "liste.pdf");
  // The file holds the decoded bytes, not the base64 that was sent.
  EXPECT_EQ(test::lire_fichier(chemin), pdf);
  EXPECT_EQ(c.ouverts, std::vector<std::string>{chemin.string()});
  // Saving uses up the token, so the same request sent twice neither writes nor opens the document
  // again.
  EXPECT_EQ(c.appeler("enregistrer_depot", demande).message(), "Fichier introuvable : enregistrez-le de nouveau.");
}

TEST(SauvegardeChiffree, AnExportFromOneDeviceRestoresOnAnotherKeepingItsAccountsAndJournal) {
  CommandesDeTest a;
  a.creer_proprietaire();
  ASSERT_TRUE(a.appeler("generer_exemples", json::object()).ok());
  // Fixes the millisecond number that the file name must carry.
  a.instant_ms = 1765641600123;
  const auto chemin = a.appeler("exporter_sauvegarde", {{"structure", {{"nomOrganisme", "Mosquée Al-Nour"}}},
                                                        {"phrase", "phrase secrète"}});
  ASSERT_TRUE(chemin.ok()) << chemin.message();
  EXPECT_EQ(fs::path(*chemin.valeur()),
            a.dossier.chemin() / "Documents" / "ZUMREL Minaret Pro" / "mnr-sauvegarde-1765641600123.zumrel.json");
  const std::string fichier = test::lire_fichier(*chemin.valeur());
  // Decrypted here with the exchange functions rather than by a restore, so what the export wrote
  // is checked on its own.
  const auto contenu = json::parse(exchange::dechiffrer_sauvegarde(exchange::lire_enveloppe(fichier).valeur(), "phrase secrète").valeur());
  EXPECT_EQ(contenu["structure"]["nomOrganisme"], "Mosquée Al-Nour");
  EXPECT_EQ(contenu["caisse_mosquee"].size(), 3u);

  CommandesDeTest b;
  b.creer_proprietaire();
  ASSERT_TRUE(b.appeler("enregistrer_fiche", {{"table", "caisse_mosquee"}, {"valeurs", {{"montant_mvt", 5}}},
                                              {"formation", false}}).ok());
  const auto bilan =
      b.appeler("restaurer_fichier_sauvegarde", {{"jeton", b.televerser(fichier)}, {"phrase", "phrase secrète"}});
  ASSERT_TRUE(bilan.ok()) << bilan.message();
  EXPECT_EQ(json::parse(*bilan.valeur())["tables"], 5);
  EXPECT_EQ(json::parse(*bilan.valeur())["lignes"], 15);
  // B's own record of 5 is gone and the table reads exactly like A's: a restore replaces the
  // module tables and does not merge into them.
  EXPECT_EQ(*b.appeler("lire_table_module", {{"table", "caisse_mosquee"}}).valeur(),
            *a.appeler("lire_table_module", {{"table", "caisse_mosquee"}}).valeur());
  // B's journal goes on: its creation, its record, the restore.
  EXPECT_EQ(*b.appeler("verifier_journal", json::object()).valeur(), R"({"intacte":true,"nombre":3,"index":null})");
  EXPECT_EQ(json::parse(*b.appeler("lire_comptes", json::object()).valeur()).size(), 1u);
}

TEST(SauvegardeChiffree, EveryBadFileGivesTheOneMessageAndLeavesTheDataAsTheyWere) {
  CommandesDeTest c(1024 * 1024);  // files of at most 1 MiB, for the one over the maximum
  c.creer_proprietaire();
  ASSERT_TRUE(c.appeler("generer_exemples", json::object()).ok());
  const auto chemin = c.appeler("exporter_sauvegarde", {{"structure", json::object()}, {"phrase", "phrase secrète"}});
  ASSERT_TRUE(chemin.ok()) << chemin.message();
  const std::string fichier = test::lire_fichier(*chemin.valeur());
  // Added after the export so that the data differ from the file. Without it, a restore that
  // wrongly went through could leave the tables looking unchanged.
  ASSERT_TRUE(c.appeler("enregistrer_fiche", {{"table", "caisse_mosquee"}, {"valeurs", {{"montant_mvt", 5}}},
                                              {"formation", false}}).ok());
  auto altere = json::parse(fichier);
  // Adding 1 modulo 256 always changes the byte and keeps it in range, 255 becoming 0. The file is
  // still well-formed JSON with valid bytes, so the change has to be noticed when decrypting.
  altere["donnees"][10] = (altere["donnees"][10].get<int>() + 1) % 256;
  const std::string avant = etat_des_donnees(c);
  const std::vector<std::pair<const char*, std::pair<std::string, std::string>>> cas = {
      {"une autre phrase", {fichier, "phrase secrete"}},
      {"un octet changé", {altere.dump(2), "phrase secrète"}},
      {"un fichier coupé", {fichier.substr(0, fichier.size() / 2), "phrase secrète"}},
      {"un texte qui n'est pas du JSON", {"Bonjour", "phrase secrète"}},
      {"un JSON d'une autre sorte", {R"({"version":1,"fiches":[]})", "phrase secrète"}},
  };
  // The causes differ but the message is the same for all, so the page cannot tell a wrong
  // passphrase from a damaged file.
  for (const auto& [nom, demande] : cas) {
    const auto reponse =
        c.appeler("restaurer_fichier_sauvegarde", {{"jeton", c.televerser(demande.first)}, {"phrase", demande.second}});
    EXPECT_EQ(reponse.message(), "Phrase secrète incorrecte ou fichier de sauvegarde invalide.") << nom;
  }
  EXPECT_EQ(c.appeler("restaurer_fichier_sauvegarde", {{"jeton", "inconnu"}, {"phrase", "phrase secrète"}}).message(),
            "Phrase secrète incorrecte ou fichier de sauvegarde invalide.");
  // A file over the maximum is refused before any of it is read, with its own message.
  EXPECT_EQ(c.appeler("ouvrir_televersement", {{"taille", 1024 * 1024 + 1}}).message(),
            "Fichier trop volumineux : 1048577 octets, au-delà de la limite de 1048576 octets. Rien n'a été lu.");
  EXPECT_EQ(etat_des_donnees(c), avant);

  // A wrong passphrase keeps the file for another try; a restore drops it.
  const auto jeton = c.televerser(fichier);
  EXPECT_FALSE(c.appeler("restaurer_fichier_sauvegarde", {{"jeton", jeton}, {"phrase", "phrase secrete"}}).ok());
  EXPECT_TRUE(c.appeler("restaurer_fichier_sauvegarde", {{"jeton", jeton}, {"phrase", "phrase secrète"}}).ok());
  EXPECT_FALSE(c.appeler("restaurer_fichier_sauvegarde", {{"jeton", jeton}, {"phrase", "phrase secrète"}}).ok());
}

TEST(SauvegardeChiffree, AFileChosenInTheSystemsChooserIsReadByTheHostItself) {
  CommandesDeTest c(1024 * 1024);
  c.creer_proprietaire();
  ASSERT_TRUE(c.appeler("generer_exemples", json::object()).ok());
  const auto chemin = c.appeler("exporter_sauvegarde", {{"structure", json::object()}, {"phrase", "phrase secrète"}});
  ASSERT_TRUE(chemin.ok()) << chemin.message();
  ASSERT_TRUE(c.appeler("enregistrer_fiche", {{"table", "caisse_mosquee"}, {"valeurs", {{"montant_mvt", 5}}},
                                              {"formation", false}}).ok());
  // Sets what the chooser will return, then runs the command and gives its parsed answer. The
  // choice must be set first, since the callback reads it during the call.
  const auto choisir = [&](std::optional<std::string> fichier) {
    c.fichier_choisi = std::move(fichier);
    return json::parse(*c.appeler("choisir_fichier_sauvegarde", {{"titre", "Restaurer"}}).valeur());
  };
  EXPECT_EQ(choisir(std::nullopt), json::parse(R"({"jeton":null})"));

  const auto jeton = choisir(*chemin.valeur())["jeton"].get<std::string>();
  EXPECT_FALSE(c.appeler("restaurer_fichier_sauvegarde", {{"jeton", jeton}, {"phrase", "phrase secrete"}}).ok());
  const auto bilan = c.appeler("restaurer_fichier_sauvegarde", {{"jeton", jeton}, {"phrase", "phrase secrète"}});
  ASSERT_TRUE(bilan.ok()) << bilan.message();
  // 15 and not 16: the record saved after the export does not survive the restore.
  EXPECT_EQ(json::parse(*bilan.valeur())["lignes"], 15);

  // A file gone since it was chosen, and one over the maximum, are refused; nothing changes.
  const std::string avant = etat_des_donnees(c);
  // The file exists when it is chosen and is removed before the restore. The choice succeeds and
  // the refusal comes at the restore, when the host reads the file.
  const auto parti = c.dossier.chemin() / "parti.zumrel.json";
  fs::copy_file(*chemin.valeur(), parti);
  const auto jeton_parti = choisir(parti.string())["jeton"].get<std::string>();
  fs::remove(parti);
  const auto grand = c.dossier.chemin() / "grand.zumrel.json";
  // The temporary stream closes at the end of the statement, so all 1048577 bytes, one over the
  // limit, are on disk before the file is chosen. The choice still gives a token; the size is
  // refused when the restore uses it.
  std::ofstream(grand) << std::string(1024 * 1024 + 1, ' ');
  const auto jeton_grand = choisir(grand.string())["jeton"].get<std::string>();
  for (const auto& j : {jeton_parti, jeton_grand}) {
    EXPECT_EQ(c.appeler("restaurer_fichier_sauvegarde", {{"jeton", j}, {"phrase", "phrase secrète"}}).message(),
              "Phrase secrète incorrecte ou fichier de sauvegarde invalide.");
  }
  EXPECT_EQ(etat_des_donnees(c), avant);
  // The page never sends bytes into a chosen file.
  EXPECT_FALSE(recevoir_morceau(*c.service, jeton_grand, "{}").ok());
}

TEST(SauvegardeChiffree, AShortPassphraseOrAClosedSessionWritesNoFile) {
  CommandesDeTest c;
  c.creer_proprietaire();
  EXPECT_EQ(c.appeler("exporter_sauvegarde", {{"structure", json::object()}, {"phrase", "12345"}}).message(),
            "La phrase de sauvegarde doit contenir au moins 6 caractères.");
  ASSERT_TRUE(c.appeler("fermer_session", json::object()).ok());
  EXPECT_EQ(c.appeler("exporter_sauvegarde", {{"structure", json::object()}, {"phrase", "phrase secrète"}}).message(),
            message_session_fermee);
  EXPECT_EQ(c.appeler("restaurer_fichier_sauvegarde", {{"jeton", "x"}, {"phrase", "phrase secrète"}}).message(),
            message_session_fermee);
  // No upload has the token x, yet the answer is the session's: the session is checked before the
  // token is looked up.
  EXPECT_EQ(recevoir_morceau(*c.service, "x", "{").message(), message_session_fermee);
  // Not even the folder exists, so both refusals came before anything was prepared on disk.
  EXPECT_FALSE(fs::exists(c.dossier.chemin() / "Documents"));
}

// A holds f1 and f2, B holds its own f1 with another status. The import adds f2, the one B lacks,
// and returns f1 as a conflict without overwriting it; the choice is then made by a separate
// command.
TEST(PaquetSyncHote, APackageWrittenOnOneDeviceMergesOnAnotherAndItsConflictIsSettled) {
  CommandesDeTest a;
  a.creer_proprietaire();
  ASSERT_TRUE(a.appeler("enregistrer_fiche", {{"table", "prieres_quotidiennes"},
                                              {"valeurs", {{"id", "f1"}, {"statut", "Accomplie"}}}, {"formation", false}}).ok());
  ASSERT_TRUE(a.appeler("enregistrer_fiche", {{"table", "prieres_quotidiennes"},
                                              {"valeurs", {{"id", "f2"}, {"statut", "Planifiée"}}}, {"formation", false}}).ok());
  a.instant_ms = 1765641600123;
  const auto export_a = a.appeler("exporter_paquet_sync", json::object());
  ASSERT_TRUE(export_a.ok()) << export_a.message();
  const auto reponse = json::parse(*export_a.valeur());
  EXPECT_EQ(fs::path(reponse["chemin"].get<std::string>()),
            a.dossier.chemin() / "Documents" / "ZUMREL Minaret Pro" / "sync-mnr-1765641600123.json");
  EXPECT_EQ(reponse["tombstones"], 0);
  const std::string paquet = test::lire_fichier(reponse["chemin"].get<std::string>());

  CommandesDeTest b;
  b.creer_proprietaire();
  ASSERT_TRUE(b.appeler("enregistrer_fiche", {{"table", "prieres_quotidiennes"},
                                              {"valeurs", {{"id", "f1"}, {"statut", "Reportée"}}}, {"formation", false}}).ok());
  const auto bilan = b.appeler("importer_paquet_sync", {{"jeton", b.televerser(paquet)}});
  ASSERT_TRUE(bilan.ok()) << bilan.message();
  const auto resume = json::parse(*bilan.valeur());
  EXPECT_EQ(resume["ajoutes"], 1);
  EXPECT_EQ(resume["mis_a_jour"], 0);
  EXPECT_EQ(resume["supprimes"], 0);
  ASSERT_EQ(resume["conflits"].size(), 1u);
  const auto& conflit = resume["conflits"][0];
  EXPECT_EQ(conflit["local"]["statut"], "Reportée");
  EXPECT_EQ(conflit["distant"]["statut"], "Accomplie");

  // The page sends back the distant record it received in the conflict. B's f1 was at version 1,
  // so storing the chosen side gives 2.
  const auto version = b.appeler("resoudre_conflit_sync",
                                 {{"table", conflit["table"]}, {"distant", conflit["distant"]}, {"choix", "distant"}});
  ASSERT_TRUE(version.ok()) << version.message();
  EXPECT_EQ(*version.valeur(), "2");
  const auto table_b = json::parse(*b.appeler("lire_table_module", {{"table", "prieres_quotidiennes"}}).valeur());
  EXPECT_EQ(table_b[0]["statut"], "Accomplie");
  EXPECT_EQ(table_b[0]["version_enregistrement"], 2);
  // The creation and B's saved record account for two entries, so the import and the settled
  // conflict together added one.
  EXPECT_EQ(*b.appeler("verifier_journal", json::object()).valeur(), R"({"intacte":true,"nombre":3,"index":null})");

  EXPECT_EQ(b.appeler("resoudre_conflit_sync", {{"table", "prieres_quotidiennes"}, {"distant", conflit["distant"]},
                                                {"choix", "les deux"}}).message(),
            "Choix inconnu : « local » ou « distant » attendu.");
  const std::string avant = etat_des_donnees(b);
  // Wraps the records, given as raw JSON text, in a package for one table. Raw text allows
  // contents a normal export would not write, such as a duplicated id.
  const auto paquet_de = [](const std::string& fiches) { return R"({"tables":{"prieres_quotidiennes":[)" + fiches + "]}}"; };
  // 100000 nested arrays against a limit of 64 levels: deep enough that walking them recursively
  // could exhaust the stack.
  const std::string profond = std::string(100'000, '[') + std::string(100'000, ']');
  // One bad record refuses the whole package, and the message names the table and, where it has
  // one, the record. 1e300 is a valid JSON number but outside the version range; the imam's field
  // holds an object where text is due.
  const std::pair<std::string, std::string> refus[] = {
      {"Bonjour", "Fichier de synchronisation invalide."},
      {"[1,2]", "Fichier de synchronisation invalide."},
      {paquet_de(R"({"statut":"sans id"})"),
       "Fichier de synchronisation refusé : une fiche de prieres_quotidiennes n'a pas d'identifiant. Rien n'a été importé."},
      {paquet_de(R"({"id":"piege","code_priere":"P","imam_officiant":{"toString":1}})"),
       "Fichier de synchronisation refusé : fiche « piege » (prieres_quotidiennes) : le champ « Imam officiant » doit "
       "être un texte. Rien n'a été importé."},
      {paquet_de(R"({"id":"v","version_enregistrement":1e300})"),
       "Fichier de synchronisation refusé : fiche « v » (prieres_quotidiennes) : « version_enregistrement » doit être un "
       "entier de 0 à 9007199254740991. Rien n'a été importé."},
      {paquet_de(R"({"id":"double"},{"id":"double"})"),
       "Fichier de synchronisation refusé : la fiche « double » figure deux fois dans prieres_quotidiennes. Rien n'a été "
       "importé."},
      {R"({"tables":{},"tombstones":)" + profond + "}",
       "Fichier de synchronisation refusé : son contenu dépasse 64 niveaux d'imbrication. Rien n'a été modifié."},
  };
  for (const auto& [fichier, message] : refus) {
    // The failure output shows at most 120 characters of the package, as the nested one is over
    // 200000 long.
    EXPECT_EQ(b.appeler("importer_paquet_sync", {{"jeton", b.televerser(fichier)}}).message(), message)
        << fichier.substr(0, 120);
  }
  EXPECT_EQ(etat_des_donnees(b), avant);
  // A package whose training flag is not a boolean is taken as not training, and stored as false.
  ASSERT_TRUE(b.appeler("importer_paquet_sync",
                        {{"jeton", b.televerser(paquet_de(R"({"id":"oui","statut":"Accomplie","est_formation":"oui"})"))}})
                  .ok());
  const auto apres = json::parse(*b.appeler("lire_table_module", {{"table", "prieres_quotidiennes"}}).valeur());
  // Looked up by id, because the position of an imported record in the table is not what this
  // checks.
  EXPECT_EQ(std::find_if(apres.begin(), apres.end(), [](const json& f) { return f["id"] == "oui"; })->at("est_formation"), false);
  // An export after that import shows that the record, once stored with a real boolean, can go out
  // again.
  EXPECT_TRUE(b.appeler("exporter_paquet_sync", json::object()).ok());
}

// The backups of a folder, by name, oldest first.
std::vector<std::string> fichiers_de(const fs::path& dossier) {
  std::vector<std::string> noms;
  // A folder not yet created counts as empty; directory_iterator would throw on it.
  if (!fs::exists(dossier)) return noms;
  for (const auto& entree : fs::directory_iterator(dossier)) noms.push_back(entree.path().filename().string());
  // The iterator's order is unspecified. Sorting the names sorts the files by age because the
  // millisecond numbers in them have the same number of digits.
  std::sort(noms.begin(), noms.end());
  return noms;
}

// Each record is saved without an id, so each call creates a new one and counts as one change
// towards the next automatic backup.
void enregistrer_prieres(CommandesDeTest& c, int nombre) {
  for (int n = 0; n < nombre; ++n) {
    ASSERT_TRUE(c.appeler("enregistrer_fiche", {{"table", "prieres_quotidiennes"},
                                                {"valeurs", {{"code_priere", "PRI-" + std::to_string(n)}}},
                                                {"formation", false}}).ok());
  }
}

// Switched on: the first file is written at once.
void activer(CommandesDeTest& c, const std::string& dossier = "") {
  // An empty folder name stands for the default one, dossier_sauvegardes.
  const auto fait = c.appeler("configurer_sauvegarde_automatique",
                              {{"active", true}, {"phrase", "phrase secrète"}, {"dossier", dossier}});
  ASSERT_TRUE(fait.ok()) << fait.message();
  c.sauvegardes->attendre();
  // File names carry the time in milliseconds, so without this step a backup written soon after
  // would bear the first one's name. The wait above comes first, so the first file keeps the time
  // before the step.
  c.instant_ms += 60'000;
}

// Checks the threshold from both sides: 49 changes leave the single file written at activation,
// and the 50th adds a second.
TEST(SauvegardeAutomatique, FiftyRecordChangesWriteOneFileThatRestoresWithThePassphrase) {
  CommandesDeTest c;
  c.creer_proprietaire();
  activer(c);
  ASSERT_EQ(fichiers_de(c.dossier_sauvegardes()).size(), 1u);
  enregistrer_prieres(c, 49);
  // Waiting before counting makes the absence of a second file certain; otherwise it might only be
  // late.
  c.sauvegardes->attendre();
  EXPECT_EQ(fichiers_de(c.dossier_sauvegardes()).size(), 1u);
  enregistrer_prieres(c, 1);
  c.sauvegardes->attendre();
  const auto fichiers = fichiers_de(c.dossier_sauvegardes());
  ASSERT_EQ(fichiers.size(), 2u);
  const std::string texte = test::lire_fichier(c.dossier_sauvegardes() / fichiers[1]);
  // The first 40 characters show the indented layout of the envelope, cut in the middle of the
  // algorithm's name.
  EXPECT_EQ(texte.substr(0, 40), "{\n  \"version\": 1,\n  \"algorithme\": \"AES-2");

  // The settings see it; the key never leaves the host.
  const auto etat = json::parse(*c.appeler("etat_sauvegarde_automatique", json::object()).valeur());
  EXPECT_EQ(etat["active"], true);
  EXPECT_EQ(etat["derniere"]["fichier"], (c.dossier_sauvegardes() / fichiers[1]).string());
  EXPECT_EQ(etat["derniere"]["taille"], texte.size());
  EXPECT_TRUE(etat["echec"].is_null());
  // The stored settings of the automatic backup sit among the meta values, but even the owner may
  // not read them through lire_meta.
  EXPECT_EQ(c.appeler("lire_meta", {{"cle", "sauvegarde_automatique"}}).message(), "Valeur réservée à l'application.");

  // Restored on another device with the passphrase alone, as an exported backup is.
  CommandesDeTest b;
  b.creer_proprietaire();
  const auto bilan = b.appeler("restaurer_fichier_sauvegarde", {{"jeton", b.televerser(texte)}, {"phrase", "phrase secrète"}});
  ASSERT_TRUE(bilan.ok()) << bilan.message();
  // All 50 records are in the file, including the one whose save set off the backup.
  EXPECT_EQ(json::parse(*bilan.valeur())["lignes"], 50);
}

// The file from activation and those of days 1 to 15 make sixteen. Fourteen are kept, so the two
// oldest must be gone.
TEST(SauvegardeAutomatique, SixteenDailyStartsLeaveTheFourteenNewestFiles) {
  CommandesDeTest c;
  c.creer_proprietaire();
  enregistrer_prieres(c, 3);
  activer(c);  // the first file, on the first day
  std::vector<std::string> attendus = {"mnr-sauvegarde-" + std::to_string(test::debut_horloge_ms) + ".zumrel.json"};
  for (int jour = 1; jour < 16; ++jour) {
    // Counted from the fixed start and not from the current value, so the minute added by activer
    // and the hour added below do not build up, and the expected names can be computed. The first
    // start of each day falls exactly 24 hours after the previous file and must write one.
    c.instant_ms = test::debut_horloge_ms + jour * 86'400'000LL;
    c.sauvegardes->au_demarrage();
    c.sauvegardes->attendre();
    // A second start the same day writes nothing more.
    c.instant_ms += 3'600'000;
    c.sauvegardes->au_demarrage();
    c.sauvegardes->attendre();
    attendus.push_back("mnr-sauvegarde-" + std::to_string(test::debut_horloge_ms + jour * 86'400'000LL) + ".zumrel.json");
  }
  // The expected names are in order of age, so skipping the first two leaves the days 2 to 15.
  EXPECT_EQ(fichiers_de(c.dossier_sauvegardes()), std::vector<std::string>(attendus.begin() + 2, attendus.end()));
}

TEST(SauvegardeAutomatique, AFolderThatDisappearsIsReportedAndNoRecordIsLost) {
  CommandesDeTest c;
  c.creer_proprietaire();
  const fs::path cle_usb = c.dossier.chemin() / "media" / "CLE_USB";
  // The folder has to exist before the backup is switched on, as the host does not create one the
  // user chose.
  fs::create_directories(cle_usb);
  activer(c, cle_usb.string());
  ASSERT_EQ(fichiers_de(cle_usb).size(), 1u);
  // Kept to show later that a failed run leaves the last successful backup on display, beside the
  // failure.
  const auto premiere = json::parse(*c.appeler("etat_sauvegarde_automatique", json::object()).valeur())["derniere"];

  fs::remove_all(cle_usb);  // the key pulled out
  c.instant_ms += 60'000;
  // Enough changes to set off a backup that cannot be written. The saves must still succeed, since
  // the helper asserts each one.
  enregistrer_prieres(c, 50);
  c.sauvegardes->attendre();
  const auto etat = json::parse(*c.appeler("etat_sauvegarde_automatique", json::object()).valeur());
  EXPECT_EQ(etat["echec"]["cause"], "dossier_absent");
  EXPECT_EQ(etat["derniere"], premiere);
  EXPECT_EQ(etat["dossier"], cle_usb.string());
  EXPECT_FALSE(fs::exists(cle_usb));  // never made again under the mount point
  EXPECT_EQ(json::parse(*c.appeler("lire_table_module", {{"table", "prieres_quotidiennes"}}).valeur()).size(), 50u);

  // The key back: the next run writes there again and clears the failure.
  fs::create_directories(cle_usb);
  c.instant_ms += 60'000;
  // Fifty more changes set off another run. The count is one because the first file went with the
  // removed folder.
  enregistrer_prieres(c, 50);
  c.sauvegardes->attendre();
  EXPECT_EQ(fichiers_de(cle_usb).size(), 1u);
  EXPECT_TRUE(json::parse(*c.appeler("etat_sauvegarde_automatique", json::object()).valeur())["echec"].is_null());
}

TEST(SauvegardeAutomatique, SwitchedOffOrWithAShortPassphraseNothingIsWritten) {
  CommandesDeTest c;
  c.creer_proprietaire();
  EXPECT_EQ(c.appeler("configurer_sauvegarde_automatique", {{"active", true}, {"phrase", "12345"}, {"dossier", ""}}).message(),
            "La phrase de sauvegarde doit contenir au moins 6 caractères.");
  activer(c);
  // Switching off accepts an empty passphrase; the minimum length applied to the call above, which
  // asked to switch on.
  ASSERT_TRUE(c.appeler("configurer_sauvegarde_automatique", {{"active", false}, {"phrase", ""}, {"dossier", ""}}).ok());
  // Both triggers are then tried, more than 50 changes and a start a day later, and neither may
  // write a file.
  enregistrer_prieres(c, 60);
  c.instant_ms += 86'400'000;
  c.sauvegardes->au_demarrage();
  c.sauvegardes->attendre();
  EXPECT_EQ(fichiers_de(c.dossier_sauvegardes()).size(), 1u);  // the one written when it was switched on
  EXPECT_EQ(json::parse(*c.appeler("etat_sauvegarde_automatique", json::object()).valeur())["active"], false);
}

}  // namespace
}  // namespace zumrel::host
