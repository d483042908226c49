import { describe, expect, test } from 'vitest';
import { hauteurMoyenne, plageVisible, type MesuresFenetre } from './fenetreLignes';

// A table whose first row starts 300 px down the page, rows of 40 px, a view of 800 px.
const mesures = (m: Partial<MesuresFenetre>): MesuresFenetre => ({
  nombre: 10000, hauteurLigne: 40, hautPremiereLigne: 300, defilement: 0, hauteurVue: 800, marge: 8, ...m,
});

describe('rows drawn', () => {
  test.each<[string, Partial<MesuresFenetre>, { debut: number; fin: number }]>([
    ['at the top of the page: the rows in view and the margin', {}, { debut: 0, fin: 21 }],
    ['scrolled into the middle', { defilement: 300 + 40 * 5000 }, { debut: 4992, fin: 5028 }],
    ['scrolled to the end: the last rows', { defilement: 300 + 40 * 10000 - 800 }, { debut: 9972, fin: 10000 }],
    ['a list shorter than the view', { nombre: 5 }, { debut: 0, fin: 5 }],
    ['an empty list', { nombre: 0 }, { debut: 0, fin: 0 }],
    ['a table far below the view', { hautPremiereLigne: 5000 }, { debut: 0, fin: 0 }],
    ['rows not measured yet count as 1 px', { hauteurLigne: 0, nombre: 3 }, { debut: 0, fin: 3 }],
  ])('%s', (_nom, m, attendu) => {
    expect(plageVisible(mesures(m))).toEqual(attendu);
  });

  test('the window never holds more rows than the view shows plus twice the margin, plus one', () => {
    for (let defilement = 0; defilement < 400000; defilement += 7919) {
      const { debut, fin } = plageVisible(mesures({ defilement }));
      expect(fin - debut).toBeLessThanOrEqual(800 / 40 + 2 * 8 + 1);
    }
  });

  test('the row height is the average of the rows drawn', () => {
    expect(hauteurMoyenne([40, 44, 60], 30)).toBeCloseTo(48);
    expect(hauteurMoyenne([], 30)).toBe(30);
    expect(hauteurMoyenne([0, 0], 30)).toBe(30);
  });
});
