// A collaborator's changes not yet accepted by the master device: kept in the
// browser's local storage across reloads and restarts, laid over the mirrored
// tables so that the phone shows its own work at once, and replayed in order.
// Each change carries its op_uuid: the master device applies each one once, so
// sending a change again (an overlap of replays, an answer lost) is harmless.
import type { FicheModule } from './donnees';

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
}

export type TablesMiroir = Record<string, FicheModule[]>;

// What the master device answered to one change.
export type IssueEnvoi =
  | { type: 'accepte'; record?: FicheModule }
  | { type: 'idempotent' }
  | { type: 'refuse'; message: string }
  | { type: 'revoque'; message: string }
  | { type: 'horsLigne' }
  | { type: 'conflit'; current: FicheModule; message: string };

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

// Sends the queued changes one by one, in order. An offline or revoked answer stops the
// replay with that change and the following ones kept; a conflict goes to `surConflit` and
// leaves the queue, as do accepted, already applied and refused changes.
export async function rejouerFile(
  file: readonly ChangementWifi[],
  envoyer: (changement: ChangementWifi) => Promise<IssueEnvoi>,
  surConflit: (changement: ChangementWifi, current: FicheModule, message: string) => void,
): Promise<BilanRejeu> {
  const issues = new Map<string, IssueEnvoi>();
  for (let i = 0; i < file.length; i += 1) {
    const changement = file[i];
    const issue = await envoyer(changement);
    issues.set(changement.op_uuid, issue);
    if (issue.type === 'revoque') return { reste: file.slice(i), issues, revoque: issue.message, horsLigne: false };
    if (issue.type === 'horsLigne') return { reste: file.slice(i), issues, horsLigne: true };
    if (issue.type === 'conflit' && changement.record) surConflit(changement, issue.current, issue.message);
  }
  return { reste: [], issues, horsLigne: false };
}

// A new change: sent at once when nothing waits, else queued behind the older ones and the
// whole queue replayed, so that the master device always receives the changes in the order
// they were made. The queue afterwards, and this change's answer (offline when it stays queued).
export async function soumettre(
  file: readonly ChangementWifi[],
  changement: ChangementWifi,
  envoyer: (changement: ChangementWifi) => Promise<IssueEnvoi>,
  surConflit: (changement: ChangementWifi, current: FicheModule, message: string) => void,
): Promise<{ file: ChangementWifi[]; issue: IssueEnvoi }> {
  const bilan = await rejouerFile(ajouterAFile(file, changement), envoyer, surConflit);
  const issue = bilan.reste.some((c) => c.op_uuid === changement.op_uuid)
    ? bilan.revoque !== undefined && bilan.reste[0]?.op_uuid === changement.op_uuid
      ? { type: 'revoque' as const, message: bilan.revoque }
      : { type: 'horsLigne' as const }
    : bilan.issues.get(changement.op_uuid) ?? { type: 'horsLigne' as const };
  return { file: bilan.reste, issue };
}
