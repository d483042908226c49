/*
 * Binds command names to functions that read JSON arguments, call a ServicesHote callback or a
 * file helper, and turn the outcome into a ResultatCommande: a text, an empty optional when there
 * is nothing to return, or an error in French. The handlers read arguments with at() and get(),
 * which throw on a missing or mistyped member, so they rely on the declared argument list. The
 * lambdas that use services hold their own copies, so the caller's ServicesHote may go away after
 * registration, but whatever its callbacks capture must outlive the registry.
 */
#include "host/native_commands.hpp"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "build_config.hpp"

namespace zumrel::host {

namespace {

// Registered as arriere_plan, so the callbacks used here, lire_variable and ouvrir_externe, must
// work off the main thread.
ResultatCommande enregistrer_fichier_local(const ServicesHote& services, const nlohmann::ordered_json& arguments) {
  // Filled by position with three strings: a swapped pair would still compile.
  const DemandeEnregistrement demande{
      arguments.at("dossierApp").get<std::string>(),
      arguments.at("nomFichier").get<std::string>(),
      arguments.at("contenuBase64").get<std::string>(),
  };
  const auto base = dossier_base_enregistrement(services.lire_variable, services.dossiers_systeme);
  auto chemin = enregistrer_puis_ouvrir(demande, base, arguments.at("ouvrirApres").get<bool>(), services.ouvrir_externe);
  if (!chemin) return erreur(chemin.message());
  return std::optional<std::string>(chemin.valeur().string());
}

ResultatCommande ouvrir_url_externe(const ServicesHote& services, const nlohmann::ordered_json& arguments) {
  const auto url = arguments.at("url").get<std::string>();
  // The check comes before the launch because ouvrir_externe also takes file paths and does no
  // filtering of its own.
  if (!url_externe_autorisee(url, config::site_editeur, config::prefixe_whatsapp)) {
    return erreur(std::string(message_url_refusee));
  }
  auto ouverture = services.ouvrir_externe(url);
  if (!ouverture) return erreur("Ouverture externe impossible : " + ouverture.message());
  return std::optional<std::string>();
}

ResultatCommande imprimer_document_html(const ServicesHote& services, const nlohmann::ordered_json& arguments) {
  // Calling an empty std::function throws bad_function_call; this turns a platform without
  // printing into an ordinary error.
  if (!services.imprimer_html) return erreur("L'impression n'est pas disponible sur cet appareil.");
  // Success means the page was accepted, not printed: the Linux service returns while the page is
  // still loading.
  auto impression =
      services.imprimer_html(arguments.at("html").get<std::string>(), arguments.at("paysage").get<bool>());
  if (!impression) return erreur("Impression impossible : " + impression.message());
  return std::optional<std::string>();
}

// {"dossier": path} or {"dossier": null} when the owner cancels.
ResultatCommande choisir_dossier(const ServicesHote& services, const nlohmann::ordered_json& arguments) {
  if (!services.choisir_dossier) return erreur("Le choix d'un dossier n'est pas disponible sur cet appareil.");
  const auto dossier = services.choisir_dossier(arguments.at("titre").get<std::string>(),
                                                arguments.at("depart").get<std::string>());
  // Cancelling is a successful reply holding null, not an error.
  const nlohmann::ordered_json reponse = {{"dossier", dossier ? nlohmann::ordered_json(*dossier) : nlohmann::ordered_json()}};
  return std::optional<std::string>(reponse.dump(-1, ' ', true));
}

}  // namespace

void enregistrer_commandes_hote(RegistreCommandes& registre, const ServicesHote& services) {
  // The chooser's own loop runs inside the call: the window stays drawn meanwhile.
  registre.enregistrer({
      "choisir_dossier",
      {{"titre", TypeArgument::texte}, {"depart", TypeArgument::texte}},
      Execution::immediate,
      [services](const nlohmann::ordered_json& arguments) { return choisir_dossier(services, arguments); },
  });
  registre.enregistrer({
      "enregistrer_fichier_local",
      {{"dossierApp", TypeArgument::texte},
       {"nomFichier", TypeArgument::texte},
       {"contenuBase64", TypeArgument::texte},
       {"ouvrirApres", TypeArgument::booleen}},
      // Decoding and flushing a large backup to a slow disk takes a visible while: off the main thread.
      Execution::arriere_plan,
      [services](const nlohmann::ordered_json& arguments) { return enregistrer_fichier_local(services, arguments); },
  });
  // Immediate also lets a launch failure reach the page: off the main thread, the Linux
  // ouvrir_externe posts the launch and reports success at once.
  registre.enregistrer({
      "ouvrir_url_externe",
      {{"url", TypeArgument::texte}},
      Execution::immediate,
      [services](const nlohmann::ordered_json& arguments) { return ouvrir_url_externe(services, arguments); },
  });
  registre.enregistrer({
      "imprimer_document_html",
      {{"html", TypeArgument::texte}, {"paysage", TypeArgument::booleen}},
      // The print dialog belongs to the window: main thread.
      Execution::immediate,
      [services](const nlohmann::ordered_json& arguments) { return imprimer_document_html(services, arguments); },
  });
}

void enregistrer_commande_lente_de_test(RegistreCommandes& registre) {
  registre.enregistrer({
      "test_commande_lente",
      {},
      Execution::arriere_plan,
      [](const nlohmann::ordered_json&) -> ResultatCommande {
        // Blocks the thread it runs on, hence arriere_plan above.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return std::optional<std::string>("termine");
      },
  });
}

}  // namespace zumrel::host
