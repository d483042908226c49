import { describe, expect, test } from 'vitest';
import { structureParDefaut, type Structure } from './identite';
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
  test('three tabs in order; orientation is not offered yet', () => {
    expect(onglets.map((o) => [o.cle, o.libelle])).toEqual([
      ['identite', 'Identité'],
      ['visuels', 'Visuels A4'],
      ['affichage', 'Affichage'],
    ]);
  });

  test.each<[OngletChoisi, Onglet, OngletChoisi]>([
    [null, 'identite', 'identite'],
    [null, 'affichage', 'affichage'],
    ['identite', 'visuels', 'visuels'],
    ['visuels', 'visuels', null],
    ['affichage', 'affichage', null],
  ])('with %s selected, choosing %s selects %s', (actuel, choisi, attendu) => {
    expect(ongletApresChoix(actuel, choisi)).toBe(attendu);
  });

  test.each<[OngletChoisi, Onglet, boolean]>([
    [null, 'identite', true],
    [null, 'visuels', true],
    [null, 'affichage', true],
    ['visuels', 'visuels', true],
    ['visuels', 'identite', false],
    ['visuels', 'affichage', false],
    ['affichage', 'identite', false],
  ])('with %s selected, section %s shown: %s', (actuel, section, attendu) => {
    expect(sectionAffichee(actuel, section)).toBe(attendu);
  });

  test.each<[OngletChoisi, boolean]>([
    [null, false],
    ['identite', true],
    ['affichage', true],
  ])('"Tout afficher" with %s selected: %s', (actuel, attendu) => {
    expect(toutAfficherPropose(actuel)).toBe(attendu);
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
