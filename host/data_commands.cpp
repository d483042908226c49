#include "host/data_commands.hpp"

#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

#include "core/entrees.hpp"
#include "core/formation.hpp"
#include "exchange/contenu_sauvegarde.hpp"
#include "exchange/paquets_sync.hpp"
#include "exchange/sauvegarde.hpp"
#include "host/files.hpp"
#include "host/identity.hpp"
#include "security/accounts.hpp"
#include "security/credentials.hpp"

namespace zumrel::host {

namespace {

using nlohmann::ordered_json;
using core::Registres;


// The learner of the training screen: the signed-in account's full name (accounts with the
// same full name share their results), its identifier when it has none.
std::string apprenant(Registres& r, const std::string& utilisateur) {
  const auto comptes = security::lire_comptes_complets(r);
  if (comptes) {
    for (const auto& compte : comptes.valeur()) {
      if (compte.value("identifiant", "") == utilisateur && !compte.value("nom_complet", "").empty()) {
        return compte.value("nom_complet", "");
      }
    }
  }
  return utilisateur;
}

// Today on this computer's calendar, JJ/MM/AAAA.
std::string aujourdhui_local() {
  const std::time_t maintenant = std::time(nullptr);
  std::tm local{};
  localtime_r(&maintenant, &local);
  char texte_date[16];
  std::strftime(texte_date, sizeof texte_date, "%d/%m/%Y", &local);
  return texte_date;
}

// In ASCII, as the tables are read: the web view carries such a string faster.
ResultatCommande en_texte(const Resultat<ordered_json>& resultat) {
  if (!resultat) return erreur(resultat.message());
  return std::optional<std::string>(resultat.valeur().dump(-1, ' ', true));
}

ResultatCommande en_texte(const Resultat<std::int64_t>& resultat) {
  if (!resultat) return erreur(resultat.message());
  return std::optional<std::string>(std::to_string(resultat.valeur()));
}

// An edit's outcome for the form: {"etat":"enregistree","fiche":{…}} or, when someone else wrote
// the record since the person started, {"etat":"conflit","courante":{…},"modifie_par":"amina",
// "modifie_a":"2026-12-01T20:06:29.942Z"}.
ResultatCommande issue_en_texte(const Resultat<core::IssueChangement>& resultat) {
  if (!resultat) return erreur(resultat.message());
  const auto& issue = resultat.valeur();
  const ordered_json reponse = issue.etat == core::IssueChangement::Etat::conflit
                                   ? ordered_json{{"etat", "conflit"},
                                                  {"courante", issue.fiche},
                                                  {"modifie_par", issue.modifie_par},
                                                  {"modifie_a", issue.modifie_a}}
                                   : ordered_json{{"etat", "enregistree"}, {"fiche", issue.fiche}};
  return std::optional<std::string>(reponse.dump(-1, ' ', true));
}

Resultat<std::vector<std::string>> identifiants(const ordered_json& liste) {
  std::vector<std::string> ids;
  for (const auto& id : liste) {
    if (!id.is_string()) return erreur("Les identifiants de fiches doivent être des textes.");
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

// {"intacte":false,"nombre":142,"index":null,"manquantes":1}: "manquantes" only when entries are gone from the end.
ordered_json verification_json(const core::VerificationJournal& v) {
  ordered_json resultat = {{"intacte", v.intacte}, {"nombre", v.nombre}};
  resultat["index"] = v.index_anomalie ? ordered_json(*v.index_anomalie) : ordered_json(nullptr);
  if (v.manquantes > 0) resultat["manquantes"] = v.manquantes;
  return resultat;
}

// What a command needs of the session before it runs.
enum class Acces {
  libre,       // start-up and lock screen: no session needed
  session,     // any open session
  ecrire,      // create and change records
  supprimer,   // delete records
  parametres,  // settings, identity, samples erasing, restore and sync
  audit,       // the audit journal
};

std::optional<std::string> refus(Acces acces, const std::optional<security::SessionOuverte>& session) {
  if (acces == Acces::libre) return std::nullopt;
  if (!session) return std::string(message_session_fermee);
  const auto permis = security::permissions_du_role(session->role);
  switch (acces) {
    case Acces::ecrire:
      if (!permis.ecrire) return std::string("Rôle Lecteur : enregistrement refusé (lecture seule).");
      break;
    case Acces::supprimer:
      if (!permis.supprimer) return std::string("Votre rôle ne permet pas la suppression d'enregistrements.");
      break;
    case Acces::parametres:
      if (!permis.gerer_parametres) return std::string("Votre rôle ne permet pas de modifier les paramètres de l'appareil.");
      break;
    case Acces::audit:
      if (!permis.voir_audit) return std::string("Votre rôle ne permet pas de consulter le journal d'audit.");
      break;
    case Acces::libre:
    case Acces::session:
      break;
  }
  return std::nullopt;
}

// A command over the open store, run with the store's lock held, once the
// session allows it. It receives the session's identifiant (empty for a free command).
using Operation = std::function<ResultatCommande(Registres&, const ordered_json&, const std::string& utilisateur)>;

// How many records a successful command changed, from its arguments and its answer.
using Compte = std::function<std::int64_t(const ordered_json& arguments, const std::string& reponse)>;

Commande commande(std::shared_ptr<ServiceBase> service, std::string nom, std::vector<ArgumentAttendu> arguments,
                  Acces acces, Operation operation, Compte compter = {}) {
  return {std::move(nom), std::move(arguments), Execution::base_de_donnees,
          [service = std::move(service), acces, operation = std::move(operation),
           compter = std::move(compter)](const ordered_json& a) -> ResultatCommande {
            const auto session = service->session().courante();
            if (auto message = refus(acces, session)) return erreur(*message);
            ResultatCommande resultat = erreur("");
            {
              const auto verrou = service->verrouiller_base();
              auto registres = service->registres();
              if (!registres) return erreur(registres.message());
              resultat = operation(*registres.valeur(), a, session ? session->identifiant : std::string());
            }
            // Told without the store's lock: an automatic backup may start from here.
            if (resultat && compter) service->noter_changements(compter(a, resultat.valeur().value_or("")));
            return resultat;
          }};
}

const Compte une_fiche = [](const ordered_json&, const std::string&) -> std::int64_t { return 1; };
const Compte nombre_repondu = [](const ordered_json&, const std::string& reponse) -> std::int64_t {
  return std::strtoll(reponse.c_str(), nullptr, 10);
};
const auto taille_de = [](const char* membre) {
  return Compte([membre](const ordered_json& a, const std::string&) {
    return static_cast<std::int64_t>(a.at(membre).size());
  });
};

// A file whose data has the wrong shape is refused with what is wrong, named; any other failure
// of the file gives its one message.
std::string message_de_refus(const std::string& message, std::string_view debut, std::string_view sinon) {
  return message.starts_with(debut) ? message : std::string(sinon);
}

std::string refus_profondeur(std::string_view debut) {
  return std::string(debut) + "son contenu dépasse " + std::to_string(core::profondeur_json_maximale) +
         " niveaux d'imbrication. Rien n'a été modifié.";
}

// The backup's content is read under the store's lock; the key derivation (a tenth of a
// second or more), the encryption and the writing run without it.
ResultatCommande exporter_sauvegarde(ServiceBase& service, const std::filesystem::path& dossier, const ordered_json& a) {
  const std::string phrase = argument_texte(a, "phrase");
  if (exchange::longueur_phrase(phrase) < exchange::longueur_phrase_minimale) {
    return erreur(std::string(exchange::message_phrase_trop_courte));
  }
  std::string contenu;
  long long instant = 0;
  {
    const auto verrou = service.verrouiller_base();
    if (auto message = refus(Acces::parametres, service.session().courante())) return erreur(*message);
    auto registres = service.registres();
    if (!registres) return erreur(registres.message());
    auto lu = exchange::contenu_sauvegarde(*registres.valeur(), a.at("structure"));
    if (!lu) return erreur(lu.message());
    contenu = std::move(lu).valeur();
    instant = service.maintenant_ms();
  }
  const auto enveloppe = exchange::chiffrer_sauvegarde(contenu, phrase);
  if (!enveloppe) return erreur(enveloppe.message());
  const auto chemin = enregistrer_par_morceaux(
      identite::nom_produit, "mnr-sauvegarde-" + std::to_string(instant) + ".zumrel.json",
      [&](const std::function<bool(std::string_view)>& ecrire) { return exchange::ecrire_enveloppe(enveloppe.valeur(), ecrire); },
      dossier);
  if (!chemin) return erreur(chemin.message());
  return std::optional<std::string>(chemin.valeur().string());
}

// Every failure, whatever it is, gives the one message and changes nothing: the
// content is decrypted and read whole before the one transaction that replaces the tables.
ResultatCommande restaurer_fichier_sauvegarde(ServiceBase& service, const ordered_json& a) {
  if (auto message = refus(Acces::parametres, service.session().courante())) return erreur(*message);
  const auto invalide = [] { return erreur(std::string(exchange::message_sauvegarde_invalide)); };
  const std::string jeton = argument_texte(a, "jeton");
  const auto fichier = service.televersements().lire(jeton);
  if (!fichier) return invalide();
  const auto enveloppe = exchange::lire_enveloppe(*fichier);
  if (!enveloppe) return invalide();
  const auto clair = exchange::dechiffrer_sauvegarde(enveloppe.valeur(), argument_texte(a, "phrase"));
  if (!clair) return invalide();
  const auto lu = core::lire_json_exterieur(clair.valeur());
  if (lu.etat == core::JsonExterieur::Etat::trop_profond) return erreur(refus_profondeur(exchange::debut_refus_sauvegarde));
  const auto& contenu = lu.valeur;
  if (!contenu.is_object()) return invalide();
  auto verrou = service.verrouiller_base();
  const auto session = service.session().courante();
  if (auto message = refus(Acces::parametres, session)) return erreur(*message);
  auto registres = service.registres();
  if (!registres) return erreur(registres.message());
  const auto bilan = exchange::remplacer_depuis_sauvegarde(*registres.valeur(), contenu, session->identifiant);
  if (!bilan) return erreur(message_de_refus(bilan.message(), exchange::debut_refus_sauvegarde, exchange::message_sauvegarde_invalide));
  service.televersements().retirer(jeton);
  verrou.unlock();
  service.noter_changements(bilan.valeur().lignes);
  const ordered_json resultat = {
      {"tables", bilan.valeur().tables}, {"lignes", bilan.valeur().lignes}, {"structure", bilan.valeur().structure}};
  return std::optional<std::string>(resultat.dump(-1, ' ', true));
}

// The package is read under the store's lock and written without it.
ResultatCommande exporter_paquet_sync(ServiceBase& service, const std::filesystem::path& dossier) {
  Resultat<exchange::PaquetSync> paquet = erreur("");
  long long instant = 0;
  {
    const auto verrou = service.verrouiller_base();
    if (auto message = refus(Acces::parametres, service.session().courante())) return erreur(*message);
    auto registres = service.registres();
    if (!registres) return erreur(registres.message());
    paquet = exchange::paquet_sync(*registres.valeur());
    if (!paquet) return erreur(paquet.message());
    instant = service.maintenant_ms();
  }
  const auto chemin = enregistrer_octets(identite::nom_produit, "sync-mnr-" + std::to_string(instant) + ".json",
                                         paquet.valeur().texte, dossier);
  if (!chemin) return erreur(chemin.message());
  const ordered_json resultat = {{"chemin", chemin.valeur().string()}, {"tombstones", paquet.valeur().tombstones}};
  return std::optional<std::string>(resultat.dump(-1, ' ', true));
}

// As for a backup: a package is read whole before the one transaction that merges it,
// and any failure gives the one message.
ResultatCommande importer_paquet_sync(ServiceBase& service, const ordered_json& a) {
  if (auto message = refus(Acces::parametres, service.session().courante())) return erreur(*message);
  const auto invalide = [] { return erreur(std::string(message_paquet_invalide)); };
  const std::string jeton = argument_texte(a, "jeton");
  const auto fichier = service.televersements().lire(jeton);
  service.televersements().retirer(jeton);
  if (!fichier) return invalide();
  const auto lu = core::lire_json_exterieur(*fichier);
  if (lu.etat == core::JsonExterieur::Etat::trop_profond) return erreur(refus_profondeur(exchange::debut_refus_paquet));
  if (lu.etat == core::JsonExterieur::Etat::illisible) return invalide();
  const auto& paquet = lu.valeur;
  auto verrou = service.verrouiller_base();
  const auto session = service.session().courante();
  if (auto message = refus(Acces::parametres, session)) return erreur(*message);
  auto registres = service.registres();
  if (!registres) return erreur(registres.message());
  const auto bilan = exchange::importer_paquet_sync(*registres.valeur(), paquet, session->identifiant);
  if (!bilan) return erreur(message_de_refus(bilan.message(), exchange::debut_refus_paquet, message_paquet_invalide));
  verrou.unlock();
  service.noter_changements(bilan.valeur().ajoutes + bilan.valeur().mis_a_jour + bilan.valeur().supprimes);
  const ordered_json resultat = {{"ajoutes", bilan.valeur().ajoutes},
                                 {"mis_a_jour", bilan.valeur().mis_a_jour},
                                 {"supprimes", bilan.valeur().supprimes},
                                 {"conflits", bilan.valeur().conflits}};
  return std::optional<std::string>(resultat.dump(-1, ' ', true));
}

}  // namespace

Resultat<void> preparer_mise_a_jour(ServiceBase& service) {
  const auto verrou = service.verrouiller_base();
  const auto session = service.session().courante();
  if (auto message = refus(Acces::session, session)) return erreur(*message);
  auto registres = service.registres();
  if (!registres) return erreur(registres.message());
  auto copie = registres.valeur()->ecrire_sauvegarde_preventive(session->identifiant, identite::version);
  if (!copie) return erreur("Sauvegarde préventive impossible : " + copie.message());
  return {};
}

void noter_installation_maj(ServiceBase& service, const std::string& version, const std::string& empreinte) {
  const auto verrou = service.verrouiller_base();
  const auto session = service.session().courante();
  auto registres = service.registres();
  if (!registres) return;
  (void)registres.valeur()->ajouter_journal(session ? session->identifiant : std::string(), "INSTALLATION_MAJ_VERIFIEE",
                                            version, empreinte.substr(0, 16));
}

std::optional<std::string> refus_parametres(ServiceBase& service) {
  return refus(Acces::parametres, service.session().courante());
}

Resultat<void> recevoir_morceau(ServiceBase& service, const std::string& jeton, std::string_view octets) {
  // A document to save may come from any signed-in account; a backup or a package needs the settings' right.
  if (!refus(Acces::session, service.session().courante()) && service.depots().ajouter(jeton, octets)) return {};
  if (auto message = refus_parametres(service)) return erreur(*message);
  if (!service.televersements().ajouter(jeton, octets)) return erreur("Fichier introuvable : choisissez-le de nouveau.");
  return {};
}

Resultat<std::shared_ptr<const std::string>> remettre(ServiceBase& service, const std::string& jeton) {
  if (auto message = refus(Acces::session, service.session().courante())) return erreur(*message);
  auto octets = service.remises().lire(jeton);
  service.remises().retirer(jeton);
  if (!octets) return erreur("Données introuvables : rouvrez l'écran.");
  return octets;
}

namespace {

ordered_json session_json(const security::SessionOuverte& session) {
  return {{"compteId", session.compte_id}, {"identifiant", session.identifiant}, {"role", session.role}};
}

// The PIN check: the account is read and the attempt counted under the
// store's lock, the hash (a tenth of a second or more) is computed without it.
ResultatCommande verifier_code_pin(ServiceBase& service, const ordered_json& a) {
  const std::string pin = argument_texte(a, "pin");
  Resultat<security::CompteAVerifier> compte = erreur("");
  {
    const auto verrou = service.verrouiller_base();
    auto registres = service.registres();
    if (!registres) return erreur(registres.message());
    compte = security::preparer_verification_pin(*registres.valeur(), argument_texte(a, "compteId"), pin, service.maintenant_ms());
  }
  if (!compte) return erreur(compte.message());
  auto empreinte = security::hacher_identifiant(pin, compte.valeur().sel_hex, service.iterations_identifiant());
  if (!empreinte) return erreur(empreinte.message());
  const bool correct = security::empreintes_egales(empreinte.valeur(), compte.valeur().pin_hash_hex);
  const auto verrou = service.verrouiller_base();
  auto registres = service.registres();
  if (!registres) return erreur(registres.message());
  auto conclusion = security::conclure_verification_pin(*registres.valeur(), compte.valeur(), correct);
  if (!conclusion) return erreur(conclusion.message());
  if (correct) service.session().ouvrir({compte.valeur().id, compte.valeur().identifiant, compte.valeur().role});
  return std::optional<std::string>(correct ? "true" : "false");
}

long long horloge_systeme_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

ServiceBase::ServiceBase(std::filesystem::path fichier, const core::Catalogue& catalogue, core::Sources sources,
                         unsigned iterations_identifiant, Horloge horloge_ms, std::size_t taille_maximale_fichier)
    : m_fichier(std::move(fichier)),
      m_catalogue(catalogue),
      m_sources(std::move(sources)),
      m_iterations(iterations_identifiant),
      m_horloge(horloge_ms ? std::move(horloge_ms) : Horloge(horloge_systeme_ms)),
      m_televersements(taille_maximale_fichier),
      // The home screen reads every module's table at once, each waiting for its fetch; an answer a
      // closed page never fetched makes room for the next ones.
      m_remises(taille_maximale_fichier, 16),
      m_depots(taille_maximale_fichier) {}

Resultat<core::Registres*> ServiceBase::registres() {
  if (!m_registres) {
    auto ouvert = Registres::ouvrir(m_fichier, m_catalogue, m_sources);
    if (!ouvert) return erreur(ouvert.message());
    m_registres = std::move(ouvert).valeur();
  }
  return m_registres.get();
}

std::filesystem::path fichier_base(const std::filesystem::path& dossier_donnees) {
  return dossier_donnees / "ZUMREL" / "com.zumrel.minaret_app" / std::string(core::nom_fichier_base);
}

void enregistrer_commandes_donnees(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service) {
  constexpr auto t = TypeArgument::texte;
  registre.enregistrer(commande(service, "enregistrer_fiche",
                                {{"table", t}, {"valeurs", TypeArgument::objet}, {"formation", TypeArgument::booleen}},
                                Acces::ecrire, [](Registres& r, const ordered_json& a, const std::string& utilisateur) {
                                  return en_texte(r.enregistrer_fiche(argument_texte(a, "table"), a.at("valeurs"), utilisateur,
                                                                      a.at("formation").get<bool>()));
                                },
                                une_fiche));
  // The form's save: an edit names the version it started from (0 for a new record).
  registre.enregistrer(commande(service, "modifier_fiche",
                                {{"table", t},
                                 {"valeurs", TypeArgument::objet},
                                 {"formation", TypeArgument::booleen},
                                 {"version_depart", TypeArgument::version}},
                                Acces::ecrire, [](Registres& r, const ordered_json& a, const std::string& utilisateur) {
                                  const auto depart = a.at("version_depart").get<std::int64_t>();
                                  return issue_en_texte(r.modifier_fiche(argument_texte(a, "table"), a.at("valeurs"), utilisateur,
                                                                         a.at("formation").get<bool>(),
                                                                         depart > 0 ? std::optional(depart) : std::nullopt));
                                },
                                une_fiche));
  // "Garder ma version locale" for a record changed elsewhere while this window's form was open.
  registre.enregistrer(commande(service, "garder_ma_version",
                                {{"table", t}, {"fiche", TypeArgument::objet}, {"version_vue", TypeArgument::version}},
                                Acces::ecrire, [](Registres& r, const ordered_json& a, const std::string& utilisateur) {
                                  return issue_en_texte(r.garder_ma_version(argument_texte(a, "table"), a.at("fiche"),
                                                                            a.at("version_vue").get<std::int64_t>(),
                                                                            utilisateur));
                                },
                                une_fiche));
  registre.enregistrer(commande(service, "derniere_modification", {{"table", t}, {"id", t}}, Acces::session,
                                [](Registres& r, const ordered_json& a, const std::string&) -> ResultatCommande {
                                  auto derniere = r.derniere_modification(argument_texte(a, "table"), argument_texte(a, "id"));
                                  if (!derniere) return erreur(derniere.message());
                                  return std::optional<std::string>(
                                      ordered_json({{"utilisateur", derniere.valeur().utilisateur},
                                                    {"horodatage", derniere.valeur().horodatage}})
                                          .dump());
                                }));
  registre.enregistrer(commande(service, "importer_fiches",
                                {{"table", t}, {"lignes", TypeArgument::liste}, {"formation", TypeArgument::booleen}},
                                Acces::ecrire, [](Registres& r, const ordered_json& a, const std::string& utilisateur) {
                                  return en_texte(r.importer_fiches(argument_texte(a, "table"), a.at("lignes"), utilisateur,
                                                                    a.at("formation").get<bool>()));
                                },
                                taille_de("lignes")));
  registre.enregistrer(commande(service, "supprimer_fiches", {{"table", t}, {"ids", TypeArgument::liste}},
                                Acces::supprimer,
                                [](Registres& r, const ordered_json& a, const std::string& utilisateur) -> ResultatCommande {
                                  auto ids = identifiants(a.at("ids"));
                                  if (!ids) return erreur(ids.message());
                                  return en_texte(r.supprimer_fiches(argument_texte(a, "table"), ids.valeur(), utilisateur));
                                },
                                nombre_repondu));
  registre.enregistrer(commande(service, "generer_exemples", {}, Acces::ecrire,
                                [](Registres& r, const ordered_json&, const std::string& utilisateur) {
                                  return en_texte(r.generer_exemples(utilisateur));
                                },
                                nombre_repondu));
  registre.enregistrer(commande(service, "effacer_exemples", {}, Acces::parametres,
                                [](Registres& r, const ordered_json&, const std::string& utilisateur) {
                                  return en_texte(r.effacer_exemples(utilisateur));
                                },
                                nombre_repondu));
  registre.enregistrer(commande(service, "lire_tombstones", {}, Acces::parametres,
                                [](Registres& r, const ordered_json&, const std::string&) {
                                  return en_texte(r.lire_tombstones());
                                }));
  registre.enregistrer(commande(service, "fusionner_tombstones", {{"entrees", TypeArgument::liste}}, Acces::parametres,
                                [](Registres& r, const ordered_json& a, const std::string&) {
                                  return en_texte(r.fusionner_tombstones(a.at("entrees")));
                                }));
  registre.enregistrer(commande(service, "appliquer_tombstones", {{"entrees", TypeArgument::liste}}, Acces::parametres,
                                [](Registres& r, const ordered_json& a, const std::string& utilisateur) {
                                  return en_texte(r.appliquer_tombstones(a.at("entrees"), utilisateur));
                                },
                                nombre_repondu));
  registre.enregistrer(commande(service, "lire_table_module", {{"table", t}}, Acces::session,
                                [](Registres& r, const ordered_json& a, const std::string&) -> ResultatCommande {
                                  auto lignes = r.lire_table(argument_texte(a, "table"));
                                  if (!lignes) return erreur(lignes.message());
                                  return std::optional<std::string>(std::move(lignes).valeur());
                                }));
  // The same table handed over as bytes, fetched by the page from the application's scheme: the
  // main loop only hands WebKit bytes already made, instead of making megabytes a script value.
  registre.enregistrer(commande(service, "preparer_table_module", {{"table", t}}, Acces::session,
                                [service](Registres& r, const ordered_json& a, const std::string&) -> ResultatCommande {
                                  auto lignes = r.lire_table(argument_texte(a, "table"));
                                  if (!lignes) return erreur(lignes.message());
                                  const auto jeton = core::uuid_v4_aleatoire();
                                  service->remises().deposer(jeton, std::move(lignes).valeur());
                                  return std::optional<std::string>(ordered_json(jeton).dump());
                                }));
  registre.enregistrer(commande(service, "ajouter_journal", {{"action", t}, {"cible", t}, {"details", t}},
                                Acces::session,
                                [](Registres& r, const ordered_json& a, const std::string& utilisateur) -> ResultatCommande {
                                  const auto action = argument_texte(a, "action");
                                  if (!core::action_ajoutable(action)) {
                                    return erreur("Action de journal non autorisée : " + action + ".");
                                  }
                                  auto entree = r.ajouter_journal(utilisateur, action, argument_texte(a, "cible"), argument_texte(a, "details"));
                                  if (!entree) return erreur(entree.message());
                                  return std::optional<std::string>(core::en_json(entree.valeur()).dump());
                                }));
  registre.enregistrer(commande(service, "lire_resultats_formation", {}, Acces::session,
                                [](Registres& r, const ordered_json&, const std::string& utilisateur) {
                                  return en_texte(core::lire_formation(r, apprenant(r, utilisateur)));
                                }));
  registre.enregistrer(commande(service, "corriger_evaluation", {{"module_id", t}, {"reponses", TypeArgument::liste}},
                                Acces::session,
                                [](Registres& r, const ordered_json& a, const std::string& utilisateur) -> ResultatCommande {
                                  auto evaluation = core::corriger_evaluation(r, apprenant(r, utilisateur), argument_texte(a, "module_id"),
                                                                          a.at("reponses"), aujourdhui_local());
                                  if (!evaluation) return erreur(evaluation.message());
                                  return std::optional<std::string>(ordered_json({{"bonnes", evaluation.valeur().bonnes},
                                                                                  {"score", evaluation.valeur().score},
                                                                                  {"resultat", evaluation.valeur().resultat}})
                                                                        .dump());
                                }));
  registre.enregistrer(commande(service, "verifier_journal", {}, Acces::audit,
                                [](Registres& r, const ordered_json&, const std::string&) -> ResultatCommande {
                                  auto verification = r.verifier_journal();
                                  if (!verification) return erreur(verification.message());
                                  return std::optional<std::string>(verification_json(verification.valeur()).dump());
                                }));
  registre.enregistrer(commande(service, "lire_comptes", {}, Acces::libre,
                                [](Registres& r, const ordered_json&, const std::string&) {
                                  return en_texte(security::lire_comptes(r));
                                }));
  const unsigned iterations = service->iterations_identifiant();
  registre.enregistrer(commande(service, "creer_compte_proprietaire",
                                {{"identifiant", t}, {"pin", t}, {"structure", TypeArgument::objet}}, Acces::libre,
                                [iterations, session = &service->session()](Registres& r, const ordered_json& a,
                                                                            const std::string&) -> ResultatCommande {
                                  auto compte = security::creer_compte_proprietaire(
                                      r, argument_texte(a, "identifiant"), argument_texte(a, "pin"), a.at("structure"), iterations);
                                  if (!compte) return erreur(compte.message());
                                  // The owner just created is the one at the keyboard.
                                  session->ouvrir({compte.valeur().at("id").get<std::string>(),
                                                   compte.valeur().at("identifiant").get<std::string>(), "proprietaire"});
                                  return std::optional<std::string>(compte.valeur().dump());
                                }));
  registre.enregistrer({"verifier_code_pin", {{"compteId", t}, {"pin", t}}, Execution::arriere_plan,
                        [service](const ordered_json& a) { return verifier_code_pin(*service, a); }});
  registre.enregistrer({"session_courante", {}, Execution::immediate,
                        [service](const ordered_json&) -> ResultatCommande {
                          const auto session = service->session().courante();
                          return std::optional<std::string>(session ? session_json(*session).dump() : "null");
                        }});
  registre.enregistrer({"fermer_session", {}, Execution::immediate, [service](const ordered_json&) -> ResultatCommande {
                          service->session().fermer();
                          return std::optional<std::string>();
                        }});
  registre.enregistrer(commande(service, "lire_parametre", {{"cle", t}}, Acces::session,
                                [](Registres& r, const ordered_json& a, const std::string&) {
                                  return en_texte(r.lire_parametre(argument_texte(a, "cle")));
                                }));
  registre.enregistrer(commande(service, "lire_meta", {{"cle", t}}, Acces::session,
                                [](Registres& r, const ordered_json& a, const std::string&) -> ResultatCommande {
                                  // The automatic backups' key stays in the host.
                                  if (argument_texte(a, "cle") == "sauvegarde_automatique") {
                                    return erreur("Valeur réservée à l'application.");
                                  }
                                  return en_texte(r.lire_meta(argument_texte(a, "cle")));
                                }));
  registre.enregistrer(commande(service, "enregistrer_identite", {{"structure", TypeArgument::objet}}, Acces::parametres,
                                [](Registres& r, const ordered_json& a, const std::string& utilisateur) {
                                  return en_texte(r.enregistrer_identite(a.at("structure"), utilisateur));
                                }));
  registre.enregistrer(commande(service, "compter_fiches", {}, Acces::session,
                                [](Registres& r, const ordered_json&, const std::string&) {
                                  return en_texte(r.compter_fiches());
                                }));
  registre.enregistrer(commande(service, "identifiant_appareil", {}, Acces::session,
                                [](Registres& r, const ordered_json&, const std::string&) -> ResultatCommande {
                                  auto identifiant = r.identifiant_appareil();
                                  if (!identifiant) return erreur(identifiant.message());
                                  return std::optional<std::string>(ordered_json(identifiant.valeur()).dump());
                                }));
  registre.enregistrer(commande(service, "lire_journal_recent", {}, Acces::audit,
                                [](Registres& r, const ordered_json&, const std::string&) -> ResultatCommande {
                                  auto entrees = r.journal_recent();
                                  if (!entrees) return erreur(entrees.message());
                                  ordered_json liste = ordered_json::array();
                                  for (const auto& entree : entrees.valeur()) liste.push_back(core::en_json(entree));
                                  return std::optional<std::string>(liste.dump());
                                }));
  // Every printed document carries the head of the chain: any signed-in account prints.
  registre.enregistrer(commande(service, "lire_tete_journal", {}, Acces::session,
                                [](Registres& r, const ordered_json&, const std::string&) -> ResultatCommande {
                                  auto tete = r.tete_journal();
                                  if (!tete) return erreur(tete.message());
                                  const auto& empreinte = tete.valeur();
                                  return std::optional<std::string>(
                                      (empreinte ? ordered_json(*empreinte) : ordered_json(nullptr)).dump());
                                }));
}

void enregistrer_commandes_depots(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service,
                                  std::filesystem::path dossier, OuvrirExterne ouvrir) {
  constexpr auto t = TypeArgument::texte;
  registre.enregistrer({"ouvrir_depot", {{"taille", TypeArgument::taille}}, Execution::immediate,
                        [service](const ordered_json& a) -> ResultatCommande {
                          if (auto message = refus(Acces::session, service->session().courante())) return erreur(*message);
                          const auto taille = a.at("taille").get<std::uint64_t>();
                          if (taille > service->depots().taille_maximale()) {
                            return erreur("Fichier trop volumineux pour être enregistré : " + std::to_string(taille) + " octets.");
                          }
                          return std::optional<std::string>(
                              ordered_json(service->depots().ouvrir(core::uuid_v4_aleatoire(), taille)).dump());
                        }});
  // Decoding and flushing take a visible while for a long document: off the main thread.
  registre.enregistrer({"enregistrer_depot",
                        {{"jeton", t}, {"dossierApp", t}, {"nomFichier", t}, {"ouvrirApres", TypeArgument::booleen}},
                        Execution::arriere_plan,
                        [service, dossier, ouvrir](const ordered_json& a) -> ResultatCommande {
                          if (auto message = refus(Acces::session, service->session().courante())) return erreur(*message);
                          const std::string jeton = argument_texte(a, "jeton");
                          const auto contenu = service->depots().lire(jeton);
                          service->depots().retirer(jeton);
                          if (!contenu) return erreur("Fichier introuvable : enregistrez-le de nouveau.");
                          const DemandeEnregistrement demande{argument_texte(a, "dossierApp"), argument_texte(a, "nomFichier"),
                                                              *contenu};
                          auto chemin = enregistrer_puis_ouvrir(demande, dossier, a.at("ouvrirApres").get<bool>(), ouvrir);
                          if (!chemin) return erreur(chemin.message());
                          return std::optional<std::string>(chemin.valeur().string());
                        }});
}

void enregistrer_commandes_sauvegarde(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service,
                                     std::filesystem::path dossier_enregistrement, ChoixFichier choisir_fichier) {
  constexpr auto t = TypeArgument::texte;
  registre.enregistrer({"exporter_sauvegarde", {{"structure", TypeArgument::objet}, {"phrase", t}},
                        Execution::arriere_plan,
                        [service, dossier = dossier_enregistrement](const ordered_json& a) {
                          return exporter_sauvegarde(*service, dossier, a);
                        }});
  registre.enregistrer({"ouvrir_televersement", {{"taille", TypeArgument::taille}}, Execution::immediate,
                        [service](const ordered_json& a) -> ResultatCommande {
                          if (auto message = refus(Acces::parametres, service->session().courante())) return erreur(*message);
                          const auto taille = a.at("taille").get<std::uint64_t>();
                          const auto maximum = service->televersements().taille_maximale();
                          if (taille > maximum) {
                            return erreur("Fichier trop volumineux : " + std::to_string(taille) +
                                          " octets, au-delà de la limite de " + std::to_string(maximum) +
                                          " octets. Rien n'a été lu.");
                          }
                          return std::optional<std::string>(
                              ordered_json(service->televersements().ouvrir(core::uuid_v4_aleatoire(), taille)).dump());
                        }});
  // The chooser's own loop runs inside the call: the window stays drawn meanwhile.
  registre.enregistrer({"choisir_fichier_sauvegarde", {{"titre", t}}, Execution::immediate,
                        [service, choisir_fichier](const ordered_json& a) -> ResultatCommande {
                          if (auto message = refus(Acces::parametres, service->session().courante())) return erreur(*message);
                          if (!choisir_fichier) return erreur("Le choix d'un fichier n'est pas disponible sur cet appareil.");
                          const auto chemin = choisir_fichier(argument_texte(a, "titre"));
                          if (!chemin) return std::optional<std::string>(R"({"jeton":null})");
                          const auto jeton = core::uuid_v4_aleatoire();
                          service->televersements().designer(jeton, *chemin);
                          return std::optional<std::string>(ordered_json({{"jeton", jeton}}).dump());
                        }});
  registre.enregistrer({"abandonner_televersement", {{"jeton", t}}, Execution::immediate,
                        [service](const ordered_json& a) -> ResultatCommande {
                          service->televersements().retirer(argument_texte(a, "jeton"));
                          return std::optional<std::string>();
                        }});
  registre.enregistrer({"restaurer_fichier_sauvegarde", {{"jeton", t}, {"phrase", t}}, Execution::arriere_plan,
                        [service](const ordered_json& a) { return restaurer_fichier_sauvegarde(*service, a); }});
  registre.enregistrer({"exporter_paquet_sync", {}, Execution::arriere_plan,
                        [service, dossier = dossier_enregistrement](const ordered_json&) {
                          return exporter_paquet_sync(*service, dossier);
                        }});
  registre.enregistrer({"importer_paquet_sync", {{"jeton", t}}, Execution::arriere_plan,
                        [service](const ordered_json& a) { return importer_paquet_sync(*service, a); }});
  registre.enregistrer(commande(service, "resoudre_conflit_sync",
                                {{"table", t}, {"distant", TypeArgument::objet}, {"choix", t}}, Acces::parametres,
                                [](Registres& r, const ordered_json& a, const std::string& utilisateur) -> ResultatCommande {
                                  const std::string choix = argument_texte(a, "choix");
                                  if (choix != "local" && choix != "distant") {
                                    return erreur("Choix inconnu : « local » ou « distant » attendu.");
                                  }
                                  return en_texte(exchange::resoudre_conflit_sync(r, argument_texte(a, "table"), a.at("distant"),
                                                                          choix == "local", utilisateur));
                                },
                                une_fiche));
}

}  // namespace zumrel::host
