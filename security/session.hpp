// Who acts on this device, as the host knows it: the session opened by a
// correct PIN (or by the owner's creation) and closed by every lock, with the
// permissions of its role. The page never names the user of an operation: the
// host takes it from here. Safe from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zumrel::security {

// The five flags of a role; any other or missing role has those of "lecteur".
struct Permissions {
  bool ecrire = false;
  bool supprimer = false;
  bool gerer_equipe = false;
  bool gerer_parametres = false;
  bool voir_audit = false;
};

Permissions permissions_du_role(std::string_view role);

struct SessionOuverte {
  std::string compte_id;
  std::string identifiant;
  std::string role;
};

class SessionHote {
 public:
  void ouvrir(SessionOuverte session);
  void fermer();
  std::optional<SessionOuverte> courante() const;

 private:
  mutable std::mutex m_verrou;
  std::optional<SessionOuverte> m_session;
};

// Wrong PINs: the first five cost nothing; from the fifth in a row on, the
// account waits 30 s before its next try, twice as long after each further
// wrong PIN, at most 15 minutes.
inline constexpr int essais_sans_attente = 5;
inline constexpr long long premiere_attente_ms = 30'000;
inline constexpr long long attente_maximale_ms = 900'000;

long long attente_apres_echecs_ms(long long echecs);

// "Trop de tentatives : réessayez dans 30 s." (whole seconds, rounded up).
std::string message_attente(long long reste_ms);

}  // namespace zumrel::security
