// The native commands that reach the local database: record lifecycle,
// tombstones, restore, module tables, the journal, accounts and settings. They all run on the
// database's one thread (Execution::base_de_donnees), so writes never interleave.
// The database is opened at the first command; when it cannot be opened every
// command fails with the store's French message, and the next one tries again.
#pragma once

#include <filesystem>
#include <memory>

#include "core/records.hpp"
#include "host/commands.hpp"

namespace zumrel::host {

class ServiceBase {
 public:
  ServiceBase(std::filesystem::path fichier, const core::Catalogue& catalogue, core::Sources sources,
              unsigned iterations_identifiant);

  // Database thread only.
  Resultat<core::Registres*> registres();

  const std::filesystem::path& fichier() const { return m_fichier; }
  unsigned iterations_identifiant() const { return m_iterations; }

 private:
  std::filesystem::path m_fichier;
  const core::Catalogue& m_catalogue;
  core::Sources m_sources;
  unsigned m_iterations;
  std::unique_ptr<core::Registres> m_registres;
};

// <application data>/ZUMREL/com.zumrel.minaret_app/zumrel_com_zumrel_minaret_app.sqlite3
std::filesystem::path fichier_base(const std::filesystem::path& dossier_donnees);

void enregistrer_commandes_donnees(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service);

}  // namespace zumrel::host
