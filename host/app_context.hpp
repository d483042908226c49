// The application context: the window's identity and configuration, and the
// index of the embedded interface files. Built once, on a helper thread with an
// 8 MiB stack, before the window opens; read-only afterwards.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/resultat.hpp"
#include "host/embedded_assets.hpp"

namespace zumrel::host {

struct ContexteApplication {
  std::string titre;
  int largeur_initiale = 0;
  int hauteur_initiale = 0;
  int largeur_minimale = 0;
  int hauteur_minimale = 0;
  std::string page_de_depart;
  std::string politique_contenu;
  std::unordered_map<std::string_view, const FichierEmbarque*> fichiers;

  // The embedded file at this path ("" and "/" name the start page), or nullptr.
  const FichierEmbarque* fichier(std::string_view chemin) const;
};

ContexteApplication construire_contexte();

// The two ways building the context can fail, each fatal to the process.
inline constexpr std::string_view echec_creation_fil = "unable to create thread with 8MiB stack";
inline constexpr std::string_view echec_construction_contexte =
    "the generated application context failed during its creation";

// Runs construire_contexte on a helper thread with an 8 MiB stack and waits for it.
// Fails with one of the two messages above.
Resultat<ContexteApplication> construire_contexte_sur_fil_dedie();

}  // namespace zumrel::host
