/*
 * Builds the application context from the identity constants, the content policy and the embedded
 * files, and looks files up in it by path. The dedicated-thread variant runs the same construction
 * under a chosen stack size, passes the result back through a struct on the caller's stack, and
 * turns thread or construction failures into error results.
 */
#include "host/app_context.hpp"

#include <pthread.h>

#include <exception>
#include <optional>

#include "build_config.hpp"
#include "core/catalogue.hpp"
#include "host/content_policy.hpp"
#include "host/identity.hpp"

namespace zumrel::host {

namespace {

constexpr std::size_t pile_du_fil = 8 * 1024 * 1024;

// Lives on the waiting caller's stack. The helper thread writes it and the caller reads it after
// the join, so it needs no lock.
struct TravailContexte {
  std::optional<ContexteApplication> contexte;
  bool echec = false;
};

void* construire_sur_le_fil(void* donnees) {
  auto* travail = static_cast<TravailContexte*>(donnees);
  // An exception leaving a thread's start function would end the process, so it becomes a flag for
  // the caller.
  try {
    travail->contexte = construire_contexte();
  } catch (...) {
    travail->echec = true;
  }
  return nullptr;
}

}  // namespace

// Leading slashes are dropped, so "/a.js" and "//a.js" both look up "a.js". The rest must match a
// key exactly.
const FichierEmbarque* ContexteApplication::fichier(std::string_view chemin) const {
  while (chemin.starts_with('/')) chemin.remove_prefix(1);
  if (chemin.empty()) chemin = page_de_depart;
  const auto trouve = fichiers.find(chemin);
  return trouve == fichiers.end() ? nullptr : trouve->second;
}

ContexteApplication construire_contexte() {
  ContexteApplication contexte;
  contexte.titre = identite::titre_fenetre;
  contexte.largeur_initiale = identite::largeur_initiale;
  contexte.hauteur_initiale = identite::hauteur_initiale;
  contexte.largeur_minimale = identite::largeur_minimale;
  contexte.hauteur_minimale = identite::hauteur_minimale;
  contexte.page_de_depart = identite::page_de_depart;
  contexte.politique_contenu = politique_de_contenu(config::site_editeur, identite::schema_interface);
  // The index points at the embedded entries instead of copying them, so they must outlive the
  // context. Of two entries with the same path, emplace keeps the first.
  for (const FichierEmbarque& fichier : fichiers_embarques()) contexte.fichiers.emplace(fichier.chemin, &fichier);
  // The catalogue compiled into the program must read, or nothing can work.
  (void)core::Catalogue::embarque();
  return contexte;
}

Resultat<ContexteApplication> construire_contexte_sur_fil_dedie() {
  pthread_attr_t attributs;
  if (pthread_attr_init(&attributs) != 0) return erreur(std::string(echec_creation_fil));
  TravailContexte travail;
  pthread_t fil;
  // If the stack size is refused, the short circuit means no thread is started and there is
  // nothing to join.
  const bool cree = pthread_attr_setstacksize(&attributs, pile_du_fil) == 0 &&
                    pthread_create(&fil, &attributs, construire_sur_le_fil, &travail) == 0;
  pthread_attr_destroy(&attributs);
  if (!cree) return erreur(std::string(echec_creation_fil));
  // The join must come first: it ends the thread's use of `travail` and makes its writes visible
  // here.
  if (pthread_join(fil, nullptr) != 0 || travail.echec || !travail.contexte) {
    return erreur(std::string(echec_construction_contexte));
  }
  return std::move(*travail.contexte);
}

}  // namespace zumrel::host
