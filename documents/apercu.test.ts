import { describe, expect, test } from 'vitest';
import {
  alignementTotal, hauteurContenuFeuille, nomFichierPartage, pagesApercu, sousTitreApercu, STATUT_PARTAGE_IMPOSSIBLE,
  STATUT_PREPARATION_PARTAGE, statutEnregistrement, statutImpression, tailleFeuille, texteEcriturePdf, texteFormatEntete,
  texteIndicateurPage, texteZoom, zoomAjuste, zoomMoins, zoomPlus, type DocumentApercu, type ModeAjustement,
} from './apercu';
import type { OrientationPage, PaireFiche } from './modele';
import type { EtatPdf } from './rendu';

const lignes = (n: number): string[][] => Array.from({ length: n }, (_, i) => [`L${i + 1}`, `${i + 1}`]);
const paire = (i: number): PaireFiche => ({ libelle: `Champ ${i}`, valeur: `Valeur ${i}`, estMontant: false, pleineLargeur: false });

describe('preview pages', () => {
  test.each<[string, DocumentApercu, number[]]>([
    ['40 rows in portrait', { lignes: lignes(40), orientation: 'portrait' }, [18, 18, 4]],
    ['40 rows without an orientation (portrait)', { lignes: lignes(40) }, [18, 18, 4]],
    ['40 rows in landscape', { lignes: lignes(40), orientation: 'landscape' }, [12, 12, 12, 4]],
    ['exactly 18 rows in portrait', { lignes: lignes(18), orientation: 'portrait' }, [18]],
    ['19 rows in portrait', { lignes: lignes(19), orientation: 'portrait' }, [18, 1]],
    ['no rows at all', { lignes: [], orientation: 'landscape' }, [0]],
  ])('%s give pages of %j rows', (_nom, document, tailles) => {
    expect(pagesApercu(document).map((p) => p.lignes.length)).toEqual(tailles);
  });

  test('each page knows where its first row sits in the whole table, rows kept in order', () => {
    const pages = pagesApercu({ lignes: lignes(40), orientation: 'portrait' });
    expect(pages.map((p) => p.debut)).toEqual([0, 18, 36]);
    expect(pages[1].lignes[0]).toEqual(['L19', '19']);
    expect(pages.flatMap((p) => p.lignes)).toEqual(lignes(40));
  });

  test.each<[string, DocumentApercu]>([
    ['a record sheet of 10 boxes', { lignes: [], pairesFiche: Array.from({ length: 10 }, (_, i) => paire(i)) }],
    ['boxes beside a long table', { lignes: lignes(40), pairesFiche: [paire(1)] }],
    ['sections beside a long table', { lignes: lignes(40), sections: [{ titre: 'Consignes', paragraphes: ['Lire.'] }] }],
    ['an official title', { lignes: lignes(40), orientation: 'landscape', modeOfficielZumrel: { apprenant: 'Awa' } }],
  ])('%s is one page holding every row', (_nom, document) => {
    const pages = pagesApercu(document);
    expect(pages).toHaveLength(1);
    expect(pages[0]).toEqual({ debut: 0, lignes: document.lignes });
  });

  test('empty lists of boxes and sections do not prevent the cut', () => {
    expect(pagesApercu({ lignes: lignes(40), pairesFiche: [], sections: [] })).toHaveLength(3);
  });

  test('the indicator reads "Page i sur n"', () => {
    expect(texteIndicateurPage(2, 3)).toBe('Page 2 sur 3');
  });
});

describe('sheet size', () => {
  test.each<[OrientationPage | undefined, number, number]>([
    ['portrait', 794, 1123],
    ['landscape', 1123, 794],
    [undefined, 794, 1123],
  ])('%s is %i × %i px', (orientation, largeur, hauteur) => {
    expect(tailleFeuille(orientation)).toEqual({ largeur, hauteur });
  });

  test('content taller than the paper sets the height, shorter content does not', () => {
    expect(hauteurContenuFeuille('portrait', 400)).toBe(1123);
    expect(hauteurContenuFeuille('landscape', 400)).toBe(794);
    expect(hauteurContenuFeuille('portrait', 1500)).toBe(1500);
  });
});

describe('fit', () => {
  test.each<[string, ModeAjustement, number, number, number, number, number, number]>([
    ['width on a 600 px stage', 'width', 600, 700, 794, 1123, 1, 0.7305],
    ['width on a 2000 px stage never enlarges', 'width', 2000, 700, 794, 1123, 0.5, 1],
    ['width of a landscape sheet', 'width', 600, 700, 1123, 794, 1, 0.5165],
    ['width on a stage narrower than 260 px uses 240 px', 'width', 100, 700, 794, 1123, 1, 0.3023],
    ['page limited by the height', 'page', 1000, 600, 794, 1123, 1, 0.5165],
    ['page limited by the width', 'page', 600, 3000, 794, 1123, 1, 0.7305],
    ['page of content taller than the paper', 'page', 1000, 600, 794, 1500, 1, 0.3867],
    ['page on a large screen never enlarges', 'page', 3000, 3000, 794, 1123, 0.4, 1],
    ['page of very tall content stops at 0.2', 'page', 1000, 100, 794, 6000, 1, 0.2],
    ['manual keeps the zoom', 'manual', 600, 600, 794, 1123, 1.44, 1.44],
    ['a change of 0.004 or less keeps the current zoom', 'width', 600, 700, 794, 1123, 0.7275, 0.7275],
    ['a change just over 0.004 takes the computed zoom', 'width', 600, 700, 794, 1123, 0.726, 0.7305],
  ])('%s', (_nom, mode, largeurScene, hauteurScene, largeurFeuille, hauteurContenu, courant, attendu) => {
    expect(zoomAjuste(mode, largeurScene, hauteurScene, largeurFeuille, hauteurContenu, courant)).toBe(attendu);
  });
});

