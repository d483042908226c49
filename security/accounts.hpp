// Accounts of the device (table `comptes`): reading them without their
// credential hashes, creating the owner at set-up, and checking a PIN. Runs on
// the database thread, over the store's connection. PINs arrive here in memory
// only: they are hashed and never stored, logged or returned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "core/resultat.hpp"

namespace zumrel::security {

// Every account in primary-key order, credential hashes and salt removed.
Resultat<nlohmann::ordered_json> lire_comptes(core::Registres& registres);
// The same with their hashes and salt, for the checks that need them (inside the host only).
Resultat<std::vector<nlohmann::ordered_json>> lire_comptes_complets(core::Registres& registres);
// A copy of the account without `sel_hex`, `pin_hash_hex` and `mot_de_passe_hash_hex`.
nlohmann::ordered_json sans_secrets(nlohmann::ordered_json compte);
// The text without the blanks around it.
std::string sans_blancs(std::string_view texte);

// The owner account (role proprietaire), the first identity and the
// "INITIALISATION" journal entry, in one transaction. Refused when the device
// already has an account. Returns the account without its hashes.
Resultat<nlohmann::ordered_json> creer_compte_proprietaire(core::Registres& registres, std::string_view identifiant,
                                                           std::string_view pin,
                                                           const nlohmann::ordered_json& structure,
                                                           unsigned iterations);

// What a PIN check needs of an account, read before the hash is computed.
struct CompteAVerifier {
  std::string id;
  std::string identifiant;
  std::string role;
  std::string sel_hex;
  std::string pin_hash_hex;
};

// First half of a PIN check, under the store's lock: refuses an unknown or
// revoked account, and one that must still wait after wrong PINs ("Trop de
// tentatives : réessayez dans N s."). The attempt is counted as wrong at once,
// so that checks running side by side all count; a correct PIN clears it.
// Wrong attempts are kept in `meta` "tentatives_pin", so a restart waits too.
Resultat<CompteAVerifier> preparer_verification_pin(core::Registres& registres, std::string_view compte_id,
                                                    std::string_view pin, long long maintenant_ms);

// Second half, once the hash is known: a correct PIN clears the account's wrong attempts.
Resultat<bool> conclure_verification_pin(core::Registres& registres, const CompteAVerifier& compte, bool correct);

// Both halves and the hash in between, for a caller that holds the store the whole time.
Resultat<bool> verifier_code_pin(core::Registres& registres, std::string_view compte_id, std::string_view pin,
                                 unsigned iterations, long long maintenant_ms);

bool pin_valide(std::string_view pin);

}  // namespace zumrel::security
