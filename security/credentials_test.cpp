#include "security/credentials.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zumrel::security {
namespace {

TEST(EmpreinteIdentifiant, MatchesTheSharedVectors) {
  std::ifstream fichier(std::string(ZUMREL_RACINE) + "/tests/fixtures/pbkdf2_sha256.json");
  const auto vecteurs = nlohmann::json::parse(fichier);
  ASSERT_GE(vecteurs.size(), 4u);
  for (const auto& v : vecteurs) {
    const auto empreinte = hacher_identifiant(v["secret"].get<std::string>(), v["sel_hex"].get<std::string>(),
                                              v["iterations"].get<unsigned>());
    ASSERT_TRUE(empreinte.ok());
    EXPECT_EQ(empreinte.valeur(), v["hash_hex"].get<std::string>()) << v["secret"];
  }
}

TEST(EmpreinteIdentifiant, RefusesASaltThatIsNotHexadecimal) {
  for (const char* sel : {"0", "zz112233445566778899aabbccddeeff", "00 1"}) {
    const auto empreinte = hacher_identifiant("123456", sel, 1000);
    ASSERT_FALSE(empreinte.ok()) << sel;
    EXPECT_EQ(empreinte.message(), "Sel de compte invalide.");
  }
}

TEST(EmpreinteIdentifiant, TheSamePinUnderTwoSaltsGivesTwoHashes) {
  const auto sel_a = nouveau_sel_hex();
  const auto sel_b = nouveau_sel_hex();
  EXPECT_EQ(sel_a.size(), 32u);
  EXPECT_EQ(sel_a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(sel_a, sel_b);
  EXPECT_NE(hacher_identifiant("123456", sel_a, 1000).valeur(), hacher_identifiant("123456", sel_b, 1000).valeur());
}

TEST(EmpreinteIdentifiant, ComparisonNeedsEveryByte) {
  EXPECT_TRUE(empreintes_egales("ab12", "ab12"));
  EXPECT_FALSE(empreintes_egales("ab12", "ab13"));
  EXPECT_FALSE(empreintes_egales("ab12", "ab1"));
  EXPECT_FALSE(empreintes_egales("", "a"));
}

}  // namespace
}  // namespace zumrel::security
