// The PDF writer: pdfmake and its Roboto fonts, in the thread that writes.
// That thread is the PDF worker (travailleurPdf.ts); only where no worker
// exists (Node, the unit tests) is it the caller's own. pdfmake and the fonts
// are large, so they are imported on the first document only and kept for
// every later one of the same thread.
//
// What the page and the worker say to each other: the page sends
// {numero, optionsJson}, or {numero, titreOfficielJson} for a certificate or
// the diploma; the worker answers with any number of {numero, avancement},
// then one {numero, base64} or {numero, erreur}. The page may also send
// {prechargement: true}, unanswered: load pdfmake and the fonts now, so that
// the next document does not wait for them.

import { construireDefinitionPdf, type DefinitionPdf } from './miseEnPage';
import type { OptionsDocument } from './modele';
import { construireTitreOfficiel, type EntreeTitreOfficiel } from './titreOfficiel';

type Pdfmake = (typeof import('pdfmake/build/pdfmake'))['default'];
type OctetsPdf = import('pdfmake/build/pdfmake').OctetsPdfmake;

/** Where a PDF is on its way: the writer loading, the pages being laid out, then written (`part` from 0 to 1). */
export type AvancementPdf =
  | { etape: 'chargement' }
  | { etape: 'miseEnPage' }
  | { etape: 'ecriture'; part: number };

/**
 * The document as JSON text. A list of 5 000 rows is some 50 000 small
 * values: the page turns them into text several times faster than it copies
 * them as objects for the worker, and the worker reads them back.
 */
export type DemandePdf = { numero: number; optionsJson: string } | { numero: number; titreOfficielJson: string };

export type MessagePdf = DemandePdf | { prechargement: true };

export type ReponsePdf =
  | { numero: number; avancement: AvancementPdf }
  | { numero: number; base64: string }
  | { numero: number; erreur: string };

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

// pdfmake reports the writing of each drawn item: a few hundred thousand for a
// long list. Only whole percents go further.
function parPourcent(surAvancement: (a: AvancementPdf) => void): (part: number) => void {
  let dernier = -1;
  return (part) => {
    const pourcent = Math.floor(part * 100);
    if (pourcent === dernier) return;
    dernier = pourcent;
    surAvancement({ etape: 'ecriture', part: pourcent / 100 });
  };
}

/**
 * The PDF of a page description, as standard base64, written in the calling
 * thread. Images must already be PNG or JPEG (the page converts WebP before
 * handing a document over). Rejects with the writer's message.
 */
export async function rendrePdfBase64(
  definition: DefinitionPdf,
  surAvancement: (a: AvancementPdf) => void = () => {},
): Promise<string> {
  if (!chargement) surAvancement({ etape: 'chargement' });
  const pdfMake = await pdfmakeCharge();
  surAvancement({ etape: 'miseEnPage' });
  // The writer holds one progress listener, which each document takes when it is created.
  pdfMake.setProgressCallback(parPourcent(surAvancement));
  let document: ReturnType<Pdfmake['createPdf']>;
  try {
    document = pdfMake.createPdf(definition);
  } finally {
    pdfMake.setProgressCallback(undefined);
  }
  return base64DesOctets(await document.getBuffer());
}

/**
 * The bytes of a PDF in standard base64. pdfmake's own encoding goes through
 * the Buffer of its bundle, which JavaScriptCore runs slowly (half a second
 * for the 2.4 MB of a 5 000-row list); the engine's own encoder, where it
 * has one (WebKitGTK 2.50, recent Chromium; not Node 20), takes milliseconds.
 */
function base64DesOctets(octets: OctetsPdf): string {
  const encodeur = (octets as { toBase64?: () => string }).toBase64;
  if (typeof encodeur === 'function') return encodeur.call(octets);
  return octets.toString('base64');
}

/** The page description a request asks for. */
export function definitionDemandee(demande: DemandePdf): DefinitionPdf {
  return 'titreOfficielJson' in demande
    ? construireTitreOfficiel(JSON.parse(demande.titreOfficielJson) as EntreeTitreOfficiel)
    : construireDefinitionPdf(JSON.parse(demande.optionsJson) as OptionsDocument);
}

/** Writes the document of one request and answers it, its progress first; never rejects. */
export async function traiterDemandePdf(demande: DemandePdf, repondre: (r: ReponsePdf) => void): Promise<void> {
  const { numero } = demande;
  try {
    const base64 = await rendrePdfBase64(definitionDemandee(demande), (avancement) => repondre({ numero, avancement }));
    repondre({ numero, base64 });
  } catch (raison) {
    repondre({ numero, erreur: raison instanceof Error ? raison.message : String(raison) });
  }
}

/** What the writing thread does with each message of the page. */
export function traiterMessagePdf(message: MessagePdf, repondre: (r: ReponsePdf) => void): Promise<unknown> {
  if ('prechargement' in message) return pdfmakeCharge().catch(() => undefined);
  return traiterDemandePdf(message, repondre);
}
