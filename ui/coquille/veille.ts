// When a session ends by itself: after a time without a pointer or key press,
// or when the window comes back after that time hidden. The owner's device
// locks after 15 minutes; a collaborator's Wi-Fi session ends after 5.

import { useEffect } from 'preact/hooks';
import { evenementVisibilite, type DetailVisibilite } from '../hote/hote';

export const limiteInactiviteMs = 900_000;
export const periodeVerificationMs = 15_000;

export interface RegleVeille {
  limiteMs: number;
  raisonInactivite: string;
  raisonArrierePlan: string;
  /** The lock entry of the menus. */
  raisonManuelle: string;
}

export const veilleAppareilMaitre: RegleVeille = {
  limiteMs: limiteInactiviteMs,
  raisonInactivite: "Verrouillage automatique après 15 minutes d'inactivité.",
  raisonArrierePlan: 'Verrouillage automatique après 15 minutes en arrière-plan.',
  raisonManuelle: 'Session verrouillée manuellement.',
};

export const veilleCollaborateur: RegleVeille = {
  limiteMs: 300_000,
  raisonInactivite: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
  raisonArrierePlan: "Session Wi-Fi fermée après 5 minutes d'inactivité.",
  raisonManuelle: "Vous avez été déconnecté de l'équipe.",
};

export function inactiviteDepassee(maintenant: number, derniereActivite: number, limite = limiteInactiviteMs): boolean {
  return maintenant - derniereActivite >= limite;
}

export function arrierePlanDepasse(maintenant: number, debutArrierePlan: number | null, limite = limiteInactiviteMs): boolean {
  return debutArrierePlan !== null && maintenant - debutArrierePlan >= limite;
}

// The interface's clock. Test builds may move it forward to reach the limits
// without waiting a quarter of an hour.
let decalageMs = 0;

export function maintenant(): number {
  return Date.now() + decalageMs;
}

export function avancerHorloge(ms: number): void {
  decalageMs += ms;
}

// Ends the session after the rule's time without activity, checked every 15
// seconds, or on coming back after that time hidden.
export function useVeille(verrouiller: (raison: string) => void, regle: RegleVeille) {
  useEffect(() => {
    let derniereActivite = maintenant();
    let debutArrierePlan: number | null = null;
    const activite = () => {
      derniereActivite = maintenant();
    };
    const verifier = () => {
      if (inactiviteDepassee(maintenant(), derniereActivite, regle.limiteMs)) verrouiller(regle.raisonInactivite);
    };
    const visibilite = (visible: boolean) => {
      if (!visible) {
        debutArrierePlan ??= maintenant();
        return;
      }
      if (arrierePlanDepasse(maintenant(), debutArrierePlan, regle.limiteMs)) verrouiller(regle.raisonArrierePlan);
      debutArrierePlan = null;
    };
    const surHote = (e: Event) => visibilite((e as CustomEvent<DetailVisibilite>).detail.visible);
    const surDocument = () => visibilite(document.visibilityState === 'visible');
    addEventListener('pointerdown', activite, true);
    addEventListener('keydown', activite, true);
    addEventListener(evenementVisibilite, surHote);
    document.addEventListener('visibilitychange', surDocument);
    const minuterie = setInterval(verifier, periodeVerificationMs);
    outilsVeille.verifier = verifier;
    return () => {
      removeEventListener('pointerdown', activite, true);
      removeEventListener('keydown', activite, true);
      removeEventListener(evenementVisibilite, surHote);
      document.removeEventListener('visibilitychange', surDocument);
      clearInterval(minuterie);
      outilsVeille.verifier = null;
    };
  }, [verrouiller, regle]);
}

// Test builds run the idle check at once instead of waiting for the next period.
export const outilsVeille: { verifier: (() => void) | null } = { verifier: null };
