// Encrypted backup files: the envelope around a backup's content.
//
//   { "version": 1, "algorithme": "AES-256-GCM", "kdf": "PBKDF2-SHA-256", "iterations": 600000,
//     "sel": [16 bytes], "iv": [12 bytes], "donnees": [ciphertext bytes, then the 16-byte tag] }
//
// Bytes are written one number (0 to 255) per element and the envelope is
// indented by two spaces, so that every build of the application, and the
// browsers' WebCrypto, read and write the same files (tests/fixtures/sauvegarde).
// The key is PBKDF2-HMAC-SHA-256 of the passphrase's UTF-8 bytes over the
// file's salt. Pure functions, callable from any thread; a derivation costs
// about a tenth of a second.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/resultat.hpp"

namespace zumrel::exchange {

inline constexpr unsigned iterations_sauvegarde = 600'000;
inline constexpr std::size_t longueur_sel_sauvegarde = 16;
inline constexpr std::size_t longueur_iv_sauvegarde = 12;
inline constexpr std::size_t longueur_phrase_minimale = 6;

inline constexpr std::string_view message_phrase_trop_courte =
    "La phrase de sauvegarde doit contenir au moins 6 caractères.";
inline constexpr std::string_view message_sauvegarde_invalide =
    "Phrase secrète incorrecte ou fichier de sauvegarde invalide.";

// The passphrase's length as the page counts it (UTF-16 units), so that both sides refuse the same ones.
std::size_t longueur_phrase(std::string_view phrase_utf8);

// A backup file's members, bytes as bytes.
struct Enveloppe {
  unsigned iterations = iterations_sauvegarde;
  std::vector<unsigned char> sel;
  std::vector<unsigned char> iv;
  std::vector<unsigned char> donnees;  // the ciphertext, then the 16-byte tag
};

// The envelope of `contenu` (the backup's JSON text), with a fresh random salt and IV.
Resultat<Enveloppe> chiffrer_sauvegarde(std::string_view contenu, std::string_view phrase);

// The same with the salt and IV given: files that must come out byte for byte the same.
Resultat<Enveloppe> chiffrer_sauvegarde_avec(std::string_view contenu, std::string_view phrase,
                                             const std::vector<unsigned char>& sel, const std::vector<unsigned char>& iv,
                                             unsigned iterations = iterations_sauvegarde);

// Automatic backups keep the key derived once from the owner's passphrase over a salt of
// their own, and encrypt each file with it and a fresh IV: every such file restores with
// the passphrase like any other.
Resultat<std::vector<unsigned char>> sel_aleatoire();
Resultat<std::vector<unsigned char>> deriver_cle_sauvegarde(std::string_view phrase, const std::vector<unsigned char>& sel,
                                                            unsigned iterations = iterations_sauvegarde);
Resultat<Enveloppe> chiffrer_avec_cle(std::string_view contenu, const std::vector<unsigned char>& cle,
                                      const std::vector<unsigned char>& sel, unsigned iterations = iterations_sauvegarde);
Resultat<Enveloppe> chiffrer_avec_cle(std::string_view contenu, const std::vector<unsigned char>& cle,
                                      const std::vector<unsigned char>& sel, const std::vector<unsigned char>& iv,
                                      unsigned iterations);
Resultat<std::string> dechiffrer_avec_cle(const Enveloppe& enveloppe, const std::vector<unsigned char>& cle);

// The file's text: the envelope as JSON indented by two spaces, one number per byte.
std::string texte_enveloppe(const Enveloppe& enveloppe);
// The same text handed to `ecrire` a megabyte at a time, so that a file of years never sits
// whole in memory; stops at the first false, which it returns.
bool ecrire_enveloppe(const Enveloppe& enveloppe, const std::function<bool(std::string_view)>& ecrire);

// A file's envelope, read without building a tree of its numbers. Other members are
// ignored; anything that is not JSON, or a byte member that is not an array of whole
// numbers from 0 to 255, fails with message_sauvegarde_invalide.
Resultat<Enveloppe> lire_enveloppe(std::string_view texte);
// The two readers behind it, named for the fuzzing that checks they agree: the quick one for
// files as this program writes them (nothing when it is not sure), the general one for any.
std::optional<Enveloppe> lire_enveloppe_rapide(std::string_view texte);
Resultat<Enveloppe> lire_enveloppe_generale(std::string_view texte);

// The content's text once the tag is checked. Anything wrong (passphrase, altered or cut
// bytes) fails with message_sauvegarde_invalide.
Resultat<std::string> dechiffrer_sauvegarde(const Enveloppe& enveloppe, std::string_view phrase);

}  // namespace zumrel::exchange
