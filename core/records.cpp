#include "core/records.hpp"

#include "core/entrees.hpp"
#include "core/transaction_registres.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zumrel::core {

namespace {

using nlohmann::ordered_json;

void ajouter_echappement(std::string& sortie, std::uint32_t unite) {
  static constexpr char hex[] = "0123456789abcdef";
  sortie += "\\u";
  for (int decalage = 12; decalage >= 0; decalage -= 4) sortie += hex[(unite >> decalage) & 0xF];
}

// Appends JSON text with every character beyond ASCII written as a \u escape (two for
// one beyond U+FFFF). Outside strings JSON is ASCII, so the text means the same. The
// web view carries an ASCII string of a whole table several times faster than one with
// accents. Stored rows are valid UTF-8: they were all written by the JSON library.
void ajouter_en_ascii(std::string& sortie, std::string_view json) {
  for (std::size_t i = 0; i < json.size();) {
    const auto octet = static_cast<unsigned char>(json[i]);
    if (octet < 0x80) {
      sortie += static_cast<char>(octet);
      ++i;
      continue;
    }
    const std::size_t longueur = octet >= 0xF0 ? 4 : octet >= 0xE0 ? 3 : 2;
    std::uint32_t point = octet & (0x7F >> longueur);
    for (std::size_t k = 1; k < longueur && i + k < json.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3F);
    }
    i += longueur;
    if (point >= 0x10000) {
      point -= 0x10000;
      ajouter_echappement(sortie, 0xD800 + (point >> 10));
      ajouter_echappement(sortie, 0xDC00 + (point & 0x3FF));
    } else {
      ajouter_echappement(sortie, point);
    }
  }
}

std::string cle_tombstone(const ordered_json& entree) {
  const auto lire = [&](const char* membre) {
    const auto trouve = entree.find(membre);
    return trouve == entree.end() ? std::string("null") : trouve->dump();
  };
  return lire("table") + '\x1f' + lire("id");
}

// As SQL expressions: the store's data version now, and the one the transaction in progress will
// commit as (the store raises it just before committing).
#define ZUMREL_REVISION_COURANTE "coalesce((SELECT CAST(valeur AS INTEGER) FROM meta WHERE cle = 'revision_donnees'), 0)"
constexpr const char* revision_courante = ZUMREL_REVISION_COURANTE;
constexpr const char* revision_a_venir = "(" ZUMREL_REVISION_COURANTE " + 1)";
#undef ZUMREL_REVISION_COURANTE

std::string marquer_revision(std::string_view cle) {
  return "INSERT INTO meta (cle, valeur) VALUES ('" + std::string(cle) + "', " + revision_a_venir +
         ") ON CONFLICT (cle) DO UPDATE SET valeur = excluded.valeur;";
}

// Readers of a data version below `revision` (an SQL expression) can no longer be told what changed.
void lever_plancher(Connexion& connexion, const char* revision) {
  connexion.executer((std::string("INSERT OR REPLACE INTO meta (cle, valeur) VALUES ('revision_plancher', ") + revision +
                      ")")
                         .c_str());
}

// Only the latest deletions are kept, at opening (whose raised floor covers those forgotten).
void oublier_anciennes_suppressions(Connexion& connexion) {
  auto seuil = connexion.preparer("SELECT revision FROM suppressions_partagees ORDER BY revision DESC LIMIT 1 OFFSET ?");
  seuil.lier(1, static_cast<std::int64_t>(suppressions_retenues));
  if (!seuil.pas()) return;
  const std::int64_t revision = seuil.entier(0);
  seuil.reinitialiser();
  connexion.preparer("DELETE FROM suppressions_partagees WHERE revision <= ?").lier(1, revision).executer();
}

