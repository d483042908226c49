// @vitest-environment node
// Several people on the same registers, at random: the owner's window (the host's
// own commands) and two phones (the real session code of this folder), against
// the real store and the real LAN server of zumrel-serveur-essai on 127.0.0.1.
// The network of each phone is cut and restored, answers are lost after the
// master device applied the change, queues are replayed, people sign out and
// another account signs in on the same browser, and conflicts are settled by a
// person choosing at random, or postponed.
//
// Every edit appends its own mark to the record's `observations`, after the text
// its author saw. So an edit that overwrote another unseen would drop that one's
// mark. The invariant: every edit a person saved has its mark in the final record,
// or a person dropped it in a conflict dialog (it was on the side they did not
// keep, or they postponed their own version); the journal counts each applied
// change once, under its author's name; a queued change only ever leaves under
// its author.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it, onTestFinished } from 'vitest';
import { transportWifi, type DecisionSecondaire, type Recuperer } from './clientWifi';
import { versionDe, type AccesDonnees, type Compte, type ConflitSync, type FicheModule } from '../hote/donnees';
import { SessionWifi } from './sessionWifi';

const binaire = process.env.ZUMREL_SERVEUR_ESSAI ?? resolve(__dirname, '..', '..', 'build', 'sanitizers', 'zumrel-serveur-essai');
const table = 'prieres_quotidiennes';
const iterations = 1000;

// The master device: its commands, one line each way.
class MaitreEssai {
  private enfant: ChildProcessWithoutNullStreams;
  private attentes: ((ligne: string) => void)[] = [];

  constructor(dossier: string) {
    this.enfant = spawn(binaire, [dossier], { stdio: ['pipe', 'pipe', 'pipe'] });
    createInterface({ input: this.enfant.stdout }).on('line', (ligne) => this.attentes.shift()?.(ligne));
  }

  async commande<T = unknown>(commande: string, args: Record<string, unknown> = {}): Promise<T> {
    const ligne = await new Promise<string>((fin) => {
      this.attentes.push(fin);
      this.enfant.stdin.write(`${JSON.stringify({ commande, arguments: args })}\n`);
    });
    const reponse = JSON.parse(ligne) as { ok: boolean; valeur?: string | null; message?: string };
    if (!reponse.ok) throw new Error(`${commande} : ${reponse.message}`);
    return (reponse.valeur ? JSON.parse(reponse.valeur) : null) as T;
  }

  arreter() {
    this.enfant.stdin.end();
  }
}

function hasard(graine: number) {
  let etat = graine >>> 0;
  const suivant = () => {
    etat = (etat * 1664525 + 1013904223) >>> 0;
    return etat / 2 ** 32;
  };
  return { suivant, entier: (n: number) => Math.floor(suivant() * n), choisir: <T>(l: readonly T[]) => l[Math.floor(suivant() * l.length)] };
}

const marques = (texte: unknown) => new Set(String(texte ?? '').split(' ').filter(Boolean));

function stockageMemoire(): Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> {
  const valeurs = new Map<string, string>();
  return { getItem: (c) => valeurs.get(c) ?? null, setItem: (c, v) => void valeurs.set(c, v), removeItem: (c) => void valeurs.delete(c) };
}

interface Formulaire {
  id: string;
  version: number;
  texte: string;
}

let maitre: MaitreEssai;
let dossier: string;
let port: number;

beforeAll(async () => {
  if (!existsSync(binaire)) {
    throw new Error(`${binaire} manque : construisez-le (cmake --build build/sanitizers --target zumrel-serveur-essai).`);
  }
  dossier = mkdtempSync(join(tmpdir(), 'zumrel-editions-'));
  maitre = new MaitreEssai(dossier);
  await maitre.commande('creer_compte_proprietaire', { identifiant: 'proprietaire', pin: '123456', structure: { nomOrganisme: 'Al-Nour' } });
  for (const [identifiant, role] of [['amina', 'operateur'], ['moussa', 'gestionnaire'], ['ibrahim', 'operateur']]) {
    await maitre.commande('creer_collaborateur', {
      nom_complet: identifiant, identifiant, pin: '246810', mot_de_passe: 'secret1', telephone_whatsapp: '', role, base: 'http://x',
    });
  }
  port = (await maitre.commande<{ port: number }>('demarrer_serveur_wifi', { port: 0 })).port;
});

afterAll(() => {
  maitre?.arreter();
  if (dossier) rmSync(dossier, { recursive: true, force: true });
});

