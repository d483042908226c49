// Where a document goes once described: the printer (its print variant) or a
// PDF file (saved, opened in the reader, or kept as a copy to share). Every
// screen that produces documents goes through these three operations.

import { enregistrerFichier, type ResultatEnregistrement } from '../ui/hote/fichiers';
import { invoquer, messageErreur, pontHote } from '../ui/hote/hote';
import { construireVarianteImpression } from './impression';
import type { OptionsDocument, OrientationPage } from './modele';
import { genererPdfBase64 } from './rendu';

export interface ResultatImpression {
  ok: boolean;
  message: string;
}

export const MESSAGE_IMPRESSION_ENVOYEE = "Aperçu d'impression A4 envoyé vers l'imprimante.";
export const MESSAGE_FENETRE_IMPRESSION = "Fenêtre d'impression ouverte.";

export const avecExtensionPdf = (nom: string): string => (/\.pdf$/i.test(nom) ? nom : `${nom}.pdf`);

/** Builds, renders and saves the PDF of a document; `ouvrirApres` opens it in the system's reader. */
export async function enregistrerPdf(
  options: OptionsDocument,
  nomFichier: string,
  ouvrirApres: boolean,
): Promise<ResultatEnregistrement> {
  const { base64 } = await genererPdfBase64(options);
  return enregistrerFichier(avecExtensionPdf(nomFichier), 'application/pdf', base64, ouvrirApres);
}

function imprimerFenetrePrincipale(): ResultatImpression {
  window.print();
  return { ok: true, message: MESSAGE_FENETRE_IMPRESSION };
}

// In a browser: an invisible frame holding the page prints it; when the frame
// cannot be used, the main window prints, reduced to its content by the print
// style sheet.
function imprimerParCadre(html: string): ResultatImpression {
  let cadre: HTMLIFrameElement | null = null;
  try {
    cadre = document.createElement('iframe');
    cadre.setAttribute('aria-hidden', 'true');
    cadre.tabIndex = -1;
    Object.assign(cadre.style, {
      position: 'fixed',
      right: '0',
      bottom: '0',
      width: '0',
      height: '0',
      border: '0',
      visibility: 'hidden',
    });
    document.body.appendChild(cadre);
    const imprimable = cadre;
    const page = cadre.contentWindow?.document;
    if (!page) {
      cadre.remove();
      return imprimerFenetrePrincipale();
    }
    page.open();
    page.write(html);
    page.close();
    setTimeout(() => {
      try {
        imprimable.contentWindow?.focus();
        imprimable.contentWindow?.print();
      } catch {
        window.print();
      }
      setTimeout(() => imprimable.remove(), 3000);
    }, 180);
    return { ok: true, message: MESSAGE_IMPRESSION_ENVOYEE };
  } catch {
    cadre?.remove();
    return imprimerFenetrePrincipale();
  }
}

/**
 * Sends an HTML page to the printer. The desktop host prints it on A4 itself
 * (its own off-screen view, the system's print dialog); a browser prints it
 * through an invisible frame. The dialog's outcome is not awaited.
 */
export async function imprimerHtml(html: string, orientation: OrientationPage = 'portrait'): Promise<ResultatImpression> {
  if (pontHote()) {
    try {
      await invoquer('imprimer_document_html', { html, paysage: orientation === 'landscape' });
      return { ok: true, message: MESSAGE_IMPRESSION_ENVOYEE };
    } catch (raison) {
      console.warn(`Impression par l'application impossible : ${messageErreur(raison)}`);
      return imprimerFenetrePrincipale();
    }
  }
  return imprimerParCadre(html);
}

/** Prints the print variant of a document in its own orientation (portrait when absent). */
export function imprimerDocument(options: OptionsDocument): Promise<ResultatImpression> {
  const orientation = options.orientation ?? 'portrait';
  return imprimerHtml(construireVarianteImpression({ ...options, orientation }), orientation);
}
