/*
 * Checks the update code in two layers: the pure functions on tables of inputs (addresses, file
 * names, signatures, package control data), then the registered commands end to end over real HTTP
 * on the loopback interface. For the commands, CommandesMajDeTest wires the registry to a
 * SiteDeTest and to stub services that record what they are given. A test first puts answers in
 * the site's table, then calls a command, then reads the JSON or the error, the requests the site
 * received, the files left in the temporary folder and the recorded launches. Packages are built
 * by dpkg-deb, which must be installed for these tests to run.
 */
#include "host/mises_a_jour.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/sources.hpp"
#include "lan/ecoute.hpp"
#include "lan/http.hpp"
#include "tests/support/dossier_temporaire.hpp"

namespace zumrel::host {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Used by the address tables alone, which open no connection. The command tests take the loopback
// address of a SiteDeTest instead, and inside CommandesMajDeTest the member of the same name hides
// this one.
constexpr std::string_view site = "https://zumrel.com";

TEST(AdressesMiseAJour, OnlyTheFourManifestAddressesOfTheSitePass) {
  // Port 443 passes because it is the https scheme's own port, while 8443 makes another address.
  // In the "@" case everything before the sign is a user name and the real host comes after it.
  // The query may carry more parameters, but rest_route has to come first and match whole: both
  // "manifestX" and the form starting with "app=x" are refused.
  const std::vector<std::pair<std::string, bool>> cas = {
      {"https://zumrel.com/wp-json/zumrel/v2/update/manifest", true},
      {"https://zumrel.com/wp-json/zumrel/v2/update/manifest?app=minaret-app&current=2.1.0&platform=windows", true},
      {"https://www.zumrel.com/wp-json/zumrel/v2/update/manifest?app=minaret-app", true},
      {"https://zumrel.com/index.php?rest_route=/zumrel/v2/update/manifest&app=minaret-app", true},
      {"https://WWW.Zumrel.com/index.php?rest_route=/zumrel/v2/update/manifest", true},
      {"https://zumrel.com:443/wp-json/zumrel/v2/update/manifest", true},
      // Texts that begin like an allowed address but lead elsewhere.
      {"https://zumrel.com.evil.example/wp-json/zumrel/v2/update/manifest", false},
      {"https://zumrel.com@evil.example/wp-json/zumrel/v2/update/manifest", false},
      {"https://zumrel.com:8443/wp-json/zumrel/v2/update/manifest", false},
      {"http://zumrel.com/wp-json/zumrel/v2/update/manifest", false},
      {"https://cdn.zumrel.com/wp-json/zumrel/v2/update/manifest", false},
      {"https://zumrel.com/wp-json/zumrel/v2/update/manifest-bis", false},
      {"https://zumrel.com/index.php?rest_route=/zumrel/v2/update/manifestX", false},
      {"https://zumrel.com/index.php?app=x&rest_route=/zumrel/v2/update/manifest", false},
      {"https://zumrel.com/wp-json/zumrel/v2/update/manifest#x", false},
      {"https://zumrel.com/wp-json/zumrel/v2/update/manifest\r\nHost: evil", false},
      {"file:///wp-json/zumrel/v2/update/manifest", false},
  };
  for (const auto& [url, attendu] : cas) EXPECT_EQ(adresse_manifeste_autorisee(url, site), attendu) << url;
}

TEST(AdressesMiseAJour, DownloadsComeFromUnderTheSiteOnly) {
  // The bare site without a final "/" is refused while the same address with it passes, since a
  // download has to lie under the site. Another scheme or port is refused even when the host is
  // right.
  const std::vector<std::pair<std::string, bool>> cas = {
      {"https://zumrel.com/telechargements/ZUMREL_minaret-app_v2.2.0.deb", true},
      {"https://www.zumrel.com/x", true},
      {"https://zumrel.com/", true},
      {"https://zumrel.com", false},
      {"https://zumrel.com.evil.example/x", false},
      {"https://zumrel.com@evil.example/x", false},
      {"https://evil.example/zumrel.com/x", false},
      {"http://zumrel.com/x", false},
      {"https://zumrel.com:444/x", false},
  };
  for (const auto& [url, attendu] : cas) EXPECT_EQ(adresse_telechargement_autorisee(url, site), attendu) << url;
  // A site under a path keeps its downloads under that path.
  EXPECT_TRUE(adresse_telechargement_autorisee("http://127.0.0.1:8080/depot/a.deb", "http://127.0.0.1:8080/depot"));
  // "/depot" is a textual prefix of "/depotX", so a plain prefix comparison would let this one
  // through. The "/" required after the site's path is what tells the two folders apart.
  EXPECT_FALSE(adresse_telechargement_autorisee("http://127.0.0.1:8080/depotX/a.deb", "http://127.0.0.1:8080/depot"));
}

TEST(AdressesMiseAJour, TheInstallerKeepsItsCleanedNameWithThePlatformsEnding) {
  // In "Setup 2.2" the ".2" does not count as the installer's ending, so ".deb" is added. An
  // ending in capitals is recognised and kept as written. A name that climbs out of the folder
  // falls back to the default name, as an empty one does, and the two UTF-8 bytes of "à" give a
  // single underscore.
  const std::vector<std::pair<std::string, std::string>> cas = {
      {"Setup 2.2", "Setup 2.2.deb"},
      {"", "zumrel-update.deb"},
      {"ZUMREL_minaret-app_v2.2.0.deb", "ZUMREL_minaret-app_v2.2.0.deb"},
      {"ZUMREL_v2.2.0.DEB", "ZUMREL_v2.2.0.DEB"},
      {"../../.bashrc", "zumrel-update.deb"},
      {"mise à jour", "mise _ jour.deb"},
  };
  for (const auto& [nom, attendu] : cas) EXPECT_EQ(nom_installeur(nom), attendu) << nom;
}

// Keys and signatures made by the openssl tool (tests/fixtures/maj/generer.sh).
TEST(SignatureMiseAJour, TheMakersSignaturesVerifyAndNoOtherDoes) {
  std::ifstream fichier(std::string(ZUMREL_RACINE) + "/tests/fixtures/maj/signatures.json");
  const auto vecteurs = json::parse(fichier);
  const auto cles = vecteurs["cles"].get<std::vector<std::string>>();
  // All the keys are offered for each case, as the application would do: one matching key is
  // enough for a signature to hold. The expected verdict comes from the fixture itself.
  for (const auto& cas : vecteurs["cas"]) {
    EXPECT_EQ(signature_ed25519_valide(cas["texte"].get<std::string>(), cas["signature"].get<std::string>(), cles),
              cas["valide"].get<bool>())
        << cas["nom"];
  }
  const auto texte = vecteurs["texte"].get<std::string>();
  // The fixture's order matters here: its first case has to be a valid signature of "texte" by the
  // first key, or the last expectation below fails and the refusals above it prove nothing.
  const auto signature = vecteurs["cas"][0]["signature"].get<std::string>();
  // The stranger's key alone, a key of the wrong length, a cut signature, padding written out.
  EXPECT_FALSE(signature_ed25519_valide(texte, signature, {vecteurs["cle_etrangere"].get<std::string>()}));
  // Both keys are readable base64url, but four characters give 3 bytes where a key needs 32. They
  // are passed over, which leaves no key to verify with.
  EXPECT_FALSE(signature_ed25519_valide(texte, signature, {"AAAA", "6zI6"}));
  // 64 bytes take 86 characters without padding; 80 characters decode to 60 bytes, too few for a
  // signature.
  EXPECT_FALSE(signature_ed25519_valide(texte, signature.substr(0, 80), cles));
  // The short key placed first also shows that an unusable key does not stop the search: the next
  // one is still tried.
  EXPECT_TRUE(signature_ed25519_valide(texte, signature + "==", {"AAAA", cles[0]}));
}

// The maker's site stood in for by a real HTTP server on 127.0.0.1, which
// answers from a table of paths and writes down every request it receives.
class SiteDeTest {
 public:
  // What the site answers for one path. "entetes" is raw header text inserted as is, so each
  // header in it must end with CR LF. For code 302 the body is ignored.
  struct Reponse {
    int code = 200;
    std::string corps;
    std::string entetes;
  };

