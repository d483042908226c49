import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CarteOrientation } from './CarteOrientation';
import { SelecteurOrientation } from './SelecteurOrientation';
import {
  CLE_ORIENTATIONS, avecOrientation, estOrientation, libelleCourtOrientation, libelleOrientation, lignesCarteOrientation,
  lireOrientations, memoriserOrientation, mentionRecommandee, orientationPour, orientationRecommandee,
  orientationsDepuisTexte, orientationsParDefaut, retablirOrientations, texteOrientations, textesCarteOrientation,
  typesDocument, type Orientation, type Orientations, type StockageOrientations, type TypeDocument,
} from './orientation';

const DEFAUTS: Orientations = {
  fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait',
};

// A storage kept in a map, with switches to make each operation throw.
function stockageMemoire(depart: Record<string, string> = {}) {
  const valeurs = new Map(Object.entries(depart));
  const pannes = { lecture: false, ecriture: false, effacement: false };
  const stockage: StockageOrientations = {
    getItem: (cle) => {
      if (pannes.lecture) throw new Error('SecurityError');
      return valeurs.get(cle) ?? null;
    },
    setItem: (cle, valeur) => {
      if (pannes.ecriture) throw new Error('QuotaExceededError');
      valeurs.set(cle, valeur);
    },
    removeItem: (cle) => {
      if (pannes.effacement) throw new Error('SecurityError');
      valeurs.delete(cle);
    },
  };
  return { stockage, valeurs, pannes };
}

describe('document types and labels', () => {
  test('four types are remembered, in a fixed order', () => {
    expect(typesDocument).toEqual(['fiche', 'liste', 'vierge', 'contrat']);
  });

  test.each<[TypeDocument, Orientation]>([
    ['fiche', 'portrait'],
    ['liste', 'landscape'],
    ['vierge', 'landscape'],
    ['contrat', 'portrait'],
  ])('%s is recommended in %s', (type, attendue) => {
    expect(orientationRecommandee(type)).toBe(attendue);
  });

  test('the defaults are the recommendations, and the last choice starts in portrait', () => {
    expect(orientationsParDefaut()).toEqual(DEFAUTS);
  });

  test('each call gives a fresh defaults object, so a caller cannot change the next one', () => {
    const a = orientationsParDefaut();
    a.fiche = 'landscape';
    expect(orientationsParDefaut().fiche).toBe('portrait');
  });

  test.each<[Orientation, string, string]>([
    ['portrait', 'Portrait (A4 vertical)', 'Portrait'],
    ['landscape', 'Paysage (A4 horizontal)', 'Paysage'],
  ])('%s reads %s, short %s', (o, long, court) => {
    expect(libelleOrientation(o)).toBe(long);
    expect(libelleCourtOrientation(o)).toBe(court);
  });

  test.each<[unknown, boolean]>([
    ['portrait', true],
    ['landscape', true],
    ['Portrait', false],
    ['paysage', false],
    [' landscape', false],
    ['', false],
    [null, false],
    [1, false],
  ])('%o is an orientation: %s', (valeur, attendu) => {
    expect(estOrientation(valeur)).toBe(attendu);
  });
});

