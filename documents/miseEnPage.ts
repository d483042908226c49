// The A4 layout of every document: turns a document description into the
// page description the PDF writer (pdfmake) lays out. Pure: no I/O, no clock;
// images stay the data URLs the caller gave (the renderer converts the ones
// the writer cannot read).

import type { AlignementHorizontal } from '../ui/registres/tableau';
import {
  geometrie,
  fonctionSignataire,
  identiteSignataire,
  imagesImprimees,
  ligneFaitA,
  PALETTE,
  TEXTE_SOMME_EN_LETTRES,
  texteChaine,
  texteDatation,
  type AlignementCelluleDocument,
  type DensiteTableau,
  type OptionsDocument,
  type OrientationPage,
  type PaireFiche,
  type SectionDocument,
} from './modele';

/** One node of the writer's content tree. */
export type NoeudPdf = { [cle: string]: unknown };
export type Marges = [number, number, number, number];

export interface DispositionTableau {
  hLineWidth: (i: number, noeud: NoeudTableau) => number;
  vLineWidth: (i: number, noeud: NoeudTableau) => number;
  hLineColor: (i: number, noeud: NoeudTableau) => string;
  vLineColor: (i: number, noeud: NoeudTableau) => string;
  paddingLeft: () => number;
  paddingRight: () => number;
  paddingTop: () => number;
  paddingBottom: () => number;
}
export interface NoeudTableau {
  table: { body: unknown[][]; widths: unknown[] };
}

export interface DefinitionPdf {
  pageSize: 'A4';
  pageOrientation: OrientationPage;
  pageMargins: Marges;
  defaultStyle: { font: 'Roboto'; fontSize: number; color: string };
  styles: { titre: { fontSize: number; bold: true; color: string } };
  content: NoeudPdf[];
  footer: (page: number, total: number) => NoeudPdf;
}

export const MARGES_PAGE: Marges = [28, 28, 28, 42];

/** Upper case that keeps accents: "Prière" gives "PRIÈRE". */
export const majuscules = (t: string): string => t.toLocaleUpperCase('fr');

// Stripe, header, double rule

/** The blue and gold stripe at the top of every page: blue over 74 % of the width. */
export function bande(largeur: number, hauteur = 5, espaceApres = 10): NoeudPdf {
  const bleu = Math.round(0.74 * largeur);
  return {
    canvas: [
      { type: 'rect', x: 0, y: 0, w: bleu, h: hauteur, color: PALETTE.bleu },
      { type: 'rect', x: bleu, y: 0, w: largeur - bleu, h: hauteur, color: PALETTE.or },
    ],
    margin: [0, 0, 0, espaceApres],
  };
}

function enTete(o: OptionsDocument): NoeudPdf {
  const s = o.structure;
  const gauche = [s.nomOrganisme, ...(s.niveaux ?? []).filter((n) => n && n.trim())].map((t) => ({ text: t }));
  const droite: NoeudPdf[] = [];
  if (s.mentionsDroite && s.mentionsDroite.trim()) droite.push({ text: s.mentionsDroite });
  if (o.reference && o.reference.trim()) droite.push({ text: `Réf. : ${o.reference}` });
  droite.push({ text: `Date : ${o.dateDocument}` });
  const logo = imagesImprimees(s).logo;
  return {
    columns: [
      { width: '*', stack: gauche, fontSize: 9.5, bold: true, color: PALETTE.bleu, alignment: 'left' },
      // Without a logo the centre keeps its width so the outer columns do not move.
      logo
        ? { width: 108, stack: [{ image: logo, fit: [96, 54], alignment: 'center' }] }
        : { width: 108, text: '' },
      { width: '*', stack: droite, fontSize: 8.5, color: PALETTE.mentions, alignment: 'right' },
    ],
    columnGap: 10,
    margin: [0, 0, 0, 10],
  };
}

function doubleFilet(largeur: number): NoeudPdf {
  // Lines are stroked on their centre: the gold one starts 3 pt under the blue one's lower edge.
  const yBleu = 0.75;
  const yOr = 1.5 + 3 + 0.4;
  return {
    canvas: [
      { type: 'line', x1: 0, y1: yBleu, x2: largeur, y2: yBleu, lineWidth: 1.5, lineColor: PALETTE.bleu },
      { type: 'line', x1: 0, y1: yOr, x2: largeur, y2: yOr, lineWidth: 0.8, lineColor: PALETTE.or },
    ],
    margin: [0, 0, 0, 14],
  };
}

