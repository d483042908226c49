#include "lan/wifi_runtime.hpp"

namespace zumrel::lan {

namespace {

constexpr std::uint64_t inactivite_maximale_ms = 300'000;

bool entier_non_signe(const nlohmann::json& objet, const char* membre, std::uint64_t& valeur) {
  const auto trouve = objet.find(membre);
  if (trouve == objet.end() || !trouve->is_number_unsigned()) return false;
  valeur = trouve->get<std::uint64_t>();
  return true;
}

}  // namespace

bool session_valide(const nlohmann::json& session, std::uint64_t maintenant_ms) {
  if (!session.is_object()) return false;
  if (session.value("revoquee", false) == true) return false;
  std::uint64_t expire_le = 0;
  std::uint64_t derniere_activite = 0;
  if (!entier_non_signe(session, "expire_le_ms", expire_le) || expire_le <= maintenant_ms) return false;
  if (!entier_non_signe(session, "derniere_activite_ms", derniere_activite)) return false;
  return derniere_activite >= maintenant_ms || maintenant_ms - derniere_activite <= inactivite_maximale_ms;
}

nlohmann::ordered_json document_statut(WifiRuntime& runtime, std::uint64_t maintenant_ms) {
  const bool actif = runtime.en_marche.load();
  std::lock_guard verrou(runtime.verrou);
  const EtatServeur& etat = runtime.etat;
  nlohmann::json sessions = nlohmann::json::array();
  for (const auto& session : etat.sessions) {
    if (session_valide(session, maintenant_ms)) sessions.push_back(session);
  }
  return nlohmann::ordered_json{
      {"actif", actif},
      {"ip", etat.adresse},
      {"port", etat.port},
      {"url_base", actif ? "http://" + etat.adresse + ":" + std::to_string(etat.port) : ""},
      {"sessions", sessions},
      {"revision", etat.revision},
  };
}

}  // namespace zumrel::lan
