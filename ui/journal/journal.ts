// What the audit journal screen shows of each entry and of a chain check,
// kept apart from the component so it can be read in tests.
import type { VerificationJournal } from '../hote/donnees';

export const titreJournal = "Journal d'audit SHA-256";

export const entetesJournal = ['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte'] as const;

// How long "Copié" replaces the copy icon.
export const dureeCopieMs = 1800;

// 2026-12-01T20:06:29.942Z -> 2026-12-01 20:06:29
export function horodatageAffiche(horodatage: string): string {
  return horodatage.replace('T', ' ').slice(0, 19);
}

export function empreinteCourte(hash: string): string {
  return hash.slice(0, 10);
}

export function titreCopieEmpreinte(hash: string): string {
  return `Copier l'empreinte intégrale : ${hash}`;
}

export function messageVerification(v: VerificationJournal): string {
  if (v.intacte) return `Chaîne SHA-256 intacte (${v.nombre} entrées).`;
  if (v.manquantes) return `Anomalie détectée : ${v.manquantes} entrée(s) manquante(s) en fin de journal.`;
  return `Anomalie détectée à l'index ${v.index ?? 0}.`;
}

export { messageErreur } from '../hote/hote';
