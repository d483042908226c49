// A collaborator's session on a phone: the token kept for the tab, the account
// and identity received, the mirrored tables with the queued changes laid over
// them, the online flag, and the replay of the queue every 4 s. Every send goes
// through one chain, so that changes leave in the order they were made. The
// module screens reach it through the same data access as the owner's window.
//
// The tables are downloaded whole once; then one request of the master device's
// changes feed stays open while the phone is online, and what it brings is laid
// into the copy record by record, as are the answers to the phone's own changes.
// When that request fails, the 4 s cycle asks the feed instead until it works again.
//
// The offline queue belongs to the accounts that made its changes: only the
// signed-in account's are laid over the tables and sent; another account's wait
// on this browser for their author's next sign-in.
import { lireStructure, type Structure } from '../../exchange/identite';
import { nouvelUuid } from '../../security/empreinte';
import { modules } from '../../core/catalogue';
import {
  attenteChangementsS, cleJeton, transportWifi, type ChangementRecu, type DecisionSecondaire, type Instantane,
  type ReponseChangements, type TransportWifi,
} from './clientWifi';
import { appliquerAuMiroir } from './miroir';
import { messageConflitEcriture, versionDe, type AccesDonnees, type Compte, type ConflitSync, type FicheModule, type IssueEcriture } from '../hote/donnees';
import { aujourdhui } from '../../core/dates';
import {
  corrigerLocalement, enregistrerFicheFormation, lireFichesFormation, lireResultatsLocaux, supprimerFichesFormation,
} from '../formation/formationLocale';
import { evenementDonneesDistantes, type DetailDonneesDistantes } from '../hote/hote';
import { veilleCollaborateur } from '../coquille/veille';
import {
  ajouterAFile, cleFiche, ecrireFile, estAuteur, ficheLocale, issueDe, lireFile, rejouerFile, superposer,
  type BilanRejeu, type ChangementWifi, type IssueConflit, type IssueEnvoi, type TablesMiroir,
} from './fileAttente';

export const periodeRejeuMs = 4000;

export const messagesSessionWifi = {
  revoquee: 'Votre session a été révoquée ou a expiré.',
  revoqueeEnvoi: 'Session révoquée ou expirée par le Propriétaire.',
  inactive: 'Session Wi-Fi non active.',
  horsLigne: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  refuse: 'Action refusée par l\'appareil maître.',
  indisponible: 'Fonction réservée à l\'appareil maître.',
} as const;

// What the record write tells the form on a phone.
export const messagesEcritureWifi = {
  conflit: messageConflitEcriture,
  horsLigne: 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
  refuse: 'Enregistrement refusé par l\'appareil maître.',
} as const;

/** "2 opérations reçues par l'appareil maître." */
export function messageRecues(nombre: number): string {
  return nombre === 1 ? '1 opération reçue par l\'appareil maître.' : `${nombre} opérations reçues par l'appareil maître.`;
}

export interface EtatSessionWifi {
  compte: Compte | null;
  structure: Structure;
  tables: TablesMiroir;
  enLigne: boolean;
  /** Every queued change of this browser, whoever made it. */
  file: ChangementWifi[];
  messageRejoindre: string;
  /** When the phone last held the master device's data, in ms; null before the first answer. */
  aJourA: number | null;
  /** "Synchroniser" was pressed and its exchange is not over. */
  synchronisation: boolean;
  /** A line for the person about their queued work (empty: nothing to say). */
  annonce: string;
}

export interface ReponseCanal {
  ok: boolean;
  record?: FicheModule;
  message: string;
  horsLigne?: boolean;
  conflit?: boolean;
}

type Stockage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/** What the session reads and writes around it; a test gives its own. */
export interface EnvironnementSession {
  local: Stockage | null;
  session: Stockage | null;
  transport: TransportWifi;
  /** Where per-record and per-table change notices go (the page's window). */
  annoncer(detail: DetailDonneesDistantes): void;
}

