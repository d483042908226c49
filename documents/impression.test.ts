import { describe, expect, it } from 'vitest';
import { construireVarianteImpression, echapperHtml } from './impression';
import type { OptionsDocument } from './modele';

function document(o: Partial<OptionsDocument> = {}): OptionsDocument {
  return {
    titre: 'Prière quotidienne',
    sousTitre: 'Sous-titre du PDF seulement',
    dateDocument: '01/12/2026',
    structure: {
      nomOrganisme: 'Mosquée Al-Nour',
      niveaux: ['Comité de gestion'],
      mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
      villeSignature: 'Brazzaville',
      signataireTitre: '',
      signataireNom: '',
      signataireFonction: '',
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    },
    entetes: [],
    lignes: [],
    alignements: [],
    signable: false,
    ...o,
  };
}

/** The page as a browser reads it. */
const lire = (html: string) => new DOMParser().parseFromString(html, 'text/html');

describe('echapperHtml', () => {
  it.each([
    ['a < b & "c" > d', 'a &lt; b &amp; &quot;c&quot; &gt; d'],
    ['&amp;', '&amp;amp;'],
    [undefined, ''],
    [null, ''],
  ])('escapes %s', (entree, sortie) => {
    expect(echapperHtml(entree)).toBe(sortie);
  });
});

