// What the fuzz targets share: one real store per process, in a temporary folder
// (in memory under /dev/shm when the machine has it, since every write is synced),
// and the checks that whatever a door accepted leaves the registers usable.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/catalogue.hpp"
#include "core/records.hpp"
#include "exchange/contenu_sauvegarde.hpp"
#include "exchange/paquets_sync.hpp"
#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace zumrel::fuzz {

// Stops the run as a finding: libFuzzer keeps the input that led here.
[[noreturn]] inline void constat(std::string_view quoi, std::string_view detail) {
  std::fprintf(stderr, "Constat : %.*s : %.*s\n", static_cast<int>(quoi.size()), quoi.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

struct RegistresFuzz {
  test::DossierTemporaire dossier;
  test::SourcesFixes sources;
  std::unique_ptr<core::Registres> registres;

  RegistresFuzz() {
    auto ouverts = core::Registres::ouvrir(dossier.chemin() / "base.sqlite3", core::Catalogue::embarque(),
                                           sources.sources());
    if (!ouverts) constat("ouverture", ouverts.message());
    registres = std::move(ouverts.valeur());
    if (auto exemples = registres->generer_exemples("fuzz"); !exemples) constat("exemples", exemples.message());
  }

  // After anything was let in: every way the data leaves the store still works.
  void verifier_sorties() {
    if (auto paquet = exchange::paquet_sync(*registres); !paquet) constat("paquet", paquet.message());
    if (auto contenu = exchange::contenu_sauvegarde(*registres, nlohmann::ordered_json::object()); !contenu) {
      constat("sauvegarde", contenu.message());
    }
    if (auto partagees = registres->tables_partagees(); !partagees) constat("instantané", partagees.message());
    if (auto journal = registres->verifier_journal(); !journal) constat("journal", journal.message());
  }
};

inline RegistresFuzz& registres_fuzz() {
  static RegistresFuzz partages;
  return partages;
}

}  // namespace zumrel::fuzz
