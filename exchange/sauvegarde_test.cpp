/*
 * Exercises the backup envelope end to end: encryption, the JSON text, the two readers and
 * decryption, with the stored fixtures as the outside reference. Fixed salts and IVs come from a
 * small byte generator so that results repeat, while one test uses fresh random ones to show that
 * two exports differ. Damaged files are made by turning an envelope's text into a JSON tree,
 * altering a member and sending the new text through reading and decryption, as a restore would.
 * Tests that are not about the default iteration count write 1000 into the file where speed
 * matters, since the derivation follows the file's own number.
 */
#include "exchange/sauvegarde.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace zumrel::exchange {
namespace {

using nlohmann::ordered_json;

// The fixtures are encrypted under this exact text, so changing a character breaks both fixture
// tests. Its accent and emoji take several bytes in UTF-8, which makes the tests depend on how the
// phrase is encoded.
const std::string phrase = "Sadaqa 2026 : Mosquée Al-Nour 🕌";

// Read in binary so that the bytes compare exactly. The opening is not checked: a file that cannot
// be read gives an empty string, and the test then fails on the comparison or the decryption.
std::string lire_fixture(const char* nom) {
  std::ifstream fichier(std::string(ZUMREL_RACINE) + "/tests/fixtures/sauvegarde/" + nom, std::ios::binary);
  return {std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
}

// Repeatable bytes for salts and IVs, wrapped to 0..255 by the mask. For suite(16, 31, 11) they
// begin 11, 42, 73, and at index 8 the sum 8 * 31 + 11 = 259 becomes 3.
std::vector<unsigned char> suite(std::size_t longueur, unsigned pas, unsigned depart) {
  std::vector<unsigned char> octets(longueur);
  for (std::size_t i = 0; i < longueur; ++i) octets[i] = static_cast<unsigned char>((i * pas + depart) & 0xFF);
  return octets;
}

// A file's text as a tree, for the tests that alter its members.
ordered_json en_arbre(const Enveloppe& enveloppe) { return ordered_json::parse(texte_enveloppe(enveloppe)); }

// Reads a file's text and decrypts it, as a restore does.
Resultat<std::string> dechiffrer_texte(const std::string& texte, std::string_view phrase_saisie) {
  // A failure to read and a failure to decrypt both come out as this function's error, so callers
  // can compare one message whatever the stage that refused the file.
  const auto enveloppe = lire_enveloppe(texte);
  if (!enveloppe) return erreur(enveloppe.message());
  return dechiffrer_sauvegarde(enveloppe.valeur(), phrase_saisie);
}

TEST(Sauvegarde, AFileWrittenByWebCryptoDecryptsToItsContent) {
  const auto contenu = dechiffrer_texte(lire_fixture("webcrypto.zumrel.json"), phrase);
  ASSERT_TRUE(contenu) << contenu.message();
  EXPECT_EQ(contenu.valeur(), lire_fixture("contenu.json"));
}

// tests/fixtures/sauvegarde/application.zumrel.json is what this build writes for the
// content with this salt and IV; the TypeScript tests decrypt it with WebCrypto.
TEST(Sauvegarde, TheApplicationWritesTheReferenceFileByteForByte) {
  // With salt and IV fixed, the same content and phrase give the same ciphertext, so a mismatch
  // points to the derivation, the encryption or the text layout.
  const auto enveloppe =
      chiffrer_sauvegarde_avec(lire_fixture("contenu.json"), phrase, suite(16, 31, 11), suite(12, 13, 5));
  ASSERT_TRUE(enveloppe) << enveloppe.message();
  const auto attendu = lire_fixture("application.zumrel.json");
  EXPECT_EQ(texte_enveloppe(enveloppe.valeur()), attendu);
}

TEST(Sauvegarde, TwoExportsDifferInSaltIvAndDataAndBothDecrypt) {
  const std::string contenu = R"({"application":"com.zumrel.minaret_app","caisse_mosquee":[]})";
  const auto a = chiffrer_sauvegarde(contenu, "phrase secrète");
  const auto b = chiffrer_sauvegarde(contenu, "phrase secrète");
  ASSERT_TRUE(a && b);
  const auto arbre_a = en_arbre(a.valeur());
  const auto arbre_b = en_arbre(b.valeur());
  std::vector<std::string> membres;
  for (const auto& [cle, valeur] : arbre_a.items()) membres.push_back(cle);
  // ordered_json keeps the members in the order they were read, so this compares the order in the
  // text as well as the names.
  EXPECT_EQ(membres, (std::vector<std::string>{"version", "algorithme", "kdf", "iterations", "sel", "iv", "donnees"}));
  EXPECT_EQ(texte_enveloppe(a.valeur()), arbre_a.dump(2));
  EXPECT_EQ(arbre_a["sel"].size(), 16u);
  EXPECT_EQ(arbre_a["iv"].size(), 12u);
  // GCM adds no padding: the ciphertext is as long as the content, and the tag accounts for the
  // other 16 bytes.
  EXPECT_EQ(arbre_a["donnees"].size(), contenu.size() + 16);
  for (const char* membre : {"sel", "iv", "donnees"}) EXPECT_NE(arbre_a[membre], arbre_b[membre]) << membre;
  EXPECT_EQ(dechiffrer_texte(texte_enveloppe(a.valeur()), "phrase secrète").valeur(), contenu);
  EXPECT_EQ(dechiffrer_texte(texte_enveloppe(b.valeur()), "phrase secrète").valeur(), contenu);
}

TEST(Sauvegarde, APassphraseUnderSixCharactersIsRefused) {
  EXPECT_EQ(chiffrer_sauvegarde("{}", "12345").message(), "La phrase de sauvegarde doit contenir au moins 6 caractères.");
  EXPECT_EQ(chiffrer_sauvegarde("{}", "ééééé").message(), message_phrase_trop_courte);  // 10 bytes, 5 characters
  // Twelve bytes but six characters: the smallest accepted length, one character more than the
  // refused phrase above.
  EXPECT_TRUE(chiffrer_sauvegarde("{}", "éééééé"));
  EXPECT_EQ(longueur_phrase("🕌🕌🕌"), 6u);  // as the page counts: two units each
}

TEST(Sauvegarde, AMissingOrZeroIterationCountMeans600000) {
  // Encrypted with the default count, so the text decrypts after the member is altered only if the
  // reader falls back to that same count. Another fallback would derive another key and the tag
  // would not match.
  auto enveloppe = en_arbre(chiffrer_sauvegarde_avec("{\"a\":1}", "phrase secrète", suite(16, 3, 1), suite(12, 5, 2)).valeur());
  enveloppe.erase("iterations");
  EXPECT_EQ(dechiffrer_texte(enveloppe.dump(2), "phrase secrète").valeur(), "{\"a\":1}");
  enveloppe["iterations"] = 0;
  EXPECT_EQ(dechiffrer_texte(enveloppe.dump(), "phrase secrète").valeur(), "{\"a\":1}");
  enveloppe["iterations"] = nullptr;
  EXPECT_EQ(dechiffrer_texte(enveloppe.dump(), "phrase secrète").valeur(), "{\"a\":1}");
}

TEST(Sauvegarde, TheQuickReaderReadsTheFilesWeWriteAndLeavesAnythingElseToTheGeneralOne) {
  // 1000 differs from the default on purpose: a reader that missed the member and kept 600000
  // would be caught by the iterations check.
  const auto enveloppe =
      chiffrer_sauvegarde_avec("{\"a\":1}", "phrase secrète", suite(16, 3, 1), suite(12, 5, 2), 1000).valeur();
  // Both layouts must be read by the quick reader: indented by two spaces, and compact with no
  // spaces at all.
  for (const std::string& texte : {texte_enveloppe(enveloppe), en_arbre(enveloppe).dump()}) {
    const auto lue = lire_enveloppe_rapide(texte);
    ASSERT_TRUE(lue);
    EXPECT_EQ(lue->iterations, 1000u);
    EXPECT_EQ(lue->sel, enveloppe.sel);
    EXPECT_EQ(lue->iv, enveloppe.iv);
    EXPECT_EQ(lue->donnees, enveloppe.donnees);
  }
  // Some of these are valid JSON, such as the accented string or the nested object. The quick
  // reader gives nothing for them too, which means "not sure" and leaves the verdict to the
  // general reader.
  for (const char* texte : {R"({"iv":[1.5]})", R"({"iv":[01]})", R"({"iv":[256]})", R"({"iv":[1,]})", R"({"v":"\u00e9"})",
                            R"({"v":"é"})", R"({"v":{"a":1}})", R"({"v":-1})", R"({"iterations":-1})", R"({"sel":[1]} x)",
                            R"({"sel":[1]}})", R"([1])", ""}) {
    EXPECT_FALSE(lire_enveloppe_rapide(texte)) << texte;
  }
}

TEST(Sauvegarde, EveryBadFileGivesTheOneFrenchMessage) {
  // Few iterations keep the table quick; the file says how many.
  const auto bonne =
      en_arbre(chiffrer_sauvegarde_avec("{\"a\":1}", "phrase secrète", suite(16, 3, 1), suite(12, 5, 2), 1000).valeur());
  // Shows that the unaltered file decrypts, so that a refusal in the table below comes from the
  // alteration.
  ASSERT_EQ(dechiffrer_texte(bonne.dump(2), "phrase secrète").valeur(), "{\"a\":1}");
  // Other members, at any depth, are not read.
  auto augmentee = bonne;
  // The nested "sel" holds text. If a reader took it for the envelope's own salt, the file would
  // no longer decrypt.
  augmentee["commentaire"] = {{"sel", "x"}, {"liste", {1.5, "a", nullptr}}};
  EXPECT_EQ(dechiffrer_texte(augmentee.dump(), "phrase secrète").valeur(), "{\"a\":1}");
  // Works on a copy, so alterations do not add up from one row to the next.
  const auto avec = [&](auto modifier) {
    auto e = bonne;
    modifier(e);
    return e;
  };
  // Rows fail at different stages: a wrong type or range while reading, a changed byte at the tag
  // check. The "% 256" turns 255 into 0, keeping the altered byte valid so that it reaches the tag
  // check. The count of 4,000,000,000 still fits a 32-bit unsigned number, so it has to be refused
  // for its size and not for overflowing.
  const std::vector<std::pair<const char*, ordered_json>> cas = {
      {"un octet des données changé", avec([](auto& e) { e["donnees"][0] = (e["donnees"][0].template get<int>() + 1) % 256; })},
      {"l'étiquette changée", avec([](auto& e) { e["donnees"].back() = (e["donnees"].back().template get<int>() + 1) % 256; })},
      {"des données coupées", avec([](auto& e) { e["donnees"].erase(e["donnees"].size() - 1); })},
      {"moins de 16 octets", avec([](auto& e) { e["donnees"] = ordered_json::array({1, 2, 3}); })},
      {"un sel au-delà de 255", avec([](auto& e) { e["sel"][3] = 256; })},
      {"un IV négatif", avec([](auto& e) { e["iv"][0] = -1; })},
      {"un octet décimal", avec([](auto& e) { e["donnees"][1] = 1.5; })},
      {"un sel en texte", avec([](auto& e) { e["sel"] = "0102"; })},
      {"sans données", avec([](auto& e) { e.erase("donnees"); })},
      {"un IV vide", avec([](auto& e) { e["iv"] = ordered_json::array(); })},
      {"des itérations en texte", avec([](auto& e) { e["iterations"] = "600000"; })},
      {"des itérations démesurées", avec([](auto& e) { e["iterations"] = 4'000'000'000LL; })},
      {"un octet dans un tableau", avec([](auto& e) { e["donnees"][2] = ordered_json::array({7}); })},
      {"des itérations en tableau", avec([](auto& e) { e["iterations"] = ordered_json::array({600000}); })},
      {"un tableau au lieu d'un objet", ordered_json::array({1, 2})},
  };
  for (const auto& [nom, enveloppe] : cas) {
    EXPECT_EQ(dechiffrer_texte(enveloppe.dump(2), "phrase secrète").message(), message_sauvegarde_invalide) << nom;
  }
  const std::string texte = bonne.dump(2);
  // Cut in the middle, followed by a stray character, not JSON, and empty. The size is printed on
  // failure because the text itself is long.
  for (const std::string& abime : {texte.substr(0, texte.size() / 2), texte + "x", std::string("Bonjour"), std::string()}) {
    EXPECT_EQ(dechiffrer_texte(abime, "phrase secrète").message(), message_sauvegarde_invalide) << abime.size();
  }
  // One missing accent changes the phrase's bytes, hence the key, and the tag check fails.
  EXPECT_EQ(dechiffrer_texte(texte, "phrase secrete").message(), message_sauvegarde_invalide);
}

}  // namespace
}  // namespace zumrel::exchange