describe('print variant', () => {
  it('shows texts holding <, & and " literally', () => {
    const piege = 'Don <b>spécial</b> & "urgent"';
    const page = lire(
      construireVarianteImpression(
        document({
          titre: piege,
          reference: 'R<1>',
          pairesFiche: [{ libelle: 'Motif & objet', valeur: piege, estMontant: false, pleineLargeur: false }],
          entetes: ['A"B', 'C<D'],
          lignes: [[piege, 'x & y']],
          alignements: ['left', 'right'],
          sections: [{ titre: '<Section>', paragraphes: [piege], points: [piege] }],
          mentionSommeEnLettres: 'mille <francs>',
        }),
      ),
    );
    expect(page.title).toBe(piege);
    expect(page.querySelector('b')).toBeNull();
    expect(page.querySelector('h1')?.textContent).toBe(piege);
    expect(page.querySelector('.boite .valeur')?.textContent).toBe(piege);
    expect([...page.querySelectorAll('th')].map((t) => t.textContent)).toEqual(['A"B', 'C<D']);
    expect(page.querySelector('td')?.textContent).toBe(piege);
    expect(page.querySelector('.section h2')?.textContent).toBe('<Section>');
    expect(page.querySelector('.somme')?.textContent).toBe('Arrêté le présent document à la somme de : mille <francs>.');
    expect(page.querySelector('.mentions')?.textContent).toContain('Réf. : R<1>');
  });

  it('is a French UTF-8 page sized for A4 in the orientation', () => {
    const portrait = construireVarianteImpression(document());
    expect(portrait.startsWith('<!DOCTYPE html>')).toBe(true);
    expect(portrait).toContain('<html lang="fr">');
    expect(portrait).toContain('<meta charset="utf-8">');
    expect(portrait).toContain('@page { size: A4 portrait; margin: 12mm; }');
    expect(construireVarianteImpression(document({ orientation: 'landscape' }))).toContain('@page { size: A4 landscape; margin: 10mm; }');
  });

  it('prints neither the subtitle nor the hierarchy lines', () => {
    const html = construireVarianteImpression(document());
    expect(html).not.toContain('Sous-titre du PDF seulement');
    expect(html).not.toContain('Comité de gestion');
    expect(lire(html).querySelector('.organisme')?.textContent).toBe('Mosquée Al-Nour');
  });

  it('closes with the format line once', () => {
    const page = lire(construireVarianteImpression(document({ orientation: 'landscape' })));
    expect([...page.querySelectorAll('.cloture')].map((c) => c.textContent)).toEqual(['A4 Paysage · Page 1 sur 1']);
  });

  it('anchors the journal chain at the left end of the closing line', () => {
    const page = lire(construireVarianteImpression(document({ empreinteJournal: 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855' })));
    expect([...page.querySelectorAll('.cloture span')].map((c) => c.textContent)).toEqual([
      'Chaîne : e3b0c44298fc…',
      'A4 Portrait · Page 1 sur 1',
    ]);
  });

  it('gives every cell its alignment and padding, shades even rows and bolds the totals row', () => {
    const page = lire(
      construireVarianteImpression(
        document({
          entetes: ['A', 'B'],
          lignes: [['1', '2'], ['3', '4']],
          ligneTotaux: ['T', '6'],
          alignements: ['left', 'right'],
          alignementsCellules: [[{ h: 'center', v: 'top', pad: 'confort' }]],
          densiteTableau: 'compact',
        }),
      ),
    );
    const cellules = [...page.querySelectorAll('tbody td')].map((c) => c.getAttribute('style'));
    expect(cellules[0]).toBe('text-align: center; vertical-align: top; padding: 14px 16px;');
    expect(cellules[1]).toBe('text-align: right; vertical-align: middle; padding: 6px 9px;');
    expect([...page.querySelectorAll('tbody tr')].map((r) => r.className)).toEqual(['', 'paire', 'totaux']);
  });

  it('has no table without headings', () => {
    expect(lire(construireVarianteImpression(document())).querySelector('table')).toBeNull();
  });

  it('falls back to underscores and "Le Responsable", and leaves room for a handwritten signature', () => {
    const page = lire(
      construireVarianteImpression(
        document({ signable: true, structure: { ...document().structure, villeSignature: '', apposerSignature: true } }),
      ),
    );
    const lignes = [...page.querySelectorAll('.signature > div')].map((d) => d.textContent);
    expect(lignes).toEqual(['Fait à ________, le 01/12/2026', 'Le Responsable', 'Signature et cachet']);
  });

  it('inserts image data URLs as they are', () => {
    const cachet = 'data:image/png;base64,iVBORw0KGgo=';
    const page = lire(
      construireVarianteImpression(
        document({ signable: true, structure: { ...document().structure, apposerCachet: true, cachetDataUrl: cachet } }),
      ),
    );
    expect([...page.querySelectorAll('.signature img')].map((i) => i.getAttribute('src'))).toEqual([cachet]);
    expect(page.querySelector('.importee')?.textContent).toBe('Signature importée');
  });
});

describe('print variant of crafted values', () => {
  const BALISES_PERMISES = new Set(
    'html head meta title style body div header h1 table thead tbody tr th td section h2 p ul li strong footer span'.split(' '),
  );

  // Every slot of the description gets the same value: texts, alignments, density,
  // frame style, orientation and the three images.
  function documentPiege(piege: string): OptionsDocument {
    const n = piege as never;
    return document({
      titre: piege,
      reference: piege,
      structure: {
        nomOrganisme: piege,
        niveaux: [piege],
        mentionsDroite: piege,
        villeSignature: piege,
        signataireTitre: piege,
        signataireNom: piege,
        signataireFonction: piege,
        afficherLogo: true,
        logoDataUrl: piege,
        apposerSignature: true,
        signatureDataUrl: piege,
        apposerCachet: true,
        cachetDataUrl: piege,
      },
      pairesFiche: [{ libelle: piege, valeur: piege, estMontant: true, pleineLargeur: false }],
      entetes: [piege],
      lignes: [[piege]],
      ligneTotaux: [piege],
      alignements: [n],
      alignementsEntetes: [{ h: n, v: n, pad: n }],
      alignementsCellules: [[{ h: n, v: n, pad: n }]],
      densiteTableau: n,
      sections: [{ titre: piege, paragraphes: [piege], points: [piege], encadre: n }],
      mentionSommeEnLettres: piege,
      signable: true,
      orientation: n,
    });
  }

  it.each([
    ['quotes', `"guillemets" et 'apostrophes' left" onclick="alert(1)`],
    ['<', '<b>gras</b></style><script>alert(1)</script>'],
    ['&', 'Dons & legs &amp; &#60;img&#62;'],
    ['the data URL that closes its attribute', 'data:image/png;base64,AAAA" alt=""><meta http-equiv="refresh" content="0;url=https://evil.example/">'],
    ['a javascript: URL', 'javascript:alert(document.domain)'],
    ['an SVG data URL', 'data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9ImFsZXJ0KDEpIi8+'],
    ['invalid base64', 'data:image/png;base64,AA$A'],
  ])('%s stays text in every slot and adds no markup, style or image', (_cas, piege) => {
    const page = lire(construireVarianteImpression(documentPiege(piege)));
    const elements = [...page.querySelectorAll('*')];
    expect(elements.map((e) => e.tagName.toLowerCase()).filter((b) => !BALISES_PERMISES.has(b))).toEqual([]);
    expect(elements.flatMap((e) => e.getAttributeNames()).filter((a) => !['lang', 'charset', 'http-equiv', 'content', 'class', 'style'].includes(a))).toEqual([]);
    expect(page.querySelectorAll('meta[http-equiv="refresh"]')).toHaveLength(0);
    expect(page.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content')).toBe(
      "default-src 'none'; img-src data:; style-src 'unsafe-inline'",
    );

    expect(page.title).toBe(piege);
    for (const selecteur of ['h1', '.organisme', '.boite .libelle', '.boite .valeur', 'th', 'tbody td', 'tr.totaux td', '.section h2', '.section p', '.section li', '.signature .fonction']) {
      expect(page.querySelector(selecteur)?.textContent, selecteur).toBe(piege);
    }
    expect(page.querySelector('.mentions')?.textContent).toBe(`${piege}\nRéf. : ${piege}\nDate : 01/12/2026`);
    expect(page.querySelector('.somme')?.textContent).toBe(`Arrêté le présent document à la somme de : ${piege}.`);
    expect(page.querySelector('.signature .signataire')?.textContent).toBe(`${piege} ${piege}`);

    // Unknown alignments, densities, frames and orientations fall back to the defaults.
    for (const cellule of page.querySelectorAll('th, td')) {
      expect(cellule.getAttribute('style')).toBe('text-align: left; vertical-align: middle; padding: 10px 12px;');
    }
    expect(page.querySelector('section')?.className).toBe('section');
    expect(page.querySelector('style')?.textContent).toContain('@page { size: A4 portrait; margin: 12mm; }');
    expect(page.querySelector('.cloture')?.textContent).toBe('A4 Portrait · Page 1 sur 1');
  });
});