function stockage(nom: 'sessionStorage' | 'localStorage'): Stockage | null {
  try {
    return globalThis[nom] ?? null;
  } catch {
    return null;
  }
}

export function environnementNavigateur(): EnvironnementSession {
  return {
    local: stockage('localStorage'),
    session: stockage('sessionStorage'),
    transport: transportWifi(),
    annoncer: (detail) => dispatchEvent(new CustomEvent(evenementDonneesDistantes, { detail })),
  };
}

// The account this browser signed in with last, and the invitation code it used: a used
// code's link then opens the direct sign-in with that identifier.
export const cleDernierAcces = 'zumrel-wifi-dernier-acces';

export interface DernierAcces {
  identifiant: string;
  code: string;
}

export function lireDernierAcces(local: Pick<Storage, 'getItem'> | null): DernierAcces | null {
  try {
    const lu: unknown = JSON.parse(local?.getItem(cleDernierAcces) ?? 'null');
    if (!lu || typeof lu !== 'object') return null;
    const { identifiant, code } = lu as Record<string, unknown>;
    return typeof identifiant === 'string' && identifiant ? { identifiant, code: typeof code === 'string' ? code : '' } : null;
  } catch {
    return null;
  }
}

export function ecrireDernierAcces(local: Pick<Storage, 'setItem'> | null, acces: DernierAcces): void {
  try {
    local?.setItem(cleDernierAcces, JSON.stringify(acces));
  } catch {
    // Only a convenience for the next sign-in.
  }
}

const tablesVides = (): TablesMiroir => Object.fromEntries(modules.map((m) => [m.table, []]));
// The operations this phone had accepted lately: their records, seen again in a snapshot, are not news.
const operationsRetenues = 500;

export class SessionWifi {
  readonly decision: DecisionSecondaire;
  private readonly env: EnvironnementSession;
  private etat: EtatSessionWifi;
  private jeton: string | null;
  private tablesServeur: TablesMiroir = tablesVides();
  private tablesRecues = false;
  private etiquette: string | null = null;
  /** The master device's data version the copy holds; null until the first snapshot. */
  private revision: number | null = null;
  /** The feed's waiting request, while one is open, and how to abandon it. */
  private veille: Promise<void> | null = null;
  private arretVeille: AbortController | null = null;
  private chaine: Promise<unknown> = Promise.resolve();
  private ecouteurs = new Set<() => void>();
  private surConflits: ((conflits: ConflitSync[]) => void) | null = null;
  private conflitsEnAttente: ConflitSync[] = [];
  private mesOperations = new Set<string>();
  private operationsResolution = new WeakMap<ConflitSync, string>();

  constructor(decision: DecisionSecondaire, env: EnvironnementSession = environnementNavigateur()) {
    this.decision = decision;
    this.env = env;
    this.jeton = env.session?.getItem(cleJeton) ?? null;
    this.etat = {
      compte: null, structure: lireStructure(null), tables: tablesVides(), enLigne: true, file: lireFile(env.local),
      messageRejoindre: '', aJourA: null, synchronisation: false, annonce: '',
    };
  }

  lire(): EtatSessionWifi {
    return this.etat;
  }

  ecouter(ecouteur: () => void): () => void {
    this.ecouteurs.add(ecouteur);
    return () => this.ecouteurs.delete(ecouteur);
  }

  // Where a change refused as a version conflict goes: the conflict dialog's queue. Conflicts met
  // before the workspace listens (the replay that follows a reload) wait for it.
  recevoirConflits(destination: (conflits: ConflitSync[]) => void): () => void {
    this.surConflits = destination;
    if (this.conflitsEnAttente.length > 0) destination(this.conflitsEnAttente.splice(0));
    return () => {
      if (this.surConflits === destination) this.surConflits = null;
    };
  }

  /** The queued changes of the signed-in account. */
  fileCourante(): ChangementWifi[] {
    const compte = this.etat.compte;
    return compte ? this.etat.file.filter((c) => estAuteur(c, compte.identifiant)) : [];
  }

