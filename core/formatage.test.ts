import { describe, expect, test } from 'vitest';
import { afficherSaisieNumerique, analyserSaisieNumerique, formaterMontant } from './formatage';

describe('money format', () => {
  test.each([
    [168500, '168 500 FCFA'],
    [0, '0 FCFA'],
    [100, '100 FCFA'],
    [1000, '1 000 FCFA'],
    [1234567, '1 234 567 FCFA'],
    [-1234.5, '-1 234 FCFA'],
    [999.5, '1 000 FCFA'],
    [0.5, '1 FCFA'],
    [-0.5, '0 FCFA'],
    [-0.4, '0 FCFA'],
    [1234.4, '1 234 FCFA'],
    [-150000, '-150 000 FCFA'],
    [1e21, '1 000 000 000 000 000 000 000 FCFA'],
    ['12 500', '12 500 FCFA'],
    ['abc', '0 FCFA'],
    [undefined, '0 FCFA'],
    [Number.NaN, '0 FCFA'],
    [Number.POSITIVE_INFINITY, '0 FCFA'],
  ])('%j gives %j', (valeur, attendu) => {
    expect(formaterMontant(valeur)).toBe(attendu);
  });

  test('the currency label is the organisation one, FCFA when it has none', () => {
    expect(formaterMontant(5000, 'CDF')).toBe('5 000 CDF');
    expect(formaterMontant(5000, '  ')).toBe('5 000 FCFA');
  });

  test('groups and currency are separated by ordinary spaces, not no-break ones', () => {
    expect(formaterMontant(-9876543.21)).toBe('-9\u0020876\u0020543\u0020FCFA');
  });
});

describe('numeric input parsing', () => {
  test.each([
    ['25 000', 25000],
    ['25\u00a0000', 25000],
    ['25\u202f000', 25000],
    ['-500', -500],
    ['12,5', 125],
    ['25.000', 25000],
    ['1 234 FCFA', 1234],
    [' 7 ', 7],
    ['-0', 0],
    ['-', ''],
    ['', ''],
    ['   ', ''],
    ['abc', ''],
    ['1-2', ''],
    ['--5', ''],
  ])('%j gives %j', (brut, attendu) => {
    expect(analyserSaisieNumerique(brut)).toBe(attendu);
  });
});

describe('numeric input display', () => {
  test.each([
    [25000, 'montant', true, '25000'],
    [-500, 'entier', true, '-500'],
    ['', 'montant', true, ''],
    [25000, 'montant', false, '25 000'],
    [-1234567, 'entier', false, '-1 234 567'],
    [1234.99, 'entier', false, '1 234'],
    [-1234.99, 'montant', false, '-1 234'],
    [-0.5, 'montant', false, '0'],
    ['12 500', 'montant', false, '12 500'],
    ['', 'montant', false, ''],
    [undefined, 'entier', false, ''],
    ['abc', 'montant', false, 'abc'],
  ] as const)('%j in a %s box (focus: %s) shows %j', (valeur, type, focus, attendu) => {
    expect(afficherSaisieNumerique(valeur, type, focus)).toBe(attendu);
  });
});
