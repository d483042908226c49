// When the owner's device locks by itself: after 15 minutes without a pointer
// or key press, or when it comes back after 15 minutes hidden.

export const limiteInactiviteMs = 900_000;
export const periodeVerificationMs = 15_000;

export const raisonInactivite = "Verrouillage automatique après 15 minutes d'inactivité.";
export const raisonArrierePlan = 'Verrouillage automatique après 15 minutes en arrière-plan.';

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
