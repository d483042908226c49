#include "core/changements_distants.hpp"

#include <algorithm>

#include "core/entrees.hpp"
#include "core/transaction_registres.hpp"

namespace zumrel::core {

namespace {

using nlohmann::ordered_json;

IssueChangement changement_refuse(std::string motif) {
  IssueChangement issue;
  issue.etat = IssueChangement::Etat::refuse;
  issue.motif = std::move(motif);
  return issue;
}

bool deja_recu(DansLaTransaction& t, const std::string& op_uuid) {
  auto connu = t.connexion().preparer("SELECT 1 FROM op_uuids_distants WHERE op_uuid = ?");
  connu.lier(1, op_uuid);
  return connu.pas();
}

// Only the newest identifiers are kept.
void noter_recu(DansLaTransaction& t, const std::string& op_uuid) {
  t.connexion()
      .preparer("INSERT INTO op_uuids_distants (op_uuid, rang) "
                "VALUES (?, coalesce((SELECT max(rang) FROM op_uuids_distants), 0) + 1)")
      .lier(1, op_uuid)
      .executer();
  t.connexion()
      .preparer("DELETE FROM op_uuids_distants WHERE rang <= (SELECT max(rang) FROM op_uuids_distants) - ?")
      .lier(1, op_uuids_distants_maximum)
      .executer();
}

IssueChangement supprimer(DansLaTransaction& t, const std::string& table, const ChangementDistant& changement,
                          std::string_view utilisateur, const std::string& maintenant) {
  if (changement.id.empty()) return changement_refuse("Identifiant à supprimer manquant.");
  t.supprimer_fiche(table, changement.id);
  // The new marker goes to the end of the list, as the newest deletion.
  t.retirer_tombstone(table, changement.id);
  t.poser_tombstones(ordered_json::array({{{"table", table},
                                           {"id", changement.id},
                                           {"deleted_at", maintenant},
                                           {"deleted_by", utilisateur}}}));
  t.journaliser(utilisateur, "SUPPRESSION_GROUPEE", table, "nb=1");
  return {};
}

IssueChangement poser(DansLaTransaction& t, const ModuleCatalogue& cible, const ChangementDistant& changement,
                      std::string_view utilisateur, const std::string& maintenant) {
  const std::string& table = cible.table;
  if (!changement.fiche.is_object()) return changement_refuse("Enregistrement manquant.");
  const std::string id = texte_ou_vide(changement.fiche, "id");
  if (id.empty()) return changement_refuse("Identifiant d'enregistrement manquant.");
  if (auto refus = refus_fiche(cible, changement.fiche, Provenance::telephone)) return changement_refuse(*refus);
  const auto stockee = t.lire_fiche(table, id);
  if (!changement.forcer) {
    if (auto conflit = t.conflit_de_version(table, stockee, changement.version_de_base)) return *conflit;
  }
  const std::int64_t version =
      stockee ? std::max(version_lue(*stockee), changement.version_de_base.value_or(0)) + 1 : 1;
  const std::string cree_le = stockee ? texte_ou_vide(*stockee, "cree_le") : std::string();
  // What the change does not carry keeps its stored value: a bare {"id"} blanks nothing.
  ordered_json fiche = stockee.value_or(ordered_json::object());
  for (const auto& [cle, valeur] : changement.fiche.items()) fiche[cle] = valeur;
  normaliser_drapeaux(fiche);
  fiche["version_enregistrement"] = version;
  fiche["op_uuid"] = changement.op_uuid;
  fiche["cree_le"] = cree_le.empty() ? maintenant : cree_le;
  fiche["modifie_le"] = maintenant;
  fiche["est_formation"] = false;
  t.ecrire_fiche(table, fiche);
  t.retirer_tombstone(table, id);
  t.journaliser(utilisateur, stockee ? "MODIFICATION" : "CREATION", table + ":" + id, "version=" + std::to_string(version));
  IssueChangement issue;
  issue.fiche = std::move(fiche);
  return issue;
}

}  // namespace

Resultat<IssueChangement> appliquer_changement_distant(Registres& registres, const ChangementDistant& changement,
                                                       std::string_view utilisateur) {
  IssueChangement issue;
  const auto fait = registres.en_transaction([&](DansLaTransaction& t) {
    if (deja_recu(t, changement.op_uuid)) {
      issue.etat = IssueChangement::Etat::deja_applique;
      return t.abandonner();
    }
    const ModuleCatalogue* cible = t.catalogue().module_par_table(changement.table);
    if (changement.type != "upsert" && changement.type != "delete") {
      issue = changement_refuse("Type de mutation inconnu.");
    } else if (cible == nullptr) {
      issue = changement_refuse("Table de module inconnue : " + nom_affichable(changement.table) + ".");
    } else {
      const std::string maintenant = t.sources().maintenant_iso();
      issue = changement.type == "delete" ? supprimer(t, cible->table, changement, utilisateur, maintenant)
                                          : poser(t, *cible, changement, utilisateur, maintenant);
    }
    // A refusal or a conflict changes nothing: the transaction rolls back.
    if (issue.etat != IssueChangement::Etat::applique) return t.abandonner();
    noter_recu(t, changement.op_uuid);
  });
  if (!fait) return erreur(fait.message());
  return issue;
}

}  // namespace zumrel::core
