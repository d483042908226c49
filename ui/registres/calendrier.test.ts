import { describe, expect, test } from 'vitest';
import {
  ANNEE_MAX_CALENDRIER, ANNEE_MIN_CALENDRIER, JOURS_SEMAINE, MOIS_CALENDRIER, anneesCalendrier, apresSaisieDate,
  decalerDecennie, estDoubleTape, grilleMois, isoPourSelecteur, jourEnSurbrillance, joursDuMois, messageDateChoisie,
  messageSortieDate, partieDate, positionCalendrier, texteDate,
} from './calendrier';

// Local noon, so no time zone moves the day.
const le = (annee: number, mois: number, jour: number) => new Date(annee, mois - 1, jour, 12);

describe('month grid', () => {
  test('week days and months as the calendar shows them', () => {
    expect(JOURS_SEMAINE).toEqual(['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di']);
    expect(MOIS_CALENDRIER[0]).toBe('Janvier');
    expect(MOIS_CALENDRIER[11]).toBe('Décembre');
    expect(MOIS_CALENDRIER).toHaveLength(12);
  });

  test.each([
    // year, month, blank cells before day 1 (weeks start on Monday), days
    [2026, 2, 6, 28], // 1 February 2026 is a Sunday
    [2026, 6, 0, 30], // 1 June 2026 is a Monday
    [2026, 8, 5, 31], // 1 August 2026 is a Saturday
    [2026, 11, 6, 30], // 1 November 2026 is a Sunday
    [2024, 2, 3, 29], // leap year
    [2000, 2, 1, 29], // divisible by 400: leap
    [1900, 2, 3, 28], // divisible by 100 only: not leap
    [2100, 2, 0, 28],
    [1920, 1, 3, 31],
    [2050, 12, 3, 31],
  ])('%i-%i: %i blank cells then %i days', (annee, mois, blancs, jours) => {
    const grille = grilleMois(annee, mois);
    expect(grille.slice(0, blancs).every((c) => c === null)).toBe(true);
    expect(grille[blancs]).toBe(1);
    expect(grille.length).toBe(blancs + jours);
    expect(grille.at(-1)).toBe(jours);
    expect(joursDuMois(annee, mois)).toBe(jours);
  });

  test('February 2026 has no 29th, 30th or 31st cell', () => {
    const jours = grilleMois(2026, 2).filter((c) => c !== null);
    expect(jours).toEqual(Array.from({ length: 28 }, (_, i) => i + 1));
    expect(jours).not.toContain(31);
  });
});

describe('years offered', () => {
  test('the year drop-down runs from 1920 to 2050', () => {
    const annees = anneesCalendrier();
    expect([annees[0], annees.at(-1), annees.length]).toEqual([1920, 2050, 131]);
    expect([ANNEE_MIN_CALENDRIER, ANNEE_MAX_CALENDRIER]).toEqual([1920, 2050]);
  });

  test.each<[number, -1 | 1, number]>([
    [2026, -1, 2016],
    [2026, 1, 2036],
    [1925, -1, 1920],
    [1920, -1, 1920],
    [2045, 1, 2050],
    [2050, 1, 2050],
  ])('from %i, %i decade gives %i', (annee, sens, attendu) => {
    expect(decalerDecennie(annee, sens)).toBe(attendu);
  });
});

