// What the benchmarks build their data with: a fresh folder, and registers of years.
#pragma once

#include <filesystem>
#include <string>

#include "core/records.hpp"

namespace zumrel::bench {

// An empty folder of that name under the system's temporary folder.
inline std::filesystem::path dossier_bench(const char* nom) {
  const auto dossier = std::filesystem::temp_directory_path() / "zumrel-bench" / nom;
  std::filesystem::remove_all(dossier);
  std::filesystem::create_directories(dossier);
  return dossier;
}

// `par_module` records in each module: its sample records over and over, each with its own
// identity, in one transaction.
inline void remplir_registres(core::Registres& store, int par_module) {
  core::Transaction transaction(store.connexion());
  for (const auto& module : core::Catalogue::embarque().modules()) {
    auto insertion = store.connexion().preparer("INSERT INTO " + module.table + " (id, donnees) VALUES (?, ?)");
    for (int n = 0; n < par_module; ++n) {
      nlohmann::ordered_json fiche = module.exemples[static_cast<std::size_t>(n) % module.exemples.size()];
      fiche["observations"] = "Fiche " + std::to_string(n) + " : vérifiée par le trésorier et l'imam.";
      fiche["id"] = core::uuid_v4_aleatoire();
      fiche["op_uuid"] = core::uuid_v4_aleatoire();
      fiche["version_enregistrement"] = 1 + n % 4;
      fiche["cree_le"] = "2024-03-01T08:00:00.000Z";
      fiche["modifie_le"] = "2026-12-01T08:00:00.000Z";
      fiche["est_exemple"] = false;
      fiche["est_formation"] = false;
      insertion.lier(1, fiche["id"].get<std::string>()).lier(2, fiche.dump()).executer();
    }
  }
  transaction.valider();
}

}  // namespace zumrel::bench
