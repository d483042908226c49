// The document description every printable page is built from, the fixed A4
// geometry of each orientation and the palette shared by the PDF, the print
// variant and the preview. Plain values only: the layout reads them and keeps
// nothing.

import type { Structure } from '../exchange/identite';
import type { AlignementHorizontal, EntreeAlignement } from '../ui/registres/tableau';

export type OrientationPage = 'portrait' | 'landscape';
export type DensiteTableau = 'compact' | 'normal' | 'confort';

/** A heading's or a cell's alignment as the table preferences resolve it; any member may be absent. */
export type AlignementCelluleDocument = EntreeAlignement;

/** The organisation identity members a document prints (header, signature block, images). */
export type StructureDocument = Pick<
  Structure,
  | 'nomOrganisme'
  | 'niveaux'
  | 'mentionsDroite'
  | 'villeSignature'
  | 'signataireTitre'
  | 'signataireNom'
  | 'signataireFonction'
  | 'afficherLogo'
  | 'logoDataUrl'
  | 'apposerSignature'
  | 'signatureDataUrl'
  | 'apposerCachet'
  | 'cachetDataUrl'
>;

/** One label/value box of a record sheet. */
export interface PaireFiche {
  libelle: string;
  valeur: string;
  estMontant: boolean;
  pleineLargeur: boolean;
}

export type EncadreSection = 'simple' | 'juridique';

/** A text section (training papers, help guide). */
export interface SectionDocument {
  titre: string;
  paragraphes: string[];
  points?: string[];
  encadre?: EncadreSection;
}

export interface OptionsDocument {
  titre: string;
  sousTitre?: string;
  reference?: string;
  /** JJ/MM/AAAA */
  dateDocument: string;
  structure: StructureDocument;
  pairesFiche?: PaireFiche[];
  /** An amount already written in words. */
  mentionSommeEnLettres?: string;
  /** An empty list means no table. */
  entetes: string[];
  /** Display text, one list per row, as many cells as `entetes`. */
  lignes: string[][];
  ligneTotaux?: string[];
  alignements: AlignementHorizontal[];
  alignementsEntetes?: AlignementCelluleDocument[];
  /** Per row, then per column. */
  alignementsCellules?: AlignementCelluleDocument[][];
  densiteTableau?: DensiteTableau;
  sections?: SectionDocument[];
  signable: boolean;
  orientation?: OrientationPage;
  /**
   * The audit journal's newest digest when the document was built: a paper
   * copy that prints its start anchors the chain as it stood that day.
   */
  empreinteJournal?: string;
}

export interface GeometriePage {
  largeurPt: number;
  hauteurPt: number;
  /** Width between the margins, used for the stripe and the rules. */
  largeurUtilePt: number;
  margePt: number;
  /** Page margin of the print variant. */
  margeCssMm: number;
  /** Most columns of a list report. */
  maxColonnes: number;
  /** Most fields on a blank form. */
  maxChampsVierge: number;
  taillePolicePt: number;
}

export const GEOMETRIES: Readonly<Record<OrientationPage, GeometriePage>> = {
  portrait: {
    largeurPt: 595.28,
    hauteurPt: 841.89,
    largeurUtilePt: 539,
    margePt: 28,
    margeCssMm: 12,
    maxColonnes: 6,
    maxChampsVierge: 5,
    taillePolicePt: 9,
  },
  landscape: {
    largeurPt: 841.89,
    hauteurPt: 595.28,
    largeurUtilePt: 786,
    margePt: 28,
    margeCssMm: 10,
    maxColonnes: 9,
    maxChampsVierge: 8,
    taillePolicePt: 8.5,
  },
};

export const geometrie = (orientation: OrientationPage | undefined): GeometriePage =>
  GEOMETRIES[orientation ?? 'portrait'];

export const PALETTE = {
  bleu: '#1D3F91',
  or: '#E8A808',
  texte: '#111318',
  libelle: '#475569',
  mentions: '#334155',
  pied: '#5A6070',
  bordureExterieure: '#64748B',
  lignesInterieures: '#94A3B8',
  bordureCadre: '#CBD5E1',
  fondCadre: '#F8FAFC',
  fondMontant: '#EEF2FF',
  fondTotaux: '#E4E7EC',
  fondJuridique: '#FFFBEB',
  blanc: '#FFFFFF',
  bordureEnteteImpression: '#93A8D8',
} as const;

/** "A4 Portrait" / "A4 Paysage": the start of every footer. */
export const libelleFormat = (orientation: OrientationPage | undefined): string =>
  orientation === 'landscape' ? 'A4 Paysage' : 'A4 Portrait';

export const texteDatation = (orientation: OrientationPage | undefined, page: number, total: number): string =>
  `${libelleFormat(orientation)} · Page ${page} sur ${total}`;

/** "Chaîne : 3f9a6c0e51d2…", the left end of every footer; empty without a journal head. */
export const texteChaine = (empreinteJournal: string | undefined): string =>
  empreinteJournal ? `Chaîne : ${empreinteJournal.slice(0, 12)}…` : '';

/** "Fait à <ville>, le <date>"; an empty city prints eight underscores. */
export const ligneFaitA = (ville: string | undefined, date: string): string =>
  `Fait à ${ville && ville.trim() ? ville : '________'}, le ${date}`;

export const fonctionSignataire = (fonction: string | undefined): string =>
  fonction && fonction.trim() ? fonction : 'Le Responsable';

/** Title and name joined by a space; empty when both are empty. */
export const identiteSignataire = (s: StructureDocument): string =>
  [s.signataireTitre, s.signataireNom].map((t) => (t ?? '').trim()).filter(Boolean).join(' ');

// The three kinds of picture the settings import, as base64 data URLs. The
// identity may come from a restored backup or another device, so its images
// are checked here, where every document reads them.
const IMAGE_DATA_URL = /^data:image\/(?:png|jpeg|webp);base64,([A-Za-z0-9+/]+={0,2})$/i;

/** A PNG, JPEG or WebP data URL whose content is well-formed base64. */
export function estImageAcceptee(valeur: unknown): valeur is string {
  if (typeof valeur !== 'string') return false;
  const contenu = IMAGE_DATA_URL.exec(valeur)?.[1];
  return contenu !== undefined && contenu.length % 4 === 0;
}

/** An image is printed only when its flag is on and the image is there and accepted; a refused one is left out. */
export function imagesImprimees(s: StructureDocument): { logo?: string; signature?: string; cachet?: string } {
  return {
    logo: s.afficherLogo && estImageAcceptee(s.logoDataUrl) ? s.logoDataUrl : undefined,
    signature: s.apposerSignature && estImageAcceptee(s.signatureDataUrl) ? s.signatureDataUrl : undefined,
    cachet: s.apposerCachet && estImageAcceptee(s.cachetDataUrl) ? s.cachetDataUrl : undefined,
  };
}

export const TEXTE_SOMME_EN_LETTRES = 'Arrêté le présent document à la somme de :';