void creer_schema(Connexion& connexion, const Catalogue& catalogue) {
  connexion.executer(
      "CREATE TABLE IF NOT EXISTS comptes (id TEXT PRIMARY KEY NOT NULL, donnees TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS comptes_identifiant ON comptes(json_extract(donnees, '$.identifiant'));"
      "CREATE INDEX IF NOT EXISTS comptes_role ON comptes(json_extract(donnees, '$.role'));"
      "CREATE INDEX IF NOT EXISTS comptes_actif ON comptes(json_extract(donnees, '$.actif'));"
      "CREATE TABLE IF NOT EXISTS parametres (cle TEXT PRIMARY KEY NOT NULL, valeur TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS formation (id TEXT PRIMARY KEY NOT NULL, donnees TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS formation_apprenant_id ON formation(json_extract(donnees, '$.apprenant_id'));"
      "CREATE INDEX IF NOT EXISTS formation_module_id ON formation(json_extract(donnees, '$.module_id'));"
      "CREATE INDEX IF NOT EXISTS formation_etat ON formation(json_extract(donnees, '$.etat'));");
  // With `meta`, where the journal keeps its count and head beside the other internal values.
  creer_table_journal(connexion);
  // The operation identifiers of collaborators' changes, numbered in arrival order.
  connexion.executer(
      "CREATE TABLE IF NOT EXISTS op_uuids_distants (op_uuid TEXT PRIMARY KEY NOT NULL, rang INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS op_uuids_distants_rang ON op_uuids_distants(rang);");
  // The deletions of records, each with the data version that made it, for the phones' feed.
  connexion.executer(
      "CREATE TABLE IF NOT EXISTS suppressions_partagees (nom_table TEXT NOT NULL, id TEXT NOT NULL, "
      "revision INTEGER NOT NULL, PRIMARY KEY (nom_table, id));"
      "CREATE INDEX IF NOT EXISTS suppressions_partagees_revision ON suppressions_partagees(revision);");
  // Accounts and the identity have a data version of their own, whoever writes them.
  const std::string marquer_comptes = "BEGIN " + marquer_revision(cle_revision_comptes) + " END;";
  const std::string marquer_structure = "BEGIN " + marquer_revision(cle_revision_structure) + " END;";
  connexion.executer(("CREATE TRIGGER IF NOT EXISTS comptes_revision_ajout AFTER INSERT ON comptes " + marquer_comptes +
                      "CREATE TRIGGER IF NOT EXISTS comptes_revision_modification AFTER UPDATE ON comptes " +
                      marquer_comptes + "CREATE TRIGGER IF NOT EXISTS comptes_revision_retrait AFTER DELETE ON comptes " +
                      marquer_comptes +
                      "CREATE TRIGGER IF NOT EXISTS structure_revision_ajout AFTER INSERT ON parametres "
                      "WHEN NEW.cle = 'structure' " +
                      marquer_structure +
                      "CREATE TRIGGER IF NOT EXISTS structure_revision_modification AFTER UPDATE ON parametres "
                      "WHEN NEW.cle = 'structure' " +
                      marquer_structure)
                         .c_str());
  // Names come from the catalogue, which accepts only snake_case names.
  for (const auto& module : catalogue.modules()) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + module.table +
                      " (id TEXT PRIMARY KEY NOT NULL, donnees TEXT NOT NULL, revision INTEGER NOT NULL DEFAULT 0);";
    for (const auto& cle : cles_indexees(module)) {
      sql += "CREATE INDEX IF NOT EXISTS " + module.table + "_" + cle + " ON " + module.table +
             "(json_extract(donnees, '$." + cle + "'));";
    }
    connexion.executer(sql.c_str());
    const bool avec_revision =
        connexion.preparer("SELECT 1 FROM pragma_table_info('" + module.table + "') WHERE name = 'revision'").pas();
    if (!avec_revision) {
      connexion.executer(("ALTER TABLE " + module.table + " ADD COLUMN revision INTEGER NOT NULL DEFAULT 0").c_str());
    }
    connexion.executer(("CREATE INDEX IF NOT EXISTS " + module.table + "_revision ON " + module.table + "(revision)").c_str());
  }
  // Whoever read the tables before the last write takes them whole again: an older version of
  // the application may have written the file since without saying what.
  lever_plancher(connexion, revision_courante);
  oublier_anciennes_suppressions(connexion);
}

std::string message_ouverture(const std::filesystem::path& fichier, const ErreurSqlite& e) {
  const std::string chemin = fichier.string();
  switch (e.code() & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return "La base de données locale est endommagée (" + chemin +
             "). Le fichier n'a pas été modifié ; restaurez une sauvegarde.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "La base de données locale est verrouillée par un autre programme (" + chemin +
             "). Fermez-le puis réessayez.";
    default:
      return "Impossible d'ouvrir la base de données locale (" + chemin + ") : " + raison_erreur_base(e) + ".";
  }
}

}  // namespace

Registres::Registres(std::unique_ptr<Connexion> connexion, const Catalogue& catalogue, Sources sources)
    : m_connexion(std::move(connexion)), m_catalogue(catalogue), m_sources(std::move(sources)) {}

Resultat<std::unique_ptr<Registres>> Registres::ouvrir(const std::filesystem::path& fichier,
                                                       const Catalogue& catalogue, Sources sources) {
  try {
    std::error_code code;
    std::filesystem::create_directories(fichier.parent_path(), code);
    if (code) {
      return erreur("Impossible de créer le dossier de la base de données locale (" +
                    fichier.parent_path().string() + ") : " + code.message() + ".");
    }
    auto connexion = std::make_unique<Connexion>(fichier);
    connexion->executer("PRAGMA busy_timeout = 5000");
    // Read before anything writes: a newer or damaged file must stay untouched.
    const auto version = connexion->entier("PRAGMA user_version");
    if (version > version_schema) {
      return erreur("La base de données locale (" + fichier.string() +
                    ") vient d'une version plus récente de ZUMREL Minaret Pro (schéma " + std::to_string(version) +
                    ", attendu " + std::to_string(version_schema) + "). Installez la dernière version pour l'ouvrir.");
    }
    connexion->executer("PRAGMA journal_mode = WAL");
    connexion->executer("PRAGMA synchronous = FULL");
    {
      Transaction transaction(*connexion);
      creer_schema(*connexion, catalogue);
      if (version < version_schema) connexion->executer("PRAGMA user_version = 1");
      transaction.valider();
    }
    connexion->avant_chaque_validation(
        "INSERT INTO meta (cle, valeur) VALUES ('revision_donnees', '1') "
        "ON CONFLICT (cle) DO UPDATE SET valeur = CAST(valeur AS INTEGER) + 1");
    return std::unique_ptr<Registres>(new Registres(std::move(connexion), catalogue, std::move(sources)));
  } catch (const ErreurSqlite& e) {
    return erreur(message_ouverture(fichier, e));
  }
}

