// The one way the screens reach the records: on the owner's device, the host's
// database commands. Every call rejects with the host's French message when
// the operation fails (nothing is then changed).
import type { ValeurChamp } from '../core/catalogueTypes';
import { invoquer } from './hote';

export interface SystemeFiche {
  id: string;
  op_uuid: string;
  version_enregistrement: number;
  cree_le: string;
  modifie_le: string;
  est_exemple?: boolean;
  est_formation?: boolean;
}

export type FicheModule = SystemeFiche & Record<string, ValeurChamp | boolean | undefined>;

export interface Tombstone {
  table: string;
  id: string;
  deleted_at?: string;
  deleted_by?: string;
  [membre: string]: unknown;
}

export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

export interface VerificationJournal {
  intacte: boolean;
  nombre: number;
  index: number | null;
}

export interface BilanRestauration {
  tables: number;
  lignes: number;
  structure: Record<string, unknown> | null;
}

export interface AccesDonnees {
  enregistrerFiche(table: string, valeurs: Record<string, unknown>, utilisateur: string, formation: boolean): Promise<FicheModule>;
  supprimerFiches(table: string, ids: string[], utilisateur: string): Promise<number>;
  genererExemples(utilisateur: string): Promise<number>;
  effacerExemples(utilisateur: string): Promise<number>;
  lireTableModule(table: string): Promise<FicheModule[]>;
  lireTombstones(): Promise<Tombstone[]>;
  fusionnerTombstones(entrees: Tombstone[]): Promise<Tombstone[]>;
  appliquerTombstones(entrees: Tombstone[], utilisateur: string): Promise<number>;
  restaurerSauvegarde(donnees: Record<string, unknown>, utilisateur: string): Promise<BilanRestauration>;
  ajouterJournal(utilisateur: string, action: string, cible: string, details: string): Promise<EntreeJournal>;
  verifierJournal(): Promise<VerificationJournal>;
  lireJournalRecent(): Promise<EntreeJournal[]>;
}

async function json<T>(commande: string, args: Record<string, unknown> = {}): Promise<T> {
  const texte = await invoquer(commande, args);
  return JSON.parse(texte ?? 'null') as T;
}

export const accesDonneesHote: AccesDonnees = {
  enregistrerFiche: (table, valeurs, utilisateur, formation) =>
    json('enregistrer_fiche', { table, valeurs, utilisateur, formation }),
  supprimerFiches: (table, ids, utilisateur) => json('supprimer_fiches', { table, ids, utilisateur }),
  genererExemples: (utilisateur) => json('generer_exemples', { utilisateur }),
  effacerExemples: (utilisateur) => json('effacer_exemples', { utilisateur }),
  lireTableModule: (table) => json('lire_table_module', { table }),
  lireTombstones: () => json('lire_tombstones'),
  fusionnerTombstones: (entrees) => json('fusionner_tombstones', { entrees }),
  appliquerTombstones: (entrees, utilisateur) => json('appliquer_tombstones', { entrees, utilisateur }),
  restaurerSauvegarde: (donnees, utilisateur) => json('restaurer_sauvegarde', { donnees, utilisateur }),
  ajouterJournal: (utilisateur, action, cible, details) => json('ajouter_journal', { utilisateur, action, cible, details }),
  verifierJournal: () => json('verifier_journal'),
  lireJournalRecent: () => json('lire_journal_recent'),
};
