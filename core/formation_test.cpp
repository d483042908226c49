#include "core/formation.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "core/entrees.hpp"
#include "tests/support/store_essai.hpp"

namespace zumrel::core {
namespace {

using nlohmann::ordered_json;
using test::charger_exemples;
using test::prieres;
using test::StoreDeTest;

// Five answers of which the first `bonnes` are right (the right options are 0, 1, 1, 0, 1).
ordered_json reponses(int bonnes) {
  const int justes[] = {0, 1, 1, 0, 1};
  ordered_json liste = ordered_json::array();
  for (int i = 0; i < 5; ++i) liste.push_back(i < bonnes ? justes[i] : (justes[i] + 1) % 3);
  return liste;
}

TEST(Evaluation, FourPointsAnAnswerAndThePassAtFourteen) {
  const struct {
    int bonnes;
    int note;
    const char* etat;
  } cas[] = {{0, 0, "en_cours"}, {1, 4, "en_cours"}, {3, 12, "en_cours"}, {4, 16, "reussi"}, {5, 20, "reussi"}};
  for (const auto& c : cas) {
    StoreDeTest t;
    const auto evaluation = core::corriger_evaluation(*t.store, "Awa Diallo", "module3", reponses(c.bonnes), "05/12/2026");
    ASSERT_TRUE(evaluation) << evaluation.message();
    const auto& r = evaluation.valeur().resultat;
    EXPECT_EQ(evaluation.valeur().bonnes, c.bonnes);
    EXPECT_EQ(evaluation.valeur().score, c.note);
    EXPECT_EQ(r["id"], "Awa Diallo::module3");
    EXPECT_EQ(r["note"], c.note) << c.bonnes;
    EXPECT_EQ(r["etat"], c.etat) << c.bonnes;
    EXPECT_EQ(r.contains("date_reussite"), c.note >= 14) << c.bonnes;
    EXPECT_EQ(r.contains("date_delivrance"), c.note >= 14) << c.bonnes;
    EXPECT_TRUE(std::regex_match(r["reference"].get<std::string>(), std::regex("CERT-MNR-MODULE3-[0-9]{4}")));
  }
}

TEST(Evaluation, TheBestMarkTheFirstReferenceAndTheFirstDatesAreKept) {
  StoreDeTest t;
  const auto echec = core::corriger_evaluation(*t.store, "Awa Diallo", "module2", reponses(2), "01/12/2026").valeur();
  const auto reference = echec.resultat["reference"];
  EXPECT_FALSE(echec.resultat.contains("date_reussite"));
  const auto reussite = core::corriger_evaluation(*t.store, "Awa Diallo", "module2", reponses(5), "03/12/2026").valeur();
  const auto rechute = core::corriger_evaluation(*t.store, "Awa Diallo", "module2", reponses(2), "09/12/2026").valeur();
  EXPECT_EQ(rechute.score, 8);
  EXPECT_EQ(rechute.resultat, (ordered_json{{"id", "Awa Diallo::module2"}, {"apprenant_id", "Awa Diallo"}, {"module_id", "module2"},
                                            {"etat", "reussi"}, {"note", 20}, {"date_reussite", "03/12/2026"},
                                            {"date_delivrance", "03/12/2026"}, {"reference", reference}}));
  EXPECT_EQ(reussite.resultat["reference"], reference);
  // Stored once per learner and module; another learner's results stay apart.
  ASSERT_TRUE(core::corriger_evaluation(*t.store, "Moussa Traoré", "module2", reponses(4), "09/12/2026"));
  const auto lus = core::lire_formation(*t.store, "Awa Diallo").valeur();
  ASSERT_EQ(lus.size(), 1u);
  EXPECT_EQ(lus[0], rechute.resultat);
}

TEST(Evaluation, AnIncompleteEvaluationOrAnUnknownModuleIsRefusedAndWritesNothing) {
  StoreDeTest t;
  ordered_json quatre = reponses(4);
  quatre.erase(4);
  ordered_json hors_choix = reponses(4);
  hors_choix[2] = 3;
  ordered_json sans_reponse = reponses(4);
  sans_reponse[0] = nullptr;
  for (const auto& [module, liste, message] : std::vector<std::tuple<std::string, ordered_json, std::string>>{
           {"module1", quatre, "Répondez à l'ensemble des 5 questions avant de valider votre évaluation."},
           {"module1", hors_choix, "Répondez à l'ensemble des 5 questions avant de valider votre évaluation."},
           {"module1", sans_reponse, "Répondez à l'ensemble des 5 questions avant de valider votre évaluation."},
           {"module9", reponses(5), "Module inconnu : module9."},
       }) {
    const auto refus = core::corriger_evaluation(*t.store, "Awa Diallo", module, liste, "05/12/2026");
    ASSERT_FALSE(refus) << module;
    EXPECT_EQ(refus.message(), message);
  }
  EXPECT_TRUE(core::lire_formation(*t.store, "Awa Diallo").valeur().empty());
}

}  // namespace
}  // namespace zumrel::core
