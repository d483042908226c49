/*
 * Registers the team and Wi-Fi sharing commands and runs them for a session whose role may manage
 * the team. Store commands go through one helper that checks the session, takes the store's lock,
 * runs the operation and returns its JSON as text. Creating a collaborator splits that work so
 * that the hashing happens without the lock. The commands that start, stop or revoke on the Wi-Fi
 * server check the session, act on the server, then journal under the lock, while reading the
 * status checks nothing.
 */
#include "host/commandes_equipe.hpp"

#include <nlohmann/json.hpp>

#include "security/credentials.hpp"
#include "security/equipe.hpp"
#include "security/session.hpp"

namespace zumrel::host {

namespace {

using nlohmann::ordered_json;


// The session allowed to manage the team, or the French refusal.
Resultat<security::SessionOuverte> session_equipe(ServiceBase& service) {
  // Read anew at each call, so a change of user counts from the next command on. The copy returned
  // stays usable if the session changes afterwards.
  const auto session = service.session().courante();
  if (!session) return erreur(message_session_fermee);
  if (!security::permissions_du_role(session->role).gerer_equipe) {
    return erreur("Votre rôle ne permet pas de gérer l'équipe ni le partage Wi-Fi.");
  }
  return *session;
}

// Runs `travail` over the open store with its lock held, for the team's session.
template <class Travail>
ResultatCommande sur_la_base(ServiceBase& service, Travail&& travail) {
  auto session = session_equipe(service);
  if (!session) return erreur(session.message());
  // Held until the function returns, so the operation and the reading of its result see one state
  // of the store.
  const auto verrou = service.verrouiller_base();
  auto registres = service.registres();
  if (!registres) return erreur(registres.message());
  // The operation receives the session that was checked above, so what it journals names the user
  // whose right was verified.
  Resultat<ordered_json> resultat = travail(*registres.valeur(), session.valeur());
  if (!resultat) return erreur(resultat.message());
  return std::optional<std::string>(resultat.valeur().dump());
}

// Journals what the owner did to the sharing; a journal that cannot be written does not
// undo what the server already did.
void journaliser(ServiceBase& service, const std::string& action, const std::string& cible, const std::string& details) {
  const auto session = service.session().courante();
  const auto verrou = service.verrouiller_base();
  auto registres = service.registres();
  // Writes nothing when the store cannot be opened or nobody is signed in any more; the caller is
  // not told.
  if (registres && session) (void)registres.valeur()->ajouter_journal(session->identifiant, action, cible, details);
}

// The form's checks under the lock, the two slow hashes without it, then the writing.
ResultatCommande creer_collaborateur(ServiceBase& service, const ordered_json& a) {
  // Checked before anything else, so a user without the right is refused before the costly hashes.
  auto session = session_equipe(service);
  if (!session) return erreur(session.message());
  security::NouveauCollaborateur saisi{argument_texte(a, "nom_complet"),  argument_texte(a, "identifiant"),
                                       argument_texte(a, "pin"),          argument_texte(a, "mot_de_passe"),
                                       argument_texte(a, "telephone_whatsapp"), argument_texte(a, "role")};
  // A placeholder error: the real result is assigned inside the block below and must outlive it.
  Resultat<security::NouveauCollaborateur> collaborateur = erreur("");
  {
    // The block ends the lock's life before the hashing, so other users of the store do not wait
    // for two derivations.
    const auto verrou = service.verrouiller_base();
    auto registres = service.registres();
    if (!registres) return erreur(registres.message());
    collaborateur = security::preparer_collaborateur(*registres.valeur(), std::move(saisi));
  }
  if (!collaborateur) return erreur(collaborateur.message());
  security::SecretsHaches secrets;
  // One salt serves both the PIN and the password, so an account stores a single sel_hex for its
  // two hashes.
  secrets.sel_hex = security::nouveau_sel_hex();
  auto pin = security::hacher_identifiant(collaborateur.valeur().pin, secrets.sel_hex, service.iterations_identifiant());
  if (!pin) return erreur(pin.message());
  auto mot_de_passe =
      security::hacher_identifiant(collaborateur.valeur().mot_de_passe, secrets.sel_hex, service.iterations_identifiant());
  if (!mot_de_passe) return erreur(mot_de_passe.message());
  secrets.pin_hash_hex = pin.valeur();
  secrets.mot_de_passe_hash_hex = mot_de_passe.valeur();
  // The session is checked again here, because it may have changed while the hashes were computed
  // without the lock. The journal then names the user signed in at the time of writing. Capturing
  // by reference is sound since the lambda runs before this function returns.
  return sur_la_base(service, [&](core::Registres& r, const security::SessionOuverte& s) {
    return security::creer_collaborateur(r, collaborateur.valeur(), secrets, argument_texte(a, "base"), s.identifiant,
                                         service.maintenant_ms());
  });
}

}  // namespace

// The returned function shares ownership of the service, so the store's owner lives as long as the
// server holds it. The lock covers the whole call to `travail`, which must check the result it is
// given, since the store may have failed to open, and must not keep the pointer after returning.
lan::AccesRegistres acces_registres(std::shared_ptr<ServiceBase> service) {
  return [service](const std::function<void(Resultat<core::Registres*>)>& travail) {
    const auto verrou = service->verrouiller_base();
    travail(service->registres());
  };
}

// The handlers hold shared pointers to the service and the server, so both live at least as long
// as the registry keeps the commands.
void enregistrer_commandes_equipe(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service,
                                  std::shared_ptr<lan::ServeurWifi> serveur) {
  constexpr auto t = TypeArgument::texte;
  // Runs in the background because of its two slow hashes; the other commands here run on the
  // database thread.
  registre.enregistrer({"creer_collaborateur",
                        {{"nom_complet", t}, {"identifiant", t}, {"pin", t}, {"mot_de_passe", t},
                         {"telephone_whatsapp", t}, {"role", t}, {"base", t}},
                        Execution::arriere_plan,
                        [service](const ordered_json& a) { return creer_collaborateur(*service, a); }});
  registre.enregistrer({"inviter_collaborateur", {{"compte_id", t}, {"base", t}}, Execution::base_de_donnees,
                        [service](const ordered_json& a) {
                          return sur_la_base(*service, [&](core::Registres& r, const security::SessionOuverte&) {
                            return security::inviter_collaborateur(r, argument_texte(a, "compte_id"), argument_texte(a, "base"),
                                                                   service->maintenant_ms());
                          });
                        }});
  // The session is needed to pass the check but is not handed on: the operation works from the
  // code and the time alone.
  registre.enregistrer({"valider_invitation", {{"code", t}}, Execution::base_de_donnees,
                        [service](const ordered_json& a) {
                          return sur_la_base(*service, [&](core::Registres& r, const security::SessionOuverte&) {
                            return security::valider_invitation(r, argument_texte(a, "code"), service->maintenant_ms());
                          });
                        }});
  registre.enregistrer({"basculer_collaborateur", {{"compte_id", t}}, Execution::base_de_donnees,
                        [service](const ordered_json& a) {
                          return sur_la_base(*service, [&](core::Registres& r, const security::SessionOuverte& s) {
                            return security::basculer_collaborateur(r, argument_texte(a, "compte_id"), s.identifiant);
                          });
                        }});
  registre.enregistrer({"demarrer_serveur_wifi", {{"port", TypeArgument::port}}, Execution::base_de_donnees,
                        [service, serveur](const ordered_json& a) -> ResultatCommande {
                          // The session is checked without keeping the store's lock, so the server
                          // is started outside it. The lock is taken afterwards, for the journal
                          // entry.
                          if (auto session = session_equipe(*service); !session) return erreur(session.message());
                          // A failed start returns here, before the journal, so the journal
                          // records successful starts.
                          auto statut = serveur->demarrer(a.at("port").get<std::uint16_t>());
                          if (!statut) return erreur(statut.message());
                          journaliser(*service, "DEMARRAGE_WIFI_LOCAL", statut.valeur()["url_base"].get<std::string>(),
                                      "actif");
                          return std::optional<std::string>(statut.valeur().dump());
                        }});
  registre.enregistrer({"arreter_serveur_wifi", {}, Execution::base_de_donnees,
                        [service, serveur](const ordered_json&) -> ResultatCommande {
                          if (auto session = session_equipe(*service); !session) return erreur(session.message());
                          serveur->arreter();
                          journaliser(*service, "ARRET_WIFI_LOCAL", "serveur_lan", "arrete");
                          // An empty optional is the null reply, as opposed to a JSON text.
                          return std::optional<std::string>();
                        }});
  // No session check: the status can be read whatever the role, and even with nobody signed in.
  registre.enregistrer({"etat_serveur_wifi", {}, Execution::base_de_donnees,
                        [serveur](const ordered_json&) -> ResultatCommande {
                          return std::optional<std::string>(serveur->statut().dump());
                        }});
  registre.enregistrer({"revoquer_session_wifi", {{"token", t}}, Execution::base_de_donnees,
                        [service, serveur](const ordered_json& a) -> ResultatCommande {
                          if (auto session = session_equipe(*service); !session) return erreur(session.message());
                          const std::string jeton = argument_texte(a, "token");
                          // A token that matches no session is not an error: nothing is journaled
                          // and the reply is the same null.
                          if (const auto revoquee = serveur->revoquer(jeton)) {
                            // The journal gets the first ten characters of the token, not all of
                            // it; substr returns a shorter token whole.
                            journaliser(*service, "REVOCATION_APPAREIL_WIFI",
                                        revoquee->identifiant + " (" + revoquee->device_label + ")", jeton.substr(0, 10));
                          }
                          return std::optional<std::string>();
                        }});
}

}  // namespace zumrel::host
