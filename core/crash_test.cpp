// A writer killed at random moments never loses a save it reported, never
// leaves a damaged file, and never breaks the journal's chain.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/records.hpp"
#include "tests/support/dossier_temporaire.hpp"

namespace zumrel::core {
namespace {

// Child: saves records forever, writing each identifier to the pipe once its save has returned.
[[noreturn]] void ecrire_sans_fin(const std::filesystem::path& fichier, int tube, int tour) {
  auto ouvert = Registres::ouvrir(fichier, Catalogue::embarque(), sources_systeme());
  if (!ouvert) _exit(3);
  auto& store = *ouvert.valeur();
  for (long n = 0;; ++n) {
    // Appended piece by piece: GCC 12 at -O3 reports a bogus overlap (-Wrestrict) for "t" + std::string.
    std::string id = "t";
    id.append(std::to_string(tour)).append("-").append(std::to_string(n));
    const nlohmann::ordered_json valeurs = {{"id", id}, {"statut", "Accomplie"}, {"fideles_presents", n}};
    if (!store.enregistrer_fiche("prieres_quotidiennes", valeurs, "proprietaire", false)) _exit(4);
    const std::string ligne = id + "\n";
    if (write(tube, ligne.data(), ligne.size()) != static_cast<ssize_t>(ligne.size())) _exit(5);
  }
}

std::string lire_tout(int tube) {
  std::string texte;
  char tampon[4096];
  for (ssize_t lu; (lu = read(tube, tampon, sizeof tampon)) > 0;) texte.append(tampon, static_cast<std::size_t>(lu));
  return texte;
}

TEST(ArretBrutal, EveryReportedSaveSurvivesAKillAndTheFileStaysSound) {
  test::DossierTemporaire dossier;
  const auto fichier = dossier.chemin() / nom_fichier_base;
  std::mt19937 hasard(20261213);
  std::set<std::string> rapportees;
  constexpr int tours = 25;
  for (int tour = 0; tour < tours; ++tour) {
    int tube[2];
    ASSERT_EQ(pipe(tube), 0);
    const pid_t enfant = fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
      close(tube[0]);
      ecrire_sans_fin(fichier, tube[1], tour);
    }
    close(tube[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 120)(hasard)));
    kill(enfant, SIGKILL);
    int etat = 0;
    waitpid(enfant, &etat, 0);
    ASSERT_TRUE(WIFSIGNALED(etat)) << "l'écrivain s'est arrêté seul, code " << WEXITSTATUS(etat);
    const std::string lignes = lire_tout(tube[0]);
    close(tube[0]);
    for (std::size_t debut = 0, fin; (fin = lignes.find('\n', debut)) != std::string::npos; debut = fin + 1) {
      rapportees.insert(lignes.substr(debut, fin - debut));
    }

    auto store = Registres::ouvrir(fichier, Catalogue::embarque(), sources_systeme());
    ASSERT_TRUE(store.ok()) << store.message();
    auto integrite = store.valeur()->connexion().preparer("PRAGMA integrity_check");
    ASSERT_TRUE(integrite.pas());
    EXPECT_EQ(integrite.texte(0), "ok") << "tour " << tour;
    const auto fiches = nlohmann::json::parse(store.valeur()->lire_table("prieres_quotidiennes").valeur());
    std::set<std::string> presentes;
    for (const auto& fiche : fiches) presentes.insert(fiche["id"].get<std::string>());
    for (const auto& id : rapportees) ASSERT_TRUE(presentes.count(id)) << id << " perdue au tour " << tour;
    const auto verification = store.valeur()->verifier_journal().valeur();
    EXPECT_TRUE(verification.intacte) << "tour " << tour;
    EXPECT_EQ(verification.nombre, static_cast<std::int64_t>(presentes.size()));
  }
  EXPECT_GT(rapportees.size(), static_cast<std::size_t>(tours));
}

}  // namespace
}  // namespace zumrel::core