describe('reading the stored text', () => {
  test.each<[string, string | null, Orientations]>([
    ['a missing key', null, DEFAUTS],
    ['text that is not JSON', '{fiche: landscape', DEFAUTS],
    ['an empty text', '', DEFAUTS],
    ['JSON null', 'null', DEFAUTS],
    ['a JSON text', '"landscape"', DEFAUTS],
    ['a JSON number', '42', DEFAUTS],
    ['a JSON array', '["landscape","portrait"]', DEFAUTS],
    ['an empty object', '{}', DEFAUTS],
    [
      'a complete object',
      '{"fiche":"landscape","liste":"portrait","vierge":"portrait","contrat":"landscape","derniere":"landscape"}',
      { fiche: 'landscape', liste: 'portrait', vierge: 'portrait', contrat: 'landscape', derniere: 'landscape' },
    ],
    ['one valid member', '{"liste":"portrait"}', { ...DEFAUTS, liste: 'portrait' }],
    ['only fiche, with another text', '{"fiche":"paysage"}', DEFAUTS],
    ['a member in another case', '{"fiche":"Landscape","vierge":"PORTRAIT"}', DEFAUTS],
    ['members of other types', '{"fiche":true,"liste":1,"vierge":null,"contrat":["landscape"],"derniere":{}}', DEFAUTS],
    [
      'a mix of valid and invalid members',
      '{"fiche":"landscape","liste":"", "vierge":"portrait","derniere":"x"}',
      { ...DEFAUTS, fiche: 'landscape', vierge: 'portrait' },
    ],
    ['unknown members', '{"facture":"landscape","fiche":"landscape"}', { ...DEFAUTS, fiche: 'landscape' }],
    ['an inherited name', '{"__proto__":{"fiche":"landscape"}}', DEFAUTS],
  ])('%s reads as %o', (_cas, texte, attendu) => {
    expect(orientationsDepuisTexte(texte)).toEqual(attendu);
  });

  test('the written text holds exactly the five members', () => {
    const texte = texteOrientations({ ...DEFAUTS, fiche: 'landscape', derniere: 'landscape' });
    expect(JSON.parse(texte)).toEqual({
      fiche: 'landscape', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'landscape',
    });
    expect(orientationsDepuisTexte(texte)).toEqual({ ...DEFAUTS, fiche: 'landscape', derniere: 'landscape' });
  });

  test.each<[TypeDocument, Orientation]>([
    ['fiche', 'landscape'],
    ['liste', 'portrait'],
    ['vierge', 'landscape'],
    ['contrat', 'landscape'],
  ])('choosing %s in %s changes that member and the last choice only', (type, o) => {
    const avant = { ...DEFAUTS };
    const apres = avecOrientation(avant, type, o);
    expect(apres).toEqual({ ...DEFAUTS, [type]: o, derniere: o });
    expect(avant).toEqual(DEFAUTS);
  });
});

describe('the stored memory', () => {
  test('the key is zumrel-doc-orientation-v1', () => {
    expect(CLE_ORIENTATIONS).toBe('zumrel-doc-orientation-v1');
  });

  test('no storage at all reads as the defaults, and writing returns the choice anyway', () => {
    expect(lireOrientations(undefined)).toEqual(DEFAUTS);
    expect(memoriserOrientation('fiche', 'landscape', undefined)).toEqual({ ...DEFAUTS, fiche: 'landscape', derniere: 'landscape' });
    expect(retablirOrientations(undefined)).toEqual(DEFAUTS);
  });

  test('a storage that throws on reading gives the defaults', () => {
    const { stockage, pannes } = stockageMemoire({ [CLE_ORIENTATIONS]: '{"fiche":"landscape"}' });
    pannes.lecture = true;
    expect(lireOrientations(stockage)).toEqual(DEFAUTS);
  });

  test('a damaged stored value gives the defaults', () => {
    const { stockage } = stockageMemoire({ [CLE_ORIENTATIONS]: '{"fiche":' });
    expect(lireOrientations(stockage)).toEqual(DEFAUTS);
  });

  test('remembering writes the whole object, keeping the other types as stored', () => {
    const { stockage, valeurs } = stockageMemoire({ [CLE_ORIENTATIONS]: '{"liste":"portrait","vierge":"oblique"}' });
    const apres = memoriserOrientation('fiche', 'landscape', stockage);
    const attendu = { ...DEFAUTS, fiche: 'landscape', liste: 'portrait', derniere: 'landscape' };
    expect(apres).toEqual(attendu);
    expect(JSON.parse(valeurs.get(CLE_ORIENTATIONS) ?? '')).toEqual(attendu);
    expect(lireOrientations(stockage)).toEqual(attendu);
  });

  test('the last choice follows whichever type was chosen last', () => {
    const { stockage } = stockageMemoire();
    memoriserOrientation('fiche', 'landscape', stockage);
    expect(memoriserOrientation('liste', 'portrait', stockage)).toEqual({
      ...DEFAUTS, fiche: 'landscape', liste: 'portrait', derniere: 'portrait',
    });
  });

  test('a failed write is ignored and the new object is still returned', () => {
    const { stockage, valeurs, pannes } = stockageMemoire();
    pannes.ecriture = true;
    expect(memoriserOrientation('vierge', 'portrait', stockage)).toEqual({ ...DEFAUTS, vierge: 'portrait' });
    expect(valeurs.has(CLE_ORIENTATIONS)).toBe(false);
  });

  test('resetting removes the key and gives the recommendations', () => {
    const { stockage, valeurs } = stockageMemoire();
    memoriserOrientation('fiche', 'landscape', stockage);
    memoriserOrientation('liste', 'portrait', stockage);
    expect(retablirOrientations(stockage)).toEqual(DEFAUTS);
    expect(valeurs.has(CLE_ORIENTATIONS)).toBe(false);
    expect(orientationPour('fiche', lireOrientations(stockage))).toBe('portrait');
    expect(orientationPour('liste', lireOrientations(stockage))).toBe('landscape');
    expect(orientationPour('vierge', lireOrientations(stockage))).toBe('landscape');
  });

  test('a failed reset is ignored', () => {
    const { stockage, pannes } = stockageMemoire({ [CLE_ORIENTATIONS]: '{"fiche":"landscape"}' });
    pannes.effacement = true;
    expect(retablirOrientations(stockage)).toEqual(DEFAUTS);
  });

  describe('in the web view', () => {
    beforeEach(() => localStorage.clear());
    afterEach(() => {
      vi.restoreAllMocks();
      localStorage.clear();
    });

    test('without a storage argument the page storage is used', () => {
      memoriserOrientation('fiche', 'landscape');
      expect(JSON.parse(localStorage.getItem(CLE_ORIENTATIONS) ?? '')).toMatchObject({ fiche: 'landscape', derniere: 'landscape' });
      expect(orientationPour('fiche')).toBe('landscape');
      retablirOrientations();
      expect(localStorage.getItem(CLE_ORIENTATIONS)).toBeNull();
      expect(orientationPour('fiche')).toBe('portrait');
    });

    test('a page whose storage cannot be reached reads the defaults', () => {
      localStorage.setItem(CLE_ORIENTATIONS, '{"liste":"portrait"}');
      vi.spyOn(globalThis, 'localStorage', 'get').mockImplementation(() => {
        throw new Error('SecurityError');
      });
      expect(lireOrientations()).toEqual(DEFAUTS);
      expect(memoriserOrientation('liste', 'portrait')).toEqual({ ...DEFAUTS, liste: 'portrait', derniere: 'portrait' });
    });
  });
});

