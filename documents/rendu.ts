// Writes PDFs in the web view and in collaborators' browsers. pdfmake and its
// Roboto fonts are large, so they are imported on the first document only and
// kept for every later one.

import { construireDefinitionPdf, type DefinitionPdf } from './miseEnPage';
import type { OptionsDocument } from './modele';

type Pdfmake = (typeof import('pdfmake/build/pdfmake'))['default'];

let chargement: Promise<Pdfmake> | null = null;

const VARIANTES = {
  normal: 'Roboto-Regular.ttf',
  bold: 'Roboto-Medium.ttf',
  italics: 'Roboto-Italic.ttf',
  bolditalics: 'Roboto-MediumItalic.ttf',
} as const;

async function chargerPdfmake(): Promise<Pdfmake> {
  const [module, polices] = await Promise.all([import('pdfmake/build/pdfmake'), import('pdfmake/build/vfs_fonts')]);
  const pdfMake = module.default;
  const vfs = polices.default;
  pdfMake.addVirtualFileSystem(vfs);
  // A variant missing from the font store falls back to Roboto Regular.
  const roboto = {
    normal: VARIANTES.normal,
    bold: VARIANTES.bold in vfs ? VARIANTES.bold : VARIANTES.normal,
    italics: VARIANTES.italics in vfs ? VARIANTES.italics : VARIANTES.normal,
    bolditalics: VARIANTES.bolditalics in vfs ? VARIANTES.bolditalics : VARIANTES.normal,
  };
  pdfMake.setFonts({ Roboto: roboto });
  return pdfMake;
}

function pdfmakeCharge(): Promise<Pdfmake> {
  if (!chargement) {
    chargement = chargerPdfmake();
    // A failed load (for example a missing chunk) may be retried on the next document.
    chargement.catch(() => {
      chargement = null;
    });
  }
  return chargement;
}

// pdfmake reads PNG and JPEG only: a WebP image is redrawn on a canvas and taken back as PNG.
async function webpEnPng(dataUrl: string): Promise<string> {
  const image = new Image();
  await new Promise<void>((resolve, reject) => {
    image.onload = () => resolve();
    image.onerror = () => reject(new Error("L'image WebP n'a pas pu être lue."));
    image.src = dataUrl;
  });
  const toile = document.createElement('canvas');
  toile.width = image.naturalWidth;
  toile.height = image.naturalHeight;
  const contexte = toile.getContext('2d');
  if (!contexte) throw new Error("L'image WebP n'a pas pu être convertie.");
  contexte.drawImage(image, 0, 0);
  return toile.toDataURL('image/png');
}

export const estWebp = (valeur: unknown): valeur is string =>
  typeof valeur === 'string' && /^data:image\/webp[;,]/i.test(valeur);

function contientWebp(noeud: unknown): boolean {
  if (Array.isArray(noeud)) return noeud.some(contientWebp);
  if (noeud && typeof noeud === 'object') {
    return Object.entries(noeud).some(([cle, valeur]) => (cle === 'image' && estWebp(valeur)) || contientWebp(valeur));
  }
  return false;
}

/**
 * A copy of a content tree with every WebP image replaced by its PNG. A tree
 * without WebP images (every large table) is returned as it is, after one
 * quick scan, instead of being copied node by node.
 */
export async function convertirImagesWebp<T>(noeud: T, convertir: (dataUrl: string) => Promise<string> = webpEnPng): Promise<T> {
  return contientWebp(noeud) ? copierEnConvertissant(noeud, convertir) : noeud;
}

async function copierEnConvertissant<T>(noeud: T, convertir: (dataUrl: string) => Promise<string>): Promise<T> {
  if (Array.isArray(noeud)) {
    return (await Promise.all(noeud.map((n) => copierEnConvertissant(n, convertir)))) as T;
  }
  if (noeud && typeof noeud === 'object') {
    const copie: Record<string, unknown> = {};
    for (const [cle, valeur] of Object.entries(noeud)) {
      copie[cle] = cle === 'image' && estWebp(valeur) ? await convertir(valeur) : await copierEnConvertissant(valeur, convertir);
    }
    return copie as T;
  }
  return noeud;
}

/** The PDF of a page description, as standard base64. Rejects with the writer's message. */
export async function rendrePdfBase64(definition: DefinitionPdf): Promise<string> {
  const pdfMake = await pdfmakeCharge();
  const contenu = await convertirImagesWebp(definition.content);
  return pdfMake.createPdf({ ...definition, content: contenu }).getBase64();
}

export async function genererPdfBase64(options: OptionsDocument): Promise<{ ok: true; base64: string }> {
  const base64 = await rendrePdfBase64(construireDefinitionPdf(options));
  return { ok: true, base64 };
}
