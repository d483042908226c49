import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { CLE_ORIENTATIONS, memoriserOrientation } from '../documents/orientation';
import { permissionsDuRole } from '../security/roles';
import type { ContexteShell } from '../ui/coquille/contexteShell';
import { structureParDefaut, type Structure } from './identite';
import { Parametres } from './Parametres';
import {
  affichageParDefaut, avecDrapeau, avecVisuelImporte, dataUrlImageAcceptee, libelleCurseur, libelleRetablir, messageErreur,
  messagesParametres, ongletApresChoix, onglets, retourAuManuscrit, sectionAffichee, texteApercu, toutAfficherPropose,
  visuels, type Onglet, type OngletChoisi,
} from './parametres';

const visuel = (cle: string) => {
  const v = visuels.find((x) => x.cle === cle);
  if (!v) throw new Error(cle);
  return v;
};

describe('tabs', () => {
  test('four tabs in order, orientation before display', () => {
    expect(onglets.map((o) => [o.cle, o.libelle])).toEqual([
      ['identite', 'Identité'],
      ['visuels', 'Visuels A4'],
      ['orientation', 'Orientation'],
      ['affichage', 'Affichage'],
    ]);
  });

  test.each<[OngletChoisi, Onglet, OngletChoisi]>([
    [null, 'identite', 'identite'],
    [null, 'orientation', 'orientation'],
    [null, 'affichage', 'affichage'],
    ['identite', 'visuels', 'visuels'],
    ['visuels', 'orientation', 'orientation'],
    ['orientation', 'affichage', 'affichage'],
    ['visuels', 'visuels', null],
    ['orientation', 'orientation', null],
    ['affichage', 'affichage', null],
  ])('with %s selected, choosing %s selects %s', (actuel, choisi, attendu) => {
    expect(ongletApresChoix(actuel, choisi)).toBe(attendu);
  });

  test.each<[OngletChoisi, Onglet, boolean]>([
    [null, 'identite', true],
    [null, 'visuels', true],
    [null, 'orientation', true],
    [null, 'affichage', true],
    ['visuels', 'visuels', true],
    ['visuels', 'identite', false],
    ['visuels', 'orientation', false],
    ['visuels', 'affichage', false],
    ['orientation', 'orientation', true],
    ['orientation', 'identite', false],
    ['orientation', 'visuels', false],
    ['orientation', 'affichage', false],
    ['affichage', 'identite', false],
    ['affichage', 'orientation', false],
  ])('with %s selected, section %s shown: %s', (actuel, section, attendu) => {
    expect(sectionAffichee(actuel, section)).toBe(attendu);
  });

  test.each<[OngletChoisi, boolean]>([
    [null, false],
    ['identite', true],
    ['orientation', true],
    ['affichage', true],
  ])('"Tout afficher" with %s selected: %s', (actuel, attendu) => {
    expect(toutAfficherPropose(actuel)).toBe(attendu);
  });
});

