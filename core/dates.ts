// Dates typed into records: "JJ/MM/AAAA" texts. Masking of the date box, the
// two levels of checking (while typing, and in full on leaving the box or
// saving), conversion from the system date picker, today's date and the key
// lists sort dates by. Pure functions: the clock is always an argument.
import { texteStocke } from './formatage';

export type ResultatValidation = { valide: true } | { valide: false; erreur: string };

// A valid date also carries its ISO form (AAAA-MM-JJ, digits as typed).
export type ResultatDate = { valide: true; iso: string } | { valide: false; erreur: string };

export const MESSAGE_FORMAT_DATE = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
export const MESSAGE_MOIS = 'Le mois doit être compris entre 01 et 12.';
export const MESSAGE_ANNEE = "L'année doit être comprise entre 1900 et 2100.";
export const MESSAGE_JOUR = 'Le jour doit être compris entre 01 et 31.';
export const MESSAGE_DATE_OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';

const FORME_DATE = /^(\d{2})\/(\d{2})\/(\d{4})$/;
const DEBUT_ISO = /^(\d{4})-(\d{2})-(\d{2})/;

function estBissextile(annee: number): boolean {
  return (annee % 4 === 0 && annee % 100 !== 0) || annee % 400 === 0;
}

function joursDansMois(mois: number, annee: number): number {
  if (mois === 2) return estBissextile(annee) ? 29 : 28;
  return [4, 6, 9, 11].includes(mois) ? 30 : 31;
}

// Checks run in a fixed order and the first failure wins, so a date with an
// impossible month never reaches the calendar check. Day 00 and day 32 are
// both calendar failures here: only typing has a day-range message.
export function validerDate(texte: string): ResultatDate {
  const saisie = texte.trim();
  const morceaux = FORME_DATE.exec(saisie);
  if (!morceaux) return { valide: false, erreur: MESSAGE_FORMAT_DATE };
  const [, jj, mm, aaaa] = morceaux;
  const jour = Number(jj);
  const mois = Number(mm);
  const annee = Number(aaaa);
  if (mois < 1 || mois > 12) return { valide: false, erreur: MESSAGE_MOIS };
  if (annee < 1900 || annee > 2100) return { valide: false, erreur: MESSAGE_ANNEE };
  if (jour < 1 || jour > joursDansMois(mois, annee)) {
    return { valide: false, erreur: `La date ${saisie} n'existe pas dans le calendrier.` };
  }
  return { valide: true, iso: `${aaaa}-${mm}-${jj}` };
}

// Checked on every keystroke: an incomplete date is not an error, only a day or
// month that can already be seen to be wrong.
export function validerDateProgressive(texte: string, obligatoire: boolean): ResultatValidation {
  const saisie = texte.trim();
  if (saisie === '') {
    return obligatoire ? { valide: false, erreur: MESSAGE_DATE_OBLIGATOIRE } : { valide: true };
  }
  const chiffres = saisie.replace(/\D/g, '');
  if (chiffres.length >= 2) {
    const jour = Number(chiffres.slice(0, 2));
    if (jour < 1 || jour > 31) return { valide: false, erreur: MESSAGE_JOUR };
  }
  if (chiffres.length >= 4) {
    const mois = Number(chiffres.slice(2, 4));
    if (mois < 1 || mois > 12) return { valide: false, erreur: MESSAGE_MOIS };
  }
  if (saisie.length === 10) {
    const complet = validerDate(saisie);
    return complet.valide ? { valide: true } : complet;
  }
  return { valide: true };
}

// Applied to every change of the date box. A pasted ISO date is turned round;
// anything else keeps its first eight digits and gets its slashes back.
export function masquerDate(brut: string): string {
  const iso = DEBUT_ISO.exec(brut.trim());
  if (iso) return `${iso[3]}/${iso[2]}/${iso[1]}`;
  const chiffres = brut.replace(/\D/g, '').slice(0, 8);
  if (chiffres.length <= 2) return chiffres;
  if (chiffres.length <= 4) return `${chiffres.slice(0, 2)}/${chiffres.slice(2)}`;
  return `${chiffres.slice(0, 2)}/${chiffres.slice(2, 4)}/${chiffres.slice(4)}`;
}

// The system date picker answers "AAAA-MM-JJ", or the empty text when cleared.
export function convertirDateIso(iso: string): string {
  const morceaux = DEBUT_ISO.exec(iso.trim());
  return morceaux ? `${morceaux[3]}/${morceaux[2]}/${morceaux[1]}` : '';
}

// The local calendar date of the given instant.
export function aujourdhui(maintenant: Date): string {
  const jour = String(maintenant.getDate()).padStart(2, '0');
  const mois = String(maintenant.getMonth() + 1).padStart(2, '0');
  const annee = String(maintenant.getFullYear()).padStart(4, '0');
  return `${jour}/${mois}/${annee}`;
}

// "JJ/MM/AAAA" sorts as "AAAA-MM-JJ"; any other text is its own key, so odd
// values sort among themselves instead of being lost.
export function cleTriDate(valeur: unknown): string {
  const texte = texteStocke(valeur);
  const morceaux = FORME_DATE.exec(texte);
  return morceaux ? `${morceaux[3]}-${morceaux[2]}-${morceaux[1]}` : texte;
}
