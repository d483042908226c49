// Where the user is and how they got there: a bounded history of locations
// that "Retour" walks back. Pure functions over the navigation state.
import type { CleEcran } from './ecrans';

export const historiqueMaximum = 40;

export interface Emplacement {
  ecran: CleEcran;
  module?: string;
}

export interface EtatNavigation {
  courant: Emplacement;
  historique: Emplacement[];
}

export const navigationInitiale: EtatNavigation = { courant: { ecran: 'accueil' }, historique: [] };

export function memeEmplacement(a: Emplacement, b: Emplacement): boolean {
  return a.ecran === b.ecran && (a.module ?? '') === (b.module ?? '');
}

function empiler(historique: Emplacement[], courant: Emplacement, cible: Emplacement): Emplacement[] {
  if (memeEmplacement(courant, cible)) return historique;
  return [...historique, courant].slice(-historiqueMaximum);
}

// Home, or a reset, empties the history; any other move remembers where we were.
export function allerA(etat: EtatNavigation, cible: Emplacement, reinitialiser = false): EtatNavigation {
  if (reinitialiser || cible.ecran === 'accueil') return { courant: cible, historique: [] };
  return { courant: cible, historique: empiler(etat.historique, etat.courant, cible) };
}

// The last location remembered, else home, else stay.
export function revenir(etat: EtatNavigation): EtatNavigation {
  const precedent = etat.historique[etat.historique.length - 1];
  if (precedent) return { courant: precedent, historique: etat.historique.slice(0, -1) };
  if (etat.courant.ecran !== 'accueil') return { courant: { ecran: 'accueil' }, historique: [] };
  return etat;
}