const ModuleCatalogue& Registres::module(std::string_view table) const {
  const ModuleCatalogue* trouve = m_catalogue.module_par_table(table);
  if (trouve == nullptr) throw DemandeRefusee("Table de module inconnue : " + nom_affichable(table) + ".");
  return *trouve;
}

std::optional<ordered_json> Registres::lire_fiche(const std::string& table, const std::string& id) {
  auto lecture = m_connexion->preparer("SELECT donnees FROM " + table + " WHERE id = ?");
  lecture.lier(1, id);
  if (!lecture.pas()) return std::nullopt;
  return ordered_json::parse(lecture.vue_texte(0));
}

void Registres::ecrire_fiche(const std::string& table, const ordered_json& fiche) {
  const auto id = fiche.find("id");
  if (id == fiche.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    throw DemandeRefusee("Fiche sans identifiant dans la table " + table + ".");
  }
  const auto& identifiant = id->get_ref<const std::string&>();
  m_connexion->preparer("INSERT OR REPLACE INTO " + table + " (id, donnees, revision) VALUES (?, ?, " + revision_a_venir + ")")
      .lier(1, identifiant)
      .lier(2, fiche.dump())
      .executer();
  m_connexion->preparer("DELETE FROM suppressions_partagees WHERE nom_table = ? AND id = ?")
      .lier(1, table)
      .lier(2, identifiant)
      .executer();
}

bool Registres::supprimer_fiche(const std::string& table, const std::string& id) {
  m_connexion->preparer("DELETE FROM " + table + " WHERE id = ?").lier(1, id).executer();
  if (sqlite3_changes(m_connexion->brut()) == 0) return false;
  m_connexion
      ->preparer(std::string("INSERT OR REPLACE INTO suppressions_partagees (nom_table, id, revision) VALUES (?, ?, ") +
                 revision_a_venir + ")")
      .lier(1, table)
      .lier(2, id)
      .executer();
  return true;
}

ordered_json Registres::lire_liste_tombstones() {
  auto lecture = m_connexion->preparer("SELECT valeur FROM meta WHERE cle = 'tombstones_sync'");
  if (!lecture.pas()) return ordered_json::array();
  auto liste = ordered_json::parse(lecture.vue_texte(0), nullptr, false);
  return liste.is_array() ? liste : ordered_json::array();
}

void Registres::ecrire_liste_tombstones(const ordered_json& liste) {
  m_connexion->preparer("INSERT OR REPLACE INTO meta (cle, valeur) VALUES ('tombstones_sync', ?)")
      .lier(1, liste.dump())
      .executer();
}

// Sets each entry by its (table, id) key: a known pair keeps its place and
// takes the new content, a new pair goes to the end; only the last 2000 stay.
ordered_json Registres::poser_tombstones(const ordered_json& entrees) {
  std::vector<ordered_json> liste;
  std::map<std::string, std::size_t> positions;
  const auto poser = [&](const ordered_json& entree) {
    const std::string cle = cle_tombstone(entree);
    const auto trouve = positions.find(cle);
    if (trouve != positions.end()) {
      liste[trouve->second] = entree;
    } else {
      positions.emplace(cle, liste.size());
      liste.push_back(entree);
    }
  };
  for (const auto& entree : lire_liste_tombstones()) poser(entree);
  for (const auto& entree : entrees) poser(entree);
  const std::size_t debut = liste.size() > tombstones_maximum ? liste.size() - tombstones_maximum : 0;
  ordered_json resultat = ordered_json::array();
  for (std::size_t i = debut; i < liste.size(); ++i) resultat.push_back(std::move(liste[i]));
  ecrire_liste_tombstones(resultat);
  return resultat;
}

void Registres::retirer_tombstone(const std::string& table, const std::string& id) {
  // Most saves concern records that were never deleted: when the identifier's
  // JSON text is nowhere in the list, skip parsing up to 2000 entries.
  auto recherche = m_connexion->preparer("SELECT instr(valeur, ?) FROM meta WHERE cle = 'tombstones_sync'");
  recherche.lier(1, nlohmann::ordered_json(id).dump());
  if (!recherche.pas() || recherche.entier(0) == 0) return;
  auto liste = lire_liste_tombstones();
  const std::string cle = cle_tombstone({{"table", table}, {"id", id}});
  const auto avant = liste.size();
  ordered_json gardee = ordered_json::array();
  for (auto& entree : liste) {
    if (cle_tombstone(entree) != cle) gardee.push_back(std::move(entree));
  }
  if (gardee.size() != avant) ecrire_liste_tombstones(gardee);
}

