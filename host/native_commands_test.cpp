/*
 * Runs the host commands through the real registry with fake services in place of the desktop.
 * Each test builds its own HoteDeTest, sets the answer or failure it wants, calls a command by
 * name, then checks the reply and often what the fakes recorded. Links, prints and folder choices
 * are only noted in vectors, while saved files are really written under the temporary profile.
 */
#include "host/native_commands.hpp"

#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/dossier_temporaire.hpp"

namespace zumrel::host {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The host's commands over a temporary USERPROFILE, recording what would have
// been handed to the system's default programs.
struct HoteDeTest {
  test::DossierTemporaire profil;
  // Targets in the order they were opened; a failed opening adds nothing.
  std::vector<std::string> ouverts;
  // While set, every opening fails with this text.
  std::optional<std::string> echec_ouverture;
  // Each entry is the HTML and whether landscape was asked.
  std::vector<std::pair<std::string, bool>> imprimes;
  std::optional<std::string> echec_impression;
  std::optional<std::string> dossier_choisi;  // what the folder chooser answers; nothing: cancelled
  // Title and starting folder of each request, noted even when the answer is a cancellation.
  std::vector<std::pair<std::string, std::string>> choix_ouverts;
  RegistreCommandes registre;

  // The fakes capture this, so a copied or moved fixture would keep a registry tied to the old
  // object.
  HoteDeTest() {
    ServicesHote services;
    services.lire_variable = [this](const char* nom) -> std::optional<std::string> {
      // string_view compares the characters; comparing the two char pointers would compare
      // addresses. Any other variable reads as unset.
      if (std::string_view(nom) == "USERPROFILE") return profil.chemin().string();
      return std::nullopt;
    };
    services.dossiers_systeme = {"", "", profil.chemin() / "tmp"};
    services.ouvrir_externe = [this](const std::string& cible) -> Resultat<void> {
      if (echec_ouverture) return erreur(*echec_ouverture);
      ouverts.push_back(cible);
      return {};
    };
    services.maintenant_ms = [] { return std::uint64_t{1'780'000'000'000}; };
    services.imprimer_html = [this](const std::string& html, bool paysage) -> Resultat<void> {
      if (echec_impression) return erreur(*echec_impression);
      imprimes.emplace_back(html, paysage);
      return {};
    };
    // Reads dossier_choisi at call time, so a test can change the answer between two calls.
    services.choisir_dossier = [this](const std::string& titre, const std::string& depart) {
      choix_ouverts.emplace_back(titre, depart);
      return dossier_choisi;
    };
    // Has to come last: registration copies the services, and a callback set afterwards would not
    // reach the commands.
    enregistrer_commandes_hote(registre, services);
  }

