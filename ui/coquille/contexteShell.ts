// What the shell gives every screen of the workspace: who is signed in, with
// which rights, the organisation identity in use, the record counts, the
// device's class and display preferences, and the navigation operations.
import type { Structure } from '../../exchange/identite';
import type { Permissions } from '../../security/roles';
import type { Compte, ConflitSync, SessionWifi } from '../hote/donnees';
import type { CleEcran } from './ecrans';

export interface EtatServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: SessionWifi[];
  revision: number;
}

export const etatWifiParDefaut: EtatServeurWifi = {
  actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], revision: 0,
};

export type ClasseAppareil = 'telephone' | 'tablette' | 'bureau';
export type Theme = 'clair' | 'sombre';

export interface AffichageFormulaire {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

export interface ContexteShell {
  compte: Compte;
  permissions: Permissions;
  structure: Structure;
  // Per module id, the records that are not training records (samples included).
  comptesFiches: Record<string, number>;
  classe: ClasseAppareil;
  // At most 639 px wide, or a coarse pointer in a window at most 500 px high and 920 px wide.
  telephoneLike: boolean;
  theme: Theme;
  affichageFormulaire: AffichageFormulaire;
  rappelMiseAJour: boolean;
  // Opening the updates screen or checking answers the reminder for the rest of the run.
  effacerRappelMiseAJour(): void;
  // Switches into training mode and opens the module.
  entrainerModule(moduleId: string): void;
  // Read at start-up for the team and Wi-Fi screens: the stored invitation
  // list (newest first) and the host's Wi-Fi server status.
  invitations: unknown[];
  etatWifi: EtatServeurWifi;
  // On a collaborator's device, whether the master device answered last; null on the owner's.
  enLigneWifi: boolean | null;
  /** On a phone, the `cleFiche` of every record whose change still waits to be sent; empty elsewhere. */
  enAttente: ReadonlySet<string>;

  // The sharing's status as the team screen last read or changed it.
  utiliserEtatWifi(etat: EtatServeurWifi): void;
  ouvrirEcran(cle: CleEcran, reinitialiser?: boolean): void;
  recompter(): Promise<void>;
  // The identity in use by the interface at once (documents, amounts, headings).
  utiliserStructure(structure: Structure): void;
  changerAffichageFormulaire(affichage: AffichageFormulaire): void;
  // Queues records changed on both sides for the conflict dialog; `annoncer` shows each settlement's message.
  ajouterConflits(conflits: readonly ConflitSync[], annoncer: (texte: string) => void): void;
  /** Conflicts put off with "Reporter", still waiting for a choice. */
  conflitsReportes: number;
  /** Opens the conflict dialog again on the conflicts put off. */
  reprendreConflits(): void;
  basculerTheme(): void;
}
