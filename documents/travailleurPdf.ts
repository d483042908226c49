// The PDF worker: lays out and writes the documents the page hands over, away
// from the page's thread, so that a long list report never stops the page from
// drawing or answering. Built on its own (tools/build-ui.mjs) into one file
// that holds pdfmake and the fonts; the page starts it (rendu.ts).

import { traiterMessagePdf, type MessagePdf, type ReponsePdf } from './ecrivainPdf';

// The worker's global scope, as far as this file uses it (the DOM typings describe a page).
const portee = self as unknown as {
  onmessage: ((e: MessageEvent<MessagePdf>) => void) | null;
  postMessage(reponse: ReponsePdf): void;
};

portee.onmessage = (e) => void traiterMessagePdf(e.data, (reponse) => portee.postMessage(reponse));
