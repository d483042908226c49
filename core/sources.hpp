// Time and identifiers, given to the store as values so that tests can fix
// them. The defaults read the system clock and OpenSSL's random generator;
// both are safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zumrel::core {

struct Sources {
  // Now, as ISO 8601 UTC with milliseconds: 2026-12-01T20:06:29.942Z.
  std::function<std::string()> maintenant_iso;
  // A random version-4 UUID, 36 lower-case characters.
  std::function<std::string()> nouvel_uuid;
};

Sources sources_systeme();

std::string uuid_v4_aleatoire();
std::string instant_iso_utc(long long millisecondes_depuis_1970);
// The instant of "2026-12-01T20:06:29.942Z" (milliseconds optional), nothing for another text.
std::optional<long long> millisecondes_depuis_iso(std::string_view texte);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view octets);

}  // namespace zumrel::core