describe('selector and card texts', () => {
  test.each<[TypeDocument, string]>([
    ['fiche', '(Recommandé : Portrait)'],
    ['liste', '(Recommandé : Paysage)'],
    ['vierge', '(Recommandé : Paysage)'],
  ])('a full selector for %s adds %s', (type, attendu) => {
    expect(mentionRecommandee(type)).toBe(attendu);
  });

  test('the card rows, in order', () => {
    expect(lignesCarteOrientation.map((l) => [l.libelle, l.type])).toEqual([
      ['Fiches individuelles', 'fiche'],
      ['États récapitulatifs & tableaux', 'liste'],
      ['Fiches vierges terrain (PDF)', 'vierge'],
    ]);
  });

  test.each<[number, Orientation, string]>([
    [0, 'portrait', 'Orientation des fiches individuelles enregistrée : Portrait.'],
    [0, 'landscape', 'Orientation des fiches individuelles enregistrée : Paysage.'],
    [1, 'portrait', 'Orientation des états récapitulatifs enregistrée : Portrait.'],
    [1, 'landscape', 'Orientation des états récapitulatifs enregistrée : Paysage.'],
    [2, 'portrait', 'Orientation des fiches vierges enregistrée : Portrait.'],
    [2, 'landscape', 'Orientation des fiches vierges enregistrée : Paysage.'],
  ])('row %i in %s confirms %s', (i, o, attendu) => {
    expect(lignesCarteOrientation[i].message(o)).toBe(attendu);
  });
});

