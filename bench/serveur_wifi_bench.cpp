// The LAN server on 127.0.0.1 over a database of 10 000 records (2 000 per module),
// each figure beside its floor:
//   InstantaneComplet (a phone's whole snapshot; InstantaneDepuisLaBase, its reading of the
//   records) and InstantaneInchange (the same phone,
//   nothing changed: 304) beside EcritureBruteSocket (the same bytes written to a socket
//   by a server that has them ready);
//   ChangementAllerRetour (one change sent and answered, one phone) beside
//   EcritureFicheBrute (the same record write in the store, no network);
//   ChangementsVingtTelephones: 20 phones sending changes at once, requests per second and
//   the 99th-percentile answer time;
//   InstantaneCompletGzip: the first load on the wire when the phone takes gzip (goal 1.5 MB);
//   FluxVingtTelephones: 20 phones each keeping a waiting request of the changes feed while
//   the owner's store changes one record a second for 60 s: bytes received per phone per
//   change beside the record's own size (goal: 2 KB plus the record), the time from the
//   commit to each phone holding the change (goal: 95th percentile within 1 s), and the
//   server's CPU time per change beside the record write's own (the floor).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/donnees_bench.hpp"
#include "core/records.hpp"
#include "lan/serveur_wifi.hpp"
#include "tests/support/client_tcp.hpp"

namespace {

using namespace zumrel;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr int fiches_servies_par_module = 2'000;
// The number of accounts, tokens and client threads alike, so a phone's number from 0 to 19 is
// always a valid index into jetons.
constexpr int telephones = 20;

// Wall-clock time, given to the server as its clock. The durations measured further down use
// steady_clock, which a change of the system's time cannot disturb.
long long maintenant_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Members are destroyed in reverse order, so the server goes before the store and the mutex that
// its callback uses. That callback holds `this`, so the object must stay where it was built.
struct ServeurAvec10000 {
  fs::path dossier = bench::dossier_bench("serveur-wifi");
  // Guards the store once the server runs: the server reaches it under this lock, and a benchmark
  // that calls the store directly must take it too.
  std::mutex verrou;
  std::unique_ptr<core::Registres> store;
  std::unique_ptr<lan::ServeurWifi> serveur;
  std::uint16_t port = 0;
  std::vector<std::string> jetons;
  std::string instantane;  // a whole answer, for the floor

  // The order matters: records and accounts go in while no server can read them, the logins need
  // the accounts, and the snapshot needs the first token.
  ServeurAvec10000() {
    store = core::Registres::ouvrir(dossier / core::nom_fichier_base, core::Catalogue::embarque(), core::sources_systeme())
                .valeur();
    {
      bench::remplir_registres(*store, fiches_servies_par_module);
      core::Transaction transaction(store->connexion());
      for (int i = 0; i < telephones; ++i) {
        // The logins below send these same values, tel0 to tel19 with "pin", so the two loops must
        // change together.
        const ordered_json compte = {{"id", "c-" + std::to_string(i)}, {"identifiant", "tel" + std::to_string(i)},
                                     {"role", "gestionnaire"}, {"sel_hex", "5e1"}, {"pin_hash_hex", "pin"},
                                     {"actif", true}, {"premier_acces", false}};
        store->connexion().preparer("INSERT INTO comptes (id, donnees) VALUES (?, ?)")
            .lier(1, compte["id"].get<std::string>())
            .lier(2, compte.dump())
            .executer();
      }
      transaction.valider();
    }
    // The first callback keeps the lock for as long as the work given to it runs. The second has
    // nothing to offer for any name, as the benchmarks only call the /api/wifi routes.
    serveur = std::make_unique<lan::ServeurWifi>(lan::ConfigurationServeur{
        [this](const std::function<void(Resultat<core::Registres*>)>& travail) {
          std::lock_guard garde(verrou);
          travail(store.get());
        },
        [](std::string_view) -> std::optional<std::string_view> { return std::nullopt; }, maintenant_ms, "ZUMREL",
        "2.1.0"});
    // The port is read from the answer rather than assumed to be the 47900 asked for.
    port = serveur->demarrer(47900).valeur()["port"].get<std::uint16_t>();
    for (int i = 0; i < telephones; ++i) {
      const std::string corps = ordered_json{{"identifiant", "tel" + std::to_string(i)}, {"pin_hash_hex", "pin"}}.dump();
      const auto reponse = test::analyser_reponse(test::echanger(port, poster("/api/wifi/login", corps, "")));
      jetons.push_back(ordered_json::parse(reponse.corps)["token"]);
    }
    // Taken once, headers included, and not refreshed when later benchmarks write records.
    instantane = test::echanger(port, lire_instantane(jetons[0], ""));
  }

