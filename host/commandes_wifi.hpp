// The LAN server's native commands, for the owner's window: start and stop the
// sharing, read its status, revoke one device. They run on the database thread,
// since the server's sessions sit behind the store's lock; starting, stopping and
// revoking need the right to manage the team.
//   demarrer_serveur_wifi {port}   the status document ("snapshotJson" is not needed:
//                                  phones read the database itself)
//   arreter_serveur_wifi           null
//   etat_serveur_wifi              the status document
//   revoquer_session_wifi {token}  null (the token as the status document names it)
#pragma once

#include <memory>

#include "host/commands.hpp"
#include "host/data_commands.hpp"
#include "lan/serveur_wifi.hpp"

namespace zumrel::host {

// The server's way to the store: the store's lock, then the store.
lan::AccesRegistres acces_registres(std::shared_ptr<ServiceBase> service);

void enregistrer_commandes_wifi(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service,
                                std::shared_ptr<lan::ServeurWifi> serveur);

}  // namespace zumrel::host
