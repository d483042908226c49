import { describe, expect, test } from 'vitest';
import {
  aujourdhui, cleTriDate, convertirDateIso, masquerDate, validerDate, validerDateProgressive,
} from './dates';

const FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MOIS = 'Le mois doit être compris entre 01 et 12.';
const ANNEE = "L'année doit être comprise entre 1900 et 2100.";
const JOUR = 'Le jour doit être compris entre 01 et 31.';
const OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';
const inexistante = (date: string) => `La date ${date} n'existe pas dans le calendrier.`;

describe('full date validation', () => {
  test.each([
    ['20/11/2026', '2026-11-20'],
    ['29/02/2024', '2024-02-29'],
    ['29/02/2000', '2000-02-29'],
    ['01/01/1900', '1900-01-01'],
    ['31/12/2100', '2100-12-31'],
    ['  05/10/2026 ', '2026-10-05'],
  ])('%j is valid with ISO form %s', (saisie, iso) => {
    expect(validerDate(saisie)).toEqual({ valide: true, iso });
  });

  test.each([
    ['2026-11-20', FORMAT],
    ['1/11/2026', FORMAT],
    ['20/11/26', FORMAT],
    ['20-11-2026', FORMAT],
    ['20/11/2026 x', FORMAT],
    ['', FORMAT],
    ['20/13/2026', MOIS],
    ['20/00/2026', MOIS],
    ['31/13/1899', MOIS],
    ['20/11/1899', ANNEE],
    ['01/01/2101', ANNEE],
    ['31/02/2026', inexistante('31/02/2026')],
    ['29/02/2026', inexistante('29/02/2026')],
    ['29/02/1900', inexistante('29/02/1900')],
    ['31/04/2026', inexistante('31/04/2026')],
    ['00/05/2026', inexistante('00/05/2026')],
    ['32/01/2026', inexistante('32/01/2026')],
    [' 31/02/2026  ', inexistante('31/02/2026')],
  ])('%j is refused with: %s', (saisie, erreur) => {
    expect(validerDate(saisie)).toEqual({ valide: false, erreur });
  });

  test('the calendar message reads exactly as the committee sees it', () => {
    expect(validerDate('31/02/2026')).toEqual({
      valide: false,
      erreur: "La date 31/02/2026 n'existe pas dans le calendrier.",
    });
  });
});

describe('date validation while typing', () => {
  test.each([
    ['', true, OBLIGATOIRE],
    ['   ', true, OBLIGATOIRE],
    ['32', false, JOUR],
    ['00', false, JOUR],
    ['12/13', false, MOIS],
    ['12/00/20', false, MOIS],
    ['31/02/2026', false, inexistante('31/02/2026')],
    ['20/11/1899', false, ANNEE],
  ])('%j (required: %s) gives: %s', (saisie, obligatoire, erreur) => {
    expect(validerDateProgressive(saisie, obligatoire)).toEqual({ valide: false, erreur });
  });

  test.each([
    ['', false],
    ['3', true],
    ['31', true],
    ['12/1', true],
    ['31/02/202', true],
    ['29/02/2024', true],
  ])('%j (required: %s) is accepted', (saisie, obligatoire) => {
    expect(validerDateProgressive(saisie, obligatoire)).toEqual({ valide: true });
  });
});

describe('masking the date box', () => {
  test.each([
    ['', ''],
    ['2', '2'],
    ['20', '20'],
    ['201', '20/1'],
    ['2011', '20/11'],
    ['20112', '20/11/2'],
    ['20112026', '20/11/2026'],
    ['201120261', '20/11/2026'],
    ['20/11/2026', '20/11/2026'],
    ['20a11b2026', '20/11/2026'],
    ['2026-11-20', '20/11/2026'],
    ['  2026-11-20T08:30:00Z', '20/11/2026'],
  ])('%j becomes %j', (brut, masque) => {
    expect(masquerDate(brut)).toBe(masque);
  });

  test('a pasted ISO date passes full validation once masked', () => {
    expect(validerDate('2026-11-20')).toEqual({ valide: false, erreur: FORMAT });
    expect(validerDate(masquerDate('2026-11-20'))).toEqual({ valide: true, iso: '2026-11-20' });
  });
});

test.each([
  ['2026-11-20', '20/11/2026'],
  ['1999-01-05', '05/01/1999'],
  ['', ''],
])('the date picker value %j becomes %j', (iso, date) => {
  expect(convertirDateIso(iso)).toBe(date);
});

test.each([
  [new Date(2026, 1, 5, 23, 59, 59), '05/02/2026'],
  [new Date(2024, 11, 31, 0, 0, 0), '31/12/2024'],
  [new Date(2026, 0, 1, 0, 0, 0), '01/01/2026'],
])('today at %s is the local date %s', (maintenant, attendu) => {
  expect(aujourdhui(maintenant)).toBe(attendu);
});

describe('date sort key', () => {
  test.each([
    ['01/12/2026', '2026-12-01'],
    ['31/02/2026', '2026-02-31'],
    ['à confirmer', 'à confirmer'],
    ['1/12/2026', '1/12/2026'],
    ['', ''],
  ])('%j sorts as %j', (date, cle) => {
    expect(cleTriDate(date)).toBe(cle);
  });

  test('dates sort chronologically across months and years', () => {
    const dates = ['02/12/2026', '05/01/2027', '27/11/2026', '01/12/2026'];
    const triees = [...dates].sort((a, b) => cleTriDate(a).localeCompare(cleTriDate(b)));
    expect(triees).toEqual(['27/11/2026', '01/12/2026', '02/12/2026', '05/01/2027']);
  });

  test('a missing value sorts as the empty text', () => {
    expect(cleTriDate(undefined)).toBe('');
  });
});
