#include "host/commandes_wifi.hpp"

#include <nlohmann/json.hpp>

#include "security/session.hpp"

namespace zumrel::host {

namespace {

std::optional<std::string> refus_equipe(ServiceBase& service) {
  const auto session = service.session().courante();
  if (!session) return std::string(message_session_fermee);
  if (!security::permissions_du_role(session->role).gerer_equipe) {
    return std::string("Votre rôle ne permet pas de gérer l'équipe ni le partage Wi-Fi.");
  }
  return std::nullopt;
}

}  // namespace

lan::AccesRegistres acces_registres(std::shared_ptr<ServiceBase> service) {
  return [service](const std::function<void(Resultat<core::Registres*>)>& travail) {
    const auto verrou = service->verrouiller_base();
    travail(service->registres());
  };
}

void enregistrer_commandes_wifi(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service,
                                std::shared_ptr<lan::ServeurWifi> serveur) {
  registre.enregistrer({"demarrer_serveur_wifi", {{"port", TypeArgument::port}}, Execution::base_de_donnees,
                        [service, serveur](const nlohmann::ordered_json& a) -> ResultatCommande {
                          if (auto refus = refus_equipe(*service)) return erreur(*refus);
                          auto statut = serveur->demarrer(a.at("port").get<std::uint16_t>());
                          if (!statut) return erreur(statut.message());
                          return std::optional<std::string>(statut.valeur().dump());
                        }});
  registre.enregistrer({"arreter_serveur_wifi", {}, Execution::base_de_donnees,
                        [service, serveur](const nlohmann::ordered_json&) -> ResultatCommande {
                          if (auto refus = refus_equipe(*service)) return erreur(*refus);
                          serveur->arreter();
                          return std::optional<std::string>();
                        }});
  registre.enregistrer({"etat_serveur_wifi", {}, Execution::base_de_donnees,
                        [serveur](const nlohmann::ordered_json&) -> ResultatCommande {
                          return std::optional<std::string>(serveur->statut().dump());
                        }});
  registre.enregistrer({"revoquer_session_wifi", {{"token", TypeArgument::texte}}, Execution::base_de_donnees,
                        [service, serveur](const nlohmann::ordered_json& a) -> ResultatCommande {
                          if (auto refus = refus_equipe(*service)) return erreur(*refus);
                          serveur->revoquer(a.at("token").get<std::string>());
                          return std::optional<std::string>();
                        }});
}

}  // namespace zumrel::host
