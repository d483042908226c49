import { afterEach, describe, expect, it, vi } from 'vitest';

import { ecouterDonneesDistantes, evenementDonneesDistantes } from './hote';

function changement(table: string) {
  dispatchEvent(new CustomEvent(evenementDonneesDistantes, { detail: { table, type: 'upsert', id: 'f1', utilisateur: 'amina' } }));
}

describe('ecouterDonneesDistantes', () => {
  afterEach(() => vi.useRealTimers());

  it('reads once after a burst, only for its table, and stops when asked', () => {
    vi.useFakeTimers();
    const lectures: string[] = [];
    const arreterPrieres = ecouterDonneesDistantes(() => lectures.push('prieres'), 'prieres_quotidiennes');
    const arreterTout = ecouterDonneesDistantes(() => lectures.push('accueil'));
    for (let i = 0; i < 100; i += 1) changement('prieres_quotidiennes');
    changement('caisse_mosquee');
    expect(lectures).toEqual([]);
    vi.advanceTimersByTime(300);
    expect(lectures).toEqual(['prieres', 'accueil']);

    changement('caisse_mosquee');
    vi.advanceTimersByTime(300);
    expect(lectures).toEqual(['prieres', 'accueil', 'accueil']);

    changement('prieres_quotidiennes');
    arreterPrieres();
    arreterTout();
    vi.advanceTimersByTime(1000);
    expect(lectures).toHaveLength(3);
  });
});