  SiteDeTest()
      : m_ecoute([this](const lan::RequeteHttp& requete, const std::string&) { return repondre(requete); }) {
    // Port 0 leaves the choice of a free port to the system, so several sites can run at once. The
    // address can therefore be built only from the port reported back once the listener has
    // started.
    auto port = m_ecoute.demarrer(0);
    if (!port) throw std::runtime_error(port.message());
    m_site = "http://127.0.0.1:" + std::to_string(port.valeur());
  }

  const std::string& adresse() const { return m_site; }
  // May be called again for the same path: the new answer replaces the old one. The lock is shared
  // with the request handler, which reads the table while a test may be filling it.
  void servir(const std::string& chemin, Reponse reponse) {
    std::lock_guard verrou(m_verrou);
    m_reponses[chemin] = std::move(reponse);
  }
  // Gives a copy taken under the lock, so a test can go through the list while the site stays up.
  std::vector<lan::RequeteHttp> recues() {
    std::lock_guard verrou(m_verrou);
    return m_recues;
  }

 private:
  std::string repondre(const lan::RequeteHttp& requete) {
    std::lock_guard verrou(m_verrou);
    // Noted before the table is searched, so a request answered 404 is counted too. This is what
    // lets an empty list prove that nothing was asked of the site.
    m_recues.push_back(requete);
    // The path alone is looked up, without the query: an answer stored under "/index.php" serves
    // any "/index.php?rest_route=…".
    const auto trouvee = m_reponses.find(requete.chemin);
    if (trouvee == m_reponses.end()) return lan::reponse_http(404, "text/html", "<html>introuvable</html>");
    const auto& r = trouvee->second;
    // The redirect is written out by hand: its Location line comes from "entetes", and the final
    // CR LF closes the header block. A Location without its own CR LF would swallow that blank
    // line and leave the answer unfinished.
    if (r.code == 302) return "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nConnection: close\r\n" + r.entetes + "\r\n";
    return lan::reponse_http(r.code, "application/octet-stream", r.corps, r.entetes);
  }

