#include "exchange/sauvegarde.hpp"

#include <memory>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zumrel::exchange {

namespace {

using nlohmann::ordered_json;
using Octets = std::vector<unsigned char>;

constexpr std::size_t longueur_etiquette = 16;
// A file asking for more would keep the restore busy for minutes: no file of ours does.
constexpr unsigned iterations_maximales = 10'000'000;

using Contexte = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Contexte nouveau_contexte() { return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free}; }

std::optional<Octets> deriver_cle(std::string_view phrase, const Octets& sel, unsigned iterations) {
  Octets cle(32);
  if (PKCS5_PBKDF2_HMAC(phrase.data(), static_cast<int>(phrase.size()), sel.data(), static_cast<int>(sel.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(cle.size()), cle.data()) != 1) {
    return std::nullopt;
  }
  return cle;
}

Octets aleatoires(std::size_t nombre) {
  Octets octets(nombre);
  if (RAND_bytes(octets.data(), static_cast<int>(octets.size())) != 1) {
    throw std::runtime_error("générateur aléatoire indisponible");
  }
  return octets;
}

ordered_json en_nombres(const Octets& octets) {
  ordered_json liste = ordered_json::array();
  for (const unsigned char octet : octets) liste.push_back(static_cast<unsigned>(octet));
  return liste;
}

// An array of whole numbers from 0 to 255, else nothing.
std::optional<Octets> en_octets(const ordered_json& enveloppe, const char* membre) {
  const auto trouve = enveloppe.find(membre);
  if (trouve == enveloppe.end() || !trouve->is_array()) return std::nullopt;
  Octets octets;
  octets.reserve(trouve->size());
  for (const auto& nombre : *trouve) {
    if (!nombre.is_number_integer()) return std::nullopt;
    const auto valeur = nombre.get<long long>();
    if (valeur < 0 || valeur > 255) return std::nullopt;
    octets.push_back(static_cast<unsigned char>(valeur));
  }
  return octets;
}

// 600 000 when the member is missing or zero, as files of the first builds may have it.
std::optional<unsigned> iterations_du_fichier(const ordered_json& enveloppe) {
  const auto trouve = enveloppe.find("iterations");
  if (trouve == enveloppe.end() || trouve->is_null()) return iterations_sauvegarde;
  if (!trouve->is_number_integer()) return std::nullopt;
  const auto valeur = trouve->get<long long>();
  if (valeur == 0) return iterations_sauvegarde;
  if (valeur < 0 || valeur > iterations_maximales) return std::nullopt;
  return static_cast<unsigned>(valeur);
}

std::optional<std::string> ouvrir(const Octets& cle, const Octets& iv, const Octets& donnees) {
  if (donnees.size() < longueur_etiquette) return std::nullopt;
  const std::size_t longueur = donnees.size() - longueur_etiquette;
  auto contexte = nouveau_contexte();
  std::string clair(longueur, '\0');
  int ecrits = 0;
  int fin = 0;
  Octets etiquette(donnees.end() - longueur_etiquette, donnees.end());
  const bool ok =
      contexte && EVP_DecryptInit_ex(contexte.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexte.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) == 1 &&
      EVP_DecryptInit_ex(contexte.get(), nullptr, nullptr, cle.data(), iv.data()) == 1 &&
      EVP_DecryptUpdate(contexte.get(), reinterpret_cast<unsigned char*>(clair.data()), &ecrits, donnees.data(),
                        static_cast<int>(longueur)) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexte.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(longueur_etiquette),
                          etiquette.data()) == 1 &&
      EVP_DecryptFinal_ex(contexte.get(), reinterpret_cast<unsigned char*>(clair.data()) + ecrits, &fin) == 1;
  if (!ok) {
    OPENSSL_cleanse(clair.data(), clair.size());
    return std::nullopt;
  }
  clair.resize(static_cast<std::size_t>(ecrits + fin));
  return clair;
}

}  // namespace

std::size_t longueur_phrase(std::string_view phrase_utf8) {
  std::size_t unites = 0;
  for (const char c : phrase_utf8) {
    const auto octet = static_cast<unsigned char>(c);
    if ((octet & 0xC0) == 0x80) continue;  // continuation byte
    unites += octet >= 0xF0 ? 2 : 1;       // beyond U+FFFF: a surrogate pair
  }
  return unites;
}

Resultat<ordered_json> chiffrer_sauvegarde(std::string_view contenu, std::string_view phrase) {
  try {
    return chiffrer_sauvegarde_avec(contenu, phrase, aleatoires(longueur_sel_sauvegarde),
                                    aleatoires(longueur_iv_sauvegarde));
  } catch (const std::exception&) {
    return erreur("Échec de la sauvegarde : générateur aléatoire indisponible.");
  }
}

Resultat<ordered_json> chiffrer_sauvegarde_avec(std::string_view contenu, std::string_view phrase, const Octets& sel,
                                                const Octets& iv, unsigned iterations) {
  if (longueur_phrase(phrase) < longueur_phrase_minimale) return erreur(std::string(message_phrase_trop_courte));
  const auto cle = deriver_cle(phrase, sel, iterations);
  if (!cle) return erreur("Échec de la sauvegarde : dérivation de la clé impossible.");
  auto contexte = nouveau_contexte();
  Octets donnees(contenu.size() + longueur_etiquette);
  int ecrits = 0;
  int fin = 0;
  const bool ok =
      contexte && EVP_EncryptInit_ex(contexte.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexte.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) == 1 &&
      EVP_EncryptInit_ex(contexte.get(), nullptr, nullptr, cle->data(), iv.data()) == 1 &&
      EVP_EncryptUpdate(contexte.get(), donnees.data(), &ecrits, reinterpret_cast<const unsigned char*>(contenu.data()),
                        static_cast<int>(contenu.size())) == 1 &&
      EVP_EncryptFinal_ex(contexte.get(), donnees.data() + ecrits, &fin) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexte.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(longueur_etiquette),
                          donnees.data() + ecrits + fin) == 1;
  if (!ok) return erreur("Échec de la sauvegarde : chiffrement impossible.");
  donnees.resize(static_cast<std::size_t>(ecrits + fin) + longueur_etiquette);
  return ordered_json{{"version", 1},
                      {"algorithme", "AES-256-GCM"},
                      {"kdf", "PBKDF2-SHA-256"},
                      {"iterations", iterations},
                      {"sel", en_nombres(sel)},
                      {"iv", en_nombres(iv)},
                      {"donnees", en_nombres(donnees)}};
}

std::string texte_enveloppe(const ordered_json& enveloppe) { return enveloppe.dump(2); }

Resultat<std::string> dechiffrer_sauvegarde(const ordered_json& enveloppe, std::string_view phrase) {
  const auto invalide = [] { return erreur(std::string(message_sauvegarde_invalide)); };
  if (!enveloppe.is_object()) return invalide();
  const auto sel = en_octets(enveloppe, "sel");
  const auto iv = en_octets(enveloppe, "iv");
  const auto donnees = en_octets(enveloppe, "donnees");
  const auto iterations = iterations_du_fichier(enveloppe);
  if (!sel || sel->empty() || !iv || iv->empty() || !donnees || !iterations) return invalide();
  const auto cle = deriver_cle(phrase, *sel, *iterations);
  if (!cle) return invalide();
  auto clair = ouvrir(*cle, *iv, *donnees);
  if (!clair) return invalide();
  return std::move(*clair);
}

}  // namespace zumrel::exchange
