// The interface's files (page, script and style bundles, icons, logos), compiled
// into the program at build time. Read-only data: any thread may read it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zumrel::host {

struct FichierEmbarque {
  std::string_view chemin;      // relative, "/" separated: "index.html", "icones/menu.svg"
  std::string_view type_media;  // "text/html; charset=utf-8"
  const unsigned char* donnees;
  std::size_t taille;
};

// Defined in the generated source, sorted by path.
std::span<const FichierEmbarque> fichiers_embarques();

}  // namespace zumrel::host