describe('components', () => {
  let racine: HTMLElement;

  beforeEach(() => {
    localStorage.clear();
    racine = document.createElement('div');
    document.body.append(racine);
  });

  afterEach(() => {
    act(() => render(null, racine));
    racine.remove();
    localStorage.clear();
  });

  const bouton = (testId: string) => {
    const b = racine.querySelector<HTMLButtonElement>(`[data-testid="${testId}"]`);
    if (!b) throw new Error(testId);
    return b;
  };
  const presse = (type: string) =>
    ['portrait', 'landscape'].filter((o) => bouton(`orientation-${type}-${o}`).getAttribute('aria-pressed') === 'true');
  const cliquer = (testId: string) => act(() => bouton(testId).click());

  describe('the orientation selector', () => {
    test('full form: label, two buttons with the current one pressed, and the recommendation', () => {
      act(() => render(h(SelecteurOrientation, { orientation: 'portrait', typeDocument: 'liste', onChange: () => {} }), racine));
      const groupe = racine.querySelector('[role="group"]');
      expect(groupe?.textContent).toBe('Orientation :PortraitPaysage(Recommandé : Paysage)');
      expect(presse('liste')).toEqual(['portrait']);
      expect(bouton('orientation-liste-landscape').title).toBe('Paysage (A4 horizontal)');
      const idLibelle = groupe?.getAttribute('aria-labelledby') ?? '';
      expect(document.getElementById(idLibelle)?.textContent).toBe('Orientation :');
    });

    test('compact form leaves the recommendation out', () => {
      act(() => render(h(SelecteurOrientation, { orientation: 'landscape', typeDocument: 'fiche', compact: true, onChange: () => {} }), racine));
      expect(racine.textContent).toBe('Orientation :PortraitPaysage');
      expect(presse('fiche')).toEqual(['landscape']);
    });

    test('each button reports its orientation and the selector writes nothing itself', () => {
      const choix: Orientation[] = [];
      act(() => render(h(SelecteurOrientation, { orientation: 'portrait', typeDocument: 'vierge', onChange: (o) => choix.push(o) }), racine));
      cliquer('orientation-vierge-landscape');
      cliquer('orientation-vierge-portrait');
      expect(choix).toEqual(['landscape', 'portrait']);
      expect(localStorage.getItem(CLE_ORIENTATIONS)).toBeNull();
    });

    test('a row label is read before "Orientation :"', () => {
      act(() => render(h('div', null,
        h('span', { id: 'ligne' }, 'Fiches individuelles'),
        h(SelecteurOrientation, { orientation: 'portrait', typeDocument: 'fiche', idLibelle: 'ligne', onChange: () => {} }),
      ), racine));
      const ids = racine.querySelector('[role="group"]')?.getAttribute('aria-labelledby')?.split(' ') ?? [];
      expect(ids.map((id) => document.getElementById(id)?.textContent)).toEqual(['Fiches individuelles', 'Orientation :']);
    });
  });

  describe('the settings card', () => {
    const messages: string[] = [];
    const monter = () => act(() => render(h(CarteOrientation, { onMessage: (t: string) => messages.push(t) }), racine));
    beforeEach(() => {
      messages.length = 0;
    });

    test('title, text, three full selectors showing the stored orientations, and the reset button', () => {
      localStorage.setItem(CLE_ORIENTATIONS, '{"fiche":"landscape","liste":"bizarre"}');
      monter();
      expect(racine.querySelector('h2')?.textContent).toBe('Orientation par défaut des impressions et exports PDF');
      expect(racine.textContent).toContain(textesCarteOrientation.explication);
      expect(racine.textContent).toContain(
        "Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous pouvez aussi la modifier à tout moment juste avant d'imprimer ou d'exporter.",
      );
      expect([...racine.querySelectorAll('.carte-orientation-libelle')].map((e) => e.textContent)).toEqual([
        'Fiches individuelles', 'États récapitulatifs & tableaux', 'Fiches vierges terrain (PDF)',
      ]);
      expect(racine.querySelectorAll('.selecteur-orientation-recommande')).toHaveLength(3);
      expect([presse('fiche'), presse('liste'), presse('vierge')]).toEqual([['landscape'], ['landscape'], ['landscape']]);
      expect(bouton('btn-reset-orientation').textContent).toBe('Rétablir les recommandations (Portrait / Paysage)');
    });

    test('a change is remembered, shown and confirmed', () => {
      monter();
      cliquer('orientation-liste-portrait');
      expect(presse('liste')).toEqual(['portrait']);
      expect(messages).toEqual(['Orientation des états récapitulatifs enregistrée : Portrait.']);
      expect(lireOrientations()).toEqual({ ...DEFAUTS, liste: 'portrait', derniere: 'portrait' });
      cliquer('orientation-fiche-landscape');
      expect(messages.at(-1)).toBe('Orientation des fiches individuelles enregistrée : Paysage.');
      expect(lireOrientations()).toEqual({ ...DEFAUTS, fiche: 'landscape', liste: 'portrait', derniere: 'landscape' });
    });

    test('the reset removes the key, shows the recommendations and confirms', () => {
      localStorage.setItem(CLE_ORIENTATIONS, '{"fiche":"landscape","liste":"portrait","vierge":"portrait"}');
      monter();
      cliquer('btn-reset-orientation');
      expect(localStorage.getItem(CLE_ORIENTATIONS)).toBeNull();
      expect([presse('fiche'), presse('liste'), presse('vierge')]).toEqual([['portrait'], ['landscape'], ['landscape']]);
      expect(messages).toEqual([
        'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).',
      ]);
    });

    test('mounting again reads a choice made elsewhere meanwhile', () => {
      monter();
      act(() => render(null, racine));
      memoriserOrientation('vierge', 'portrait');
      monter();
      expect(presse('vierge')).toEqual(['portrait']);
    });
  });
});
