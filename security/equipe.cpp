#include "security/equipe.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "core/journal.hpp"
#include "core/sources.hpp"
#include "core/sqlite.hpp"
#include "security/accounts.hpp"

namespace zumrel::security {

namespace {

using nlohmann::ordered_json;

constexpr const char* cle_invitations = "invitations_equipe";

using core::proteger;
using Refus = core::DemandeRefusee;

std::string en_minuscules(std::string texte) {
  for (auto& c : texte) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return texte;
}

std::size_t caracteres(std::string_view texte) {
  return static_cast<std::size_t>(
      std::count_if(texte.begin(), texte.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string texte_de(const ordered_json& objet, const char* membre) {
  const auto trouve = objet.find(membre);
  return trouve != objet.end() && trouve->is_string() ? trouve->get<std::string>() : std::string();
}

bool identifiant_pris(core::Registres& registres, const std::string& identifiant) {
  auto comptes = lire_comptes_complets(registres);
  if (!comptes) throw std::runtime_error(comptes.message());
  return std::any_of(comptes.valeur().begin(), comptes.valeur().end(), [&](const ordered_json& compte) {
    return en_minuscules(texte_de(compte, "identifiant")) == identifiant;
  });
}

ordered_json lire_compte(core::Connexion& connexion, std::string_view id) {
  auto lecture = connexion.preparer("SELECT donnees FROM comptes WHERE id = ?");
  lecture.lier(1, id);
  if (!lecture.pas()) throw Refus("Compte introuvable sur cet appareil.");
  return ordered_json::parse(lecture.vue_texte(0));
}

void ecrire_compte(core::Connexion& connexion, const ordered_json& compte) {
  connexion.preparer("INSERT OR REPLACE INTO comptes (id, donnees) VALUES (?, ?)")
      .lier(1, texte_de(compte, "id"))
      .lier(2, compte.dump())
      .executer();
}

ordered_json lire_invitations(core::Registres& registres) {
  auto liste = registres.lire_meta(cle_invitations);
  if (!liste) throw std::runtime_error(liste.message());
  return liste.valeur().is_array() ? liste.valeur() : ordered_json::array();
}

void ecrire_invitations(core::Registres& registres, const ordered_json& liste) {
  auto ecrit = registres.ecrire_meta(cle_invitations, liste);
  if (!ecrit) throw std::runtime_error(ecrit.message());
}

// The base address without its trailing slashes, then the join path and the code.
std::string lien_invitation(std::string_view base, const std::string& code) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/rejoindre-equipe?invite=" + code;
}

// Puts a new invitation for the account at the head of the list, keeping the 30 newest.
ordered_json ajouter_invitation(core::Registres& registres, const ordered_json& compte, std::string_view base,
                                long long maintenant_ms) {
  const std::string code = code_invitation();
  const long long expiration = maintenant_ms + validite_invitation_ms;
  ordered_json invitation = {{"code", code},
                             {"collaborateur_id", texte_de(compte, "id")},
                             {"identifiant", texte_de(compte, "identifiant")},
                             {"nom_complet", texte_de(compte, "nom_complet")},
                             {"telephone_whatsapp", texte_de(compte, "telephone_whatsapp")},
                             {"lien_local", lien_invitation(base, code)},
                             {"cree_le", core::instant_iso_utc(maintenant_ms)},
                             {"expire_le", core::instant_iso_utc(expiration)},
                             {"expire_le_ms", expiration},
                             {"statut", "active"}};
  ordered_json liste = ordered_json::array({invitation});
  for (auto& ancienne : lire_invitations(registres)) {
    if (liste.size() >= invitations_gardees) break;
    liste.push_back(std::move(ancienne));
  }
  ecrire_invitations(registres, liste);
  return invitation;
}

}  // namespace

std::string code_invitation() {
  std::uint32_t tirage = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&tirage), sizeof tirage) != 1) {
    throw std::runtime_error("générateur aléatoire indisponible");
  }
  char code[7];
  std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(tirage % 1'000'000u));
  return code;
}

Resultat<NouveauCollaborateur> preparer_collaborateur(core::Registres& registres, NouveauCollaborateur saisi) {
  saisi.nom_complet = sans_blancs(saisi.nom_complet);
  saisi.identifiant = en_minuscules(sans_blancs(saisi.identifiant));
  saisi.telephone_whatsapp = sans_blancs(saisi.telephone_whatsapp);
  if (saisi.nom_complet.empty() || saisi.identifiant.empty() || caracteres(saisi.mot_de_passe) < 6 ||
      !pin_valide(saisi.pin)) {
    return erreur(message_collaborateur_incomplet);
  }
  if (saisi.role != "gestionnaire" && saisi.role != "operateur" && saisi.role != "lecteur") {
    return erreur("Rôle inconnu : choisissez Gestionnaire, Opérateur ou Lecteur.");
  }
  auto pris = proteger([&] { return identifiant_pris(registres, saisi.identifiant); });
  if (!pris) return erreur(pris.message());
  if (pris.valeur()) return erreur(message_identifiant_existant);
  return saisi;
}

