// The local database: one SQLite file holding the accounts, settings, journal,
// internal values, training progress and one table per module, and the record
// lifecycle over it (save, delete, samples, tombstones, restore).
//
// One Registres owns one connection and is used from one thread at a time (the
// host's database thread), so writes and journal appends never interleave.
// Every operation returns a French failure instead of throwing; a failed
// operation leaves the file as it was.
//
// Tombstones (meta row "tombstones_sync"), at most 2000, one per (table, id):
//   [{"table":"prieres_quotidiennes","id":"…","deleted_at":"2026-12-01T20:06:29.942Z","deleted_by":"proprietaire"}]
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/catalogue.hpp"
#include "core/journal.hpp"
#include "core/resultat.hpp"
#include "core/sources.hpp"
#include "core/sqlite.hpp"

namespace zumrel::core {

inline constexpr int version_schema = 1;

// What the phones' feed reads (core/flux_changements.hpp). Each module row carries `revision`,
// the data version of the transaction that last wrote it; each deletion of a record leaves a row
// of `suppressions_partagees` with its own (the latest 20 000 are kept). Accounts and the identity
// keep their last data version in `meta`. Below `revision_plancher` (an older file opened, a
// restore, deletions forgotten) the feed cannot answer and the reader takes the tables whole.
inline constexpr std::size_t suppressions_retenues = 20000;
inline constexpr std::string_view cle_revision_comptes = "revision_comptes";
inline constexpr std::string_view cle_revision_structure = "revision_structure";
inline constexpr std::string_view cle_revision_plancher = "revision_plancher";
inline constexpr std::size_t tombstones_maximum = 2000;
inline constexpr std::string_view nom_fichier_base = "zumrel_com_zumrel_minaret_app.sqlite3";

struct BilanPreventif {
  std::int64_t fiches = 0;
  std::string instant;
};

struct IssueChangement {
  enum class Etat { applique, deja_applique, conflit, refuse };
  Etat etat = Etat::applique;
  nlohmann::ordered_json fiche;  // applied: as stored; conflict: the stored record
  std::string motif;  // refused: why, in French
  // Conflict: who wrote the stored record last and when, from the journal (empty when it names none).
  std::string modifie_par;
  std::string modifie_a;
};

// A record's version as the version rule reads it: a missing or malformed one counts as 1.
std::int64_t version_lue(const nlohmann::ordered_json& fiche);

// The newest journal entry that names a record: its user and instant.
struct DerniereModification {
  std::string utilisateur;
  std::string horodatage;
};

// The package identifier, as backups and the preventive snapshot name it.
inline constexpr std::string_view identifiant_paquet = "com.zumrel.minaret_app";

// A request the store refuses (unknown table, data of the wrong shape): its message is the
// failure, shown as it is.
class DemandeRefusee : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operation's value, or its failure as a French message: a DemandeRefusee's as it is, any
// other as the database's message.
template <class Operation>
auto proteger(Operation&& operation) -> Resultat<decltype(operation())> {
  try {
    return operation();
  } catch (const DemandeRefusee& e) {
    return erreur(e.what());
  } catch (const std::exception& e) {
    return erreur(message_erreur_base(e));
  }
}

class DansLaTransaction;

class Registres {
 public:
  // Opens the file, creating it and its schema when missing. Fails with a
  // French message when the file is unreadable, locked, damaged or comes from
  // a newer version; such a file is never modified.
  static Resultat<std::unique_ptr<Registres>> ouvrir(const std::filesystem::path& fichier, const Catalogue& catalogue,
                                                    Sources sources);

  // The stored record. A replayed op_uuid returns the stored record and writes nothing.
  Resultat<nlohmann::ordered_json> enregistrer_fiche(std::string_view table, const nlohmann::ordered_json& valeurs,
                                                     std::string_view utilisateur, bool formation);
  // An edit made in a form, from the version the person started from (none for a new record).
  // When the stored record is now at another version, nothing is written: the outcome is a
  // conflict carrying the stored record and who wrote it last.
  Resultat<IssueChangement> modifier_fiche(std::string_view table, const nlohmann::ordered_json& valeurs,
                                           std::string_view utilisateur, bool formation,
                                           std::optional<std::int64_t> version_depart);
  // "Garder ma version locale" after such a conflict: `mienne` stored over the record the person
  // was shown at `version_vue`, one version above it, journalled "CONFLIT_RESOLU_LOCAL". A conflict
  // again when the record changed once more while the person was choosing.
  Resultat<IssueChangement> garder_ma_version(std::string_view table, const nlohmann::ordered_json& mienne,
                                              std::int64_t version_vue, std::string_view utilisateur);
  // Who wrote a record last and when; empty members when the journal names it nowhere.
  Resultat<DerniereModification> derniere_modification(std::string_view table, std::string_view id);
  // New records, one per object of `lignes`, in one transaction: all stored, each with its
  // journal entry, or none. The stored records, in the given order.
  Resultat<nlohmann::ordered_json> importer_fiches(std::string_view table, const nlohmann::ordered_json& lignes,
                                                   std::string_view utilisateur, bool formation);
  // The number of identifiers given.
  Resultat<std::int64_t> supprimer_fiches(std::string_view table, const std::vector<std::string>& ids,
                                          std::string_view utilisateur);
  Resultat<std::int64_t> generer_exemples(std::string_view utilisateur);
  Resultat<std::int64_t> effacer_exemples(std::string_view utilisateur);