describe('the settings screen', () => {
  let racine: HTMLElement;

  // The screen as the shell mounts it for the owner; nothing here reaches the host.
  const shell = (): ContexteShell => ({
    compte: {
      id: 'c1', identifiant: 'imam', nom_affiche: 'Imam', nom_complet: 'Imam du quartier', role: 'proprietaire', actif: true,
      cree_le: '2026-01-01T00:00:00.000Z',
    },
    permissions: permissionsDuRole('proprietaire'),
    structure: structureParDefaut(),
    comptesFiches: {},
    classe: 'bureau',
    telephoneLike: false,
    theme: 'clair',
    affichageFormulaire: { hauteurChampPx: 44, espacementLibellePx: 8 },
    rappelMiseAJour: false,
    invitations: [],
    etatWifi: { actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], revision: 0 },
    enLigneWifi: null,
    enAttente: new Set(),
    effacerRappelMiseAJour: () => {},
    entrainerModule: () => {},
    ouvrirEcran: () => {},
    recompter: async () => {},
    utiliserStructure: () => {},
    utiliserEtatWifi: () => {},
    changerAffichageFormulaire: () => {},
    basculerTheme: () => {},
    ajouterConflits: () => {},
    conflitsReportes: 0,
    reprendreConflits: () => {},
  });

  const ouvrir = () => act(() => render(h(Parametres, { shell: shell() }), racine));
  const fermer = () => act(() => render(null, racine));
  const element = (testId: string) => {
    const e = racine.querySelector<HTMLElement>(`[data-testid="${testId}"]`);
    if (!e) throw new Error(testId);
    return e;
  };
  const cliquer = (testId: string) => act(() => element(testId).click());
  const sectionsVisibles = () =>
    [...racine.querySelectorAll<HTMLElement>('[role="tabpanel"]')].filter((s) => !s.hidden).map((s) => s.id);
  const presse = (type: string) =>
    ['portrait', 'landscape'].find((o) => element(`orientation-${type}-${o}`).getAttribute('aria-pressed') === 'true');

  beforeEach(() => {
    localStorage.clear();
    racine = document.createElement('div');
    document.body.append(racine);
  });

  afterEach(() => {
    fermer();
    racine.remove();
    localStorage.clear();
  });

  test('the tab list offers the four tabs, each controlling its section', () => {
    ouvrir();
    expect(racine.querySelector('[role="tablist"]')?.getAttribute('aria-label')).toBe('Rubriques des paramètres');
    const tabs = [...racine.querySelectorAll('[role="tab"]')];
    expect(tabs.map((t) => [t.getAttribute('data-testid'), t.textContent])).toEqual([
      ['param-tab-identite', 'Identité'],
      ['param-tab-visuels', 'Visuels A4'],
      ['param-tab-orientation', 'Orientation'],
      ['param-tab-affichage', 'Affichage'],
    ]);
    expect(tabs.map((t) => racine.querySelector(`#${t.getAttribute('aria-controls')}`)?.querySelector('h2')?.textContent)).toEqual([
      'Identité de votre entreprise et documents A4',
      'Logo, signature et cachet client sur vos documents A4 (UNI-17)',
      'Orientation par défaut des impressions et exports PDF',
      'Affichage des formulaires, sauvegardes chiffrées et mises à jour',
    ]);
  });

  test('selecting "Orientation" shows its section only; selecting it again shows all sections', () => {
    ouvrir();
    expect(sectionsVisibles()).toHaveLength(4);
    cliquer('param-tab-orientation');
    expect(sectionsVisibles()).toEqual(['param-section-orientation']);
    expect(element('param-tab-orientation').getAttribute('aria-selected')).toBe('true');
    expect(element('param-tab-tous').textContent).toBe('Tout afficher');
    cliquer('param-tab-orientation');
    expect(sectionsVisibles()).toHaveLength(4);
    expect(racine.querySelector('[data-testid="param-tab-tous"]')).toBeNull();
  });

  test('an orientation change and the reset are confirmed on the message line', () => {
    ouvrir();
    cliquer('orientation-fiche-landscape');
    expect(element('message-parametres').textContent).toContain('Orientation des fiches individuelles enregistrée : Paysage.');
    cliquer('btn-reset-orientation');
    expect(element('message-parametres').textContent).toContain(
      'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).',
    );
    expect(localStorage.getItem(CLE_ORIENTATIONS)).toBeNull();
  });

  test('each opening reads the orientations afresh and shows every section again', () => {
    ouvrir();
    expect(presse('liste')).toBe('landscape');
    cliquer('param-tab-orientation');
    fermer();
    memoriserOrientation('liste', 'portrait');
    ouvrir();
    expect(presse('liste')).toBe('portrait');
    expect(sectionsVisibles()).toHaveLength(4);
  });
});

describe('form display controls', () => {
  test.each<['Hauteur (' | 'Écart libellé (', number, boolean, string]>([
    ['Hauteur (', 44, false, 'Hauteur (44 px)'],
    ['Hauteur (', 56, false, 'Hauteur (56 px)'],
    ['Hauteur (', 40, true, 'Hauteur (40 dp)'],
    ['Écart libellé (', 8, false, 'Écart libellé (8 px)'],
    ['Écart libellé (', 2, true, 'Écart libellé (2 dp)'],
    ['Écart libellé (', 16, true, 'Écart libellé (16 dp)'],
  ])('%s with %i, phone-like %s, reads %s', (debut, valeur, telephone, attendu) => {
    expect(libelleCurseur(debut, valeur, telephone)).toBe(attendu);
  });

  test.each([
    [false, { hauteurChampPx: 44, espacementLibellePx: 8 }, 'Rétablir les valeurs par défaut',
      'Saisie confortable 16 px — hauteur et espacement appliqués'],
    [true, { hauteurChampPx: 40, espacementLibellePx: 2 }, 'Rétablir (40 dp / 2 dp)',
      'Saisie 40 dp / 2 dp — compacte et confortable'],
  ])('phone-like %s: reset to %o, button %s, sample %s', (telephone, defauts, bouton, apercu) => {
    expect(affichageParDefaut(telephone)).toEqual(defauts);
    expect(libelleRetablir(telephone)).toBe(bouton);
    expect(texteApercu(telephone)).toBe(apercu);
  });
});

