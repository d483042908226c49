// The store's costs beside the raw SQLite and SHA-256 cost of the same work on
// the same machine: saving 10 000 records one transaction each, reading a
// 10 000-record table, verifying a 100 000-entry journal. The journal's
// verification should stay within twice a raw ordered scan plus SHA-256.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/donnees_bench.hpp"
#include "core/records.hpp"

namespace {

using namespace zumrel::core;
namespace fs = std::filesystem;
using zumrel::bench::dossier_bench;

constexpr int fiches = 10'000;
constexpr int entrees_journal = 100'000;


nlohmann::ordered_json valeurs_fiche(int n) {
  return {{"reference_recu", "REC-2026-" + std::to_string(1000 + n % 9000)},
          {"date_collecte", "27/11/2026"},
          {"donateur_fidele", "M. Ibrahim Mabiala"},
          {"telephone", "+242 06 512 34 56"},
          {"nature_collecte", "Collecte du vendredi"},
          {"mode_paiement", "MTN Mobile Money"},
          {"montant_attendu", 25000},
          {"montant_verse", 20000},
          {"reste_a_payer", 5000},
          {"statut", "Versement partiel"},
          {"observations", "Affecté aux travaux de la salle d'ablutions, témoins : le trésorier et l'imam."}};
}

std::unique_ptr<Registres> ouvrir(const fs::path& dossier) {
  return Registres::ouvrir(dossier / nom_fichier_base, Catalogue::embarque(), sources_systeme()).valeur();
}

void EnregistrerFiches(benchmark::State& etat) {
  for (auto _ : etat) {
    etat.PauseTiming();
    auto store = ouvrir(dossier_bench("enregistrer"));
    etat.ResumeTiming();
    for (int n = 0; n < fiches; ++n) {
      if (!store->enregistrer_fiche("collectes_mosquee", valeurs_fiche(n), "proprietaire", false)) {
        etat.SkipWithError("échec d'enregistrement");
      }
    }
  }
}
BENCHMARK(EnregistrerFiches)->Unit(benchmark::kMillisecond)->Iterations(2);

// Edits of the 10 000 records saved first, one transaction each: as before, laid over the stored
// record whatever its version, and as the forms now write them, from the version the person
// started from (compared with the stored one in the same transaction). The check should cost
// under a tenth of the plain save.
template <bool controle>
void ModifierFiches(benchmark::State& etat) {
  for (auto _ : etat) {
    etat.PauseTiming();
    auto store = ouvrir(dossier_bench(controle ? "modifier-controle" : "modifier"));
    std::vector<std::string> ids;
    for (int n = 0; n < fiches; ++n) {
      ids.push_back(store->enregistrer_fiche("collectes_mosquee", valeurs_fiche(n), "proprietaire", false).valeur()["id"]);
    }
    etat.ResumeTiming();
    for (int n = 0; n < fiches; ++n) {
      auto valeurs = valeurs_fiche(n + 1);
      valeurs["id"] = ids[n];
      const bool ecrite = controle
                              ? store->modifier_fiche("collectes_mosquee", valeurs, "proprietaire", false, 1).ok()
                              : store->enregistrer_fiche("collectes_mosquee", valeurs, "proprietaire", false).ok();
      if (!ecrite) etat.SkipWithError("échec d'enregistrement");
    }
  }
}
BENCHMARK(ModifierFiches<false>)->Name("ModifierFichesSansControle")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ModifierFiches<true>)->Name("ModifierFichesDepuisUneVersion")->Unit(benchmark::kMillisecond)->Iterations(2);

