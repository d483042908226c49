#include "security/credentials.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace zumrel::security {

namespace {

constexpr char chiffres_hex[] = "0123456789abcdef";

std::string en_hex(const unsigned char* octets, std::size_t taille) {
  std::string hex(taille * 2, '0');
  for (std::size_t i = 0; i < taille; ++i) {
    hex[2 * i] = chiffres_hex[octets[i] >> 4];
    hex[2 * i + 1] = chiffres_hex[octets[i] & 0x0F];
  }
  return hex;
}

int valeur_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Resultat<std::string> hacher_identifiant(std::string_view secret, std::string_view sel_hex, unsigned iterations) {
  if (sel_hex.size() % 2 != 0) return erreur("Sel de compte invalide.");
  std::vector<unsigned char> sel(sel_hex.size() / 2);
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const int fort = valeur_hex(sel_hex[2 * i]);
    const int faible = valeur_hex(sel_hex[2 * i + 1]);
    if (fort < 0 || faible < 0) return erreur("Sel de compte invalide.");
    sel[i] = static_cast<unsigned char>(fort * 16 + faible);
  }
  unsigned char cle[32];
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), sel.data(), static_cast<int>(sel.size()),
                        static_cast<int>(iterations), EVP_sha256(), sizeof cle, cle) != 1) {
    return erreur("Calcul de l'empreinte du code impossible.");
  }
  return en_hex(cle, sizeof cle);
}

std::string nouveau_sel_hex(std::size_t octets) {
  std::vector<unsigned char> sel(octets);
  if (RAND_bytes(sel.data(), static_cast<int>(sel.size())) != 1) {
    throw std::runtime_error("générateur aléatoire indisponible");
  }
  return en_hex(sel.data(), sel.size());
}

bool empreintes_egales(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zumrel::security