// Box grid

/** A row of the box grid: a full-width box alone, or up to `parRangee` boxes padded with `null`. */
export type RangeeBoites = { pleineLargeur: true; paire: PaireFiche } | { pleineLargeur: false; paires: (PaireFiche | null)[] };

export function rangeesBoites(paires: readonly PaireFiche[], parRangee: number): RangeeBoites[] {
  const rangees: RangeeBoites[] = [];
  let courante: PaireFiche[] = [];
  const vider = () => {
    if (courante.length === 0) return;
    const complet: (PaireFiche | null)[] = [...courante];
    while (complet.length < parRangee) complet.push(null);
    rangees.push({ pleineLargeur: false, paires: complet });
    courante = [];
  };
  for (const p of paires) {
    if (p.pleineLargeur) {
      vider();
      rangees.push({ pleineLargeur: true, paire: p });
    } else {
      courante.push(p);
      if (courante.length === parRangee) vider();
    }
  }
  vider();
  return rangees;
}

function cadre(contenu: NoeudPdf, epaisseur: number, bordure: string, fond: string, h: number, v: number): NoeudPdf {
  return {
    table: { widths: ['*'], body: [[{ ...contenu, fillColor: fond }]] },
    layout: {
      hLineWidth: () => epaisseur,
      vLineWidth: () => epaisseur,
      hLineColor: () => bordure,
      vLineColor: () => bordure,
      paddingLeft: () => h,
      paddingRight: () => h,
      paddingTop: () => v,
      paddingBottom: () => v,
    },
  };
}

function libelleBoite(p: PaireFiche): NoeudPdf {
  return { text: majuscules(p.libelle), fontSize: 7.5, bold: true, color: PALETTE.libelle, margin: [0, 0, 0, 2] };
}

function boite(p: PaireFiche): NoeudPdf {
  const valeur: NoeudPdf = p.estMontant
    ? { text: p.valeur, fontSize: 9.5, bold: true, color: PALETTE.bleu, alignment: 'right' }
    : { text: p.valeur, fontSize: 9.5, color: PALETTE.texte, alignment: 'left' };
  return cadre(
    { stack: [libelleBoite(p), valeur] },
    0.65,
    PALETTE.bordureCadre,
    p.estMontant ? PALETTE.fondMontant : PALETTE.fondCadre,
    6,
    5,
  );
}

function boitePleineLargeur(p: PaireFiche): NoeudPdf {
  const valeur = { text: p.valeur, fontSize: 9.2, color: PALETTE.texte, alignment: 'left' };
  return cadre({ stack: [libelleBoite(p), valeur] }, 0.65, PALETTE.bordureCadre, PALETTE.fondCadre, 7, 5);
}

function grilleBoites(paires: readonly PaireFiche[], orientation: OrientationPage): NoeudPdf[] {
  const parRangee = orientation === 'landscape' ? 3 : 2;
  return rangeesBoites(paires, parRangee).map((r) =>
    r.pleineLargeur
      ? { stack: [boitePleineLargeur(r.paire)], margin: [0, 0, 0, 6] }
      : {
          columns: r.paires.map((p) => (p ? { width: '*', stack: [boite(p)] } : { width: '*', text: '' })),
          columnGap: 8,
          margin: [0, 0, 0, 6],
        },
  );
}

// Table

export function taillePoliceTableau(orientation: OrientationPage, colonnes: number): number {
  if (orientation === 'landscape') return colonnes >= 8 ? 8 : 8.5;
  return colonnes >= 6 ? 8.2 : 9;
}

const REMPLISSAGES: Readonly<Record<DensiteTableau, { h: number; v: number }>> = {
  compact: { h: 3.5, v: 3 },
  normal: { h: 5, v: 4.8 },
  confort: { h: 7.5, v: 7.2 },
};

export function remplissageTableau(densite: DensiteTableau | undefined, orientation: OrientationPage): { h: number; v: number } {
  const r = REMPLISSAGES[densite ?? 'normal'];
  // Portrait is narrower: half a point less on each side, but compact stays as it is.
  return orientation === 'portrait' ? { h: Math.max(3.5, r.h - 0.5), v: r.v } : r;
}

