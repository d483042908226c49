// The one way the screens reach the records: on the owner's device, the host's
// database commands. Every call rejects with the host's French message when
// the operation fails (nothing is then changed).
import type { ValeurChamp } from '../core/catalogueTypes';
import type { Structure } from '../exchange/identite';
import { invoquer } from './hote';

// An account as the interface sees it: never with its salt or hashes.
export interface Compte {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  role: string;
  actif: boolean;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
  cree_le: string;
}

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
  /** The first bad entry, in time order. */
  index: number | null;
  /** Entries gone from the end of the journal (present only then): the count kept with each append is higher. */
  manquantes?: number;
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
  /** The newest entry's digest, null while the journal is empty. */
  lireTeteJournal(): Promise<string | null>;
  lireComptes(): Promise<Compte[]>;
  // Hashes the PIN in the host (600 000 rounds: about a tenth of a second or more).
  creerCompteProprietaire(identifiant: string, pin: string, structure: Structure): Promise<Compte>;
  verifierCodePin(compteId: string, pin: string): Promise<boolean>;
  lireParametre(cle: string): Promise<unknown>;
  lireMeta(cle: string): Promise<unknown>;
  enregistrerIdentite(structure: Structure, utilisateur: string): Promise<Structure>;
  // Per module id, the records that are not training records.
  compterFiches(): Promise<Record<string, number>>;
  identifiantAppareil(): Promise<string>;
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
  lireTeteJournal: () => json('lire_tete_journal'),
  lireComptes: () => json('lire_comptes'),
  creerCompteProprietaire: (identifiant, pin, structure) => json('creer_compte_proprietaire', { identifiant, pin, structure }),
  verifierCodePin: (compteId, pin) => json('verifier_code_pin', { compteId, pin }),
  lireParametre: (cle) => json('lire_parametre', { cle }),
  lireMeta: (cle) => json('lire_meta', { cle }),
  enregistrerIdentite: (structure, utilisateur) => json('enregistrer_identite', { structure, utilisateur }),
  compterFiches: () => json('compter_fiches'),
  identifiantAppareil: () => json('identifiant_appareil'),
};
