// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { deflateSync } from 'node:zlib';
import pdfmake from 'pdfmake';
import { afterAll, describe, expect, it } from 'vitest';
import {
  construireDefinitionPdf,
  margeCellule,
  rangeesBoites,
  remplissageTableau,
  taillePoliceTableau,
  type DefinitionPdf,
  type NoeudPdf,
} from './miseEnPage';
import type { OptionsDocument, PaireFiche, StructureDocument } from './modele';

// Helpers

const dossier = mkdtempSync(join(tmpdir(), 'zumrel-pdf-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const polices = join(dirname(createRequire(import.meta.url).resolve('pdfmake/package.json')), 'fonts', 'Roboto');
pdfmake.setFonts({
  Roboto: {
    normal: join(polices, 'Roboto-Regular.ttf'),
    bold: join(polices, 'Roboto-Medium.ttf'),
    italics: join(polices, 'Roboto-Italic.ttf'),
    bolditalics: join(polices, 'Roboto-MediumItalic.ttf'),
  },
});
pdfmake.setLocalAccessPolicy((chemin) => chemin.startsWith(polices));
pdfmake.setUrlAccessPolicy(() => false);

let compteur = 0;
async function ecrirePdf(definition: DefinitionPdf): Promise<string> {
  const chemin = join(dossier, `document-${++compteur}.pdf`);
  writeFileSync(chemin, await pdfmake.createPdf(definition).getBuffer());
  return chemin;
}

const texte = (chemin: string, page?: number): string =>
  execFileSync('pdftotext', ['-layout', ...(page ? ['-f', String(page), '-l', String(page)] : []), chemin, '-'], {
    encoding: 'utf8',
  });

const nombrePages = (chemin: string): number =>
  Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' }))?.[1]);

// A plain RGB PNG of one colour, so image paths run without any file.
function pngUni(largeur: number, hauteur: number, rgb: [number, number, number]): string {
  const crc = (octets: Buffer): number => {
    let c = ~0;
    for (const o of octets) {
      c ^= o;
      for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const morceau = (type: string, donnees: Buffer): Buffer => {
    const tete = Buffer.alloc(4);
    tete.writeUInt32BE(donnees.length);
    const corps = Buffer.concat([Buffer.from(type, 'ascii'), donnees]);
    const fin = Buffer.alloc(4);
    fin.writeUInt32BE(crc(corps));
    return Buffer.concat([tete, corps, fin]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(largeur, 0);
  ihdr.writeUInt32BE(hauteur, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const ligne = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: largeur }, () => rgb).flat())]);
  const brut = Buffer.concat(Array.from({ length: hauteur }, () => ligne));
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    morceau('IHDR', ihdr),
    morceau('IDAT', deflateSync(brut)),
    morceau('IEND', Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${png.toString('base64')}`;
}

function structure(o: Partial<StructureDocument> = {}): StructureDocument {
  return {
    nomOrganisme: 'Mosquée Al-Nour',
    niveaux: ['Comité de gestion', '', 'Quartier Moungali'],
    mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
    villeSignature: 'Brazzaville',
    signataireTitre: 'Imam',
    signataireNom: 'Moussa Diallo',
    signataireFonction: 'Le Trésorier',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
    ...o,
  };
}

// SHA-256 of nothing: any 64 hexadecimal characters would do.
const EMPREINTE = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';

function document(o: Partial<OptionsDocument> = {}): OptionsDocument {
  return {
    titre: 'Prière quotidienne',
    dateDocument: '01/12/2026',
    structure: structure(),
    entetes: [],
    lignes: [],
    alignements: [],
    signable: false,
    ...o,
  };
}

function liste(lignes: number, colonnes = 4, o: Partial<OptionsDocument> = {}): OptionsDocument {
  const entetes = Array.from({ length: colonnes }, (_, c) => `Colonne ${c + 1}`);
  return document({
    titre: 'Liste des dons',
    entetes,
    lignes: Array.from({ length: lignes }, (_, r) => entetes.map((_, c) => `L${r + 1}C${c + 1}`)),
    alignements: entetes.map(() => 'left'),
    ...o,
  });
}

const paire = (libelle: string, o: Partial<PaireFiche> = {}): PaireFiche => ({
  libelle,
  valeur: `valeur de ${libelle}`,
  estMontant: false,
  pleineLargeur: false,
  ...o,
});

/** Every node of the content tree, depth first. */
function noeuds(racine: unknown): NoeudPdf[] {
  const tous: NoeudPdf[] = [];
  const visiter = (n: unknown) => {
    if (Array.isArray(n)) n.forEach(visiter);
    else if (n && typeof n === 'object') {
      tous.push(n as NoeudPdf);
      Object.values(n).forEach(visiter);
    }
  };
  visiter(racine);
  return tous;
}
const noeudTexte = (d: DefinitionPdf, t: string) => noeuds(d.content).find((n) => n.text === t);
const tableaux = (d: DefinitionPdf) => noeuds(d.content).filter((n) => (n.table as { headerRows?: number })?.headerRows === 1);

// Rules of the layout

describe('page description', () => {
  it('is A4 with the fixed margins, Roboto at the orientation size and the title style', () => {
    const p = construireDefinitionPdf(document());
    expect(p).toMatchObject({
      pageSize: 'A4',
      pageOrientation: 'portrait',
      pageMargins: [28, 28, 28, 42],
      defaultStyle: { font: 'Roboto', fontSize: 9, color: '#111318' },
      styles: { titre: { fontSize: 13.5, bold: true, color: '#111318' } },
    });
    expect(construireDefinitionPdf(document({ orientation: 'landscape' })).defaultStyle.fontSize).toBe(8.5);
  });

  it('splits the stripe blue over 74 % of the usable width and gold after', () => {
    for (const [orientation, bleu, or] of [['portrait', 399, 140], ['landscape', 582, 204]] as const) {
      const bande = construireDefinitionPdf(document({ orientation })).content[0];
      expect(bande.canvas).toEqual([
        expect.objectContaining({ w: bleu, h: 5, color: '#1D3F91' }),
        expect.objectContaining({ x: bleu, w: or, h: 5, color: '#E8A808' }),
      ]);
    }
  });

  it('prints the title in upper case with its accents', () => {
    expect(noeudTexte(construireDefinitionPdf(document()), 'PRIÈRE QUOTIDIENNE')).toMatchObject({ margin: [0, 0, 0, 12] });
    const avecSousTitre = construireDefinitionPdf(document({ sousTitre: 'Semaine 48' }));
    expect(noeudTexte(avecSousTitre, 'PRIÈRE QUOTIDIENNE')).toMatchObject({ margin: [0, 0, 0, 4] });
    expect(noeudTexte(avecSousTitre, 'Semaine 48')).toMatchObject({ fontSize: 8.5, color: '#475569' });
  });

  it('keeps the centre column of the header when the logo flag is on but no logo is stored', () => {
    const entete = construireDefinitionPdf(document({ structure: structure({ afficherLogo: true }) })).content[1];
    const colonnes = entete.columns as NoeudPdf[];
    expect(colonnes.map((c) => c.width)).toEqual(['*', 108, '*']);
    expect(noeuds(entete).some((n) => 'image' in n)).toBe(false);
  });

  it('fits a printed logo within 96 x 54', () => {
    const logo = pngUni(4, 2, [0, 0, 0]);
    const entete = construireDefinitionPdf(document({ structure: structure({ afficherLogo: true, logoDataUrl: logo }) })).content[1];
    expect(noeuds(entete).find((n) => 'image' in n)).toMatchObject({ image: logo, fit: [96, 54], alignment: 'center' });
  });

  it('has no table at all when there are no headings', () => {
    expect(tableaux(construireDefinitionPdf(document()))).toHaveLength(0);
  });

  it.each<[string, string | undefined, string]>([
    ['the first 12 characters of the journal head', EMPREINTE, 'Chaîne : e3b0c44298fc…'],
    ['nothing without a journal head', undefined, ''],
  ])('prints on the left of every footer %s, the format and page on the right', (_, empreinteJournal, gauche) => {
    const p = construireDefinitionPdf(document({ orientation: 'landscape', empreinteJournal }));
    expect(p.footer(2, 3)).toEqual({
      columns: [
        { width: '*', text: gauche, alignment: 'left', fontSize: 7.5, color: '#5A6070' },
        { width: '*', text: 'A4 Paysage · Page 2 sur 3', alignment: 'right', fontSize: 7.5, color: '#5A6070' },
      ],
      margin: [28, 8, 28, 16],
    });
  });

  it.each([
    ['portrait', 5, 9],
    ['portrait', 6, 8.2],
    ['landscape', 7, 8.5],
    ['landscape', 8, 8],
    ['landscape', 9, 8],
  ] as const)('a %s table of %i columns uses %f pt text', (orientation, colonnes, taille) => {
    expect(taillePoliceTableau(orientation, colonnes)).toBe(taille);
    expect(tableaux(construireDefinitionPdf(liste(2, colonnes, { orientation })))[0].fontSize).toBe(taille);
  });

  it.each([
    ['compact', 'portrait', 3.5, 3],
    ['normal', 'portrait', 4.5, 4.8],
    ['confort', 'portrait', 7, 7.2],
    ['compact', 'landscape', 3.5, 3],
    ['normal', 'landscape', 5, 4.8],
    ['confort', 'landscape', 7.5, 7.2],
  ] as const)('%s density in %s pads cells %f across and %f down', (densite, orientation, h, v) => {
    expect(remplissageTableau(densite, orientation)).toEqual({ h, v });
  });

  it('turns vertical alignment and cell density into extra space', () => {
    expect(margeCellule({ v: 'top', pad: 'confort' })).toEqual([0, 0, 0, 8]);
    expect(margeCellule({ v: 'bottom', pad: 'compact' })).toEqual([0, 3, 0, 0]);
    expect(margeCellule({ v: 'bottom' })).toEqual([0, 5, 0, 0]);
    expect(margeCellule({ pad: 'confort' })).toEqual([0, 4, 0, 4]);
    expect(margeCellule({ v: 'middle', pad: 'normal' })).toBeUndefined();
    expect(margeCellule(undefined)).toBeUndefined();
  });

  it('fills the heading blue, every second body row and the totals row, and aligns from cell then column', () => {
    const t = tableaux(
      construireDefinitionPdf(
        liste(3, 2, {
          alignements: ['left', 'right'],
          alignementsEntetes: [{ h: 'center' }],
          alignementsCellules: [[], [{ h: 'center' }]],
          ligneTotaux: ['Total', '3'],
        }),
      ),
    )[0];
    const corps = (t.table as { body: NoeudPdf[][] }).body;
    expect(corps[0][0]).toMatchObject({ bold: true, color: '#FFFFFF', fillColor: '#1D3F91', alignment: 'center' });
    expect(corps[0][1]).toMatchObject({ alignment: 'right' });
    expect(corps.slice(1, 4).map((r) => r[0].fillColor)).toEqual([undefined, '#F8FAFC', undefined]);
    expect(corps[2][0].alignment).toBe('center');
    expect(corps[4]).toEqual([
      { text: 'Total', bold: true, fillColor: '#E4E7EC', alignment: 'left' },
      { text: '3', bold: true, fillColor: '#E4E7EC', alignment: 'right' },
    ]);
    expect(t.table).toMatchObject({ headerRows: 1, dontBreakRows: true, widths: ['*', '*'] });
  });

  it('draws strong outer and heading lines and light inner ones', () => {
    const t = tableaux(construireDefinitionPdf(liste(3, 3)))[0];
    const d = t.layout as { [k: string]: (i: number, n: unknown) => number | string };
    const n = t as unknown;
    expect([0, 1, 2, 3, 4].map((i) => d.hLineWidth(i, n))).toEqual([0.9, 0.9, 0.65, 0.65, 0.9]);
    expect([0, 1, 2, 3].map((i) => d.vLineWidth(i, n))).toEqual([0.9, 0.65, 0.65, 0.9]);
    expect([0, 1, 4].map((i) => d.hLineColor(i, n))).toEqual(['#64748B', '#94A3B8', '#64748B']);
    expect([0, 1, 3].map((i) => d.vLineColor(i, n))).toEqual(['#64748B', '#94A3B8', '#64748B']);
  });
});

describe('box grid', () => {
  const forme = (paires: PaireFiche[], parRangee: number) =>
    rangeesBoites(paires, parRangee).map((r) => (r.pleineLargeur ? 'plein' : r.paires.map((p) => (p ? p.libelle : '-')).join('')));

  it('puts three normal pairs in portrait into a row of two and a row of one plus an empty half', () => {
    expect(forme([paire('a'), paire('b'), paire('c')], 2)).toEqual(['ab', 'c-']);
  });

  it('gives a full-width pair between two normal pairs a row of its own', () => {
    expect(forme([paire('a'), paire('p', { pleineLargeur: true }), paire('b')], 2)).toEqual(['a-', 'plein', 'b-']);
    expect(forme([paire('a'), paire('b'), paire('c'), paire('d')], 3)).toEqual(['abc', 'd--']);
  });

  it('shows money bold blue on the money fill, and full-width values plainly', () => {
    const d = construireDefinitionPdf(
      document({
        pairesFiche: [paire('Montant', { valeur: '5 000 FCFA', estMontant: true }), paire('Motif', { valeur: 'Zakat', estMontant: true, pleineLargeur: true })],
      }),
    );
    expect(noeudTexte(d, '5 000 FCFA')).toMatchObject({ fontSize: 9.5, bold: true, color: '#1D3F91', alignment: 'right' });
    expect(noeudTexte(d, 'Zakat')).toEqual({ text: 'Zakat', fontSize: 9.2, color: '#111318', alignment: 'left' });
    expect(noeudTexte(d, 'MONTANT')).toMatchObject({ fontSize: 7.5, bold: true, color: '#475569', margin: [0, 0, 0, 2] });
    expect(noeuds(d.content).filter((n) => n.fillColor === '#EEF2FF')).toHaveLength(1);
  });
});

describe('signature block', () => {
  const bloc = (o: Partial<OptionsDocument>) => {
    const d = construireDefinitionPdf(document({ signable: true, ...o }));
    return d.content[d.content.length - 1];
  };
  const textes = (n: NoeudPdf) => noeuds(n).filter((x) => typeof x.text === 'string' && x.text).map((x) => x.text);

  it('falls back to underscores for the city and "Le Responsable" for the function', () => {
    const n = bloc({ structure: structure({ villeSignature: '', signataireFonction: '' }) });
    expect(n.unbreakable).toBe(true);
    expect(textes(n)).toEqual(['Fait à ________, le 01/12/2026', 'Le Responsable', 'Signature et cachet', 'Imam Moussa Diallo']);
  });

  it('leaves room for a handwritten signature when the flag is on but no image is stored', () => {
    const n = bloc({ structure: structure({ apposerSignature: true }) });
    expect(noeudTexte({ content: [n] } as DefinitionPdf, 'Signature et cachet')).toMatchObject({ margin: [0, 18, 0, 32], fontSize: 8, color: '#5A6070' });
  });

  it('prints the stamp alone with "Signature importée" when only the stamp is stored', () => {
    const cachet = pngUni(3, 3, [200, 0, 0]);
    const n = bloc({ structure: structure({ apposerSignature: true, apposerCachet: true, cachetDataUrl: cachet }) });
    expect(noeuds(n).filter((x) => 'image' in x)).toEqual([{ image: cachet, fit: [72, 72], alignment: 'center' }]);
    expect(textes(n)).toContain('Signature importée');
    expect(textes(n)).not.toContain('Signature et cachet');
  });

  it('ends after the signature area without title and name, and prints a name alone', () => {
    expect(textes(bloc({ structure: structure({ signataireTitre: '', signataireNom: '' }) })).at(-1)).toBe('Signature et cachet');
    expect(textes(bloc({ structure: structure({ signataireTitre: '', signataireNom: 'Awa Sow' }) })).at(-1)).toBe('Awa Sow');
  });
});

// Real PDFs

describe('written PDF', () => {
  it('repeats the heading row on every page of a long list and numbers the pages in the footer', async () => {
    const chemin = await ecrirePdf(construireDefinitionPdf(liste(80, 4, { empreinteJournal: EMPREINTE })));
    expect(nombrePages(chemin)).toBe(3);
    for (const page of [1, 2, 3]) {
      const t = texte(chemin, page);
      expect(t).toMatch(/Colonne 1\s+Colonne 2\s+Colonne 3\s+Colonne 4/);
      expect(t).toMatch(new RegExp(`Chaîne : e3b0c44298fc…\\s+A4 Portrait · Page ${page} sur 3`));
    }
    // No row is lost or cut: every body row's cells sit on one line of one page.
    const tout = texte(chemin);
    for (let r = 1; r <= 80; r++) expect(tout).toMatch(new RegExp(`L${r}C1\\s+L${r}C2\\s+L${r}C3\\s+L${r}C4`));
  });

  it('never splits a row whose cells wrap over several lines', async () => {
    const long = 'mot '.repeat(60).trim();
    const chemin = await ecrirePdf(construireDefinitionPdf(liste(30, 3, { lignes: Array.from({ length: 30 }, (_, r) => [`Début ${r + 1}`, long, `Fin ${r + 1}`]) })));
    const pages = nombrePages(chemin);
    expect(pages).toBeGreaterThan(1);
    for (let p = 1; p <= pages; p++) {
      const t = texte(chemin, p);
      const debuts = [...t.matchAll(/Début (\d+)/g)].map((m) => m[1]);
      const fins = [...t.matchAll(/Fin (\d+)/g)].map((m) => m[1]);
      expect(fins).toEqual(debuts);
    }
  });

  it('prints the header identity, title, subtitle, boxes, amount in words and signature', async () => {
    const chemin = await ecrirePdf(
      construireDefinitionPdf(
        document({
          titre: 'Reçu de don',
          sousTitre: 'Exemplaire du donateur',
          reference: 'DON-0042',
          pairesFiche: [paire('Donateur', { valeur: 'Ibrahim Ndiaye' }), paire('Montant', { valeur: '25 000 FCFA', estMontant: true })],
          mentionSommeEnLettres: 'vingt-cinq mille francs CFA',
          signable: true,
        }),
      ),
    );
    const t = texte(chemin).replace(/[ \t]+/g, ' ');
    for (const attendu of [
      'Mosquée Al-Nour',
      'Comité de gestion',
      'Quartier Moungali',
      'République du Congo',
      'Réf. : DON-0042',
      'Date : 01/12/2026',
      'REÇU DE DON',
      'Exemplaire du donateur',
      'DONATEUR',
      '25 000 FCFA',
      'Arrêté le présent document à la somme de : vingt-cinq mille francs CFA.',
      'Fait à Brazzaville, le 01/12/2026',
      'Le Trésorier',
      'Signature et cachet',
      'Imam Moussa Diallo',
      'A4 Portrait · Page 1 sur 1',
    ]) {
      expect(t).toContain(attendu);
    }
  });

  it('embeds the signature and stamp images in landscape with framed sections', async () => {
    const chemin = await ecrirePdf(
      construireDefinitionPdf(
        document({
          orientation: 'landscape',
          entetes: Array.from({ length: 8 }, (_, c) => `C${c + 1}`),
          lignes: [Array.from({ length: 8 }, (_, c) => `v${c + 1}`)],
          alignements: [],
          sections: [
            { titre: 'Règlement', paragraphes: ['Premier paragraphe.'], points: ['Point un', 'Point deux'], encadre: 'juridique' },
            { titre: 'Notes', paragraphes: ['Sans cadre.'] },
          ],
          signable: true,
          structure: structure({
            apposerSignature: true,
            signatureDataUrl: pngUni(40, 20, [20, 40, 160]),
            apposerCachet: true,
            cachetDataUrl: pngUni(10, 10, [200, 0, 0]),
          }),
        }),
      ),
    );
    const t = texte(chemin);
    expect(t).toContain('Règlement');
    expect(t).toContain('Point deux');
    expect(t).toContain('Signature importée');
    expect(t).toContain('A4 Paysage · Page 1 sur 1');
    expect(execFileSync('pdfimages', ['-list', chemin], { encoding: 'utf8' }).trim().split('\n').length - 2).toBe(2);
  });
});
