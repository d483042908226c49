// The team on the master device: collaborator accounts (table `comptes`) and
// their invitations (`meta` "invitations_equipe", newest first, the 30 newest
// kept). Runs on the database thread over the store's connection; the slow
// credential hashes are computed by the caller beforehand, without the lock.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "core/resultat.hpp"

namespace zumrel::security {

inline constexpr std::size_t invitations_gardees = 30;
inline constexpr long long validite_invitation_ms = 900'000;

inline constexpr const char* message_collaborateur_incomplet =
    "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 "
    "chiffres.";
inline constexpr const char* message_identifiant_existant = "Cet identifiant existe déjà sur cet appareil.";

struct NouveauCollaborateur {
  std::string nom_complet;
  std::string identifiant;  // trimmed and lower-cased by preparer_collaborateur
  std::string pin;
  std::string mot_de_passe;
  std::string telephone_whatsapp;
  std::string role;
};

// The form's checks, and the identifier as it is stored: the collaborator ready to be
// hashed, or the French refusal. Reads the accounts for an identifier already taken.
Resultat<NouveauCollaborateur> preparer_collaborateur(core::Registres& registres, NouveauCollaborateur saisi);

// The credential hashes of both secrets under one new salt.
struct SecretsHaches {
  std::string sel_hex;
  std::string pin_hash_hex;
  std::string mot_de_passe_hash_hex;
};

// The account, its first invitation and the journal entry "AJOUT_COLLABORATEUR", in one
// transaction (the identifier checked again there). {"compte" (without its hashes),
// "invitation"}.
Resultat<nlohmann::ordered_json> creer_collaborateur(core::Registres& registres, const NouveauCollaborateur& collaborateur,
                                                     const SecretsHaches& secrets, std::string_view base,
                                                     std::string_view invitant, long long maintenant_ms);

// A new invitation for an active collaborator, at the head of the list. The invitation.
Resultat<nlohmann::ordered_json> inviter_collaborateur(core::Registres& registres, std::string_view compte_id,
                                                       std::string_view base, long long maintenant_ms);

// The owner's check of a code: refused when unknown, cancelled, used or expired; otherwise
// every invitation with that code becomes "consommee", journaled "INVITATION_VALIDEE".
// The invitation.
Resultat<nlohmann::ordered_json> valider_invitation(core::Registres& registres, std::string_view code,
                                                    long long maintenant_ms);

// Revokes or re-enables a collaborator (never the owner), journaled "REVOCATION_COLLAB" or
// "REACTIVATION_COLLAB". The account without its hashes.
Resultat<nlohmann::ordered_json> basculer_collaborateur(core::Registres& registres, std::string_view compte_id,
                                                        std::string_view utilisateur);

// Six decimal digits from the system's secure random source.
std::string code_invitation();

}  // namespace zumrel::security
