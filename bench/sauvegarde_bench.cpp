// An encrypted backup of 50 000 records (10 000 per module) and its restore,
// phase by phase, beside the raw cost of the same cryptography on the same bytes
// (PBKDF2-SHA-256 at 600 000 rounds, AES-256-GCM over the content). The target:
// a whole export or restore within 1.5 times the raw cost plus the file write.
//
//   Export  = ContenuDepuisLaBase + ChiffrementComplet + TexteEtEcriture (text made while written)
//   Restore = LectureEnveloppe + DechiffrementComplet + LectureContenu + RemplacementTables
//   Raw     = Pbkdf2Brut + AesGcmBrut (+ EcritureFichier)
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/donnees_bench.hpp"
#include "core/records.hpp"
#include "exchange/contenu_sauvegarde.hpp"
#include "exchange/sauvegarde.hpp"
#include "host/files.hpp"

namespace {

using namespace zumrel;
using nlohmann::ordered_json;
using bench::dossier_bench;
namespace fs = std::filesystem;

constexpr int fiches_par_module = 10'000;
constexpr const char* phrase = "Zakat al-Fitr 2026 !";

// Five registers of years: each module's sample records over and over, each with its own identity.
struct Registres50000 {
  fs::path dossier = dossier_bench("sauvegarde");
  std::unique_ptr<core::Registres> store =
      core::Registres::ouvrir(dossier / core::nom_fichier_base, core::Catalogue::embarque(), core::sources_systeme())
          .valeur();
  std::string contenu;
  exchange::Enveloppe enveloppe;
  std::string texte;