  /** The `cleFiche` of every record the signed-in account's queue still has to send. */
  enAttente(): Set<string> {
    return new Set(this.fileCourante().map((c) => cleFiche(c.table, c.record?.id ?? c.id ?? '')));
  }

  oublierAnnonce(): void {
    if (this.etat.annonce) this.changer({ annonce: '' });
  }

  private changer(modification: Partial<EtatSessionWifi>) {
    this.etat = { ...this.etat, ...modification };
    if ('file' in modification || 'compte' in modification) {
      this.etat.tables = superposer(this.tablesServeur, this.fileCourante());
    }
    for (const ecouteur of this.ecouteurs) ecouteur();
  }

  private garderFile(file: ChangementWifi[]) {
    ecrireFile(this.env.local, file);
    this.changer({ file });
  }

  // One thing at a time on the network: sends, replays and refreshes never overlap.
  private enSuite<T>(travail: () => Promise<T>): Promise<T> {
    const suite = this.chaine.then(travail, travail);
    this.chaine = suite.catch(() => undefined);
    return suite;
  }

  // The records another device wrote since the last snapshot, one notice each (an open form or
  // sheet says so), then one per table so that the open screens read their table again.
  private annoncerChangements(avant: TablesMiroir, apres: TablesMiroir, premiere: boolean) {
    if (!premiere) {
      for (const m of modules) {
        const anciennes = new Map((avant[m.table] ?? []).map((f) => [f.id, f]));
        for (const fiche of apres[m.table] ?? []) {
          const ancienne = anciennes.get(fiche.id);
          anciennes.delete(fiche.id);
          if (!ancienne || versionDe(ancienne) === versionDe(fiche) || this.mesOperations.has(fiche.op_uuid)) continue;
          this.env.annoncer({ table: m.table, type: 'upsert', id: fiche.id, utilisateur: '' });
        }
        for (const id of anciennes.keys()) {
          if (!this.mesOperations.has(cleFiche(m.table, id))) this.env.annoncer({ table: m.table, type: 'delete', id, utilisateur: '' });
        }
      }
    }
    for (const m of modules) this.env.annoncer({ table: m.table, type: 'upsert', id: '', utilisateur: '' });
  }

  private retenir(operation: string) {
    this.mesOperations.add(operation);
    if (this.mesOperations.size > operationsRetenues) this.mesOperations.delete(this.mesOperations.values().next().value as string);
  }

  private prendre(instantane: Instantane, etiquette: string | null) {
    this.etiquette = etiquette;
    this.revision = Number.isSafeInteger(instantane.revision) && instantane.revision >= 0 ? instantane.revision : null;
    const tables = tablesVides();
    for (const m of modules) tables[m.table] = Array.isArray(instantane.tables?.[m.table]) ? instantane.tables[m.table] : [];
    const avant = this.tablesServeur;
    const premiere = !this.tablesRecues;
    this.tablesServeur = tables;
    this.tablesRecues = true;
    this.changer({
      enLigne: true,
      aJourA: Date.now(),
      compte: instantane.compte ?? this.etat.compte,
      structure: instantane.structure ? lireStructure(instantane.structure) : this.etat.structure,
    });
    this.annoncerChangements(avant, tables, premiere);
  }

  // Changes laid into the copy; those of other devices told to the screens, record by record.
  private poser(changements: readonly ChangementRecu[], modification: Partial<EtatSessionWifi> = {}) {
    const { tables, effectifs } = appliquerAuMiroir(this.tablesServeur, changements);
    this.tablesServeur = tables;
    this.changer({ compte: this.etat.compte, ...modification });
    for (const c of effectifs) {
      const id = c.type === 'upsert' ? c.record.id : c.id;
      if (this.mesOperations.has(c.type === 'upsert' ? c.record.op_uuid : cleFiche(c.table, id))) continue;
      this.env.annoncer({ table: c.table, type: c.type, id, utilisateur: '', ...(c.type === 'upsert' ? { record: c.record } : {}) });
    }
  }