Resultat<ordered_json> creer_collaborateur(core::Registres& registres, const NouveauCollaborateur& collaborateur,
                                           const SecretsHaches& secrets, std::string_view base,
                                           std::string_view invitant, long long maintenant_ms) {
  return proteger([&]() -> ordered_json {
    auto& connexion = registres.connexion();
    core::Transaction transaction(connexion);
    // Checked again: another creation may have taken the identifier while the hashes were made.
    if (identifiant_pris(registres, collaborateur.identifiant)) throw Refus(message_identifiant_existant);
    const ordered_json compte = {{"id", registres.sources().nouvel_uuid()},
                                 {"identifiant", collaborateur.identifiant},
                                 {"nom_affiche", collaborateur.identifiant},
                                 {"nom_complet", collaborateur.nom_complet},
                                 {"role", collaborateur.role},
                                 {"sel_hex", secrets.sel_hex},
                                 {"pin_hash_hex", secrets.pin_hash_hex},
                                 {"mot_de_passe_hash_hex", secrets.mot_de_passe_hash_hex},
                                 {"actif", true},
                                 {"premier_acces", true},
                                 {"telephone_whatsapp", collaborateur.telephone_whatsapp},
                                 {"cree_le", core::instant_iso_utc(maintenant_ms)}};
    ecrire_compte(connexion, compte);
    auto invitation = ajouter_invitation(registres, compte, base, maintenant_ms);
    core::ajouter_au_journal(connexion, registres.sources(), invitant, "AJOUT_COLLABORATEUR", collaborateur.identifiant,
                             collaborateur.role);
    transaction.valider();
    return {{"compte", sans_secrets(compte)}, {"invitation", std::move(invitation)}};
  });
}

Resultat<ordered_json> inviter_collaborateur(core::Registres& registres, std::string_view compte_id,
                                             std::string_view base, long long maintenant_ms) {
  return proteger([&]() -> ordered_json {
    auto& connexion = registres.connexion();
    core::Transaction transaction(connexion);
    const auto compte = lire_compte(connexion, compte_id);
    if (texte_de(compte, "role") == "proprietaire") throw Refus("Le Propriétaire n'a pas besoin d'invitation.");
    if (compte.value("actif", false) != true) throw Refus("Ce compte collaborateur a été révoqué.");
    auto invitation = ajouter_invitation(registres, compte, base, maintenant_ms);
    transaction.valider();
    return invitation;
  });
}

Resultat<ordered_json> valider_invitation(core::Registres& registres, std::string_view code_saisi,
                                          long long maintenant_ms) {
  const std::string code = sans_blancs(code_saisi);
  if (code.size() != 6 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return erreur("Saisissez le code d'invitation à 6 chiffres.");
  }
  return proteger([&]() -> ordered_json {
    auto& connexion = registres.connexion();
    core::Transaction transaction(connexion);
    auto invitations = lire_invitations(registres);
    const auto trouvee = std::find_if(invitations.begin(), invitations.end(), [&](const ordered_json& i) {
      return i.is_object() && texte_de(i, "code") == code;
    });
    if (trouvee == invitations.end()) throw Refus("Aucun code d'invitation correspondant trouvé sur cet appareil maître.");
    const std::string statut = texte_de(*trouvee, "statut");
    if (statut == "annulee") throw Refus("Cette invitation a été annulée.");
    if (statut == "consommee") throw Refus("Cette invitation a déjà été utilisée.");
    const auto expiration = core::millisecondes_depuis_iso(texte_de(*trouvee, "expire_le"));
    if (!expiration || maintenant_ms > *expiration) {
      throw Refus("Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
    }
    const ordered_json validee = *trouvee;
    for (auto& invitation : invitations) {
      if (invitation.is_object() && texte_de(invitation, "code") == code) invitation["statut"] = "consommee";
    }
    ecrire_invitations(registres, invitations);
    core::ajouter_au_journal(connexion, registres.sources(), texte_de(validee, "identifiant"), "INVITATION_VALIDEE",
                             code, "15min_ok");
    transaction.valider();
    ordered_json resultat = validee;
    resultat["statut"] = "consommee";
    return resultat;
  });
}

Resultat<ordered_json> basculer_collaborateur(core::Registres& registres, std::string_view compte_id,
                                              std::string_view utilisateur) {
  return proteger([&]() -> ordered_json {
    auto& connexion = registres.connexion();
    core::Transaction transaction(connexion);
    auto compte = lire_compte(connexion, compte_id);
    if (texte_de(compte, "role") == "proprietaire") throw Refus("Le compte Propriétaire ne peut pas être révoqué.");
    const bool actif = compte.value("actif", false) != true;
    compte["actif"] = actif;
    ecrire_compte(connexion, compte);
    core::ajouter_au_journal(connexion, registres.sources(), utilisateur, actif ? "REACTIVATION_COLLAB" : "REVOCATION_COLLAB",
                             texte_de(compte, "identifiant"), texte_de(compte, "role"));
    transaction.valider();
    return sans_secrets(compte);
  });
}

}  // namespace zumrel::security
