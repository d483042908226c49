import { beforeEach, describe, expect, test } from 'vitest';
import { modules } from '../../core/catalogue';
import { messageEvaluationIncomplete } from './formation';
import {
  corrigerLocalement, enregistrerFicheFormation, lireFichesFormation, lireResultatsLocaux, messageStockageIndisponible,
  supprimerFichesFormation,
} from './formationLocale';

beforeEach(() => localStorage.clear());

// Right answers are 0, 1, 1, 0, 1: `k` of them right, the others wrong.
const reponsesAvec = (k: number) => [0, 1, 1, 0, 1].map((bonne, i) => (i < k ? bonne : (bonne + 1) % 3));

describe('marking on a phone, as the owner\'s device marks', () => {
  test.each([
    [0, 0, 'en_cours'],
    [1, 4, 'en_cours'],
    [3, 12, 'en_cours'],
    [4, 16, 'reussi'],
    [5, 20, 'reussi'],
  ])('%i right answers give %i/20, %s', (k, score, etat) => {
    const { bonnes, score: obtenu, resultat } = corrigerLocalement(localStorage, 'Awa Diop', 'module2', reponsesAvec(k), '13/12/2026', 1_765_612_340_427);
    expect([bonnes, obtenu, resultat.etat, resultat.note]).toEqual([k, score, etat, score]);
    expect(resultat.reference).toBe('CERT-MNR-MODULE2-0427');
    expect(resultat.date_reussite).toBe(etat === 'reussi' ? '13/12/2026' : undefined);
  });

  test('the number set at a failed first attempt, the best mark and the first pass dates are kept', () => {
    corrigerLocalement(localStorage, 'Awa Diop', 'module1', reponsesAvec(3), '01/12/2026', 1111);
    corrigerLocalement(localStorage, 'Awa Diop', 'module1', reponsesAvec(5), '05/12/2026', 2222);
    const apres = corrigerLocalement(localStorage, 'Awa Diop', 'module1', reponsesAvec(2), '09/12/2026', 3333);
    expect(apres.score).toBe(8);
    expect(apres.resultat).toMatchObject({
      note: 20, etat: 'reussi', reference: 'CERT-MNR-MODULE1-1111', date_reussite: '05/12/2026', date_delivrance: '05/12/2026',
    });
    expect(lireResultatsLocaux(localStorage, 'Awa Diop')).toHaveLength(1);
    expect(lireResultatsLocaux(localStorage, 'Moussa Bâ')).toEqual([]);
  });

  test('fewer than five answers, or one outside the options, are refused and nothing is kept', () => {
    expect(() => corrigerLocalement(localStorage, 'Awa Diop', 'module1', [0, 1, 1, 0], '13/12/2026', 1)).toThrow(messageEvaluationIncomplete);
    expect(() => corrigerLocalement(localStorage, 'Awa Diop', 'module1', [0, 1, 1, 0, 3], '13/12/2026', 1)).toThrow(messageEvaluationIncomplete);
    expect(lireResultatsLocaux(localStorage, 'Awa Diop')).toEqual([]);
  });
});

describe("a phone's practice records", () => {
  const table = modules[3].table;

  test('are kept flagged as training, their version rising, and only they are removed here', () => {
    const premiere = enregistrerFicheFormation(localStorage, table, { donateur_fidele: 'Essai' }, 'f-1', 'op-1', new Date('2026-12-13T10:00:00Z'));
    const modifiee = enregistrerFicheFormation(localStorage, table, { montant: 500 }, 'f-1', 'op-2', new Date('2026-12-13T11:00:00Z'));
    expect(premiere).toMatchObject({ est_formation: true, version_enregistrement: 1 });
    expect(modifiee).toMatchObject({
      donateur_fidele: 'Essai', montant: 500, version_enregistrement: 2, cree_le: '2026-12-13T10:00:00.000Z', modifie_le: '2026-12-13T11:00:00.000Z',
    });
    expect(lireFichesFormation(localStorage, table)).toHaveLength(1);
    expect(supprimerFichesFormation(localStorage, table, ['f-1', 'reelle-7'])).toEqual(['reelle-7']);
    expect(lireFichesFormation(localStorage, table)).toEqual([]);
  });

  test('a storage that refuses the write says so instead of losing the record', () => {
    const plein = { getItem: () => null, setItem: () => { throw new Error('QuotaExceededError'); } };
    expect(() => enregistrerFicheFormation(plein, table, {}, 'f-2', 'op-3', new Date())).toThrow(messageStockageIndisponible);
  });
});
