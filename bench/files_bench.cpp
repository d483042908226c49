// How long the file-saving command keeps the main thread busy. It runs there
// (it must answer at once), so a large backup or PDF must still save well
// within a fraction of a second on old hardware.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/files.hpp"

namespace {

using namespace zumrel::host;

std::string contenu_base64(std::size_t octets) {
  // "QUJD" is "ABC": any valid content of the right size does.
  std::string texte;
  texte.reserve(octets / 3 * 4);
  for (std::size_t i = 0; i < octets / 3; ++i) texte += "QUJD";
  return texte;
}

void DecodageBase64(benchmark::State& etat) {
  const std::string texte = contenu_base64(static_cast<std::size_t>(etat.range(0)));
  for (auto _ : etat) benchmark::DoNotOptimize(decoder_base64(texte));
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations()) * etat.range(0));
}
BENCHMARK(DecodageBase64)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

// Decode, create the folder, write, flush to disk and rename: the whole save.
void EnregistrementFichier(benchmark::State& etat) {
  const auto base = std::filesystem::temp_directory_path() / "zumrel-bench";
  const DemandeEnregistrement demande{"ZUMREL Minaret Pro", "sauvegarde.zumrel.json",
                                      contenu_base64(static_cast<std::size_t>(etat.range(0)))};
  for (auto _ : etat) {
    auto chemin = enregistrer_fichier(demande, base);
    if (!chemin) etat.SkipWithError(chemin.message().c_str());
  }
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations()) * etat.range(0));
  std::filesystem::remove_all(base);
}
BENCHMARK(EnregistrementFichier)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
