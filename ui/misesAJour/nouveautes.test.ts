import { expect, test } from 'vitest';
import { journalNouveautes, libellePoints, versionsAffichees } from './nouveautes';

test.each([
  ['Tout', [['2.1.0', 5, true], ['1.0.0', 1, false]]],
  ['Nouveautés', [['2.1.0', 2, true], ['1.0.0', 1, false]]],
  ['Améliorations', [['2.1.0', 2, true]]],
  ['Corrections', [['2.1.0', 1, true]]],
] as const)('under "%s" the versions shown, their changes kept and the current one', (filtre, attendu) => {
  const affichees = versionsAffichees(journalNouveautes.versions, '2.1.0', filtre);
  expect(affichees.map((v) => [v.version, v.changements.length, v.actuelle])).toEqual(attendu);
  if (filtre !== 'Tout') expect(affichees.every((v) => v.changements.every((c) => c.categorie === filtre))).toBe(true);
});

test('the newest entry is named after the running version', () => {
  expect(versionsAffichees(journalNouveautes.versions, '2.2.0', 'Tout').map((v) => v.version)).toEqual(['2.2.0', '1.0.0']);
});

test.each([[1, '1 point'], [2, '2 points'], [5, '5 points']])('%i: "%s"', (n, texte) => {
  expect(libellePoints(n)).toBe(texte);
});
