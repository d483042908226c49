// Writes PDFs for the page, in the web view and in collaborators' browsers,
// without holding up the page: the document goes to a dedicated worker
// (pdf-travailleur.js, built from travailleurPdf.ts) that lays it out and
// writes it, while the page keeps drawing and answering. The worker is let go
// after a while without documents, or at once after a long list, which frees
// pdfmake, its fonts and the heap of the last document. Only where no worker
// can exist (Node, the unit tests) is the PDF written in the calling thread.

import type { AvancementPdf, DemandePdf, MessagePdf, ReponsePdf } from './ecrivainPdf';
import type { OptionsDocument, StructureDocument } from './modele';
import type { EntreeTitreOfficiel } from './titreOfficiel';

/** The worker's file, beside the page's own script bundle. */
export const FICHIER_TRAVAILLEUR_PDF = 'pdf-travailleur.js';

/**
 * How long the worker stays after its last document. Starting it again costs
 * some 0.6 s (pdfmake and the fonts) where a warm one writes a sheet in 0.1 s:
 * a short wait keeps a save following a share, or a retry, quick.
 */
export const DELAI_INACTIVITE_TRAVAILLEUR_MS = 30_000;

/**
 * From this many rows, the worker is let go as soon as the document is
 * written: such a list leaves hundreds of MiB in the worker's heap (some
 * 500 MiB after 5 000 rows), which an idle worker never collects, and the
 * restart costs little beside the seconds such a list takes.
 */
export const LIGNES_GRANDE_LISTE = 1000;

/** Where the PDF in progress is, as the viewer shows it: preparing, then the worker's own steps. */
export type EtatPdf = { etape: 'preparation' } | AvancementPdf;

// ---- Progress, for whoever shows it -----------------------------------------------

/**
 * Each step shown redraws the open viewer, which costs the page tens of
 * milliseconds and more on a slow or busy machine: the percents of the
 * writing go out at most this often (every step and the end go out at once).
 */
export const INTERVALLE_AVANCEMENT_MS = 250;

const ecouteurs = new Set<(etat: EtatPdf | null) => void>();
let etatCourant: EtatPdf | null = null;
let instantAnnonce = 0;

function annoncer(etat: EtatPdf | null): void {
  const maintenant = performance.now();
  const memeEtape = etat?.etape === 'ecriture' && etatCourant?.etape === 'ecriture';
  if (memeEtape && maintenant - instantAnnonce < INTERVALLE_AVANCEMENT_MS) return;
  etatCourant = etat;
  instantAnnonce = maintenant;
  for (const ecouteur of ecouteurs) ecouteur(etat);
}

/** Calls `ecouteur` now and on every step of the PDFs being written (null when none is); returns the unsubscription. */
export function suivreEcriturePdf(ecouteur: (etat: EtatPdf | null) => void): () => void {
  ecouteurs.add(ecouteur);
  ecouteur(etatCourant);
  return () => {
    ecouteurs.delete(ecouteur);
  };
}

// ---- WebP images, converted in the page ---------------------------------------------

// pdfmake reads PNG and JPEG only, and a worker has no image element: a WebP
// image is redrawn on a canvas of the page and taken back as PNG.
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

const IMAGES_IDENTITE = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const satisfies readonly (keyof StructureDocument)[];

/**
 * The document with the WebP images of its identity (logo, signature, stamp)
 * replaced by their PNG, the only images a document prints. A document
 * without WebP images (every large list) is returned as it is.
 */
export async function convertirImagesWebp(
  options: OptionsDocument,
  convertir: (dataUrl: string) => Promise<string> = webpEnPng,
): Promise<OptionsDocument> {
  const s = options.structure;
  if (!IMAGES_IDENTITE.some((cle) => estWebp(s[cle]))) return options;
  const structure = { ...s };
  for (const cle of IMAGES_IDENTITE) {
    const image = s[cle];
    if (estWebp(image)) structure[cle] = await convertir(image);
  }
  return { ...options, structure };
}

// ---- The worker ----------------------------------------------------------------------

interface Attente {
  resoudre(base64: string): void;
  rejeter(raison: Error): void;
}

let travailleur: Worker | null = null;
const attentes = new Map<number, Attente>();
let dernierNumero = 0;
let minuterieInactivite: ReturnType<typeof setTimeout> | undefined;
let lacherDesQueLibre = false;
/** Open viewers, each of which wants a worker ready with pdfmake loaded. */
let gardiens = 0;

function lacherTravailleur(raison?: string): void {
  clearTimeout(minuterieInactivite);
  travailleur?.terminate();
  travailleur = null;
  lacherDesQueLibre = false;
  for (const attente of attentes.values()) attente.rejeter(new Error(raison ?? "L'écriture du PDF a été interrompue."));
  attentes.clear();
}

