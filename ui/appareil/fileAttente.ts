// A collaborator's changes not yet accepted by the master device: kept in the
// browser's local storage across reloads and restarts, laid over the mirrored
// tables so that the phone shows its own work at once, and replayed in order.
// Each change carries its op_uuid: the master device applies each one once, so
// sending a change again (an overlap of replays, an answer lost) is harmless.
// Each change also names its author: it is sent under that account only.
import type { FicheModule } from '../hote/donnees';

export const cleFileAttente = 'zumrel-wifi-offline-queue';

export interface ChangementWifi {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: FicheModule;
  id?: string;
  base_version?: number;
  /** ISO instant at which the change was made. */
  cree_le: string;
  /** The identifier (lower case) of the account that made it; absent in queues kept by older versions. */
  auteur?: string;
}

export type TablesMiroir = Record<string, FicheModule[]>;

// What the master device answered to one change.
export type IssueEnvoi =
  | { type: 'accepte'; record?: FicheModule }
  | { type: 'idempotent' }
  | { type: 'refuse'; message: string }
  | { type: 'revoque'; message: string }
  | { type: 'horsLigne' }
  | { type: 'conflit'; current: FicheModule; message: string; modifiePar?: string; modifieA?: string };

export type IssueConflit = Extract<IssueEnvoi, { type: 'conflit' }>;

/** How a record is named among the changes waiting: its table and its id. */
export const cleFiche = (table: string, id: string): string => `${table}\u0000${id}`;

// A storage that refuses access reads as empty.
export function lireFile(stockage: Pick<Storage, 'getItem'> | null): ChangementWifi[] {
  try {
    const lue: unknown = JSON.parse(stockage?.getItem(cleFileAttente) ?? '[]');
    return Array.isArray(lue) ? lue.filter((c): c is ChangementWifi => !!c && typeof c === 'object' && typeof c.op_uuid === 'string') : [];
  } catch {
    return [];
  }
}

// A write that fails is ignored: the queue stays in memory for this page.
export function ecrireFile(stockage: Pick<Storage, 'setItem'> | null, file: readonly ChangementWifi[]): void {
  try {
    stockage?.setItem(cleFileAttente, JSON.stringify(file));
  } catch {
    // Private browsing or a full storage: nothing more to do.
  }
}

// A change already queued under the same op_uuid is replaced; the new one goes last.
export function ajouterAFile(file: readonly ChangementWifi[], changement: ChangementWifi): ChangementWifi[] {
  return [...file.filter((c) => c.op_uuid !== changement.op_uuid), changement];
}

// The server's tables with the queued changes laid over them, in queue order: an upsert
// replaces the record with its id or comes first; a delete removes that id.
export function superposer(tables: TablesMiroir, file: readonly ChangementWifi[]): TablesMiroir {
  const resultat: TablesMiroir = {};
  for (const [table, fiches] of Object.entries(tables)) resultat[table] = [...fiches];
  for (const changement of file) {
    const fiches = resultat[changement.table] ?? [];
    if (changement.type === 'upsert' && changement.record) {
      const position = fiches.findIndex((f) => f.id === changement.record?.id);
      if (position >= 0) fiches[position] = changement.record;
      else fiches.unshift(changement.record);
    } else if (changement.type === 'delete') {
      resultat[changement.table] = fiches.filter((f) => f.id !== changement.id);
      continue;
    }
    resultat[changement.table] = fiches;
  }
  return resultat;
}

export interface BilanRejeu {
  /** What stays queued, in order. */
  reste: ChangementWifi[];
  /** The answer to each change sent, by op_uuid. */
  issues: Map<string, IssueEnvoi>;
  /** Set when the master device ended the session: the replay stopped there. */
  revoque?: string;
  /** The network failed: the replay stopped at that change. */
  horsLigne: boolean;
}

const memeFiche = (a: ChangementWifi, b: ChangementWifi) =>
  a.type === 'upsert' && b.type === 'upsert' && a.table === b.table && !!a.record && a.record.id === b.record?.id;

