// The master device without its window, for the interface's tests that need the
// real store and the real LAN server: the host's data and team commands over a
// database in the folder given, and the LAN server they start on 127.0.0.1.
//
// One command a line on standard input, {"commande":"modifier_fiche","arguments":{…}},
// answered by one line on standard output: {"ok":true,"valeur":"<the command's text>"}
// or {"ok":false,"message":"…"}; "journal_complet" reads every journal entry. Credentials are
// hashed with 1000 iterations.
// The end of standard input ends the program.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/catalogue.hpp"
#include "core/journal.hpp"
#include "core/sources.hpp"
#include "host/commandes_equipe.hpp"
#include "host/commands.hpp"
#include "host/data_commands.hpp"
#include "lan/serveur_wifi.hpp"

namespace {

using nlohmann::ordered_json;
using namespace zumrel;

long long maintenant_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Every journal entry, newest first: the page's own command reads only the most recent ones.
ordered_json journal_complet(host::ServiceBase& base) {
  const auto verrou = base.verrouiller_base();
  auto registres = base.registres();
  if (!registres) return {{"ok", false}, {"message", registres.message()}};
  ordered_json entrees = ordered_json::array();
  for (const auto& entree : core::dernieres_entrees(registres.valeur()->connexion(), 1'000'000)) {
    entrees.push_back(core::en_json(entree));
  }
  return {{"ok", true}, {"valeur", entrees.dump()}};
}

ordered_json executer(host::RegistreCommandes& registre, host::ServiceBase& base, const std::string& ligne) {
  const auto demande = ordered_json::parse(ligne, nullptr, false);
  if (!demande.is_object() || !demande.contains("commande") || !demande["commande"].is_string()) {
    return {{"ok", false}, {"message", "Demande illisible."}};
  }
  if (demande["commande"] == "journal_complet") return journal_complet(base);
  const auto arguments = demande.value("arguments", ordered_json::object());
  const auto prete = registre.preparer(demande["commande"].get<std::string>(), arguments);
  if (!prete) return {{"ok", false}, {"message", prete.message()}};
  const auto resultat = host::executer_commande(*prete.valeur(), arguments);
  if (!resultat) return {{"ok", false}, {"message", resultat.message()}};
  return {{"ok", true}, {"valeur", resultat.valeur() ? ordered_json(*resultat.valeur()) : ordered_json(nullptr)}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage : zumrel-serveur-essai <dossier des données>\n";
    return 2;
  }
  const auto base = std::make_shared<host::ServiceBase>(host::fichier_base(std::filesystem::path(argv[1])),
                                                        core::Catalogue::embarque(), core::sources_systeme(), 1000);
  const auto serveur = std::make_shared<lan::ServeurWifi>(lan::ConfigurationServeur{
      host::acces_registres(base), [](std::string_view) -> std::optional<std::string_view> { return std::nullopt; },
      maintenant_ms, "ZUMREL", "2.1.0"});
  host::RegistreCommandes registre;
  host::enregistrer_commandes_donnees(registre, base);
  host::enregistrer_commandes_equipe(registre, base, serveur);
  std::string ligne;
  while (std::getline(std::cin, ligne)) {
    ordered_json reponse;
    try {
      reponse = executer(registre, *base, ligne);
    } catch (const std::exception& e) {
      reponse = {{"ok", false}, {"message", e.what()}};
    }
    std::cout << reponse.dump() << std::endl;
  }
  serveur->arreter();
  return 0;
}