/** Extra space standing for a cell's vertical alignment and own density. */
export function margeCellule(a: AlignementCelluleDocument | undefined): Marges | undefined {
  const b = a?.pad === 'confort' ? 4 : a?.pad === 'compact' ? 1.5 : 2.5;
  if (a?.v === 'top') return [0, 0, 0, 2 * b];
  if (a?.v === 'bottom') return [0, 2 * b, 0, 0];
  if (a?.pad === 'confort') return [0, b, 0, b];
  return undefined;
}

function celluleAlignee(texte: string, a: AlignementCelluleDocument | undefined, colonne: AlignementHorizontal | undefined): NoeudPdf {
  const noeud: NoeudPdf = { text: texte ?? '', alignment: a?.h ?? colonne ?? 'left' };
  const marge = margeCellule(a);
  if (marge) noeud.margin = marge;
  return noeud;
}

function dispositionTableau(remplissage: { h: number; v: number }): DispositionTableau {
  return {
    // Top edge, line under the heading row and bottom edge are the strong ones.
    hLineWidth: (i, n) => (i === 0 || i === 1 || i === n.table.body.length ? 0.9 : 0.65),
    vLineWidth: (i, n) => (i === 0 || i === n.table.widths.length ? 0.9 : 0.65),
    hLineColor: (i, n) => (i === 0 || i === n.table.body.length ? PALETTE.bordureExterieure : PALETTE.lignesInterieures),
    vLineColor: (i, n) => (i === 0 || i === n.table.widths.length ? PALETTE.bordureExterieure : PALETTE.lignesInterieures),
    paddingLeft: () => remplissage.h,
    paddingRight: () => remplissage.h,
    paddingTop: () => remplissage.v,
    paddingBottom: () => remplissage.v,
  };
}

function tableau(o: OptionsDocument, orientation: OrientationPage): NoeudPdf {
  const n = o.entetes.length;
  const alignements = o.alignements ?? [];
  const entete = o.entetes.map((t, c) => ({
    ...celluleAlignee(t, o.alignementsEntetes?.[c], alignements[c]),
    bold: true,
    color: PALETTE.blanc,
    fillColor: PALETTE.bleu,
  }));
  const corps = o.lignes.map((ligne, r) =>
    o.entetes.map((_, c) => {
      const cellule = celluleAlignee(ligne[c] ?? '', o.alignementsCellules?.[r]?.[c], alignements[c]);
      // Second, fourth… body rows are shaded.
      if (r % 2 === 1) cellule.fillColor = PALETTE.fondCadre;
      return cellule;
    }),
  );
  const lignes: NoeudPdf[][] = [entete, ...corps];
  if (o.ligneTotaux) {
    lignes.push(
      o.entetes.map((_, c) => ({
        text: o.ligneTotaux?.[c] ?? '',
        bold: true,
        fillColor: PALETTE.fondTotaux,
        alignment: alignements[c] ?? 'left',
      })),
    );
  }
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: Array.from({ length: n }, () => '*'), body: lignes },
    layout: dispositionTableau(remplissageTableau(o.densiteTableau, orientation)),
    fontSize: taillePoliceTableau(orientation, n),
    margin: [0, 0, 0, 8],
  };
}

// Sections, amount in words, signature

function section(s: SectionDocument): NoeudPdf {
  const pile: NoeudPdf[] = [
    { text: s.titre, fontSize: 10.5, bold: true, color: PALETTE.bleu, margin: [0, 0, 0, 4] },
    ...s.paragraphes.map((p) => ({ text: p, fontSize: 9, lineHeight: 1.35, margin: [0, 0, 0, 4] })),
  ];
  if (s.points && s.points.length > 0) {
    pile.push({ ul: [...s.points], fontSize: 8.8, lineHeight: 1.3, margin: [8, 2, 0, 4] });
  }
  const contenu: NoeudPdf = { stack: pile };
  const corps =
    s.encadre === 'juridique'
      ? cadre(contenu, 0.75, PALETTE.or, PALETTE.fondJuridique, 8, 6)
      : s.encadre === 'simple'
        ? cadre(contenu, 0.75, PALETTE.bordureCadre, PALETTE.fondCadre, 8, 6)
        : contenu;
  return { stack: [corps], margin: [0, 3, 0, 7] };
}

