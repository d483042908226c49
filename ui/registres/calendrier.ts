// The date entry's own rules, apart from the component that draws it: what
// typing and leaving the box do to its text and message, which part of the
// date a double click selects, and the month grid of the calendar (weeks
// start on Monday, years 1920 to 2050). The clock is always an argument.

import { MESSAGE_DATE_OBLIGATOIRE, masquerDate, validerDate, validerDateProgressive } from '../../core/dates';

export const ANNEE_MIN_CALENDRIER = 1920;
export const ANNEE_MAX_CALENDRIER = 2050;

export const MOIS_CALENDRIER = [
  'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin',
  'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre',
] as const;

export const JOURS_SEMAINE = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'] as const;

// Two taps closer than this select a part of the date, like a double click.
export const DELAI_DOUBLE_TAPE_MS = 320;

/** A month shown by the calendar; `mois` runs from 1 to 12. */
export interface MoisAffiche {
  annee: number;
  mois: number;
}

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

export function anneesCalendrier(): number[] {
  const annees: number[] = [];
  for (let a = ANNEE_MIN_CALENDRIER; a <= ANNEE_MAX_CALENDRIER; a++) annees.push(a);
  return annees;
}

const borner = (annee: number) => Math.min(ANNEE_MAX_CALENDRIER, Math.max(ANNEE_MIN_CALENDRIER, annee));

export function joursDuMois(annee: number, mois: number): number {
  // Day 0 of the next month is the last day of this one; UTC keeps DST out.
  return new Date(Date.UTC(annee, mois, 0)).getUTCDate();
}

/**
 * The cells of a month, week by week from Monday: blank cells (null) before
 * the first day, then the day numbers. No trailing blanks.
 */
export function grilleMois(annee: number, mois: number): (number | null)[] {
  const premier = new Date(Date.UTC(annee, mois - 1, 1)).getUTCDay(); // 0 = Sunday
  const blancs = (premier + 6) % 7;
  const cellules: (number | null)[] = Array.from({ length: blancs }, () => null);
  for (let jour = 1; jour <= joursDuMois(annee, mois); jour++) cellules.push(jour);
  return cellules;
}

/** "-10a" (sens -1) and "+10a" (sens 1): ten years, never past the offered years. */
export function decalerDecennie(annee: number, sens: -1 | 1): number {
  return borner(annee + 10 * sens);
}

// The date of a valid "JJ/MM/AAAA" text, else null.
function lireDate(valeur: string): { annee: number; mois: number; jour: number } | null {
  if (!validerDate(valeur).valide) return null;
  const [jour, mois, annee] = valeur.trim().split('/').map(Number);
  return { annee, mois, jour };
}

/**
 * Where the calendar opens: the month of the value, or of today when the
 * value is not a valid date. A typed year outside the offered ones (1900 to
 * 1919, 2051 to 2100) opens on the nearest offered year, so the year
 * drop-down always shows a choice.
 */
export function positionCalendrier(valeur: string, maintenant: Date): MoisAffiche {
  const date = lireDate(valeur);
  if (date) return { annee: borner(date.annee), mois: date.mois };
  return { annee: borner(maintenant.getFullYear()), mois: maintenant.getMonth() + 1 };
}

/** The day of the shown month that equals the value, to highlight; else null. */
export function jourEnSurbrillance(valeur: string, affiche: MoisAffiche): number | null {
  const date = lireDate(valeur);
  return date && date.annee === affiche.annee && date.mois === affiche.mois ? date.jour : null;
}

export function texteDate(annee: number, mois: number, jour: number): string {
  return `${deuxChiffres(jour)}/${deuxChiffres(mois)}/${String(annee).padStart(4, '0')}`;
}

/** The ISO form the system date picker is kept on ('' when the value is not a valid date). */
export function isoPourSelecteur(valeur: string): string {
  const resultat = validerDate(valeur);
  return resultat.valide ? resultat.iso : '';
}

/** Text and message after a change of the box: masked, then checked as typed. */
export function apresSaisieDate(brut: string, obligatoire: boolean): { valeur: string; message: string } {
  const valeur = masquerDate(brut).slice(0, 10);
  const resultat = validerDateProgressive(valeur, obligatoire);
  return { valeur, message: resultat.valide ? '' : resultat.erreur };
}

/** Message on leaving the box: an empty optional date is fine, anything else is checked in full. */
export function messageSortieDate(valeur: string, obligatoire: boolean): string {
  if (valeur.trim() === '') return obligatoire ? MESSAGE_DATE_OBLIGATOIRE : '';
  const resultat = validerDate(valeur);
  return resultat.valide ? '' : resultat.erreur;
}

/** Message once a date was chosen (calendar day or system picker). */
export function messageDateChoisie(valeur: string): string {
  const resultat = validerDate(valeur);
  return resultat.valide ? '' : resultat.erreur;
}

/**
 * The part of "JJ/MM/AAAA" under the caret, as a selection range: the day
 * up to position 2, the month up to 5, the year after.
 */
export function partieDate(position: number): { debut: number; fin: number } {
  if (position <= 2) return { debut: 0, fin: 2 };
  if (position <= 5) return { debut: 3, fin: 5 };
  return { debut: 6, fin: 10 };
}

export function estDoubleTape(tapePrecedenteMs: number | null, maintenantMs: number): boolean {
  return tapePrecedenteMs !== null && maintenantMs - tapePrecedenteMs < DELAI_DOUBLE_TAPE_MS;
}
