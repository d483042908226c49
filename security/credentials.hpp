// Credential hashes: PBKDF2-HMAC-SHA-256 of the UTF-8 secret as typed, over the
// account's 16-byte salt, 600 000 iterations, 32 bytes as 64 lower-case hex
// digits. The owner's device, the collaborators' browsers and the LAN server
// must all produce the same text (tests/fixtures/pbkdf2_sha256.json).
// Pure functions, callable from any thread; one hash costs ~130 ms here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/resultat.hpp"

namespace zumrel::security {

inline constexpr unsigned iterations_identifiant = 600'000;

Resultat<std::string> hacher_identifiant(std::string_view secret, std::string_view sel_hex,
                                         unsigned iterations = iterations_identifiant);

// `octets` random bytes from OpenSSL's generator, as lower-case hex.
std::string nouveau_sel_hex(std::size_t octets = 16);

// Compares every byte whatever the first difference, so that the time taken
// tells nothing about how much of a hash was right.
bool empreintes_egales(std::string_view a, std::string_view b);

}  // namespace zumrel::security