  Registres50000() {
    bench::remplir_registres(*store, fiches_par_module);
    contenu = exchange::contenu_sauvegarde(*store, {{"nomOrganisme", "Mosquée Al-Nour de Moungali"}}).valeur();
    enveloppe = exchange::chiffrer_sauvegarde(contenu, phrase).valeur();
    texte = exchange::texte_enveloppe(enveloppe);
  }
};

Registres50000& registres() {
  static Registres50000 r;
  return r;
}

void compteurs(benchmark::State& etat) {
  etat.counters["contenu_Mo"] = static_cast<double>(registres().contenu.size()) / 1e6;
  etat.counters["fichier_Mo"] = static_cast<double>(registres().texte.size()) / 1e6;
}

// Export, phase by phase.

void ContenuDepuisLaBase(benchmark::State& etat) {
  auto& r = registres();
  for (auto _ : etat) benchmark::DoNotOptimize(exchange::contenu_sauvegarde(*r.store, {{"nomOrganisme", "Al-Nour"}}).valeur());
  compteurs(etat);
}
BENCHMARK(ContenuDepuisLaBase)->Unit(benchmark::kMillisecond)->Iterations(3);

void ChiffrementComplet(benchmark::State& etat) {
  auto& r = registres();
  for (auto _ : etat) benchmark::DoNotOptimize(exchange::chiffrer_sauvegarde(r.contenu, phrase).valeur());
}
BENCHMARK(ChiffrementComplet)->Unit(benchmark::kMillisecond)->Iterations(3);

void TexteEnveloppe(benchmark::State& etat) {
  auto& r = registres();
  for (auto _ : etat) benchmark::DoNotOptimize(exchange::texte_enveloppe(r.enveloppe));
}
BENCHMARK(TexteEnveloppe)->Unit(benchmark::kMillisecond)->Iterations(3);

// The text made and written a megabyte at a time, as the export does.
void TexteEtEcriture(benchmark::State& etat) {
  auto& r = registres();
  const auto dossier = dossier_bench("ecriture");
  for (auto _ : etat) {
    const auto ecrit = host::enregistrer_par_morceaux(
        "ZUMREL Minaret Pro", "mnr-sauvegarde-bench.zumrel.json",
        [&](const std::function<bool(std::string_view)>& ecrire) { return exchange::ecrire_enveloppe(r.enveloppe, ecrire); },
        dossier);
    if (!ecrit) etat.SkipWithError("écriture impossible");
  }
}
BENCHMARK(TexteEtEcriture)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same bytes, already made, written.
void EcritureFichier(benchmark::State& etat) {
  auto& r = registres();
  const auto dossier = dossier_bench("ecriture-brute");
  for (auto _ : etat) {
    if (!host::enregistrer_octets("ZUMREL Minaret Pro", "mnr-sauvegarde-bench.zumrel.json", r.texte, dossier)) {
      etat.SkipWithError("écriture impossible");
    }
  }
}
BENCHMARK(EcritureFichier)->Unit(benchmark::kMillisecond)->Iterations(3);

// Restore, phase by phase.

void LectureEnveloppe(benchmark::State& etat) {
  auto& r = registres();
  for (auto _ : etat) benchmark::DoNotOptimize(exchange::lire_enveloppe(r.texte).valeur());
}
BENCHMARK(LectureEnveloppe)->Unit(benchmark::kMillisecond)->Iterations(3);

// The general reader, which the quick one spares files as we write them.
void LectureEnveloppeGenerale(benchmark::State& etat) {
  auto& r = registres();
  for (auto _ : etat) benchmark::DoNotOptimize(exchange::lire_enveloppe_generale(r.texte).valeur());
}
BENCHMARK(LectureEnveloppeGenerale)->Unit(benchmark::kMillisecond)->Iterations(3);

void DechiffrementComplet(benchmark::State& etat) {
  auto& r = registres();
  for (auto _ : etat) benchmark::DoNotOptimize(exchange::dechiffrer_sauvegarde(r.enveloppe, phrase).valeur());
}
BENCHMARK(DechiffrementComplet)->Unit(benchmark::kMillisecond)->Iterations(3);

void LectureContenu(benchmark::State& etat) {
  auto& r = registres();
  for (auto _ : etat) benchmark::DoNotOptimize(ordered_json::parse(r.contenu));
}
BENCHMARK(LectureContenu)->Unit(benchmark::kMillisecond)->Iterations(3);

void RemplacementTables(benchmark::State& etat) {
  auto& r = registres();
  const auto contenu = ordered_json::parse(r.contenu);
  for (auto _ : etat) {
    const auto bilan = exchange::remplacer_depuis_sauvegarde(*r.store, contenu, "proprietaire");
    if (!bilan || bilan.valeur().lignes != 5 * fiches_par_module) etat.SkipWithError("restauration incomplète");
  }
}
BENCHMARK(RemplacementTables)->Unit(benchmark::kMillisecond)->Iterations(3);

// The raw cryptography over the same bytes.

void Pbkdf2Brut(benchmark::State& etat) {
  const std::vector<unsigned char> sel(16, 7);
  std::vector<unsigned char> cle(32);
  for (auto _ : etat) {
    PKCS5_PBKDF2_HMAC(phrase, static_cast<int>(std::string(phrase).size()), sel.data(), 16, 600'000, EVP_sha256(), 32,
                      cle.data());
    benchmark::DoNotOptimize(cle);
  }
}
BENCHMARK(Pbkdf2Brut)->Unit(benchmark::kMillisecond)->Iterations(3);

void AesGcmBrut(benchmark::State& etat) {
  auto& r = registres();
  const std::vector<unsigned char> cle(32, 1), iv(12, 2);
  std::vector<unsigned char> sortie(r.contenu.size() + 16);
  for (auto _ : etat) {
    EVP_CIPHER_CTX* contexte = EVP_CIPHER_CTX_new();
    int ecrits = 0, fin = 0;
    EVP_EncryptInit_ex(contexte, EVP_aes_256_gcm(), nullptr, cle.data(), iv.data());
    EVP_EncryptUpdate(contexte, sortie.data(), &ecrits, reinterpret_cast<const unsigned char*>(r.contenu.data()),
                      static_cast<int>(r.contenu.size()));
    EVP_EncryptFinal_ex(contexte, sortie.data() + ecrits, &fin);
    EVP_CIPHER_CTX_ctrl(contexte, EVP_CTRL_GCM_GET_TAG, 16, sortie.data() + ecrits + fin);
    EVP_CIPHER_CTX_free(contexte);
    benchmark::DoNotOptimize(sortie);
  }
}
BENCHMARK(AesGcmBrut)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
