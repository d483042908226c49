// Result of an operation that can fail in a way the caller must handle.
// A failure carries one French sentence, ready to be shown to the user or
// returned as a command's error. Header-only, usable from any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zumrel {

struct Erreur {
  std::string message;
};

inline Erreur erreur(std::string message) { return Erreur{std::move(message)}; }

template <class T>
class [[nodiscard]] Resultat {
 public:
  Resultat(T valeur) : m_contenu(std::in_place_index<0>, std::move(valeur)) {}
  Resultat(Erreur e) : m_contenu(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return m_contenu.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& valeur() const& { return std::get<0>(m_contenu); }
  T& valeur() & { return std::get<0>(m_contenu); }
  T&& valeur() && { return std::get<0>(std::move(m_contenu)); }
  const std::string& message() const { return std::get<1>(m_contenu).message; }

 private:
  std::variant<T, Erreur> m_contenu;
};

template <>
class [[nodiscard]] Resultat<void> {
 public:
  Resultat() = default;
  Resultat(Erreur e) : m_erreur(std::move(e)) {}

  bool ok() const { return !m_erreur.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& message() const { return m_erreur->message; }

 private:
  std::optional<Erreur> m_erreur;
};

}  // namespace zumrel