  // Content-Length must count bytes, which size() does: an accented letter in UTF-8 counts for
  // two. A login has no token yet and passes an empty one.
  static std::string poster(const std::string& cible, const std::string& corps, const std::string& jeton) {
    return "POST " + cible + " HTTP/1.1\r\nAuthorization: Bearer " + jeton +
           "\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
  }

  // An empty tag leaves If-None-Match out and so asks for the whole snapshot. The last line break
  // closes the headers in both cases.
  static std::string lire_instantane(const std::string& jeton, const std::string& etiquette) {
    return "GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer " + jeton + "\r\n" +
           (etiquette.empty() ? "" : "If-None-Match: " + etiquette + "\r\n") + "\r\n";
  }

  // Phone 3 with number 12 gives record "bench-3-12" and operation "op-bench-3-12". A caller must
  // never repeat a number for the same phone, or the request would repeat an earlier operation
  // instead of adding a record.
  std::string changement(int telephone, long long numero) const {
    const std::string id = "bench-" + std::to_string(telephone) + "-" + std::to_string(numero);
    return poster("/api/wifi/mutate",
                  ordered_json{{"op_uuid", "op-" + id}, {"type", "upsert"}, {"table", "prieres_quotidiennes"},
                               {"record", {{"id", id}, {"observations", "Relevé du téléphone " + id}}}}
                      .dump(),
                  jetons[static_cast<std::size_t>(telephone)]);
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so filling the
// database is not measured. All share this one instance, and what one writes stays there for the
// next.
ServeurAvec10000& serveur() {
  static ServeurAvec10000 s;
  return s;
}

void InstantaneComplet(benchmark::State& etat) {
  auto& s = serveur();
  std::size_t octets = 0;
  for (auto _ : etat) {
    const auto reponse = test::echanger(s.port, ServeurAvec10000::lire_instantane(s.jetons[0], ""));
    // Only the status line is looked at, so parsing the large answer does not weigh on the
    // measured time.
    if (!reponse.starts_with("HTTP/1.1 200")) etat.SkipWithError("instantané refusé");
    octets = reponse.size();
  }
  etat.counters["reponse_Mo"] = static_cast<double>(octets) / 1e6;
}
BENCHMARK(InstantaneComplet)->Unit(benchmark::kMillisecond)->Iterations(20);

// Its first phase: the shared records read from the database, as text.
void InstantaneDepuisLaBase(benchmark::State& etat) {
  auto& s = serveur();
  for (auto _ : etat) {
    // The server is running over the same store, so this direct read takes the lock as the
    // server's own work does.
    std::lock_guard garde(s.verrou);
    benchmark::DoNotOptimize(s.store->tables_partagees().valeur());
  }
}
BENCHMARK(InstantaneDepuisLaBase)->Unit(benchmark::kMillisecond)->Iterations(20);

void InstantaneInchange(benchmark::State& etat) {
  auto& s = serveur();
  // This tag dates from the construction, so it is current only while no record has changed. The
  // benchmarks that write are registered after this one for it to get its 304.
  const auto etiquette = test::analyser_reponse(s.instantane).entete("ETag");
  std::size_t octets = 0;
  for (auto _ : etat) {
    const auto reponse = test::echanger(s.port, ServeurAvec10000::lire_instantane(s.jetons[0], etiquette));
    if (!reponse.starts_with("HTTP/1.1 304")) etat.SkipWithError("pas de 304");
    octets = reponse.size();
  }
  etat.counters["reponse_octets"] = static_cast<double>(octets);
}
BENCHMARK(InstantaneInchange)->Unit(benchmark::kMillisecond)->Iterations(200);

// The floor: a listener that writes the snapshot's bytes, ready made, to each connection.
void EcritureBruteSocket(benchmark::State& etat) {
  auto& s = serveur();
  // The lambda returns the string by value, so the floor includes one copy of the snapshot per
  // connection.
  lan::Ecoute brute([&](const lan::RequeteHttp&, const std::string&) { return s.instantane; });
  const auto port = brute.demarrer(47950).valeur();
  for (auto _ : etat) benchmark::DoNotOptimize(test::echanger(port, "GET / HTTP/1.1\r\n\r\n"));
  etat.counters["reponse_Mo"] = static_cast<double>(s.instantane.size()) / 1e6;
}
BENCHMARK(EcritureBruteSocket)->Unit(benchmark::kMillisecond)->Iterations(20);

void ChangementAllerRetour(benchmark::State& etat) {
  auto& s = serveur();
  // Static, so that a second run of the benchmark goes on from the last number instead of sending
  // the same identities again.
  static long long numero = 0;
  for (auto _ : etat) {
    const auto reponse = test::echanger(s.port, s.changement(0, ++numero));
    if (!reponse.starts_with("HTTP/1.1 200")) etat.SkipWithError("changement refusé");
  }
  etat.counters["par_seconde"] = benchmark::Counter(static_cast<double>(etat.iterations()), benchmark::Counter::kIsRate);
}
// The thread mostly waits on the socket, so the rate must be taken over elapsed time: over its CPU
// time it would come out far too high.
BENCHMARK(ChangementAllerRetour)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

// The floor: the same record written by the store, journal included, without the network.
void EcritureFicheBrute(benchmark::State& etat) {
  auto& s = serveur();
  static long long numero = 0;
  for (auto _ : etat) {
    // The "brute-" prefix keeps these records apart from the "bench-" ones sent over the network,
    // so each write adds a new record.
    const std::string id = "brute-" + std::to_string(++numero);
    std::lock_guard garde(s.verrou);
    benchmark::DoNotOptimize(
        s.store->enregistrer_fiche("prieres_quotidiennes", {{"id", id}, {"observations", "Relevé du téléphone " + id}},
                                   "tel0", false));
  }
  etat.counters["par_seconde"] = benchmark::Counter(static_cast<double>(etat.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EcritureFicheBrute)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

// 20 phones, 50 changes each, all at once: requests per second and answer times.
void ChangementsVingtTelephones(benchmark::State& etat) {
  auto& s = serveur();
  // Shared by the 20 threads, so it is atomic and each change gets its own number. Starting at a
  // million keeps phone 0 clear of the numbers ChangementAllerRetour counts from 1.
  static std::atomic<long long> serie{1'000'000};
  std::vector<double> durees_ms;
  for (auto _ : etat) {
    // One list per phone, all created beforehand, lets each thread add its times without a lock.
    // They are read only after the joins.
    std::vector<std::vector<double>> par_telephone(telephones);
    std::vector<std::thread> fils;
    for (int t = 0; t < telephones; ++t) {
      // The phone number is captured by value because the loop goes on changing t while the
      // threads run.
      fils.emplace_back([&, t] {
        for (int n = 0; n < 50; ++n) {
          const auto debut = std::chrono::steady_clock::now();
          const auto reponse = test::echanger(s.port, s.changement(t, ++serie));
          par_telephone[static_cast<std::size_t>(t)].push_back(
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count());
          if (!reponse.starts_with("HTTP/1.1 200")) etat.SkipWithError("changement refusé");
        }
      });
    }
    for (auto& fil : fils) fil.join();
    for (const auto& d : par_telephone) durees_ms.insert(durees_ms.end(), d.begin(), d.end());
  }
  // The percentiles are read by rank, hence the sort. Three rounds of 20 × 50 give 3,000 times:
  // the median is at index 1,500 and the 99th percentile at index 2,970.
  std::sort(durees_ms.begin(), durees_ms.end());
  etat.counters["requetes_par_s"] =
      benchmark::Counter(static_cast<double>(durees_ms.size()), benchmark::Counter::kIsRate);
  etat.counters["mediane_ms"] = durees_ms[durees_ms.size() / 2];
  etat.counters["p99_ms"] = durees_ms[durees_ms.size() * 99 / 100];
}
BENCHMARK(ChangementsVingtTelephones)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void InstantaneCompletGzip(benchmark::State& etat) {
  auto& s = serveur();
  // Written out here because lire_instantane sends no Accept-Encoding.
  const std::string requete = "GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer " + s.jetons[0] +
                              "\r\nAccept-Encoding: gzip, deflate\r\n\r\n";
  std::size_t octets = 0;
  for (auto _ : etat) {
    const auto reponse = test::echanger(s.port, requete);
    if (reponse.find("Content-Encoding: gzip") == std::string::npos) etat.SkipWithError("réponse non compressée");
    octets = reponse.size();
  }
  // The answer is measured as received, still compressed and with its headers. The goal is only
  // shown beside it: exceeding it fails nothing.
  etat.counters["sur_le_fil_Mo"] = static_cast<double>(octets) / 1e6;
  etat.counters["sans_gzip_Mo"] = static_cast<double>(s.instantane.size()) / 1e6;
  etat.counters["objectif_Mo"] = 1.5;
}
BENCHMARK(InstantaneCompletGzip)->Unit(benchmark::kMillisecond)->Iterations(20);

// With the thread clock, both readings of a difference must come from the same thread. Time spent
// asleep or waiting on a socket does not count.
double temps_cpu_s(clockid_t horloge) {
  timespec t{};
  clock_gettime(horloge, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system time of all the process's threads together. Phones, owner and server share one
// process, so the server's part can only be found by subtraction.
double temps_cpu_processus_s() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto secondes = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secondes(usage.ru_utime) + secondes(usage.ru_stime);
}

// 20 phones on the feed, the owner changing one record a second for 60 s.
void FluxVingtTelephones(benchmark::State& etat) {
  using Horloge = std::chrono::steady_clock;
  auto& s = serveur();
  constexpr int changements = 60;
  struct Telephone {
    std::vector<std::pair<std::int64_t, Horloge::time_point>> recus;  // revision reached, when
    std::size_t octets = 0;
    std::size_t reponses = 0;
    double cpu_s = 0;
  };
  for (auto _ : etat) {
    // Read before any phone starts, so that each asks for what follows this revision: no change of
    // the run is missed and no older record is counted.
    std::int64_t depart = 0;
    {
      std::lock_guard garde(s.verrou);
      depart = s.store->revision_donnees().valeur();
    }
    std::atomic<bool> fin{false};
    // Sized once and never grown, since each thread keeps a reference to its own element.
    std::vector<Telephone> telephones_(telephones);
    std::vector<std::thread> fils;
    const double cpu_avant = temps_cpu_processus_s();
    for (int t = 0; t < telephones; ++t) {
      fils.emplace_back([&, t] {
        auto& tel = telephones_[static_cast<std::size_t>(t)];
        std::int64_t revision = depart;
        const double cpu_debut = temps_cpu_s(CLOCK_THREAD_CPUTIME_ID);
        while (!fin) {
          const auto brute = test::echanger(s.port, "GET /api/wifi/changes?since=" + std::to_string(revision) +
                                                        "&attendre=25 HTTP/1.1\r\nAuthorization: Bearer " +
                                                        s.jetons[static_cast<std::size_t>(t)] +
                                                        "\r\nAccept-Encoding: gzip\r\n\r\n");
          // Noted before decompressing and parsing, so the delay leaves out the phone's own work
          // on the answer.
          const auto arrivee = Horloge::now();
          const auto reponse = test::analyser_reponse(brute);
          // A phone that gets anything but 200 stops for good. What it then misses shows as
          // changements_recus falling below changements_attendus.
          if (reponse.code != 200) break;
          const auto corps = ordered_json::parse(
              reponse.entete("Content-Encoding") == "gzip" ? test::decompresser_gzip(reponse.corps) : reponse.corps);
          revision = corps["revision"].get<std::int64_t>();
          // A wait that ended with no change still updates the revision, but counts neither as
          // bytes nor as a reception.
          if (!corps["changements"].empty()) {
            tel.octets += brute.size();
            ++tel.reponses;
            tel.recus.emplace_back(revision, arrivee);
          }
        }
        tel.cpu_s = temps_cpu_s(CLOCK_THREAD_CPUTIME_ID) - cpu_debut;
      });
    }
    // The owner's window: one record a second, each commit's data version and instant noted.
    std::vector<std::pair<std::int64_t, Horloge::time_point>> validations;
    double cpu_proprietaire = 0;
    std::size_t taille_fiche = 0;
    // Leaves the phones time to have their first request waiting before the first commit.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int n = 0; n < changements; ++n) {
      // Set before the write, so the write is part of the second: one of 20 ms leaves 980 ms of
      // sleep.
      const auto prochaine = Horloge::now() + std::chrono::seconds(1);
      const double debut = temps_cpu_s(CLOCK_THREAD_CPUTIME_ID);
      {
        std::lock_guard garde(s.verrou);
        const auto fiche = s.store->enregistrer_fiche(
            "prieres_quotidiennes",
            {{"id", "flux-" + std::to_string(n)}, {"observations", "Relevé de la prière " + std::to_string(n)}},
            "proprietaire", false);
        taille_fiche = fiche.valeur().dump().size();
        // Read under the same lock as the write, so no other write through the server can come
        // between the record and its revision.
        validations.emplace_back(s.store->revision_donnees().valeur(), Horloge::now());
      }
      cpu_proprietaire += temps_cpu_s(CLOCK_THREAD_CPUTIME_ID) - debut;
      std::this_thread::sleep_until(prochaine);
    }
    // Set before the server stops, so that a phone whose request is cut off finds it true and does
    // not ask again.
    fin = true;
    // The waiting requests end at their 25 s: the server is stopped and started again instead.
    s.serveur->arreter();
    for (auto& fil : fils) fil.join();
    // Read after the joins, when each phone's CPU time is final, and before the restart, whose
    // cost is thus left out.
    const double cpu_total = temps_cpu_processus_s() - cpu_avant;
    // The server is shared, so it is put back in service, and its port is noted again in case it
    // differs.
    s.port = s.serveur->demarrer(s.port).valeur()["port"].get<std::uint16_t>();

    std::vector<double> delais_ms;
    std::size_t octets = 0;
    std::size_t recus = 0;
    double cpu_telephones = 0;
    for (const auto& tel : telephones_) {
      octets += tel.octets;
      cpu_telephones += tel.cpu_s;
      // One answer may carry several commits: a phone going from revision 5 to 8 received 6, 7 and
      // 8 at that instant, each with a delay counted from its own commit.
      for (const auto& [revision, commit] : validations) {
        // The first answer that brought the phone to this commit or beyond.
        const auto trouve = std::find_if(tel.recus.begin(), tel.recus.end(), [&](const auto& r) { return r.first >= revision; });
        // A commit that never reached the phone adds no delay, so the percentiles cover received
        // changes only.
        if (trouve == tel.recus.end()) continue;
        ++recus;
        delais_ms.push_back(std::chrono::duration<double, std::milli>(trouve->second - commit).count());
      }
    }
    std::sort(delais_ms.begin(), delais_ms.end());
    // 60 changes for 20 phones make 1,200 expected receptions. The bytes are divided by this
    // number, not by the receptions counted.
    const double par_changement = static_cast<double>(changements * telephones);
    etat.counters["changements_recus"] = static_cast<double>(recus);
    etat.counters["changements_attendus"] = par_changement;
    etat.counters["octets_par_tel_par_changement"] = static_cast<double>(octets) / par_changement;
    etat.counters["octets_fiche_plancher"] = static_cast<double>(taille_fiche);
    etat.counters["objectif_octets"] = 2048.0 + static_cast<double>(taille_fiche);
    // -1 says that nothing was received, which 0 would not. With all 1,200 delays, the median is
    // at index 600 and the 95th percentile at index 1,140.
    etat.counters["delai_p50_ms"] = delais_ms.empty() ? -1 : delais_ms[delais_ms.size() / 2];
    etat.counters["delai_p95_ms"] = delais_ms.empty() ? -1 : delais_ms[delais_ms.size() * 95 / 100];
    etat.counters["objectif_p95_ms"] = 1000;
    // What remains once the phones and the owner's writes are taken off, for all 20 phones
    // together. With 3.0 s in total, 1.8 s for the phones and 0.6 s for the owner, 0.6 s over 60
    // changes is 10 ms each.
    etat.counters["cpu_serveur_ms_par_changement"] = (cpu_total - cpu_telephones - cpu_proprietaire) * 1000 / changements;
    etat.counters["cpu_ecriture_ms_plancher"] = cpu_proprietaire * 1000 / changements;
  }
}
// One pass already lasts over a minute, so the count is fixed at one.
BENCHMARK(FluxVingtTelephones)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
