/*
 * Runs SQL over one SQLite connection and turns SQLite's result codes into exceptions. preparer
 * lends out an idle statement from m_gardees or compiles a new one, and the Requete's destructor
 * gives it back through rendre. Values are bound with lier, rows are walked with pas, and columns
 * are read before the next step. A Transaction wraps such work and keeps it only if valider
 * succeeds. The last two functions translate a caught exception into text for the user.
 */
#include "core/sqlite.hpp"

#include <nlohmann/json.hpp>

namespace zumrel::core {

namespace {

std::string raison_sqlite(int code) {
  // The low byte is the primary code; the constructor of Connexion turns on extended codes, which
  // add detail above it. SQLITE_IOERR_READ, 266, thus masks to 10, SQLITE_IOERR.
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "la base est occupée par un autre programme, réessayez dans un instant";
    case SQLITE_FULL: return "le disque est plein";
    case SQLITE_READONLY: return "la base ne peut pas être modifiée (lecture seule)";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "le fichier de la base est endommagé";
    case SQLITE_IOERR: return "erreur de lecture ou d'écriture du disque";
    case SQLITE_CANTOPEN: return "le fichier de la base ne peut pas être ouvert";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "accès refusé au fichier de la base";
    case SQLITE_NOMEM: return "mémoire insuffisante";
    case SQLITE_TOOBIG: return "donnée trop volumineuse";
    case SQLITE_CONSTRAINT: return "donnée refusée par la base";
    default: return "opération refusée par la base (code " + std::to_string(code) + ")";
  }
}

[[noreturn]] void echouer(sqlite3* base, int code) {
  // sqlite3_errmsg describes the connection's latest failure, so no other call on it may come
  // between the error and this line.
  throw ErreurSqlite(code, base ? sqlite3_errmsg(base) : sqlite3_errstr(code));
}

// For calls whose success is SQLITE_OK. sqlite3_step reports success with other codes, so pas()
// checks those itself.
void verifier(sqlite3* base, int code) {
  if (code != SQLITE_OK) echouer(base, code);
}

}  // namespace

Connexion::Connexion(const std::filesystem::path& fichier) {
  const int code = sqlite3_open_v2(fichier.c_str(), &m_base,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails. Its message is copied before the
    // close that frees it, and the close happens here because a constructor that throws gets no
    // destructor call.
    const std::string message = m_base ? sqlite3_errmsg(m_base) : sqlite3_errstr(code);
    sqlite3_close_v2(m_base);
    m_base = nullptr;
    throw ErreurSqlite(code, message);
  }
  sqlite3_extended_result_codes(m_base, 1);
}

Connexion::~Connexion() {
  // Idle statements go first: sqlite3_close_v2 keeps a connection alive while it still has
  // unfinalized statements.
  for (auto& [sql, requetes] : m_gardees) {
    for (auto* requete : requetes) sqlite3_finalize(requete);
  }
  sqlite3_close_v2(m_base);
}

void Connexion::executer(const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(m_base, sql, nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    // Copied before sqlite3_free releases the original.
    const std::string texte = message ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw ErreurSqlite(code, texte);
  }
}

Requete Connexion::preparer(std::string_view sql) {
  std::string texte(sql);
  const auto gardees = m_gardees.find(texte);
  // A text stays in the map after its last idle statement was lent out, so the list found may be
  // empty.
  if (gardees != m_gardees.end() && !gardees->second.empty()) {
    auto* requete = gardees->second.back();
    gardees->second.pop_back();
    --m_nombre_gardees;
    return Requete(*this, std::move(texte), requete);
  }
  sqlite3_stmt* requete = nullptr;
  // The persistent flag tells SQLite that the statement will be kept for long and reused many
  // times.
  verifier(m_base, sqlite3_prepare_v3(m_base, texte.data(), static_cast<int>(texte.size()), SQLITE_PREPARE_PERSISTENT,
                                      &requete, nullptr));
  return Requete(*this, std::move(texte), requete);
}

