// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import type { ConflitSync } from '../ui/hote/donnees';
import { DialogueConflits } from './DialogueConflits';

const fiche = (id: string, montant: number) => ({
  id, op_uuid: `op-${id}`, cree_le: '2026-12-01T08:00:00.000Z', modifie_le: '2026-12-01T08:00:00.000Z', version_enregistrement: 1,
  designation: 'Achat de nattes', montant_mvt: montant,
});
const conflit = (id: string): ConflitSync => ({ table: 'caisse_mosquee', id, source: 'paquet', local: fiche(id, 40000), distant: fiche(id, 45000) });

const racine = () => document.body.appendChild(document.createElement('div'));
afterEach(() => {
  document.body.innerHTML = '';
});

async function ouvrir(conflits: ConflitSync[], resoudre: (c: ConflitSync, choix: 'local' | 'distant') => Promise<boolean>) {
  const conteneur = racine();
  await act(() => render(<DialogueConflits conflits={conflits} resoudre={resoudre} reporter={() => {}} devise="FCFA" />, conteneur));
  return conteneur;
}

async function cliquer(element: Element | null) {
  await act(async () => {
    (element as HTMLElement).click();
    await new Promise((ok) => setTimeout(ok, 0));
  });
}

describe('conflicts in bulk', () => {
  it('applies one choice to the shown conflict and every one after it, in order, when asked', async () => {
    const choix: string[] = [];
    const conteneur = await ouvrir([conflit('a'), conflit('b'), conflit('c')], async (c, quoi) => {
      choix.push(`${c.id}:${quoi}`);
      return false;
    });
    const option = conteneur.querySelector('[data-testid=conflit-appliquer-restants]');
    expect(option?.parentElement?.textContent).toBe('Appliquer ce choix aux 2 conflits restants');
    await cliquer(option);
    await cliquer(conteneur.querySelector('[data-testid=conflit-garder-local]'));
    expect(choix).toEqual(['a:local', 'b:local', 'c:local']);
  });

  it('stops at a record that moved on again, and shows it to compare anew', async () => {
    const choix: string[] = [];
    const conteneur = await ouvrir([conflit('a'), conflit('b'), conflit('c')], async (c, quoi) => {
      choix.push(`${c.id}:${quoi}`);
      return c.id === 'b';
    });
    await cliquer(conteneur.querySelector('[data-testid=conflit-appliquer-restants]'));
    await cliquer(conteneur.querySelector('[data-testid=conflit-prendre-distant]'));
    expect(choix).toEqual(['a:distant', 'b:distant']);
    expect(conteneur.querySelector('[data-testid=conflit-encore-modifiee]')).not.toBeNull();
  });

  it('without the box, settles the shown conflict alone; the amounts read as everywhere else', async () => {
    const choix: string[] = [];
    const conteneur = await ouvrir([conflit('a'), conflit('b')], async (c, quoi) => {
      choix.push(`${c.id}:${quoi}`);
      return false;
    });
    const montant = [...conteneur.querySelectorAll('tbody tr')].find((l) => l.textContent?.startsWith('Montant'));
    expect([...(montant?.children ?? [])].map((c) => c.textContent?.replace(/\s/g, ' '))).toEqual(['Montant', '40 000 FCFA', '45 000 FCFA']);
    await cliquer(conteneur.querySelector('[data-testid=conflit-garder-local]'));
    expect(choix).toEqual(['a:local']);
  });
});
