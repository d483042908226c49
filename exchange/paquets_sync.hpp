// Sync packages: this device's records (training ones excepted) and deletion markers as a
// JSON file, and the merge of a package from another device, in one transaction of the store.
//
// The package, indented by two spaces:
//   {"version_format": 1, "appareil_emetteur": "MNR-…", "genere_le": "…",
//    "tables": {"<table>": [records…], …}, "tombstones": [markers…]}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "core/resultat.hpp"

namespace zumrel::exchange {

// What a sync package brought: counts, and the records changed on both sides at the same
// version, as {"table","id","local","distant","source":"paquet"}, for a person to settle.
struct BilanSync {
  std::int64_t ajoutes = 0;
  std::int64_t mis_a_jour = 0;
  std::int64_t supprimes = 0;
  nlohmann::ordered_json conflits = nlohmann::ordered_json::array();
};

struct PaquetSync {
  std::string texte;  // indented JSON, as written to the file
  std::int64_t tombstones = 0;
};

// How refusals of a package whose data has the wrong shape begin: those messages are shown
// as they are, where other failures of the file give one message.
inline constexpr std::string_view debut_refus_paquet = "Fichier de synchronisation refusé : ";

// The sync package of this device: every record but training ones, and the tombstones.
Resultat<PaquetSync> paquet_sync(core::Registres& registres);
// Merges a received package in one transaction: its tombstones applied, unknown records
// added, higher versions taken, same versions that differ returned as conflicts.
// A package that cannot be applied whole changes nothing.
Resultat<BilanSync> importer_paquet_sync(core::Registres& registres, const nlohmann::ordered_json& paquet,
                                         std::string_view utilisateur);
// Settles a conflict: the local record or the received one is stored with a version above
// both, a new op_uuid and the present instant, and the choice is journalled. The new version.
Resultat<std::int64_t> resoudre_conflit_sync(core::Registres& registres, std::string_view table,
                                             const nlohmann::ordered_json& distant, bool garder_local,
                                             std::string_view utilisateur);

}  // namespace zumrel::exchange