  std::mutex m_verrou;
  std::map<std::string, Reponse> m_reponses;
  std::vector<lan::RequeteHttp> m_recues;
  // Declared after the mutex, the table and the list because members are destroyed in reverse
  // order: the listener, whose handler uses all three, goes before them.
  lan::Ecoute m_ecoute;
  std::string m_site;
};

// Serves both as the path asked for and as the key in the site's table, so a query is added to it
// only in the request.
const std::string chemin_manifeste = "/wp-json/zumrel/v2/update/manifest";

// An installer as this platform checks it: its leading bytes, then padding.
// The right first bytes, then filler: what a download cut short or garbled looks like.
std::string debut_installeur(std::size_t taille) {
  // The size must be at least that of the signature, since resize would otherwise cut it. With
  // 1023 or 4096 the result begins like an installer but holds no archive that can be read.
  std::string octets(format_installeur().signature);
  octets.resize(taille, '\x42');
  return octets;
}

// A Debian package built by dpkg-deb, with a control file saying `paquet`, `version` and
// `architecture`, and 4 KiB of incompressible filler: it weighs more than the smallest
// installer accepted.
std::string paquet_debian(const std::string& version = "2.2.0", const std::string& architecture = config::architecture_paquet,
                          const std::string& paquet = "zumrel-minaret") {
  // Removed with everything in it when the function returns, after the package's bytes have been
  // read into the result.
  const test::DossierTemporaire dossier;
  const auto racine = dossier.chemin() / "racine";
  fs::create_directories(racine / "DEBIAN");
  fs::create_directories(racine / "usr" / "share" / "zumrel-essai");
  // The stream is a temporary, closed and flushed at the end of the statement, so the control file
  // is complete on disk before dpkg-deb reads it. The same holds for the filler file below.
  std::ofstream(racine / "DEBIAN" / "control") << "Package: " << paquet << "\nVersion: " << version
                                                << "\nArchitecture: " << architecture
                                                << "\nMaintainer: Essai <essai@example.invalid>\nDescription: paquet d'essai\n";
  std::string remplissage;
  // Keeps the top byte of a 32-bit product that wraps around: 0 gives 0x00, 1 gives 0x9E, 2 gives
  // 0x3C. The bytes are scattered enough for gzip to gain little, yet the same at each run.
  for (unsigned i = 0; i < 4096; ++i) remplissage += static_cast<char>((i * 2654435761u) >> 24);
  std::ofstream(racine / "usr" / "share" / "zumrel-essai" / "remplissage", std::ios::binary) << remplissage;
  const auto sortie = dossier.chemin() / "paquet.deb";
  // The single quotes keep each path as one word for the shell. Only standard output is dropped,
  // so the errors of dpkg-deb still show in the test's log.
  const auto commande = "dpkg-deb --root-owner-group -Zgzip --build '" + racine.string() + "' '" + sortie.string() + "' >/dev/null";
  if (std::system(commande.c_str()) != 0) throw std::runtime_error("dpkg-deb n'a pas construit le paquet d'essai");
  return test::lire_fichier(sortie);
}

// The package of version 2.2.0 for this machine, built once.
const std::string& installeur() {
  // Built at the first call and shared afterwards. Tests call this both to serve the bytes and to
  // compute their fingerprint; a rebuild between the two could carry another build time and so
  // another fingerprint.
  static const std::string octets = paquet_debian();
  return octets;
}

// An address of this machine where nothing answers: a port bound and held, never listening.
// Stopping a site would free its port for a test running beside this one.
class PortSansServeur {
 public:
  // The descriptor stays open for the object's whole life, which keeps the port from being given
  // to another program, and since listen is not called, a connection to it is refused.
  PortSansServeur() : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads this as the size of the buffer and writes back the size used, so it must
    // be set before the call.
    socklen_t longueur = sizeof adresse;
    // The address was zeroed, so bind is asked for port 0 and the system picks one. getsockname
    // then overwrites the structure with the port really given, in network byte order, hence ntohs
    // below.
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&adresse), &longueur) != 0) {
      throw std::runtime_error("port de test indisponible");
    }
    m_adresse = "http://127.0.0.1:" + std::to_string(ntohs(adresse.sin_port));
  }
  ~PortSansServeur() { ::close(m_socket); }
  // A copy would close the same descriptor a second time, perhaps after the number had been given
  // to another file.
  PortSansServeur(const PortSansServeur&) = delete;
  PortSansServeur& operator=(const PortSansServeur&) = delete;

  const std::string& adresse() const { return m_adresse; }

 private:
  int m_socket;
  std::string m_adresse;
};

