// The LAN server: collaborators' phones on the same Wi-Fi sign in, read the
// registers and send their changes, which are written straight into the
// device's database (one transaction each, journaled with the collaborator's
// name), so nothing a phone was told is accepted can be lost. Snapshots are
// read from the database when asked, with an ETag made of its data version.
//
// Sessions live here and in the database (`meta` "sessions_wifi"), under the
// store's lock like every route, so routes never interleave. Only the refusals
// that need no data (a body too large, too many tries from an address) are
// answered outside it, from the request's head, before its body is read. A session keeps only the SHA-256 of its token: the bearer
// secret exists in the sign-in answer alone, and the owner's window names a
// session by that digest.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/entrees.hpp"
#include "core/records.hpp"
#include "core/resultat.hpp"
#include "lan/ecoute.hpp"
#include "lan/http.hpp"

namespace zumrel::lan {

// Runs `travail` with the store's lock held, given the store or why it cannot be opened.
using AccesRegistres = std::function<void(const std::function<void(Resultat<core::Registres*>)>& travail)>;
// The interface's file of that name ("index.html" for the start page), or nothing.
using FichiersInterface = std::function<std::optional<std::string_view>(std::string_view nom)>;

struct ConfigurationServeur {
  AccesRegistres registres;
  FichiersInterface fichiers;
  std::function<long long()> horloge_ms;
  std::string app_nom;
  std::string app_version;
  int delai_ms = delai_socket_ms;
  int delai_entete = delai_entete_ms;
};

inline constexpr std::uint16_t port_par_defaut = 47820;
inline constexpr long long duree_session_ms = 86'400'000;
inline constexpr long long inactivite_maximale_ms = 300'000;
// Failed sign-ins and join codes: from the 5th in a row (each within 10 minutes of the
// previous one or of the end of the wait), a wait of 1 minute, doubled at each further
// failure, at most 30 minutes. They are counted for an identifier from one address, and
// for an identifier from every address and for join codes from every address with a
// higher threshold: a crowd of addresses cannot guess freely, and one address cannot
// lock a collaborator out of their own phone.
inline constexpr int echecs_avant_attente = 5;
inline constexpr int echecs_avant_attente_toutes_adresses = 30;
inline constexpr long long fenetre_echecs_ms = 600'000;
inline constexpr long long premiere_attente_wifi_ms = 60'000;
inline constexpr long long attente_wifi_maximale_ms = 1'800'000;
inline constexpr int profondeur_json_maximale = core::profondeur_json_maximale;
inline constexpr std::size_t fiche_maximale = 1024 * 1024;
// Joining and signing in carry a few short texts.
inline constexpr std::size_t corps_court_maximal = 16 * 1024;
// The changes feed: a request may wait this long for something to change; beyond this many
// changes the phone is told to take the whole snapshot, which is then no larger.
inline constexpr int attente_changements_maximale_s = 25;
inline constexpr std::size_t changements_maximum = 2000;
// How often a waiting request looks at the data version (the owner's window commits without
// the server knowing); a phone's accepted change wakes the waiting requests at once.
inline constexpr int periode_veille_ms = 200;

struct SessionWifi {
  std::string empreinte;  // SHA-256 of the token, lower-case hexadecimal
  std::string compte_id;
  std::string identifiant;
  std::string nom_complet;
  std::string role;
  std::string device_label;
  long long cree_le_ms = 0;
  long long derniere_activite_ms = 0;
  long long expire_le_ms = 0;
  bool revoquee = false;
};

// One route's answer before it becomes bytes.
struct ReponseRoute {
  int code = 200;
  std::string type;
  std::string corps;
  std::string entetes;  // whole header lines added to the fixed ones
};

class ServeurWifi {
 public:
  explicit ServeurWifi(ConfigurationServeur configuration);
  ~ServeurWifi();
  ServeurWifi(const ServeurWifi&) = delete;
  ServeurWifi& operator=(const ServeurWifi&) = delete;

  // Listens (port 0: 47820) unless already listening: the status document, or the French failure.
  Resultat<nlohmann::ordered_json> demarrer(std::uint16_t port);
  void arreter();
  // actif, ip, port, url_base, the valid sessions (`token` being the digest), revision.
  nlohmann::ordered_json statut();
  // Revokes the sessions named by this token or its digest: the first of them, or nothing
  // for an unknown token (which changes nothing).
  std::optional<SessionWifi> revoquer(std::string_view jeton);
  // Called after a collaborator's change was accepted, with {table, type, id, utilisateur} and,
  // for an upsert, the stored `record`, outside any lock.
  void au_changement(std::function<void(const nlohmann::ordered_json& detail)> observateur);

