// The module tables draw only the rows in view (and a few around them): a
// register of years holds tens of thousands of records, and a row in the page
// costs memory and layout time whether it is seen or not. Rows above and
// below the window are stood in for by one empty row each, of the height the
// missing rows would have, so the page scrolls as if every row were there.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

export interface MesuresFenetre {
  nombre: number;
  hauteurLigne: number;
  /** Where the first row starts, in page coordinates. */
  hautPremiereLigne: number;
  defilement: number;
  hauteurVue: number;
  /** Rows drawn beyond each edge of the view. */
  marge: number;
}

export interface Plage {
  debut: number;
  fin: number;
}

const borner = (n: number, min: number, max: number) => Math.min(max, Math.max(min, n));

/** The rows to draw: those the view shows, and `marge` more on each side. */
export function plageVisible(m: MesuresFenetre): Plage {
  const hauteur = Math.max(1, m.hauteurLigne);
  const premiere = Math.floor((m.defilement - m.hautPremiereLigne) / hauteur);
  const derniere = Math.ceil((m.defilement + m.hauteurVue - m.hautPremiereLigne) / hauteur);
  const debut = borner(premiere - m.marge, 0, m.nombre);
  return { debut, fin: borner(derniere + m.marge, debut, m.nombre) };
}

/** The average height of the rows drawn; the former one while nothing is drawn. */
export function hauteurMoyenne(hauteurs: readonly number[], avant: number): number {
  const mesurees = hauteurs.filter((h) => h > 0);
  return mesurees.length ? mesurees.reduce((a, b) => a + b, 0) / mesurees.length : avant;
}

const MARGE = 8;
const HAUTEUR_ESTIMEE = 44;
// A change of the average under a tenth is noise (a wrapped name in view or
// not): following it would make the page jump while it scrolls.
const ECART_SIGNIFICATIF = 0.1;

// Per table kind and module, the last measured row height: coming back to a list
// finds its scroll position at the same rows.
const hauteursConnues = new Map<string, number>();

export interface FenetreLignes extends Plage {
  /** Goes on the tbody; its rows carry `data-ligne`. */
  corps: { current: HTMLTableSectionElement | null };
  /** Heights of the stand-in rows before and after the window. */
  avant: number;
  apres: number;
}

export function useFenetreLignes(nombre: number, cle: string): FenetreLignes {
  const corps = useRef<HTMLTableSectionElement | null>(null);
  const [hauteur, setHauteur] = useState(() => hauteursConnues.get(cle) ?? HAUTEUR_ESTIMEE);
  const [plage, setPlage] = useState<Plage>(() => ({ debut: 0, fin: Math.min(nombre, 4 * MARGE) }));
  const defilementVu = useRef<number | null>(null);

  const recalculer = useCallback(() => {
    const element = corps.current;
    if (!element) return;
    const haut = element.getBoundingClientRect().top;
    defilementVu.current = scrollY;
    const suivante = plageVisible({
      nombre,
      hauteurLigne: hauteur,
      hautPremiereLigne: haut + scrollY,
      defilement: scrollY,
      hauteurVue: innerHeight,
      marge: MARGE,
    });
    setPlage((p) => (p.debut === suivante.debut && p.fin === suivante.fin ? p : suivante));
  }, [nombre, hauteur]);

  useLayoutEffect(recalculer, [recalculer]);

  // Swapping the rows of a long table can leave WebKit's page some hundred pixels above
  // where it was scrolled (near the end of the list, the last rows then never come):
  // the window was computed for that position, so the page goes back to it.
  useLayoutEffect(() => {
    const voulu = defilementVu.current;
    if (voulu !== null && Math.abs(scrollY - voulu) >= 1) scrollTo({ top: voulu, behavior: 'instant' as ScrollBehavior });
  }, [plage]);

  // Computed in the event itself, so the frame that shows the new scroll position has its rows.
  useEffect(() => {
    addEventListener('scroll', recalculer, { passive: true });
    addEventListener('resize', recalculer);
    return () => {
      removeEventListener('scroll', recalculer);
      removeEventListener('resize', recalculer);
    };
  }, [recalculer]);

  useLayoutEffect(() => {
    const lignes = corps.current?.querySelectorAll<HTMLTableRowElement>(':scope > tr[data-ligne]');
    if (!lignes?.length) return;
    const mesuree = hauteurMoyenne(Array.from(lignes, (l) => l.getBoundingClientRect().height), hauteur);
    if (Math.abs(mesuree - hauteur) / hauteur > ECART_SIGNIFICATIF) {
      hauteursConnues.set(cle, mesuree);
      setHauteur(mesuree);
    }
  });

  const { debut } = plage;
  const fin = Math.min(plage.fin, nombre);
  return { corps, debut: Math.min(debut, fin), fin, avant: Math.min(debut, fin) * hauteur, apres: (nombre - fin) * hauteur };
}
