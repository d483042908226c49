#include "host/commands.hpp"

#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zumrel::host {
namespace {

using json = nlohmann::ordered_json;

struct RegistreDeTest {
  RegistreCommandes registre;
  int executions = 0;

  RegistreDeTest() {
    registre.enregistrer({"enregistrer",
                          {{"nom", TypeArgument::texte}, {"ouvrir", TypeArgument::booleen}, {"port", TypeArgument::port}},
                          Execution::immediate,
                          [this](const json& a) -> ResultatCommande {
                            ++executions;
                            return std::optional<std::string>(a.at("nom").get<std::string>());
                          }});
  }
};

TEST(RegistreCommandes, ASecondRegistrationOfANameIsAnError) {
  RegistreDeTest t;
  EXPECT_THROW(t.registre.enregistrer({"enregistrer", {}, Execution::immediate, {}}), std::logic_error);
}

TEST(RegistreCommandes, RefusesBadArgumentsBeforeTheCommandRuns) {
  const struct {
    std::string nom;
    json arguments;
    std::string message;
  } cas[] = {
      {"inconnue", json::object(), "Commande inconnue : inconnue."},
      {"enregistrer", json::array(), "Commande enregistrer : les arguments doivent former un objet JSON."},
      {"enregistrer", {{"ouvrir", true}, {"port", 1}}, "Commande enregistrer : argument manquant « nom »."},
      {"enregistrer", {{"nom", nullptr}, {"ouvrir", true}, {"port", 1}},
       "Commande enregistrer : argument manquant « nom »."},
      {"enregistrer", {{"nom", 3}, {"ouvrir", true}, {"port", 1}},
       "Commande enregistrer : l'argument « nom » doit être un texte."},
      {"enregistrer", {{"nom", "a"}, {"ouvrir", "oui"}, {"port", 1}},
       "Commande enregistrer : l'argument « ouvrir » doit être un booléen (true ou false)."},
      {"enregistrer", {{"nom", "a"}, {"ouvrir", true}, {"port", 65536}},
       "Commande enregistrer : l'argument « port » doit être un numéro de port (entier de 0 à 65535)."},
      {"enregistrer", {{"nom", "a"}, {"ouvrir", true}, {"port", -1}},
       "Commande enregistrer : l'argument « port » doit être un numéro de port (entier de 0 à 65535)."},
      {"enregistrer", {{"nom", "a"}, {"ouvrir", true}, {"port", 80.5}},
       "Commande enregistrer : l'argument « port » doit être un numéro de port (entier de 0 à 65535)."},
  };
  RegistreDeTest t;
  for (const auto& c : cas) {
    const auto prete = t.registre.preparer(c.nom, c.arguments);
    ASSERT_FALSE(prete.ok()) << c.arguments.dump();
    EXPECT_EQ(prete.message(), c.message);
  }
  EXPECT_EQ(t.executions, 0);
}

TEST(RegistreCommandes, RunsACommandWhoseArgumentsMatchItsSchema) {
  RegistreDeTest t;
  const json arguments = {{"nom", "reçu"}, {"ouvrir", false}, {"port", 47820}, {"en_plus", "ignoré"}};
  const auto prete = t.registre.preparer("enregistrer", arguments);
  ASSERT_TRUE(prete.ok()) << prete.message();
  const auto resultat = executer_commande(*prete.valeur(), arguments);
  ASSERT_TRUE(resultat.ok());
  EXPECT_EQ(resultat.valeur(), "reçu");
  EXPECT_EQ(t.executions, 1);
}

TEST(RegistreCommandes, AnExceptionInsideACommandBecomesAFrenchFailure) {
  const Commande commande{"casse", {}, Execution::immediate, [](const json&) -> ResultatCommande {
                            throw std::runtime_error("disque plein");
                          }};
  const auto resultat = executer_commande(commande, json::object());
  ASSERT_FALSE(resultat.ok());
  EXPECT_EQ(resultat.message(), "Erreur interne pendant casse : disque plein");
}

// A call whose "donnees" argument is `niveaux` arrays deep (the arguments object is level 1).
std::string appel_imbrique(int niveaux) {
  return R"({"commande":"enregistrer","arguments":{"donnees":)" + std::string(niveaux, '[') + "1" +
         std::string(niveaux, ']') + "}}";
}

TEST(LectureAppel, ReadsTheCommandNameAndLeavesTheArgumentsAsSent) {
  const auto appel = lire_appel(R"({"commande":"enregistrer","arguments":{"nom":"reçu","port":47820}})");
  ASSERT_TRUE(appel.ok()) << appel.message();
  EXPECT_EQ(appel.valeur().at("commande"), "enregistrer");
  EXPECT_EQ(appel.valeur().at("arguments").dump(), R"({"nom":"reçu","port":47820})");
}

TEST(LectureAppel, ArgumentsNestedDeeperThanTheLimitAreRefusedInFrench) {
  const std::string trop_profond = "Appel natif refusé : les arguments dépassent 64 niveaux d'imbrication.";
  const struct {
    int niveaux;
    bool accepte;
  } cas[] = {
      {profondeur_maximale_arguments - 1, true},  // with the arguments object: level 64
      {profondeur_maximale_arguments, false},
      {1000, false},
      {40000, false},
      {1000000, false},  // a stack-breaking depth for any recursive reader
  };
  for (const auto& c : cas) {
    const auto appel = lire_appel(appel_imbrique(c.niveaux));
    EXPECT_EQ(appel.ok(), c.accepte) << c.niveaux;
    if (!c.accepte) {
      EXPECT_EQ(appel.message(), trop_profond) << c.niveaux;
    }
  }
  // Objects count as arrays do, wherever they sit in the call.
  std::string objets = R"({"commande":"enregistrer","arguments":)";
  for (int i = 0; i < 70; ++i) objets += R"({"a":)";
  objets += "1" + std::string(71, '}');
  EXPECT_EQ(lire_appel(objets).message(), trop_profond);
}

TEST(LectureAppel, TextThatIsNotACallIsRefused) {
  for (const std::string texte : {"", "[1]", "\"texte\"", R"({"arguments":{}})", R"({"commande":3})", "{\"commande\":"}) {
    const auto appel = lire_appel(texte);
    ASSERT_FALSE(appel.ok()) << texte;
    EXPECT_EQ(appel.message(), "Appel natif mal formé.") << texte;
  }
}

}  // namespace
}  // namespace zumrel::host
