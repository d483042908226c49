#include "core/sqlite.hpp"

#include <gtest/gtest.h>

#include "tests/support/dossier_temporaire.hpp"

namespace zumrel::core {
namespace {

struct BaseDeRequetes {
  test::DossierTemporaire dossier;
  Connexion connexion{dossier.chemin() / "requetes.sqlite3"};

  BaseDeRequetes() {
    connexion.executer("CREATE TABLE t(n INTEGER); INSERT INTO t VALUES (1), (2), (3);");
  }
};

// A statement kept for its next use comes back as new: from the first row, with nothing bound.
TEST(RequetesGardees, AStatementLeftMidwayComesBackFromTheStartWithNothingBound) {
  BaseDeRequetes b;
  const char* sql = "SELECT n, ?1 FROM t ORDER BY n";
  {
    auto requete = b.connexion.preparer(sql);
    requete.lier(1, std::int64_t{7});
    ASSERT_TRUE(requete.pas());
    ASSERT_TRUE(requete.pas());
    EXPECT_EQ(requete.entier(0), 2);
  }
  auto requete = b.connexion.preparer(sql);
  ASSERT_TRUE(requete.pas());
  EXPECT_EQ(requete.entier(0), 1);
  EXPECT_TRUE(requete.est_nul(1));
  // A statement left midway would keep its read open: only the one in use is.
  int en_cours = 0;
  for (auto* s = sqlite3_next_stmt(b.connexion.brut(), nullptr); s != nullptr; s = sqlite3_next_stmt(b.connexion.brut(), s)) {
    en_cours += sqlite3_stmt_busy(s) != 0 ? 1 : 0;
  }
  EXPECT_EQ(en_cours, 1);
}

// Two uses of one text at once, one inside the other, each have their own statement.
TEST(RequetesGardees, TheSameTextUsedTwiceAtOnceGivesTwoStatements) {
  BaseDeRequetes b;
  const char* sql = "SELECT n FROM t ORDER BY n";
  auto dehors = b.connexion.preparer(sql);
  std::vector<std::int64_t> paires;
  while (dehors.pas()) {
    auto dedans = b.connexion.preparer(sql);
    while (dedans.pas()) paires.push_back(dehors.entier(0) * 10 + dedans.entier(0));
  }
  EXPECT_EQ(paires, (std::vector<std::int64_t>{11, 12, 13, 21, 22, 23, 31, 32, 33}));
}

}  // namespace
}  // namespace zumrel::core