describe('zoom steps', () => {
  test.each<[number, number]>([
    [1, 1.12],
    [1.96, 2],
    [2, 2],
    [0.7305, 0.851],
  ])('"+" from %f gives %f', (depart, attendu) => {
    expect(zoomPlus(depart)).toBe(attendu);
  });

  test.each<[number, number]>([
    [1, 0.88],
    [0.25, 0.2],
    [0.2, 0.2],
    [0.7305, 0.611],
  ])('"−" from %f gives %f', (depart, attendu) => {
    expect(zoomMoins(depart)).toBe(attendu);
  });

  test('"+" pressed again at the top stays at 2', () => {
    expect(zoomPlus(zoomPlus(1.96))).toBe(2);
  });

  test.each<[number, string]>([
    [1, '100 %'],
    [0.7305, '73 %'],
    [0.2, '20 %'],
    [2, '200 %'],
  ])('%f is shown as "%s"', (zoom, texte) => {
    expect(texteZoom(zoom)).toBe(texte);
  });
});

describe('texts of the sheet', () => {
  test.each<[string, Parameters<typeof sousTitreApercu>[0], string]>([
    ['a given subtitle', { sousTitre: 'Caisse — Document officiel', orientation: 'landscape', entetes: ['A'] }, 'Caisse — Document officiel'],
    ['portrait without a table', { orientation: 'portrait', entetes: [] }, 'Format Portrait (A4 vertical) (210 × 297 mm)'],
    ['no orientation, blank subtitle', { sousTitre: '  ', entetes: [] }, 'Format Portrait (A4 vertical) (210 × 297 mm)'],
    ['landscape with a table', { orientation: 'landscape', entetes: ['A', 'B', 'C', 'D', 'E', 'F', 'G'] }, 'Format Paysage (A4 horizontal) (297 × 210 mm) · 7 colonnes'],
  ])('subtitle for %s', (_nom, options, attendu) => {
    expect(sousTitreApercu(options)).toBe(attendu);
  });

  test('the header names the format', () => {
    expect(texteFormatEntete('portrait')).toBe('Format : A4 Portrait');
    expect(texteFormatEntete('landscape')).toBe('Format : A4 Paysage');
  });

  test('totals follow their column, else the first cell is on the left and the others on the right', () => {
    expect([0, 1, 2].map((c) => alignementTotal(c, []))).toEqual(['left', 'right', 'right']);
    expect([0, 1, 2].map((c) => alignementTotal(c, ['center', 'left']))).toEqual(['center', 'left', 'right']);
    expect(alignementTotal(1, undefined)).toBe('right');
  });
});

describe('status texts and the shared copy', () => {
  test('print and save name the format', () => {
    expect(statutImpression('portrait')).toBe("Préparation de l'impression A4 Portrait…");
    expect(statutImpression('landscape')).toBe("Préparation de l'impression A4 Paysage…");
    expect(statutEnregistrement('landscape')).toBe('Enregistrement du PDF A4 Paysage…');
    expect(statutEnregistrement(undefined)).toBe('Enregistrement du PDF A4 Portrait…');
    expect(STATUT_PREPARATION_PARTAGE).toBe('Préparation du partage PDF…');
    expect(STATUT_PARTAGE_IMPOSSIBLE).toBe('Partage PDF impossible.');
  });

  test.each<[EtatPdf, string]>([
    [{ etape: 'preparation' }, 'Préparation du PDF…'],
    [{ etape: 'chargement' }, 'Chargement du module PDF…'],
    [{ etape: 'miseEnPage' }, 'Mise en page du PDF…'],
    [{ etape: 'ecriture', part: 0 }, 'Écriture du PDF : 0 %'],
    [{ etape: 'ecriture', part: 0.42 }, 'Écriture du PDF : 42 %'],
    [{ etape: 'ecriture', part: 1 }, 'Écriture du PDF : 100 %'],
  ])('a PDF being written at %o reads %s', (etat, attendu) => {
    expect(texteEcriturePdf(etat)).toBe(attendu);
  });

  test.each<[string | undefined, OrientationPage | undefined, string]>([
    ['module3-landscape.pdf', 'landscape', 'module3-landscape.pdf'],
    [undefined, 'landscape', 'document-zumrel-landscape.pdf'],
    ['', 'portrait', 'document-zumrel-portrait.pdf'],
    [undefined, undefined, 'document-zumrel-portrait.pdf'],
  ])('the copy of %s in %s is named %s', (nom, orientation, attendu) => {
    expect(nomFichierPartage(nom, orientation)).toBe(attendu);
  });
});