describe('document visuals', () => {
  const avecImages: Structure = {
    ...structureParDefaut(),
    afficherLogo: true,
    apposerSignature: true,
    apposerCachet: true,
    logoDataUrl: 'data:image/png;base64,AAA',
    signatureDataUrl: 'data:image/png;base64,BBB',
    cachetDataUrl: 'data:image/png;base64,CCC',
  };

  test('the three rows, their members, flags and preview widths', () => {
    expect(visuels.map((v) => [v.bouton, v.membre, v.drapeau, v.caseACocher, v.largeurMaxPx])).toEqual([
      ['Importer mon logo', 'logoDataUrl', 'afficherLogo', 'Afficher mon logo sur les PDF', 80],
      ['Importer ma signature', 'signatureDataUrl', 'apposerSignature', 'Apposer ma signature', 80],
      ['Importer mon cachet', 'cachetDataUrl', 'apposerCachet', 'Apposer mon cachet', 44],
    ]);
  });

  test.each([
    ['logo', 'logoDataUrl', 'afficherLogo'],
    ['signature', 'signatureDataUrl', 'apposerSignature'],
    ['cachet', 'cachetDataUrl', 'apposerCachet'],
  ] as const)('importing the %s stores its data URL and turns its flag on, nothing else', (cle, membre, drapeau) => {
    const avant = { ...structureParDefaut(), nomOrganisme: 'Mosquée du quartier (non enregistré)' };
    const apres = avecVisuelImporte(avant, visuel(cle), 'data:image/webp;base64,ZZZ');
    expect(apres[membre]).toBe('data:image/webp;base64,ZZZ');
    expect(apres[drapeau]).toBe(true);
    expect({ ...apres, [membre]: undefined, [drapeau]: false }).toEqual({ ...avant, [membre]: undefined, [drapeau]: false });
    expect(avant[drapeau]).toBe(false);
  });

  test('importing again replaces the stored image', () => {
    expect(avecVisuelImporte(avecImages, visuel('logo'), 'data:image/jpeg;base64,NEW').logoDataUrl).toBe('data:image/jpeg;base64,NEW');
  });

  test.each(['logo', 'signature', 'cachet'])('unticking the %s keeps its image stored', (cle) => {
    const v = visuel(cle);
    const apres = avecDrapeau(avecImages, v, false);
    expect(apres[v.drapeau]).toBe(false);
    expect(apres[v.membre]).toBe(avecImages[v.membre]);
    expect(avecDrapeau(apres, v, true)).toEqual(avecImages);
  });

  test.each([true, false])('back to handwriting clears signature and stamp only (logo shown: %s)', (logo) => {
    const apres = retourAuManuscrit({ ...avecImages, afficherLogo: logo });
    expect(apres).toEqual({ ...avecImages, afficherLogo: logo, apposerSignature: false, apposerCachet: false });
  });

  test.each<[unknown, boolean]>([
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['data:image/jpeg;base64,/9j/4AAQ', true],
    ['data:image/webp;base64,UklGRg==', true],
    ['data:application/pdf;base64,JVBERi0=', false],
    ['data:image/svg+xml;base64,PHN2Zz4=', false],
    ['data:image/pngx;base64,AAAA', false],
    ['data:;base64,AAAA', false],
    ['', false],
    [null, false],
    [new ArrayBuffer(4), false],
  ])('reader result %s is an accepted image: %s', (resultat, attendu) => {
    expect(dataUrlImageAcceptee(resultat)).toBe(attendu);
  });
});

describe('messages', () => {
  test.each([
    [messagesParametres.exemplesCrees(15), '15 exemples créés.'],
    [messagesParametres.exemplesCrees(0), '0 exemples créés.'],
    [messagesParametres.exemplesSupprimes(15), '15 exemples supprimés (vos fiches réelles sont préservées).'],
  ])('%s', (obtenu, attendu) => {
    expect(obtenu).toBe(attendu);
  });

  test.each<[unknown, string]>([
    [new Error('Base de données indisponible.'), 'Base de données indisponible.'],
    ['Refusé.', 'Refusé.'],
  ])('a host failure %o shows %s', (raison, attendu) => {
    expect(messageErreur(raison)).toBe(attendu);
  });
});
