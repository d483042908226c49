// A thin RAII layer over one SQLite connection: prepared statements, and
// transactions that roll back in their destructor unless committed.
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
  Requete preparer(std::string_view sql);
  std::int64_t entier(const char* sql);  // first column of the first row
  sqlite3* brut() { return m_base; }
  // A statement every transaction runs just before it commits (the store raises its data version there).
  void avant_chaque_validation(std::string sql) { m_avant_validation = std::move(sql); }
  const std::string& avant_validation() const { return m_avant_validation; }

 private:
  sqlite3* m_base = nullptr;
  std::string m_avant_validation;
};

class Requete {
 public:
  Requete(sqlite3* base, std::string_view sql);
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
