/*
 * Pins down the rules for cleaned names, base64 decoding, base folders, saved files and outside
 * links. The tables pair an input with its expected result and print the input when a case fails.
 * Folder choices run against a pretend environment built from a map, so the machine's real
 * variables play no part. The saving tests work in a temporary folder of their own, and several
 * look at the disk afterwards, because a failed save must leave it as it was.
 */
#include "host/files.hpp"

#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "tests/support/dossier_temporaire.hpp"

namespace zumrel::host {
namespace {

namespace fs = std::filesystem;

// The map is captured by value, so the reader stays usable after the caller's temporary map is
// gone. An absent name gives nullopt while a name mapped to "" gives an empty string, which lets a
// test tell "not set" from "set but empty".
LireVariable environnement(std::map<std::string, std::string> variables) {
  return [variables](const char* nom) -> std::optional<std::string> {
    const auto trouvee = variables.find(nom);
    if (trouvee == variables.end()) return std::nullopt;
    return trouvee->second;
  };
}

TEST(NettoyageNomFichier, ReplacesEveryForbiddenCharacterAndFallsBackToTheDefault) {
  // The cases also fix the order of the steps: outer dots go before ".." is looked for.
  // "../secret" becomes ".._secret", then "_secret", and is kept; "..\\..\\evil.exe" becomes
  // "_.._evil.exe", which still holds ".." and gives the default. The Arabic name has four letters
  // of two bytes each and gives four underscores, not eight.
  const struct {
    std::string nom;
    std::string attendu;
  } cas[] = {
      {"reçu 12/2026.pdf", "re_u 12_2026.pdf"},
      {"Fiche-élève_01.pdf", "Fiche-_l_ve_01.pdf"},
      {"..\\..\\evil.exe", "document-zumrel.pdf"},
      {"...", "document-zumrel.pdf"},
      {"", "document-zumrel.pdf"},
      {"a..b.pdf", "document-zumrel.pdf"},
      {".cache.", "cache"},
      {"../secret", "_secret"},
      {"rapport:2026?.csv", "rapport_2026_.csv"},
      {"مسجد.pdf", "____.pdf"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(nettoyer_nom_fichier(c.nom, fichier_par_defaut), c.attendu) << c.nom;
  }
}

TEST(DecodageBase64, StopsAtTheFirstPaddingAndRefusesForeignCharacters) {
  // Padding is optional: "SGVsbG8" carries 42 bits, which make five bytes with two bits left over.
  // What follows the first "=" is not looked at, so the "$" there does no harm. The URL alphabet's
  // "-" and "_" are refused, so a caller holding such text must translate it first.
  const struct {
    std::string entree;
    std::optional<std::string> attendu;
  } cas[] = {
      {"SGVsbG8=", "Hello"},
      {"SGVsbG8", "Hello"},
      {"SGVsbG8=ignored$", "Hello"},
      {"", ""},
      {"4pyT", "\xE2\x9C\x93"},
      {"SGVs$bG8=", std::nullopt},
      {"SGVs bG8=", std::nullopt},
      {"SGVs\nbG8=", std::nullopt},
      {"SGVs-bG8_", std::nullopt},
  };
  for (const auto& c : cas) {
    const auto resultat = decoder_base64(c.entree);
    if (c.attendu) {
      ASSERT_TRUE(resultat.ok()) << c.entree;
      EXPECT_EQ(std::string(resultat.valeur().begin(), resultat.valeur().end()), *c.attendu) << c.entree;
    } else {
      ASSERT_FALSE(resultat.ok()) << c.entree;
      EXPECT_EQ(resultat.message(), "Caractère base64 invalide");
    }
  }
}

TEST(DossierBase, PrefersUserProfileThenLocalAppDataThenSystemFolders) {
  const DossiersSysteme systeme{"/maison/Documents", "/maison/.local/share", "/tmp"};
  const DossiersSysteme sans_documents{"", "", "/tmp"};
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"USERPROFILE", "/u"}, {"LOCALAPPDATA", "/l"}}), systeme),
            fs::path("/u/Documents"));
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"LOCALAPPDATA", "/l"}}), systeme), fs::path("/l"));
  // A variable that is set but empty counts as absent; otherwise the base would become the
  // relative path "Documents".
  EXPECT_EQ(dossier_base_enregistrement(environnement({{"USERPROFILE", ""}}), systeme),
            fs::path("/maison/Documents"));
  EXPECT_EQ(dossier_base_enregistrement(environnement({}), sans_documents), fs::path("/tmp"));

  EXPECT_EQ(dossier_donnees_locales(environnement({{"LOCALAPPDATA", "/l"}}), systeme), fs::path("/l"));
  EXPECT_EQ(dossier_donnees_locales(environnement({}), systeme), fs::path("/maison/.local/share"));
  EXPECT_EQ(dossier_donnees_locales(environnement({}), sans_documents), fs::path("/tmp"));
}

