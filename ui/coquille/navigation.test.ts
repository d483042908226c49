import { describe, expect, test } from 'vitest';
import { allerA, historiqueMaximum, navigationInitiale, revenir, type EtatNavigation } from './navigation';
import { arrierePlanDepasse, inactiviteDepassee } from './veille';

describe('navigation', () => {
  test('a move remembers the location left, once, and home empties the history', () => {
    let etat = allerA(navigationInitiale, { ecran: 'journal' });
    etat = allerA(etat, { ecran: 'journal' });
    etat = allerA(etat, { ecran: 'parametres' });
    expect(etat.historique).toEqual([{ ecran: 'accueil' }, { ecran: 'journal' }]);
    expect(allerA(etat, { ecran: 'accueil' }).historique).toEqual([]);
    expect(allerA(etat, { ecran: 'journal' }, true).historique).toEqual([]);
  });

  test('back walks the history in reverse, then goes home, then stays', () => {
    let etat = allerA(navigationInitiale, { ecran: 'journal' });
    etat = allerA(etat, { ecran: 'parametres' });
    const vus: string[] = [];
    for (let i = 0; i < 4; i += 1) {
      etat = revenir(etat);
      vus.push(etat.courant.ecran);
    }
    expect(vus).toEqual(['journal', 'accueil', 'accueil', 'accueil']);
    expect(revenir({ courant: { ecran: 'journal' }, historique: [] }).courant).toEqual({ ecran: 'accueil' });
  });

  test('after 41 different moves the oldest location is gone', () => {
    let etat: EtatNavigation = { courant: { ecran: 'journal', module: 'm0' }, historique: [] };
    for (let i = 1; i <= 41; i += 1) etat = allerA(etat, { ecran: i % 2 ? 'parametres' : 'journal', module: `m${i}` });
    expect(etat.historique).toHaveLength(historiqueMaximum);
    expect(etat.historique[0].module).toBe('m1');
  });
});

describe('automatic lock', () => {
  test.each([
    [900_000, true],
    [899_999, false],
  ])('%i ms without activity locks: %s', (ecart, attendu) => {
    expect(inactiviteDepassee(1_000_000 + ecart, 1_000_000)).toBe(attendu);
  });

  test.each([
    [16 * 60_000, true],
    [14 * 60_000, false],
  ])('coming back after %i ms hidden locks: %s', (ecart, attendu) => {
    expect(arrierePlanDepasse(5_000_000 + ecart, 5_000_000)).toBe(attendu);
    expect(arrierePlanDepasse(5_000_000 + ecart, null)).toBe(false);
  });
});
