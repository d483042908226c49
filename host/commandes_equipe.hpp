// The team's native commands, for the owner's window; each needs the right to
// manage the team, except reading the sharing's status.
//   creer_collaborateur {nom_complet, identifiant, pin, mot_de_passe, telephone_whatsapp, role, base}
//                                  {"compte","invitation"}; the hashes are made on a worker
//   inviter_collaborateur {compte_id, base}   the new invitation
//   valider_invitation {code}                 the invitation, now "consommee"
//   basculer_collaborateur {compte_id}        the account, revoked or re-enabled
//   demarrer_serveur_wifi {port}   the status document ("snapshotJson" is not needed:
//                                  phones read the database itself)
//   arreter_serveur_wifi           null
//   etat_serveur_wifi              the status document
//   revoquer_session_wifi {token}  null (the token as the status document names it)
// `base` is the address invitation links start with: the server's while it shares, else
// the window's own. The Wi-Fi commands run on the database thread, since the server's
// sessions sit behind the store's lock.
#pragma once

#include <memory>

#include "host/commands.hpp"
#include "host/data_commands.hpp"
#include "lan/serveur_wifi.hpp"

namespace zumrel::host {

// The server's way to the store: the store's lock, then the store.
lan::AccesRegistres acces_registres(std::shared_ptr<ServiceBase> service);

void enregistrer_commandes_equipe(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service,
                                  std::shared_ptr<lan::ServeurWifi> serveur);

}  // namespace zumrel::host