ordered_json Registres::poser_fiche(const std::string& table, const ordered_json& valeurs, std::string_view utilisateur,
                                   bool formation, std::string_view action) {
  if (!valeurs.is_object()) throw DemandeRefusee("Les valeurs de la fiche doivent former un objet.");
  const std::string maintenant = m_sources.maintenant_iso();
  std::string id = texte_ou_vide(valeurs, "id");
  if (id.empty()) id = m_sources.nouvel_uuid();
  std::string op_uuid = texte_ou_vide(valeurs, "op_uuid");
  if (op_uuid.empty()) op_uuid = m_sources.nouvel_uuid();

  const auto stockee = lire_fiche(table, id);
  if (stockee && texte_ou_vide(*stockee, "op_uuid") == op_uuid) return *stockee;

  ordered_json fiche = stockee.value_or(ordered_json::object());
  for (const auto& [cle, valeur] : valeurs.items()) fiche[cle] = valeur;
  std::int64_t version_stockee = 0;
  if (stockee) {
    const auto version = stockee->find("version_enregistrement");
    if (version != stockee->end() && version->is_number_integer()) version_stockee = version->get<std::int64_t>();
  }
  const std::string cree_le = stockee ? texte_ou_vide(*stockee, "cree_le") : std::string();
  fiche["id"] = id;
  fiche["op_uuid"] = op_uuid;
  fiche["version_enregistrement"] = version_stockee + 1;
  fiche["cree_le"] = cree_le.empty() ? maintenant : cree_le;
  fiche["modifie_le"] = maintenant;
  fiche["est_formation"] = formation;
  ecrire_fiche(table, fiche);

  if (!formation) {
    retirer_tombstone(table, id);
    ajouter_au_journal(*m_connexion, m_sources, utilisateur, stockee ? action : std::string_view("CREATION"),
                       table + ":" + id, "version=" + std::to_string(version_stockee + 1));
  }
  return fiche;
}

// A record's version as the version rule reads it: a missing or malformed one counts as 1.
std::int64_t version_lue(const ordered_json& fiche) {
  const auto version = fiche.find("version_enregistrement");
  if (version == fiche.end() || !version->is_number_integer() || version->get<std::int64_t>() < 0) return 1;
  return version->get<std::int64_t>();
}


std::optional<IssueChangement> Registres::conflit_de_version(const std::string& table,
                                                             const std::optional<ordered_json>& stockee,
                                                             std::optional<std::int64_t> depart) {
  // New records never conflict; an edit conflicts as soon as someone else wrote the record since.
  if (!stockee || !depart || version_lue(*stockee) == *depart) return std::nullopt;
  IssueChangement issue;
  issue.etat = IssueChangement::Etat::conflit;
  issue.fiche = *stockee;
  auto lecture = m_connexion->preparer("SELECT utilisateur, horodatage FROM journal WHERE cible = ? ORDER BY seq DESC LIMIT 1");
  lecture.lier(1, table + ":" + texte_ou_vide(*stockee, "id"));
  if (lecture.pas()) {
    issue.modifie_par = std::string(lecture.vue_texte(0));
    issue.modifie_a = std::string(lecture.vue_texte(1));
  }
  return issue;
}

Resultat<IssueChangement> Registres::modifier_fiche(std::string_view table_demandee, const ordered_json& valeurs,
                                                    std::string_view utilisateur, bool formation,
                                                    std::optional<std::int64_t> version_depart) {
  return proteger([&]() -> IssueChangement {
    const std::string table = module(table_demandee).table;
    if (!valeurs.is_object()) throw DemandeRefusee("Les valeurs de la fiche doivent former un objet.");
    Transaction transaction(*m_connexion);
    const std::string id = texte_ou_vide(valeurs, "id");
    if (auto conflit = conflit_de_version(table, id.empty() ? std::nullopt : lire_fiche(table, id), version_depart)) {
      return *conflit;
    }
    IssueChangement issue;
    issue.fiche = poser_fiche(table, valeurs, utilisateur, formation);
    transaction.valider();
    return issue;
  });
}

Resultat<IssueChangement> Registres::garder_ma_version(std::string_view table_demandee, const ordered_json& mienne,
                                                       std::int64_t version_vue, std::string_view utilisateur) {
  return proteger([&]() -> IssueChangement {
    const std::string table = module(table_demandee).table;
    const std::string id = mienne.is_object() ? texte_ou_vide(mienne, "id") : std::string();
    if (id.empty()) throw DemandeRefusee("Votre version n'a pas d'identifiant.");
    Transaction transaction(*m_connexion);
    const auto stockee = lire_fiche(table, id);
    if (auto conflit = conflit_de_version(table, stockee, version_vue)) return *conflit;
    // Its own op_uuid is the one it was read with: kept, the write would pass for a replay.
    ordered_json valeurs = mienne;
    valeurs.erase("op_uuid");
    IssueChangement issue;
    issue.fiche = poser_fiche(table, valeurs, utilisateur, drapeau(mienne, "est_formation"), "CONFLIT_RESOLU_LOCAL");
    transaction.valider();
    return issue;
  });
}

