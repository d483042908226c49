// Training marks, kept in the store's `formation` table (one row per learner and module):
// the marking of a module's evaluation and the results read back.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "core/resultat.hpp"

namespace zumrel::core {

// One attempt at a module's evaluation: its own answers and mark, and the stored result after it.
struct ResultatEvaluation {
  int bonnes = 0;
  int score = 0;
  nlohmann::ordered_json resultat;
};

inline constexpr int note_de_reussite = 14;
inline constexpr int points_par_question = 4;
inline constexpr const char* message_evaluation_incomplete =
    "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.";

// Training results of one learner (their full name): the stored `formation` records, in module order.
Resultat<nlohmann::ordered_json> lire_formation(Registres& registres, std::string_view apprenant);
// Marks a module's five answers (option indexes 0 to 2) for the learner: 4 points a correct
// answer; the best mark is kept, and the certificate number (at the first attempt) and the
// success and issue dates (at the first pass, `aujourdhui` as JJ/MM/AAAA) never change once set.
Resultat<ResultatEvaluation> corriger_evaluation(Registres& registres, std::string_view apprenant,
                                                 std::string_view module_id, const nlohmann::ordered_json& reponses,
                                                 std::string_view aujourdhui);

}  // namespace zumrel::core
