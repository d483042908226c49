// The real LAN server on 127.0.0.1 over a real SQLite file, with a clock the test moves, for
// the tests of the server and of its changes feed.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "lan/serveur_wifi.hpp"
#include "tests/support/client_tcp.hpp"
#include "tests/support/dossier_temporaire.hpp"
#include "tests/support/sources_fixes.hpp"
#include "tests/support/store_essai.hpp"

namespace zumrel::test {

inline constexpr const char* page = "<html><head><title>Z</title></head><body></body></html>";

// The real server on 127.0.0.1 over a real SQLite file, with a clock the test moves.
struct ServeurDeTest {
  DossierTemporaire dossier;
  SourcesFixes sources;
  std::atomic<long long> maintenant{debut_horloge_ms};
  std::mutex verrou;
  std::unique_ptr<core::Registres> store;
  std::map<std::string, std::string, std::less<>> fichiers = {{"index.html", page}, {"assets/app.css", "body{}"}};
  std::unique_ptr<lan::ServeurWifi> serveur;
  std::uint16_t port = 0;
  std::vector<nlohmann::ordered_json> changements;

  int delai_ms;

  explicit ServeurDeTest(int delai = 2000) : delai_ms(delai) {
    store = core::Registres::ouvrir(dossier.chemin() / "base.sqlite3", core::Catalogue::embarque(), sources.sources())
                .valeur();
    redemarrer();
  }

  // A new server over the same file, as after a restart of the program.
  void redemarrer() {
    serveur.reset();
    serveur = std::make_unique<lan::ServeurWifi>(lan::ConfigurationServeur{
        [this](const std::function<void(Resultat<core::Registres*>)>& travail) {
          std::lock_guard garde(verrou);
          travail(store.get());
        },
        [this](std::string_view nom) -> std::optional<std::string_view> {
          const auto trouve = fichiers.find(nom);
          if (trouve == fichiers.end()) return std::nullopt;
          return std::string_view(trouve->second);
        },
        [this] { return maintenant.load(); }, "ZUMREL", "2.1.0", delai_ms, delai_ms});
    serveur->au_changement([this](const nlohmann::ordered_json& detail) {
      std::lock_guard garde(verrou);
      changements.push_back(detail);
    });
    auto statut = serveur->demarrer(port_libre());
    ASSERT_TRUE(statut.ok()) << statut.message();
    port = statut.valeur()["port"].get<std::uint16_t>();
  }

  template <class Travail>
  auto avec_store(Travail&& travail) {
    std::lock_guard garde(verrou);
    return travail(*store);
  }

  void ajouter_compte(nlohmann::ordered_json compte) {
    avec_store([&](core::Registres& r) {
      r.connexion().preparer("INSERT OR REPLACE INTO comptes (id, donnees) VALUES (?, ?)")
          .lier(1, compte["id"].get<std::string>())
          .lier(2, compte.dump())
          .executer();
    });
  }

  ReponseRecue brute(const std::string& requete, const char* depuis = nullptr) {
    return analyser_reponse(echanger(port, requete, depuis));
  }

  ReponseRecue get(const std::string& cible, const std::string& entetes = "") {
    return brute("GET " + cible + " HTTP/1.1\r\nHost: x\r\n" + entetes + "\r\n");
  }

  ReponseRecue post(const std::string& cible, const std::string& corps, const std::string& jeton = "",
                    const char* depuis = nullptr) {
    return brute("POST " + cible + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
                     (jeton.empty() ? "" : "Authorization: Bearer " + jeton + "\r\n") +
                     "Content-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps,
                 depuis);
  }

  // Signs in with the PIN hash given: the token.
  std::string connecter(const std::string& identifiant, const std::string& pin = "pin-a",
                        const std::string& mot_de_passe = "mdp-a") {
    const auto reponse = post("/api/wifi/login", nlohmann::ordered_json{{"identifiant", identifiant},
                                                              {"pin_hash_hex", pin},
                                                              {"mot_de_passe_hash_hex", mot_de_passe},
                                                              {"device_label", "Téléphone de test"}}
                                                     .dump());
    EXPECT_EQ(reponse.code, 200) << reponse.corps;
    return nlohmann::ordered_json::parse(reponse.corps).value("token", "");
  }

  ReponseRecue changer(const std::string& jeton, const nlohmann::ordered_json& changement) {
    return post("/api/wifi/mutate", changement.dump(), jeton);
  }
};

inline nlohmann::ordered_json compte(const std::string& id, const std::string& identifiant, const std::string& role,
                    bool mot_de_passe = true) {
  nlohmann::ordered_json c = {{"id", id},
                    {"identifiant", identifiant},
                    {"nom_affiche", identifiant},
                    {"nom_complet", "Nom " + identifiant},
                    {"role", role},
                    {"sel_hex", "5e1"},
                    {"pin_hash_hex", "pin-a"},
                    {"mot_de_passe_hash_hex", mot_de_passe ? "mdp-a" : ""},
                    {"actif", true},
                    {"premier_acces", false}};
  return c;
}

}  // namespace zumrel::test