TEST(EnregistrementFichier, WritesTheDecodedBytesUnderTheCleanedNames) {
  test::DossierTemporaire base;
  const auto chemin = enregistrer_fichier({"ZUMREL Minaret Pro", "reçu 12/2026.pdf", "SGVsbG8="}, base.chemin());
  ASSERT_TRUE(chemin.ok()) << chemin.message();
  EXPECT_EQ(chemin.valeur(), base.chemin() / "ZUMREL Minaret Pro" / "re_u 12_2026.pdf");
  EXPECT_EQ(test::lire_fichier(chemin.valeur()), "Hello");
  // Only the file itself is left behind, no temporary copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(base.chemin() / "ZUMREL Minaret Pro"), fs::directory_iterator()), 1);
}

TEST(EnregistrementFichier, ReplacesAnExistingFileAndUsesTheDefaultNames) {
  test::DossierTemporaire base;
  ASSERT_TRUE(enregistrer_fichier({"", "..", "QQ=="}, base.chemin()).ok());
  // "///" cleans to "___", which is neither empty nor holds "..", so it is kept as a folder name,
  // whereas the "" of the first save falls back to "ZUMREL". "QQ==" decodes to "A" and "Qg==" to
  // "B".
  const auto chemin = enregistrer_fichier({"///", "...", "Qg=="}, base.chemin());
  ASSERT_TRUE(chemin.ok()) << chemin.message();
  EXPECT_EQ(chemin.valeur(), base.chemin() / "___" / "document-zumrel.pdf");
  EXPECT_EQ(test::lire_fichier(base.chemin() / "ZUMREL" / "document-zumrel.pdf"), "A");
  EXPECT_EQ(test::lire_fichier(chemin.valeur()), "B");
}

TEST(EnregistrementFichier, LongNamesAreShortenedKeepingTheirExtension) {
  test::DossierTemporaire base;
  // The lengths lie above the limit of 200. For 230 the name is 226 letters plus ".pdf" and comes
  // back as 196 letters plus ".pdf"; the folder has no extension to keep, so it is simply cut to
  // 200 letters.
  for (const std::size_t longueur : {230u, 255u, 400u}) {
    const std::string nom = std::string(longueur - 4, 'a') + ".pdf";
    const auto chemin = enregistrer_fichier({std::string(longueur, 'D'), nom, "QQ=="}, base.chemin());
    ASSERT_TRUE(chemin.ok()) << longueur << " : " << chemin.message();
    EXPECT_EQ(chemin.valeur().filename(), std::string(longueur_max_nom - 4, 'a') + ".pdf");
    EXPECT_EQ(chemin.valeur().parent_path().filename(), std::string(longueur_max_nom, 'D'));
    EXPECT_EQ(test::lire_fichier(chemin.valeur()), "A");
  }
}