describe('where the calendar opens and what it highlights', () => {
  test.each([
    ['a valid value', '14/03/2031', { annee: 2031, mois: 3 }],
    ['an invalid value opens on today', '31/02/2026', { annee: 2026, mois: 11 }],
    ['an empty value opens on today', '', { annee: 2026, mois: 11 }],
    ['an incomplete value opens on today', '12/05', { annee: 2026, mois: 11 }],
    ['a valid year before 1920 opens on 1920', '05/06/1905', { annee: 1920, mois: 6 }],
    ['a valid year after 2050 opens on 2050', '05/06/2099', { annee: 2050, mois: 6 }],
  ])('%s', (_nom, valeur, attendu) => {
    expect(positionCalendrier(valeur, le(2026, 11, 20))).toEqual(attendu);
  });

  test.each([
    ['the value in the shown month', '14/03/2031', { annee: 2031, mois: 3 }, 14],
    ['another month', '14/03/2031', { annee: 2031, mois: 4 }, null],
    ['another year', '14/03/2031', { annee: 2030, mois: 3 }, null],
    ['an invalid value', '31/02/2026', { annee: 2026, mois: 2 }, null],
  ])('highlight: %s', (_nom, valeur, affiche, attendu) => {
    expect(jourEnSurbrillance(valeur, affiche)).toBe(attendu);
  });

  test('a chosen day is written JJ/MM/AAAA and is valid', () => {
    expect(texteDate(2026, 2, 3)).toBe('03/02/2026');
    expect(messageDateChoisie(texteDate(2024, 2, 29))).toBe('');
  });

  test('the system picker is kept on the value, or on nothing', () => {
    expect(isoPourSelecteur('20/11/2026')).toBe('2026-11-20');
    expect(isoPourSelecteur('31/02/2026')).toBe('');
    expect(isoPourSelecteur('')).toBe('');
  });
});

describe('typing in the date box', () => {
  test.each([
    ['3', true, '3', ''],
    ['32', true, '32', 'Le jour doit être compris entre 01 et 31.'],
    ['1213', true, '12/13', 'Le mois doit être compris entre 01 et 12.'],
    ['121', true, '12/1', ''],
    ['20112026', true, '20/11/2026', ''],
    ['2011', true, '20/11', ''],
    ['201', true, '20/1', ''],
    ['201120261', true, '20/11/2026', ''],
    ['2026-11-20', true, '20/11/2026', ''],
    ['31022026', true, '31/02/2026', "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['00052026', true, '00/05/2026', 'Le jour doit être compris entre 01 et 31.'],
    ['20/11/1899', true, '20/11/1899', "L'année doit être comprise entre 1900 et 2100."],
    ['ab', true, '', 'La date est obligatoire (format JJ/MM/AAAA).'],
    ['', true, '', 'La date est obligatoire (format JJ/MM/AAAA).'],
    ['', false, '', ''],
  ])('typing %j (required %s) shows %j with %j', (brut, obligatoire, valeur, message) => {
    expect(apresSaisieDate(brut, obligatoire)).toEqual({ valeur, message });
  });
});

describe('leaving the date box', () => {
  test.each([
    ['', true, 'La date est obligatoire (format JJ/MM/AAAA).'],
    ['  ', true, 'La date est obligatoire (format JJ/MM/AAAA).'],
    ['', false, ''],
    ['20/11/2026', true, ''],
    ['29/02/2024', false, ''],
    ['29/02/2026', true, "La date 29/02/2026 n'existe pas dans le calendrier."],
    ['31/02/2026', false, "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['00/05/2026', true, "La date 00/05/2026 n'existe pas dans le calendrier."],
    ['20/13/2026', true, 'Le mois doit être compris entre 01 et 12.'],
    ['20/11', true, 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).'],
    ['01/01/2100', true, ''],
  ])('%j (required %s) gives %j', (valeur, obligatoire, message) => {
    expect(messageSortieDate(valeur, obligatoire)).toBe(message);
  });
});

describe('double click or double tap selects a part of the date', () => {
  test.each([
    [0, 0, 2],
    [2, 0, 2],
    [3, 3, 5],
    [5, 3, 5],
    [6, 6, 10],
    [10, 6, 10],
  ])('caret at %i selects %i to %i', (position, debut, fin) => {
    expect(partieDate(position)).toEqual({ debut, fin });
  });

  test.each([
    [null, 1000, false],
    [1000, 1319, true],
    [1000, 1320, false],
    [1000, 5000, false],
  ])('previous tap at %s, this one at %i: double tap %s', (avant, maintenant, attendu) => {
    expect(estDoubleTape(avant, maintenant)).toBe(attendu);
  });
});
