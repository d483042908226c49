// A collaborator's session on a phone: the token kept for the tab, the account
// and identity received, the mirrored tables with the queued changes laid over
// them, the online flag, and the replay of the queue every 4 s. Every send goes
// through one chain, so that changes leave in the order they were made. The
// module screens reach it through the same data access as the owner's window.
import { lireStructure, type Structure } from '../exchange/identite';
import { nouvelUuid } from '../security/empreinte';
import { modules } from '../core/catalogue';
import {
  envoyerChangement, lireInstantane, seDeconnecter, cleJeton, type DecisionSecondaire, type Instantane,
} from './clientWifi';
import type { AccesDonnees, Compte, ConflitSync, FicheModule } from './donnees';
import { aujourdhui } from '../core/dates';
import {
  corrigerLocalement, enregistrerFicheFormation, lireFichesFormation, lireResultatsLocaux, supprimerFichesFormation,
} from './formationLocale';
import { evenementDonneesDistantes } from './hote';
import { veilleCollaborateur } from './veille';
import {
  ecrireFile, lireFile, rejouerFile, soumettre, superposer, type ChangementWifi, type IssueEnvoi, type TablesMiroir,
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

export interface EtatSessionWifi {
  compte: Compte | null;
  structure: Structure;
  tables: TablesMiroir;
  enLigne: boolean;
  file: ChangementWifi[];
  messageRejoindre: string;
}

export interface ReponseCanal {
  ok: boolean;
  record?: FicheModule;
  message: string;
  horsLigne?: boolean;
  conflit?: boolean;
}

function stockage(nom: 'sessionStorage' | 'localStorage'): Storage | null {
  try {
    return globalThis[nom] ?? null;
  } catch {
    return null;
  }
}

const tablesVides = (): TablesMiroir => Object.fromEntries(modules.map((m) => [m.table, []]));

export class SessionWifi {
  readonly decision: DecisionSecondaire;
  private etat: EtatSessionWifi;
  private jeton: string | null;
  private tablesServeur: TablesMiroir = tablesVides();
  private etiquette: string | null = null;
  private chaine: Promise<unknown> = Promise.resolve();
  private ecouteurs = new Set<() => void>();
  private surConflits: (conflits: ConflitSync[]) => void = () => {};

  constructor(decision: DecisionSecondaire) {
    this.decision = decision;
    this.jeton = stockage('sessionStorage')?.getItem(cleJeton) ?? null;
    const file = lireFile(stockage('localStorage'));
    this.etat = {
      compte: null, structure: lireStructure(null), tables: superposer(tablesVides(), file), enLigne: true, file, messageRejoindre: '',
    };
  }

  lire(): EtatSessionWifi {
    return this.etat;
  }

  ecouter(ecouteur: () => void): () => void {
    this.ecouteurs.add(ecouteur);
    return () => this.ecouteurs.delete(ecouteur);
  }

  // Where a change refused as a version conflict goes: the conflict dialog's queue.
  recevoirConflits(destination: (conflits: ConflitSync[]) => void): void {
    this.surConflits = destination;
  }

  private changer(modification: Partial<EtatSessionWifi>) {
    this.etat = { ...this.etat, ...modification };
    for (const ecouteur of this.ecouteurs) ecouteur();
  }

  private garderFile(file: ChangementWifi[]) {
    ecrireFile(stockage('localStorage'), file);
    this.changer({ file, tables: superposer(this.tablesServeur, file) });
  }

  // One thing at a time on the network: sends, replays and refreshes never overlap.
  private enSuite<T>(travail: () => Promise<T>): Promise<T> {
    const suite = this.chaine.then(travail, travail);
    this.chaine = suite.catch(() => undefined);
    return suite;
  }

  // The open screens read their table again, as they do for a change arriving in the owner's window.
  private annoncerTables() {
    for (const m of modules) {
      dispatchEvent(new CustomEvent(evenementDonneesDistantes, { detail: { table: m.table, type: 'upsert', id: '', utilisateur: '' } }));
    }
  }

  private prendre(instantane: Instantane, etiquette: string | null) {
    this.etiquette = etiquette;
    const tables = tablesVides();
    for (const m of modules) tables[m.table] = Array.isArray(instantane.tables?.[m.table]) ? instantane.tables[m.table] : [];
    this.tablesServeur = tables;
    this.changer({
      enLigne: true,
      compte: instantane.compte ?? this.etat.compte,
      structure: instantane.structure ? lireStructure(instantane.structure) : this.etat.structure,
      tables: superposer(tables, this.etat.file),
    });
    this.annoncerTables();
  }

  // Back to the join screen with this message; the queue stays for the next sign-in.
  terminer(message: string): void {
    this.jeton = null;
    this.etiquette = null;
    try {
      stockage('sessionStorage')?.removeItem(cleJeton);
    } catch {
      // Nothing to forget.
    }
    this.tablesServeur = tablesVides();
    this.changer({ compte: null, tables: superposer(this.tablesServeur, this.etat.file), messageRejoindre: message });
  }

  // A reload in the same tab: the stored token, if the master device still accepts it.
  async reprendre(): Promise<void> {
    if (!this.jeton) return;
    const reponse = await lireInstantane(this.jeton, null);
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
      stockage('sessionStorage')?.setItem(cleJeton, jeton);
    } catch {
      // Kept in memory only: a reload will ask for a new sign-in.
    }
    this.changer({ compte, structure: lireStructure(structure), messageRejoindre: '' });
    await this.rejouer();
  }

  private async rafraichirMaintenant(): Promise<void> {
    if (!this.jeton) return;
    const reponse = await lireInstantane(this.jeton, this.etiquette);
    if (reponse.type === 'revoque') this.terminer(reponse.message || messagesSessionWifi.revoquee);
    else if (reponse.type === 'horsLigne') this.changer({ enLigne: false });
    else if (reponse.type === 'inchange') this.changer({ enLigne: true });
    else this.prendre(reponse.instantane, reponse.etiquette);
  }

  private envoyer = (changement: ChangementWifi, forcer = false): Promise<IssueEnvoi> =>
    this.jeton ? envoyerChangement(this.jeton, changement, forcer) : Promise.resolve({ type: 'revoque', message: messagesSessionWifi.inactive });

  private conflit = (changement: ChangementWifi, current: FicheModule) => {
    if (!changement.record) return;
    this.surConflits([{ id: changement.record.id, table: changement.table, local: changement.record, distant: current, source: 'wifi' }]);
  };

  // The queue sent in order (or, when empty, the data read again): every 4 s and on "Synchroniser".
  rejouer(): Promise<void> {
    return this.enSuite(async () => {
      if (!this.jeton) return;
      if (this.etat.file.length === 0) {
        await this.rafraichirMaintenant();
        return;
      }
      const bilan = await rejouerFile(this.etat.file, this.envoyer, this.conflit);
      this.garderFile(bilan.reste);
      if (bilan.revoque !== undefined) this.terminer(bilan.revoque || messagesSessionWifi.revoquee);
      else if (bilan.horsLigne) this.changer({ enLigne: false });
      else await this.rafraichirMaintenant();
    });
  }

  // The module screens' channel: one change, answered as the screens expect.
  soumettre(demande: Omit<ChangementWifi, 'op_uuid' | 'cree_le'>): Promise<ReponseCanal> {
    return this.enSuite(async () => {
      if (!this.jeton) return { ok: false, message: messagesSessionWifi.inactive };
      // A new identifier for each change: a record's own op_uuid names the change that made it.
      const changement: ChangementWifi = { ...demande, op_uuid: nouvelUuid(), cree_le: new Date().toISOString() };
      const { file, issue } = await soumettre(this.etat.file, changement, this.envoyer, this.conflit);
      this.garderFile(file);
      switch (issue.type) {
        case 'revoque':
          this.terminer(issue.message || messagesSessionWifi.revoqueeEnvoi);
          return { ok: false, message: issue.message };
        case 'horsLigne':
          this.changer({ enLigne: false });
          return { ok: true, horsLigne: true, record: changement.record, message: messagesSessionWifi.horsLigne };
        case 'conflit':
          return { ok: false, conflit: true, message: messagesSessionWifi.conflit };
        case 'refuse':
          return { ok: false, message: issue.message || messagesSessionWifi.refuse };
        default:
          await this.rafraichirMaintenant();
          return { ok: true, record: (issue.type === 'accepte' && issue.record) || changement.record, message: '' };
      }
    });
  }

  // A "wifi" conflict settled: the local version forced over the master's, or the master's
  // taken; either way the record's queued changes go and the data is read again.
  resoudreConflit(table: string, fiche: FicheModule, choix: 'local' | 'distant'): Promise<void> {
    return this.enSuite(async () => {
      if (choix === 'local') {
        const force: ChangementWifi = { op_uuid: nouvelUuid(), type: 'upsert', table, record: fiche, cree_le: new Date().toISOString() };
        const issue = await this.envoyer(force, true);
        if (issue.type === 'horsLigne') throw new Error(messagesSessionWifi.horsLigne);
        if (issue.type === 'revoque' || issue.type === 'refuse') throw new Error(issue.message);
      }
      this.garderFile(this.etat.file.filter((c) => (c.record?.id ?? c.id) !== fiche.id || c.table !== table));
      await this.rafraichirMaintenant();
    });
  }

  async deconnecter(message: string = veilleCollaborateur.raisonManuelle): Promise<void> {
    const jeton = this.jeton;
    this.terminer(message);
    if (jeton) await seDeconnecter(jeton).catch(() => undefined);
  }

  // The data access the screens use on this device: the mirrored tables and the channel.
  accesDonnees(base: AccesDonnees): AccesDonnees {
    const fiches = (table: string) => this.etat.tables[table] ?? [];
    const indisponible = async (): Promise<never> => {
      throw new Error(messagesSessionWifi.indisponible);
    };
    const ecrire = async (table: string, valeurs: Record<string, unknown>) => {
      const id = typeof valeurs.id === 'string' && valeurs.id ? valeurs.id : nouvelUuid();
      const avant = fiches(table).find((f) => f.id === id);
      const record = { ...(avant ?? {}), ...valeurs, id } as FicheModule;
      const version = avant?.version_enregistrement;
      const reponse = await this.soumettre({
        type: 'upsert', table, record, ...(typeof version === 'number' ? { base_version: version } : {}),
      });
      if (!reponse.ok) throw new Error(reponse.message);
      return reponse.record ?? record;
    };
    // Training stays on this device: its practice records and marks in the browser's storage.
    const local = stockage('localStorage');
    const apprenant = () => this.etat.compte?.nom_complet || this.etat.compte?.identifiant || '';
    const ecrireEntrainement = (table: string, valeurs: Record<string, unknown>) => enregistrerFicheFormation(
      local, table, valeurs, typeof valeurs.id === 'string' && valeurs.id ? valeurs.id : nouvelUuid(), nouvelUuid(), new Date(),
    );
    return {
      ...base,
      lireTableModule: async (table) => [...fiches(table), ...lireFichesFormation(local, table)],
      enregistrerFiche: async (table, valeurs, formation) => (formation ? ecrireEntrainement(table, valeurs) : ecrire(table, valeurs)),
      importerFiches: async (table, lignes, formation) => {
        const stockees: FicheModule[] = [];
        for (const ligne of lignes) {
          const valeurs = { ...ligne, id: undefined };
          stockees.push(formation ? ecrireEntrainement(table, valeurs) : await ecrire(table, valeurs));
        }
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
      resoudreConflitSync: async (table, fiche, choix) => {
        await this.resoudreConflit(table, fiche, choix);
        return 0;
      },
      // No journal on this device: documents print without its chain.
      lireTeteJournal: async () => null,
      identifiantAppareil: async () => '',
      genererExemples: indisponible,
      effacerExemples: indisponible,
      ajouterJournal: indisponible,
      ecrireSauvegardePreventive: indisponible,
      lireResultatsFormation: async () => lireResultatsLocaux(local, apprenant()),
      corrigerEvaluation: async (moduleId, reponses) =>
        corrigerLocalement(local, apprenant(), moduleId, reponses, aujourdhui(new Date()), Date.now()),
    };
  }
}

