// What the A4 viewer computes before drawing: the preview pages of a
// document, the fit and zoom of the on-screen sheet, and the texts of its
// sheet and status line. Pure functions: the viewer measures, these decide.

import type { AlignementHorizontal } from '../ui/registres/tableau';
import { libelleFormat, type OptionsDocument, type OrientationPage } from './modele';
import { libelleOrientation } from './orientation';
import type { EtatPdf } from './rendu';

// ---- Sheet -------------------------------------------------------------------------

/** A4 at 96 px per inch. */
export const TAILLES_FEUILLE: Readonly<Record<OrientationPage, { largeur: number; hauteur: number }>> = {
  portrait: { largeur: 794, hauteur: 1123 },
  landscape: { largeur: 1123, hauteur: 794 },
};

export const tailleFeuille = (orientation: OrientationPage | undefined) => TAILLES_FEUILLE[orientation ?? 'portrait'];

/** A sheet whose content runs past the paper grows: the fit takes the taller of the two. */
export const hauteurContenuFeuille = (orientation: OrientationPage | undefined, hauteurMesuree: number): number =>
  Math.max(tailleFeuille(orientation).hauteur, hauteurMesuree);

// ---- Preview pages -------------------------------------------------------------------

export const LIGNES_PAR_PAGE: Readonly<Record<OrientationPage, number>> = { portrait: 18, landscape: 12 };

/** The part of a description that decides how it is cut into preview pages. */
export type DocumentApercu = Pick<OptionsDocument, 'lignes' | 'pairesFiche' | 'sections' | 'orientation'> & {
  modeOfficielZumrel?: unknown;
};

export interface PageApercu {
  /** Index, in the whole table, of the first row of this page (zebra rows and cell alignments follow it). */
  debut: number;
  lignes: string[][];
}

// Boxes, sections and official titles cannot be cut by rows: they stay one page.
const seDecoupe = (d: DocumentApercu): boolean =>
  !d.modeOfficielZumrel && !(d.pairesFiche && d.pairesFiche.length > 0) && !(d.sections && d.sections.length > 0);

/** Always at least one page, even with no rows. */
export function pagesApercu(d: DocumentApercu): PageApercu[] {
  const lignes = d.lignes ?? [];
  if (!seDecoupe(d) || lignes.length === 0) return [{ debut: 0, lignes }];
  const parPage = LIGNES_PAR_PAGE[d.orientation ?? 'portrait'];
  const pages: PageApercu[] = [];
  for (let debut = 0; debut < lignes.length; debut += parPage) {
    pages.push({ debut, lignes: lignes.slice(debut, debut + parPage) });
  }
  return pages;
}

export const texteIndicateurPage = (page: number, total: number): string => `Page ${page} sur ${total}`;

// ---- Fit and zoom ------------------------------------------------------------------------

export type ModeAjustement = 'width' | 'page' | 'manual';

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
export const PAS_ZOOM = 0.12;
/** Room left around the sheet inside the stage. */
const MARGE_SCENE = 20;
const ESPACE_MINIMAL = 240;
/** A smaller change is measuring noise: keeping the zoom avoids a resize loop. */
const ECART_NEGLIGEABLE = 0.004;

const arrondir = (valeur: number, decimales: number): number => {
  const facteur = 10 ** decimales;
  return Math.round(valeur * facteur) / facteur;
};

export const bornerZoom = (zoom: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));

const espaceDisponible = (taille: number): number => Math.max(ESPACE_MINIMAL, taille - MARGE_SCENE);

/**
 * The zoom after a fit: in `width` and `page` modes the computed one when it
 * differs from the current one by more than 0.004, else the current one;
 * `manual` keeps the current one. A fit never enlarges beyond 100 %.
 */
export function zoomAjuste(
  mode: ModeAjustement,
  largeurScene: number,
  hauteurScene: number,
  largeurFeuille: number,
  hauteurContenu: number,
  zoomCourant: number,
): number {
  if (mode === 'manual') return zoomCourant;
  const parLargeur = espaceDisponible(largeurScene) / largeurFeuille;
  const brut = mode === 'page' ? Math.min(1, parLargeur, espaceDisponible(hauteurScene) / hauteurContenu) : Math.min(1, parLargeur);
  const calcule = bornerZoom(arrondir(brut, 4));
  return Math.abs(calcule - zoomCourant) > ECART_NEGLIGEABLE ? calcule : zoomCourant;
}

export const zoomPlus = (zoom: number): number => bornerZoom(arrondir(zoom + PAS_ZOOM, 3));
export const zoomMoins = (zoom: number): number => bornerZoom(arrondir(zoom - PAS_ZOOM, 3));

/** "73 %": an ordinary space before the sign, as every number the application writes. */
export const texteZoom = (zoom: number): string => `${Math.round(zoom * 100)} %`;

// ---- Texts of the sheet ---------------------------------------------------------------------

const DIMENSIONS: Readonly<Record<OrientationPage, string>> = {
  portrait: '(210 × 297 mm)',
  landscape: '(297 × 210 mm)',
};

/** The subtitle, or the paper format with the column count of the table when there is none. */
export function sousTitreApercu(o: Pick<OptionsDocument, 'sousTitre' | 'orientation' | 'entetes'>): string {
  if (o.sousTitre && o.sousTitre.trim()) return o.sousTitre;
  const orientation = o.orientation ?? 'portrait';
  const format = `Format ${libelleOrientation(orientation)} ${DIMENSIONS[orientation]}`;
  const colonnes = o.entetes?.length ?? 0;
  return colonnes > 0 ? `${format} · ${colonnes} colonnes` : format;
}

/** "Format : A4 Portrait", the last line of the header's right column. */
export const texteFormatEntete = (orientation: OrientationPage | undefined): string => `Format : ${libelleFormat(orientation)}`;

/** A totals cell follows its column, else the first reads from the left and the figures from the right. */
export const alignementTotal = (colonne: number, alignements: readonly AlignementHorizontal[] | undefined): AlignementHorizontal =>
  alignements?.[colonne] ?? (colonne === 0 ? 'left' : 'right');

// ---- Status line and shared copy ----------------------------------------------------------

export const statutImpression = (orientation: OrientationPage | undefined): string =>
  `Préparation de l'impression ${libelleFormat(orientation)}…`;

export const statutEnregistrement = (orientation: OrientationPage | undefined): string =>
  `Enregistrement du PDF ${libelleFormat(orientation)}…`;

export const STATUT_PREPARATION_PARTAGE = 'Préparation du partage PDF…';

/** The progress line while a PDF is being written. */
export function texteEcriturePdf(etat: EtatPdf): string {
  switch (etat.etape) {
    case 'preparation':
      return 'Préparation du PDF…';
    case 'chargement':
      return 'Chargement du module PDF…';
    case 'miseEnPage':
      return 'Mise en page du PDF…';
    case 'ecriture':
      return `Écriture du PDF : ${Math.round(etat.part * 100)} %`;
  }
}
export const STATUT_PARTAGE_IMPOSSIBLE = 'Partage PDF impossible.';

/** The name of the copy Share saves when the caller gives none. */
export const nomFichierPartage = (nomFichierPdf: string | undefined, orientation: OrientationPage | undefined): string =>
  nomFichierPdf && nomFichierPdf.trim() ? nomFichierPdf : `document-zumrel-${orientation ?? 'portrait'}.pdf`;
