/*
 * Answers the phones' requests on the local network: joining with an invitation, signing in,
 * reading the data, sending changes and waiting for news, besides the start page and its files.
 * The listener first shows each head to refus_sans_corps, then gives the whole request to
 * repondre, which calls route and, after an applied change, wakes the waiting requests and tells
 * the observer. Sessions live in m_sessions, are used inside the store's callback and must be
 * loaded by charger_sessions before any lookup or save. Failure counters and the waiting state
 * have locks of their own, because they are also used outside that callback.
 */
#include "lan/serveur_wifi.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <variant>

#include "core/changements_distants.hpp"
#include "core/flux_changements.hpp"
#include "core/entrees.hpp"
#include "core/sources.hpp"
#include "core/sqlite.hpp"
#include "security/accounts.hpp"
#include "security/credentials.hpp"

namespace zumrel::lan {

namespace {

using nlohmann::ordered_json;

constexpr const char* cle_sessions = "sessions_wifi";
constexpr const char* cle_invitations = "invitations_equipe";

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of accented UTF-8 letters are where char is signed.
std::string en_minuscules(std::string texte) {
  for (auto& c : texte) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return texte;
}

// An absent member, one of another type and an object that is not a JSON object all give an empty
// text, so callers need a single test for "not given".
std::string texte_de(const ordered_json& objet, const char* membre) {
  const auto trouve = objet.find(membre);
  return trouve != objet.end() && trouve->is_string() ? trouve->get<std::string>() : std::string();
}

// Requires the JSON value true itself: 1 or "true" count as false. An account without "actif" is
// therefore treated as disabled.
bool vrai(const ordered_json& objet, const char* membre) {
  const auto trouve = objet.find(membre);
  return trouve != objet.end() && trouve->is_boolean() && trouve->get<bool>();
}

// The first `nombre` characters of a UTF-8 text.
std::string premiers_caracteres(const std::string& texte, std::size_t nombre) {
  std::size_t i = 0;
  for (std::size_t vus = 0; i < texte.size() && vus < nombre; ++vus) {
    // Steps over the first byte of a character; the loop below then skips its continuation bytes
    // (10xxxxxx), so the cut cannot fall inside a character. For "éa" and one character, i goes to
    // 1, then to 2, and "é" is returned whole.
    ++i;
    while (i < texte.size() && (static_cast<unsigned char>(texte[i]) & 0xC0) == 0x80) ++i;
  }
  return texte.substr(0, i);
}

// What a body gave: when `refus` is empty, `valeur` is an object ready to be searched; otherwise
// `refus` is the message for the client and `valeur` stays the empty object.
struct CorpsLu {
  ordered_json valeur = ordered_json::object();
  std::string refus;
};

// An empty body is an empty object, as is JSON that is not an object; text that is not
// JSON, or nested deeper than 64 levels, is refused.
CorpsLu lire_corps(const std::string& corps) {
  CorpsLu lu;
  if (security::sans_blancs(corps).empty()) return lu;
  auto json = core::lire_json_exterieur(corps, profondeur_json_maximale);
  if (json.etat == core::JsonExterieur::Etat::illisible) {
    lu.refus = "Requête refusée : son contenu n'est pas du JSON valide.";
  } else if (json.etat == core::JsonExterieur::Etat::trop_profond) {
    lu.refus = "Requête refusée : son contenu dépasse " + std::to_string(profondeur_json_maximale) +
               " niveaux d'imbrication.";
  } else if (json.valeur.is_object()) {
    lu.valeur = std::move(json.valeur);
  }
  return lu;
}

ordered_json erreur_json(std::string_view message) { return {{"ok", false}, {"erreur", message}}; }
// The last field holds extra header lines, none here. dump() throws when a text is not valid
// UTF-8; repondre turns that into a 500 answer.
ReponseRoute json(int code, const ordered_json& corps) { return {code, std::string(type_json), corps.dump(), ""}; }
ReponseRoute refus(int code, std::string_view message) { return json(code, erreur_json(message)); }

std::string en_http(const ReponseRoute& reponse) {
  // HTTP gives these two codes no body, so one set by mistake is dropped here and the length is
  // announced as 0.
  const bool sans_corps = reponse.code == 204 || reponse.code == 304;
  return reponse_http(reponse.code, reponse.type, sans_corps ? std::string_view() : reponse.corps, reponse.entetes);
}

// A body worth it is compressed for a client that takes gzip; the answer then says it varies with
// what the client accepts.
void compresser_si_accepte(ReponseRoute& reponse, const RequeteHttp& requete) {
  if (reponse.code == 204 || reponse.code == 304 || reponse.corps.size() < compression_minimale) return;
  if (!accepte_gzip(requete)) return;
  auto compresse = compresser_gzip(reponse.corps);
  if (!compresse) return;
  reponse.corps = std::move(*compresse);
  // Appended, so that headers already set, such as an ETag, stay. Each line must end with its own
  // "\r\n", because reponse_http inserts the text as it is.
  reponse.entetes += "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n";
}

// A non-negative whole number of the query, or nothing when absent or malformed.
std::optional<std::int64_t> entier_requete(std::string_view requete, std::string_view cle) {
  const auto texte = valeur_requete(requete, cle);
  // At most 18 digits are taken: the largest, 999 999 999 999 999 999, still fits a 64-bit
  // integer, so std::stoll cannot overflow. Signs, blanks and an empty value are refused by the
  // digit test or the emptiness test.
  if (!texte || texte->empty() || texte->size() > 18 || texte->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(*texte);
}

// Method and path must both match. GET on "/api/wifi/login" is therefore no API call and ends in
// fichier, and POST on "/api/wifi/snapshot" gets 405. A new route has to be added here as well as
// in route.
bool route_api(const std::string& methode, const std::string& chemin) {
  if (methode == "GET") {
    return chemin == "/api/wifi/info" || chemin == "/api/wifi/salt" || chemin == "/api/wifi/snapshot" ||
           chemin == "/api/wifi/changes" || chemin == "/api/wifi/derniere-modification";
  }
  return methode == "POST" && (chemin == "/api/wifi/rejoindre" || chemin == "/api/wifi/login" ||
                               chemin == "/api/wifi/mutate" || chemin == "/api/wifi/logout");
}

// Joining and signing in carry a few short texts.
bool route_courte(const std::string& chemin) { return chemin == "/api/wifi/rejoindre" || chemin == "/api/wifi/login"; }

// "16 Kio", "4 Mio".
std::string taille_lisible(std::size_t octets) {
  constexpr std::size_t mio = 1024 * 1024;
  // 16 384 is no multiple of 1 048 576 and gives "16 Kio"; 4 194 304 gives "4 Mio". Other sizes
  // are rounded down to whole Kio.
  return octets % mio == 0 ? std::to_string(octets / mio) + " Mio" : std::to_string(octets / 1024) + " Kio";
}

// A store that cannot be read has no account to offer: every route then refuses as it would.
std::vector<ordered_json> lire_comptes(core::Registres& registres) {
  auto comptes = security::lire_comptes_complets(registres);
  return comptes ? std::move(comptes).valeur() : std::vector<ordered_json>();
}

// `identifiant` must already be in lower case, since only the stored side is converted here. The
// pointer goes into `comptes`, which has to outlive it.
const ordered_json* compte_par_identifiant(const std::vector<ordered_json>& comptes, const std::string& identifiant) {
  for (const auto& compte : comptes) {
    if (en_minuscules(texte_de(compte, "identifiant")) == identifiant) return &compte;
  }
  return nullptr;
}

// Replaces the whole JSON document of the row with this id, so `compte` must carry every member
// and not just the changed ones. An id without a row updates nothing and raises no error.
void ecrire_compte(core::Registres& registres, const ordered_json& compte) {
  registres.connexion()
      .preparer("UPDATE comptes SET donnees = ? WHERE id = ?")
      .lier(1, compte.dump())
      .lier(2, texte_de(compte, "id"))
      .executer();
}

// A list that cannot be read looks empty. The callers write it back only after finding an
// invitation in it, so a failed read cannot wipe the stored list.
ordered_json lire_invitations(core::Registres& registres) {
  auto liste = registres.lire_meta(cle_invitations);
  return liste && liste.valeur().is_array() ? liste.valeur() : ordered_json::array();
}

// `expire_le_ms`, or the instant of `expire_le` when it has none; 0 when neither is known.
long long expiration_ms(const ordered_json& invitation) {
  const auto ms = invitation.find("expire_le_ms");
  if (ms != invitation.end() && ms->is_number()) return ms->get<long long>();
  return core::millisecondes_depuis_iso(texte_de(invitation, "expire_le")).value_or(0);
}

ordered_json identite(core::Registres& registres) {
  auto structure = registres.lire_parametre("structure");
  return structure && structure.valeur().is_object() ? structure.valeur() : ordered_json::object();
}

std::int64_t revision(core::Registres& registres) {
  auto lue = registres.revision_donnees();
  return lue ? lue.valeur() : 0;
}

std::string jeton_aleatoire() { return security::nouveau_sel_hex(32); }

std::string message_attente(long long reste_ms) {
  // Rounds up, so that nobody is told to come back too early: 60 000 ms give 1 minute, 60 001 ms
  // give 2. The lower bound of 1 avoids announcing "0 minute(s)".
  const long long minutes = std::max<long long>(1, (reste_ms + 59'999) / 60'000);
  return "Trop de tentatives : réessayez dans " + std::to_string(minutes) + " minute(s).";
}

}  // namespace

// The "token" member is the SHA-256 of the token, not the token itself, so neither the stored list
// nor statut() reveals a value that a phone could sign requests with. The names must match those
// read by session_depuis_json.
ordered_json session_en_json(const SessionWifi& s) {
  return {{"token", s.empreinte},
          {"compte_id", s.compte_id},
          {"identifiant", s.identifiant},
          {"nom_complet", s.nom_complet},
          {"role", s.role},
          {"device_label", s.device_label},
          {"cree_le_ms", s.cree_le_ms},
          {"derniere_activite_ms", s.derniere_activite_ms},
          {"expire_le_ms", s.expire_le_ms},
          {"revoquee", s.revoquee}};
}

// Only the token's hash is required. Other members fall back to an empty text, 0 or false, and a
// session without an expiry gets 0, which every check takes as long past.
std::optional<SessionWifi> session_depuis_json(const ordered_json& objet) {
  if (!objet.is_object()) return std::nullopt;
  SessionWifi s;
  s.empreinte = texte_de(objet, "token");
  if (s.empreinte.empty()) return std::nullopt;
  s.compte_id = texte_de(objet, "compte_id");
  s.identifiant = texte_de(objet, "identifiant");
  s.nom_complet = texte_de(objet, "nom_complet");
  s.role = texte_de(objet, "role");
  s.device_label = texte_de(objet, "device_label");
  const auto instant = [&](const char* membre) {
    const auto trouve = objet.find(membre);
    return trouve != objet.end() && trouve->is_number_integer() ? trouve->get<long long>() : 0;
  };
  s.cree_le_ms = instant("cree_le_ms");
  s.derniere_activite_ms = instant("derniere_activite_ms");
  s.expire_le_ms = instant("expire_le_ms");
  s.revoquee = vrai(objet, "revoquee");
  return s;
}

bool session_valide(const SessionWifi& s, long long maintenant_ms) {
  if (s.revoquee || s.expire_le_ms <= maintenant_ms) return false;
  // An activity later than now, as after the clock was set back, counts as recent. A silence of
  // exactly the allowed length is still valid.
  return s.derniere_activite_ms >= maintenant_ms || maintenant_ms - s.derniere_activite_ms <= inactivite_maximale_ms;
}

// Both callbacks hold `this`, so the object must stay at its address as long as the listener may
// call them. The listener is built from the delays in m_config, which must be initialised first;
// C++ follows the order of the member declarations for that, not the order written here.
ServeurWifi::ServeurWifi(ConfigurationServeur configuration)
    : m_config(std::move(configuration)),
      m_ecoute([this](const RequeteHttp& requete, const std::string& adresse) { return repondre(requete, adresse); },
               [this](const RequeteHttp& tete, const std::string& adresse) -> std::optional<std::string> {
                 auto refus = refus_sans_corps(tete, adresse);
                 // Nothing returned means that the head raises no objection and the request may go
                 // on to repondre.
                 if (!refus) return std::nullopt;
                 return en_http(*refus);
               },
               m_config.delai_ms, m_config.delai_entete) {}

// Stops the listening while the members used by its callbacks still exist; they are destroyed
// after this body.
ServeurWifi::~ServeurWifi() { arreter(); }

// Stored without a lock, while repondre reads it as it answers requests: set it before demarrer.
void ServeurWifi::au_changement(std::function<void(const ordered_json&)> observateur) {
  m_observateur = std::move(observateur);
}

// When the listener already runs, `port` is ignored and the current state is returned.
Resultat<ordered_json> ServeurWifi::demarrer(std::uint16_t port) {
  if (!m_ecoute.en_marche()) {
    {
      std::lock_guard garde(m_verrou_veille);
      // Cleared before listening starts: left true by an earlier arreter(), it would make every
      // waiting request answer at once.
      m_arret = false;
    }
    auto obtenu = m_ecoute.demarrer(port);
    if (!obtenu) return erreur(obtenu.message());
    const auto adresse = adresse_locale();
    // The store is not needed here, only its lock: statut() reads m_adresse inside the same
    // callback. The address is worked out beforehand, so the lock is held just for the assignment.
    m_config.registres([&](Resultat<core::Registres*>) { m_adresse = adresse; });
  }
  return statut();
}

// Waiting requests answer at once, so that their connections end with the listening.
void ServeurWifi::arreter() {
  reveiller(true);
  m_ecoute.arreter();
}

// Wakes every request waiting in changements. A counter is used and not a flag, so that each
// waiter compares it with the value it saw itself and nobody has to reset it. Both values change
// under the lock that the waiters hold while testing them, otherwise a wake-up could fall between
// their test and their sleep.
void ServeurWifi::reveiller(bool arret) {
  {
    std::lock_guard garde(m_verrou_veille);
    ++m_reveils;
    if (arret) m_arret = true;
  }
  // Notified after the lock is released, so a woken thread does not run straight into it.
  m_veille.notify_all();
}

// A store that cannot be opened still gives a full document, with no sessions and revision 0.
// While stopped, the default port is reported and url_base is empty. Listing the sessions may also
// revoke some and save the list.
ordered_json ServeurWifi::statut() {
  ordered_json document;
  m_config.registres([&](Resultat<core::Registres*> registres) {
    const bool actif = m_ecoute.en_marche();
    const std::uint16_t port = actif ? m_ecoute.port() : port_par_defaut;
    document = {{"actif", actif},
                {"ip", m_adresse},
                {"port", port},
                {"url_base", actif ? "http://" + m_adresse + ":" + std::to_string(port) : ""},
                {"sessions", registres ? sessions_valides(*registres.valeur()) : ordered_json::array()},
                {"revision", registres ? revision(*registres.valeur()) : std::int64_t{0}}};
  });
  return document;
}

// Marks the session as revoked and returns a copy of it, or nothing for an empty or unknown token
// or when the store cannot be opened. It does not wake waiting requests: changements notices the
// revocation at its next periodic look.
std::optional<SessionWifi> ServeurWifi::revoquer(std::string_view jeton) {
  if (jeton.empty()) return std::nullopt;
  const std::string empreinte = core::sha256_hex(jeton);
  std::optional<SessionWifi> revoquee;
  m_config.registres([&](Resultat<core::Registres*> registres) {
    if (!registres) return;
    charger_sessions(*registres.valeur());
    for (auto& session : m_sessions) {
      // Accepts the token itself or its hash, because the hash is what statut() shows under
      // "token".
      if (security::empreintes_egales(session.empreinte, jeton) ||
          security::empreintes_egales(session.empreinte, empreinte)) {
        session.revoquee = true;
        if (!revoquee) revoquee = session;
      }
    }
    // Saving may remove expired entries from m_sessions; `revoquee` is a copy and stays usable
    // afterwards.
    if (revoquee) enregistrer_sessions(*registres.valeur());
  });
  return revoquee;
}

// Loads the stored list once; from then on the memory is the reference and the store a copy of it.
// It has to run before enregistrer_sessions, which writes the whole list and would otherwise drop
// the sessions stored earlier.
void ServeurWifi::charger_sessions(core::Registres& registres) {
  if (m_sessions_chargees) return;
  auto liste = registres.lire_meta(cle_sessions);
  if (!liste) return;  // tried again at the next request
  // Set before the type is checked: a value that is not a list counts as loaded and empty, and is
  // not read again.
  m_sessions_chargees = true;
  if (!liste.valeur().is_array()) return;
  for (const auto& objet : liste.valeur()) {
    if (auto session = session_depuis_json(objet)) m_sessions.push_back(std::move(*session));
  }
}

// Every session still able to matter: a revoked one is kept until its 24 hours are over, so
// that its token is refused as revoked until then; past them it would be refused as expired.
void ServeurWifi::enregistrer_sessions(core::Registres& registres) {
  const long long instant = maintenant();
  // Removing entries moves the ones behind them, so callers must not use a reference, pointer or
  // iterator into m_sessions after this call.
  std::erase_if(m_sessions, [&](const SessionWifi& s) { return s.expire_le_ms <= instant; });
  ordered_json liste = ordered_json::array();
  for (const auto& session : m_sessions) liste.push_back(session_en_json(session));
  // A failed write keeps the sessions in memory: the server carries on.
  (void)registres.ecrire_meta(cle_sessions, liste);
}

// The valid sessions; those of an account removed or disabled since are revoked on the way.
ordered_json ServeurWifi::sessions_valides(core::Registres& registres) {
  charger_sessions(registres);
  const auto comptes = lire_comptes(registres);
  const long long instant = maintenant();
  ordered_json liste = ordered_json::array();
  bool revoquees = false;
  for (auto& session : m_sessions) {
    if (!session_valide(session, instant)) continue;
    const auto compte = std::find_if(comptes.begin(), comptes.end(),
                                     [&](const ordered_json& c) { return texte_de(c, "id") == session.compte_id; });
    if (compte == comptes.end() || !vrai(*compte, "actif")) {
      session.revoquee = true;
      // Only noted here: saving inside the loop could remove entries from the vector being walked.
      // One save after the loop also covers them all.
      revoquees = true;
      continue;
    }
    liste.push_back(session_en_json(session));
  }
  if (revoquees) enregistrer_sessions(registres);
  return liste;
}

// The order counts: rejoindre clears only the first counter after a success, so the one shared by
// all addresses must stay second.
std::vector<ServeurWifi::Compteur> ServeurWifi::compteurs_rejoindre(const std::string& adresse) {
  return {{"rejoindre:" + adresse}, {"rejoindre:toutes", echecs_avant_attente_toutes_adresses}};
}

std::vector<ServeurWifi::Compteur> ServeurWifi::compteurs_connexion_adresse(const std::string& adresse) {
  return {{"connexion:" + adresse}};
}

// Gives the message for the longest wait still running among the counters, or nothing. It neither
// counts an attempt nor creates an entry. The lock is its own because refus_sans_corps asks
// outside the store's callback.
std::optional<std::string> ServeurWifi::attente_en_cours(const std::vector<Compteur>& compteurs) {
  std::lock_guard garde(m_verrou_tentatives);
  const long long instant = maintenant();
  long long reste = 0;
  for (const auto& [cle, seuil] : compteurs) {
    const auto trouvee = m_tentatives.find(cle);
    // A wait that is over gives a negative remainder, which the maximum with 0 discards.
    if (trouvee != m_tentatives.end()) reste = std::max(reste, trouvee->second.attente_jusqu_a_ms - instant);
  }
  if (reste <= 0) return std::nullopt;
  return message_attente(reste);
}

// Adds one failure to each counter and starts a wait for those that have reached their threshold.
// Entries are created on the first failure, so the table is cleaned before new ones are added.
void ServeurWifi::noter_echec(const std::vector<Compteur>& compteurs) {
  std::lock_guard garde(m_verrou_tentatives);
  const long long instant = maintenant();
  // Keys without a wait and without a recent failure are forgotten, so that many addresses
  // or names cannot grow the table without end.
  if (m_tentatives.size() > 1024) {
    std::erase_if(m_tentatives, [&](const auto& paire) {
      return paire.second.attente_jusqu_a_ms <= instant && instant - paire.second.dernier_echec_ms > fenetre_echecs_ms;
    });
  }
  for (const auto& [cle, seuil] : compteurs) {
    auto& tentatives = m_tentatives[cle];
    // Ten quiet minutes, counted from the end of the last wait, start the count again.
    if (instant - std::max(tentatives.dernier_echec_ms, tentatives.attente_jusqu_a_ms) > fenetre_echecs_ms) {
      tentatives.echecs = 0;
    }
    ++tentatives.echecs;
    tentatives.dernier_echec_ms = instant;
    if (tentatives.echecs >= seuil) {
      // The first wait applies at the threshold and doubles with each further failure: with a
      // threshold of 5, the fifth failure gives one unit, the sixth two, the seventh four, up to
      // the maximum. The loop stops once the maximum is reached, so a long run of failures cannot
      // overflow the value.
      long long attente = premiere_attente_wifi_ms;
      for (int i = seuil; i < tentatives.echecs && attente < attente_wifi_maximale_ms; ++i) attente *= 2;
      tentatives.attente_jusqu_a_ms = instant + std::min(attente, attente_wifi_maximale_ms);
    }
  }
}

// Erases the whole entry, its count and any wait, so the next failure starts from the beginning.
void ServeurWifi::oublier_echecs(const std::vector<Compteur>& compteurs) {
  std::lock_guard garde(m_verrou_tentatives);
  for (const auto& compteur : compteurs) m_tentatives.erase(compteur.cle);
}

std::string ServeurWifi::repondre(const RequeteHttp& requete, const std::string& adresse_client) {
  // Declared outside the try block: if building the answer fails after the change was stored, the
  // answer is a 500 but the change is still announced below.
  std::optional<ordered_json> changement;
  Reponse reponse;
  try {
    // The listener asked already before reading the body; a direct caller is refused the same way.
    if (auto refus = refus_sans_corps(requete, adresse_client)) {
      reponse = std::move(*refus);
    } else {
      reponse = route(requete, adresse_client, changement);
    }
  } catch (const std::exception& e) {
    // No request may stop the server: whatever went wrong is this answer's alone.
    reponse = {500, std::string(type_json), erreur_json(core::message_erreur_base(e)).dump(), ""};
  }
  if (changement) {
    // Comes after route has left the store's callback, so the woken requests can look at the
    // store. The observer is called second and cannot delay them.
    reveiller();
    if (m_observateur) m_observateur(*changement);
  }
  // Must come before en_http, which puts the length of the body as it then is into the head.
  compresser_si_accepte(reponse, requete);
  return en_http(reponse);
}

// Decides from the head alone, without opening the store, whether an API request is refused before
// its body matters. The order goes from the form of the request to its size, then to the waits.
// Paths outside the API pass, since route answers them without using a body.
std::optional<ReponseRoute> ServeurWifi::refus_sans_corps(const RequeteHttp& tete, const std::string& adresse_client) {
  const std::string& chemin = tete.chemin;
  if (!route_api(tete.methode, chemin)) return std::nullopt;
  // Bodies are read by their announced length: one sent in chunks would be read as garbage.
  if (tete.entetes.contains("transfer-encoding")) {
    return Reponse{411, std::string(type_json),
                   erreur_json("Requête refusée : envoyez son contenu d'un seul tenant, avec sa longueur (Content-Length).")
                       .dump(),
                   ""};
  }
  // The larger limit equals the cap at which the reader stops: a longer body would arrive cut and
  // look like broken JSON, so it gets a clear 413 here. A length too big for std::size_t was
  // stored as the largest value and is refused as well.
  const std::size_t maximum = route_courte(chemin) ? corps_court_maximal : corps_http_maximum;
  if (tete.longueur_annoncee > maximum) {
    return Reponse{413, std::string(type_json),
                   erreur_json("Requête refusée : son contenu dépasse " + taille_lisible(maximum) + ".").dump(), ""};
  }
  // An address that is waiting is told so before it can make the device read anything more.
  if (chemin == "/api/wifi/rejoindre") {
    // rejoindre asks again under the store's lock, because several requests may pass this point
    // together before the first wrong code is counted.
    if (auto attente = attente_en_cours(compteurs_rejoindre(adresse_client))) return refus(429, *attente);
  } else if (chemin == "/api/wifi/login") {
    // Only the address can be checked here; the identifier is in the body, so connexion checks its
    // counters later.
    if (auto attente = attente_en_cours(compteurs_connexion_adresse(adresse_client))) return refus(429, *attente);
  }
  return std::nullopt;
}

// Chooses the handler. `changement` is filled by changer alone, when a change was applied, and is
// read by repondre once the store is free again.
ReponseRoute ServeurWifi::route(const RequeteHttp& requete, const std::string& adresse_client,
                                        std::optional<ordered_json>& changement) {
  const std::string& methode = requete.methode;
  const std::string& chemin = requete.chemin;
  // Answered for every path, before the route test, which knows only GET and POST.
  if (methode == "OPTIONS") return {204, std::string(type_texte), "", ""};
  const bool get = methode == "GET";
  const bool post = methode == "POST";
  if (!route_api(methode, chemin)) {
    if (get || methode == "HEAD") return fichier(requete);
    return {405, std::string(type_texte), "Method Not Allowed", ""};
  }
  // Kept out of the callback below: this request may wait for many seconds and takes the store
  // anew for each look.
  if (chemin == "/api/wifi/changes") return changements(requete);
  // Bodies are parsed before the store's lock is taken: a crowd of large bodies must not hold
  // up the owner's window and the other phones.
  const bool court = route_courte(chemin);
  // The body of a logout is ignored, so a malformed one cannot prevent signing out.
  const CorpsLu corps = post && chemin != "/api/wifi/logout" ? lire_corps(requete.corps) : CorpsLu{};
  // Only the two short routes refuse a bad body here. For mutate the refusal is handed to changer,
  // which checks the session and the role first, so a caller without a session gets 401 and not
  // 400.
  if (court && !corps.refus.empty()) return {400, std::string(type_json), erreur_json(corps.refus).dump(), ""};
  Reponse reponse;
  m_config.registres([&](Resultat<core::Registres*> ouverts) {
    if (!ouverts) {
      reponse = {500, std::string(type_json), erreur_json(ouverts.message()).dump(), ""};
      return;
    }
    auto& registres = *ouverts.valeur();
    // Has to precede the handlers, which search, extend or save m_sessions.
    charger_sessions(registres);
    if (chemin == "/api/wifi/info") {
      reponse = info(registres);
    } else if (chemin == "/api/wifi/salt") {
      reponse = sel(registres, requete);
    } else if (chemin == "/api/wifi/snapshot") {
      reponse = instantane(registres, requete);
    } else if (chemin == "/api/wifi/derniere-modification") {
      reponse = derniere_modification(registres, requete);
    } else if (chemin == "/api/wifi/logout") {
      reponse = deconnexion(registres, requete);
    } else if (chemin == "/api/wifi/mutate") {
      reponse = changer(registres, requete, corps.valeur, corps.refus, changement);
    } else if (chemin == "/api/wifi/rejoindre") {
      reponse = rejoindre(registres, corps.valeur, adresse_client);
    } else {
      // Only "/api/wifi/login" is left here: route_api let no other path through, and "changes"
      // was answered above.
      reponse = connexion(registres, corps.valeur, adresse_client);
    }
  });
  return reponse;
}

// Serves the start page or a file by name, without a session. Paths such as "/rejoindre-equipe"
// get the start page too, so reloading the application at an inner address works.
ReponseRoute ServeurWifi::fichier(const RequeteHttp& requete) const {
  const auto cible = cible_statique(requete.chemin);
  const auto introuvable = [](const char* texte) { return Reponse{404, std::string(type_texte), texte, ""}; };
  if (!cible) return introuvable("Not Found");
  const auto contenu = m_config.fichiers(cible->fichier);
  if (cible->page_de_depart) {
    if (!contenu) return introuvable("index.html introuvable");
    // The marker is added to each answer and not to the stored page. It tells the page that it was
    // served by this device.
    return {200, "text/html; charset=utf-8", page_avec_marqueur(*contenu), ""};
  }
  if (!contenu) return introuvable("Not Found");
  return {200, std::string(type_media(cible->fichier)), std::string(*contenu), ""};
}

// Needs no session: a phone calls it to recognise the device before joining. Without a usable name
// in the identity, a general one is given.
ReponseRoute ServeurWifi::info(core::Registres& registres) {
  const auto structure = identite(registres);
  const auto nom = structure.find("nomOrganisme");
  return json(200, {{"mode_principal", true},
                    {"app_nom", m_config.app_nom},
                    {"app_version", m_config.app_version},
                    {"structure_nom", nom != structure.end() && nom->is_string() ? nom->get<std::string>() : "Mon Entreprise"},
                    {"revision", revision(registres)}});
}

// Needs no session, because connexion compares hashes that the phone has already computed and the
// phone needs the salt for that. It also says whether a password is expected and whether new
// secrets must be chosen.
ReponseRoute ServeurWifi::sel(core::Registres& registres, const RequeteHttp& requete) {
  const auto identifiant = en_minuscules(valeur_requete(requete.requete, "identifiant").value_or(""));
  const auto comptes = lire_comptes(registres);
  const auto* compte = compte_par_identifiant(comptes, identifiant);
  if (compte == nullptr) return refus(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  if (!vrai(*compte, "actif")) return refus(403, "Ce compte a été révoqué par le Propriétaire.");
  return json(200, {{"ok", true},
                    {"sel_hex", texte_de(*compte, "sel_hex")},
                    {"a_mot_de_passe", !texte_de(*compte, "mot_de_passe_hash_hex").empty()},
                    {"premier_acces", vrai(*compte, "premier_acces")}});
}

// Checks an invitation code and returns what the phone needs to sign in. It opens no session: that
// is the work of connexion, which also marks the invitation as used.
ReponseRoute ServeurWifi::rejoindre(core::Registres& registres, const ordered_json& corps, const std::string& adresse) {
  // A wrong code counts for this address and, with a higher threshold, for all of them: six
  // digits valid 15 minutes must not be guessed from many addresses at once.
  const auto cles = compteurs_rejoindre(adresse);
  if (auto attente = attente_en_cours(cles)) return refus(429, *attente);
  const std::string code = security::sans_blancs(texte_de(corps, "code"));
  auto invitations = lire_invitations(registres);
  auto invitation = std::find_if(invitations.begin(), invitations.end(), [&](const ordered_json& i) {
    // The test for an empty code is needed because texte_de gives an empty text for an invitation
    // without "code", which would then match a request that sent none.
    return i.is_object() && !code.empty() && texte_de(i, "code") == code;
  });
  if (invitation == invitations.end()) {
    // Only an unknown code counts as a failure. A used, cancelled or expired one was a real code
    // and gets its own message without a penalty.
    noter_echec(cles);
    return refus(404, "Code d'invitation introuvable sur l'appareil maître.");
  }
  // An invitation already "reservee" passes, so a phone that lost the answer can ask again until
  // connexion marks the code as used.
  const std::string statut = texte_de(*invitation, "statut");
  if (statut == "consommee") return refus(400, "Cette invitation a déjà été utilisée.");
  if (statut == "annulee") return refus(400, "Cette invitation a été annulée.");
  const long long expiration = expiration_ms(*invitation);
  // 0 means that no expiry is known and is not taken as a date in the past.
  if (expiration != 0 && expiration < maintenant()) {
    (*invitation)["statut"] = "expiree";
    (void)registres.ecrire_meta(cle_invitations, invitations);
    return refus(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }
  const auto comptes = lire_comptes(registres);
  const std::string collaborateur = texte_de(*invitation, "collaborateur_id");
  const std::string identifiant = en_minuscules(texte_de(*invitation, "identifiant"));
  // Matches by account id or by identifier, whichever the first suitable account satisfies.
  const auto compte = std::find_if(comptes.begin(), comptes.end(), [&](const ordered_json& c) {
    return texte_de(c, "id") == collaborateur || en_minuscules(texte_de(c, "identifiant")) == identifiant;
  });
  if (compte == comptes.end()) return refus(404, "Compte collaborateur associé introuvable.");
  if (!vrai(*compte, "actif")) return refus(403, "Ce compte collaborateur a été révoqué.");
  (*invitation)["statut"] = "reservee";
  (void)registres.ecrire_meta(cle_invitations, invitations);
  // Clears the counter of this address only. The shared one keeps its count, so one valid code
  // does not wipe the wrong ones sent from elsewhere.
  oublier_echecs({cles.front()});
  const std::string role = texte_de(*compte, "role");
  return json(200, {{"ok", true},
                    {"identifiant", texte_de(*compte, "identifiant")},
                    {"nom_complet", texte_de(*compte, "nom_complet")},
                    {"role", role.empty() ? "operateur" : role},
                    {"premier_acces", vrai(*compte, "premier_acces")},
                    {"a_mot_de_passe", !texte_de(*compte, "mot_de_passe_hash_hex").empty()},
                    {"sel_hex", texte_de(*compte, "sel_hex")}});
}

// Checks in turn the waits, the account, the PIN and the password, then stores the new secrets of
// a first access, marks the invitation as used and opens the session. Nothing is written to the
// store before every check has passed, and the session comes last, so a failed write gives out no
// token.
ReponseRoute ServeurWifi::connexion(core::Registres& registres, const ordered_json& corps, const std::string& adresse) {
  const std::string identifiant = en_minuscules(security::sans_blancs(texte_de(corps, "identifiant")));
  const std::string code_invite = security::sans_blancs(texte_de(corps, "code_invite"));
  const auto libelle = corps.find("device_label");
  const std::string appareil = libelle != corps.end() && libelle->is_string()
                                   ? premiers_caracteres(libelle->get<std::string>(), 80)
                                   : std::string("Appareil collaborateur");
  // An unknown identifier counts for the address; a wrong PIN or password for the identifier from
  // this address and, with a higher threshold, from all of them. A success forgets only its own.
  const auto cle_adresse = compteurs_connexion_adresse(adresse);
  const std::vector<Compteur> cles = {{"connexion:" + identifiant + "@" + adresse},
                                      {"compte:" + identifiant, echecs_avant_attente_toutes_adresses}};
  if (auto attente = attente_en_cours(cle_adresse)) return refus(429, *attente);
  if (auto attente = attente_en_cours(cles)) return refus(429, *attente);

  const auto comptes = lire_comptes(registres);
  const auto* trouve = compte_par_identifiant(comptes, identifiant);
  if (trouve == nullptr) {
    // Counted for the address alone, so trying invented names adds no counter per name and still
    // leads to a wait.
    noter_echec(cle_adresse);
    return refus(401, "Identifiant introuvable sur l'appareil maître.");
  }
  // A copy, so the new secrets set below stay in memory until they are written in the transaction.
  ordered_json compte = *trouve;
  if (!vrai(compte, "actif")) return refus(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
  const std::string pin = texte_de(corps, "pin_hash_hex");
  // An empty PIN hash is refused before the comparison; otherwise it could equal the empty text
  // given for an account that has none stored.
  if (pin.empty() || !security::empreintes_egales(pin, texte_de(compte, "pin_hash_hex"))) {
    noter_echec(cles);
    return refus(401, "Code PIN incorrect.");
  }
  const std::string mot_de_passe = texte_de(compte, "mot_de_passe_hash_hex");
  // The password is asked for only when the account has one. A hash missing from the request is
  // compared as an empty text and fails.
  if (!mot_de_passe.empty() && !security::empreintes_egales(texte_de(corps, "mot_de_passe_hash_hex"), mot_de_passe)) {
    noter_echec(cles);
    return refus(401, "Mot de passe incorrect.");
  }
  const bool premier_acces = vrai(compte, "premier_acces");
  if (premier_acces) {
    const std::string sel = texte_de(corps, "nouveau_sel_hex");
    const std::string nouveau_pin = texte_de(corps, "nouveau_pin_hash_hex");
    const std::string nouveau_mdp = texte_de(corps, "nouveau_mdp_hash_hex");
    // The three values go together: the new hashes depend on the new salt, so storing only some of
    // them would lock the account out. This refusal counts no failure, as the current secrets were
    // right.
    if (sel.empty() || nouveau_pin.empty() || nouveau_mdp.empty()) {
      return refus(400,
                   "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
                   "nouveau PIN à 6 chiffres.");
    }
    compte["sel_hex"] = sel;
    compte["pin_hash_hex"] = nouveau_pin;
    compte["mot_de_passe_hash_hex"] = nouveau_mdp;
    compte["premier_acces"] = false;
  }
  // Forgets only the counter of this identifier from this address; the front entry of `cles` must
  // remain that one.
  oublier_echecs({cles.front()});

  auto invitations = lire_invitations(registres);
  bool invitation_consommee = false;
  // The code is optional, and one that matches no invitation does not stop the sign-in: nothing is
  // marked and the list is not written.
  if (!code_invite.empty()) {
    for (auto& invitation : invitations) {
      if (invitation.is_object() && texte_de(invitation, "code") == code_invite) {
        invitation["statut"] = "consommee";
        invitation_consommee = true;
      }
    }
  }
  {
    // The personalised account and the invitation it used, together.
    core::Transaction transaction(registres.connexion());
    if (premier_acces) ecrire_compte(registres, compte);
    if (invitation_consommee) {
      auto ecrit = registres.ecrire_meta(cle_invitations, invitations);
      // Returns before valider(), so the transaction is not confirmed and the sign-in ends without
      // a session.
      if (!ecrit) return refus(500, ecrit.message());
    }
    transaction.valider();
  }

  // The token in clear goes into this answer and nowhere else; m_sessions and the store keep its
  // SHA-256, which is enough to recognise it later.
  const std::string jeton = jeton_aleatoire();
  const long long instant = maintenant();
  const std::string role = texte_de(compte, "role");
  // The values follow the order of the fields in SessionWifi, so a field added there must be added
  // here in the same place. The creation and the last activity both start at this instant.
  m_sessions.push_back({core::sha256_hex(jeton), texte_de(compte, "id"), texte_de(compte, "identifiant"),
                        texte_de(compte, "nom_complet"), role.empty() ? "operateur" : role, appareil, instant, instant,
                        instant + duree_session_ms, false});
  enregistrer_sessions(registres);
  return json(200, {{"ok", true},
                    {"token", jeton},
                    {"compte", security::sans_secrets(compte)},
                    {"structure", identite(registres)},
                    {"revision", revision(registres)}});
}

// Returns a refusal ready to be sent, or the session with its account. The session is a pointer
// into m_sessions: it holds only until the list changes, so callers use it within the same store
// callback and before any save.
std::variant<ReponseRoute, ServeurWifi::Authentifiee> ServeurWifi::authentifier(core::Registres& registres,
                                                                                 const std::string& jeton) {
  if (jeton.empty()) return refus(401, "Jeton de session manquant.");
  const std::string empreinte = core::sha256_hex(jeton);
  const auto session = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const SessionWifi& s) {
    return security::empreintes_egales(s.empreinte, empreinte);
  });
  if (session == m_sessions.end()) return refus(401, "Session inconnue ou expirée.");
  if (session->revoquee) return refus(401, "Session révoquée par le Propriétaire.");
  const long long instant = maintenant();
  // Ends a session for good and saves that at once. The save may remove the entry that `session`
  // points to, so it is not touched afterwards.
  const auto revoquer_pour = [&](const char* message) {
    session->revoquee = true;
    enregistrer_sessions(registres);
    return refus(401, message);
  };
  if (session->expire_le_ms < instant) return revoquer_pour("Session expirée (durée maximale de 24 heures atteinte).");
  // The first test skips an activity later than now, as after the clock was set back, where the
  // difference would be negative.
  if (session->derniere_activite_ms < instant && instant - session->derniere_activite_ms > inactivite_maximale_ms) {
    return revoquer_pour("Session expirée après 5 minutes d'inactivité.");
  }
  const auto comptes = lire_comptes(registres);
  const auto compte = std::find_if(comptes.begin(), comptes.end(),
                                   [&](const ordered_json& c) { return texte_de(c, "id") == session->compte_id; });
  // Refuses this request without revoking the session: lire_comptes also gives an empty list when
  // the store cannot be read, and that must not sign everyone out.
  if (compte == comptes.end()) return refus(401, "Compte collaborateur introuvable.");
  if (!vrai(*compte, "actif")) return revoquer_pour("Ce compte a été révoqué par le Propriétaire.");
  // Restarts the inactivity period. Only the memory is updated, to spare a write per request; the
  // value reaches the store with the next save of the sessions.
  session->derniere_activite_ms = instant;
  return Authentifiee{&*session, *compte};
}

// Sends the whole data set, or 304 when the phone already holds this version. The revision, the
// tables and the tombstones are read in the same store callback, so they belong together.
ReponseRoute ServeurWifi::instantane(core::Registres& registres, const RequeteHttp& requete) {
  auto authentifiee = authentifier(registres, requete.jeton);
  if (auto* reponse = std::get_if<ReponseRoute>(&authentifiee)) return *reponse;
  const auto& [session, compte] = std::get<Authentifiee>(authentifiee);
  const auto numero = revision(registres);
  // The same data version for the same account is the same answer.
  const std::string etiquette = "\"" + std::to_string(numero) + "-" + session->compte_id + "\"";
  const std::string entetes = "ETag: " + etiquette + "\r\n";
  const auto si_aucun = requete.entetes.find("if-none-match");
  // Compared as a whole text: a list of tags or a weak one does not match and simply gets the full
  // answer. The test comes before the tables are read, so an unchanged version costs little.
  if (si_aucun != requete.entetes.end() && si_aucun->second == etiquette) {
    return {304, std::string(type_json), "", entetes};
  }
  auto tables = registres.tables_partagees();
  if (!tables) return refus(500, tables.message());
  auto tombstones = registres.lire_tombstones();
  if (!tombstones) return refus(500, tombstones.message());
  // Assembled as text because the tables already come as JSON text; parsing them only to write
  // them again would cost time and memory on large stores.
  const std::string debut = "{\"ok\":true,\"revision\":" + std::to_string(numero) +
                            ",\"structure\":" + identite(registres).dump() +
                            ",\"compte\":" + security::sans_secrets(compte).dump() + ",\"tables\":";
  const std::string fin = ",\"tombstones\":" + tombstones.valeur().dump() + "}";
  std::string corps;
  // The exact final size is reserved, so the large table text is copied into place once.
  corps.reserve(debut.size() + tables.valeur().size() + fin.size());
  corps.append(debut).append(tables.valeur()).append(fin);
  return {200, std::string(type_json), std::move(corps), entetes};
}

// What changed after the data version the phone holds, waiting up to `attendre` seconds for
// something to change. The store's lock is taken for each look and left while waiting.
ReponseRoute ServeurWifi::changements(const RequeteHttp& requete) {
  const auto depuis = entier_requete(requete.requete, "since");
  if (!depuis) return refus(400, "Paramètre since invalide : le numéro de révision reçu est attendu.");
  // Without `attendre` the limit is now: the first look is already the last one and answers at
  // once, even with nothing new.
  std::int64_t secondes = 0;
  if (valeur_requete(requete.requete, "attendre")) {
    const auto lu = entier_requete(requete.requete, "attendre");
    if (!lu) return refus(400, "Paramètre attendre invalide : un nombre de secondes est attendu.");
    secondes = std::min<std::int64_t>(*lu, attente_changements_maximale_s);
  }
  // A steady clock, so setting the device's time neither shortens nor prolongs the wait.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(secondes);
  const std::string empreinte = core::sha256_hex(requete.jeton);
  // No look has taken place yet: -1 differs from any real revision, so the first look goes through
  // the full check.
  std::int64_t revision_vue = -1;
  for (;;) {
    std::uint64_t reveils = 0;
    // Decided before the look, so that one last look follows the end of the wait. With `fin` true
    // each path through the callback sets an answer, which is what ends the loop.
    bool fin = std::chrono::steady_clock::now() >= limite;
    {
      std::lock_guard garde(m_verrou_veille);
      // Copied before the store is read: a change that comes between that look and the sleep makes
      // the counter differ, and the wait below ends at once instead of missing it.
      reveils = m_reveils;
      fin = fin || m_arret;
    }
    std::optional<Reponse> reponse;
    m_config.registres([&](Resultat<core::Registres*> ouverts) {
      if (!ouverts) {
        reponse = refus(500, ouverts.message());
        return;
      }
      auto& registres = *ouverts.valeur();
      charger_sessions(registres);
      const auto numero = revision(registres);
      // Between two looks, only a new data version or the session's end is news.
      const bool session_active = std::any_of(m_sessions.begin(), m_sessions.end(), [&](const SessionWifi& s) {
        return !s.revoquee && security::empreintes_egales(s.empreinte, empreinte);
      });
      // Leaves early when nothing moved, which spares the account reading and does not renew the
      // session's activity by mere waiting. A revoked or vanished session goes on, so that
      // authentifier can refuse it.
      if (!fin && numero == revision_vue && session_active) return;
      auto authentifiee = authentifier(registres, requete.jeton);
      if (auto* refusee = std::get_if<Reponse>(&authentifiee)) {
        reponse = *refusee;
        return;
      }
      revision_vue = numero;
      // Counted from the version the phone sent and not from the last look, so the answer covers
      // everything it lacks.
      auto lus = core::changements_depuis(registres, *depuis, changements_maximum);
      if (!lus) {
        reponse = refus(500, lus.message());
        return;
      }
      const auto& c = lus.valeur();
      // The revision may have moved without anything to tell this phone; it then keeps waiting
      // until the limit.
      if (!fin && !c.instantane_requis && c.nombre == 0 && !c.comptes && !c.structure) return;
      std::string corps = "{\"ok\":true,\"revision\":" + std::to_string(c.revision);
      if (c.instantane_requis) {
        // Tells the phone to fetch the snapshot, so no changes are listed in this answer.
        corps += ",\"instantane_requis\":true}";
      } else {
        corps.reserve(corps.size() + c.changements.size() + 64);
        corps += ",\"changements\":" + c.changements;
        if (c.structure) corps += ",\"structure\":" + identite(registres).dump();
        // The phone's own account is sent again when accounts changed, so that it sees a new role
        // or name, without the secrets.
        if (c.comptes) corps += ",\"compte\":" + security::sans_secrets(std::get<Authentifiee>(authentifiee).compte).dump();
        corps += '}';
      }
      reponse = Reponse{200, std::string(type_json), std::move(corps), ""};
    });
    if (reponse) return std::move(*reponse);
    std::unique_lock verrou(m_verrou_veille);
    // Sleeps in slices of periode_veille_ms at most, because revoquer and deconnexion do not raise
    // m_reveils: such an end of session is found by looking again.
    const auto prochaine = std::min(limite, std::chrono::steady_clock::now() + std::chrono::milliseconds(periode_veille_ms));
    // The condition guards against spurious wake-ups. The lock is released while sleeping and
    // again at the end of the round, so it is not held when the store is taken.
    m_veille.wait_until(verrou, prochaine, [&] { return m_reveils != reveils || m_arret; });
  }
}

// Who wrote a record last and when: a phone whose open record changed says so to its user.
ReponseRoute ServeurWifi::derniere_modification(core::Registres& registres, const RequeteHttp& requete) {
  auto authentifiee = authentifier(registres, requete.jeton);
  if (auto* reponse = std::get_if<ReponseRoute>(&authentifiee)) return *reponse;
  auto derniere = registres.derniere_modification(valeur_requete(requete.requete, "table").value_or(""),
                                                  valeur_requete(requete.requete, "id").value_or(""));
  if (!derniere) return refus(400, derniere.message());
  return json(200, {{"ok", true}, {"utilisateur", derniere.valeur().utilisateur}, {"horodatage", derniere.valeur().horodatage}});
}

// Applies one change sent by a phone. The session comes first, then the role, then the form of the
// request, so somebody without the right to write learns nothing about the rest. Only a change
// that was really applied fills `changement` and so wakes the other phones and informs the
// observer.
ReponseRoute ServeurWifi::changer(core::Registres& registres, const RequeteHttp& requete, const ordered_json& corps,
                                  const std::string& refus_corps, std::optional<ordered_json>& changement) {
  auto authentifiee = authentifier(registres, requete.jeton);
  if (auto* reponse = std::get_if<ReponseRoute>(&authentifiee)) return *reponse;
  const SessionWifi& session = *std::get<Authentifiee>(authentifiee).session;
  // Copied, like the user name below, because the save near the end may move the entries of
  // m_sessions. A stored session without a role gets the weakest one.
  const std::string role = session.role.empty() ? "lecteur" : session.role;
  const std::string utilisateur = session.identifiant.empty() ? "collab" : session.identifiant;
  if (role == "lecteur") return refus(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (!refus_corps.empty()) return refus(400, refus_corps);

  core::ChangementDistant demande;
  demande.type = texte_de(corps, "type");
  demande.table = texte_de(corps, "table");
  demande.op_uuid = texte_de(corps, "op_uuid");
  demande.id = texte_de(corps, "id");
  // An operator may create and modify but not delete; "lecteur" was already stopped above, and
  // other roles pass.
  if (demande.type == "delete" && role == "operateur") {
    return refus(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  }
  if (demande.table.empty() || demande.op_uuid.empty()) {
    return refus(400, "Paramètres de mutation incomplets (table/op_uuid).");
  }
  const auto fiche = corps.find("record");
  if (fiche != corps.end()) {
    // The size is measured on the record written again as compact JSON, so blanks in the request
    // do not count.
    if (fiche->is_object() && fiche->dump().size() > fiche_maximale) {
      return refus(400, "Fiche refusée : elle dépasse " + taille_lisible(fiche_maximale) + ".");
    }
    demande.fiche = *fiche;
  }
  // A version outside what every browser holds exactly would store a wrapped version, or skip the check.
  const auto base = corps.find("base_version");
  // null is treated like an absent member: no base version is handed over.
  if (base != corps.end() && !base->is_null()) {
    if (!core::version_valide(*base)) return refus(400, "Version invalide.");
    demande.version_de_base = base->get<std::int64_t>();
  }
  demande.forcer = vrai(corps, "force");

  auto issue = core::appliquer_changement_distant(registres, demande, utilisateur);
  if (!issue) return refus(500, issue.message());
  // Read after the change, so the number sent back already includes it.
  const auto numero = revision(registres);
  switch (issue.valeur().etat) {
    // The same op_uuid was handled before, as when a phone repeats a request whose answer was
    // lost. It gets a success, and nobody is notified a second time.
    case core::IssueChangement::Etat::deja_applique:
      return json(200, {{"ok", true}, {"idempotent", true}, {"revision", numero}});
    case core::IssueChangement::Etat::refuse:
      return refus(400, issue.valeur().motif);
    case core::IssueChangement::Etat::conflit:
      // Sends the stored record with its author and time, so the phone can show both versions and
      // let the user choose.
      return json(409, {{"ok", false},
                        {"conflict", true},
                        {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                        {"current", issue.valeur().fiche},
                        {"modifie_par", issue.valeur().modifie_par},
                        {"modifie_a", issue.valeur().modifie_a},
                        {"revision", numero}});
    case core::IssueChangement::Etat::applique:
      break;
  }
  enregistrer_sessions(registres);
  // For a creation or an update the id is taken from the stored record, since the request may not
  // carry one; a deletion leaves no record to take it from.
  const std::string id = demande.type == "delete" ? demande.id : texte_de(issue.valeur().fiche, "id");
  changement = ordered_json{{"table", demande.table}, {"type", demande.type}, {"id", id}, {"utilisateur", utilisateur}};
  if (demande.type == "delete") return json(200, {{"ok", true}, {"revision", numero}});
  // The owner's open screen takes the stored record in its place, without reading its table again.
  (*changement)["record"] = issue.valeur().fiche;
  return json(200, {{"ok", true}, {"record", issue.valeur().fiche}, {"revision", numero}});
}

// Answers ok even for an empty or unknown token, so a phone can repeat it without an error. It
// does not go through authentifier: an inactive session can be closed too. The session is marked
// and not removed, so its token is then refused as revoked.
ReponseRoute ServeurWifi::deconnexion(core::Registres& registres, const RequeteHttp& requete) {
  if (!requete.jeton.empty()) {
    const std::string empreinte = core::sha256_hex(requete.jeton);
    bool trouvee = false;
    for (auto& session : m_sessions) {
      if (security::empreintes_egales(session.empreinte, empreinte)) {
        session.revoquee = true;
        trouvee = true;
      }
    }
    // Saved only when something was marked; an unknown token causes no write.
    if (trouvee) enregistrer_sessions(registres);
  }
  return json(200, {{"ok", true}});
}

}  // namespace zumrel::lan
