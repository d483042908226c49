// The credential-hash worker: computes in JavaScript the hashes the page asks
// for where the browser has no Web Crypto (plain http), so that the page keeps
// drawing and answering meanwhile. Built on its own (tools/build-ui.mjs) into
// one classic script; the page starts it (empreinte.ts).

import { repondreDemande, type DemandeEmpreinte, type ReponseEmpreinte } from './empreinte';

// The worker's global scope, as far as this file uses it (the DOM typings describe a page).
const portee = self as unknown as {
  onmessage: ((e: MessageEvent<DemandeEmpreinte>) => void) | null;
  postMessage(reponse: ReponseEmpreinte): void;
};

portee.onmessage = (e) => portee.postMessage(repondreDemande(e.data));
