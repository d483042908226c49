// The audit journal: append-only entries, each chained to the one before it by
// SHA-256, in the `journal` table of the store's connection. Callers hold the
// store's connection on its owner thread and append inside a transaction
// (a record write's own, when the append belongs to it): the entry and the
// chain's state in `meta` are written together or not at all.
//
// Hashed text of an entry (UTF-8): the six values joined by "|", each with
// "\" written "\\" and "|" written "\|", so that no "|" can move from one
// value to the next unseen. A value without either hashes as it reads:
//   hash_precedent|horodatage|utilisateur|action|cible|details
// e.g. 0000…0000|2026-12-01T20:06:29.942Z|proprietaire|MAJ_PARAMETRES|structure|Comité \| Trésorerie
// Entries written before values were escaped keep their raw text (joined as
// they are), so an older journal still verifies.
//
// The chain's state, `meta` row "journal_chaine", rewritten by each append:
//   {"nombre":143,"tete":"3f9a6c0e51d2…","sans_echappement":12}
// nombre and tete: how many entries the journal holds and the newest digest,
// so that entries removed from the end are seen; sans_echappement: how many
// entries at the start are hashed raw. A journal no append has touched since
// has no such row: verification then checks the chain alone, all of it raw,
// and the next append writes the row.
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
  std::int64_t manquantes = 0;                 // entries gone from the end of the journal
};

// Actions that the interface journals itself (accounts, settings, sharing,
// updates, conflicts). The record operations write their own actions
// (CREATION, SUPPRESSION_GROUPEE, …), which no caller may write in their name.
bool action_ajoutable(std::string_view action);

// How the six values are joined before hashing.
enum class Jointure {
  echappee,  // every entry appended now
  brute,     // entries of an older journal, written before values were escaped
};

std::string empreinte_entree(std::string_view hash_precedent, std::string_view horodatage,
                             std::string_view utilisateur, std::string_view action, std::string_view cible,
                             std::string_view details, Jointure jointure = Jointure::echappee);

// Creates the journal table, and `meta` where the chain's state is kept.
void creer_table_journal(Connexion& connexion);

// Chains a new entry to the head (greatest horodatage, then latest appended).
// Its time never goes below the head's: a clock set back must not make an
// intact chain look broken.
EntreeJournal ajouter_au_journal(Connexion& connexion, const Sources& sources, std::string_view utilisateur,
                                 std::string_view action, std::string_view cible, std::string_view details);

// Broken at the first entry whose link or digest is wrong. Then, against the
// kept state: broken with `manquantes` when entries are gone from the end; at
// the kept head's position when another entry stands there; at the first
// entry beyond the kept count when there are more (no append wrote them).
VerificationJournal verifier_journal(Connexion& connexion);

// The newest entry's digest (greatest horodatage, then latest appended); none
// while the journal is empty. Documents print its start as an anchor.
std::optional<std::string> tete_journal(Connexion& connexion);

// The newest entries first.
std::vector<EntreeJournal> dernieres_entrees(Connexion& connexion, int nombre = entrees_recentes);

nlohmann::ordered_json en_json(const EntreeJournal& entree);

}  // namespace zumrel::core
