// What the home screen shows, computed from the shell's state: the heading,
// the session facts, the record totals and when samples may be loaded.
import type { Structure } from '../../exchange/identite';
import { paysParCode } from '../../exchange/identite';
import { libelleRole } from '../../security/roles';
import type { Compte } from '../hote/donnees';

export const titreAccueil = (nomOrganisme: string) => `Tableau de bord — ${nomOrganisme}`;

export const titreNoticeVersion = (version: string) => `Version ${version} installée`;

export interface FaitsSession {
  pays: string;
  devise: string;
  nomComplet: string;
  role: string;
}

export function faitsSession(structure: Structure, compte: Compte): FaitsSession {
  return {
    pays: paysParCode(structure.paysCode).nom,
    devise: structure.devise,
    // Every account is created with a full name; an older or hand-made row
    // without one still names someone.
    nomComplet: compte.nom_complet.trim() || compte.nom_affiche.trim() || compte.identifiant,
    role: libelleRole(compte.role),
  };
}

// "Cameroun · FCFA": the first part of the session line, and the phone's first chip.
export const paysEtDevise = (f: FaitsSession) => `${f.pays} · ${f.devise}`;

// "Awa Diallo (Propriétaire)": the phone's second chip.
export const nomEtRole = (f: FaitsSession) => `${f.nomComplet} (${f.role})`;

// A count the shell has not produced (yet) reads as 0, never as NaN.
export function compteModule(comptes: Readonly<Record<string, number>>, id: string): number {
  const n = comptes[id];
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? Math.trunc(n) : 0;
}

export function totalEnregistrements(comptes: Readonly<Record<string, number>>, ids: readonly string[]): number {
  return ids.reduce((total, id) => total + compteModule(comptes, id), 0);
}

// Samples are offered only to a role that may write, and only while no
// module holds a single record (samples included).
export function exemplesProposes(comptes: Readonly<Record<string, number>>, ids: readonly string[], peutEcrire: boolean): boolean {
  return peutEcrire && ids.every((id) => compteModule(comptes, id) === 0);
}

// The host rejects with one French sentence; anything else still gets one.
export function messageEchecExemples(erreur: unknown): string {
  const detail = typeof erreur === 'string' ? erreur : erreur instanceof Error ? erreur.message : '';
  return detail.trim()
    ? `Échec du chargement des exemples : ${detail.trim()}`
    : 'Échec du chargement des exemples.';
}

// French keeps 0 and 1 singular: "1 enregistrement", "3 enregistrements".
export const motEnregistrements = (nombre: number) => (nombre > 1 ? 'enregistrements' : 'enregistrement');
