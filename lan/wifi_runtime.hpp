// The shared Wi-Fi state of the process: the running flag of the LAN server and
// the server state behind its one lock. Built once at start-up and reached by
// the native commands (main thread) and, later, by the server's threads.
// The lock is always taken alone: no other lock is ever taken while it is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace zumrel::lan {

inline constexpr std::uint16_t port_par_defaut = 47820;

struct EtatServeur {
  // Placeholders until the owner's device hands over its first snapshot.
  std::string app_nom = "ZUMREL";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.zumrel.app";
  nlohmann::json comptes = nlohmann::json::array();
  nlohmann::json invitations = nlohmann::json::array();
  nlohmann::json tombstones = nlohmann::json::array();
  nlohmann::json sessions = nlohmann::json::array();
  nlohmann::json mutations_en_attente = nlohmann::json::array();
  nlohmann::json op_uuids_appliques = nlohmann::json::array();
  std::string adresse = "127.0.0.1";
  nlohmann::json structure = nlohmann::json::object();
  std::map<std::string, nlohmann::json> tables;
  std::uint64_t revision = 0;
  std::uint16_t port = port_par_defaut;
  bool comptes_modifies = false;
  bool invitations_modifiees = false;
};

struct WifiRuntime {
  std::atomic<bool> en_marche{false};
  std::mutex verrou;
  EtatServeur etat;
};

// A session is valid when not revoked, not expired and active within the last
// five minutes (a last activity in the future counts as no idleness).
bool session_valide(const nlohmann::json& session, std::uint64_t maintenant_ms);

// The status document: actif, ip, port, url_base, the valid sessions, revision.
// Takes the lock.
nlohmann::ordered_json document_statut(WifiRuntime& runtime, std::uint64_t maintenant_ms);

}  // namespace zumrel::lan