  // One answer of the feed: false when the phone is no longer in touch with the master device.
  // `relire` takes the snapshot (through the chain, unless the caller is in it already).
  private async recevoir(reponse: ReponseChangements, relire: () => Promise<void>): Promise<boolean> {
    switch (reponse.type) {
      case 'revoque':
        this.terminer(reponse.message || messagesSessionWifi.revoquee);
        return false;
      case 'horsLigne':
        this.changer({ enLigne: false });
        return false;
      case 'instantaneRequis':
        await relire();
        return this.etat.enLigne && this.revision !== null;
      default:
        // An answer overtaken by a snapshot taken meanwhile brings nothing newer.
        if (this.revision !== null && reponse.revision < this.revision) return true;
        this.revision = reponse.revision;
        this.poser(reponse.changements, {
          enLigne: true, aJourA: Date.now(), ...(reponse.compte ? { compte: reponse.compte } : {}),
          ...(reponse.structure ? { structure: lireStructure(reponse.structure) } : {}),
        });
        return true;
    }
  }

  // Keeps one request of the feed open while the phone is online; it ends with the session, or
  // when the master device cannot be reached (the 4 s cycle then asks again).
  private veiller(): void {
    if (this.veille || !this.jeton || this.revision === null) return;
    const arret = new AbortController();
    this.arretVeille = arret;
    this.veille = (async () => {
      while (!arret.signal.aborted && this.jeton && this.revision !== null) {
        const reponse = await this.env.transport.lireChangements(this.jeton, this.revision, attenteChangementsS, arret.signal);
        if (arret.signal.aborted || !(await this.recevoir(reponse, () => this.enSuite(() => this.rafraichirMaintenant())))) break;
      }
    })().finally(() => {
      if (this.arretVeille === arret) {
        this.veille = null;
        this.arretVeille = null;
      }
    });
  }

  // The data read again: only what changed when the copy has a version, else the snapshot.
  // Runs in the chain.
  private async actualiser(): Promise<void> {
    if (!this.jeton) return;
    if (this.revision === null) {
      await this.rafraichirMaintenant();
    } else if (!this.veille) {
      await this.recevoir(await this.env.transport.lireChangements(this.jeton, this.revision, 0), () => this.rafraichirMaintenant());
    }
    if (this.etat.enLigne) this.veiller();
  }

  // Back to the join screen with this message; the queue stays for its authors' next sign-in.
  terminer(message: string): void {
    this.arretVeille?.abort();
    this.veille = null;
    this.arretVeille = null;
    this.revision = null;
    this.jeton = null;
    this.etiquette = null;
    try {
      this.env.session?.removeItem(cleJeton);
    } catch {
      // Nothing to forget.
    }
    this.tablesServeur = tablesVides();
    this.tablesRecues = false;
    this.changer({ compte: null, messageRejoindre: message, annonce: '', synchronisation: false });
  }

  // A reload in the same tab: the stored token, if the master device still accepts it.
  async reprendre(): Promise<void> {
    if (!this.jeton) return;
    const reponse = await this.env.transport.lireInstantane(this.jeton, null);
    if (reponse.type === 'donnees' && reponse.instantane.compte) {
      this.prendre(reponse.instantane, reponse.etiquette);
      void this.rejouer();
      return;
    }
    this.terminer(reponse.type === 'revoque' || reponse.type === 'horsLigne' ? reponse.message : '');
  }

  // A sign-in accepted: the token kept for this tab, then the data.
  async ouvrir(jeton: string, compte: Compte, structure: unknown): Promise<void> {
    this.jeton = jeton;
    try {
      this.env.session?.setItem(cleJeton, jeton);
    } catch {
      // Kept in memory only: a reload will ask for a new sign-in.
    }
    this.changer({ compte, structure: lireStructure(structure), messageRejoindre: '' });
    await this.rejouer();
  }

