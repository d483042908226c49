import { describe, expect, it } from 'vitest';
import { lireStructure, structureParDefaut } from './identite';

describe('the identity as stored', () => {
  it('takes its default for every member stored with the wrong shape, and keeps the others', () => {
    const lue = lireStructure({
      nomOrganisme: { toString: 1 }, niveaux: ['Comité', 3], afficherLogo: 'oui', villeSignature: 'Pointe-Noire',
      logoDataUrl: 12, signataireNom: 'Imam Diallo', inconnu: { a: 1 }, autre: 'gardé',
    });
    const base = structureParDefaut();
    expect(lue.nomOrganisme).toBe(base.nomOrganisme);
    expect(lue.niveaux).toEqual([]);
    expect(lue.afficherLogo).toBe(false);
    expect(lue.logoDataUrl).toBeUndefined();
    expect([lue.villeSignature, lue.signataireNom]).toEqual(['Pointe-Noire', 'Imam Diallo']);
    expect(lue as unknown as Record<string, unknown>).not.toHaveProperty('inconnu');
    expect((lue as unknown as Record<string, unknown>).autre).toBe('gardé');
  });
});
