/*
 * Writes the store's module tables and the identity out as one JSON text, and puts such content
 * back. Each direction runs as a lambda over a DansLaTransaction, whose failure is passed on as an
 * Erreur. A restore checks the whole content first, then empties and refills the tables it finds,
 * stores the identity and journals the totals.
 */
#include "exchange/contenu_sauvegarde.hpp"

#include <set>

#include "core/entrees.hpp"
#include "core/transaction_registres.hpp"

namespace zumrel::exchange {

namespace {

using core::DansLaTransaction;
using core::DemandeRefusee;
using nlohmann::ordered_json;

}  // namespace

Resultat<std::string> contenu_sauvegarde(core::Registres& registres, const ordered_json& structure) {
  std::string texte;
  const auto lu = registres.en_lecture([&](DansLaTransaction& t) {
    // dump() supplies the quotes and escapes of the strings. The last comma separates "structure"
    // from the first table that ajouter_tables appends.
    texte = "{\"application\":" + ordered_json(core::identifiant_paquet).dump() +
            ",\"exporte_le\":" + ordered_json(t.sources().maintenant_iso()).dump() + ",\"structure\":" + structure.dump() +
            ',';
    t.ajouter_tables(texte);
    texte += '}';
  });
  if (!lu) return erreur(lu.message());
  return texte;
}

Resultat<BilanRestauration> remplacer_depuis_sauvegarde(core::Registres& registres, const ordered_json& donnees,
                                                        std::string_view utilisateur) {
  BilanRestauration bilan;
  bilan.structure = nullptr;
  // One transaction: a restore replaces every table it carries, or none.
  const auto fait = registres.en_transaction([&](DansLaTransaction& t) {
    if (!donnees.is_object()) throw DemandeRefusee("Sauvegarde invalide : son contenu n'est pas un objet.");
    const auto identite = donnees.find("structure");
    // These checks come before the first vider_table. The identity is examined once the tables
    // have passed, so one refusal is reported at a time.
    auto refus = core::refus_tables(t.catalogue(), donnees, false);
    if (!refus && identite != donnees.end() && identite->is_object()) refus = core::refus_identite(*identite);
    if (refus) {
      throw DemandeRefusee(std::string(debut_refus_sauvegarde) + core::apres_deux_points(*refus) + " Rien n'a été restauré.");
    }
    for (const auto& module : t.catalogue().modules()) {
      const auto lignes = donnees.find(module.table);
      // An absent table, or one that is not a list, keeps its records; an empty list goes on and
      // leaves the table empty.
      if (lignes == donnees.end() || !lignes->is_array()) continue;
      t.vider_table(module.table);
      // A record listed twice is stored once, and counted once.
      std::set<std::string> ids;
      // Taken by copy, because the flags are normalised in place and donnees is const.
      for (auto ligne : *lignes) {
        core::normaliser_drapeaux(ligne);
        t.ecrire_fiche(module.table, ligne);
        ids.insert(core::texte_ou_vide(ligne, "id"));
      }
      // Counts distinct identifiers: two rows "r1" add 1.
      bilan.lignes += static_cast<std::int64_t>(ids.size());
      ++bilan.tables;
    }
    if (identite != donnees.end() && identite->is_object()) {
      t.ecrire_parametre("structure", *identite);
      bilan.structure = *identite;
    }
    // Journalled inside the transaction, so the entry exists only if the restored data does.
    t.journaliser(utilisateur, "RESTAURATION_SAUVEGARDE", "base_locale",
                  "tables=" + std::to_string(bilan.tables) + ";lignes=" + std::to_string(bilan.lignes));
  });
  if (!fait) return erreur(fait.message());
  return bilan;
}

}  // namespace zumrel::exchange
