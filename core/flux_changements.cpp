#include "core/flux_changements.hpp"

#include <algorithm>
#include <vector>

#include "core/transaction_registres.hpp"

namespace zumrel::core {

namespace {

std::int64_t valeur_meta(Connexion& connexion, std::string_view cle) {
  auto lecture = connexion.preparer("SELECT CAST(valeur AS INTEGER) FROM meta WHERE cle = ?");
  lecture.lier(1, cle);
  return lecture.pas() ? lecture.entier(0) : 0;
}

// One change as the reader receives it, kept as text: records are stored as JSON already.
struct Changement {
  std::int64_t revision = 0;
  std::string texte;
};

std::string en_texte_json(std::string_view texte) { return nlohmann::ordered_json(texte).dump(); }

}  // namespace

Resultat<ChangementsDepuis> changements_depuis(Registres& registres, std::int64_t depuis, std::size_t maximum) {
  ChangementsDepuis reponse;
  auto lu = registres.en_lecture([&](DansLaTransaction& t) {
    auto& connexion = t.connexion();
    reponse.revision = valeur_meta(connexion, "revision_donnees");
    if (depuis < valeur_meta(connexion, cle_revision_plancher) || depuis > reponse.revision) {
      reponse.instantane_requis = true;
      return;
    }
    if (depuis == reponse.revision) return;
    std::vector<Changement> changements;
    const auto trop = [&] { return changements.size() > maximum; };
    for (const auto& module : t.catalogue().modules()) {
      auto lecture = connexion.preparer("SELECT revision, donnees FROM " + module.table +
                                        " WHERE revision > ? AND revision <= ? AND "
                                        "json_type(donnees, '$.est_formation') IS NOT 'true'");
      lecture.lier(1, depuis).lier(2, reponse.revision);
      const std::string debut = "{\"table\":" + en_texte_json(module.table) + ",\"type\":\"upsert\",\"record\":";
      while (lecture.pas() && !trop()) {
        changements.push_back({lecture.entier(0), debut + std::string(lecture.vue_texte(1)) + "}"});
      }
    }
    auto suppressions = connexion.preparer(
        "SELECT revision, nom_table, id FROM suppressions_partagees WHERE revision > ? AND revision <= ?");
    suppressions.lier(1, depuis).lier(2, reponse.revision);
    while (suppressions.pas() && !trop()) {
      changements.push_back({suppressions.entier(0), "{\"table\":" + en_texte_json(suppressions.vue_texte(1)) +
                                                         ",\"type\":\"delete\",\"id\":" +
                                                         en_texte_json(suppressions.vue_texte(2)) + "}"});
    }
    if (trop()) {
      reponse.instantane_requis = true;
      return;
    }
    std::stable_sort(changements.begin(), changements.end(),
                     [](const Changement& a, const Changement& b) { return a.revision < b.revision; });
    std::size_t taille = 2;
    for (const auto& c : changements) taille += c.texte.size() + 1;
    reponse.changements.clear();
    reponse.changements.reserve(taille);
    reponse.changements += '[';
    for (const auto& c : changements) {
      if (reponse.changements.size() > 1) reponse.changements += ',';
      reponse.changements += c.texte;
    }
    reponse.changements += ']';
    reponse.nombre = changements.size();
    const auto change = [&](std::string_view cle) {
      const auto revision = valeur_meta(connexion, cle);
      return revision > depuis && revision <= reponse.revision;
    };
    reponse.comptes = change(cle_revision_comptes);
    reponse.structure = change(cle_revision_structure);
  });
  if (!lu) return erreur(lu.message());
  return reponse;
}

}  // namespace zumrel::core