// The commands registered as the host would register them, with services that record instead of
// acting. The lambdas hold "this", so the object has to stay where it was built; the mutex inside
// its site already prevents a copy or a move.
struct CommandesMajDeTest {
  // Has to stay declared before "adresse_site", whose initial value is read from the site once it
  // is running.
  SiteDeTest site;
  // Where updates are asked for: the site, unless a test names another address.
  std::string adresse_site;
  test::DossierTemporaire dossier;
  // Paths handed to the launcher, in order. A launch made to fail is not added.
  std::vector<fs::path> lances;
  // When set, the launcher fails with this text, as a system refusing to open the file would.
  std::optional<std::string> echec_lancement;
  RegistreCommandes registre;

  // Without a session the host refuses before anything is asked of the site.
  std::optional<std::string> refus_preparation;
  // Counts the calls to the preparation step, refused ones included, since it is raised before the
  // refusal is looked at.
  int preparations = 0;
  // Version and fingerprint of each installation noted in the journal, in order.
  std::vector<std::pair<std::string, std::string>> installations;

  // The site is started even when another address is given; it then simply receives nothing.
  explicit CommandesMajDeTest(std::optional<std::string> autre_adresse = std::nullopt)
      : adresse_site(autre_adresse.value_or(site.adresse())) {
    enregistrer_commandes_mises_a_jour(registre, {adresse_site, dossier.chemin() / "ZUMREL" / "updates",
                                                  [this](const fs::path& chemin) -> Resultat<void> {
                                                    if (echec_lancement) return erreur(*echec_lancement);
                                                    lances.push_back(chemin);
                                                    return {};
                                                  },
                                                  [this]() -> Resultat<void> {
                                                    ++preparations;
                                                    if (refus_preparation) return erreur(*refus_preparation);
                                                    return {};
                                                  },
                                                  [this](const std::string& version, const std::string& empreinte) {
                                                    installations.emplace_back(version, empreinte);
                                                  }});
  }