// Signs in over HTTP as the join screen does (the first access sets the personal PIN): the token and account.
const personnalises = new Set<string>();
async function connecter(identifiant: string): Promise<{ jeton: string; compte: Compte; structure: unknown }> {
  const origine = `http://127.0.0.1:${port}`;
  const sel = (await (await fetch(`${origine}/api/wifi/salt?identifiant=${identifiant}`)).json()) as { sel_hex: string };
  const hacher = (secret: string, selHex: string) => pbkdf2Sync(secret, Buffer.from(selHex, 'hex'), iterations, 32, 'sha256').toString('hex');
  const premier = !personnalises.has(identifiant);
  const nouveauSel = randomBytes(16).toString('hex');
  const corps = {
    identifiant, pin_hash_hex: hacher(premier ? '246810' : '864200', sel.sel_hex), mot_de_passe_hash_hex: hacher(premier ? 'secret1' : 'perso99', sel.sel_hex),
    ...(premier ? { nouveau_sel_hex: nouveauSel, nouveau_pin_hash_hex: hacher('864200', nouveauSel), nouveau_mdp_hash_hex: hacher('perso99', nouveauSel) } : {}),
  };
  const reponse = (await (await fetch(`${origine}/api/wifi/login`, { method: 'POST', body: JSON.stringify(corps) })).json()) as {
    ok: boolean; token: string; compte: Compte; structure: unknown; erreur?: string;
  };
  if (!reponse.ok) throw new Error(reponse.erreur);
  personnalises.add(identifiant);
  return { jeton: reponse.token, compte: reponse.compte, structure: reponse.structure };
}

// A phone: one browser (its storage), its network that can fail, and the person holding it.
class Telephone {
  readonly session: SessionWifi;
  readonly acces: AccesDonnees;
  coupe = false;
  perdreReponse = false;
  formulaire: Formulaire | null = null;
  conflits: ConflitSync[] = [];
  conflitsRecus = 0;
  /** The last answer to each change sent, by op_uuid, with the account that sent it and its record. */
  readonly reponses = new Map<string, { type: string; auteur: string; id: string }>();
  private comptesParJeton = new Map<string, string>();

  constructor(readonly nom: string, private readonly erreurs: string[]) {
    const recuperer: Recuperer = async (adresse, init) => {
      if (this.coupe) throw new TypeError('Failed to fetch');
      const reponse = await fetch(adresse, init);
      if (adresse.endsWith('/api/wifi/mutate') && this.perdreReponse) {
        this.perdreReponse = false;
        await reponse.text();
        throw new TypeError('Failed to fetch');
      }
      return reponse;
    };
    const transport = transportWifi(`http://127.0.0.1:${port}`, recuperer);
    const decision: DecisionSecondaire = { secondaire: true, info: null, codeInvitation: '' };
    this.session = new SessionWifi(decision, {
      local: stockageMemoire(),
      session: stockageMemoire(),
      annoncer: () => {},
      transport: {
        ...transport,
        envoyerChangement: async (jeton, changement, forcer) => {
          const compte = this.comptesParJeton.get(jeton) ?? '?';
          // A queued change leaves under its author's account only.
          if (changement.auteur !== undefined && changement.auteur !== compte) {
            this.erreurs.push(`${this.nom} : ${changement.op_uuid} de ${changement.auteur} envoyé sous ${compte}`);
          }
          const issue = await transport.envoyerChangement(jeton, changement, forcer);
          this.reponses.set(changement.op_uuid, { type: issue.type, auteur: compte, id: changement.record?.id ?? changement.id ?? '' });
          return issue;
        },
      },
    });
    this.acces = this.session.accesDonnees({} as AccesDonnees);
    this.session.recevoirConflits((conflits) => {
      this.conflitsRecus += conflits.length;
      this.conflits.push(...conflits);
    });
  }

  compte(): string | null {
    return this.session.lire().compte?.identifiant ?? null;
  }

  async connecter(identifiant: string) {
    const { jeton, compte, structure } = await connecter(identifiant);
    this.comptesParJeton.set(jeton, identifiant);
    await this.session.ouvrir(jeton, compte, structure);
  }

  fiches(): FicheModule[] {
    return this.session.lire().tables[table] ?? [];
  }
}

