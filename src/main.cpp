// Entry point of the host: builds the application context on a helper thread
// with an 8 MiB stack, registers the native commands and the LAN server, then
// opens the window and runs the event loop on this thread until the window closes. Start-up failures end the process at once.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "build_config.hpp"
#include "host/app_context.hpp"
#include "core/catalogue.hpp"
#include "core/sources.hpp"
#include "host/commands.hpp"
#include "host/data_commands.hpp"
#include "host/identity.hpp"
#include "host/sauvegardes_auto.hpp"
#include "host/mises_a_jour.hpp"
#include "host/native_commands.hpp"
#include "host/platform/platform.hpp"
#include "host/commandes_equipe.hpp"
#include "security/credentials.hpp"

namespace {

[[noreturn]] void echec_fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

std::optional<std::string> lire_variable(const char* nom) {
  const char* valeur = std::getenv(nom);
  if (valeur == nullptr) return std::nullopt;
  return std::string(valeur);
}

std::uint64_t maintenant_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Only test builds look at the command line, for the one flag that lets
// WebKitWebDriver drive the window.
bool automatisation_demandee([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  if constexpr (zumrel::host::config::automatisation_possible) {
    for (int i = 1; i < argc; ++i) {
      if (std::string_view(argv[i]) == "--automation") return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zumrel;

  auto contexte = host::construire_contexte_sur_fil_dedie();
  if (!contexte) echec_fatal(contexte.message());

  try {
    const host::ServicesHote services{lire_variable, host::platform::dossiers_systeme(),
                                      host::platform::ouvrir_externe, maintenant_ms,
                                      host::platform::imprimer_html, host::platform::choisir_dossier};
    host::RegistreCommandes registre;
    host::enregistrer_commandes_hote(registre, services);
    const auto dossier_donnees = host::dossier_donnees_locales(services.lire_variable, services.dossiers_systeme);
    const auto base = std::make_shared<host::ServiceBase>(host::fichier_base(dossier_donnees),
                                                          core::Catalogue::embarque(), core::sources_systeme(),
                                                          security::iterations_identifiant);
    host::enregistrer_commandes_donnees(registre, base);
    const auto documents = host::dossier_base_enregistrement(services.lire_variable, services.dossiers_systeme);
    // The chooser opens where the exported backups are written.
    host::enregistrer_commandes_sauvegarde(registre, base, documents, [documents](const std::string& titre) {
      return host::platform::choisir_fichier_sauvegarde(titre, (documents / host::identite::nom_produit).string());
    });
    host::enregistrer_commandes_depots(registre, base, documents, host::platform::ouvrir_externe);
    const auto sauvegardes = std::make_shared<host::SauvegardesAutomatiques>(
        base, documents / std::string(host::identite::nom_produit) / "sauvegardes");
    host::enregistrer_commandes_sauvegarde_automatique(registre, sauvegardes, base);
    sauvegardes->au_demarrage();
    const auto serveur = std::make_shared<lan::ServeurWifi>(lan::ConfigurationServeur{
        host::acces_registres(base),
        // The interface's files as the window has them.
        [&fichiers = contexte.valeur()](std::string_view nom) -> std::optional<std::string_view> {
          const auto* fichier = fichiers.fichier(nom);
          if (fichier == nullptr) return std::nullopt;
          return std::string_view(reinterpret_cast<const char*>(fichier->donnees), fichier->taille);
        },
        [] { return static_cast<long long>(maintenant_ms()); },
        host::identite::nom_produit, host::identite::version});
    // Phones' changes reach the open screen and the home counts at once.
    serveur->au_changement([](const nlohmann::ordered_json& detail) {
      host::platform::emettre_evenement_page("zumrel-donnees-distantes", detail);
    });
    host::enregistrer_commandes_equipe(registre, base, serveur);
    host::enregistrer_commandes_mises_a_jour(
        registre, {host::config::site_mises_a_jour, dossier_donnees / "ZUMREL" / "updates", host::platform::lancer_installeur,
                   [base] { return host::preparer_mise_a_jour(*base); },
                   [base](const std::string& version, const std::string& empreinte) {
                     host::noter_installation_maj(*base, version, empreinte);
                   }});
    host::platform::OptionsFenetre options;
    options.automatisation = automatisation_demandee(argc, argv);
    if (options.automatisation) options.fichier_impression = lire_variable("ZUMREL_IMPRESSION_FICHIER").value_or("");
    if (options.automatisation) host::enregistrer_commande_lente_de_test(registre);
    options.recevoir_televersement = [base](const std::string& jeton, std::string_view octets) -> Resultat<void> {
      return host::recevoir_morceau(*base, jeton, octets);
    };
    options.remettre = [base](const std::string& jeton) { return host::remettre(*base, jeton); };
    host::platform::executer_fenetre(contexte.valeur(), registre, options);
  } catch (const std::exception& e) {
    echec_fatal(std::string("Erreur au démarrage de l'application ZUMREL: ") + e.what());
  }
  return EXIT_SUCCESS;
}
