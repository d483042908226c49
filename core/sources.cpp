/*
 * Formats clock readings, random bytes and digests as text, and reads timestamps back into
 * milliseconds since 1970. sources_systeme bundles the clock and the UUID generator as callables
 * for the store; the other functions work on their arguments alone. A failure of OpenSSL throws,
 * whereas text that is not a timestamp gives an empty optional.
 */
#include "core/sources.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace zumrel::core {

std::string uuid_v4_aleatoire() {
  std::array<unsigned char, 16> octets{};
  if (RAND_bytes(octets.data(), static_cast<int>(octets.size())) != 1) {
    throw std::runtime_error("générateur aléatoire indisponible");
  }
  // The high four bits become version 4 and, in octet 8, the top two bits become the variant 10;
  // the other 122 bits stay random. For instance 0xA7 becomes 0x47 here, and 0xFF becomes 0xBF
  // below.
  octets[6] = static_cast<unsigned char>((octets[6] & 0x0F) | 0x40);
  octets[8] = static_cast<unsigned char>((octets[8] & 0x3F) | 0x80);
  // 32 digits, 4 hyphens and the closing zero.
  char texte[37];
  std::snprintf(texte, sizeof texte, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", octets[0],
                octets[1], octets[2], octets[3], octets[4], octets[5], octets[6], octets[7], octets[8], octets[9],
                octets[10], octets[11], octets[12], octets[13], octets[14], octets[15]);
  return texte;
}

std::string instant_iso_utc(long long millisecondes) {
  const std::time_t secondes = static_cast<std::time_t>(millisecondes / 1000);
  std::tm utc{};
  gmtime_r(&secondes, &utc);
  char texte[96];  // room for any int the compiler imagines, not only real dates
  // tm counts years from 1900 and months from 0. 1500 ms gives 1970-01-01T00:00:01.500Z.
  std::snprintf(texte, sizeof texte, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millisecondes % 1000));
  return texte;
}

std::optional<long long> millisecondes_depuis_iso(std::string_view texte) {
  // sscanf needs a terminating zero, which a string_view does not promise.
  const std::string chaine(texte);
  std::tm utc{};
  int millisecondes = 0;
  int lus = 0;
  // %n stores how many characters were read and does not count as a field, hence 6 and not 7.
  if (std::sscanf(chaine.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                  &utc.tm_min, &utc.tm_sec, &lus) != 6) {
    return std::nullopt;
  }
  std::string_view reste = std::string_view(chaine).substr(static_cast<std::size_t>(lus));
  if (reste.size() == 5 && reste[0] == '.' && reste[4] == 'Z') {
    if (std::sscanf(chaine.c_str() + lus + 1, "%3d", &millisecondes) != 1) return std::nullopt;
  } else if (reste != "Z") {
    return std::nullopt;
  }
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  return static_cast<long long>(timegm(&utc)) * 1000 + millisecondes;
}

Sources sources_systeme() {
  return {
      [] {
        using namespace std::chrono;
        return instant_iso_utc(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
      },
      uuid_v4_aleatoire,
  };
}

std::string sha256_hex(std::string_view octets) {
  unsigned char empreinte[EVP_MAX_MD_SIZE];
  unsigned int taille = 0;
  if (EVP_Digest(octets.data(), octets.size(), empreinte, &taille, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 indisponible");
  }
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string hex(taille * 2, '0');
  for (unsigned int i = 0; i < taille; ++i) {
    // High half first, so byte 0xA5 is written "a5".
    hex[2 * i] = chiffres[empreinte[i] >> 4];
    hex[2 * i + 1] = chiffres[empreinte[i] & 0x0F];
  }
  return hex;
}

}  // namespace zumrel::core