  // Goes through the registry as a real call does: the name and arguments are resolved first, then
  // the command runs. A refusal at either step comes back as the same kind of error, so a test
  // need not know which one refused.
  ResultatCommande appeler(const std::string& nom, const json& arguments) {
    const auto prete = registre.preparer(nom, arguments);
    if (!prete) return erreur(prete.message());
    return executer_commande(*prete.valeur(), arguments);
  }
  // For calls expected to be accepted: an HTTP error or a network failure still counts as a
  // success, with its status in the JSON. A refused command marks the test as failed and gives
  // null JSON, so a test of a refusal uses "appeler" directly.
  json manifeste(const std::string& chemin_et_requete) {
    auto r = appeler("verifier_manifeste_maj_http", {{"url", adresse_site + chemin_et_requete}});
    EXPECT_TRUE(r) << r.message();
    return r ? json::parse(*r.valeur()) : json();
  }
  // The announced version is fixed at 2.2.0, the default of "paquet_debian"; a package built with
  // another version is thus a mismatch.
  ResultatCommande telecharger(const std::string& url, const std::string& nom, const std::string& empreinte) {
    return appeler("telecharger_et_lancer_maj_exe",
                   {{"url", url}, {"nomFichier", nom}, {"sha256Attendu", empreinte}, {"version", "2.2.0"}});
  }
  fs::path dossier_maj() const { return dossier.chemin() / "ZUMREL" / "updates"; }
  // A valid installer served at /f.deb, downloaded with its own fingerprint.
  ResultatCommande telecharger_installeur(const std::string& octets) {
    site.servir("/f.deb", {200, octets, ""});
    // The name is given as "f" without an ending, so the file lands in the updates folder as
    // "f.deb".
    return telecharger(site.adresse() + "/f.deb", "f", core::sha256_hex(octets));
  }
};

TEST(CommandesMiseAJour, TheManifestIsAskedAsJsonWithTheUserAgentAndItsAnswerTrimmed) {
  CommandesMajDeTest hote;
  hote.site.servir(chemin_manifeste, {200, "\n  {\"ok\":true,\"latest_version\":\"2.2.0\"}  \n", ""});
  const auto reponse = hote.manifeste(chemin_manifeste + "?app=minaret-app&current=2.1.0&platform=windows");
  // The line breaks and spaces around the body are gone while those inside would stay. Keys are
  // compared in order too, as ordered_json keeps them: status, body, error.
  EXPECT_EQ(reponse, json({{"status", 200}, {"body", "{\"ok\":true,\"latest_version\":\"2.2.0\"}"}, {"error", ""}}));
  const auto recues = hote.site.recues();
  ASSERT_EQ(recues.size(), 1u);
  EXPECT_EQ(recues[0].requete, "app=minaret-app&current=2.1.0&platform=windows");
  // Header names are looked up in lower case. A missing header makes "at" throw, which fails the
  // test as a wrong value would.
  EXPECT_EQ(recues[0].entetes.at("user-agent"), "ZUMREL-App/2.1");
  EXPECT_EQ(recues[0].entetes.at("accept"), "application/json");
}

