// The native commands that reach the local database: record lifecycle,
// tombstones, restore, module tables, the journal, accounts and settings. They
// run on the database's one thread (Execution::base_de_donnees), so writes never
// interleave; the PIN check alone runs on a worker, so that its slow hash never
// holds the other commands back, and takes the store's lock only to read and
// write the account.
// The database is opened at the first command; when it cannot be opened every
// command fails with the store's French message, and the next one tries again.
//
// The host holds the session: a correct PIN or the owner's creation opens it,
// `fermer_session` (every lock) closes it. Each data command states what it
// needs: nothing (the start-up and the lock screen), an open session, or a
// permission of the session's role, and refuses otherwise with a French
// message. Journal entries name the session's account, never a user the page
// would send.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "core/records.hpp"
#include "host/commands.hpp"
#include "host/files.hpp"
#include "host/televersements.hpp"
#include "security/session.hpp"

namespace zumrel::host {

class ServiceBase {
 public:
  using Horloge = std::function<long long()>;  // milliseconds since 1970

  ServiceBase(std::filesystem::path fichier, const core::Catalogue& catalogue, core::Sources sources,
              unsigned iterations_identifiant, Horloge horloge_ms = {},
              std::size_t taille_maximale_fichier = taille_maximale_televersement);

  // With the store's lock held (commands on the database thread hold it for their whole run).
  Resultat<core::Registres*> registres();
  std::unique_lock<std::mutex> verrouiller_base() { return std::unique_lock(m_verrou_base); }

  security::SessionHote& session() { return m_session; }
  // Backup and package files handed over by the page.
  Televersements& televersements() { return m_televersements; }
  // Answers too large for a message, fetched by the page from the application's scheme.
  Televersements& remises() { return m_remises; }
  // Files the page wrote (a long list's PDF) handed over to be saved, by any signed-in account.
  Televersements& depots() { return m_depots; }
  // Told of every change of records (saves, imports, deletions, restores, merges), with their number.
  void observer_changements(std::function<void(std::int64_t)> observateur) { m_observateur = std::move(observateur); }
  void noter_changements(std::int64_t nombre) {
    if (m_observateur) m_observateur(nombre);
  }
  const std::filesystem::path& fichier() const { return m_fichier; }
  unsigned iterations_identifiant() const { return m_iterations; }
  long long maintenant_ms() const { return m_horloge(); }

 private:
  std::filesystem::path m_fichier;
  const core::Catalogue& m_catalogue;
  core::Sources m_sources;
  unsigned m_iterations;
  Horloge m_horloge;
  std::mutex m_verrou_base;
  std::unique_ptr<core::Registres> m_registres;
  security::SessionHote m_session;
  Televersements m_televersements;
  Televersements m_remises;
  Televersements m_depots;
  std::function<void(std::int64_t)> m_observateur;
};

// The refusal of a settings operation for the session open now, if any.
std::optional<std::string> refus_parametres(ServiceBase& service);

// A piece of a file handed over, appended under its token: a document to save from any open
// session, a backup or a package from a session with the settings' right only.
Resultat<void> recevoir_morceau(ServiceBase& service, const std::string& jeton, std::string_view octets);

// An answer left for the page by "preparer_table_module", taken once (an open session only).
Resultat<std::shared_ptr<const std::string>> remettre(ServiceBase& service, const std::string& jeton);

inline constexpr const char* message_session_fermee =
    "Session verrouillée : déverrouillez l'application avec votre code PIN.";

// <application data>/ZUMREL/com.zumrel.minaret_app/zumrel_com_zumrel_minaret_app.sqlite3
std::filesystem::path fichier_base(const std::filesystem::path& dossier_donnees);

void enregistrer_commandes_donnees(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service);

inline constexpr const char* message_paquet_invalide = "Fichier de synchronisation invalide.";

// Encrypted backups and sync packages, the owner's as every setting is.
// A chosen file reaches the host in pieces: "ouvrir_televersement" {taille} answers a token,
// each piece comes as the body of a request to the application's scheme (recevoir_morceau),
// "abandonner_televersement" drops it. "exporter_sauvegarde" writes mnr-sauvegarde-<ms>.zumrel.json into the
// application's folder under `dossier_enregistrement` and answers its path;
// "restaurer_fichier_sauvegarde" {jeton, phrase} replaces the module tables and the
// identity from an uploaded file (dropped once restored). "exporter_paquet_sync" writes
// sync-mnr-<ms>.json beside it and answers {"chemin","tombstones"}; "importer_paquet_sync"
// {jeton} merges an uploaded package and answers {"ajoutes","mis_a_jour","supprimes",
// "conflits":[…]}; "resoudre_conflit_sync" stores the chosen side of one conflict and
// answers its new version.
// "choisir_fichier_sauvegarde" {titre} opens the system's file chooser (`choisir_fichier`, main
// thread) and answers {"jeton"} for the file chosen, which the host reads itself when the
// restore uses the token, or {"jeton":null} when the owner cancels.
using ChoixFichier = std::function<std::optional<std::string>(const std::string& titre)>;

// "ouvrir_depot" {taille} → a token, and "enregistrer_depot" {jeton, dossierApp, nomFichier,
// ouvrirApres}: a file the page wrote, its base64 handed over in pieces through the application's
// scheme rather than in one message, saved as "enregistrer_fichier_local" saves, under `dossier`.
void enregistrer_commandes_depots(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service,
                                  std::filesystem::path dossier, OuvrirExterne ouvrir);
void enregistrer_commandes_sauvegarde(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service,
                                     std::filesystem::path dossier_enregistrement, ChoixFichier choisir_fichier = {});

// Before an update is downloaded, by whoever starts it: an open session, then the copy of every
// register kept in the database, journalled "SAUVEGARDE_PREVENTIVE_MAJ" with the running version.
Resultat<void> preparer_mise_a_jour(ServiceBase& service);
// Once the verified installer is started: "INSTALLATION_MAJ_VERIFIEE", the version and the
// fingerprint's first 16 digits. A journal that cannot be written then does not undo the start.
void noter_installation_maj(ServiceBase& service, const std::string& version, const std::string& empreinte);

}  // namespace zumrel::host