function sommeEnLettres(mots: string): NoeudPdf {
  const paragraphe = {
    text: [
      { text: `${TEXTE_SOMME_EN_LETTRES} `, bold: true, color: PALETTE.bleu },
      { text: `${mots}.`, bold: true, color: PALETTE.texte },
    ],
    fontSize: 9.2,
  };
  return { stack: [cadre(paragraphe, 0.8, PALETTE.bleu, PALETTE.fondMontant, 8, 6)], margin: [0, 6, 0, 6] };
}

function blocSignature(o: OptionsDocument): NoeudPdf {
  const s = o.structure;
  const { signature, cachet } = imagesImprimees(s);
  const lignes: NoeudPdf[] = [
    { text: ligneFaitA(s.villeSignature, o.dateDocument), fontSize: 8.5, color: PALETTE.libelle, margin: [0, 0, 0, 5] },
    { text: fonctionSignataire(s.signataireFonction), fontSize: 10, bold: true, margin: [0, 0, 0, 8] },
  ];
  if (signature || cachet) {
    const images: NoeudPdf[] = [];
    if (signature) images.push({ width: '*', stack: [{ image: signature, fit: [105, 64], alignment: 'center' }] });
    if (cachet) images.push({ width: '*', stack: [{ image: cachet, fit: [72, 72], alignment: 'center' }] });
    lignes.push({ columns: images, columnGap: 8, margin: [0, 2, 0, 6] });
    lignes.push({ text: 'Signature importée', fontSize: 7, italics: true, color: PALETTE.bordureExterieure, margin: [0, 0, 0, 4] });
  } else {
    // Room for a handwritten signature and a stamp.
    lignes.push({ text: 'Signature et cachet', fontSize: 8, color: PALETTE.pied, margin: [0, 18, 0, 32] });
  }
  const identite = identiteSignataire(s);
  if (identite) lignes.push({ text: identite, fontSize: 10, bold: true, color: PALETTE.bleu });
  return {
    stack: [{ columns: [{ width: '*', text: '' }, { width: 240, stack: lignes, alignment: 'center' }] }],
    unbreakable: true,
    margin: [0, 18, 0, 0],
  };
}

// The whole page

export function construireDefinitionPdf(options: OptionsDocument): DefinitionPdf {
  const orientation: OrientationPage = options.orientation ?? 'portrait';
  const g = geometrie(orientation);
  const contenu: NoeudPdf[] = [bande(g.largeurUtilePt), enTete(options), doubleFilet(g.largeurUtilePt)];
  const avecSousTitre = !!(options.sousTitre && options.sousTitre.trim());
  contenu.push({
    text: majuscules(options.titre),
    style: 'titre',
    alignment: 'center',
    margin: [0, 0, 0, avecSousTitre ? 4 : 12],
  });
  if (avecSousTitre) {
    contenu.push({ text: options.sousTitre, fontSize: 8.5, color: PALETTE.libelle, alignment: 'center', margin: [0, 0, 0, 12] });
  }
  if (options.pairesFiche && options.pairesFiche.length > 0) contenu.push(...grilleBoites(options.pairesFiche, orientation));
  if (options.entetes.length > 0) contenu.push(tableau(options, orientation));
  for (const s of options.sections ?? []) contenu.push(section(s));
  if (options.mentionSommeEnLettres && options.mentionSommeEnLettres.trim()) {
    contenu.push(sommeEnLettres(options.mentionSommeEnLettres));
  }
  if (options.signable) contenu.push(blocSignature(options));
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [...MARGES_PAGE],
    defaultStyle: { font: 'Roboto', fontSize: g.taillePolicePt, color: PALETTE.texte },
    styles: { titre: { fontSize: 13.5, bold: true, color: PALETTE.texte } },
    content: contenu,
    footer: (page, total) => ({
      columns: [
        { width: '*', text: texteChaine(options.empreinteJournal), alignment: 'left', fontSize: 7.5, color: PALETTE.pied },
        { width: '*', text: texteDatation(orientation, page, total), alignment: 'right', fontSize: 7.5, color: PALETTE.pied },
      ],
      margin: [28, 8, 28, 16],
    }),
  };
}
