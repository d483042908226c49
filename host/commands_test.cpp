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

}  // namespace
}  // namespace zumrel::host
