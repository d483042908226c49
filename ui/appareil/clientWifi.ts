// A collaborator's exchanges with the master device's LAN server, from the
// page the server itself served (same origin, plain http on the Wi-Fi): server
// information, join, salt, sign-in, snapshot (with its ETag, so that an idle
// phone downloads nothing), changes and sign-out; and the decision to run as a
// collaborator's device at all.
import { identifiantCanonique } from '../../security/connexion';
import { modules } from '../../core/catalogue';
import type { Compte, FicheModule } from '../hote/donnees';
import type { ChangementWifi, IssueEnvoi, TablesMiroir } from './fileAttente';

export const cleJeton = 'zumrel-wifi-secondary-token';

export interface InfoServeur {
  mode_principal: boolean;
  app_nom: string;
  app_version: string;
  structure_nom: string;
  revision: number;
}

export interface Instantane {
  revision: number;
  structure: Record<string, unknown>;
  compte: Compte;
  tables: TablesMiroir;
  tombstones: unknown[];
}

export type ReponseInstantane =
  | { type: 'donnees'; instantane: Instantane; etiquette: string | null }
  | { type: 'inchange' }
  | { type: 'revoque'; message: string }
  | { type: 'horsLigne'; message: string };

/** One change of the master device's feed, in the order it was written there. */
export type ChangementRecu =
  | { table: string; type: 'upsert'; record: FicheModule }
  | { table: string; type: 'delete'; id: string };

export type ReponseChangements =
  | { type: 'changements'; revision: number; changements: ChangementRecu[]; compte?: Compte; structure?: Record<string, unknown> }
  /** The master device cannot say what changed from this phone's version: the whole snapshot. */
  | { type: 'instantaneRequis' }
  | { type: 'revoque'; message: string }
  | { type: 'horsLigne'; message: string };

/** How long a request of the feed may wait on the master device for something to change. */
export const attenteChangementsS = 25;

const tablesConnues = new Set(modules.map((m) => m.table));
const estObjet = (valeur: unknown): valeur is Record<string, unknown> => !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);

// The feed's answer checked at the door: a change of an unknown table or without its record's
// identifier makes the whole answer unusable, and the phone then takes the snapshot.
export function lireChangementsRecus(corps: Record<string, unknown>): ReponseChangements {
  if (corps.instantane_requis === true) return { type: 'instantaneRequis' };
  const { revision, changements, compte, structure } = corps;
  if (typeof revision !== 'number' || !Number.isSafeInteger(revision) || revision < 0 || !Array.isArray(changements)) {
    return { type: 'instantaneRequis' };
  }
  const lus: ChangementRecu[] = [];
  for (const c of changements as unknown[]) {
    if (!estObjet(c) || typeof c.table !== 'string' || !tablesConnues.has(c.table)) return { type: 'instantaneRequis' };
    if (c.type === 'upsert' && estObjet(c.record) && typeof c.record.id === 'string' && c.record.id) {
      lus.push({ table: c.table, type: 'upsert', record: c.record as unknown as FicheModule });
    } else if (c.type === 'delete' && typeof c.id === 'string' && c.id) {
      lus.push({ table: c.table, type: 'delete', id: c.id });
    } else {
      return { type: 'instantaneRequis' };
    }
  }
  return {
    type: 'changements', revision, changements: lus,
    ...(estObjet(compte) ? { compte: compte as unknown as Compte } : {}),
    ...(estObjet(structure) ? { structure } : {}),
  };
}

export const messagesClientWifi = {
  reseau: 'Réseau Wi-Fi temporairement inaccessible.',
  sessionExpiree: 'Session expirée ou révoquée par le Propriétaire.',
  revoqueeEnvoi: 'Session révoquée ou expirée.',
  refuse: 'Action refusée pour votre rôle.',
  conflit: 'Conflit de version.',
  horsLigne: 'Hors ligne : opération mise en attente de synchronisation.',
  refuseMaitre: 'Action refusée par l\'appareil maître.',
} as const;

// The device as the owner will see it in the list of connected devices.
export function libelleAppareil(agent: string): string {
  const texte = agent.toLowerCase();
  if (texte.includes('android')) return 'Téléphone / Tablette Android';
  if (texte.includes('iphone') || texte.includes('ipad') || texte.includes('ios')) return 'iPhone / iPad';
  if (texte.includes('windows')) return 'Ordinateur Windows';
  if (texte.includes('mac')) return 'Ordinateur Mac';
  return 'Navigateur collaborateur';
}

interface Reponse {
  statut: number;
  corps: Record<string, unknown> | null;
  entetes: Headers | null;
}

