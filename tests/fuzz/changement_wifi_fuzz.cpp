// The body of a phone's change, through the real route of the LAN server (its reader, the
// checks at the door, the version rule, the write), signed in as a manager who may change
// and delete. Whatever is accepted must leave the registers readable by every way out.
#include <cstdint>
#include <mutex>
#include <string>

#include "lan/serveur_wifi.hpp"
#include "tests/fuzz/registres_fuzz.hpp"

namespace {

using nlohmann::ordered_json;
using zumrel::fuzz::constat;

struct Telephone {
  zumrel::fuzz::RegistresFuzz& base = zumrel::fuzz::registres_fuzz();
  std::mutex verrou;
  zumrel::lan::ServeurWifi serveur{zumrel::lan::ConfigurationServeur{
      [this](const std::function<void(zumrel::Resultat<zumrel::core::Registres*>)>& travail) {
        std::lock_guard garde(verrou);
        travail(base.registres.get());
      },
      [](std::string_view) -> std::optional<std::string_view> { return std::nullopt; },
      [] { return zumrel::test::debut_horloge_ms; }, "ZUMREL", "2.1.0"}};
  std::string jeton;

  Telephone() {
    const ordered_json compte = {{"id", "c-ge"}, {"identifiant", "moussa"}, {"nom_affiche", "Moussa"},
                                 {"nom_complet", "Moussa Diallo"}, {"role", "gestionnaire"}, {"sel_hex", "5e1"},
                                 {"pin_hash_hex", "pin"}, {"mot_de_passe_hash_hex", "mdp"}, {"actif", true},
                                 {"premier_acces", false}};
    base.registres->connexion()
        .preparer("INSERT OR REPLACE INTO comptes (id, donnees) VALUES (?, ?)")
        .lier(1, std::string("c-ge"))
        .lier(2, compte.dump())
        .executer();
    const auto reponse = envoyer("/api/wifi/login", R"({"identifiant":"moussa","pin_hash_hex":"pin","mot_de_passe_hash_hex":"mdp"})");
    const auto corps = ordered_json::parse(reponse.substr(reponse.find("\r\n\r\n") + 4));
    jeton = corps.value("token", "");
    if (jeton.empty()) constat("connexion", reponse);
  }

  std::string envoyer(const std::string& chemin, std::string corps) {
    zumrel::lan::RequeteHttp requete;
    requete.methode = "POST";
    requete.chemin = chemin;
    requete.jeton = jeton;
    requete.longueur_annoncee = corps.size();
    requete.corps = std::move(corps);
    return serveur.repondre(requete, "127.0.0.2");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  static Telephone telephone;
  const auto reponse = telephone.envoyer("/api/wifi/mutate", std::string(reinterpret_cast<const char*>(donnees), taille));
  if (reponse.starts_with("HTTP/1.1 500")) constat("réponse 500", reponse);
  if (reponse.starts_with("HTTP/1.1 200")) telephone.base.verifier_sorties();
  return 0;
}
