#include "host/data_commands.hpp"

#include <nlohmann/json.hpp>

#include "security/accounts.hpp"

namespace zumrel::host {

namespace {

using nlohmann::ordered_json;
using core::Registres;

std::string texte(const ordered_json& arguments, const char* nom) { return arguments.at(nom).get<std::string>(); }

ResultatCommande en_texte(const Resultat<ordered_json>& resultat) {
  if (!resultat) return erreur(resultat.message());
  return std::optional<std::string>(resultat.valeur().dump());
}

ResultatCommande en_texte(const Resultat<std::int64_t>& resultat) {
  if (!resultat) return erreur(resultat.message());
  return std::optional<std::string>(std::to_string(resultat.valeur()));
}

Resultat<std::vector<std::string>> identifiants(const ordered_json& liste) {
  std::vector<std::string> ids;
  for (const auto& id : liste) {
    if (!id.is_string()) return erreur("Les identifiants de fiches doivent être des textes.");
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

// {"intacte":false,"nombre":142,"index":null,"manquantes":1}: "manquantes" only when entries are gone from the end.
ordered_json verification_json(const core::VerificationJournal& v) {
  ordered_json resultat = {{"intacte", v.intacte}, {"nombre", v.nombre}};
  resultat["index"] = v.index_anomalie ? ordered_json(*v.index_anomalie) : ordered_json(nullptr);
  if (v.manquantes > 0) resultat["manquantes"] = v.manquantes;
  return resultat;
}

// A command over the open store: the store's failure to open is the command's failure.
using Operation = std::function<ResultatCommande(Registres&, const ordered_json&)>;

Commande commande(std::shared_ptr<ServiceBase> service, std::string nom, std::vector<ArgumentAttendu> arguments,
                  Operation operation) {
  return {std::move(nom), std::move(arguments), Execution::base_de_donnees,
          [service = std::move(service), operation = std::move(operation)](const ordered_json& a) -> ResultatCommande {
            auto registres = service->registres();
            if (!registres) return erreur(registres.message());
            return operation(*registres.valeur(), a);
          }};
}

}  // namespace

ServiceBase::ServiceBase(std::filesystem::path fichier, const core::Catalogue& catalogue, core::Sources sources,
                         unsigned iterations_identifiant)
    : m_fichier(std::move(fichier)),
      m_catalogue(catalogue),
      m_sources(std::move(sources)),
      m_iterations(iterations_identifiant) {}

Resultat<core::Registres*> ServiceBase::registres() {
  if (!m_registres) {
    auto ouvert = Registres::ouvrir(m_fichier, m_catalogue, m_sources);
    if (!ouvert) return erreur(ouvert.message());
    m_registres = std::move(ouvert).valeur();
  }
  return m_registres.get();
}

std::filesystem::path fichier_base(const std::filesystem::path& dossier_donnees) {
  return dossier_donnees / "ZUMREL" / "com.zumrel.minaret_app" / std::string(core::nom_fichier_base);
}

void enregistrer_commandes_donnees(RegistreCommandes& registre, std::shared_ptr<ServiceBase> service) {
  constexpr auto t = TypeArgument::texte;
  registre.enregistrer(commande(service, "enregistrer_fiche",
                                {{"table", t}, {"valeurs", TypeArgument::objet}, {"utilisateur", t},
                                 {"formation", TypeArgument::booleen}},
                                [](Registres& r, const ordered_json& a) {
                                  return en_texte(r.enregistrer_fiche(texte(a, "table"), a.at("valeurs"),
                                                                      texte(a, "utilisateur"),
                                                                      a.at("formation").get<bool>()));
                                }));
  registre.enregistrer(commande(service, "supprimer_fiches",
                                {{"table", t}, {"ids", TypeArgument::liste}, {"utilisateur", t}},
                                [](Registres& r, const ordered_json& a) -> ResultatCommande {
                                  auto ids = identifiants(a.at("ids"));
                                  if (!ids) return erreur(ids.message());
                                  return en_texte(
                                      r.supprimer_fiches(texte(a, "table"), ids.valeur(), texte(a, "utilisateur")));
                                }));
  registre.enregistrer(commande(service, "generer_exemples", {{"utilisateur", t}},
                                [](Registres& r, const ordered_json& a) {
                                  return en_texte(r.generer_exemples(texte(a, "utilisateur")));
                                }));
  registre.enregistrer(commande(service, "effacer_exemples", {{"utilisateur", t}},
                                [](Registres& r, const ordered_json& a) {
                                  return en_texte(r.effacer_exemples(texte(a, "utilisateur")));
                                }));
  registre.enregistrer(commande(service, "lire_tombstones", {},
                                [](Registres& r, const ordered_json&) { return en_texte(r.lire_tombstones()); }));
  registre.enregistrer(commande(service, "fusionner_tombstones", {{"entrees", TypeArgument::liste}},
                                [](Registres& r, const ordered_json& a) {
                                  return en_texte(r.fusionner_tombstones(a.at("entrees")));
                                }));
  registre.enregistrer(commande(service, "appliquer_tombstones",
                                {{"entrees", TypeArgument::liste}, {"utilisateur", t}},
                                [](Registres& r, const ordered_json& a) {
                                  return en_texte(r.appliquer_tombstones(a.at("entrees"), texte(a, "utilisateur")));
                                }));
  registre.enregistrer(commande(service, "restaurer_sauvegarde",
                                {{"donnees", TypeArgument::objet}, {"utilisateur", t}},
                                [](Registres& r, const ordered_json& a) -> ResultatCommande {
                                  auto bilan = r.remplacer_depuis_sauvegarde(a.at("donnees"), texte(a, "utilisateur"));
                                  if (!bilan) return erreur(bilan.message());
                                  const ordered_json resultat = {{"tables", bilan.valeur().tables},
                                                                 {"lignes", bilan.valeur().lignes},
                                                                 {"structure", bilan.valeur().structure}};
                                  return std::optional<std::string>(resultat.dump());
                                }));
  registre.enregistrer(commande(service, "lire_table_module", {{"table", t}},
                                [](Registres& r, const ordered_json& a) -> ResultatCommande {
                                  auto lignes = r.lire_table(texte(a, "table"));
                                  if (!lignes) return erreur(lignes.message());
                                  return std::optional<std::string>(std::move(lignes).valeur());
                                }));
  registre.enregistrer(commande(service, "ajouter_journal",
                                {{"utilisateur", t}, {"action", t}, {"cible", t}, {"details", t}},
                                [](Registres& r, const ordered_json& a) -> ResultatCommande {
                                  const auto action = texte(a, "action");
                                  if (!core::action_ajoutable(action)) {
                                    return erreur("Action de journal non autorisée : " + action + ".");
                                  }
                                  auto entree = r.ajouter_journal(texte(a, "utilisateur"), action, texte(a, "cible"),
                                                                  texte(a, "details"));
                                  if (!entree) return erreur(entree.message());
                                  return std::optional<std::string>(core::en_json(entree.valeur()).dump());
                                }));
  registre.enregistrer(commande(service, "verifier_journal", {},
                                [](Registres& r, const ordered_json&) -> ResultatCommande {
                                  auto verification = r.verifier_journal();
                                  if (!verification) return erreur(verification.message());
                                  return std::optional<std::string>(verification_json(verification.valeur()).dump());
                                }));
  registre.enregistrer(commande(service, "lire_comptes", {},
                                [](Registres& r, const ordered_json&) { return en_texte(security::lire_comptes(r)); }));
  const unsigned iterations = service->iterations_identifiant();
  registre.enregistrer(commande(service, "creer_compte_proprietaire",
                                {{"identifiant", t}, {"pin", t}, {"structure", TypeArgument::objet}},
                                [iterations](Registres& r, const ordered_json& a) {
                                  return en_texte(security::creer_compte_proprietaire(
                                      r, texte(a, "identifiant"), texte(a, "pin"), a.at("structure"), iterations));
                                }));
  registre.enregistrer(commande(service, "verifier_code_pin", {{"compteId", t}, {"pin", t}},
                                [iterations](Registres& r, const ordered_json& a) -> ResultatCommande {
                                  auto valide =
                                      security::verifier_code_pin(r, texte(a, "compteId"), texte(a, "pin"), iterations);
                                  if (!valide) return erreur(valide.message());
                                  return std::optional<std::string>(valide.valeur() ? "true" : "false");
                                }));
  registre.enregistrer(commande(service, "lire_parametre", {{"cle", t}}, [](Registres& r, const ordered_json& a) {
    return en_texte(r.lire_parametre(texte(a, "cle")));
  }));
  registre.enregistrer(commande(service, "lire_meta", {{"cle", t}}, [](Registres& r, const ordered_json& a) {
    return en_texte(r.lire_meta(texte(a, "cle")));
  }));
  registre.enregistrer(commande(service, "enregistrer_identite",
                                {{"structure", TypeArgument::objet}, {"utilisateur", t}},
                                [](Registres& r, const ordered_json& a) {
                                  return en_texte(r.enregistrer_identite(a.at("structure"), texte(a, "utilisateur")));
                                }));
  registre.enregistrer(commande(service, "compter_fiches", {},
                                [](Registres& r, const ordered_json&) { return en_texte(r.compter_fiches()); }));
  registre.enregistrer(commande(service, "identifiant_appareil", {},
                                [](Registres& r, const ordered_json&) -> ResultatCommande {
                                  auto identifiant = r.identifiant_appareil();
                                  if (!identifiant) return erreur(identifiant.message());
                                  return std::optional<std::string>(ordered_json(identifiant.valeur()).dump());
                                }));
  registre.enregistrer(commande(service, "lire_journal_recent", {},
                                [](Registres& r, const ordered_json&) -> ResultatCommande {
                                  auto entrees = r.journal_recent();
                                  if (!entrees) return erreur(entrees.message());
                                  ordered_json liste = ordered_json::array();
                                  for (const auto& entree : entrees.valeur()) liste.push_back(core::en_json(entree));
                                  return std::optional<std::string>(liste.dump());
                                }));
  registre.enregistrer(commande(service, "lire_tete_journal", {},
                                [](Registres& r, const ordered_json&) -> ResultatCommande {
                                  auto tete = r.tete_journal();
                                  if (!tete) return erreur(tete.message());
                                  const auto& empreinte = tete.valeur();
                                  return std::optional<std::string>(
                                      (empreinte ? ordered_json(*empreinte) : ordered_json(nullptr)).dump());
                                }));
}

}  // namespace zumrel::host
