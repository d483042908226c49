// Time and identifiers for tests: a clock that moves one millisecond per
// reading from 2026-12-01T20:06:29.000Z (or stays put, or runs backwards), and
// numbered UUIDs.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/sources.hpp"

namespace zumrel::test {

inline constexpr long long debut_horloge_ms = 1'796'155'589'000;  // 2026-12-01T20:06:29.000Z

struct SourcesFixes {
  long long instant_ms = debut_horloge_ms;
  long long pas_ms = 1;
  long long compteur_uuid = 0;

  core::Sources sources() {
    return {
        [this] {
          const auto texte = core::instant_iso_utc(instant_ms);
          instant_ms += pas_ms;
          return texte;
        },
        [this] {
          // The 24-character prefix, then the counter: 12 digits in practice, but
          // up to 20 characters for a long long, and the terminating zero.
          char texte[24 + 20 + 1];
          std::snprintf(texte, sizeof texte, "00000000-0000-4000-8000-%012lld", ++compteur_uuid);
          return std::string(texte);
        },
    };
  }
};

}  // namespace zumrel::test