  // Runs the command on the test's own thread, whatever its declared Execution, so the result is
  // ready on return. A refusal by the registry and an error from the handler come back in the same
  // form.
  ResultatCommande appeler(const std::string& nom, const json& arguments) {
    const auto prete = registre.preparer(nom, arguments);
    if (!prete) return erreur(prete.message());
    return executer_commande(*prete.valeur(), arguments);
  }
};

TEST(CommandesHote, RegistersExactlyTheCommandsOfThisBuild) {
  HoteDeTest hote;
  // Compares the whole list, so adding or removing a command must be matched here. The names are
  // expected alphabetically, not in registration order: imprimer_document_html is registered last
  // but stands third.
  EXPECT_EQ(hote.registre.noms(),
            (std::vector<std::string>{"choisir_dossier", "enregistrer_fichier_local", "imprimer_document_html",
                                      "ouvrir_url_externe"}));
}

TEST(CommandesHote, TheFolderChooserAnswersTheFolderOrNothingWhenCancelled) {
  HoteDeTest hote;
  hote.dossier_choisi = "/media/imam/CLÉ USB";
  const json demande = {{"titre", "Dossier des sauvegardes automatiques"}, {"depart", "/home/imam/Documents"}};
  EXPECT_EQ(*hote.appeler("choisir_dossier", demande).valeur(), R"({"dossier":"/media/imam/CL\u00c9 USB"})");
  hote.dossier_choisi.reset();
  // The same request after a cancellation: still a valid reply, with null for the folder.
  EXPECT_EQ(*hote.appeler("choisir_dossier", demande).valeur(), R"({"dossier":null})");
  EXPECT_EQ(hote.choix_ouverts.size(), 2u);
  EXPECT_EQ(hote.choix_ouverts[0], std::make_pair(std::string("Dossier des sauvegardes automatiques"),
                                                  std::string("/home/imam/Documents")));
}

TEST(CommandesHote, PrintingHandsTheWholePageAndItsOrientationToThePrinter) {
  HoteDeTest hote;
  const std::string page = "<!DOCTYPE html><html lang=\"fr\"><body>Reçu &amp; quittance</body></html>";
  const auto resultat = hote.appeler("imprimer_document_html", {{"html", page}, {"paysage", true}});
  ASSERT_TRUE(resultat.ok()) << resultat.message();
  // The accent and the &amp; entity must arrive unchanged, in a single print request.
  EXPECT_EQ(hote.imprimes, (std::vector<std::pair<std::string, bool>>{{page, true}}));
}

TEST(CommandesHote, APrintThatCannotStartIsReportedInFrench) {
  HoteDeTest hote;
  hote.echec_impression = "la fenêtre n'est pas ouverte";
  const auto resultat = hote.appeler("imprimer_document_html", {{"html", "<p>x</p>"}, {"paysage", false}});
  ASSERT_FALSE(resultat.ok());
  // The handler's prefix followed by the service's own reason.
  EXPECT_EQ(resultat.message(), "Impression impossible : la fenêtre n'est pas ouverte");
  EXPECT_TRUE(hote.imprimes.empty());
}

TEST(CommandesHote, PrintingIsRefusedWithoutAnOrientation) {
  HoteDeTest hote;
  // paysage is left out: the call must fail before the printer is reached, not fall back to
  // portrait.
  EXPECT_FALSE(hote.appeler("imprimer_document_html", {{"html", "<p>x</p>"}}).ok());
  EXPECT_TRUE(hote.imprimes.empty());
}

TEST(CommandesHote, SavingWritesIntoDocumentsAndOpensTheFileWhenAsked) {
  HoteDeTest hote;
  const auto resultat = hote.appeler("enregistrer_fichier_local", {{"dossierApp", "ZUMREL Minaret Pro"},
                                                                   {"nomFichier", "reçu 12/2026.pdf"},
                                                                   {"contenuBase64", "SGVsbG8="},
                                                                   {"ouvrirApres", true}});
  ASSERT_TRUE(resultat.ok()) << resultat.message();
  // The ç and the slash each become one underscore, so "reçu 12/2026.pdf" gives "re_u 12_2026.pdf"
  // and the slash creates no subfolder. Spaces, digits and the dot stay.
  const fs::path attendu = hote.profil.chemin() / "Documents" / "ZUMREL Minaret Pro" / "re_u 12_2026.pdf";
  EXPECT_EQ(resultat.valeur(), attendu.string());
  std::ifstream fichier(attendu, std::ios::binary);
  // "SGVsbG8=" is eight characters with one of padding, which decode to the five bytes of "Hello".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fichier), {}), "Hello");
  // One opening, with the very path the command returned.
  EXPECT_EQ(hote.ouverts, std::vector<std::string>{attendu.string()});
}

TEST(CommandesHote, ASavedLauncherIsNeverHandedToItsDefaultProgram) {
  HoteDeTest hote;
  const auto resultat = hote.appeler("enregistrer_fichier_local", {{"dossierApp", "Z"},
                                                                   {"nomFichier", "facture.desktop"},
                                                                   {"contenuBase64", "QQ=="},
                                                                   {"ouvrirApres", true}});
  ASSERT_TRUE(resultat.ok()) << resultat.message();
  // ouvrirApres was true and the save succeeded, yet the .desktop file must not reach the opener.
  EXPECT_TRUE(hote.ouverts.empty());
}

TEST(CommandesHote, ASaveSucceedsEvenWhenOpeningTheFileFails) {
  HoteDeTest hote;
  hote.echec_ouverture = "aucun programme associé";
  const auto resultat = hote.appeler("enregistrer_fichier_local", {{"dossierApp", "Z"},
                                                                   {"nomFichier", "a.csv"},
                                                                   {"contenuBase64", "QQ=="},
                                                                   {"ouvrirApres", true}});
  // The file is already written when the opening fails, so the command still reports success.
  EXPECT_TRUE(resultat.ok());
}

TEST(CommandesHote, OpensOnlyAllowedLinksAndReportsALaunchFailure) {
  HoteDeTest hote;
  const auto refuse = hote.appeler("ouvrir_url_externe", {{"url", "https://example.org/"}});
  ASSERT_FALSE(refuse.ok());
  EXPECT_EQ(refuse.message(), message_url_refusee);
  // The refusal comes from the handler's own check, before the opener is called.
  EXPECT_TRUE(hote.ouverts.empty());

  const auto ouvert = hote.appeler("ouvrir_url_externe", {{"url", "https://wa.me/242061234567"}});
  ASSERT_TRUE(ouvert.ok());
  // Success without a text: the optional is empty.
  EXPECT_FALSE(ouvert.valeur().has_value());
  EXPECT_EQ(hote.ouverts, std::vector<std::string>{"https://wa.me/242061234567"});

  hote.echec_ouverture = "aucun navigateur";
  // The link has to be an allowed one, or the call would stop at the refusal and never reach the
  // failing launch.
  const auto echec = hote.appeler("ouvrir_url_externe", {{"url", "https://zumrel.com/aide"}});
  ASSERT_FALSE(echec.ok());
  EXPECT_EQ(echec.message(), "Ouverture externe impossible : aucun navigateur");
}

}  // namespace
}  // namespace zumrel::host
