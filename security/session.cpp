#include "security/session.hpp"

#include <algorithm>

namespace zumrel::security {

Permissions permissions_du_role(std::string_view role) {
  if (role == "proprietaire") return {true, true, true, true, true};
  if (role == "gestionnaire") return {true, true, false, false, true};
  if (role == "operateur") return {true, false, false, false, false};
  return {};
}

void SessionHote::ouvrir(SessionOuverte session) {
  std::lock_guard garde(m_verrou);
  m_session = std::move(session);
}

void SessionHote::fermer() {
  std::lock_guard garde(m_verrou);
  m_session.reset();
}

std::optional<SessionOuverte> SessionHote::courante() const {
  std::lock_guard garde(m_verrou);
  return m_session;
}

long long attente_apres_echecs_ms(long long echecs) {
  if (echecs < essais_sans_attente) return 0;
  long long attente = premiere_attente_ms;
  for (long long n = essais_sans_attente; n < echecs && attente < attente_maximale_ms; ++n) attente *= 2;
  return std::min(attente, attente_maximale_ms);
}

std::string message_attente(long long reste_ms) {
  const long long secondes = std::max(1LL, (reste_ms + 999) / 1000);
  return "Trop de tentatives : réessayez dans " + std::to_string(secondes) + " s.";
}

}  // namespace zumrel::security
