// Amounts written out in French words for the "Arrêté le présent document à la
// somme de : " box of receipts, in the traditional spelling: hyphens only
// inside numbers below one hundred, "et un", "soixante et onze", "vingts" and
// "cents" plural only at the end of a group, "mille" invariable. Pure: no
// clock, no locale, nothing thrown; a value that is not a number reads as 0.

import { nombreOuZero } from '../core/formatage';

const UNITES = [
  'zéro', 'un', 'deux', 'trois', 'quatre', 'cinq', 'six', 'sept', 'huit', 'neuf',
  'dix', 'onze', 'douze', 'treize', 'quatorze', 'quinze', 'seize', 'dix-sept', 'dix-huit', 'dix-neuf',
] as const;

// Indexed by the tens digit; 70s and 90s are built on the word below them.
const DIZAINES = [
  '', 'dix', 'vingt', 'trente', 'quarante', 'cinquante', 'soixante', 'soixante', 'quatre-vingt', 'quatre-vingt',
] as const;

// `pluriel` says whether an exact multiple of eighty or of a hundred may take
// its "s": yes at the end of the number and before million or milliard, which
// are nouns; no before "mille", which is not.
function moinsDeCent(n: number, pluriel: boolean): string {
  if (n < 20) return UNITES[n];
  const dizaine = Math.floor(n / 10);
  const unite = n % 10;
  const mot = DIZAINES[dizaine];
  if (dizaine === 7 || dizaine === 9) {
    if (dizaine === 7 && unite === 1) return 'soixante et onze';
    return `${mot}-${UNITES[10 + unite]}`;
  }
  if (dizaine === 8) {
    if (unite === 0) return pluriel ? 'quatre-vingts' : mot;
    return `${mot}-${UNITES[unite]}`;
  }
  if (unite === 0) return mot;
  if (unite === 1) return `${mot} et un`;
  return `${mot}-${UNITES[unite]}`;
}

function moinsDeMille(n: number, pluriel: boolean): string {
  if (n < 100) return moinsDeCent(n, pluriel);
  const centaine = Math.floor(n / 100);
  const reste = n % 100;
  const tete = centaine === 1 ? 'cent' : `${UNITES[centaine]} cent${reste === 0 && pluriel ? 's' : ''}`;
  return reste === 0 ? tete : `${tete} ${moinsDeCent(reste, pluriel)}`;
}

const MILLE = 1000n;
const MILLION = 1_000_000n;
const MILLIARD = 1_000_000_000n;

function entierPositifEnLettres(valeur: bigint): string {
  const milliards = valeur / MILLIARD;
  const millions = (valeur % MILLIARD) / MILLION;
  const milliers = (valeur % MILLION) / MILLE;
  const reste = Number(valeur % MILLE);
  const parties: string[] = [];
  if (milliards > 0n) {
    // Past 999 milliards the count of milliards is itself spelled as a whole
    // number ("mille milliards"), so any finite amount still reads in words.
    const tete = milliards < MILLE ? moinsDeMille(Number(milliards), true) : entierPositifEnLettres(milliards);
    parties.push(`${tete} milliard${milliards > 1n ? 's' : ''}`);
  }
  if (millions > 0n) {
    parties.push(`${moinsDeMille(Number(millions), true)} million${millions > 1n ? 's' : ''}`);
  }
  if (milliers === 1n) parties.push('mille');
  else if (milliers > 0n) parties.push(`${moinsDeMille(Number(milliers), false)} mille`);
  if (reste > 0) parties.push(moinsDeMille(reste, true));
  return parties.join(' ');
}

// The words of the integer part, lower case: 318500 → "trois cent dix-huit
// mille cinq cents", -21.7 → "moins vingt et un".
export function nombreEnLettres(valeur: unknown): string {
  const nombre = nombreOuZero(valeur);
  // BigInt keeps the groups exact beyond 2^53, where float division would not.
  const entier = BigInt(Math.trunc(Math.abs(nombre)));
  if (entier === 0n) return 'zéro';
  return (nombre < 0 ? 'moins ' : '') + entierPositifEnLettres(entier);
}

// The currency as it is spoken after an amount, from the organisation's
// display currency code; anything unrecognised is taken for a CFA franc, the
// currency the application is set up with.
export function nomDevise(code: string | null | undefined, pluriel: boolean): string {
  switch ((code ?? 'FCFA').trim().toUpperCase()) {
    case 'CDF':
      return pluriel ? 'francs congolais' : 'franc congolais';
    case 'EUR':
    case '€':
      return pluriel ? 'euros' : 'euro';
    case 'USD':
    case '$':
      return pluriel ? 'dollars américains' : 'dollar américain';
    default:
      return pluriel ? 'francs CFA' : 'franc CFA';
  }
}

// The amount rounded to a whole number (halves up, as in figures), in words,
// then its currency; capitalised, with no full stop, which the layout adds:
// 318500, "FCFA" → "Trois cent dix-huit mille cinq cents francs CFA".
export function montantEnLettres(montant: unknown, code?: string | null): string {
  const arrondi = Math.round(nombreOuZero(montant));
  const texte = `${nombreEnLettres(arrondi)} ${nomDevise(code, Math.abs(arrondi) > 1)}`;
  return texte.charAt(0).toUpperCase() + texte.slice(1);
}
