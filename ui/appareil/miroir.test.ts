import { describe, expect, it } from 'vitest';
import type { FicheModule } from '../hote/donnees';
import { lireChangementsRecus } from './clientWifi';
import { appliquerAuMiroir } from './miroir';

const fiche = (id: string, version: number, statut = 'Planifiée') =>
  ({ id, version_enregistrement: version, statut, op_uuid: `op-${id}-${version}` }) as unknown as FicheModule;
const prieres = 'prieres_quotidiennes';
const caisse = 'caisse_mosquee';

describe('the phone\'s copy changed record by record', () => {
  const tables = { [prieres]: [fiche('a', 1), fiche('b', 2)], [caisse]: [fiche('c', 1)] };

  it('lays upserts and deletions in order, copies only the tables touched and tells what changed', () => {
    const { tables: apres, effectifs } = appliquerAuMiroir(tables, [
      { table: prieres, type: 'upsert', record: fiche('a', 2, 'Accomplie') },
      { table: prieres, type: 'upsert', record: fiche('n', 1) },
      { table: prieres, type: 'delete', id: 'b' },
      { table: prieres, type: 'delete', id: 'inconnue' },
      // The same version again, and an older one arriving late: nothing to tell, nothing older kept.
      { table: prieres, type: 'upsert', record: fiche('n', 1) },
      { table: prieres, type: 'upsert', record: fiche('a', 1) },
    ]);
    expect(apres[prieres].map((f) => [f.id, f.version_enregistrement, f.statut])).toEqual([['a', 2, 'Accomplie'], ['n', 1, 'Planifiée']]);
    expect(apres[caisse]).toBe(tables[caisse]);
    expect(tables[prieres].map((f) => f.id)).toEqual(['a', 'b']);
    expect(effectifs.map((c) => `${c.type} ${c.type === 'upsert' ? c.record.id : c.id}`)).toEqual(['upsert a', 'upsert n', 'delete b']);
  });

  it('leaves the tables as they were when nothing is given', () => {
    expect(appliquerAuMiroir(tables, []).tables).toBe(tables);
  });
});

describe('the feed\'s answer checked at the door', () => {
  it('reads changes of known tables, the account and the identity', () => {
    const lue = lireChangementsRecus({
      ok: true, revision: 12, changements: [{ table: prieres, type: 'upsert', record: fiche('a', 2) }, { table: caisse, type: 'delete', id: 'c' }],
      compte: { identifiant: 'amina' }, structure: { nomOrganisme: 'Al-Nour' },
    });
    expect(lue).toEqual({
      type: 'changements', revision: 12, changements: [{ table: prieres, type: 'upsert', record: fiche('a', 2) }, { table: caisse, type: 'delete', id: 'c' }],
      compte: { identifiant: 'amina' }, structure: { nomOrganisme: 'Al-Nour' },
    });
  });

  it.each([
    ['the master device asks for it', { ok: true, revision: 3, instantane_requis: true }],
    ['no version', { ok: true, changements: [] }],
    ['a negative version', { ok: true, revision: -1, changements: [] }],
    ['a fractional version', { ok: true, revision: 1.5, changements: [] }],
    ['changes that are not a list', { ok: true, revision: 3, changements: {} }],
    ['an unknown table', { ok: true, revision: 3, changements: [{ table: 'comptes', type: 'delete', id: 'x' }] }],
    ['a record without identifier', { ok: true, revision: 3, changements: [{ table: prieres, type: 'upsert', record: { statut: 'x' } }] }],
    ['a deletion without identifier', { ok: true, revision: 3, changements: [{ table: prieres, type: 'delete' }] }],
    ['an unknown kind of change', { ok: true, revision: 3, changements: [{ table: prieres, type: 'rename', id: 'x' }] }],
  ])('%s: the whole snapshot is taken instead', (_cas, corps) => {
    expect(lireChangementsRecus(corps)).toEqual({ type: 'instantaneRequis' });
  });
});