  private async rafraichirMaintenant(): Promise<void> {
    if (!this.jeton) return;
    const reponse = await this.env.transport.lireInstantane(this.jeton, this.etiquette);
    if (reponse.type === 'revoque') this.terminer(reponse.message || messagesSessionWifi.revoquee);
    else if (reponse.type === 'horsLigne') this.changer({ enLigne: false });
    else if (reponse.type === 'inchange') this.changer({ enLigne: true, aJourA: Date.now() });
    else this.prendre(reponse.instantane, reponse.etiquette);
  }

  private envoyer = async (changement: ChangementWifi, forcer = false): Promise<IssueEnvoi> => {
    if (!this.jeton) return { type: 'revoque', message: messagesSessionWifi.inactive };
    const issue = await this.env.transport.envoyerChangement(this.jeton, changement, forcer);
    if (issue.type === 'accepte' || issue.type === 'idempotent') {
      this.retenir(changement.type === 'delete' ? cleFiche(changement.table, changement.id ?? '') : changement.op_uuid);
    }
    // The copy takes what the master device now holds, without reading its tables again.
    const stockee = issue.type === 'accepte' ? issue.record ?? changement.record : issue.type === 'idempotent' ? changement.record
      : issue.type === 'conflit' ? issue.current : undefined;
    if (changement.type === 'delete' && (issue.type === 'accepte' || issue.type === 'idempotent') && changement.id) {
      this.poser([{ table: changement.table, type: 'delete', id: changement.id }]);
    } else if (stockee && typeof stockee.id === 'string') {
      this.poser([{ table: changement.table, type: 'upsert', record: stockee }]);
    }
    return issue;
  };

  private conflitDe(changement: ChangementWifi, issue: IssueConflit): ConflitSync | null {
    if (!changement.record) return null;
    return {
      id: changement.record.id, table: changement.table, local: changement.record, distant: issue.current, source: 'wifi',
      ...(issue.modifiePar ? { modifiePar: issue.modifiePar } : {}), ...(issue.modifieA ? { modifieA: issue.modifieA } : {}),
    };
  }

  private conflit = (changement: ChangementWifi, issue: IssueConflit) => {
    const entree = this.conflitDe(changement, issue);
    if (!entree) return;
    if (this.surConflits) this.surConflits([entree]);
    else this.conflitsEnAttente.push(entree);
  };

  // The signed-in account's changes sent in order (with a new one last); the others keep their
  // place. Waiting changes that reach the master device are announced.
  private async envoyerMienne(nouvelle?: ChangementWifi): Promise<BilanRejeu> {
    const file = nouvelle ? ajouterAFile(this.etat.file, nouvelle) : this.etat.file;
    const compte = this.etat.compte;
    const mienne = compte ? file.filter((c) => estAuteur(c, compte.identifiant)) : [];
    const bilan = await rejouerFile(mienne, this.envoyer, this.conflit);
    const restantes = new Set(bilan.reste.map((c) => c.op_uuid));
    const envoyees = new Set(mienne.map((c) => c.op_uuid));
    this.garderFile(file.filter((c) => !envoyees.has(c.op_uuid) || restantes.has(c.op_uuid)));
    const recues = mienne.filter((c) => c !== nouvelle && ['accepte', 'idempotent'].includes(bilan.issues.get(c.op_uuid)?.type ?? '')).length;
    if (recues > 0) this.changer({ annonce: messageRecues(recues) });
    return bilan;
  }

  // The queue sent in order (or, when empty, the data read again): every 4 s and on "Synchroniser".
  rejouer(): Promise<void> {
    return this.enSuite(async () => {
      if (!this.jeton || !this.etat.compte) return;
      const mienne = this.fileCourante();
      if (mienne.length === 0) {
        await this.actualiser();
        return;
      }
      const bilan = await this.envoyerMienne();
      if (bilan.revoque !== undefined) this.terminer(bilan.revoque || messagesSessionWifi.revoquee);
      else if (bilan.horsLigne) this.changer({ enLigne: false });
      else await this.actualiser();
    });
  }

