#include "core/formation.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/entrees.hpp"
#include "core/transaction_registres.hpp"

namespace zumrel::core {

namespace {

using nlohmann::ordered_json;

// The correct option of each of the five questions, the same for every module (their texts differ).
constexpr int bonnes_reponses[] = {0, 1, 1, 0, 1};

std::string en_majuscules(std::string texte) {
  for (auto& c : texte) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return texte;
}

// The answers' own mark, or DemandeRefusee when they are not five options of 0 to 2.
ResultatEvaluation noter(const ordered_json& reponses) {
  if (!reponses.is_array() || reponses.size() != std::size(bonnes_reponses)) {
    throw DemandeRefusee(message_evaluation_incomplete);
  }
  ResultatEvaluation evaluation;
  for (std::size_t i = 0; i < reponses.size(); ++i) {
    if (!reponses[i].is_number_integer() || reponses[i].get<int>() < 0 || reponses[i].get<int>() > 2) {
      throw DemandeRefusee(message_evaluation_incomplete);
    }
    if (reponses[i].get<int>() == bonnes_reponses[i]) ++evaluation.bonnes;
  }
  evaluation.score = points_par_question * evaluation.bonnes;
  return evaluation;
}

}  // namespace

Resultat<ordered_json> lire_formation(Registres& registres, std::string_view apprenant) {
  ordered_json resultats = ordered_json::array();
  const auto lu = registres.en_lecture([&](DansLaTransaction& t) {
    auto lecture = t.connexion().preparer(
        "SELECT donnees FROM formation WHERE json_extract(donnees, '$.apprenant_id') = ? "
        "ORDER BY json_extract(donnees, '$.module_id')");
    lecture.lier(1, apprenant);
    while (lecture.pas()) resultats.push_back(ordered_json::parse(lecture.vue_texte(0)));
  });
  if (!lu) return erreur(lu.message());
  return resultats;
}

Resultat<ResultatEvaluation> corriger_evaluation(Registres& registres, std::string_view apprenant,
                                                 std::string_view module_id, const ordered_json& reponses,
                                                 std::string_view aujourdhui) {
  ResultatEvaluation evaluation;
  const auto fait = registres.en_transaction([&](DansLaTransaction& t) {
    const auto& modules = t.catalogue().modules();
    if (std::none_of(modules.begin(), modules.end(), [&](const ModuleCatalogue& m) { return m.id == module_id; })) {
      throw DemandeRefusee("Module inconnu : " + nom_affichable(module_id) + ".");
    }
    evaluation = noter(reponses);
    const std::string id = std::string(apprenant) + "::" + std::string(module_id);
    auto lecture = t.connexion().preparer("SELECT donnees FROM formation WHERE id = ?");
    lecture.lier(1, id);
    const ordered_json avant = lecture.pas() ? ordered_json::parse(lecture.vue_texte(0)) : ordered_json::object();
    const int note_avant = avant.contains("note") && avant["note"].is_number_integer() ? avant["note"].get<int>() : 0;
    const int note = std::max(note_avant, evaluation.score);
    std::string reference = texte_ou_vide(avant, "reference");
    if (reference.empty()) {
      const auto ms = millisecondes_depuis_iso(t.sources().maintenant_iso()).value_or(0);
      std::string chiffres = std::to_string(ms % 10000);
      chiffres.insert(0, 4 - chiffres.size(), '0');
      reference = "CERT-MNR-" + en_majuscules(std::string(module_id)) + "-" + chiffres;
    }
    ordered_json resultat = {
        {"id", id}, {"apprenant_id", apprenant}, {"module_id", module_id},
        {"etat", note >= note_de_reussite ? "reussi" : "en_cours"}, {"note", note},
    };
    for (const char* date : {"date_reussite", "date_delivrance"}) {
      const std::string gardee = texte_ou_vide(avant, date);
      if (!gardee.empty()) resultat[date] = gardee;
      else if (note >= note_de_reussite) resultat[date] = aujourdhui;
    }
    resultat["reference"] = reference;
    t.connexion()
        .preparer("INSERT OR REPLACE INTO formation (id, donnees) VALUES (?, ?)")
        .lier(1, id)
        .lier(2, resultat.dump())
        .executer();
    evaluation.resultat = std::move(resultat);
  });
  if (!fait) return erreur(fait.message());
  return evaluation;
}

}  // namespace zumrel::core
