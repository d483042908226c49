// Keyboard moves in a row of tabs: the arrows go to the neighbour (round the
// ends), Home and End to the first and the last. The tab under focus is then
// chosen with Enter or Space, as any button.

const CIBLES: Record<string, (position: number, nombre: number) => number> = {
  ArrowRight: (p, n) => (p + 1) % n,
  ArrowLeft: (p, n) => (p - 1 + n) % n,
  Home: () => 0,
  End: (_p, n) => n - 1,
};

/** The `onKeyDown` of an element with role "tablist". */
export function toucheListeOnglets(e: KeyboardEvent): void {
  const liste = e.currentTarget;
  if (!(liste instanceof HTMLElement)) return;
  const onglets = [...liste.querySelectorAll<HTMLElement>('[role="tab"]')];
  const position = onglets.findIndex((o) => o === document.activeElement);
  const cible = CIBLES[e.key];
  if (position < 0 || !cible) return;
  e.preventDefault();
  onglets[cible(position, onglets.length)].focus();
}