TEST(CommandesMiseAJour, AnErrorStatusIsAnsweredAsSuchAndARedirectIsFollowed) {
  CommandesMajDeTest hote;
  // Nothing has been served yet, so this is the site's default answer. The command itself succeeds
  // and passes the 404 on as data.
  EXPECT_EQ(hote.manifeste(chemin_manifeste)["status"], 404);
  // The target is not one of the manifest addresses that may be asked for directly, yet it is
  // followed because it stays under the site: the rule for redirects is wider than the one for the
  // first address.
  hote.site.servir("/index.php", {302, "", "Location: /nouveau-manifeste\r\n"});
  hote.site.servir("/nouveau-manifeste", {200, "{\"ok\":false}", ""});
  const auto suivie = hote.manifeste("/index.php?rest_route=/zumrel/v2/update/manifest");
  EXPECT_EQ(suivie["status"], 200);
  EXPECT_EQ(suivie["body"], "{\"ok\":false}");
}

TEST(CommandesMiseAJour, NoSessionNoDownloadAndAStartedInstallerIsJournalled) {
  CommandesMajDeTest hote;
  const auto octets = installeur();
  hote.refus_preparation = "Session fermée : déverrouillez l'application.";
  const auto refusee = hote.telecharger_installeur(octets);
  ASSERT_FALSE(refusee);
  EXPECT_EQ(refusee.message(), "Session fermée : déverrouillez l'application.");
  // The file was ready on the site, so the empty list shows that the preparation step is called,
  // and can refuse, before the first request.
  EXPECT_TRUE(hote.site.recues().empty());
  hote.refus_preparation.reset();
  ASSERT_TRUE(hote.telecharger_installeur(octets));
  // One call for the refused attempt and one for the accepted one: preparation is done again at
  // each attempt, not remembered.
  EXPECT_EQ(hote.preparations, 2);
  ASSERT_EQ(hote.installations.size(), 1u);
  EXPECT_EQ(hote.installations[0], std::make_pair(std::string("2.2.0"), core::sha256_hex(octets)));
}

