import { describe, expect, it } from 'vitest';
import { construireVarianteImpression } from './impression';
import { construireDefinitionPdf } from './miseEnPage';
import { imagesImprimees, type OptionsDocument, type StructureDocument } from './modele';

/** A logo as a restored backup could bring it: the data URL closes the attribute and adds a refresh. */
const LOGO_PIEGE =
  'data:image/png;base64,AAAA" alt=""><meta http-equiv="refresh" content="0;url=https://evil.example/">';

const structureAvecImages = (image: string): StructureDocument => ({
  nomOrganisme: 'Mosquée Al-Nour',
  niveaux: [],
  mentionsDroite: 'République du Congo',
  villeSignature: 'Brazzaville',
  signataireTitre: '',
  signataireNom: '',
  signataireFonction: '',
  afficherLogo: true,
  logoDataUrl: image,
  apposerSignature: true,
  signatureDataUrl: image,
  apposerCachet: true,
  cachetDataUrl: image,
});

const documentAvecImages = (image: string): OptionsDocument => ({
  titre: 'Reçu de don',
  dateDocument: '01/12/2026',
  structure: structureAvecImages(image),
  entetes: [],
  lignes: [],
  alignements: [],
  signable: true,
});

// Every `image` of a PDF content tree, wherever it sits.
function imagesDuPdf(noeud: unknown): string[] {
  if (Array.isArray(noeud)) return noeud.flatMap(imagesDuPdf);
  if (noeud && typeof noeud === 'object') {
    return Object.entries(noeud).flatMap(([cle, valeur]) =>
      cle === 'image' && typeof valeur === 'string' ? [valeur] : imagesDuPdf(valeur),
    );
  }
  return [];
}

describe('document images', () => {
  it.each([
    ['a PNG', 'data:image/png;base64,iVBORw0KGgo=', true],
    ['a JPEG', 'data:image/jpeg;base64,/9j/4AAQSkZJRg==', true],
    ['a WebP', 'data:image/webp;base64,UklGRiQAAABXRUJQ', true],
    ['the data URL that closes its attribute', LOGO_PIEGE, false],
    ['a javascript: URL', 'javascript:alert(document.domain)', false],
    ['an SVG data URL', 'data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9ImFsZXJ0KDEpIi8+', false],
    ['an SVG data URL in plain text', 'data:image/svg+xml,<svg onload="alert(1)"/>', false],
    ['an HTML data URL', 'data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==', false],
    ['a web address', 'https://evil.example/logo.png', false],
    ['a PNG not in base64', 'data:image/png,AAAA', false],
    ['invalid base64: a foreign character', 'data:image/png;base64,AA$A', false],
    ['invalid base64: a cut length', 'data:image/png;base64,AAAAA', false],
    ['invalid base64: padding inside', 'data:image/png;base64,AA==AAAA', false],
    ['invalid base64: a line break', 'data:image/png;base64,AAAA\nAAAA', false],
    ['empty base64', 'data:image/png;base64,', false],
  ])('%s is printed in the PDF, the print and the preview, or left out of all three', (_cas, image, acceptee) => {
    const attendu = acceptee ? [image, image, image] : [];
    const { logo, signature, cachet } = imagesImprimees(structureAvecImages(image));
    expect([logo, signature, cachet].filter(Boolean)).toEqual(attendu);

    const page = new DOMParser().parseFromString(construireVarianteImpression(documentAvecImages(image)), 'text/html');
    expect([...page.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual(attendu);
    expect(page.querySelectorAll('meta[http-equiv="refresh"]')).toHaveLength(0);
    expect(page.querySelector('.signature')?.textContent).toContain(acceptee ? 'Signature importée' : 'Signature et cachet');

    expect(imagesDuPdf(construireDefinitionPdf(documentAvecImages(image)).content)).toEqual(attendu);
  });
});
