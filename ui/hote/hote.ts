// Where the interface runs, and the one way to call the desktop host.
//
// Inside the desktop host the page has window.__ZUMREL_HOST__ (injected by the
// host before any script runs); the mobile edition would expose its own bridge;
// a plain browser (a collaborator's device) has neither.
import type { FicheModule } from './donnees';

export type Plateforme = 'windows' | 'android' | 'web';

// The host's entry point sends only what JSON carries (objects, arrays, texts,
// finite numbers, booleans, null), at most 64 levels deep and without cycles;
// anything else is refused at once with a French message.
export interface PontHote {
  invoke(commande: string, args?: Record<string, unknown>): Promise<string | null>;
}

declare global {
  interface Window {
    __ZUMREL_HOST__?: PontHote;
    __ZUMREL_ANDROID__?: unknown;
  }
}

type PorteeGlobale = Pick<Window, '__ZUMREL_HOST__' | '__ZUMREL_ANDROID__'>;

function portee(): PorteeGlobale {
  return globalThis as unknown as PorteeGlobale;
}

export function pontHote(p: PorteeGlobale = portee()): PontHote | undefined {
  const pont = p.__ZUMREL_HOST__;
  return pont && typeof pont.invoke === 'function' ? pont : undefined;
}

export function detecterPlateforme(p: PorteeGlobale = portee()): Plateforme {
  if (pontHote(p)) return 'windows';
  if (p.__ZUMREL_ANDROID__) return 'android';
  return 'web';
}

export function supportNatif(p: PorteeGlobale = portee()): boolean {
  return detecterPlateforme(p) !== 'web';
}

// The French sentence of a failure: the host's rejections and thrown Errors
// carry it as their message.
export function messageErreur(raison: unknown): string {
  if (typeof raison === 'string') return raison;
  if (raison instanceof Error) return raison.message;
  return String(raison);
}

export async function invoquer(commande: string, args: Record<string, unknown> = {}): Promise<string | null> {
  const pont = pontHote();
  if (!pont) throw new Error('Fonction disponible uniquement dans l\'application installée.');
  try {
    return await pont.invoke(commande, args);
  } catch (raison) {
    throw new Error(messageErreur(raison));
  }
}

/**
 * Hands a piece of a file to the host under the token it drew: a POST to the application's own
 * scheme, with a text body (a Blob body brings WebKitGTK down, and text is read several times
 * faster than bytes). Rejects with the host's French message.
 */
export async function envoyerMorceau(jeton: string, morceau: string): Promise<void> {
  const reponse = await fetch(new URL(`/televersement/${jeton}`, location.href).href, { method: 'POST', body: morceau });
  if (!reponse.ok) throw new Error(await reponse.text());
}

// Events sent by the host arrive as CustomEvents on window.
export const evenementVisibilite = 'zumrel-visibilite';
export interface DetailVisibilite {
  visible: boolean;
}

// A collaborator's change accepted by the LAN server, written in the database already. An
// upsert carries the record as stored, so that the open screens change that row only; without
// it (an empty `id`: the whole table may have changed) they read the table again.
export const evenementDonneesDistantes = 'zumrel-donnees-distantes';
export interface DetailDonneesDistantes {
  table: string;
  type: 'upsert' | 'delete';
  id: string;
  utilisateur: string;
  record?: FicheModule;
}

// A conflict settled in the dialog: the module screen of its table shows what is now stored.
export const evenementConflitResolu = 'zumrel-conflit-resolu';
export interface DetailConflitResolu {
  table: string;
  id: string;
  choix: 'local' | 'distant';
}

// Calls `action` once after a burst of collaborators' changes (only those of `table`, when
// given), with the burst's changes in order, so that 100 changes in a second are taken at once.
// The function that stops listening.
export function ecouterDonneesDistantes(
  action: (changements: DetailDonneesDistantes[]) => void, table?: string, delaiMs = 300,
): () => void {
  let minuterie: ReturnType<typeof setTimeout> | null = null;
  let rafale: DetailDonneesDistantes[] = [];
  const surEvenement = (e: Event) => {
    const detail = (e as CustomEvent<DetailDonneesDistantes | undefined>).detail;
    if (table !== undefined && detail?.table !== table) return;
    rafale.push(detail ?? { table: table ?? '', type: 'upsert', id: '', utilisateur: '' });
    minuterie ??= setTimeout(() => {
      minuterie = null;
      const changements = rafale;
      rafale = [];
      action(changements);
    }, delaiMs);
  };
  addEventListener(evenementDonneesDistantes, surEvenement);
  return () => {
    removeEventListener(evenementDonneesDistantes, surEvenement);
    if (minuterie !== null) clearTimeout(minuterie);
  };
}