Resultat<DerniereModification> Registres::derniere_modification(std::string_view table_demandee, std::string_view id) {
  return proteger([&]() -> DerniereModification {
    const std::string table = module(table_demandee).table;
    auto lecture = m_connexion->preparer("SELECT utilisateur, horodatage FROM journal WHERE cible = ? ORDER BY seq DESC LIMIT 1");
    lecture.lier(1, table + ":" + std::string(id));
    if (!lecture.pas()) return {};
    return {std::string(lecture.vue_texte(0)), std::string(lecture.vue_texte(1))};
  });
}

Resultat<ordered_json> Registres::enregistrer_fiche(std::string_view table_demandee, const ordered_json& valeurs,
                                                    std::string_view utilisateur, bool formation) {
  return proteger([&]() -> ordered_json {
    const std::string table = module(table_demandee).table;
    Transaction transaction(*m_connexion);
    auto fiche = poser_fiche(table, valeurs, utilisateur, formation);
    transaction.valider();
    return fiche;
  });
}

Resultat<ordered_json> Registres::importer_fiches(std::string_view table_demandee, const ordered_json& lignes,
                                                  std::string_view utilisateur, bool formation) {
  return proteger([&]() -> ordered_json {
    const std::string table = module(table_demandee).table;
    if (!lignes.is_array()) throw DemandeRefusee("Les lignes importées doivent former une liste.");
    Transaction transaction(*m_connexion);
    ordered_json stockees = ordered_json::array();
    for (const auto& valeurs : lignes) {
      // Each line is a new record: an identifier or version brought by the file is not kept.
      ordered_json nouvelle = valeurs.is_object() ? valeurs : ordered_json();
      if (nouvelle.is_object()) {
        for (const char* systeme : {"id", "op_uuid", "version_enregistrement", "cree_le", "modifie_le"}) {
          nouvelle.erase(systeme);
        }
      }
      stockees.push_back(poser_fiche(table, nouvelle, utilisateur, formation));
    }
    transaction.valider();
    return stockees;
  });
}

Resultat<std::int64_t> Registres::supprimer_fiches(std::string_view table_demandee, const std::vector<std::string>& ids,
                                                   std::string_view utilisateur) {
  return proteger([&]() -> std::int64_t {
    const std::string table = module(table_demandee).table;
    if (ids.empty()) return 0;
    const std::string maintenant = m_sources.maintenant_iso();
    Transaction transaction(*m_connexion);
    ordered_json tombstones = ordered_json::array();
    for (const auto& id : ids) {
      supprimer_fiche(table, id);
      tombstones.push_back({{"table", table}, {"id", id}, {"deleted_at", maintenant}, {"deleted_by", utilisateur}});
    }
    poser_tombstones(tombstones);
    ajouter_au_journal(*m_connexion, m_sources, utilisateur, "SUPPRESSION_GROUPEE", table,
                       "nb=" + std::to_string(ids.size()));
    transaction.valider();
    return static_cast<std::int64_t>(ids.size());
  });
}

Resultat<std::int64_t> Registres::generer_exemples(std::string_view utilisateur) {
  return proteger([&]() -> std::int64_t {
    const std::string maintenant = m_sources.maintenant_iso();
    std::int64_t ajoutes = 0;
    Transaction transaction(*m_connexion);
    for (const auto& module : m_catalogue.modules()) {
      std::size_t position = 0;
      for (const auto& exemple : module.exemples) {
        const std::string id = "ex-" + module.id + "-" + std::to_string(++position);
        if (lire_fiche(module.table, id)) continue;
        ordered_json fiche = exemple;
        appliquer_champs_calcules(module, fiche);
        fiche["id"] = id;
        fiche["op_uuid"] = "op-" + id;
        fiche["version_enregistrement"] = 1;
        fiche["cree_le"] = maintenant;
        fiche["modifie_le"] = maintenant;
        fiche["est_exemple"] = true;
        fiche["est_formation"] = false;
        ecrire_fiche(module.table, fiche);
        ++ajoutes;
      }
    }
    ajouter_au_journal(*m_connexion, m_sources, utilisateur, "GENERATION_EXEMPLES", "tous_modules",
                       "nb=" + std::to_string(ajoutes));
    transaction.valider();
    return ajoutes;
  });
}