/** How requests leave: the browser's fetch, or a test's own, relative to an origin. */
export type Recuperer = (adresse: string, init?: RequestInit) => Promise<Pick<Response, 'status' | 'headers' | 'text'>>;

// One request; a network failure is a null status. Never from the browser's cache.
function demandeur(origine: string, recuperer: Recuperer) {
  return async (chemin: string, init: RequestInit = {}): Promise<Reponse | null> => {
    try {
      const reponse = await recuperer(origine + chemin, { cache: 'no-store', ...init, headers: { Accept: 'application/json', ...init.headers } });
      const texte = await reponse.text();
      let corps: Record<string, unknown> | null = null;
      try {
        const lu: unknown = texte ? JSON.parse(texte) : null;
        corps = lu && typeof lu === 'object' ? (lu as Record<string, unknown>) : null;
      } catch {
        corps = null;
      }
      return { statut: reponse.status, corps, entetes: reponse.headers };
    } catch {
      return null;
    }
  };
}

const posteur = (demander: ReturnType<typeof demandeur>) => (chemin: string, corps: unknown, jeton = '') =>
  demander(chemin, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...(jeton ? { Authorization: `Bearer ${jeton}` } : {}) },
    body: JSON.stringify(corps),
  });

const demander = demandeur('', (adresse, init) => fetch(adresse, init));
const poster = posteur(demander);

const erreurDe = (r: Reponse | null, defaut: string) => (typeof r?.corps?.erreur === 'string' && r.corps.erreur) || defaut;
const texteDe = (valeur: unknown) => (typeof valeur === 'string' ? valeur : '');

export async function lireInfoServeur(): Promise<{ statut: number | null; type: string; info: InfoServeur | null }> {
  try {
    const reponse = await fetch('/api/wifi/info', { cache: 'no-store', headers: { Accept: 'application/json' } });
    const type = reponse.headers.get('Content-Type') ?? '';
    const info = type.includes('application/json') ? ((await reponse.json()) as InfoServeur) : null;
    return { statut: reponse.status, type, info };
  } catch {
    return { statut: null, type: '', info: null };
  }
}

export async function rejoindre(code: string, appareil: string) {
  return poster('/api/wifi/rejoindre', { code: code.trim(), device_label: appareil });
}

export async function lireSel(identifiant: string) {
  return demander(`/api/wifi/salt?identifiant=${encodeURIComponent(identifiantCanonique(identifiant))}`);
}

export async function seConnecter(corps: Record<string, string>) {
  return poster('/api/wifi/login', corps);
}

/** What a signed-in phone asks of the master device. */
export interface TransportWifi {
  lireInstantane(jeton: string, etiquette: string | null): Promise<ReponseInstantane>;
  /** What changed after `depuis`, waiting up to `attendreS` seconds for it; `arret` abandons the wait. */
  lireChangements(jeton: string, depuis: number, attendreS: number, arret?: AbortSignal): Promise<ReponseChangements>;
  envoyerChangement(jeton: string, changement: ChangementWifi, forcer?: boolean): Promise<IssueEnvoi>;
  /** Who wrote a record last and when (ISO); empty texts when the master device cannot say. */
  lireDerniereModification(jeton: string, table: string, id: string): Promise<{ utilisateur: string; horodatage: string }>;
  seDeconnecter(jeton: string): Promise<void>;
}

