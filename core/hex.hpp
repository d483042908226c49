// Bytes as lower-case hexadecimal text and back: salts, hashes and keys kept as text.
// Header-only, usable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zumrel {

inline std::string en_hex(const unsigned char* octets, std::size_t taille) {
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string hex(taille * 2, '0');
  for (std::size_t i = 0; i < taille; ++i) {
    hex[2 * i] = chiffres[octets[i] >> 4];
    hex[2 * i + 1] = chiffres[octets[i] & 0x0F];
  }
  return hex;
}

inline std::string en_hex(const std::vector<unsigned char>& octets) { return en_hex(octets.data(), octets.size()); }

// The value of one hexadecimal digit (either case), -1 for any other character.
inline int valeur_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of an even run of hexadecimal digits; nothing for anything else.
inline std::optional<std::vector<unsigned char>> depuis_hex(std::string_view texte) {
  if (texte.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> octets(texte.size() / 2);
  for (std::size_t i = 0; i < octets.size(); ++i) {
    const int fort = valeur_hex(texte[2 * i]);
    const int faible = valeur_hex(texte[2 * i + 1]);
    if (fort < 0 || faible < 0) return std::nullopt;
    octets[i] = static_cast<unsigned char>(fort * 16 + faible);
  }
  return octets;
}

}  // namespace zumrel
