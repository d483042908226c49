// The one table of native commands the interface may call.
//
// Each command is registered once, by its French snake_case name, with the
// schema of its named arguments and the way it runs: at once on the main
// thread, or on a worker thread for slow work. Arguments are checked against
// the schema before the command runs; a missing or mistyped argument is
// refused with a French message and the command never sees it.
//
// Registration happens at start-up on the main thread; lookups and execution
// may then happen from any thread (the table is not changed any more).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/resultat.hpp"

namespace zumrel::host {

enum class TypeArgument {
  texte,    // a JSON string
  booleen,  // true or false
  port,     // an unsigned 16-bit integer
  taille,   // a whole number of bytes, 0 or more
  version,  // a record's version: a whole number from 0 to 2^53 - 1
  objet,    // a JSON object
  liste,    // a JSON array
};

inline constexpr std::uint64_t version_maximale = (std::uint64_t{1} << 53) - 1;

struct ArgumentAttendu {
  std::string nom;
  TypeArgument type;
};

enum class Execution {
  immediate,        // quick: runs on the main thread and answers at once
  arriere_plan,     // slow: runs on a worker thread, answers through the main loop
  base_de_donnees,  // runs on the database's one thread, in order, answers through the main loop
};

// Success: a text, or nothing (the page sees null).
using ResultatCommande = Resultat<std::optional<std::string>>;
using TraitementCommande = std::function<ResultatCommande(const nlohmann::ordered_json& arguments)>;

struct Commande {
  std::string nom;
  std::vector<ArgumentAttendu> arguments;
  Execution execution = Execution::immediate;
  TraitementCommande traitement;
};

// A text argument, once `RegistreCommandes::preparer` has checked it against the schema.
std::string argument_texte(const nlohmann::ordered_json& arguments, const char* nom);

class RegistreCommandes {
 public:
  // Throws std::logic_error when the name is already registered.
  void enregistrer(Commande commande);

  // The command ready to run with these arguments, or the French refusal:
  // unknown command, arguments that are not an object, a missing or mistyped argument.
  Resultat<const Commande*> preparer(const std::string& nom, const nlohmann::ordered_json& arguments) const;

  std::vector<std::string> noms() const;

 private:
  std::map<std::string, Commande> m_commandes;
};

// Deepest nesting of arrays and objects a call's arguments may have (the
// arguments object itself is level 1). Far above what any command needs (a
// restored backup is about five levels deep), far below what would strain a
// stack anywhere on the way. The page's entry point checks the same limit.
inline constexpr int profondeur_maximale_arguments = 64;

// Reads the JSON text of one call as the page sends it,
// {"commande": "nom", "arguments": {...}}: an object whose "commande" is a
// text; "arguments" is left as sent (the registry checks it). Refuses, with a
// French message, anything else and arguments nested deeper than
// profondeur_maximale_arguments (checked while parsing, before anything walks
// the value).
Resultat<nlohmann::ordered_json> lire_appel(std::string_view texte);

// Runs a prepared command; anything it throws becomes a French failure, so that
// no exception ever crosses into the web view's callbacks.
ResultatCommande executer_commande(const Commande& commande, const nlohmann::ordered_json& arguments);

}  // namespace zumrel::host
