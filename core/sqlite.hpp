// A thin RAII layer over one SQLite connection: prepared statements, kept for the next use of
// the same text once done with (a restore writes each of 50 000 records with the same few
// statements, and compiling them again took half its time), and transactions that roll back
// in their destructor unless committed.
// A connection belongs to one thread at a time. Errors throw ErreurSqlite
// (the store turns them into French failures at its boundary).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zumrel::core {

class ErreurSqlite : public std::runtime_error {
 public:
  ErreurSqlite(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

// Why a store operation failed, in French ("le disque est plein"), and the
// whole sentence "Erreur de la base de données locale : <raison>.": SQLite's and
// the JSON library's own texts are English and never reach the user.
std::string raison_erreur_base(const std::exception& e);
std::string message_erreur_base(const std::exception& e);

class Requete;

class Connexion {
 public:
  // Opens (and creates when missing) the file in read-write mode.
  explicit Connexion(const std::filesystem::path& fichier);
  ~Connexion();
  Connexion(const Connexion&) = delete;
  Connexion& operator=(const Connexion&) = delete;

  void executer(const char* sql);
  // The statement of `sql`, ready; it goes back to the connection when the Requete ends, which
  // must be before the connection does.
  Requete preparer(std::string_view sql);
  std::int64_t entier(const char* sql);  // first column of the first row
  sqlite3* brut() { return m_base; }
  // A statement every transaction runs just before it commits (the store raises its data version there).
  void avant_chaque_validation(std::string sql) { m_avant_validation = std::move(sql); }
  const std::string& avant_validation() const { return m_avant_validation; }

 private:
  friend class Requete;
  void rendre(std::string sql, sqlite3_stmt* requete);

  static constexpr std::size_t requetes_gardees_maximum = 256;
  sqlite3* m_base = nullptr;
  std::string m_avant_validation;
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> m_gardees;
  std::size_t m_nombre_gardees = 0;
};

class Requete {
 public:
  // A statement of `connexion`'s (see Connexion::preparer), given back to it at the end.
  Requete(Connexion& connexion, std::string sql, sqlite3_stmt* requete);
  ~Requete();
  Requete(Requete&& autre) noexcept;
  Requete(const Requete&) = delete;
  Requete& operator=(const Requete&) = delete;
  Requete& operator=(Requete&&) = delete;

  Requete& lier(int position, std::string_view texte);
  Requete& lier(int position, std::int64_t nombre);
  // True while a row is available.
  bool pas();
  // Runs a statement that returns no row.
  void executer();
  void reinitialiser();

  std::string texte(int colonne) const;
  std::string_view vue_texte(int colonne) const;  // valid until the next pas()
  std::int64_t entier(int colonne) const;
  bool est_nul(int colonne) const;

 private:
  sqlite3* m_base;
  sqlite3_stmt* m_requete = nullptr;
  Connexion* m_connexion;
  std::string m_sql;
};

// BEGIN IMMEDIATE at construction (the write lock is taken at once, so two
// writers never deadlock on an upgrade); ROLLBACK in the destructor unless
// valider() was called.
class Transaction {
 public:
  explicit Transaction(Connexion& connexion);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void valider();

 private:
  Connexion& m_connexion;
  bool m_validee = false;
};

}  // namespace zumrel::core
