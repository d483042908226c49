// Numbers on screen and on paper: reading a stored or typed value as a number,
// digits grouped by three, the money format, and the numeric input boxes of
// `entier` and `montant` fields. Every space written here is an ordinary
// space (U+0020), so amounts read the same in lists, PDFs, CSV and WhatsApp.

import type { TypeChamp } from './catalogueTypes';

export const DEVISE_PAR_DEFAUT = 'FCFA';

// Plain decimal notation only: "0x1A", "Infinity" or "1e400" are not amounts
// a committee types, and would otherwise slip through Number().
const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?$/i;

// A stored value as a number, or null when it is not one. Text loses its
// spaces (no-break and narrow no-break included, as CSV and other devices
// write them) and its first comma becomes a decimal point.
export function versNombre(valeur: unknown): number | null {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : null;
  if (typeof valeur !== 'string') return null;
  const texte = valeur.replace(/\s/g, '').replace(',', '.');
  if (!DECIMAL.test(texte)) return null;
  const nombre = Number(texte);
  return Number.isFinite(nombre) ? nombre : null;
}

// The one reading of an amount in sums, sorts and computations ("12 500" is
// 12500): missing, empty or unreadable values count as 0, so a half-filled
// form or an imported row never turns a total into NaN.
export function nombreOuZero(valeur: unknown): number {
  return versNombre(valeur) ?? 0;
}

// The digits of a whole number, grouped in threes from the right with single
// spaces. BigInt keeps very large values out of exponent notation.
export function grouperChiffres(entierPositif: number): string {
  const chiffres = BigInt(Math.trunc(Math.abs(entierPositif))).toString();
  return chiffres.replace(/\B(?=(\d{3})+$)/g, ' ');
}

// A whole number with its sign: "-1 234".
export function formaterEntier(entier: number): string {
  const signe = entier < 0 && Math.trunc(entier) !== 0 ? '-' : '';
  return signe + grouperChiffres(entier);
}

// A blank label would leave a dangling space after the amount: the default
// currency stands in for it, as for an organisation that never set one.
function libelleDevise(devise: string | undefined): string {
  const propre = devise?.trim() ?? '';
  return propre === '' ? DEVISE_PAR_DEFAUT : propre;
}

// "168 500 FCFA". Halves go upwards (Math.round): -1234.5 gives -1 234 and
// 999.5 gives 1 000. Anything that is not a number counts as 0.
export function formaterMontant(valeur: unknown, devise?: string): string {
  const arrondi = Math.round(nombreOuZero(valeur));
  return `${formaterEntier(arrondi)} ${libelleDevise(devise)}`;
}

// One keystroke in an `entier` or `montant` box. The decimal point is
// dropped too: these types hold whole numbers, so "12,5" becomes 125 and
// "25.000" (a grouping habit) becomes 25000. The empty text means "nothing".
export function analyserSaisieNumerique(brut: string): number | '' {
  const texte = brut.replace(/\s/g, '').replace(',', '.').replace(/[^0-9-]/g, '');
  if (texte === '' || texte === '-') return '';
  const nombre = Number(texte);
  if (!Number.isFinite(nombre)) return '';
  return nombre === 0 ? 0 : nombre; // no -0
}

/**
 * A stored value as text, whatever it holds: absent as '', a list or an object (data that
 * got in with the wrong shape) as its JSON text, so that no screen breaks on it.
 */
export function texteStocke(valeur: unknown): string {
  if (valeur === null || valeur === undefined) return '';
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur !== 'object') return String(valeur);
  try {
    return JSON.stringify(valeur) ?? '';
  } catch {
    return '';
  }
}

// The text of a numeric box. With focus it is the raw value, so the caret is
// not thrown about by spaces appearing while typing; without focus the
// number is grouped, decimals cut off, without currency.
export function afficherSaisieNumerique(valeur: unknown, type: TypeChamp, focus: boolean): string {
  if (valeur === null || valeur === undefined) return '';
  const texte = texteStocke(valeur);
  if (focus || (type !== 'entier' && type !== 'montant')) return texte;
  if (texte.trim() === '') return '';
  const nombre = versNombre(valeur);
  return nombre === null ? texte : formaterEntier(Math.trunc(nombre));
}