  Resultat<nlohmann::ordered_json> lire_tombstones();
  Resultat<nlohmann::ordered_json> fusionner_tombstones(const nlohmann::ordered_json& entrees);
  // The number of records deleted.
  Resultat<std::int64_t> appliquer_tombstones(const nlohmann::ordered_json& entrees, std::string_view utilisateur);


  // Every row of a module table as a JSON array text, in identifier order, in ASCII
  // (characters beyond it as \u escapes).
  Resultat<std::string> lire_table(std::string_view table);

  // Every record that is not a training record, as stored, as a JSON object text with one array per
  // module table in catalogue order, records in identifier order.
  Resultat<std::string> tables_partagees();
  // Raised by every transaction that commits, whoever makes it: a reader that saw the same
  // number saw the same data.
  Resultat<std::int64_t> revision_donnees();


  // The copy of every module table kept in `meta` before an update is downloaded, replacing
  // the former one, journaled as "SAUVEGARDE_PREVENTIVE_MAJ". The records copied and the instant.
  Resultat<BilanPreventif> ecrire_sauvegarde_preventive(std::string_view utilisateur, std::string_view version);

  Resultat<EntreeJournal> ajouter_journal(std::string_view utilisateur, std::string_view action,
                                          std::string_view cible, std::string_view details);
  Resultat<VerificationJournal> verifier_journal();
  Resultat<std::vector<EntreeJournal>> journal_recent();
  // The newest entry's digest, none while the journal is empty.
  Resultat<std::optional<std::string>> tete_journal();

  // The value stored under `cle` in `parametres` (or `meta`), null when absent.
  Resultat<nlohmann::ordered_json> lire_parametre(std::string_view cle);
  Resultat<nlohmann::ordered_json> lire_meta(std::string_view cle);
  // Sets one internal value, replacing the former one.
  Resultat<bool> ecrire_meta(std::string_view cle, const nlohmann::ordered_json& valeur);
  // Stores the organisation identity and journals "MAJ_PARAMETRES", together.
  Resultat<nlohmann::ordered_json> enregistrer_identite(const nlohmann::ordered_json& structure,
                                                       std::string_view utilisateur);
  // Per module id, the records that are not training records (samples included).
  Resultat<nlohmann::ordered_json> compter_fiches();
  // This device's short identifier, drawn once and kept: "MNR-" and six hex digits.
  Resultat<std::string> identifiant_appareil();

  Connexion& connexion() { return *m_connexion; }
  const Sources& sources() const { return m_sources; }

  // Runs a collaborator's work inside one transaction, with the access of
  // core/transaction_registres.hpp: committed when the work returns (unless it abandoned),
  // rolled back when it throws. A DemandeRefusee gives its message; another failure the
  // database's French message.
  Resultat<void> en_transaction(const std::function<void(DansLaTransaction&)>& travail);
  // The same access to read, without a transaction.
  Resultat<void> en_lecture(const std::function<void(DansLaTransaction&)>& travail);

 private:
  friend class DansLaTransaction;

  Registres(std::unique_ptr<Connexion> connexion, const Catalogue& catalogue, Sources sources);

  const ModuleCatalogue& module(std::string_view table) const;
  std::optional<nlohmann::ordered_json> lire_fiche(const std::string& table, const std::string& id);
  void ecrire_fiche(const std::string& table, const nlohmann::ordered_json& fiche);
  // The stored rows of a table, (id, JSON text), in identifier order.
  std::vector<std::pair<std::string, std::string>> lignes_par_identifiant(const std::string& table,
                                                                          bool sans_formation = false);
  // Appends `"<table>":[rows]` for every module table, comma-separated, rows as stored.
  // The number of records.
  std::int64_t ajouter_tables(std::string& texte, bool sans_formation = false);
  // The write of one record, inside the caller's transaction; an edit is journalled under `action`.
  nlohmann::ordered_json poser_fiche(const std::string& table, const nlohmann::ordered_json& valeurs,
                                     std::string_view utilisateur, bool formation,
                                     std::string_view action = "MODIFICATION");
  // The conflict of an edit started from `depart` with the record stored under the same id, if any.
  std::optional<IssueChangement> conflit_de_version(const std::string& table, const std::optional<nlohmann::ordered_json>& stockee,
                                                    std::optional<std::int64_t> depart);
  bool supprimer_fiche(const std::string& table, const std::string& id);
  nlohmann::ordered_json lire_liste_tombstones();
  void ecrire_liste_tombstones(const nlohmann::ordered_json& liste);
  nlohmann::ordered_json poser_tombstones(const nlohmann::ordered_json& entrees);
  void retirer_tombstone(const std::string& table, const std::string& id);
  // Deletes the records the entries name and merges the entries into the list, inside the
  // caller's transaction. The number of records deleted.
  std::int64_t supprimer_selon_tombstones(const nlohmann::ordered_json& entrees, std::string_view utilisateur);

  std::unique_ptr<Connexion> m_connexion;
  const Catalogue& m_catalogue;
  Sources m_sources;
};

}  // namespace zumrel::core
