#include "core/journal.hpp"

#include <nlohmann/json.hpp>

namespace zumrel::core {

namespace {

void joindre(std::string& texte, std::string_view hash_precedent, std::string_view horodatage,
             std::string_view utilisateur, std::string_view action, std::string_view cible, std::string_view details) {
  texte.assign(hash_precedent);
  for (const std::string_view partie : {horodatage, utilisateur, action, cible, details}) {
    texte += '|';
    texte += partie;
  }
}

}  // namespace

bool action_ajoutable(std::string_view action) {
  static constexpr std::string_view actions[] = {
      "CONFLIT_RESOLU_LOCAL",     "CONFLIT_RESOLU_DISTANT",      "INITIALISATION",         "MAJ_PARAMETRES",
      "AJOUT_COLLABORATEUR",      "REVOCATION_COLLAB",           "REACTIVATION_COLLAB",    "INVITATION_VALIDEE",
      "DEMARRAGE_WIFI_LOCAL",     "ARRET_WIFI_LOCAL",            "REVOCATION_APPAREIL_WIFI", "SAUVEGARDE_PREVENTIVE_MAJ",
      "INSTALLATION_MAJ_VERIFIEE", "TELECHARGEMENT_MAJ_VERIFIEE",
  };
  for (const auto connue : actions) {
    if (connue == action) return true;
  }
  return false;
}

std::string empreinte_entree(std::string_view hash_precedent, std::string_view horodatage,
                             std::string_view utilisateur, std::string_view action, std::string_view cible,
                             std::string_view details) {
  std::string texte;
  joindre(texte, hash_precedent, horodatage, utilisateur, action, cible, details);
  return sha256_hex(texte);
}

void creer_table_journal(Connexion& connexion) {
  // seq keeps the order of appends among entries of the same millisecond.
  connexion.executer(
      "CREATE TABLE IF NOT EXISTS journal ("
      " seq INTEGER PRIMARY KEY,"
      " id TEXT NOT NULL UNIQUE,"
      " horodatage TEXT NOT NULL,"
      " utilisateur TEXT NOT NULL,"
      " action TEXT NOT NULL,"
      " cible TEXT NOT NULL,"
      " details TEXT NOT NULL,"
      " hash_precedent TEXT NOT NULL,"
      " hash_courant TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS journal_horodatage ON journal(horodatage, seq);"
      "CREATE INDEX IF NOT EXISTS journal_action ON journal(action);"
      "CREATE INDEX IF NOT EXISTS journal_cible ON journal(cible);");
}

EntreeJournal ajouter_au_journal(Connexion& connexion, const Sources& sources, std::string_view utilisateur,
                                 std::string_view action, std::string_view cible, std::string_view details) {
  EntreeJournal entree;
  entree.hash_precedent = std::string(empreinte_genese);
  entree.horodatage = sources.maintenant_iso();
  {
    auto tete = connexion.preparer("SELECT hash_courant, horodatage FROM journal ORDER BY horodatage DESC, seq DESC LIMIT 1");
    if (tete.pas()) {
      entree.hash_precedent = tete.texte(0);
      std::string horodatage_tete = tete.texte(1);
      if (horodatage_tete > entree.horodatage) entree.horodatage = std::move(horodatage_tete);
    }
  }
  entree.id = sources.nouvel_uuid();
  entree.utilisateur = utilisateur;
  entree.action = action;
  entree.cible = cible;
  entree.details = details;
  entree.hash_courant = empreinte_entree(entree.hash_precedent, entree.horodatage, entree.utilisateur, entree.action,
                                         entree.cible, entree.details);
  connexion
      .preparer(
          "INSERT INTO journal (id, horodatage, utilisateur, action, cible, details, hash_precedent, hash_courant)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .lier(1, entree.id)
      .lier(2, entree.horodatage)
      .lier(3, entree.utilisateur)
      .lier(4, entree.action)
      .lier(5, entree.cible)
      .lier(6, entree.details)
      .lier(7, entree.hash_precedent)
      .lier(8, entree.hash_courant)
      .executer();
  return entree;
}

VerificationJournal verifier_journal(Connexion& connexion) {
  VerificationJournal resultat;
  std::string attendu(empreinte_genese);
  std::string texte;
  auto lecture = connexion.preparer(
      "SELECT hash_precedent, horodatage, utilisateur, action, cible, details, hash_courant"
      " FROM journal ORDER BY horodatage, seq");
  while (lecture.pas()) {
    const std::int64_t position = resultat.nombre++;
    if (resultat.intacte) {
      const std::string_view precedent = lecture.vue_texte(0);
      joindre(texte, precedent, lecture.vue_texte(1), lecture.vue_texte(2), lecture.vue_texte(3),
              lecture.vue_texte(4), lecture.vue_texte(5));
      const std::string_view courant = lecture.vue_texte(6);
      if (precedent != attendu || sha256_hex(texte) != courant) {
        resultat.intacte = false;
        resultat.index_anomalie = position;
      } else {
        attendu.assign(courant);
      }
    }
  }
  return resultat;
}

std::vector<EntreeJournal> dernieres_entrees(Connexion& connexion, int nombre) {
  std::vector<EntreeJournal> entrees;
  auto lecture = connexion.preparer(
      "SELECT id, horodatage, utilisateur, action, cible, details, hash_precedent, hash_courant"
      " FROM journal ORDER BY horodatage DESC, seq DESC LIMIT ?");
  lecture.lier(1, static_cast<std::int64_t>(nombre));
  while (lecture.pas()) {
    entrees.push_back({lecture.texte(0), lecture.texte(1), lecture.texte(2), lecture.texte(3), lecture.texte(4),
                       lecture.texte(5), lecture.texte(6), lecture.texte(7)});
  }
  return entrees;
}

nlohmann::ordered_json en_json(const EntreeJournal& entree) {
  return {{"id", entree.id},
          {"horodatage", entree.horodatage},
          {"utilisateur", entree.utilisateur},
          {"action", entree.action},
          {"cible", entree.cible},
          {"details", entree.details},
          {"hash_precedent", entree.hash_precedent},
          {"hash_courant", entree.hash_courant}};
}

}  // namespace zumrel::core
