// Credential hashes, salts and identifiers computed in the page, with the same
// bytes as the host: PBKDF2-HMAC-SHA-256 over the secret's UTF-8 bytes, the
// salt given as hexadecimal, 32 bytes out as lower-case hexadecimal.
//
// The owner's window and Chromium on 127.0.0.1 are secure contexts and use Web
// Crypto. A collaborator's browser loads the interface over plain http from the
// LAN server: there `crypto.subtle` and `crypto.randomUUID` do not exist, so the
// hash runs in JavaScript (@noble/hashes), in a worker of its own
// (empreinte-travailleur.js, built from travailleurEmpreinte.ts) because 600 000
// rounds take about half a second on a computer and seconds on a cheap phone,
// which would freeze the page. Only where no worker exists (Node, the unit
// tests) does the calling thread compute.

import { pbkdf2 } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, hexToBytes } from '@noble/hashes/utils.js';

/** Rounds of every credential hash in the system. */
const ITERATIONS_IDENTIFIANT = 600_000;

/** Bytes of a new account salt. */
const OCTETS_SEL = 16;

const OCTETS_EMPREINTE = 32;

/** The collaborator's sign-in button while the hashes are computed and sent. */
export const texteAuthentificationSecurisee = 'Authentification sécurisée...';

/** The worker's file, beside the page's own script bundle. */
const FICHIER_TRAVAILLEUR_EMPREINTE = 'empreinte-travailleur.js';

/** What the page asks the worker, and what it answers. */
export interface DemandeEmpreinte {
  secret: string;
  selHex: string;
  iterations: number;
}
export type ReponseEmpreinte = { hex: string } | { erreur: string };

// ---- Hashes -------------------------------------------------------------------------

/**
 * The credential hash of `secret` (taken exactly as typed) under the salt
 * `selHex`: 64 lower-case hexadecimal digits. Rejects on a salt that is not
 * hexadecimal or an iteration count below 1.
 */
export function hacherIdentifiant(secret: string, selHex: string, iterations = ITERATIONS_IDENTIFIANT): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  return subtle ? hacherParWebCrypto(subtle, { secret, selHex, iterations }) : hacherSansWebCrypto(secret, selHex, iterations);
}

/** The same hash without Web Crypto: in a worker when the browser has workers, else here. */
export async function hacherSansWebCrypto(secret: string, selHex: string, iterations = ITERATIONS_IDENTIFIANT): Promise<string> {
  const demande: DemandeEmpreinte = { secret, selHex, iterations };
  return typeof Worker === 'function' ? hacherDansUnTravailleur(demande) : deriverEnJavaScript(demande);
}

async function hacherParWebCrypto(subtle: SubtleCrypto, { secret, selHex, iterations }: DemandeEmpreinte): Promise<string> {
  const cle = await subtle.importKey('raw', new TextEncoder().encode(secret), 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: hexToBytes(selHex), iterations }, cle, OCTETS_EMPREINTE * 8,
  );
  return bytesToHex(new Uint8Array(bits));
}

/** The hash in plain JavaScript, in the calling thread (the worker's, or the only one). */
function deriverEnJavaScript({ secret, selHex, iterations }: DemandeEmpreinte): string {
  return bytesToHex(pbkdf2(sha256, secret, hexToBytes(selHex), { c: iterations, dkLen: OCTETS_EMPREINTE }));
}

/** The worker's answer to one request: the hash, or the reason it could not be computed. */
export function repondreDemande(demande: DemandeEmpreinte): ReponseEmpreinte {
  try {
    return { hex: deriverEnJavaScript(demande) };
  } catch (raison) {
    return { erreur: raison instanceof Error ? raison.message : String(raison) };
  }
}

// One worker per hash, let go once it has answered: starting one costs
// milliseconds beside the hash, and two hashes asked together (PIN and
// password) then run side by side on a phone's cores.
function hacherDansUnTravailleur(demande: DemandeEmpreinte): Promise<string> {
  return new Promise<string>((resoudre, rejeter) => {
    const travailleur = new Worker(new URL(FICHIER_TRAVAILLEUR_EMPREINTE, document.baseURI));
    travailleur.onmessage = ({ data }: MessageEvent<ReponseEmpreinte>) => {
      travailleur.terminate();
      if ('hex' in data) resoudre(data.hex);
      else rejeter(new Error(data.erreur));
    };
    // The file could not be loaded or run: the hash fails with the browser's reason.
    travailleur.onerror = (e) => {
      e.preventDefault();
      travailleur.terminate();
      rejeter(new Error(`Le calcul sécurisé s'est arrêté${e.message ? ` : ${e.message}` : '.'}`));
    };
    travailleur.postMessage(demande);
  });
}

// ---- Random values ------------------------------------------------------------------

/** `octets` bytes from the browser's secure random source, two lower-case hexadecimal digits each. */
export function nouveauSelHex(octets = OCTETS_SEL): string {
  return bytesToHex(crypto.getRandomValues(new Uint8Array(octets)));
}

/** A random version 4 UUID in its textual form, also where `crypto.randomUUID` is missing (plain http). */
export function nouvelUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const octets = crypto.getRandomValues(new Uint8Array(16));
  octets[6] = (octets[6] & 0x0f) | 0x40; // version 4
  octets[8] = (octets[8] & 0x3f) | 0x80; // variant 10xx
  const h = bytesToHex(octets);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}
