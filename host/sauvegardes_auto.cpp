#include "host/sauvegardes_auto.hpp"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "core/hex.hpp"
#include "core/sources.hpp"
#include "exchange/contenu_sauvegarde.hpp"
#include "exchange/sauvegarde.hpp"
#include "host/files.hpp"

namespace zumrel::host {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* cle_reglage = "sauvegarde_automatique";
constexpr const char* cle_etat = "sauvegarde_automatique_etat";

// The local calendar day of an instant, "2026-12-13": a day's first start makes a backup.
std::string jour_local(long long instant_ms) {
  const std::time_t secondes = static_cast<std::time_t>(instant_ms / 1000);
  std::tm local{};
  localtime_r(&secondes, &local);
  char texte[16];
  std::strftime(texte, sizeof texte, "%Y-%m-%d", &local);
  return texte;
}

// What one run needs, read under the store's lock.
struct Reglage {
  bool active = false;
  fs::path dossier;
  bool dossier_choisi = false;  // the owner's folder, never created by us (a USB key that is absent)
  std::vector<unsigned char> sel;
  std::vector<unsigned char> cle;
  unsigned iterations = exchange::iterations_sauvegarde;
};

Reglage lire_reglage(core::Registres& registres, const fs::path& dossier_par_defaut) {
  Reglage reglage;
  const auto lu = registres.lire_meta(cle_reglage);
  if (!lu || !lu.valeur().is_object()) return reglage;
  const auto& valeur = lu.valeur();
  reglage.active = valeur.value("active", false);
  const std::string dossier = valeur.value("dossier", std::string());
  reglage.dossier_choisi = !dossier.empty();
  reglage.dossier = dossier.empty() ? dossier_par_defaut : fs::path(dossier);
  reglage.sel = depuis_hex(valeur.value("sel", std::string())).value_or(std::vector<unsigned char>());
  reglage.cle = depuis_hex(valeur.value("cle", std::string())).value_or(std::vector<unsigned char>());
  reglage.iterations = valeur.value("iterations", exchange::iterations_sauvegarde);
  return reglage;
}

// The backups of a folder, by the instant in their names, oldest first.
std::vector<std::pair<long long, fs::path>> sauvegardes_du_dossier(const fs::path& dossier) {
  static const std::regex nom(R"(mnr-sauvegarde-(\d{1,15})\.zumrel\.json)");
  std::vector<std::pair<long long, fs::path>> trouvees;
  std::error_code code;
  for (fs::directory_iterator it(dossier, code), fin; !code && it != fin; it.increment(code)) {
    std::smatch morceaux;
    const std::string nom_fichier = it->path().filename().string();
    if (std::regex_match(nom_fichier, morceaux, nom) && it->is_regular_file(code)) {
      trouvees.emplace_back(std::stoll(morceaux[1].str()), it->path());
    }
  }
  std::sort(trouvees.begin(), trouvees.end());
  return trouvees;
}

std::string lire_fichier(const fs::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  return {std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
}

}  // namespace

SauvegardesAutomatiques::SauvegardesAutomatiques(std::shared_ptr<ServiceBase> service, fs::path dossier_par_defaut)
    : m_service(std::move(service)), m_dossier_par_defaut(std::move(dossier_par_defaut)) {}

SauvegardesAutomatiques::~SauvegardesAutomatiques() { attendre(); }

void SauvegardesAutomatiques::attendre() {
  std::lock_guard verrou(m_verrou_fil);
  if (m_fil.joinable()) m_fil.join();
}

Resultat<bool> SauvegardesAutomatiques::configurer(bool active, std::string_view phrase, const std::string& dossier) {
  ordered_json valeur = {{"active", false}};
  if (active) {
    auto sel = exchange::sel_aleatoire();
    if (!sel) return erreur(sel.message());
    auto cle = exchange::deriver_cle_sauvegarde(phrase, sel.valeur());
    if (!cle) return erreur(cle.message());
    valeur = {{"active", true},
              {"dossier", dossier},
              {"sel", en_hex(sel.valeur())},
              {"cle", en_hex(cle.valeur())},
              {"iterations", exchange::iterations_sauvegarde}};
  }
  {
    const auto verrou = m_service->verrouiller_base();
    auto registres = m_service->registres();
    if (!registres) return erreur(registres.message());
    auto ecrit = registres.valeur()->ecrire_meta(cle_reglage, valeur);
    if (!ecrit) return erreur(ecrit.message());
  }
  m_changements = 0;
  // The first file at once: the owner sees at the settings that it works.
  if (active) lancer();
  return true;
}

Resultat<ordered_json> SauvegardesAutomatiques::etat() {
  const auto verrou = m_service->verrouiller_base();
  auto registres = m_service->registres();
  if (!registres) return erreur(registres.message());
  const auto reglage = lire_reglage(*registres.valeur(), m_dossier_par_defaut);
  auto etat = registres.valeur()->lire_meta(cle_etat);
  if (!etat) return erreur(etat.message());
  const auto& connu = etat.valeur().is_object() ? etat.valeur() : ordered_json::object();
  return ordered_json{{"active", reglage.active},
                      {"dossier", reglage.active && reglage.dossier_choisi ? reglage.dossier.string() : std::string()},
                      {"dossier_par_defaut", m_dossier_par_defaut.string()},
                      {"derniere", connu.value("derniere", ordered_json(nullptr))},
                      {"echec", connu.value("echec", ordered_json(nullptr))}};
}

Resultat<fs::path> SauvegardesAutomatiques::executer() {
  Reglage reglage;
  std::string contenu;
  std::string instant_iso;
  long long instant = 0;
  {
    const auto verrou = m_service->verrouiller_base();
    auto registres = m_service->registres();
    if (!registres) return erreur(registres.message());
    reglage = lire_reglage(*registres.valeur(), m_dossier_par_defaut);
    if (!reglage.active) return erreur("Sauvegarde automatique désactivée.");
    const auto structure = registres.valeur()->lire_parametre("structure");
    auto lu = exchange::contenu_sauvegarde(*registres.valeur(), structure && structure.valeur().is_object() ? structure.valeur()
                                                                                                  : ordered_json::object());
    if (!lu) return erreur(lu.message());
    contenu = std::move(lu).valeur();
    instant = m_service->maintenant_ms();
    instant_iso = core::instant_iso_utc(instant);
  }
  m_changements = 0;

  // The outcome, kept for the settings; the last success stays known after a failure.
  const auto noter = [&](const ordered_json& derniere, const ordered_json& echec) {
    const auto verrou = m_service->verrouiller_base();
    auto registres = m_service->registres();
    if (!registres) return;
    const auto ancien = registres.valeur()->lire_meta(cle_etat);
    ordered_json etat = ancien && ancien.valeur().is_object() ? ancien.valeur() : ordered_json::object();
    if (!derniere.is_null()) {
      etat["derniere"] = derniere;
      etat["jour"] = jour_local(instant);
    }
    etat["echec"] = echec;
    (void)registres.valeur()->ecrire_meta(cle_etat, etat);
  };
  const auto echouer = [&](const char* cause, const std::string& message) -> Resultat<fs::path> {
    noter(nullptr, {{"instant", instant_iso}, {"cause", cause}, {"message", message}});
    return erreur(message);
  };

  std::error_code code;
  if (reglage.dossier_choisi && !fs::is_directory(reglage.dossier, code)) {
    return echouer("dossier_absent", "Dossier de sauvegarde introuvable : " + reglage.dossier.string());
  }
  fs::create_directories(reglage.dossier, code);
  if (code) return echouer("ecriture", "Création du dossier impossible : " + code.message());
  auto enveloppe = exchange::chiffrer_avec_cle(contenu, reglage.cle, reglage.sel, reglage.iterations);
  if (!enveloppe) return echouer("ecriture", enveloppe.message());
  const std::string nom = "mnr-sauvegarde-" + std::to_string(instant) + ".zumrel.json";
  const auto chemin = ecrire_fichier_dans(reglage.dossier, nom, [&](const std::function<bool(std::string_view)>& ecrire) {
    return exchange::ecrire_enveloppe(enveloppe.valeur(), ecrire);
  });
  if (!chemin) return echouer("ecriture", chemin.message());

  // Read back from the disk before any older file goes.
  const auto relu = exchange::lire_enveloppe(lire_fichier(chemin.valeur()));
  const auto clair = relu ? exchange::dechiffrer_avec_cle(relu.valeur(), reglage.cle) : Resultat<std::string>(erreur(""));
  if (!clair || clair.valeur() != contenu) {
    fs::remove(chemin.valeur(), code);
    return echouer("ecriture", "Le fichier écrit ne se relit pas à l'identique ; les sauvegardes précédentes sont gardées.");
  }
  const auto fichiers = sauvegardes_du_dossier(reglage.dossier);
  for (std::size_t i = 0; i + sauvegardes_automatiques_gardees < fichiers.size(); ++i) fs::remove(fichiers[i].second, code);

  noter({{"instant", instant_iso}, {"fichier", chemin.valeur().string()}, {"taille", fs::file_size(chemin.valeur(), code)}},
        nullptr);
  return chemin.valeur();
}

void SauvegardesAutomatiques::lancer() {
  bool libre = false;
  if (!m_en_cours.compare_exchange_strong(libre, true)) return;  // one run at a time
  std::lock_guard verrou(m_verrou_fil);
  if (m_fil.joinable()) m_fil.join();
  m_fil = std::thread([this] {
    (void)executer();
    m_en_cours = false;
  });
}

void SauvegardesAutomatiques::au_demarrage() {
  {
    const auto verrou = m_service->verrouiller_base();
    auto registres = m_service->registres();
    if (!registres) return;
    if (!lire_reglage(*registres.valeur(), m_dossier_par_defaut).active) return;
    const auto etat = registres.valeur()->lire_meta(cle_etat);
    if (etat && etat.valeur().is_object() && etat.valeur().value("jour", std::string()) == jour_local(m_service->maintenant_ms())) {
      return;
    }
  }
  lancer();
}

void SauvegardesAutomatiques::noter_changements(std::int64_t nombre) {
  if (nombre <= 0) return;
  if ((m_changements += nombre) < changements_par_sauvegarde) return;
  {
    const auto verrou = m_service->verrouiller_base();
    auto registres = m_service->registres();
    if (!registres || !lire_reglage(*registres.valeur(), m_dossier_par_defaut).active) return;
  }
  lancer();
}

void enregistrer_commandes_sauvegarde_automatique(RegistreCommandes& registre,
                                                  std::shared_ptr<SauvegardesAutomatiques> sauvegardes,
                                                  std::shared_ptr<ServiceBase> service) {
  constexpr auto t = TypeArgument::texte;
  std::weak_ptr<SauvegardesAutomatiques> faible = sauvegardes;
  service->observer_changements([faible](std::int64_t nombre) {
    if (auto vivantes = faible.lock()) vivantes->noter_changements(nombre);
  });
  registre.enregistrer({"configurer_sauvegarde_automatique",
                        {{"active", TypeArgument::booleen}, {"phrase", t}, {"dossier", t}},
                        Execution::arriere_plan,
                        [sauvegardes, service](const ordered_json& a) -> ResultatCommande {
                          if (auto message = refus_parametres(*service)) return erreur(*message);
                          auto fait = sauvegardes->configurer(a.at("active").get<bool>(),
                                                              a.at("phrase").get_ref<const std::string&>(),
                                                              a.at("dossier").get<std::string>());
                          if (!fait) return erreur(fait.message());
                          return std::optional<std::string>();
                        }});
  registre.enregistrer({"etat_sauvegarde_automatique", {}, Execution::base_de_donnees,
                        [sauvegardes, service](const ordered_json&) -> ResultatCommande {
                          if (auto message = refus_parametres(*service)) return erreur(*message);
                          auto etat = sauvegardes->etat();
                          if (!etat) return erreur(etat.message());
                          return std::optional<std::string>(etat.valeur().dump(-1, ' ', true));
                        }});
}

}  // namespace zumrel::host
