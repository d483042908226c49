// The application-level reports: the home screen's synthesis (one row per
// module with its record count and key figures), the audit journal report
// (the entries the journal screen lists) and the team's access report. Pure:
// records, entries, accounts, the device label and today's date are passed in.

import { modules } from '../core/catalogue';
import type { DefinitionModule } from '../core/catalogueTypes';
import { formaterMontant } from '../core/formatage';
import type { Structure } from '../exchange/identite';
import { application } from '../ui/hote/application';
import { libelleRole } from '../security/roles';
import type { Compte, EntreeJournal, FicheModule } from '../ui/hote/donnees';
import { premierAcces, statutCompte } from '../ui/equipe/equipe';
import { horodatageAffiche } from '../ui/journal/journal';
import { indicateursListe } from '../ui/registres/listeTravail';
import type { OptionsDocument } from './modele';
import type { Orientation } from './orientation';

// ---------------------------------------------------------------------------
// Synthesis report

export interface EntreeRapportSynthese {
  /** By module id; a module missing here counts no record. */
  fichesParModule: Readonly<Record<string, readonly FicheModule[]>>;
  structure: Structure;
  /** Already resolved by `libelleAppareil`. */
  appareil: string;
  /** Absent: portrait, the report's opening orientation. */
  orientation?: Orientation;
  /** JJ/MM/AAAA */
  aujourdhui: string;
}

/** "Équipe Wi-Fi" on a collaborator's device, else the home screen's short id, else "Local". */
export function libelleAppareil(collaborateur: boolean, identifiantCourt: string | null | undefined): string {
  if (collaborateur) return 'Équipe Wi-Fi';
  const id = identifiantCourt?.trim() ?? '';
  return id === '' ? 'Local' : id;
}

export interface LigneSynthese {
  module: DefinitionModule;
  /** Records that are not training records, examples included. */
  nombre: number;
  indicateurs: string;
}

/** "<libellé> : <valeur>" joined by " · "; "—" for a module without indicators. */
export function texteIndicateurs(module: DefinitionModule, fiches: readonly FicheModule[], devise: string): string {
  const textes = indicateursListe(module, fiches).map(
    (i) => `${i.libelle} : ${i.estMontant ? formaterMontant(i.valeur, devise) : String(i.valeur)}`,
  );
  return textes.length > 0 ? textes.join(' · ') : '—';
}

export function lignesSynthese(
  fichesParModule: Readonly<Record<string, readonly FicheModule[]>>,
  devise: string,
): LigneSynthese[] {
  return modules.map((module) => {
    // Training records are practice, not the committee's business.
    const fiches = (fichesParModule[module.id] ?? []).filter((f) => f.est_formation !== true);
    return { module, nombre: fiches.length, indicateurs: texteIndicateurs(module, fiches, devise) };
  });
}

export function construireRapportSynthese(entree: EntreeRapportSynthese): OptionsDocument {
  const { structure } = entree;
  const lignes = lignesSynthese(entree.fichesParModule, structure.devise);
  const total = lignes.reduce((s, l) => s + l.nombre, 0);
  return {
    titre: `Rapport de synthèse — ${structure.nomOrganisme}`,
    sousTitre: `${application.nom} (v${application.version})`,
    reference: 'SYN-MNR',
    dateDocument: entree.aujourdhui,
    structure,
    pairesFiche: [
      { libelle: 'Entreprise / Structure', valeur: structure.nomOrganisme, estMontant: false, pleineLargeur: false },
      { libelle: 'Appareil', valeur: entree.appareil, estMontant: false, pleineLargeur: false },
      { libelle: 'Total enregistrements', valeur: `${total} dossier(s)`, estMontant: false, pleineLargeur: false },
    ],
    entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
    lignes: lignes.map((l) => [l.module.nom, l.module.objetCentral, String(l.nombre), l.indicateurs]),
    ligneTotaux: ['TOTAL GÉNÉRAL', '', String(total), ''],
    alignements: ['left', 'left', 'right', 'left'],
    signable: true,
    orientation: entree.orientation ?? 'portrait',
  };
}

// ---------------------------------------------------------------------------
// Audit journal report

export interface EntreeRapportJournal {
  /** The entries the journal screen lists: the 80 newest, newest first. */
  entrees: readonly EntreeJournal[];
  /** The last chain check shown on the journal screen, if any. */
  messageVerification?: string | null;
  /** Absent: landscape, the report's opening and printing orientation. */
  orientation?: Orientation;
  structure: Structure;
  /** JJ/MM/AAAA */
  aujourdhui: string;
}

// Enough of the digest to compare two printed copies by eye.
export const empreinteRapport = (hash: string): string => hash.slice(0, 16);

export function sousTitreJournal(nombre: number, messageVerification: string | null | undefined): string {
  return messageVerification?.trim() ? messageVerification : `${nombre} opération(s) horodatées et scellées`;
}

export function construireRapportJournal(entree: EntreeRapportJournal): OptionsDocument {
  const { entrees } = entree;
  const document: OptionsDocument = {
    titre: "Journal d'audit chaîné SHA-256",
    sousTitre: sousTitreJournal(entrees.length, entree.messageVerification),
    reference: 'AUD-MNR',
    dateDocument: entree.aujourdhui,
    structure: entree.structure,
    entetes: ['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte SHA-256'],
    lignes: entrees.map((e) => [
      horodatageAffiche(e.horodatage),
      e.utilisateur,
      e.action,
      e.cible,
      empreinteRapport(e.hash_courant),
    ]),
    alignements: ['left', 'left', 'left', 'left', 'left'],
    signable: true,
    orientation: entree.orientation ?? 'landscape',
  };
  // The newest listed entry: the head of the chain as the printed rows show it.
  if (entrees.length > 0) document.empreinteJournal = entrees[0].hash_courant;
  return document;
}

export interface EntreeRapportEquipe {
  comptes: readonly Compte[];
  /** The base address while the local Wi-Fi server runs, empty otherwise. */
  urlBase: string;
  orientation?: Orientation;
  structure: Structure;
  /** JJ/MM/AAAA */
  aujourdhui: string;
}

// The collaborators' access report of the team screen.
export function construireRapportEquipe(entree: EntreeRapportEquipe): OptionsDocument {
  return {
    titre: "État des accès d'équipe & partage Wi-Fi local",
    sousTitre: entree.urlBase ? `Serveur Wi-Fi actif : ${entree.urlBase}` : 'Serveur Wi-Fi local arrêté',
    reference: 'EQP-MNR',
    dateDocument: entree.aujourdhui,
    structure: entree.structure,
    entetes: ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'],
    lignes: entree.comptes.map((c) => [c.identifiant, c.nom_complet, libelleRole(c.role), premierAcces(c).texte, statutCompte(c)]),
    alignements: ['left', 'left', 'center', 'center', 'center'],
    signable: true,
    orientation: entree.orientation ?? 'portrait',
  };
}
