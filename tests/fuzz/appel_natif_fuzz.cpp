// The bridge's reader of the page's calls: the call's text, then the registry's checks of
// its arguments against every data, backup and team command the host offers.
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/commandes_equipe.hpp"
#include "host/commands.hpp"
#include "host/data_commands.hpp"
#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"

namespace {

struct Pont {
  zumrel::test::DossierTemporaire dossier;
  zumrel::test::SourcesFixes sources;
  zumrel::host::RegistreCommandes registre;

  Pont() {
    auto service = std::make_shared<zumrel::host::ServiceBase>(dossier.chemin() / "base.sqlite3",
                                                               zumrel::core::Catalogue::embarque(), sources.sources(), 1000);
    zumrel::host::enregistrer_commandes_donnees(registre, service);
    zumrel::host::enregistrer_commandes_sauvegarde(registre, service, dossier.chemin());
    zumrel::host::enregistrer_commandes_equipe(registre, service, nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  static Pont pont;
  const auto appel = zumrel::host::lire_appel(std::string_view(reinterpret_cast<const char*>(donnees), taille));
  if (!appel) return 0;
  const auto& valeur = appel.valeur();
  const nlohmann::ordered_json arguments = valeur.value("arguments", nlohmann::ordered_json::object());
  (void)pont.registre.preparer(valeur.at("commande").get<std::string>(), arguments);
  return 0;
}
