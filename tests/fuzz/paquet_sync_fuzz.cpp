// A sync package as it arrives from another device's file, merged into a real store that
// holds the sample records (so that updates, conflicts and deletions are reached). A merge
// that succeeds must leave the registers readable by every way out.
#include <cstdint>
#include <string_view>

#include "core/entrees.hpp"
#include "exchange/paquets_sync.hpp"
#include "tests/fuzz/registres_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const auto lu = zumrel::core::lire_json_exterieur(std::string_view(reinterpret_cast<const char*>(donnees), taille));
  if (lu.etat != zumrel::core::JsonExterieur::Etat::lu) return 0;
  auto& base = zumrel::fuzz::registres_fuzz();
  if (zumrel::exchange::importer_paquet_sync(*base.registres, lu.valeur, "fuzz")) base.verifier_sorties();
  return 0;
}
