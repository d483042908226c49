import { describe, expect, it } from 'vitest';
import { auteurConflit } from '../../exchange/echanges';
import { texteAvis } from './AvisModification';
import { messageRecues } from '../appareil/sessionWifi';
import type { FicheModule } from '../hote/donnees';

const aujourdhui = new Date(2026, 11, 14, 16, 0);

describe('what a person is told of another device\'s change', () => {
  it.each([
    [{ auteur: 'amina', supprimee: false, instant: new Date(2026, 11, 14, 14, 3) }, "Cette fiche vient d'être modifiée par amina à 14:03."],
    [{ auteur: 'moussa', supprimee: true, instant: new Date(2026, 11, 14, 9, 5) }, "Cette fiche vient d'être supprimée par moussa à 09:05."],
    [{ auteur: '', supprimee: false, instant: new Date(2026, 11, 12, 18, 30) }, "Cette fiche vient d'être modifiée sur un autre appareil le 12/12/2026 à 18:30."],
  ])('%o', (avis, texte) => {
    expect(texteAvis({ id: 'f1', ...avis }, aujourdhui)).toBe(texte);
  });

  it('names the author of the distant version in the dialog when the journal does', () => {
    const fiche = { id: 'f1' } as FicheModule;
    const conflit = { table: 't', id: 'f1', local: fiche, distant: fiche, source: 'local' as const };
    expect(auteurConflit(conflit)).toBe('');
    const instant = new Date();
    instant.setHours(14, 3);
    const texte = auteurConflit({ ...conflit, modifiePar: 'amina', modifieA: instant.toISOString() });
    expect(texte).toBe('Version distante enregistrée par « amina » à 14:03.');
  });

  it.each([[1, "1 opération reçue par l'appareil maître."], [3, "3 opérations reçues par l'appareil maître."]])('%i received', (n, texte) => {
    expect(messageRecues(n)).toBe(texte);
  });
});
