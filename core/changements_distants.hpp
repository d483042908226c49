// A collaborator's change received over the local network, applied to the store under the
// same version rule as an edit on the owner's window, in one transaction with its journal
// entry (the collaborator named) and its op_uuid, so that a replay, even after a restart,
// changes nothing. It lives beside the store rather than in lan/: the rule is the store's,
// and the LAN server is only one of its doors (the tests and the fuzz target are others).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "core/resultat.hpp"

namespace zumrel::core {

// An upsert of a record (its members laid over the stored ones) or the deletion of one,
// identified by its op_uuid.
struct ChangementDistant {
  std::string op_uuid;
  std::string type;  // "upsert" or "delete"
  std::string table;
  std::string id;  // delete: the record to delete
  nlohmann::ordered_json fiche;  // upsert: the record's members
  std::optional<std::int64_t> version_de_base;  // the version the device started from
  bool forcer = false;  // skips the version check
};

// The operation identifiers of collaborators' changes kept to answer a replay.
inline constexpr std::int64_t op_uuids_distants_maximum = 1000;

// An upsert whose base version differs from the stored one is a conflict unless forced; the
// stored version is otherwise raised above both. What a change does not carry is kept. A
// deletion leaves a tombstone. A refusal or a conflict writes nothing.
Resultat<IssueChangement> appliquer_changement_distant(Registres& registres, const ChangementDistant& changement,
                                                       std::string_view utilisateur);

}  // namespace zumrel::core