// Sends the queued changes one by one, in order. An offline or revoked answer stops the
// replay with that change and the following ones kept; a conflict goes to `surConflit` and
// leaves the queue, as do accepted, already applied and refused changes. The later edits of a
// record in conflict leave with it: each was built on the one refused, so sent alone it would
// land on someone else's version. The dialog then shows the newest of them.
export async function rejouerFile(
  file: readonly ChangementWifi[],
  envoyer: (changement: ChangementWifi) => Promise<IssueEnvoi>,
  surConflit: (changement: ChangementWifi, issue: IssueConflit) => void,
): Promise<BilanRejeu> {
  const issues = new Map<string, IssueEnvoi>();
  let reste = [...file];
  while (reste.length > 0) {
    const changement = reste[0];
    const issue = await envoyer(changement);
    issues.set(changement.op_uuid, issue);
    if (issue.type === 'revoque') return { reste, issues, revoque: issue.message, horsLigne: false };
    if (issue.type === 'horsLigne') return { reste, issues, horsLigne: true };
    reste = reste.slice(1);
    if (issue.type === 'conflit' && changement.record) {
      const suivantes = reste.filter((c) => memeFiche(c, changement));
      reste = reste.filter((c) => !memeFiche(c, changement));
      for (const suivante of suivantes) issues.set(suivante.op_uuid, issue);
      surConflit(suivantes.at(-1) ?? changement, issue);
    }
  }
  return { reste: [], issues, horsLigne: false };
}

// What a replay answered for `changement`: offline while it stays queued (revoked when the
// replay stopped on it), else the master device's answer.
export function issueDe(bilan: BilanRejeu, changement: ChangementWifi): IssueEnvoi {
  if (bilan.reste.some((c) => c.op_uuid === changement.op_uuid)) {
    return bilan.revoque !== undefined && bilan.reste[0]?.op_uuid === changement.op_uuid
      ? { type: 'revoque', message: bilan.revoque }
      : { type: 'horsLigne' };
  }
  return bilan.issues.get(changement.op_uuid) ?? { type: 'horsLigne' };
}

// Part of the queue that belongs to `identifiant`: changes made under that account, and those
// of older versions that named nobody (their author signs in next, as those versions did).
export function estAuteur(changement: ChangementWifi, identifiant: string): boolean {
  return changement.auteur === undefined || changement.auteur === identifiant.toLowerCase();
}

/** How many queued changes wait for each author other than `identifiant`, in queue order. */
export function attentesAutres(file: readonly ChangementWifi[], identifiant: string | null): { auteur: string; nombre: number }[] {
  const comptes = new Map<string, number>();
  for (const changement of file) {
    if (identifiant !== null && estAuteur(changement, identifiant)) continue;
    const auteur = changement.auteur ?? '';
    comptes.set(auteur, (comptes.get(auteur) ?? 0) + 1);
  }
  return [...comptes].map(([auteur, nombre]) => ({ auteur, nombre }));
}

/**
 * The record a phone shows and sends for an edit from `versionDepart` (null: a new record):
 * one version above where the person started, so that a second edit of the same record,
 * offline, chains on the first and replays without a conflict.
 */
export function ficheLocale(
  valeurs: Record<string, unknown>,
  avant: FicheModule | undefined,
  versionDepart: number | null,
  opUuid: string,
  nouvelId: string,
  maintenant: Date,
): FicheModule {
  const id = typeof valeurs.id === 'string' && valeurs.id ? valeurs.id : nouvelId;
  const creeLe = [avant?.cree_le, valeurs.cree_le].find((v) => typeof v === 'string' && v !== '') as string | undefined;
  return {
    ...(avant ?? {}),
    ...valeurs,
    id,
    // The change's own identifier: one carried over from a record read earlier would pass for a replay.
    op_uuid: opUuid,
    version_enregistrement: (versionDepart ?? 0) + 1,
    cree_le: creeLe ?? maintenant.toISOString(),
    modifie_le: maintenant.toISOString(),
    est_formation: false,
  } as FicheModule;
}

/** What the screens say of changes waiting for another account on this browser. */
export function texteAttenteAutre({ auteur, nombre }: { auteur: string; nombre: number }): string {
  return auteur
    ? `${nombre} opération(s) de « ${auteur} » attendent sur ce navigateur : reconnectez-vous en tant que « ${auteur} » pour les envoyer à l'appareil maître.`
    : `${nombre} opération(s) enregistrée(s) sur ce navigateur attendent : elles partiront avec la prochaine connexion.`;
}
