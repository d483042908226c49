import { describe, expect, it } from 'vitest';
import type { FicheModule } from '../hote/donnees';
import {
  ajouterAFile, attentesAutres, cleFileAttente, ecrireFile, estAuteur, ficheLocale, issueDe, lireFile, rejouerFile, superposer,
  type ChangementWifi, type IssueEnvoi,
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

  it('takes the later edits of a record in conflict out with it: the dialog shows the newest, nothing lands on another version', async () => {
    const file = [upsert('1', 'a', { n: 1 }), upsert('2', 'b'), upsert('3', 'a', { n: 2 }), suppression('4', 'a'), upsert('5', 'a', { n: 3 })];
    const envoyes: string[] = [];
    const conflits: [string, unknown][] = [];
    const bilan = await rejouerFile(file, async (c) => {
      envoyes.push(c.op_uuid);
      return c.op_uuid === '1' ? { type: 'conflit', current: fiche('a', { n: 0 }), message: 'Conflit de version.' } : { type: 'accepte' };
    }, (c, issue) => conflits.push([c.op_uuid, issue.current.n]));
    // The deletion does not chain on versions: it is sent, in its place.
    expect(envoyes).toEqual(['1', '2', '4']);
    expect(conflits).toEqual([['5', 0]]);
    expect(bilan.reste).toEqual([]);
    expect(issueDe(bilan, file[2]).type).toBe('conflit');
  });

  it('builds a phone\'s record one version above where the person started, with the change\'s own identifier', () => {
    const maintenant = new Date('2026-12-14T10:00:00.000Z');
    const avant = fiche('f1', { version_enregistrement: 3, op_uuid: 'ancien', cree_le: '2026-12-01T08:00:00.000Z', statut: 'Accomplie', est_formation: true });
    const edition = ficheLocale({ id: 'f1', observations: 'Salle propre.', op_uuid: 'copie' }, avant, 3, 'op-2', 'inutile', maintenant);
    expect(edition).toEqual({
      id: 'f1', statut: 'Accomplie', observations: 'Salle propre.', op_uuid: 'op-2', version_enregistrement: 4,
      cree_le: '2026-12-01T08:00:00.000Z', modifie_le: '2026-12-14T10:00:00.000Z', est_formation: false,
    });
    // A second edit offline starts from the first: the two chain.
    expect(ficheLocale({ id: 'f1' }, edition, 4, 'op-3', 'x', maintenant).version_enregistrement).toBe(5);
    const nouvelle = ficheLocale({ statut: 'Planifiée' }, undefined, null, 'op-4', 'id-neuf', maintenant);
    expect([nouvelle.id, nouvelle.version_enregistrement, nouvelle.cree_le]).toEqual(['id-neuf', 1, '2026-12-14T10:00:00.000Z']);
  });

  it('counts the changes waiting for other accounts; those of older versions, naming nobody, go with the next account', () => {
    const file: ChangementWifi[] = [
      { ...upsert('1', 'a'), auteur: 'amina' }, { ...upsert('2', 'b'), auteur: 'moussa' }, { ...upsert('3', 'c'), auteur: 'amina' }, upsert('4', 'd'),
    ];
    expect(attentesAutres(file, 'Moussa')).toEqual([{ auteur: 'amina', nombre: 2 }]);
    expect(attentesAutres(file, null)).toEqual([{ auteur: 'amina', nombre: 2 }, { auteur: 'moussa', nombre: 1 }, { auteur: '', nombre: 1 }]);
    expect(file.filter((c) => estAuteur(c, 'AMINA')).map((c) => c.op_uuid)).toEqual(['1', '3', '4']);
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
        file = (await rejouerFile(ajouterAFile(file, changement), envoyer, () => {})).reste;
      }
    }
    serveur.enLigne = true;
    while (file.length > 0) file = (await rejouerFile(file, envoyer, () => {})).reste;
    expect(serveur.appliques).toEqual(faits);
  });
});