TEST(CommandesMiseAJour, ARedirectOffTheSiteIsNotFollowed) {
  CommandesMajDeTest hote;
  SiteDeTest ailleurs;
  ailleurs.servir("/f.deb", {200, installeur(), ""});
  ailleurs.servir(chemin_manifeste, {200, "{\"ok\":true}", ""});
  hote.site.servir("/f.deb", {302, "", "Location: " + ailleurs.adresse() + "/f.deb\r\n"});
  hote.site.servir(chemin_manifeste, {302, "", "Location: " + ailleurs.adresse() + chemin_manifeste + "\r\n"});
  const auto r = hote.telecharger(hote.site.adresse() + "/f.deb", "f", core::sha256_hex(installeur()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "Destination de téléchargement non autorisée (UNI-33).");
  // The two commands report the same refusal differently: the download fails as a command, while
  // the manifest request succeeds with status 0 and the reason in "error".
  const auto manifeste = hote.manifeste(chemin_manifeste);
  EXPECT_EQ(manifeste["status"], 0);
  EXPECT_EQ(manifeste["error"], "Destination manifeste non autorisée (UNI-33).");
  EXPECT_TRUE(ailleurs.recues().empty());
  EXPECT_TRUE(hote.lances.empty());
}

TEST(CommandesMiseAJour, AManifestAddressOffTheSiteIsRefusedBeforeAnyRequest) {
  CommandesMajDeTest hote;
  // The host and port are right and only the path is wrong. Unlike a refused redirect, this is an
  // error of the command, with no status at all.
  const auto r = hote.appeler("verifier_manifeste_maj_http", {{"url", hote.site.adresse() + "/autre/manifest"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "Destination manifeste non autorisée (UNI-33).");
  EXPECT_TRUE(hote.site.recues().empty());
}

TEST(CommandesMiseAJour, NoServerGivesStatusZeroWithTheReason) {
  const PortSansServeur sans_serveur;
  CommandesMajDeTest hote(sans_serveur.adresse());
  const auto reponse = hote.manifeste(chemin_manifeste);
  EXPECT_EQ(reponse["status"], 0);
  EXPECT_EQ(reponse["body"], "");
  // Only the presence of a reason is required, not its wording.
  EXPECT_FALSE(reponse["error"].get<std::string>().empty());
}

TEST(CommandesMiseAJour, AVerifiedInstallerIsKeptWithItsFingerprintAndStarted) {
  CommandesMajDeTest hote;
  const auto octets = installeur();
  hote.site.servir("/telechargements/minaret.deb", {200, octets, ""});
  // A stale file of the same name goes first.
  fs::create_directories(hote.dossier_maj());
  std::ofstream(hote.dossier_maj() / "Setup 2.2.deb") << "ancien";
  const auto empreinte = core::sha256_hex(octets);
  // The spaces around the fingerprint are accepted, and the answer below gives it back without
  // them. The saved name comes from "Setup 2.2", not from the last part of the address.
  const auto r = hote.telecharger(hote.site.adresse() + "/telechargements/minaret.deb", "Setup 2.2", "  " + empreinte + " ");
  ASSERT_TRUE(r) << r.message();
  const auto reponse = json::parse(*r.valeur());
  const auto chemin = hote.dossier_maj() / "Setup 2.2.deb";
  EXPECT_EQ(reponse["ok"], true);
  EXPECT_EQ(reponse["path"], chemin.string());
  EXPECT_EQ(reponse["sha256"], empreinte);
  EXPECT_EQ(reponse["message"],
            "Paquet officiel vérifié (SHA-256 conforme) et confié à l'installateur du système. Redémarrez l'application "
            "quand l'installation est terminée. Vos données sont entièrement préservées.");
  // Compared whole, so a remnant of the stale file or a truncated write would be seen.
  EXPECT_EQ(test::lire_fichier(chemin), octets);
  EXPECT_EQ(hote.lances, std::vector<fs::path>{chemin});
  EXPECT_EQ(hote.site.recues().at(0).entetes.at("user-agent"), "ZUMREL-App/2.1");
}

TEST(CommandesMiseAJour, EachRefusedDownloadLeavesNoInstallerAndStartsNothing) {
  const auto bon = installeur();
  // Each built once: dpkg-deb writes the time of the build into the archive.
  const auto ancienne = paquet_debian("2.1.9");
  const auto etrangere = paquet_debian("2.2.0", "s390x");
  const auto autre_programme = paquet_debian("2.2.0", config::architecture_paquet, "autre-programme");
  // One bad download: what the site answers, the fingerprint announced for it, and the exact
  // message the owner reads.
  struct Cas {
    std::string nom;
    SiteDeTest::Reponse reponse;
    std::string empreinte;
    std::string message;
  };
  // Most cases announce the true fingerprint of what is served, so that the refusal comes from the
  // check being tested. The HTML page announces the good installer's and is still called an
  // invalid installer: the look at the file comes before the fingerprint. The 1023-byte and
  // 4096-byte files both begin correctly. The 500 answer carries a perfect package, which shows
  // that the status alone is enough to refuse it.
  const std::vector<Cas> cas = {
      {"page HTML", {200, "<html><body>Erreur interne</body></html>" + std::string(2000, ' '), ""},
       core::sha256_hex(bon), "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
      {"trop court", {200, debut_installeur(1023), ""}, core::sha256_hex(debut_installeur(1023)),
       "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
      {"en-tête de paquet sans paquet derrière", {200, debut_installeur(4096), ""}, core::sha256_hex(debut_installeur(4096)),
       "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
      {"autre version", {200, ancienne, ""}, core::sha256_hex(ancienne),
       "Paquet refusé : il contient « zumrel-minaret » 2.1.9 pour " + std::string(config::architecture_paquet) +
           ", la mise à jour annoncée est la version 2.2.0 pour " + config::architecture_paquet +
           ". Fichier supprimé automatiquement. Vos données sont intactes."},
      {"autre architecture", {200, etrangere, ""}, core::sha256_hex(etrangere),
       "Paquet refusé : il contient « zumrel-minaret » 2.2.0 pour s390x, la mise à jour annoncée est la version 2.2.0 pour " +
           std::string(config::architecture_paquet) + ". Fichier supprimé automatiquement. Vos données sont intactes."},
      {"autre paquet", {200, autre_programme, ""}, core::sha256_hex(autre_programme),
       "Paquet refusé : il contient « autre-programme » 2.2.0 pour " + std::string(config::architecture_paquet) +
           ", la mise à jour annoncée est la version 2.2.0 pour " + config::architecture_paquet +
           ". Fichier supprimé automatiquement. Vos données sont intactes."},
      {"empreinte différente", {200, bon, ""}, std::string(64, 'a'),
       "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."},
      {"erreur HTTP", {500, bon, ""}, core::sha256_hex(bon), "Téléchargement interrompu. Appuyez sur Réessayer."},
  };
  for (const auto& c : cas) {
    // A new site and a new folder for each case, so neither a file nor a launch from the case
    // before can hide or cause a failure.
    CommandesMajDeTest hote;
    hote.site.servir("/f.deb", c.reponse);
    const auto r = hote.telecharger(hote.site.adresse() + "/f.deb", "f", c.empreinte);
    ASSERT_FALSE(r) << c.nom;
    EXPECT_EQ(r.message(), c.message) << c.nom;
    EXPECT_FALSE(fs::exists(hote.dossier_maj() / "f.deb")) << c.nom;
    EXPECT_TRUE(hote.lances.empty()) << c.nom;
  }
}

TEST(CommandesMiseAJour, ADownloadOffTheSiteOrWithoutAFingerprintIsRefusedBeforeAnyRequest) {
  CommandesMajDeTest hote;
  const auto empreinte = std::string(64, 'a');
  // The first two cases carry a well-formed fingerprint, so the address alone is at fault; the
  // last two have a good address. "abc" is too short, and 64 times "z" has the right length but is
  // not hexadecimal.
  const std::vector<std::tuple<std::string, std::string, std::string>> cas = {
      {"http://127.0.0.2:1/f.deb", empreinte, "Destination de téléchargement non autorisée (UNI-33)."},
      {hote.site.adresse() + "@127.0.0.1/f.deb", empreinte, "Destination de téléchargement non autorisée (UNI-33)."},
      {hote.site.adresse() + "/f.deb", "abc", "Empreinte SHA-256 attendue invalide."},
      {hote.site.adresse() + "/f.deb", std::string(64, 'z'), "Empreinte SHA-256 attendue invalide."},
  };
  for (const auto& [url, attendue, message] : cas) {
    const auto r = hote.telecharger(url, "f", attendue);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.message(), message) << url;
  }
  EXPECT_TRUE(hote.site.recues().empty());
  // The updates folder is not even created: both checks come before any work on the disk.
  EXPECT_FALSE(fs::exists(hote.dossier_maj()));
}

TEST(CommandesMiseAJour, APackageIsTheAnnouncedUpdateWhateverTheLeadingVOrForEveryArchitecture) {
  const std::string ici = config::architecture_paquet;
  // Guards the expectations below: with an empty architecture a package is refused whatever it
  // says, as the empty one passed further down shows.
  ASSERT_FALSE(ici.empty());
  EXPECT_EQ(refus_paquet({"zumrel-minaret", "2.2.0", ici}, "v2.2.0", ici), "");
  // "all" is Debian's mark for a package that runs on any architecture, so it is accepted in place
  // of this machine's own.
  EXPECT_EQ(refus_paquet({"zumrel-minaret", "2.2.0", "all"}, "2.2.0", ici), "");
  EXPECT_NE(refus_paquet({"zumrel-minaret", "2.2.0", ici}, "2.2.0", ""), "");
  // The file was never written: a path that cannot be read gives nothing rather than an exception.
  const auto lu = lire_controle_paquet(fs::path(test::DossierTemporaire().chemin()) / "absent.deb");
  EXPECT_FALSE(lu.has_value());
}

TEST(CommandesMiseAJour, AnInstallerThatCannotStartStaysVerifiedInTheFolder) {
  CommandesMajDeTest hote;
  const auto octets = installeur();
  hote.echec_lancement = "Permission non accordée";
  const auto r = hote.telecharger_installeur(octets);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "Ouverture de l'installeur impossible : Permission non accordée");
  // A failed launch is not treated like a failed check: the file passed the checks and stays,
  // complete, under its final name.
  EXPECT_EQ(test::lire_fichier(hote.dossier_maj() / "f.deb"), octets);
}

}  // namespace
}  // namespace zumrel::host
