// Rules of the lock screen: which accounts it offers and in which order, the
// status line under the PIN dots, the on-screen keypad, and the checks made
// in the interface before the host is asked to compare the PIN.
import type { Compte } from '../ui/hote/donnees';
import { estPinComplet, longueurPin } from './pin';

export const sousTitreParDefaut = 'Session verrouillée — Déverrouillage local par PIN';

export const messagesConnexion = {
  identifiantVide: 'Sélectionnez ou saisissez votre identifiant.',
  pinIncomplet: 'Saisissez votre code PIN personnel à 6 chiffres.',
  introuvable: 'Identifiant introuvable sur cet appareil.',
  revoque: 'Ce compte a été révoqué par le Propriétaire.',
  pinIncorrect: 'Code PIN incorrect. Veuillez réessayer.',
} as const;

export function sousTitreConnexion(raison: string): string {
  return raison.trim() ? raison : sousTitreParDefaut;
}

// Active accounts, the owner first, the others by identifier in locale order.
export function comptesProposes(comptes: readonly Compte[]): Compte[] {
  const actifs = comptes.filter((c) => c.actif);
  const proprietaires = actifs.filter((c) => c.role === 'proprietaire');
  const autres = actifs
    .filter((c) => c.role !== 'proprietaire')
    .sort((a, b) => a.identifiant.localeCompare(b.identifiant));
  return [...proprietaires, ...autres];
}

export function libelleCompte(c: Compte): string {
  return `${c.nom_complet} (${c.identifiant})`;
}

// A drop-down only when there is a real choice to make.
export function champCompteEnListe(comptes: readonly Compte[]): boolean {
  return comptesProposes(comptes).length > 1;
}

export function compteInitial(comptes: readonly Compte[]): string {
  return comptesProposes(comptes)[0]?.identifiant ?? comptes[0]?.identifiant ?? '';
}

export interface EtatPin {
  verification: boolean;
  pinErrone: boolean;
  chiffres: number;
}

export function ligneStatut({ verification, pinErrone, chiffres }: EtatPin): string {
  if (verification) return 'Vérification sécurisée…';
  if (pinErrone) return 'Code PIN erroné — saisissez vos 6 chiffres';
  if (chiffres === 0) return 'Saisissez vos 6 chiffres';
  if (chiffres < longueurPin) return `Saisie en cours : ${chiffres} / 6 chiffres`;
  return '6 / 6 chiffres saisis — prêt à déverrouiller';
}

export type ToucheClavier = '0' | '1' | '2' | '3' | '4' | '5' | '6' | '7' | '8' | '9' | 'effacer';

export const touchesChiffres: readonly ToucheClavier[] = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

// The PIN after a key of the on-screen keypad; keys do nothing while the
// host is comparing, and digits stop at six.
export function appliquerTouche(pin: string, touche: ToucheClavier, verification: boolean): string {
  if (verification) return pin;
  if (touche === 'effacer') return pin.slice(0, -1);
  return pin.length < longueurPin ? pin + touche : pin;
}

export function okActif(pin: string, verification: boolean): boolean {
  return !verification && pin.length === longueurPin;
}

export type ResultatSaisie = { ok: true; compte: Compte } | { ok: false; erreur: string };

/**
 * An account identifier as every device compares it: trimmed, composed (NFC: some phone
 * keyboards send "ï" as "i" and a combining diaeresis) and in lower case.
 */
export function identifiantCanonique(texte: string): string {
  return texte.trim().normalize('NFC').toLowerCase();
}

// The checks that need no secret. Revoked accounts are searched too, so that
// their owner learns why the PIN is not even tried.
export function verifierSaisie(entree: string, pin: string, comptes: readonly Compte[]): ResultatSaisie {
  const cherche = identifiantCanonique(entree);
  if (cherche === '') return { ok: false, erreur: messagesConnexion.identifiantVide };
  if (!estPinComplet(pin)) return { ok: false, erreur: messagesConnexion.pinIncomplet };
  const compte = comptes.find((c) => identifiantCanonique(c.identifiant) === cherche);
  if (!compte) return { ok: false, erreur: messagesConnexion.introuvable };
  if (compte.actif === false) return { ok: false, erreur: messagesConnexion.revoque };
  return { ok: true, compte };
}

// Font size of the display name, between 13.5 and 20 px, so that it holds on
// one line; without a measure (nothing laid out yet) the full size is kept.
export function tailleNomAjustee(largeurDisponible: number, largeurA20px: number): number {
  if (largeurDisponible <= 0 || largeurA20px <= largeurDisponible) return 20;
  return Math.max(13.5, Math.floor((200 * largeurDisponible) / largeurA20px) / 10);
}
