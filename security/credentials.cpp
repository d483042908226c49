#include "security/credentials.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "core/hex.hpp"

namespace zumrel::security {

Resultat<std::string> hacher_identifiant(std::string_view secret, std::string_view sel_hex, unsigned iterations) {
  const auto sel = depuis_hex(sel_hex);
  if (!sel) return erreur("Sel de compte invalide.");
  unsigned char cle[32];
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), sel->data(), static_cast<int>(sel->size()),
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
