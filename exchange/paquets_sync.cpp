/*
 * Turns the store into a package text, merges a received package into it, and settles the
 * conflicts that a merge returns. Each of these works inside one callback of the store, and
 * results leave the callback through captured locals, handed back only when the store reports
 * success. A merge writes added and newer records, but only lists conflicts. The caller passes a
 * conflict's "distant" record to resoudre_conflit_sync, whose raised version then wins at the next
 * import elsewhere.
 */
#include "exchange/paquets_sync.hpp"

#include <algorithm>

#include "core/entrees.hpp"
#include "core/transaction_registres.hpp"

namespace zumrel::exchange {

namespace {

using core::DansLaTransaction;
using core::DemandeRefusee;
using nlohmann::ordered_json;

// A record's version as the comparison reads it: 1 when it has none.
double version_de(const ordered_json& fiche) {
  const auto version = fiche.find("version_enregistrement");
  return version != fiche.end() && version->is_number() ? version->get<double>() : 1.0;
}

// Two copies at the same version hold the same record when they differ at most in the
// members that every save renews.
bool memes_donnees(ordered_json a, ordered_json b) {
  // Both copies are parameters by value, so blanking leaves the callers' records intact. The
  // comparison is on text, where the order of members counts too.
  for (auto* fiche : {&a, &b}) {
    (*fiche)["modifie_le"] = "";
    (*fiche)["op_uuid"] = "";
  }
  return a.dump() == b.dump();
}

}  // namespace

Resultat<PaquetSync> paquet_sync(core::Registres& registres) {
  auto appareil = registres.identifiant_appareil();
  if (!appareil) return erreur(appareil.message());
  PaquetSync paquet;
  const auto lu = registres.en_lecture([&](DansLaTransaction& t) {
    ordered_json tables = ordered_json::object();
    for (const auto& module : t.catalogue().modules()) {
      ordered_json lignes = ordered_json::array();
      for (const auto& [id, donnees] : t.lignes_par_identifiant(module.table)) {
        auto fiche = ordered_json::parse(donnees);
        // Training records stay on the device that made them.
        if (core::drapeau(fiche, "est_formation")) continue;
        lignes.push_back(std::move(fiche));
      }
      // A table without records still gets its empty array.
      tables[module.table] = std::move(lignes);
    }
    ordered_json tombstones = t.lire_tombstones();
    // Counted here, before the list is moved into the package below.
    paquet.tombstones = static_cast<std::int64_t>(tombstones.size());
    const ordered_json contenu = {{"version_format", 1},
                                  {"appareil_emetteur", appareil.valeur()},
                                  {"genere_le", t.sources().maintenant_iso()},
                                  {"tables", std::move(tables)},
                                  {"tombstones", std::move(tombstones)}};
    paquet.texte = contenu.dump(2);
  });
  if (!lu) return erreur(lu.message());
  return paquet;
}

Resultat<BilanSync> importer_paquet_sync(core::Registres& registres, const ordered_json& paquet,
                                         std::string_view utilisateur) {
  BilanSync bilan;
  // One transaction: a package is merged whole, or not at all.
  const auto fait = registres.en_transaction([&](DansLaTransaction& t) {
    const auto tables = paquet.is_object() ? paquet.find("tables") : paquet.end();
    const auto tombstones = paquet.is_object() ? paquet.find("tombstones") : paquet.end();
    const bool avec_tables = paquet.is_object() && tables != paquet.end() && tables->is_object();
    const bool avec_tombstones = paquet.is_object() && tombstones != paquet.end() && tombstones->is_array();
    if (!avec_tables && !avec_tombstones) throw DemandeRefusee("Ce fichier n'est pas un paquet de synchronisation.");
    if (avec_tables) {
      // The shape of the tables is checked before the first deletion or write.
      if (auto refus = core::refus_tables(t.catalogue(), *tables, true)) {
        throw DemandeRefusee(std::string(debut_refus_paquet) + core::apres_deux_points(*refus) + " Rien n'a été importé.");
      }
    }
    // Deletions come first, so the loop below compares each received record with what they leave
    // in the store.
    if (avec_tombstones && !tombstones->empty()) bilan.supprimes = t.supprimer_selon_tombstones(*tombstones, utilisateur);
    for (const auto& module : t.catalogue().modules()) {
      if (!avec_tables) break;
      const auto recues = tables->find(module.table);
      if (recues == tables->end() || !recues->is_array()) continue;
      // A copy, because the flags are normalised in place and the package is const.
      for (auto recue : *recues) {
        core::normaliser_drapeaux(recue);
        const std::string id = core::texte_ou_vide(recue, "id");
        const auto locale = t.lire_fiche(module.table, id);
        // With a local version 3, a received 4 replaces it, a 2 is ignored, and a 3 is a conflict
        // only if the data differ. A record without a version counts as 1.
        if (!locale) {
          t.ecrire_fiche(module.table, recue);
          ++bilan.ajoutes;
        } else if (version_de(recue) > version_de(*locale)) {
          t.ecrire_fiche(module.table, recue);
          ++bilan.mis_a_jour;
        } else if (version_de(recue) == version_de(*locale) && !memes_donnees(*locale, recue)) {
          // Nothing is written: the local record stays until someone chooses.
          bilan.conflits.push_back(
              {{"table", module.table}, {"id", id}, {"local", *locale}, {"distant", recue}, {"source", "paquet"}});
        }
      }
    }
  });
  // The counts gathered before a failure are dropped with it.
  if (!fait) return erreur(fait.message());
  return bilan;
}

Resultat<std::int64_t> resoudre_conflit_sync(core::Registres& registres, std::string_view table_demandee,
                                             const ordered_json& distant, bool garder_local, std::string_view utilisateur) {
  std::int64_t version = 0;
  const auto fait = registres.en_transaction([&](DansLaTransaction& t) {
    const std::string table = t.module(table_demandee).table;
    const std::string id = distant.is_object() ? core::texte_ou_vide(distant, "id") : std::string();
    if (id.empty()) throw DemandeRefusee("La version distante n'a pas d'identifiant.");
    const auto locale = t.lire_fiche(table, id);
    if (garder_local && !locale) {
      throw DemandeRefusee("La fiche locale n'existe plus sur cet appareil : prenez la version distante ou reportez.");
    }
    // Versions 3 and 3 give 4; local 5 and received 3 give 6. The cast drops a fraction before the
    // addition, so 3.5 gives 4, still above it. A missing local record counts as 1.
    version = static_cast<std::int64_t>(std::max(locale ? version_de(*locale) : 1.0, version_de(distant))) + 1;
    // The check above guarantees a local record when it is the one kept.
    ordered_json choisie = garder_local ? *locale : distant;
    choisie["version_enregistrement"] = version;
    choisie["op_uuid"] = t.sources().nouvel_uuid();
    choisie["modifie_le"] = t.sources().maintenant_iso();
    t.ecrire_fiche(table, choisie);
    // Journalled in the same transaction as the write, under the catalogue's table name and the
    // record's id.
    t.journaliser(utilisateur, garder_local ? "CONFLIT_RESOLU_LOCAL" : "CONFLIT_RESOLU_DISTANT", table + ":" + id,
                  "version=" + std::to_string(version));
  });
  if (!fait) return erreur(fait.message());
  return version;
}

}  // namespace zumrel::exchange