export function transportWifi(origine = '', recuperer: Recuperer = (adresse, init) => fetch(adresse, init)): TransportWifi {
  const demander = demandeur(origine, recuperer);
  const poster = posteur(demander);
  return {
    async lireInstantane(jeton, etiquette) {
      const reponse = await demander('/api/wifi/snapshot', {
        headers: { Authorization: `Bearer ${jeton}`, ...(etiquette ? { 'If-None-Match': etiquette } : {}) },
      });
      if (!reponse) return { type: 'horsLigne', message: messagesClientWifi.reseau };
      if (reponse.statut === 304) return { type: 'inchange' };
      if (reponse.statut === 401 || reponse.statut === 403) {
        return { type: 'revoque', message: erreurDe(reponse, messagesClientWifi.sessionExpiree) };
      }
      if (reponse.corps?.ok !== true) return { type: 'horsLigne', message: erreurDe(reponse, messagesClientWifi.reseau) };
      return { type: 'donnees', instantane: reponse.corps as unknown as Instantane, etiquette: reponse.entetes?.get('ETag') ?? null };
    },

    async lireChangements(jeton, depuis, attendreS, arret) {
      // A Wi-Fi gone silent leaves a request unanswered: given up a little after the wait asked for.
      // (Built by hand: older phones' browsers lack AbortSignal.timeout and AbortSignal.any.)
      const abandon = new AbortController();
      const minuterie = setTimeout(() => abandon.abort(), (attendreS + 10) * 1000);
      const suivre = () => abandon.abort();
      arret?.addEventListener('abort', suivre);
      if (arret?.aborted) abandon.abort();
      const reponse = await demander(`/api/wifi/changes?since=${depuis}&attendre=${attendreS}`, {
        headers: { Authorization: `Bearer ${jeton}` }, signal: abandon.signal,
      }).finally(() => {
        clearTimeout(minuterie);
        arret?.removeEventListener('abort', suivre);
      });
      if (!reponse) return { type: 'horsLigne', message: messagesClientWifi.reseau };
      if (reponse.statut === 401 || reponse.statut === 403) {
        return { type: 'revoque', message: erreurDe(reponse, messagesClientWifi.sessionExpiree) };
      }
      if (reponse.corps?.ok !== true) return { type: 'horsLigne', message: erreurDe(reponse, messagesClientWifi.reseau) };
      return lireChangementsRecus(reponse.corps);
    },

    async envoyerChangement(jeton, changement, forcer = false) {
      // The author is this device's own bookkeeping.
      const { auteur: _auteur, ...envoi } = changement;
      const reponse = await poster('/api/wifi/mutate', { ...envoi, force: forcer }, jeton);
      if (!reponse) return { type: 'horsLigne' };
      if (reponse.statut === 401) return { type: 'revoque', message: erreurDe(reponse, messagesClientWifi.revoqueeEnvoi) };
      if (reponse.statut === 403) return { type: 'refuse', message: erreurDe(reponse, messagesClientWifi.refuse) };
      if (reponse.statut === 409 && reponse.corps?.current) {
        return {
          type: 'conflit', current: reponse.corps.current as FicheModule, message: erreurDe(reponse, messagesClientWifi.conflit),
          modifiePar: texteDe(reponse.corps.modifie_par), modifieA: texteDe(reponse.corps.modifie_a),
        };
      }
      if (reponse.corps?.ok === true) {
        return reponse.corps.idempotent === true ? { type: 'idempotent' } : { type: 'accepte', record: reponse.corps.record as FicheModule | undefined };
      }
      // The server answers, but not with its JSON (a proxy, a restart in progress): tried again later.
      if (reponse.statut >= 500 || !reponse.corps) return { type: 'horsLigne' };
      return { type: 'refuse', message: erreurDe(reponse, messagesClientWifi.refuseMaitre) };
    },

    async lireDerniereModification(jeton, table, id) {
      const requete = new URLSearchParams({ table, id });
      const reponse = await demander(`/api/wifi/derniere-modification?${requete}`, { headers: { Authorization: `Bearer ${jeton}` } });
      return { utilisateur: texteDe(reponse?.corps?.utilisateur), horodatage: texteDe(reponse?.corps?.horodatage) };
    },

    async seDeconnecter(jeton) {
      await poster('/api/wifi/logout', {}, jeton);
    },
  };
}

export interface DecisionSecondaire {
  secondaire: boolean;
  info: InfoServeur | null;
  codeInvitation: string;
}

const codeDe = (adresse: URL) => (adresse.searchParams.get('invite') ?? '').trim();
const indiceInvitation = (adresse: URL) => adresse.pathname.includes('/rejoindre-equipe') || codeDe(adresse) !== '';

// Without the join path or a code, the desktop host and a page without the master device's
// marker are never a collaborator's device: no need to ask any server.
export function modeSecondairePossible(adresse: URL, marqueur: boolean, dansLHote: boolean): boolean {
  return indiceInvitation(adresse) || (marqueur && !dansLHote);
}

// Whether this page runs as a collaborator's device: loaded from a master device (the start
// page's marker, or the join path or an invitation code) and told so by the server.
export async function deciderModeSecondaire(adresse: URL, marqueur: boolean, dansLHote: boolean): Promise<DecisionSecondaire> {
  const codeInvitation = codeDe(adresse);
  const indice = indiceInvitation(adresse);
  const non = { secondaire: false, info: null, codeInvitation };
  if (!modeSecondairePossible(adresse, marqueur, dansLHote)) return non;
  const { statut, type, info } = await lireInfoServeur();
  if (statut !== null && (statut < 200 || statut >= 300)) return { ...non, secondaire: indice };
  if (statut !== null && !type.includes('application/json')) return non;
  if (info?.mode_principal === true) return { secondaire: true, info, codeInvitation };
  return { ...non, secondaire: indice };
}