// The same number of rows of the same size, one INSERT per transaction, same pragmas.
void SqliteBrutInsertions(benchmark::State& etat) {
  const std::string donnees = valeurs_fiche(0).dump();
  for (auto _ : etat) {
    etat.PauseTiming();
    Connexion connexion(dossier_bench("brut") / "brut.sqlite3");
    connexion.executer("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                       "CREATE TABLE t (id TEXT PRIMARY KEY, donnees TEXT NOT NULL)");
    auto insertion = connexion.preparer("INSERT INTO t (id, donnees) VALUES (?, ?)");
    etat.ResumeTiming();
    for (int n = 0; n < fiches; ++n) {
      Transaction transaction(connexion);
      insertion.lier(1, uuid_v4_aleatoire()).lier(2, donnees).executer();
      transaction.valider();
    }
  }
}
BENCHMARK(SqliteBrutInsertions)->Unit(benchmark::kMillisecond)->Iterations(2);

struct TableRemplie {
  fs::path dossier = dossier_bench("lecture");
  std::unique_ptr<Registres> store = ouvrir(dossier);
  TableRemplie() {
    Transaction transaction(store->connexion());
    auto insertion = store->connexion().preparer("INSERT INTO collectes_mosquee (id, donnees) VALUES (?, ?)");
    for (int n = 0; n < fiches; ++n) {
      auto fiche = valeurs_fiche(n);
      fiche["id"] = uuid_v4_aleatoire();
      insertion.lier(1, fiche["id"].get<std::string>()).lier(2, fiche.dump()).executer();
    }
    transaction.valider();
  }
};

void LireTable(benchmark::State& etat) {
  static TableRemplie table;
  for (auto _ : etat) benchmark::DoNotOptimize(table.store->lire_table("collectes_mosquee").valeur());
}
BENCHMARK(LireTable)->Unit(benchmark::kMillisecond);

void SqliteBrutLecture(benchmark::State& etat) {
  static TableRemplie table;
  for (auto _ : etat) {
    auto lecture = table.store->connexion().preparer("SELECT donnees FROM collectes_mosquee ORDER BY id");
    std::size_t octets = 0;
    while (lecture.pas()) octets += lecture.vue_texte(0).size();
    benchmark::DoNotOptimize(octets);
  }
}
BENCHMARK(SqliteBrutLecture)->Unit(benchmark::kMillisecond);

struct JournalRempli {
  fs::path dossier = dossier_bench("journal");
  std::unique_ptr<Registres> store = ouvrir(dossier);
  JournalRempli() {
    const auto sources = sources_systeme();
    Transaction transaction(store->connexion());
    for (int n = 0; n < entrees_journal; ++n) {
      ajouter_au_journal(store->connexion(), sources, "proprietaire", "MODIFICATION",
                         "collectes_mosquee:" + uuid_v4_aleatoire(), "version=" + std::to_string(n % 7 + 1));
    }
    transaction.valider();
  }
};

void VerifierJournal(benchmark::State& etat) {
  static JournalRempli journal;
  for (auto _ : etat) {
    const auto verification = journal.store->verifier_journal().valeur();
    if (!verification.intacte || verification.nombre != entrees_journal) etat.SkipWithError("journal rompu");
  }
}
BENCHMARK(VerifierJournal)->Unit(benchmark::kMillisecond);

// The floor: the same ordered scan and one SHA-256 per row of the same joined text.
void ParcoursOrdonneEtSha256(benchmark::State& etat) {
  static JournalRempli journal;
  for (auto _ : etat) {
    auto lecture = journal.store->connexion().preparer(
        "SELECT hash_precedent, horodatage, utilisateur, action, cible, details, hash_courant"
        " FROM journal ORDER BY horodatage, seq");
    std::string texte;
    std::size_t egales = 0;
    while (lecture.pas()) {
      texte.clear();
      for (int colonne = 0; colonne < 6; ++colonne) {
        if (colonne > 0) texte += '|';
        texte += lecture.vue_texte(colonne);
      }
      egales += sha256_hex(texte) == lecture.vue_texte(6);
    }
    benchmark::DoNotOptimize(egales);
  }
}
BENCHMARK(ParcoursOrdonneEtSha256)->Unit(benchmark::kMillisecond);

}  // namespace
