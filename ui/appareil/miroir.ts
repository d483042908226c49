// The phone's copy of the master device's tables, changed record by record as the
// feed and the answers to its own changes tell, instead of downloaded whole again.
import { versionDe, type FicheModule } from '../hote/donnees';
import type { ChangementRecu } from './clientWifi';
import type { TablesMiroir } from './fileAttente';

export interface MiroirChange {
  tables: TablesMiroir;
  /** The changes that changed something, in order: what the screens are told. */
  effectifs: ChangementRecu[];
}

// Only the tables touched are copied. A record older than the one held (an answer that arrived
// after a newer one) is left aside; the same version again changes nothing visible.
export function appliquerAuMiroir(tables: TablesMiroir, changements: readonly ChangementRecu[]): MiroirChange {
  const touchees = new Map<string, Map<string, FicheModule>>();
  const effectifs: ChangementRecu[] = [];
  const table = (nom: string) => {
    let fiches = touchees.get(nom);
    if (!fiches) {
      fiches = new Map((tables[nom] ?? []).map((f) => [f.id, f]));
      touchees.set(nom, fiches);
    }
    return fiches;
  };
  for (const changement of changements) {
    const fiches = table(changement.table);
    if (changement.type === 'delete') {
      if (fiches.delete(changement.id)) effectifs.push(changement);
      continue;
    }
    const avant = fiches.get(changement.record.id);
    if (avant && versionDe(changement.record) < versionDe(avant)) continue;
    fiches.set(changement.record.id, changement.record);
    if (!avant || versionDe(avant) !== versionDe(changement.record)) effectifs.push(changement);
  }
  if (touchees.size === 0) return { tables, effectifs };
  const resultat: TablesMiroir = { ...tables };
  for (const [nom, fiches] of touchees) resultat[nom] = [...fiches.values()];
  return { tables: resultat, effectifs };
}