Resultat<std::int64_t> Registres::effacer_exemples(std::string_view utilisateur) {
  return proteger([&]() -> std::int64_t {
    std::int64_t retires = 0;
    Transaction transaction(*m_connexion);
    for (const auto& module : m_catalogue.modules()) {
      // Only a flag that is exactly true marks a sample.
      const std::string exemples = " FROM " + module.table + " WHERE json_type(donnees, '$.est_exemple') = 'true'";
      m_connexion
          ->preparer("INSERT OR REPLACE INTO suppressions_partagees (nom_table, id, revision) SELECT '" + module.table +
                     "', id, " + revision_a_venir + exemples)
          .executer();
      m_connexion->preparer("DELETE" + exemples).executer();
      retires += sqlite3_changes(m_connexion->brut());
    }
    ajouter_au_journal(*m_connexion, m_sources, utilisateur, "EFFACEMENT_EXEMPLES", "tous_modules",
                       "nb=" + std::to_string(retires));
    transaction.valider();
    return retires;
  });
}

Resultat<ordered_json> Registres::lire_tombstones() {
  return proteger([&]() -> ordered_json { return lire_liste_tombstones(); });
}

Resultat<ordered_json> Registres::fusionner_tombstones(const ordered_json& entrees) {
  return proteger([&]() -> ordered_json {
    if (!entrees.is_array()) throw DemandeRefusee("Les marques de suppression doivent former une liste.");
    Transaction transaction(*m_connexion);
    auto liste = poser_tombstones(entrees);
    transaction.valider();
    return liste;
  });
}

std::int64_t Registres::supprimer_selon_tombstones(const ordered_json& entrees, std::string_view utilisateur) {
  std::int64_t supprimees = 0;
  for (const auto& entree : entrees) {
    if (!entree.is_object()) continue;
    const ModuleCatalogue* cible = m_catalogue.module_par_table(texte_ou_vide(entree, "table"));
    const std::string id = texte_ou_vide(entree, "id");
    if (cible != nullptr && !id.empty() && supprimer_fiche(cible->table, id)) ++supprimees;
  }
  poser_tombstones(entrees);
  if (supprimees > 0) {
    ajouter_au_journal(*m_connexion, m_sources, utilisateur, "SYNC_TOMBSTONES", "sync_locale",
                       "nb=" + std::to_string(supprimees));
  }
  return supprimees;
}

Resultat<std::int64_t> Registres::appliquer_tombstones(const ordered_json& entrees, std::string_view utilisateur) {
  return proteger([&]() -> std::int64_t {
    if (!entrees.is_array()) throw DemandeRefusee("Les marques de suppression doivent former une liste.");
    if (entrees.empty()) return 0;
    Transaction transaction(*m_connexion);
    const auto supprimees = supprimer_selon_tombstones(entrees, utilisateur);
    transaction.valider();
    return supprimees;
  });
}

