import { describe, expect, it } from 'vitest';
import type { FicheModule } from './donnees';
import {
  ajouterAFile, cleFileAttente, ecrireFile, lireFile, rejouerFile, soumettre, superposer, type ChangementWifi, type IssueEnvoi,
} from './fileAttente';

const fiche = (id: string, valeurs: Record<string, unknown> = {}) => ({ id, ...valeurs }) as unknown as FicheModule;
const upsert = (op: string, id: string, valeurs: Record<string, unknown> = {}): ChangementWifi =>
  ({ op_uuid: op, type: 'upsert', table: 't', record: fiche(id, valeurs), cree_le: '2026-12-13T10:00:00.000Z' });
const suppression = (op: string, id: string): ChangementWifi => ({ op_uuid: op, type: 'delete', table: 't', id, cree_le: '' });

// A small deterministic random source, so that a failing sequence can be replayed.
function aleatoire(graine: number) {
  let etat = graine >>> 0;
  return () => {
    etat = (etat * 1664525 + 1013904223) >>> 0;
    return etat / 2 ** 32;
  };
}

// The master device as the phone sees it: each op_uuid applied once, the network up or down,
// and now and then an answer lost after the change was applied.
class ServeurSimule {
  appliques: string[] = [];
  enLigne = true;
  reponsePerdue = false;
  private vus = new Set<string>();

  async recevoir(changement: ChangementWifi): Promise<IssueEnvoi> {
    await Promise.resolve();
    if (!this.enLigne) return { type: 'horsLigne' };
    const deja = this.vus.has(changement.op_uuid);
    if (!deja) {
      this.vus.add(changement.op_uuid);
      this.appliques.push(changement.op_uuid);
    }
    if (this.reponsePerdue) {
      this.reponsePerdue = false;
      return { type: 'horsLigne' };
    }
    return deja ? { type: 'idempotent' } : { type: 'accepte' };
  }
}

describe('offline queue', () => {
  it('replaces a change queued under the same op_uuid and lays the queue over the tables in order', () => {
    const file = ajouterAFile(ajouterAFile([upsert('a', 'f1', { v: 1 }), upsert('b', 'f2')], upsert('a', 'f1', { v: 2 })), suppression('c', 'f3'));
    expect(file.map((c) => c.op_uuid)).toEqual(['b', 'a', 'c']);
    const tables = superposer({ t: [fiche('f1', { v: 0 }), fiche('f3')], u: [fiche('x')] }, file);
    expect(tables.t).toEqual([fiche('f2'), fiche('f1', { v: 2 })]);
    expect(tables.u).toEqual([fiche('x')]);
  });

  it('reads a refused or broken storage as empty and ignores a refused write', () => {
    expect(lireFile(null)).toEqual([]);
    expect(lireFile({ getItem: () => 'pas du json' })).toEqual([]);
    expect(lireFile({ getItem: () => { throw new Error('refusé'); } })).toEqual([]);
    expect(() => ecrireFile({ setItem: () => { throw new Error('plein'); } }, [upsert('a', 'f1')])).not.toThrow();
    const memoire = new Map<string, string>();
    ecrireFile({ setItem: (c, v) => memoire.set(c, v) }, [upsert('a', 'f1')]);
    expect(lireFile({ getItem: (c) => memoire.get(c) ?? null }).map((c) => c.op_uuid)).toEqual(['a']);
    expect(memoire.has(cleFileAttente)).toBe(true);
  });

  it('stops at the change that meets the network down or a revoked session, keeping it and what follows', async () => {
    const file = [upsert('1', 'a'), upsert('2', 'b'), upsert('3', 'c')];
    const conflits: string[] = [];
    const reponses: Record<string, IssueEnvoi> = {
      1: { type: 'conflit', current: fiche('a'), message: 'Conflit de version.' }, 2: { type: 'horsLigne' }, 3: { type: 'accepte' },
    };
    const bilan = await rejouerFile(file, async (c) => reponses[c.op_uuid], (c) => conflits.push(c.op_uuid));
    expect([bilan.reste.map((c) => c.op_uuid), bilan.horsLigne, conflits]).toEqual([['2', '3'], true, ['1']]);
    const revoque = await rejouerFile(file, async (c) => (c.op_uuid === '1' ? { type: 'refuse', message: 'x' } : { type: 'revoque', message: 'Session révoquée par le Propriétaire.' }), () => {});
    expect([revoque.reste.map((c) => c.op_uuid), revoque.revoque]).toEqual([['2', '3'], 'Session révoquée par le Propriétaire.']);
  });

  it.each(Array.from({ length: 40 }, (_, i) => i + 1))('torture %i: every change reaches the master once and in order', async (graine) => {
    const hasard = aleatoire(graine);
    const serveur = new ServeurSimule();
    let file: ChangementWifi[] = [];
    const faits: string[] = [];
    const envoyer = (c: ChangementWifi) => serveur.recevoir(c);
    for (let n = 0; n < 60; n += 1) {
      const tirage = hasard();
      if (tirage < 0.15) serveur.enLigne = !serveur.enLigne;
      else if (tirage < 0.22) serveur.reponsePerdue = true;
      else if (tirage < 0.35) file = (await rejouerFile(file, envoyer, () => {})).reste;
      else {
        const op = `op-${graine}-${n}`;
        faits.push(op);
        const changement = hasard() < 0.8 ? upsert(op, `f${Math.floor(hasard() * 5)}`, { n }) : suppression(op, `f${Math.floor(hasard() * 5)}`);
        file = (await soumettre(file, changement, envoyer, () => {})).file;
      }
    }
    serveur.enLigne = true;
    while (file.length > 0) file = (await rejouerFile(file, envoyer, () => {})).reste;
    expect(serveur.appliques).toEqual(faits);
  });
});
