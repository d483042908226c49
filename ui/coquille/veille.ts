// When a session ends by itself: after a time without a pointer or key press,
// or when the window comes back after that time hidden. The owner's device
// locks after 15 minutes; a collaborator's Wi-Fi session ends after 5.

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