  // Connections being handled now (at most 96).
  std::size_t connexions() const { return m_ecoute.connexions(); }

  // One request's whole answer (what the listening threads call).
  std::string repondre(const RequeteHttp& requete, const std::string& adresse_client);
  // The refusal a request's head alone decides (411, 413, 429), before its body is read.
  std::optional<ReponseRoute> refus_sans_corps(const RequeteHttp& tete, const std::string& adresse_client);

 private:
  using Reponse = ReponseRoute;
  struct Tentatives {
    int echecs = 0;
    long long dernier_echec_ms = 0;
    long long attente_jusqu_a_ms = 0;
  };
  struct Authentifiee {
    SessionWifi* session = nullptr;
    nlohmann::ordered_json compte;
  };

  Reponse route(const RequeteHttp& requete, const std::string& adresse_client,
                std::optional<nlohmann::ordered_json>& changement);
  Reponse fichier(const RequeteHttp& requete) const;
  Reponse info(core::Registres& registres);
  Reponse sel(core::Registres& registres, const RequeteHttp& requete);
  Reponse rejoindre(core::Registres& registres, const nlohmann::ordered_json& corps, const std::string& adresse);
  Reponse connexion(core::Registres& registres, const nlohmann::ordered_json& corps, const std::string& adresse);
  Reponse instantane(core::Registres& registres, const RequeteHttp& requete);
  // Takes the store's lock itself, and leaves it while it waits.
  Reponse changements(const RequeteHttp& requete);
  void reveiller(bool arret = false);
  Reponse derniere_modification(core::Registres& registres, const RequeteHttp& requete);
  // The body, parsed before the store's lock was taken, or why it was refused.
  Reponse changer(core::Registres& registres, const RequeteHttp& requete, const nlohmann::ordered_json& corps,
                  const std::string& refus_corps, std::optional<nlohmann::ordered_json>& changement);
  Reponse deconnexion(core::Registres& registres, const RequeteHttp& requete);

  // The steps every authenticated route begins with: an error answer, or the session and its account.
  std::variant<Reponse, Authentifiee> authentifier(core::Registres& registres, const std::string& jeton);
  void charger_sessions(core::Registres& registres);
  void enregistrer_sessions(core::Registres& registres);
  nlohmann::ordered_json sessions_valides(core::Registres& registres);
  // A count of failures and the number of them that starts the waits.
  struct Compteur {
    std::string cle;
    int seuil = echecs_avant_attente;
  };
  // A wrong join code counts for its address and, with a higher threshold, for all of them.
  static std::vector<Compteur> compteurs_rejoindre(const std::string& adresse);
  // An unknown identifier counts for its address.
  static std::vector<Compteur> compteurs_connexion_adresse(const std::string& adresse);
  std::optional<std::string> attente_en_cours(const std::vector<Compteur>& compteurs);
  void noter_echec(const std::vector<Compteur>& compteurs);
  void oublier_echecs(const std::vector<Compteur>& compteurs);
  long long maintenant() const { return m_config.horloge_ms(); }

  ConfigurationServeur m_config;
  std::function<void(const nlohmann::ordered_json&)> m_observateur;
  std::string m_adresse = "127.0.0.1";
  // Behind the store's lock:
  bool m_sessions_chargees = false;
  std::vector<SessionWifi> m_sessions;
  // Behind their own lock, looked at before a body is read:
  std::mutex m_verrou_tentatives;
  std::map<std::string, Tentatives> m_tentatives;
  // Where requests of the changes feed wait: a count of the wake-ups, and the server's stop.
  std::mutex m_verrou_veille;
  std::condition_variable m_veille;
  std::uint64_t m_reveils = 0;
  bool m_arret = false;
  // Last: stopped first when the server goes, while the rest still stands.
  Ecoute m_ecoute;
};

// A session as the status document and the database hold it, members in the protocol's order.
nlohmann::ordered_json session_en_json(const SessionWifi& session);
std::optional<SessionWifi> session_depuis_json(const nlohmann::ordered_json& objet);
bool session_valide(const SessionWifi& session, long long maintenant_ms);

}  // namespace zumrel::lan
