// The one way the screens reach the records: on the owner's device, the host's
// database commands. Every call rejects with the host's French message when
// the operation fails (nothing is then changed). The host holds the session:
// it names the user of every write itself and refuses what the signed-in
// account's role does not allow, so no call here names a user.
import type { ValeurChamp } from '../../core/catalogueTypes';
import type { Structure } from '../../exchange/identite';
import { envoyerMorceau, invoquer, messageErreur } from './hote';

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

export interface SessionHote {
  compteId: string;
  identifiant: string;
  role: string;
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

export interface ResultatFormation {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: 'reussi' | 'en_cours';
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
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

/**
 * One record changed in two places, for a person to settle: by a package at the same version
 * ("paquet"), on the master device while a phone's edit was on its way ("wifi"), or elsewhere
 * while this window's form was open ("local").
 */
export interface ConflitSync {
  table: string;
  id: string;
  local: FicheModule;
  distant: FicheModule;
  source: 'paquet' | 'wifi' | 'local';
  /** Who wrote the distant version last, and when (ISO), when the journal says. */
  modifiePar?: string;
  modifieA?: string;
}

/** What the record write answers to a form. */
export interface IssueEcriture {
  ok: boolean;
  fiche?: FicheModule;
  message?: string;
  /** Someone else wrote the record since the person started: nothing was written. */
  conflit?: boolean;
  /** That conflict, when the caller queues it for the dialog (this window's own edits). */
  aArbitrer?: ConflitSync;
}

export const messageConflitEcriture = 'Conflit détecté : choisissez la version dans la fenêtre de résolution.';

interface ReponseModification {
  etat: 'enregistree' | 'conflit';
  fiche?: FicheModule;
  courante?: FicheModule;
  modifie_par?: string;
  modifie_a?: string;
}

// The host's answer to an edit, as the form and the conflict dialog take it. `mienne` is what the
// person would have stored: the values over the record as it is now, at the version they started from.
function issueModification(table: string, valeurs: Record<string, unknown>, versionDepart: number, reponse: ReponseModification): IssueEcriture {
  if (reponse.etat === 'enregistree' && reponse.fiche) return { ok: true, fiche: reponse.fiche };
  const courante = reponse.courante as FicheModule;
  const mienne = { ...courante, ...valeurs, version_enregistrement: versionDepart } as FicheModule;
  return {
    ok: false,
    conflit: true,
    message: messageConflitEcriture,
    aArbitrer: {
      table, id: courante.id, local: mienne, distant: courante, source: 'local',
      ...(reponse.modifie_par ? { modifiePar: reponse.modifie_par } : {}), ...(reponse.modifie_a ? { modifieA: reponse.modifie_a } : {}),
    },
  };
}

export interface BilanSync {
  ajoutes: number;
  mis_a_jour: number;
  supprimes: number;
  conflits: ConflitSync[];
}

export interface EtatSauvegardeAutomatique {
  active: boolean;
  /** The owner's folder, empty for the default one. */
  dossier: string;
  dossier_par_defaut: string;
  derniere: { instant: string; fichier: string; taille: number } | null;
  echec: { instant: string; cause: 'dossier_absent' | 'ecriture'; message: string } | null;
}

/** An invitation of the team, newest first in the stored list. */
export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  statut: 'active' | 'reservee' | 'consommee' | 'expiree' | 'annulee';
}

/** A collaborator's device signed in over Wi-Fi; `token` names it (not the device's secret). */
export interface SessionWifi {
  token: string;
  compte_id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  device_label: string;
  cree_le_ms: number;
  derniere_activite_ms: number;
  expire_le_ms: number;
  revoquee: boolean;
}

export interface NouveauCollaborateur {
  nom_complet: string;
  identifiant: string;
  pin: string;
  mot_de_passe: string;
  telephone_whatsapp: string;
  role: string;
}

export interface AccesDonnees {
  /**
   * The record write of the forms: an edit names the version the person started from (null for
   * a new record) and is refused as a conflict when someone else wrote the record since.
   */
  ecrireFiche(table: string, valeurs: Record<string, unknown>, formation: boolean, versionDepart: number | null): Promise<IssueEcriture>;
  /** A write without a form (samples, tools): an edit starts from the stored version. */
  enregistrerFiche(table: string, valeurs: Record<string, unknown>, formation: boolean): Promise<FicheModule>;
  /** New records from imported lines, in one operation: all stored (returned in order), or none. */
  importerFiches(table: string, lignes: Record<string, unknown>[], formation: boolean): Promise<FicheModule[]>;
  supprimerFiches(table: string, ids: string[]): Promise<number>;
  genererExemples(): Promise<number>;
  effacerExemples(): Promise<number>;
  lireTableModule(table: string): Promise<FicheModule[]>;
  lireTombstones(): Promise<Tombstone[]>;
  fusionnerTombstones(entrees: Tombstone[]): Promise<Tombstone[]>;
  appliquerTombstones(entrees: Tombstone[]): Promise<number>;
  /** Encrypts every record and the identity given into a backup file in Documents; its path. */
  exporterSauvegarde(structure: Structure, phrase: string): Promise<string>;
  /**
   * Hands a chosen file to the host a piece at a time (the page never holds it whole),
   * as UTF-8 text; the token that the restore or the import then names.
   */
  televerser(fichier: Blob, progression?: (fraction: number) => void): Promise<string>;
  abandonnerTeleversement(jeton: string): Promise<void>;
  /**
   * The system's file chooser over the owner's window: the token of the backup file chosen,
   * which the host reads itself (nothing crosses the page), or null when cancelled. Missing
   * where there is no host: the page's own file field serves there.
   */
  choisirFichierSauvegarde?(titre: string): Promise<string | null>;
  /** Replaces the module tables and the identity from an uploaded backup file, in one operation. */
  restaurerFichierSauvegarde(jeton: string, phrase: string): Promise<BilanRestauration>;
  /** Writes this device's sync package into Documents: its path and the deletions it carries. */
  exporterPaquetSync(): Promise<{ chemin: string; tombstones: number }>;
  /** Merges an uploaded package file, whole or not at all. */
  importerPaquetSync(jeton: string): Promise<BilanSync>;
  /**
   * Settles the conflict with the person's choice. When the record moved on again while they
   * chose, nothing is written and the answer is the conflict to show instead; else null.
   */
  resoudreConflit(conflit: ConflitSync, choix: 'local' | 'distant'): Promise<ConflitSync | null>;
  /** Who wrote a record last and when (ISO); empty texts when nobody is known. */
  derniereModification(table: string, id: string): Promise<{ utilisateur: string; horodatage: string }>;
  /** Switched on with the passphrase (never stored) and a folder (empty: the default one), or off. */
  configurerSauvegardeAutomatique(active: boolean, phrase: string, dossier: string): Promise<void>;
  etatSauvegardeAutomatique(): Promise<EtatSauvegardeAutomatique>;
  ajouterJournal(action: string, cible: string, details: string): Promise<EntreeJournal>;
  /** The signed-in learner's training results, one per module evaluated. */
  lireResultatsFormation(): Promise<ResultatFormation[]>;
  /** Marks five answers of a module's evaluation; this attempt and the stored result. */
  corrigerEvaluation(moduleId: string, reponses: number[]): Promise<{ bonnes: number; score: number; resultat: ResultatFormation }>;
  verifierJournal(): Promise<VerificationJournal>;
  lireJournalRecent(): Promise<EntreeJournal[]>;
  /** The newest entry's digest, null while the journal is empty. */
  lireTeteJournal(): Promise<string | null>;
  lireComptes(): Promise<Compte[]>;
  /** The account (hashes made in the host) and its first invitation, links starting with `base`. */
  creerCollaborateur(collaborateur: NouveauCollaborateur, base: string): Promise<{ compte: Compte; invitation: Invitation }>;
  inviterCollaborateur(compteId: string, base: string): Promise<Invitation>;
  /** The owner's check of a code: the invitation, now used. */
  validerInvitation(code: string): Promise<Invitation>;
  /** Revokes or re-enables a collaborator: the account as it now is. */
  basculerCollaborateur(compteId: string): Promise<Compte>;
  // Hashes the PIN in the host (600 000 rounds: about a tenth of a second or more); opens the owner's session.
  creerCompteProprietaire(identifiant: string, pin: string, structure: Structure): Promise<Compte>;
  // True opens the account's session in the host; after 5 wrong PINs in a row the host makes the account wait.
  verifierCodePin(compteId: string, pin: string): Promise<boolean>;
  // The account whose session the host holds, or null (a new start of the application, or locked).
  sessionCourante(): Promise<SessionHote | null>;
  // Every lock closes the host's session.
  fermerSession(): Promise<void>;
  lireParametre(cle: string): Promise<unknown>;
  lireMeta(cle: string): Promise<unknown>;
  enregistrerIdentite(structure: Structure): Promise<Structure>;
  // Per module id, the records that are not training records.
  compterFiches(): Promise<Record<string, number>>;
  identifiantAppareil(): Promise<string>;
}

// About 4 MiB of the file per message to the host, read as text: the web view reads a
// slice as text several times faster than as bytes.
const tailleMorceau = 8 * 1024 * 1024;

// Where a piece near `fin` may end without cutting a UTF-8 character in two.
export async function finSurCaractere(fichier: Blob, fin: number): Promise<number> {
  if (fin >= fichier.size) return fichier.size;
  const queue = new Uint8Array(await fichier.slice(Math.max(0, fin - 3), fin).arrayBuffer());
  for (let i = queue.length - 1; i >= 0; i -= 1) {
    const octet = queue[i];
    if ((octet & 0xc0) === 0x80) continue; // inside a character: look further back for its first byte
    if (octet < 0x80) return fin;
    const longueur = octet >= 0xf0 ? 4 : octet >= 0xe0 ? 3 : 2;
    const debutCaractere = fin - (queue.length - i);
    return debutCaractere + longueur <= fin ? fin : debutCaractere;
  }
  return fin;
}

/** A record's version as the version rule reads it: 1 when it holds no finite number. */
export function versionDe(fiche: { version_enregistrement?: unknown }): number {
  const v = fiche.version_enregistrement;
  return typeof v === 'number' && Number.isFinite(v) ? v : 1;
}

async function json<T>(commande: string, args: Record<string, unknown> = {}): Promise<T> {
  const texte = await invoquer(commande, args);
  return JSON.parse(texte ?? 'null') as T;
}

// The host's own data access; on a collaborator's phone the shell puts the mirrored data in its place.
export const accesDonneesDeLHote: AccesDonnees = {
  ecrireFiche: async (table, valeurs, formation, versionDepart) => {
    try {
      const reponse = await json<ReponseModification>('modifier_fiche', { table, valeurs, formation, version_depart: versionDepart ?? 0 });
      return issueModification(table, valeurs, versionDepart ?? 0, reponse);
    } catch (raison) {
      return { ok: false, message: messageErreur(raison) };
    }
  },
  enregistrerFiche: (table, valeurs, formation) => json('enregistrer_fiche', { table, valeurs, formation }),
  importerFiches: (table, lignes, formation) => json('importer_fiches', { table, lignes, formation }),
  supprimerFiches: (table, ids) => json('supprimer_fiches', { table, ids }),
  genererExemples: () => json('generer_exemples'),
  effacerExemples: () => json('effacer_exemples'),
  // A table of years is megabytes: the host leaves it as bytes, fetched from the application's scheme.
  lireTableModule: async (table) => {
    const jeton = await json<string>('preparer_table_module', { table });
    const reponse = await fetch(new URL(`/remise/${jeton}`, location.href).href);
    if (!reponse.ok) throw new Error(await reponse.text());
    return (await reponse.json()) as FicheModule[];
  },
  lireTombstones: () => json('lire_tombstones'),
  fusionnerTombstones: (entrees) => json('fusionner_tombstones', { entrees }),
  appliquerTombstones: (entrees) => json('appliquer_tombstones', { entrees }),
  exporterSauvegarde: async (structure, phrase) => (await invoquer('exporter_sauvegarde', { structure, phrase })) ?? '',
  televerser: async (fichier, progression) => {
    const jeton = await json<string>('ouvrir_televersement', { taille: fichier.size });
    for (let debut = 0; debut < fichier.size;) {
      const fin = await finSurCaractere(fichier, debut + tailleMorceau);
      await envoyerMorceau(jeton, await fichier.slice(debut, fin).text());
      debut = fin;
      progression?.(debut / fichier.size);
    }
    return jeton;
  },
  abandonnerTeleversement: async (jeton) => {
    await invoquer('abandonner_televersement', { jeton });
  },
  choisirFichierSauvegarde: async (titre) => (await json<{ jeton: string | null }>('choisir_fichier_sauvegarde', { titre })).jeton,
  restaurerFichierSauvegarde: (jeton, phrase) => json('restaurer_fichier_sauvegarde', { jeton, phrase }),
  exporterPaquetSync: () => json('exporter_paquet_sync'),
  importerPaquetSync: (jeton) => json('importer_paquet_sync', { jeton }),
  resoudreConflit: async (conflit, choix) => {
    if (conflit.source === 'paquet') {
      await invoquer('resoudre_conflit_sync', { table: conflit.table, distant: conflit.distant, choix });
      return null;
    }
    // This window's own edit: the stored record stays when the person takes it.
    if (choix === 'distant') return null;
    const reponse = await json<ReponseModification>('garder_ma_version', {
      table: conflit.table, fiche: conflit.local, version_vue: versionDe(conflit.distant),
    });
    return issueModification(conflit.table, conflit.local, versionDe(conflit.local), reponse).aArbitrer ?? null;
  },
  derniereModification: (table, id) => json('derniere_modification', { table, id }),
  configurerSauvegardeAutomatique: async (active, phrase, dossier) => {
    await invoquer('configurer_sauvegarde_automatique', { active, phrase, dossier });
  },
  etatSauvegardeAutomatique: () => json('etat_sauvegarde_automatique'),
  ajouterJournal: (action, cible, details) => json('ajouter_journal', { action, cible, details }),
  lireResultatsFormation: () => json('lire_resultats_formation'),
  corrigerEvaluation: (moduleId, reponses) => json('corriger_evaluation', { module_id: moduleId, reponses }),
  verifierJournal: () => json('verifier_journal'),
  lireJournalRecent: () => json('lire_journal_recent'),
  lireTeteJournal: () => json('lire_tete_journal'),
  lireComptes: () => json('lire_comptes'),
  creerCollaborateur: (collaborateur, base) => json('creer_collaborateur', { ...collaborateur, base }),
  inviterCollaborateur: (compteId, base) => json('inviter_collaborateur', { compte_id: compteId, base }),
  validerInvitation: (code) => json('valider_invitation', { code }),
  basculerCollaborateur: (compteId) => json('basculer_collaborateur', { compte_id: compteId }),
  creerCompteProprietaire: (identifiant, pin, structure) => json('creer_compte_proprietaire', { identifiant, pin, structure }),
  verifierCodePin: (compteId, pin) => json('verifier_code_pin', { compteId, pin }),
  sessionCourante: () => json('session_courante'),
  fermerSession: async () => {
    await invoquer('fermer_session', {});
  },
  lireParametre: (cle) => json('lire_parametre', { cle }),
  lireMeta: (cle) => json('lire_meta', { cle }),
  enregistrerIdentite: (structure) => json('enregistrer_identite', { structure }),
  compterFiches: () => json('compter_fiches'),
  identifiantAppareil: () => json('identifiant_appareil'),
};

// What every screen reads and writes through: the host's data, or on a collaborator's
// phone the mirror of the master device's data.
export let accesDonneesHote: AccesDonnees = accesDonneesDeLHote;

export function utiliserAccesDonnees(acces: AccesDonnees): void {
  accesDonneesHote = acces;
}
