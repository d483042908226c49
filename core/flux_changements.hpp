// What changed in the shared data after a data version a phone already holds: the records
// written and deleted since, in the order they were written, and whether its account or the
// identity changed. A phone that keeps its copy of the registers asks this instead of the
// whole snapshot. Training records stay on the owner's device, as in the snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/records.hpp"
#include "core/resultat.hpp"

namespace zumrel::core {

struct ChangementsDepuis {
  // The store cannot say what changed from that version (a restore replaced the tables, the file
  // was opened since, the version is not one of this store's, or more changed than `maximum`):
  // the reader takes the whole snapshot.
  bool instantane_requis = false;
  // The data version the answer brings the reader to.
  std::int64_t revision = 0;
  // A JSON array, oldest first: {"table","type":"upsert","record":{…}} or {"table","type":"delete","id"}.
  std::string changements = "[]";
  std::size_t nombre = 0;
  bool comptes = false;
  bool structure = false;
};

// Only what committed transactions wrote: `revision` is the store's data version now.
Resultat<ChangementsDepuis> changements_depuis(Registres& registres, std::int64_t depuis, std::size_t maximum);

}  // namespace zumrel::core
