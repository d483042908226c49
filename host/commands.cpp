#include "host/commands.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/entrees.hpp"

namespace zumrel::host {

namespace {

bool a_le_type(const nlohmann::ordered_json& valeur, TypeArgument type) {
  switch (type) {
    case TypeArgument::texte:
      return valeur.is_string();
    case TypeArgument::booleen:
      return valeur.is_boolean();
    case TypeArgument::port:
      if (valeur.is_number_unsigned()) return valeur.get<std::uint64_t>() <= 65535;
      if (valeur.is_number_integer()) {
        const auto n = valeur.get<std::int64_t>();
        return n >= 0 && n <= 65535;
      }
      return false;
    case TypeArgument::taille:
      return valeur.is_number_unsigned() || (valeur.is_number_integer() && valeur.get<std::int64_t>() >= 0);
    case TypeArgument::version:
      // What a page's number can hold exactly.
      if (valeur.is_number_unsigned()) return valeur.get<std::uint64_t>() <= version_maximale;
      return valeur.is_number_integer() && valeur.get<std::int64_t>() >= 0 &&
             static_cast<std::uint64_t>(valeur.get<std::int64_t>()) <= version_maximale;
    case TypeArgument::objet:
      return valeur.is_object();
    case TypeArgument::liste:
      return valeur.is_array();
  }
  return false;
}

const char* type_attendu(TypeArgument type) {
  switch (type) {
    case TypeArgument::texte:
      return "un texte";
    case TypeArgument::booleen:
      return "un booléen (true ou false)";
    case TypeArgument::port:
      return "un numéro de port (entier de 0 à 65535)";
    case TypeArgument::taille:
      return "une taille en octets (entier positif ou nul)";
    case TypeArgument::version:
      return "un numéro de version (entier de 0 à 9007199254740991)";
    case TypeArgument::objet:
      return "un objet";
    case TypeArgument::liste:
      return "une liste";
  }
  return "";
}

}  // namespace

Resultat<nlohmann::ordered_json> lire_appel(std::string_view texte) {
  // The call object is level 0 for the parser, so its arguments object is level 1.
  auto lu = core::lire_json_exterieur(texte, profondeur_maximale_arguments + 1);
  if (lu.etat == core::JsonExterieur::Etat::trop_profond) {
    return erreur("Appel natif refusé : les arguments dépassent " + std::to_string(profondeur_maximale_arguments) +
                  " niveaux d'imbrication.");
  }
  auto& appel = lu.valeur;
  if (appel.is_discarded() || !appel.is_object() || !appel.contains("commande") || !appel.at("commande").is_string()) {
    return erreur("Appel natif mal formé.");
  }
  return appel;
}

void RegistreCommandes::enregistrer(Commande commande) {
  const std::string nom = commande.nom;
  if (!m_commandes.emplace(nom, std::move(commande)).second) {
    throw std::logic_error("commande enregistrée deux fois : " + nom);
  }
}

Resultat<const Commande*> RegistreCommandes::preparer(const std::string& nom,
                                                      const nlohmann::ordered_json& arguments) const {
  const auto trouvee = m_commandes.find(nom);
  if (trouvee == m_commandes.end()) return erreur("Commande inconnue : " + nom + ".");
  const Commande& commande = trouvee->second;
  if (!arguments.is_object()) {
    return erreur("Commande " + nom + " : les arguments doivent former un objet JSON.");
  }
  for (const ArgumentAttendu& attendu : commande.arguments) {
    const auto valeur = arguments.find(attendu.nom);
    if (valeur == arguments.end() || valeur->is_null()) {
      return erreur("Commande " + nom + " : argument manquant « " + attendu.nom + " ».");
    }
    if (!a_le_type(*valeur, attendu.type)) {
      return erreur("Commande " + nom + " : l'argument « " + attendu.nom + " » doit être " +
                    type_attendu(attendu.type) + ".");
    }
  }
  return &commande;
}

std::string argument_texte(const nlohmann::ordered_json& arguments, const char* nom) {
  return arguments.at(nom).get<std::string>();
}

std::vector<std::string> RegistreCommandes::noms() const {
  std::vector<std::string> noms;
  for (const auto& [nom, commande] : m_commandes) noms.push_back(nom);
  return noms;
}

ResultatCommande executer_commande(const Commande& commande, const nlohmann::ordered_json& arguments) {
  try {
    return commande.traitement(arguments);
  } catch (const std::exception& e) {
    return erreur("Erreur interne pendant " + commande.nom + " : " + e.what());
  } catch (...) {
    return erreur("Erreur interne pendant " + commande.nom + ".");
  }
}

}  // namespace zumrel::host