function recevoir({ data }: MessageEvent<ReponsePdf>): void {
  const attente = attentes.get(data.numero);
  if (!attente) return;
  if ('avancement' in data) {
    // Several documents at once: the line follows the latest.
    if (data.numero === dernierNumero) annoncer(data.avancement);
    return;
  }
  attentes.delete(data.numero);
  if ('base64' in data) attente.resoudre(data.base64);
  else attente.rejeter(new Error(data.erreur));
  if (attentes.size > 0) return;
  if (lacherDesQueLibre) {
    lacherTravailleur();
    // A viewer still open may ask again: a fresh worker, its heap empty, loads the writer meanwhile.
    if (gardiens > 0) prechargerTravailleur();
  } else {
    armerInactivite();
  }
}

function armerInactivite(): void {
  clearTimeout(minuterieInactivite);
  if (gardiens === 0) minuterieInactivite = setTimeout(() => lacherTravailleur(), DELAI_INACTIVITE_TRAVAILLEUR_MS);
}

function travailleurPret(): Worker {
  clearTimeout(minuterieInactivite);
  if (travailleur) return travailleur;
  const nouveau = new Worker(new URL(FICHIER_TRAVAILLEUR_PDF, document.baseURI));
  nouveau.onmessage = recevoir;
  // The file could not be run, or the worker ran out of memory: the documents in hand fail, the next starts afresh.
  nouveau.onerror = (e) => {
    e.preventDefault();
    lacherTravailleur(`Le module PDF s'est arrêté${e.message ? ` : ${e.message}` : '.'}`);
  };
  travailleur = nouveau;
  return nouveau;
}

function prechargerTravailleur(): void {
  if (typeof Worker !== 'function' || travailleur) return;
  travailleurPret().postMessage({ prechargement: true } satisfies MessagePdf);
}

/**
 * Keeps a worker ready, pdfmake and its fonts loaded, until the returned
 * release is called: an open viewer holds one, so that its first document
 * does not wait some 0.6 s for the writer, nor the next after a long list.
 * Once released by every holder, the worker goes after the usual idleness.
 */
export function garderEcrivainPret(): () => void {
  gardiens += 1;
  prechargerTravailleur();
  let libere = false;
  return () => {
    if (libere) return;
    libere = true;
    gardiens -= 1;
    if (travailleur && attentes.size === 0) armerInactivite();
  };
}

// A request without its number: the worker numbers each one it is handed.
type ContenuDemande = { optionsJson: string } | { titreOfficielJson: string };

function ecrireDansLeTravailleur(contenu: ContenuDemande, grandeListe: boolean): Promise<string> {
  const cible = travailleurPret();
  if (grandeListe) lacherDesQueLibre = true;
  const numero = ++dernierNumero;
  return new Promise<string>((resoudre, rejeter) => {
    attentes.set(numero, { resoudre, rejeter });
    cible.postMessage({ numero, ...contenu } satisfies DemandePdf);
  });
}

// Set by each build: false in the interface's bundle (tools/build-ui.mjs), where
// every browser has workers and pdfmake lives in the worker's file only; true
// under Node (the unit tests, the benchmark's reference run).
declare const __ZUMREL_ECRITURE_PDF_SANS_TRAVAILLEUR__: boolean;

// No worker here: the calling thread writes.
async function ecrireIci(contenu: ContenuDemande): Promise<string> {
  // A block under the build's constant, so that the interface's bundle drops the import.
  if (__ZUMREL_ECRITURE_PDF_SANS_TRAVAILLEUR__) {
    const { definitionDemandee, rendrePdfBase64 } = await import('./ecrivainPdf');
    return rendrePdfBase64(definitionDemandee({ numero: 0, ...contenu }), annoncer);
  }
  throw new Error("Ce navigateur ne peut pas écrire de PDF : il n'a pas de Web Worker.");
}

async function ecrire(preparer: () => Promise<ContenuDemande>, grandeListe: boolean): Promise<{ ok: true; base64: string }> {
  annoncer({ etape: 'preparation' });
  try {
    const contenu = await preparer();
    const base64 = typeof Worker === 'function' ? await ecrireDansLeTravailleur(contenu, grandeListe) : await ecrireIci(contenu);
    return { ok: true, base64 };
  } finally {
    // The line goes when no other document is still on its way.
    if (attentes.size === 0) annoncer(null);
  }
}

/** The PDF of a document, as standard base64. Rejects with the writer's message. */
export function genererPdfBase64(options: OptionsDocument): Promise<{ ok: true; base64: string }> {
  return ecrire(
    async () => ({ optionsJson: JSON.stringify(await convertirImagesWebp(options)) }),
    options.lignes.length >= LIGNES_GRANDE_LISTE,
  );
}

/** The PDF of a certificate or of the diploma, as standard base64 (its images are the publisher's PNG). */
export function genererPdfTitreOfficiel(entree: EntreeTitreOfficiel): Promise<{ ok: true; base64: string }> {
  return ecrire(async () => ({ titreOfficielJson: JSON.stringify(entree) }), false);
}
