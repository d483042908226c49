// Accounts of the device (table `comptes`): reading them without their
// credential hashes, creating the owner at set-up, and checking a PIN. Runs on
// the database thread, over the store's connection. PINs arrive here in memory
// only: they are hashed and never stored, logged or returned.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "core/resultat.hpp"

namespace zumrel::security {

// Every account in primary-key order, credential hashes and salt removed.
Resultat<nlohmann::ordered_json> lire_comptes(core::Registres& registres);

// The owner account (role proprietaire), the first identity and the
// "INITIALISATION" journal entry, in one transaction. Refused when the device
// already has an account. Returns the account without its hashes.
Resultat<nlohmann::ordered_json> creer_compte_proprietaire(core::Registres& registres, std::string_view identifiant,
                                                           std::string_view pin,
                                                           const nlohmann::ordered_json& structure,
                                                           unsigned iterations);

// True when the PIN is the account's. Refuses unknown and revoked accounts.
Resultat<bool> verifier_code_pin(core::Registres& registres, std::string_view compte_id, std::string_view pin,
                                 unsigned iterations);

bool pin_valide(std::string_view pin);

}  // namespace zumrel::security
