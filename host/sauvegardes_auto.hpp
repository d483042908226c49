// Encrypted backups made without anyone asking: at the first start of each day and
// after every 50 record changes, into the folder the owner chose (a USB key, say) or
// Documents/ZUMREL Minaret Pro/sauvegardes/, keeping the 14 newest files there. Each
// file has the format of an exported backup and restores with the owner's passphrase.
//
// The passphrase is never stored: the salt and the key derived from it are, in the
// internal table (meta "sauvegarde_automatique", never handed to the page). A run
// reads the base under the store's lock and does the rest without it, on a thread of
// its own; its outcome is kept (meta "sauvegarde_automatique_etat") for the settings
// to show, and a failure blocks nothing. An older file is deleted only once the new
// one has been written, flushed and decrypted back.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/resultat.hpp"
#include "host/data_commands.hpp"

namespace zumrel::host {

inline constexpr std::size_t sauvegardes_automatiques_gardees = 14;
inline constexpr std::int64_t changements_par_sauvegarde = 50;

class SauvegardesAutomatiques {
 public:
  SauvegardesAutomatiques(std::shared_ptr<ServiceBase> service, std::filesystem::path dossier_par_defaut);
  ~SauvegardesAutomatiques();  // waits for a run in progress
  SauvegardesAutomatiques(const SauvegardesAutomatiques&) = delete;
  SauvegardesAutomatiques& operator=(const SauvegardesAutomatiques&) = delete;

  // Switched on with the passphrase (the key is derived here: a tenth of a second or
  // more) and a folder (empty for the default one), or off (the key is forgotten).
  Resultat<bool> configurer(bool active, std::string_view phrase, const std::string& dossier);
  // {"active","dossier","dossier_par_defaut","derniere":{"instant","fichier","taille"}|null,
  //  "echec":{"instant","cause","message"}|null}; cause "dossier_absent" or "ecriture".
  Resultat<nlohmann::ordered_json> etat();
  // One run now, on the calling thread: the file written, or the failure (also kept).
  // Nothing when switched off.
  Resultat<std::filesystem::path> executer();
  // At start: a run on a thread of its own unless one already succeeded this (local) day.
  void au_demarrage();
  // Records were changed: the 50th change since the last run starts one on a thread of its own.
  void noter_changements(std::int64_t nombre);
  // Waits for a run started in the background (tests, and the end of the application).
  void attendre();

 private:
  void lancer();

  std::shared_ptr<ServiceBase> m_service;
  std::filesystem::path m_dossier_par_defaut;
  std::mutex m_verrou_fil;
  std::thread m_fil;
  std::atomic<bool> m_en_cours{false};
  std::atomic<std::int64_t> m_changements{0};
};

// "configurer_sauvegarde_automatique" {active, phrase, dossier} and "etat_sauvegarde_automatique",
// the owner's; record changes of every data command are counted.
void enregistrer_commandes_sauvegarde_automatique(RegistreCommandes& registre,
                                                  std::shared_ptr<SauvegardesAutomatiques> sauvegardes,
                                                  std::shared_ptr<ServiceBase> service);

}  // namespace zumrel::host
