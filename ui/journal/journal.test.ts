import { describe, expect, test } from 'vitest';
import type { VerificationJournal } from '../hote/donnees';
import {
  dureeCopieMs, empreinteCourte, entetesJournal, horodatageAffiche, messageErreur, messageVerification, titreCopieEmpreinte,
  titreJournal,
} from './journal';

const digest = '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08';

describe('journal screen texts', () => {
  test('title, headers and copy feedback time', () => {
    expect(titreJournal).toBe("Journal d'audit SHA-256");
    expect(entetesJournal).toEqual(['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte']);
    expect(dureeCopieMs).toBe(1800);
  });

  test.each([
    ['2026-12-01T20:06:29.942Z', '2026-12-01 20:06:29'],
    ['2026-12-01T08:15:02.000Z', '2026-12-01 08:15:02'],
    ['2026-12-01T08:15:02Z', '2026-12-01 08:15:02'],
    ['2026-12-01T08:15', '2026-12-01 08:15'],
    ['', ''],
  ])('timestamp %s is shown as %s', (horodatage, attendu) => {
    expect(horodatageAffiche(horodatage)).toBe(attendu);
  });

  test.each([
    [digest, '9f86d08188'],
    ['0'.repeat(64), '0000000000'],
    ['abc', 'abc'],
  ])('digest %s is shown as %s', (hash, attendu) => {
    expect(empreinteCourte(hash)).toBe(attendu);
  });

  test('the copy button is titled with the full digest', () => {
    expect(titreCopieEmpreinte(digest)).toBe(`Copier l'empreinte intégrale : ${digest}`);
  });

  test.each<[VerificationJournal, string]>([
    [{ intacte: true, nombre: 0, index: null }, 'Chaîne SHA-256 intacte (0 entrées).'],
    [{ intacte: true, nombre: 143, index: null }, 'Chaîne SHA-256 intacte (143 entrées).'],
    [{ intacte: false, nombre: 143, index: 0 }, "Anomalie détectée à l'index 0."],
    [{ intacte: false, nombre: 143, index: 57 }, "Anomalie détectée à l'index 57."],
    [{ intacte: false, nombre: 142, index: null, manquantes: 1 }, 'Anomalie détectée : 1 entrée(s) manquante(s) en fin de journal.'],
    [{ intacte: false, nombre: 0, index: null, manquantes: 143 }, 'Anomalie détectée : 143 entrée(s) manquante(s) en fin de journal.'],
  ])('check %o reads %s', (verification, attendu) => {
    expect(messageVerification(verification)).toBe(attendu);
  });

  test.each<[unknown, string]>([
    [new Error('Journal illisible.'), 'Journal illisible.'],
    ['Refusé.', 'Refusé.'],
  ])('a failure %o shows %s', (raison, attendu) => {
    expect(messageErreur(raison)).toBe(attendu);
  });
});
