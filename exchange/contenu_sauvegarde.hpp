// What a backup holds once decrypted, and its restore: the identity and every record of each
// module table, exactly as stored (samples and training records included).
//
//   {"application": "com.zumrel.minaret_app", "exporte_le": "…", "structure": {…},
//    "<table>": [records…], …}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "core/resultat.hpp"

namespace zumrel::exchange {

struct BilanRestauration {
  std::int64_t tables = 0;
  std::int64_t lignes = 0;
  nlohmann::ordered_json structure;  // null when the backup holds none
};

// How refusals of a backup whose data has the wrong shape begin: those messages are shown as
// they are, where other failures of the file give one message.
inline constexpr std::string_view debut_refus_sauvegarde = "Sauvegarde refusée : ";

// The content as compact JSON text: "application", "exporte_le" (now), "structure" (as given:
// the identity as the interface holds it), then every record of each module table, in
// catalogue order, exactly as stored.
Resultat<std::string> contenu_sauvegarde(core::Registres& registres, const nlohmann::ordered_json& structure);
// Replaces every table the content carries, and the identity, in one transaction, after every
// record and the identity were checked; journalled "RESTAURATION_SAUVEGARDE".
Resultat<BilanRestauration> remplacer_depuis_sauvegarde(core::Registres& registres, const nlohmann::ordered_json& donnees,
                                                        std::string_view utilisateur);

}  // namespace zumrel::exchange