describe('two phones and the owner\'s window on the same records', () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])('draw %i: every saved edit is in the record or was dropped by a person in a dialog, and none is applied twice', async (graine) => {
    const h = hasard(graine);
    const erreurs: string[] = [];
    const sauvees: { marque: string; par: string }[] = [];
    // Marks a person saw in a dialog on the side they did not keep.
    const ecartees = new Set<string>();
    const ecarter = (gardee: FicheModule | null, laissee: FicheModule) => {
      const gardees = marques(gardee?.observations);
      for (const m of marques(laissee.observations)) if (!gardees.has(m)) ecartees.add(m);
    };
    let conflitsVus = 0;
    const appliquesMaitre = new Map<string, number>(); // "id|user" → writes the owner saw succeed
    const compter = (id: string, utilisateur: string) => appliquesMaitre.set(`${id}|${utilisateur}`, (appliquesMaitre.get(`${id}|${utilisateur}`) ?? 0) + 1);
    let n = 0;
    const marque = (qui: string) => `${qui}${graine}-${(n += 1)}`;

    // Two records of this draw, written by the owner.
    const ids: string[] = [];
    for (let i = 0; i < 2; i += 1) {
      const m = marque('P');
      const issue = await maitre.commande<{ fiche: FicheModule }>('modifier_fiche', {
        table, valeurs: { code_priere: `T${graine}-${i}`, observations: m }, formation: false, version_depart: 0,
      });
      ids.push(issue.fiche.id);
      sauvees.push({ marque: m, par: 'proprietaire' });
      compter(issue.fiche.id, 'proprietaire');
    }
    const lireStockee = async (id: string) => (await maitre.commande<FicheModule[]>('lire_table_module', { table })).find((f) => f.id === id);

    const a = new Telephone('A', erreurs);
    const b = new Telephone('B', erreurs);
    // Each phone's waiting request of the feed ends with its draw, as a closed page's would.
    onTestFinished(() => [a, b].forEach((t) => t.session.terminer('')));
    await a.connecter('amina');
    await b.connecter('moussa');
    let formulaireMaitre: Formulaire | null = null;
    const conflitsMaitre: ConflitSync[] = [];

    const resoudreMaitre = async () => {
      const conflit = conflitsMaitre.shift();
      if (!conflit) return;
      const choix = h.choisir(['local', 'distant', 'reporter'] as const);
      if (choix !== 'local') {
        // Taking the stored version, or postponing, writes nothing and drops this window's version.
        ecarter(conflit.distant, conflit.local);
        return;
      }
      const suite = await maitre.commande<{ etat: string; courante?: FicheModule; fiche?: FicheModule }>('garder_ma_version', {
        table, fiche: conflit.local, version_vue: versionDe(conflit.distant),
      });
      if (suite.etat === 'conflit' && suite.courante) conflitsMaitre.unshift({ ...conflit, distant: suite.courante });
      else {
        ecarter(conflit.local, conflit.distant);
        compter(conflit.id, 'proprietaire');
      }
    };

    const resoudreTelephone = async (t: Telephone) => {
      const conflit = t.conflits[0];
      if (!conflit) return;
      const choix = h.choisir(['local', 'distant', 'reporter'] as const);
      if (choix === 'reporter') {
        for (const c of t.conflits.splice(0)) ecarter(c.distant, c.local);
        return;
      }
      try {
        const suite = await t.acces.resoudreConflit(conflit, choix);
        t.conflits.shift();
        if (suite) t.conflits.unshift(suite);
        else if (choix === 'local') ecarter(conflit.local, conflit.distant);
        else ecarter(conflit.distant, conflit.local);
      } catch {
        // Offline: the dialog stays open with its message.
      }
    };

    for (let pas = 0; pas < 200; pas += 1) {
      const t = h.choisir([a, b]);
      const tirage = h.suivant();
      if (tirage < 0.1) {
        const id = h.choisir(ids);
        const fiche = await lireStockee(id);
        if (fiche) formulaireMaitre = { id, version: versionDe(fiche), texte: String(fiche.observations ?? '') };
      } else if (tirage < 0.2 && formulaireMaitre) {
        const m = marque('P');
        const issue = await maitre.commande<{ etat: string; fiche?: FicheModule; courante?: FicheModule }>('modifier_fiche', {
          table, valeurs: { id: formulaireMaitre.id, observations: `${formulaireMaitre.texte} ${m}` }, formation: false,
          version_depart: formulaireMaitre.version,
        });
        sauvees.push({ marque: m, par: 'proprietaire' });
        if (issue.etat === 'conflit' && issue.courante) {
          const conflit: ConflitSync = {
            table, id: formulaireMaitre.id, local: { ...issue.courante, observations: `${formulaireMaitre.texte} ${m}` } as FicheModule,
            distant: issue.courante, source: 'local',
          };
          conflitsVus += 1;
          conflitsMaitre.push(conflit);
        } else compter(formulaireMaitre.id, 'proprietaire');
        formulaireMaitre = null;
      } else if (tirage < 0.35 && t.compte()) {
        const id = h.choisir(ids);
        const fiche = t.fiches().find((f) => f.id === id);
        if (fiche) t.formulaire = { id: fiche.id, version: versionDe(fiche), texte: String(fiche.observations ?? '') };
      } else if (tirage < 0.55 && t.formulaire && t.compte()) {
        const m = marque(t.nom);
        const f = t.formulaire;
        t.formulaire = null;
        const issue = await t.acces.ecrireFiche(table, { id: f.id, observations: `${f.texte} ${m}` }, false, f.version);
        if (issue.ok) sauvees.push({ marque: m, par: t.compte() ?? '' });
        else if (!issue.conflit) erreurs.push(`${t.nom} : ${issue.message}`);
        else sauvees.push({ marque: m, par: t.compte() ?? '' }); // its dialog shows it
      } else if (tirage < 0.65) {
        t.coupe = !t.coupe;
      } else if (tirage < 0.7) {
        t.perdreReponse = true;
      } else if (tirage < 0.8) {
        await t.session.rejouer();
      } else if (tirage < 0.86) {
        await resoudreTelephone(t);
      } else if (tirage < 0.9) {
        await resoudreMaitre();
      } else if (tirage < 0.94 && t === a && !a.coupe) {
        // Someone else takes the phone: their own session, the same browser and its queue.
        await a.session.deconnecter();
        a.formulaire = null;
        await a.connecter(h.choisir(['amina', 'ibrahim']));
      }
    }

    // The network back, every author signed in again on their phone, every dialog answered.
    for (const t of [a, b]) {
      t.coupe = false;
      t.perdreReponse = false;
    }
    for (let tour = 0; tour < 6; tour += 1) {
      for (const [t, auteurs] of [[a, ['amina', 'ibrahim']], [b, ['moussa']]] as const) {
        for (const auteur of auteurs) {
          if (t.compte() !== auteur) {
            await t.session.deconnecter();
            await t.connecter(auteur);
          }
          await t.session.rejouer();
          while (t.conflits.length > 0) await resoudreTelephone(t);
        }
      }
      while (conflitsMaitre.length > 0) await resoudreMaitre();
    }
    expect(a.session.lire().file).toEqual([]);
    expect(b.session.lire().file).toEqual([]);

    const finales = await maitre.commande<FicheModule[]>('lire_table_module', { table });
    const presentes = new Set(finales.filter((f) => ids.includes(f.id)).flatMap((f) => [...marques(f.observations)]));
    const perdues = sauvees.filter((s) => !presentes.has(s.marque) && !ecartees.has(s.marque));
    expect(perdues).toEqual([]);
    conflitsVus += a.conflitsRecus + b.conflitsRecus;
    expect(conflitsVus).toBeGreaterThan(0);
    expect(erreurs).toEqual([]);

    // Each applied change once in the journal, under its author.
    const journal = await maitre.commande<{ utilisateur: string; action: string; cible: string }[]>('journal_complet');
    const ecritures = new Map<string, number>();
    for (const e of journal) {
      const [t, id] = e.cible.split(':');
      if (t !== table || !ids.includes(id) || !['CREATION', 'MODIFICATION', 'CONFLIT_RESOLU_LOCAL'].includes(e.action)) continue;
      ecritures.set(`${id}|${e.utilisateur}`, (ecritures.get(`${id}|${e.utilisateur}`) ?? 0) + 1);
    }
    const attendues = new Map(appliquesMaitre);
    for (const t of [a, b]) {
      for (const { type, auteur, id } of t.reponses.values()) {
        if ((type === 'accepte' || type === 'idempotent') && ids.includes(id)) attendues.set(`${id}|${auteur}`, (attendues.get(`${id}|${auteur}`) ?? 0) + 1);
      }
    }
    expect(Object.fromEntries([...ecritures].sort())).toEqual(Object.fromEntries([...attendues].sort()));
  });
});