  // "Synchroniser": the same exchange, with the button saying that it works.
  async synchroniser(): Promise<void> {
    this.changer({ synchronisation: true });
    try {
      await this.rejouer();
    } finally {
      if (this.etat.synchronisation) this.changer({ synchronisation: false });
    }
  }

  // The module screens' channel: one change, answered as the screens expect.
  soumettre(demande: Omit<ChangementWifi, 'op_uuid' | 'cree_le' | 'auteur'>, operation = nouvelUuid()): Promise<ReponseCanal> {
    return this.enSuite(async () => {
      const compte = this.etat.compte;
      if (!this.jeton || !compte) return { ok: false, message: messagesSessionWifi.inactive };
      const changement: ChangementWifi = {
        ...demande, op_uuid: operation, cree_le: new Date().toISOString(), auteur: compte.identifiant.toLowerCase(),
      };
      const issue = issueDe(await this.envoyerMienne(changement), changement);
      switch (issue.type) {
        case 'revoque':
          this.terminer(issue.message || messagesSessionWifi.revoqueeEnvoi);
          return { ok: false, message: issue.message };
        case 'horsLigne':
          this.changer({ enLigne: false });
          return { ok: true, horsLigne: true, record: changement.record, message: messagesSessionWifi.horsLigne };
        case 'conflit':
          // The copy holds the master's version from now on, as the dialog shows.
          return { ok: false, conflit: true, message: messagesSessionWifi.conflit };
        case 'refuse':
          return { ok: false, message: issue.message || messagesSessionWifi.refuse };
        default:
          // Laid into the copy from the answer; the feed brings the rest.
          if (this.etat.enLigne) this.veiller();
          return { ok: true, record: (issue.type === 'accepte' && issue.record) || changement.record, message: '' };
      }
    });
  }

  // A "wifi" conflict settled. "local": this phone's version sent over the master's version
  // that the dialog showed; when the record moved on again meanwhile, the answer is the new
  // conflict to show instead. Either way the data is read again.
  resoudreConflit(conflit: ConflitSync, choix: 'local' | 'distant'): Promise<ConflitSync | null> {
    return this.enSuite(async () => {
      if (choix === 'local') {
        // The same identifier at each try: after an answer lost, a retry is told it was applied.
        const operation = this.operationsResolution.get(conflit) ?? nouvelUuid();
        this.operationsResolution.set(conflit, operation);
        const envoi: ChangementWifi = {
          op_uuid: operation, type: 'upsert', table: conflit.table, record: { ...conflit.local, op_uuid: operation },
          base_version: versionDe(conflit.distant), cree_le: new Date().toISOString(),
        };
        const issue = await this.envoyer(envoi);
        if (issue.type === 'horsLigne') throw new Error(messagesSessionWifi.horsLigne);
        if (issue.type === 'revoque' || issue.type === 'refuse') throw new Error(issue.message);
        if (issue.type === 'conflit') return { ...conflit, distant: issue.current, modifiePar: issue.modifiePar, modifieA: issue.modifieA };
      }
      // The record's changes queued when the conflict arose left the queue with it. Any queued
      // since were made on what the person saw afterwards: they stay, and are judged in turn.
      // The copy took the answer; the rest comes with the feed.
      await this.actualiser();
      return null;
    });
  }

  async deconnecter(message: string = veilleCollaborateur.raisonManuelle): Promise<void> {
    const jeton = this.jeton;
    this.terminer(message);
    if (jeton) await this.env.transport.seDeconnecter(jeton).catch(() => undefined);
  }