// Read in storage order and sorted here: walking the identifier index visits the rows in
// random order, several times slower on a table of years.
std::vector<std::pair<std::string, std::string>> Registres::lignes_par_identifiant(const std::string& table,
                                                                                     bool sans_formation) {
  std::vector<std::pair<std::string, std::string>> lignes;
  auto lecture = m_connexion->preparer("SELECT id, donnees FROM " + table +
                                       (sans_formation ? " WHERE json_type(donnees, '$.est_formation') IS NOT 'true'" : ""));
  while (lecture.pas()) lignes.emplace_back(lecture.vue_texte(0), lecture.vue_texte(1));
  std::sort(lignes.begin(), lignes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return lignes;
}

Resultat<std::string> Registres::lire_table(std::string_view table_demandee) {
  return proteger([&]() -> std::string {
    const auto lignes = lignes_par_identifiant(module(table_demandee).table);
    std::size_t taille = 2;
    for (const auto& ligne : lignes) taille += ligne.second.size() + 1;
    // Rows are stored as JSON text: join them without parsing.
    std::string texte = "[";
    texte.reserve(taille + taille / 16);
    for (const auto& [id, donnees] : lignes) {
      if (texte.size() > 1) texte += ',';
      ajouter_en_ascii(texte, donnees);
    }
    texte += ']';
    return texte;
  });
}

std::int64_t Registres::ajouter_tables(std::string& texte, bool sans_formation) {
  // Every row read first, so that the text grows once: tens of megabytes copied again at
  // each doubling cost more than reading them.
  std::vector<std::vector<std::pair<std::string, std::string>>> tables;
  std::size_t taille = texte.size();
  for (const auto& module : m_catalogue.modules()) {
    tables.push_back(lignes_par_identifiant(module.table, sans_formation));
    taille += module.table.size() + 6;
    for (const auto& ligne : tables.back()) taille += ligne.second.size() + 1;
  }
  texte.reserve(taille + 1);
  std::int64_t fiches = 0;
  std::size_t rang = 0;
  for (const auto& module : m_catalogue.modules()) {
    if (rang > 0) texte += ',';
    texte += ordered_json(module.table).dump() + ":[";
    bool premiere_ligne = true;
    for (const auto& [id, donnees] : tables[rang]) {
      if (!premiere_ligne) texte += ',';
      premiere_ligne = false;
      texte += donnees;
      ++fiches;
    }
    texte += ']';
    ++rang;
  }
  return fiches;
}

Resultat<std::string> Registres::tables_partagees() {
  return proteger([&]() -> std::string {
    std::string texte = "{";
    ajouter_tables(texte, true);
    texte += '}';
    return texte;
  });
}

Resultat<std::int64_t> Registres::revision_donnees() {
  return proteger([&]() -> std::int64_t {
    return m_connexion->entier(
        "SELECT coalesce((SELECT CAST(valeur AS INTEGER) FROM meta WHERE cle = 'revision_donnees'), 0)");
  });
}

Resultat<BilanPreventif> Registres::ecrire_sauvegarde_preventive(std::string_view utilisateur, std::string_view version) {
  return proteger([&]() -> BilanPreventif {
    BilanPreventif bilan{0, m_sources.maintenant_iso()};
    Transaction transaction(*m_connexion);
    auto structure = m_connexion->preparer("SELECT valeur FROM parametres WHERE cle = 'structure'");
    const std::string structure_texte = structure.pas() ? std::string(structure.vue_texte(0)) : "null";
    auto comptes = m_connexion->preparer("SELECT count(*) FROM comptes");
    comptes.pas();
    std::string tables;
    bilan.fiches = ajouter_tables(tables);
    const std::string valeur = "{\"cree_le_utc\":" + ordered_json(bilan.instant).dump() +
                               ",\"version_avant_maj\":" + ordered_json(version).dump() +
                               ",\"identifiant_paquet\":" + ordered_json(identifiant_paquet).dump() +
                               ",\"total_fiches\":" + std::to_string(bilan.fiches) +
                               ",\"structure\":" + structure_texte +
                               ",\"comptes_nb\":" + std::to_string(comptes.entier(0)) + ",\"tables\":{" + tables + "}}";
    m_connexion->preparer("INSERT OR REPLACE INTO meta (cle, valeur) VALUES ('sauvegarde_preventive_avant_maj', ?)")
        .lier(1, valeur)
        .executer();
    ajouter_au_journal(*m_connexion, m_sources, utilisateur, "SAUVEGARDE_PREVENTIVE_MAJ", version,
                       std::to_string(bilan.fiches) + " fiche(s) protégées");
    transaction.valider();
    return bilan;
  });
}

Resultat<EntreeJournal> Registres::ajouter_journal(std::string_view utilisateur, std::string_view action,
                                                   std::string_view cible, std::string_view details) {
  return proteger([&]() -> EntreeJournal {
    Transaction transaction(*m_connexion);
    auto entree = ajouter_au_journal(*m_connexion, m_sources, utilisateur, action, cible, details);
    transaction.valider();
    return entree;
  });
}

Resultat<VerificationJournal> Registres::verifier_journal() {
  return proteger([&]() -> VerificationJournal { return core::verifier_journal(*m_connexion); });
}

Resultat<std::vector<EntreeJournal>> Registres::journal_recent() {
  return proteger([&]() -> std::vector<EntreeJournal> { return dernieres_entrees(*m_connexion); });
}

Resultat<std::optional<std::string>> Registres::tete_journal() {
  return proteger([&]() -> std::optional<std::string> { return core::tete_journal(*m_connexion); });
}

Resultat<ordered_json> Registres::lire_parametre(std::string_view cle) {
  return proteger([&]() -> ordered_json {
    auto lecture = m_connexion->preparer("SELECT valeur FROM parametres WHERE cle = ?");
    lecture.lier(1, cle);
    return lecture.pas() ? ordered_json::parse(lecture.vue_texte(0)) : ordered_json(nullptr);
  });
}

Resultat<ordered_json> Registres::lire_meta(std::string_view cle) {
  return proteger([&]() -> ordered_json {
    auto lecture = m_connexion->preparer("SELECT valeur FROM meta WHERE cle = ?");
    lecture.lier(1, cle);
    return lecture.pas() ? ordered_json::parse(lecture.vue_texte(0)) : ordered_json(nullptr);
  });
}

Resultat<bool> Registres::ecrire_meta(std::string_view cle, const ordered_json& valeur) {
  return proteger([&]() -> bool {
    m_connexion->preparer("INSERT OR REPLACE INTO meta (cle, valeur) VALUES (?, ?)").lier(1, cle).lier(2, valeur.dump()).executer();
    return true;
  });
}

Resultat<ordered_json> Registres::enregistrer_identite(const ordered_json& structure, std::string_view utilisateur) {
  return proteger([&]() -> ordered_json {
    if (auto refus = refus_identite(structure)) throw DemandeRefusee(*refus);
    Transaction transaction(*m_connexion);
    m_connexion->preparer("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('structure', ?)")
        .lier(1, structure.dump())
        .executer();
    const auto nom = structure.find("nomOrganisme");
    ajouter_au_journal(*m_connexion, m_sources, utilisateur, "MAJ_PARAMETRES", "structure",
                       nom != structure.end() && nom->is_string() ? nom->get<std::string>() : std::string());
    transaction.valider();
    return structure;
  });
}

Resultat<ordered_json> Registres::compter_fiches() {
  return proteger([&]() -> ordered_json {
    ordered_json comptes = ordered_json::object();
    for (const auto& module : m_catalogue.modules()) {
      auto compte = m_connexion->preparer("SELECT count(*) FROM " + module.table +
                                          " WHERE json_type(donnees, '$.est_formation') IS NOT 'true'");
      compte.pas();
      comptes[module.id] = compte.entier(0);
    }
    return comptes;
  });
}

Resultat<std::string> Registres::identifiant_appareil() {
  return proteger([&]() -> std::string {
    Transaction transaction(*m_connexion);
    auto lecture = m_connexion->preparer("SELECT valeur FROM meta WHERE cle = 'identifiant_appareil'");
    if (lecture.pas()) {
      const auto valeur = ordered_json::parse(lecture.vue_texte(0));
      if (valeur.is_string()) return valeur.get<std::string>();
    }
    std::string identifiant = "MNR-";
    for (char c : m_sources.nouvel_uuid().substr(0, 6)) identifiant += static_cast<char>(std::toupper(c));
    m_connexion->preparer("INSERT OR REPLACE INTO meta (cle, valeur) VALUES ('identifiant_appareil', ?)")
        .lier(1, ordered_json(identifiant).dump())
        .executer();
    transaction.valider();
    return identifiant;
  });
}

Resultat<void> Registres::en_transaction(const std::function<void(DansLaTransaction&)>& travail) {
  const auto fait = proteger([&] {
    Transaction transaction(*m_connexion);
    DansLaTransaction acces(*this);
    travail(acces);
    if (!acces.m_abandonnee) transaction.valider();
    return true;
  });
  if (!fait) return erreur(fait.message());
  return {};
}

Resultat<void> Registres::en_lecture(const std::function<void(DansLaTransaction&)>& travail) {
  const auto fait = proteger([&] {
    DansLaTransaction acces(*this);
    travail(acces);
    return true;
  });
  if (!fait) return erreur(fait.message());
  return {};
}

const Catalogue& DansLaTransaction::catalogue() const { return m_registres.m_catalogue; }
const ModuleCatalogue& DansLaTransaction::module(std::string_view table) const { return m_registres.module(table); }
Sources& DansLaTransaction::sources() { return m_registres.m_sources; }
Connexion& DansLaTransaction::connexion() { return *m_registres.m_connexion; }

std::optional<ordered_json> DansLaTransaction::lire_fiche(const std::string& table, const std::string& id) {
  return m_registres.lire_fiche(table, id);
}

void DansLaTransaction::ecrire_fiche(const std::string& table, const ordered_json& fiche) {
  m_registres.ecrire_fiche(table, fiche);
}

bool DansLaTransaction::supprimer_fiche(const std::string& table, const std::string& id) {
  return m_registres.supprimer_fiche(table, id);
}

std::vector<std::pair<std::string, std::string>> DansLaTransaction::lignes_par_identifiant(const std::string& table,
                                                                                             bool sans_formation) {
  return m_registres.lignes_par_identifiant(table, sans_formation);
}

std::int64_t DansLaTransaction::ajouter_tables(std::string& texte, bool sans_formation) {
  return m_registres.ajouter_tables(texte, sans_formation);
}

std::optional<IssueChangement> DansLaTransaction::conflit_de_version(const std::string& table,
                                                                     const std::optional<ordered_json>& stockee,
                                                                     std::optional<std::int64_t> depart) {
  return m_registres.conflit_de_version(table, stockee, depart);
}

void DansLaTransaction::vider_table(const std::string& table) {
  auto& connexion = *m_registres.m_connexion;
  connexion.executer(("DELETE FROM " + module(table).table).c_str());
  // Its records are gone without a trace each: whoever read them before takes the tables whole.
  connexion.preparer("DELETE FROM suppressions_partagees WHERE nom_table = ?").lier(1, module(table).table).executer();
  lever_plancher(connexion, revision_a_venir);
}

void DansLaTransaction::ecrire_parametre(std::string_view cle, const ordered_json& valeur) {
  m_registres.m_connexion->preparer("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)")
      .lier(1, std::string(cle))
      .lier(2, valeur.dump())
      .executer();
}

ordered_json DansLaTransaction::lire_tombstones() { return m_registres.lire_liste_tombstones(); }
void DansLaTransaction::poser_tombstones(const ordered_json& entrees) { m_registres.poser_tombstones(entrees); }
void DansLaTransaction::retirer_tombstone(const std::string& table, const std::string& id) {
  m_registres.retirer_tombstone(table, id);
}

std::int64_t DansLaTransaction::supprimer_selon_tombstones(const ordered_json& entrees, std::string_view utilisateur) {
  return m_registres.supprimer_selon_tombstones(entrees, utilisateur);
}

void DansLaTransaction::journaliser(std::string_view utilisateur, std::string_view action, std::string_view cible,
                                    std::string_view details) {
  ajouter_au_journal(*m_registres.m_connexion, m_registres.m_sources, utilisateur, action, cible, details);
}

}  // namespace zumrel::core
