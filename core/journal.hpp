// The audit journal: append-only entries, each chained to the one before it by
// SHA-256, in the `journal` table of the store's connection. Callers hold the
// store's connection on its owner thread; appends made inside a record write
// share that write's transaction.
//
// Hashed text of an entry (UTF-8, no escaping, "|" inside a value stays as is):
//   hash_precedent|horodatage|utilisateur|action|cible|details
// e.g. 0000…0000|2026-12-01T20:06:29.942Z|proprietaire|CREATION|prieres_quotidiennes:ex-module1-1|version=1
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/sources.hpp"
#include "core/sqlite.hpp"

namespace zumrel::core {

inline constexpr std::string_view empreinte_genese = "0000000000000000000000000000000000000000000000000000000000000000";
inline constexpr int entrees_recentes = 80;

struct EntreeJournal {
  std::string id;
  std::string horodatage;
  std::string utilisateur;
  std::string action;
  std::string cible;
  std::string details;
  std::string hash_precedent;
  std::string hash_courant;
};

struct VerificationJournal {
  bool intacte = true;
  std::int64_t nombre = 0;
  std::optional<std::int64_t> index_anomalie;  // zero-based, in time order
};

// Actions that the interface journals itself (accounts, settings, sharing,
// updates, conflicts). The record operations write their own actions
// (CREATION, SUPPRESSION_GROUPEE, …), which no caller may write in their name.
bool action_ajoutable(std::string_view action);

std::string empreinte_entree(std::string_view hash_precedent, std::string_view horodatage,
                             std::string_view utilisateur, std::string_view action, std::string_view cible,
                             std::string_view details);

void creer_table_journal(Connexion& connexion);

// Chains a new entry to the head (greatest horodatage, then latest appended).
// Its time never goes below the head's: a clock set back must not make an
// intact chain look broken.
EntreeJournal ajouter_au_journal(Connexion& connexion, const Sources& sources, std::string_view utilisateur,
                                 std::string_view action, std::string_view cible, std::string_view details);

VerificationJournal verifier_journal(Connexion& connexion);

// The newest entries first.
std::vector<EntreeJournal> dernieres_entrees(Connexion& connexion, int nombre = entrees_recentes);

nlohmann::ordered_json en_json(const EntreeJournal& entree);

}  // namespace zumrel::core