// Put back as new: no row in progress (which would hold a read lock), no value bound.
void Connexion::rendre(std::string sql, sqlite3_stmt* requete) {
  sqlite3_reset(requete);
  sqlite3_clear_bindings(requete);
  // The limit covers idle statements of all texts together. With 256 already kept, this one is
  // finalized instead; statements in use are not counted.
  if (m_nombre_gardees >= requetes_gardees_maximum) {
    sqlite3_finalize(requete);
    return;
  }
  m_gardees[std::move(sql)].push_back(requete);
  ++m_nombre_gardees;
}

std::int64_t Connexion::entier(const char* sql) {
  auto requete = preparer(sql);
  if (!requete.pas()) throw ErreurSqlite(SQLITE_ERROR, std::string("aucune ligne pour : ") + sql);
  return requete.entier(0);
}

Requete::Requete(Connexion& connexion, std::string sql, sqlite3_stmt* requete)
    : m_base(connexion.m_base), m_requete(requete), m_connexion(&connexion), m_sql(std::move(sql)) {}

Requete::~Requete() {
  // A Requete that was moved from holds null, so the statement is given back once, by its last
  // owner.
  if (m_requete != nullptr) m_connexion->rendre(std::move(m_sql), m_requete);
}

Requete::Requete(Requete&& autre) noexcept
    : m_base(autre.m_base), m_requete(autre.m_requete), m_connexion(autre.m_connexion), m_sql(std::move(autre.m_sql)) {
  autre.m_requete = nullptr;
}

Requete& Requete::lier(int position, std::string_view texte) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
  // statement runs. Positions count from 1, while result columns count from 0.
  verifier(m_base, sqlite3_bind_text(m_requete, position, texte.data(), static_cast<int>(texte.size()),
                                     SQLITE_TRANSIENT));
  return *this;
}

Requete& Requete::lier(int position, std::int64_t nombre) {
  verifier(m_base, sqlite3_bind_int64(m_requete, position, nombre));
  return *this;
}

bool Requete::pas() {
  const int code = sqlite3_step(m_requete);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  echouer(m_base, code);
}

void Requete::executer() {
  while (pas()) {
  }
  // Leaves the Requete ready for new values, so a loop can bind and execute it repeatedly.
  reinitialiser();
}

void Requete::reinitialiser() {
  // The returned code is ignored because it repeats the failure of the last step, which pas() has
  // already thrown. A reset keeps the bound values, hence the separate clearing.
  sqlite3_reset(m_requete);
  sqlite3_clear_bindings(m_requete);
}

std::string Requete::texte(int colonne) const { return std::string(vue_texte(colonne)); }

std::string_view Requete::vue_texte(int colonne) const {
  // The text is asked for before its size, since fetching it may convert the value and change the
  // byte count. NULL gives an empty view, as empty text does; est_nul tells them apart.
  const auto* octets = reinterpret_cast<const char*>(sqlite3_column_text(m_requete, colonne));
  if (octets == nullptr) return {};
  return {octets, static_cast<std::size_t>(sqlite3_column_bytes(m_requete, colonne))};
}

std::int64_t Requete::entier(int colonne) const { return sqlite3_column_int64(m_requete, colonne); }

bool Requete::est_nul(int colonne) const { return sqlite3_column_type(m_requete, colonne) == SQLITE_NULL; }

Transaction::Transaction(Connexion& connexion) : m_connexion(connexion) { m_connexion.executer("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (m_validee) return;
  // Nothing may escape a destructor; a failed rollback leaves SQLite to roll back on close.
  sqlite3_exec(m_connexion.brut(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::valider() {
  // Runs inside the transaction, so its effect is committed or undone with the rest. If it or
  // COMMIT throws, m_validee stays false and the destructor rolls back.
  if (!m_connexion.avant_validation().empty()) m_connexion.executer(m_connexion.avant_validation().c_str());
  m_connexion.executer("COMMIT");
  m_validee = true;
}

std::string raison_erreur_base(const std::exception& e) {
  if (const auto* sqlite = dynamic_cast<const ErreurSqlite*>(&e)) return raison_sqlite(sqlite->code());
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "donnée illisible";
  return "erreur interne";
}

std::string message_erreur_base(const std::exception& e) {
  return "Erreur de la base de données locale : " + raison_erreur_base(e) + ".";
}

}  // namespace zumrel::core
