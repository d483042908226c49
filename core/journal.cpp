#include "core/journal.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace zumrel::core {

namespace {

void ajouter_valeur(std::string& texte, std::string_view valeur, Jointure jointure) {
  // "|" and "\" are single bytes that no multi-byte UTF-8 character contains.
  if (jointure == Jointure::brute || valeur.find_first_of("|\\") == std::string_view::npos) {
    texte += valeur;
    return;
  }
  for (const char c : valeur) {
    if (c == '|' || c == '\\') texte += '\\';
    texte += c;
  }
}

void joindre(std::string& texte, Jointure jointure, std::string_view hash_precedent, std::string_view horodatage,
             std::string_view utilisateur, std::string_view action, std::string_view cible, std::string_view details) {
  texte.clear();
  ajouter_valeur(texte, hash_precedent, jointure);
  for (const std::string_view partie : {horodatage, utilisateur, action, cible, details}) {
    texte += '|';
    ajouter_valeur(texte, partie, jointure);
  }
}

// The `meta` row "journal_chaine" (format in the header).
struct EtatChaine {
  std::int64_t nombre = 0;
  std::string tete;
  std::int64_t sans_echappement = 0;
};

// None when the row is absent, or unreadable: both leave only the chain to check.
std::optional<EtatChaine> lire_etat_chaine(Connexion& connexion) {
  auto lecture = connexion.preparer("SELECT valeur FROM meta WHERE cle = 'journal_chaine'");
  if (!lecture.pas()) return std::nullopt;
  const auto valeur = nlohmann::json::parse(lecture.vue_texte(0), nullptr, false);
  if (!valeur.is_object()) return std::nullopt;
  const auto nombre = valeur.find("nombre");
  const auto tete = valeur.find("tete");
  const auto sans_echappement = valeur.find("sans_echappement");
  if (nombre == valeur.end() || !nombre->is_number_integer() || tete == valeur.end() || !tete->is_string() ||
      sans_echappement == valeur.end() || !sans_echappement->is_number_integer()) {
    return std::nullopt;
  }
  return EtatChaine{nombre->get<std::int64_t>(), tete->get<std::string>(), sans_echappement->get<std::int64_t>()};
}

void ecrire_etat_chaine(Connexion& connexion, const EtatChaine& etat) {
  const nlohmann::ordered_json valeur = {
      {"nombre", etat.nombre}, {"tete", etat.tete}, {"sans_echappement", etat.sans_echappement}};
  connexion.preparer("INSERT OR REPLACE INTO meta (cle, valeur) VALUES ('journal_chaine', ?)")
      .lier(1, valeur.dump())
      .executer();
}

struct Tete {
  std::string hash_courant;
  std::string horodatage;
};

std::optional<Tete> lire_tete(Connexion& connexion) {
  auto lecture =
      connexion.preparer("SELECT hash_courant, horodatage FROM journal ORDER BY horodatage DESC, seq DESC LIMIT 1");
  if (!lecture.pas()) return std::nullopt;
  return Tete{lecture.texte(0), lecture.texte(1)};
}

// What the kept state says of a journal whose chain is whole. `empreinte_au_compte`
// is the digest at position etat.nombre - 1, when the journal reaches it.
void comparer_a_l_etat(VerificationJournal& resultat, const EtatChaine& etat, std::string_view empreinte_au_compte) {
  if (resultat.nombre < etat.nombre) {
    resultat.intacte = false;
    resultat.manquantes = etat.nombre - resultat.nombre;
  } else if (etat.nombre > 0 && empreinte_au_compte != etat.tete) {
    resultat.intacte = false;
    resultat.index_anomalie = etat.nombre - 1;
  } else if (resultat.nombre > etat.nombre) {
    resultat.intacte = false;
    resultat.index_anomalie = etat.nombre;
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
                             std::string_view details, Jointure jointure) {
  std::string texte;
  joindre(texte, jointure, hash_precedent, horodatage, utilisateur, action, cible, details);
  return sha256_hex(texte);
}

void creer_table_journal(Connexion& connexion) {
  // seq keeps the order of appends among entries of the same millisecond.
  connexion.executer(
      "CREATE TABLE IF NOT EXISTS meta (cle TEXT PRIMARY KEY NOT NULL, valeur TEXT NOT NULL);"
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
  if (auto tete = lire_tete(connexion)) {
    entree.hash_precedent = std::move(tete->hash_courant);
    if (tete->horodatage > entree.horodatage) entree.horodatage = std::move(tete->horodatage);
  }
  auto etat = lire_etat_chaine(connexion);
  if (!etat) {
    // An older journal: what it holds so far was hashed raw.
    const std::int64_t nombre = connexion.entier("SELECT count(*) FROM journal");
    etat = EtatChaine{nombre, {}, nombre};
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
  // Counted on from the kept number, not recounted: a gap left by a removal stays visible.
  etat->nombre += 1;
  etat->tete = entree.hash_courant;
  ecrire_etat_chaine(connexion, *etat);
  return entree;
}

VerificationJournal verifier_journal(Connexion& connexion) {
  VerificationJournal resultat;
  const auto etat = lire_etat_chaine(connexion);
  const std::int64_t sans_echappement = etat ? etat->sans_echappement : std::numeric_limits<std::int64_t>::max();
  std::string attendu(empreinte_genese);
  std::string empreinte_au_compte;
  std::string texte;
  auto lecture = connexion.preparer(
      "SELECT hash_precedent, horodatage, utilisateur, action, cible, details, hash_courant"
      " FROM journal ORDER BY horodatage, seq");
  while (lecture.pas()) {
    const std::int64_t position = resultat.nombre++;
    if (!resultat.intacte) continue;
    const std::string_view precedent = lecture.vue_texte(0);
    joindre(texte, position < sans_echappement ? Jointure::brute : Jointure::echappee, precedent,
            lecture.vue_texte(1), lecture.vue_texte(2), lecture.vue_texte(3), lecture.vue_texte(4),
            lecture.vue_texte(5));
    const std::string_view courant = lecture.vue_texte(6);
    if (precedent != attendu || sha256_hex(texte) != courant) {
      resultat.intacte = false;
      resultat.index_anomalie = position;
    } else {
      attendu.assign(courant);
      if (etat && position == etat->nombre - 1) empreinte_au_compte.assign(courant);
    }
  }
  if (resultat.intacte && etat) comparer_a_l_etat(resultat, *etat, empreinte_au_compte);
  return resultat;
}

std::optional<std::string> tete_journal(Connexion& connexion) {
  auto tete = lire_tete(connexion);
  if (!tete) return std::nullopt;
  return std::move(tete->hash_courant);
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