TEST(EnregistrementFichier, OnlyTheKindsTheApplicationWritesOpenAfterSaving) {
  // Case is ignored and only the last extension counts: "mnr-sauvegarde-1.zumrel.json" passes as
  // JSON, while "recu.pdf.desktop" is refused despite the ".pdf" inside it.
  for (const auto& [nom, permis] : std::vector<std::pair<std::string, bool>>{
           {"recu.pdf", true}, {"liste.CSV", true}, {"mnr-sauvegarde-1.zumrel.json", true}, {"logo.png", true},
           {"photo.JPG", true}, {"photo.jpeg", true}, {"cachet.webp", true}, {"lanceur.desktop", false},
           {"script.sh", false}, {"page.html", false}, {"sans-extension", false}, {"recu.pdf.desktop", false}}) {
    EXPECT_EQ(ouverture_apres_enregistrement_permise(fs::path("/d") / nom), permis) << nom;
  }
}

TEST(EnregistrementFichier, InvalidContentCreatesNeitherFolderNorFile) {
  test::DossierTemporaire base;
  const auto chemin = enregistrer_fichier({"ZUMREL Minaret Pro", "a.pdf", "$"}, base.chemin());
  ASSERT_FALSE(chemin.ok());
  EXPECT_EQ(chemin.message(), "Caractère base64 invalide");
  EXPECT_TRUE(fs::is_empty(base.chemin()));
}

TEST(EnregistrementFichier, ReportsAFolderThatCannotBeCreated) {
  test::DossierTemporaire base;
  // An ordinary file stands where the base folder should be, so no folder "X" can be created under
  // it.
  std::ofstream(base.chemin() / "occupe") << "un fichier, pas un dossier";
  const auto chemin = enregistrer_fichier({"X", "a.pdf", "QQ=="}, base.chemin() / "occupe");
  ASSERT_FALSE(chemin.ok());
  EXPECT_EQ(chemin.message(), "Création dossier impossible : un fichier porte déjà le nom du dossier");
}

TEST(EnregistrementFichier, ReportsAFileThatCannotBeWrittenAndKeepsWhatWasThere) {
  test::DossierTemporaire base;
  // A folder that is not empty already bears the target's name, so the file cannot take its place.
  // The final count of one entry shows that the temporary file was removed as well.
  fs::create_directories(base.chemin() / "X" / "a.pdf" / "dedans");
  const auto chemin = enregistrer_fichier({"X", "a.pdf", "QQ=="}, base.chemin());
  ASSERT_FALSE(chemin.ok());
  EXPECT_EQ(chemin.message(), "Écriture fichier impossible : un dossier porte déjà ce nom");
  EXPECT_TRUE(fs::exists(base.chemin() / "X" / "a.pdf" / "dedans"));
  EXPECT_EQ(std::distance(fs::directory_iterator(base.chemin() / "X"), fs::directory_iterator()), 1);
}

TEST(LiensExternes, OnlyWhatsAppAndTheMakersPagesAreAllowed) {
  const struct {
    std::string url;
    bool permis;
  } cas[] = {
      {"https://wa.me/242061234567?text=Bonjour", true},
      {"https://zumrel.com/", true},
      {"https://zumrel.com/aide/minaret", true},
      {"http://wa.me/242061234567", false},
      {"https://wa.me.evil.example/", false},
      {"https://zumrel.com.evil.example/", false},
      {"https://zumrel.com", false},
      {"https://www.zumrel.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://WA.ME/1", false},
      {"https://wa.me/?text=Salam%20%C3%A0%20tous%20%E2%9C%93%0A*Re%C3%A7u*", true},
      {"https://wa.me/123\nhttps://evil.example/", false},
      {"https://wa.me/123\r\nhttps://evil.example/", false},
      {"https://wa.me/123 https://evil.example/", false},
      {"https://wa.me/123\thttps://evil.example/", false},
      {std::string("https://wa.me/123\0evil", 22), false},
      {"https://wa.me/123\x7F", false},
      {"https://wa.me/\\evil.example", false},
      {"https://wa.me/r\xC3\xA9u", false},
      {"https://wa.me/?text=50%", false},
      {"https://wa.me/?text=%G1", false},
      {"https://zumrel.com/aide\"onmouseover", false},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(url_externe_autorisee(c.url, "https://zumrel.com", "https://wa.me/"), c.permis) << c.url;
  }
}

}  // namespace
}  // namespace zumrel::host
