#include "security/accounts.hpp"

#include <algorithm>

#include "core/journal.hpp"
#include "security/credentials.hpp"
#include "security/session.hpp"

namespace zumrel::security {

namespace {

using nlohmann::ordered_json;

using core::proteger;

}  // namespace

ordered_json sans_secrets(ordered_json compte) {
  for (const char* membre : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex"}) compte.erase(membre);
  return compte;
}

std::string sans_blancs(std::string_view texte) {
  const auto debut = texte.find_first_not_of(" \t\n\r\f\v");
  if (debut == std::string_view::npos) return {};
  const auto fin = texte.find_last_not_of(" \t\n\r\f\v");
  return std::string(texte.substr(debut, fin - debut + 1));
}

bool pin_valide(std::string_view pin) {
  return pin.size() == 6 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Resultat<std::vector<ordered_json>> lire_comptes_complets(core::Registres& registres) {
  return proteger([&]() -> std::vector<ordered_json> {
    std::vector<ordered_json> comptes;
    auto lecture = registres.connexion().preparer("SELECT donnees FROM comptes ORDER BY id");
    while (lecture.pas()) {
      auto compte = ordered_json::parse(lecture.vue_texte(0), nullptr, false);
      if (compte.is_object()) comptes.push_back(std::move(compte));
    }
    return comptes;
  });
}

Resultat<ordered_json> lire_comptes(core::Registres& registres) {
  auto comptes = lire_comptes_complets(registres);
  if (!comptes) return erreur(comptes.message());
  ordered_json liste = ordered_json::array();
  for (auto& compte : comptes.valeur()) liste.push_back(sans_secrets(std::move(compte)));
  return liste;
}

Resultat<ordered_json> creer_compte_proprietaire(core::Registres& registres, std::string_view identifiant_saisi,
                                                 std::string_view pin, const ordered_json& structure,
                                                 unsigned iterations) {
  const std::string identifiant = sans_blancs(identifiant_saisi);
  if (identifiant.empty()) return erreur("L'identifiant Propriétaire est obligatoire.");
  if (!pin_valide(pin)) return erreur("Le code PIN doit comporter exactement 6 chiffres.");
  if (!structure.is_object()) return erreur("L'identité de la structure doit former un objet.");
  const std::string sel = nouveau_sel_hex();
  auto empreinte = hacher_identifiant(pin, sel, iterations);
  if (!empreinte) return erreur(empreinte.message());

  auto& connexion = registres.connexion();
  const auto& sources = registres.sources();
  auto cree = proteger([&]() -> std::optional<ordered_json> {
    core::Transaction transaction(connexion);
    if (connexion.entier("SELECT count(*) FROM comptes") > 0) return std::nullopt;
    const auto nom_signataire = structure.value("signataireNom", std::string());
    ordered_json compte = {
        {"id", sources.nouvel_uuid()},
        {"identifiant", identifiant},
        {"nom_affiche", identifiant},
        {"nom_complet", nom_signataire.empty() ? identifiant : nom_signataire},
        {"role", "proprietaire"},
        {"sel_hex", sel},
        {"pin_hash_hex", empreinte.valeur()},
        {"actif", true},
        {"cree_le", sources.maintenant_iso()},
    };
    connexion.preparer("INSERT INTO comptes (id, donnees) VALUES (?, ?)")
        .lier(1, compte["id"].get<std::string>())
        .lier(2, compte.dump())
        .executer();
    connexion.preparer("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('structure', ?)")
        .lier(1, structure.dump())
        .executer();
    core::ajouter_au_journal(connexion, sources, identifiant, "INITIALISATION", "appareil_maitre",
                             structure.value("nomOrganisme", std::string()));
    transaction.valider();
    return sans_secrets(compte);
  });
  if (!cree) return erreur(cree.message());
  if (!cree.valeur()) return erreur("Un compte existe déjà sur cet appareil : l'initialisation est terminée.");
  return *cree.valeur();
}

namespace {

constexpr const char* cle_tentatives = "tentatives_pin";

ordered_json lire_tentatives(core::Connexion& connexion) {
  auto lecture = connexion.preparer("SELECT valeur FROM meta WHERE cle = ?");
  lecture.lier(1, cle_tentatives);
  if (!lecture.pas()) return ordered_json::object();
  auto lues = ordered_json::parse(lecture.vue_texte(0), nullptr, false);
  return lues.is_object() ? lues : ordered_json::object();
}

void ecrire_tentatives(core::Connexion& connexion, const ordered_json& tentatives) {
  connexion.preparer("INSERT OR REPLACE INTO meta (cle, valeur) VALUES (?, ?)")
      .lier(1, cle_tentatives)
      .lier(2, tentatives.dump())
      .executer();
}

long long entier_ou_zero(const ordered_json& objet, const char* membre) {
  const auto trouve = objet.find(membre);
  return trouve != objet.end() && trouve->is_number_integer() ? trouve->get<long long>() : 0;
}

}  // namespace

Resultat<CompteAVerifier> preparer_verification_pin(core::Registres& registres, std::string_view compte_id,
                                                    std::string_view pin, long long maintenant_ms) {
  if (!pin_valide(pin)) return erreur("Saisissez votre code PIN personnel à 6 chiffres.");
  auto preparation = proteger([&]() -> Resultat<CompteAVerifier> {
    auto& connexion = registres.connexion();
    auto lecture = connexion.preparer("SELECT donnees FROM comptes WHERE id = ?");
    lecture.lier(1, compte_id);
    if (!lecture.pas()) return erreur("Identifiant introuvable sur cet appareil.");
    const auto compte = ordered_json::parse(lecture.vue_texte(0));
    if (compte.value("actif", false) != true) return erreur("Ce compte a été révoqué par le Propriétaire.");

    core::Transaction transaction(connexion);
    auto tentatives = lire_tentatives(connexion);
    const std::string id(compte_id);
    const auto& precedentes = tentatives.contains(id) && tentatives[id].is_object() ? tentatives[id] : ordered_json::object();
    const long long echecs = entier_ou_zero(precedentes, "echecs");
    const long long fin_attente = entier_ou_zero(precedentes, "dernier_echec_ms") + attente_apres_echecs_ms(echecs);
    if (echecs >= essais_sans_attente && maintenant_ms < fin_attente) return erreur(message_attente(fin_attente - maintenant_ms));
    tentatives[id] = {{"echecs", echecs + 1}, {"dernier_echec_ms", maintenant_ms}};
    ecrire_tentatives(connexion, tentatives);
    transaction.valider();
    return CompteAVerifier{id, compte.value("identifiant", std::string()), compte.value("role", std::string()),
                           compte.value("sel_hex", std::string()), compte.value("pin_hash_hex", std::string())};
  });
  if (!preparation) return erreur(preparation.message());
  return std::move(preparation).valeur();
}

Resultat<bool> conclure_verification_pin(core::Registres& registres, const CompteAVerifier& compte, bool correct) {
  if (!correct) return false;
  auto effacees = proteger([&]() {
    auto& connexion = registres.connexion();
    core::Transaction transaction(connexion);
    auto tentatives = lire_tentatives(connexion);
    tentatives.erase(compte.id);
    ecrire_tentatives(connexion, tentatives);
    transaction.valider();
    return true;
  });
  if (!effacees) return erreur(effacees.message());
  return true;
}

Resultat<bool> verifier_code_pin(core::Registres& registres, std::string_view compte_id, std::string_view pin,
                                 unsigned iterations, long long maintenant_ms) {
  auto compte = preparer_verification_pin(registres, compte_id, pin, maintenant_ms);
  if (!compte) return erreur(compte.message());
  auto empreinte = hacher_identifiant(pin, compte.valeur().sel_hex, iterations);
  if (!empreinte) return erreur(empreinte.message());
  return conclure_verification_pin(registres, compte.valeur(),
                                   empreintes_egales(empreinte.valeur(), compte.valeur().pin_hash_hex));
}

}  // namespace zumrel::security