  // The record write of the module screens, on this device: the record built locally one
  // version above where the person started, sent with that starting version.
  private async ecrireFiche(
    table: string, valeurs: Record<string, unknown>, versionDepart: number | null,
  ): Promise<IssueEcriture> {
    const operation = nouvelUuid();
    const avant = typeof valeurs.id === 'string' ? this.etat.tables[table]?.find((f) => f.id === valeurs.id) : undefined;
    const record = ficheLocale(valeurs, avant, versionDepart, operation, nouvelUuid(), new Date());
    const reponse = await this.soumettre({ type: 'upsert', table, record, base_version: versionDepart ?? 0 }, operation);
    if (reponse.conflit) return { ok: false, conflit: true, message: messagesEcritureWifi.conflit };
    if (!reponse.ok) return { ok: false, message: reponse.message || messagesEcritureWifi.refuse };
    if (reponse.horsLigne) return { ok: true, fiche: record, message: messagesEcritureWifi.horsLigne };
    return { ok: true, fiche: reponse.record ?? record };
  }

  // The data access the screens use on this device: the mirrored tables and the channel.
  accesDonnees(base: AccesDonnees): AccesDonnees {
    const fiches = (table: string) => this.etat.tables[table] ?? [];
    const indisponible = async (): Promise<never> => {
      throw new Error(messagesSessionWifi.indisponible);
    };
    // Training stays on this device: its practice records and marks in the browser's storage.
    const local = this.env.local;
    const apprenant = () => this.etat.compte?.nom_complet || this.etat.compte?.identifiant || '';
    const ecrireEntrainement = (table: string, valeurs: Record<string, unknown>) => enregistrerFicheFormation(
      local, table, valeurs, typeof valeurs.id === 'string' && valeurs.id ? valeurs.id : nouvelUuid(), nouvelUuid(), new Date(),
    );
    const ecrireFiche = async (
      table: string, valeurs: Record<string, unknown>, formation: boolean, versionDepart: number | null,
    ): Promise<IssueEcriture> => (formation ? { ok: true, fiche: ecrireEntrainement(table, valeurs) } : this.ecrireFiche(table, valeurs, versionDepart));
    // Without a form, an edit starts from the version shown now.
    const enregistrerFiche = async (table: string, valeurs: Record<string, unknown>, formation: boolean) => {
      const avant = typeof valeurs.id === 'string' ? fiches(table).find((f) => f.id === valeurs.id) : undefined;
      const issue = await ecrireFiche(table, valeurs, formation, avant ? versionDe(avant) : null);
      if (!issue.ok || !issue.fiche) throw new Error(issue.message);
      return issue.fiche;
    };
    return {
      ...base,
      lireTableModule: async (table) => [...fiches(table), ...lireFichesFormation(local, table)],
      ecrireFiche,
      enregistrerFiche,
      importerFiches: async (table, lignes, formation) => {
        const stockees: FicheModule[] = [];
        for (const ligne of lignes) stockees.push(await enregistrerFiche(table, { ...ligne, id: undefined }, formation));
        return stockees;
      },
      supprimerFiches: async (table, ids) => {
        for (const id of supprimerFichesFormation(local, table, ids)) {
          const reponse = await this.soumettre({ type: 'delete', table, id });
          if (!reponse.ok) throw new Error(reponse.message);
        }
        return ids.length;
      },
      compterFiches: async () => Object.fromEntries(
        modules.map((m) => [m.id, fiches(m.table).filter((f) => f.est_formation !== true).length]),
      ),
      lireParametre: async (cle) => (cle === 'structure' ? this.etat.structure : null),
      lireMeta: async () => null,
      lireComptes: async () => (this.etat.compte ? [this.etat.compte] : []),
      resoudreConflit: (conflit, choix) => this.resoudreConflit(conflit, choix),
      derniereModification: async (table, id) =>
        (this.jeton ? this.env.transport.lireDerniereModification(this.jeton, table, id) : { utilisateur: '', horodatage: '' }),
      // No journal on this device: documents print without its chain.
      lireTeteJournal: async () => null,
      identifiantAppareil: async () => '',
      genererExemples: indisponible,
      effacerExemples: indisponible,
      ajouterJournal: indisponible,
      lireResultatsFormation: async () => lireResultatsLocaux(local, apprenant()),
      corrigerEvaluation: async (moduleId, reponses) =>
        corrigerLocalement(local, apprenant(), moduleId, reponses, aujourdhui(new Date()), Date.now()),
    };
  }
}
