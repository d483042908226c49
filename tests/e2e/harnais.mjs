// End-to-end harness: runs the real application (build/zumrel-minaret, test
// build) in a private X display with a window manager, driven by Debian's
// WebKitWebDriver, in a fresh temporary home. Every process it starts is
// stopped by PID on every exit path.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, writeFile, chmod, rm, readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { By, Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

const executer = promisify(execFile);
export const racineProjet = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const binaire = join(racineProjet, 'build', 'zumrel-minaret');
export const artefacts = join(racineProjet, 'tests', 'e2e', 'artefacts');

const processusVivants = new Set();
// Interrupted runs still reach the 'exit' handler below.
for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => process.exit(130));
process.on('exit', () => {
  for (const enfant of processusVivants) {
    try {
      process.kill(enfant.pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
});

function lancer(commande, args, options = {}) {
  const enfant = spawn(commande, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  processusVivants.add(enfant);
  enfant.sortie = '';
  enfant.stdout?.on('data', (d) => (enfant.sortie += d));
  enfant.stderr?.on('data', (d) => (enfant.sortie += d));
  enfant.on('exit', () => processusVivants.delete(enfant));
  return enfant;
}

async function arreter(enfant) {
  if (!enfant || enfant.exitCode !== null || enfant.signalCode !== null) return;
  const fin = new Promise((ok) => enfant.once('exit', ok));
  enfant.kill('SIGTERM');
  const delai = setTimeout(() => enfant.kill('SIGKILL'), 3000);
  await fin;
  clearTimeout(delai);
}

export function attendre(ms) {
  return new Promise((ok) => setTimeout(ok, ms));
}

export async function jusqua(condition, { delai = 10000, pas = 100, message = 'condition' } = {}) {
  const limite = Date.now() + delai;
  for (;;) {
    const valeur = await condition();
    if (valeur) return valeur;
    if (Date.now() > limite) throw new Error(`Délai dépassé : ${message}`);
    await attendre(pas);
  }
}

// Replaces a field's text. WebDriver's clear() empties the field without an input event: the page
// still holds the old text, and a screen drawn again before the typing would put it back in front
// of the new. The page is told the field is empty first; and since, on a loaded machine, the old
// text was once seen in front of the new all the same, the field is read back and filled again
// while it still holds the old text. (Fields that format what is typed, dates and amounts, show
// something other than the keys: only the old text is looked for.)
export async function remplacerTexte(champ, texte) {
  const driver = champ.getDriver();
  const valeur = () => driver.executeScript('return arguments[0].value;', champ);
  const ancien = await valeur();
  await jusqua(async () => {
    await champ.clear();
    await driver.executeScript('arguments[0].value = ""; arguments[0].dispatchEvent(new Event("input", { bubbles: true }));', champ);
    if (texte) await champ.sendKeys(texte);
    return !ancien || texte.includes(ancien) || !(await valeur()).includes(ancien);
  }, { message: `champ rempli de « ${texte} » sans « ${ancien} »` });
}

// One request to the LAN server on its own connection, exactly these bytes, as a phone
// sends them: the answer's status and its body (parsed when it is a JSON object).
export function requeteLan(port, methode, chemin, corps = '', jeton = '') {
  return new Promise((resoudre, rejeter) => {
    const socket = connect(port, '127.0.0.1');
    const morceaux = [];
    socket.on('data', (d) => morceaux.push(d));
    socket.on('error', rejeter);
    socket.on('close', () => {
      const texte = Buffer.concat(morceaux).toString('utf8');
      const brut = texte.slice(texte.indexOf('\r\n\r\n') + 4);
      resoudre({ code: Number(texte.slice(9, 12)), corps: brut.startsWith('{') ? JSON.parse(brut) : brut });
    });
    const octets = Buffer.from(corps, 'utf8');
    socket.write(`${methode} ${chemin} HTTP/1.1\r\nHost: 127.0.0.1\r\n${jeton ? `Authorization: Bearer ${jeton}\r\n` : ''}` +
      `Content-Type: application/json\r\nContent-Length: ${octets.length}\r\n\r\n`);
    socket.end(octets);
  });
}

export function portLibre() {
  return new Promise((ok, ko) => {
    const serveur = createServer();
    serveur.once('error', ko);
    serveur.listen(0, '127.0.0.1', () => {
      const { port } = serveur.address();
      serveur.close(() => ok(port));
    });
  });
}

// A private X display (Xvfb picks a free number) with openbox, so that
// windows can be resized, minimised and restored as on a desktop.
async function lancerAffichage() {
  const xvfb = lancer('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
  });
  const numero = await new Promise((ok, ko) => {
    let lu = '';
    xvfb.stdio[3].on('data', (d) => {
      lu += d;
      if (lu.includes('\n')) ok(lu.trim());
    });
    xvfb.once('exit', () => ko(new Error(`Xvfb s'est arrêté : ${xvfb.sortie}`)));
  });
  const display = `:${numero}`;
  const gestionnaire = lancer('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display } });
  const arreterTout = async () => {
    await arreter(gestionnaire);
    await arreter(xvfb);
  };
  try {
    await jusqua(async () => {
      try {
        const { stdout } = await executer('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
          env: { ...process.env, DISPLAY: display },
        });
        return stdout.includes('window id');
      } catch {
        return false;
      }
    }, { delai: 30000, message: 'gestionnaire de fenêtres' });
  } catch (e) {
    // Left running, the display and its window manager would keep the test process alive.
    await arreterTout();
    throw new Error(`${e.message}\nopenbox : ${gestionnaire.sortie}\nXvfb : ${xvfb.sortie}`);
  }
  return { display, arreter: arreterTout };
}

// A loaded machine now and then keeps openbox from answering in time: a fresh display once more.
export async function demarrerAffichage() {
  try {
    return await lancerAffichage();
  } catch (e) {
    console.error(`Premier affichage refusé, second essai : ${e.message}`);
    return lancerAffichage();
  }
}

// A fresh first installation: USERPROFILE, LOCALAPPDATA and HOME in a
// temporary folder, a default program for PDF files, Debian packages and https
// links that only writes down what it was asked to open, and a pkexec ahead of
// the system's that only writes down the command it was asked to run.
export async function preparerInstallation() {
  const dossier = await mkdtemp(join(tmpdir(), 'zumrel-e2e-'));
  const chemins = {
    dossier,
    userprofile: join(dossier, 'profil'),
    localappdata: join(dossier, 'profil', 'AppData', 'Local'),
    home: join(dossier, 'maison'),
    ouverts: join(dossier, 'ouverts.txt'),
    commandes: join(dossier, 'commandes.txt'),
    // The test build prints here, through the print-to-file printer, without a dialog.
    impression: join(dossier, 'impression.pdf'),
  };
  const donneesXdg = join(chemins.home, '.local', 'share');
  const configXdg = join(chemins.home, '.config');
  await mkdir(join(donneesXdg, 'applications'), { recursive: true });
  await mkdir(configXdg, { recursive: true });
  await mkdir(chemins.userprofile, { recursive: true });
  const ouvreur = join(dossier, 'ouvreur.sh');
  await writeFile(ouvreur, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${chemins.ouverts}'\n`);
  await chmod(ouvreur, 0o755);
  await writeFile(
    join(donneesXdg, 'applications', 'zumrel-test-ouvreur.desktop'),
    `[Desktop Entry]\nType=Application\nName=Ouvreur de test\nExec=${ouvreur} %u\n` +
      'MimeType=application/pdf;text/csv;application/vnd.debian.binary-package;x-scheme-handler/https;\nNoDisplay=true\n',
  );
  await writeFile(
    join(configXdg, 'mimeapps.list'),
    '[Default Applications]\napplication/pdf=zumrel-test-ouvreur.desktop\n' +
      'text/csv=zumrel-test-ouvreur.desktop\napplication/vnd.debian.binary-package=zumrel-test-ouvreur.desktop\n' +
      'x-scheme-handler/https=zumrel-test-ouvreur.desktop\n',
  );
  const outils = join(dossier, 'outils');
  await mkdir(outils);
  await writeFile(join(outils, 'pkexec'), `#!/bin/sh\nprintf 'pkexec %s\\n' "$*" >> '${chemins.commandes}'\n`);
  await chmod(join(outils, 'pkexec'), 0o755);
  chemins.env = {
    PATH: `${outils}:${process.env.PATH}`,
    HOME: chemins.home,
    USERPROFILE: chemins.userprofile,
    LOCALAPPDATA: chemins.localappdata,
    XDG_DATA_HOME: donneesXdg,
    XDG_CONFIG_HOME: configXdg,
    XDG_CACHE_HOME: join(chemins.home, '.cache'),
    XDG_RUNTIME_DIR: dossier,
    NO_AT_BRIDGE: '1',
    LANG: 'C.UTF-8',
    ZUMREL_IMPRESSION_FICHIER: chemins.impression,
  };
  chemins.lireCommandes = async () => (existsSync(chemins.commandes) ? (await readFile(chemins.commandes, 'utf8')).split('\n').filter(Boolean) : []);
  chemins.lireOuverts = async () => (existsSync(chemins.ouverts) ? (await readFile(chemins.ouverts, 'utf8')).split('\n').filter(Boolean) : []);
  chemins.supprimer = () => rm(dossier, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  return chemins;
}

// Starts the application under WebKitWebDriver and waits for its page.
export async function demarrerApplication() {
  if (!existsSync(binaire)) throw new Error(`Binaire introuvable : ${binaire} (lancer la construction d'abord)`);
  const affichage = await demarrerAffichage();
  const installation = await preparerInstallation();
  const env = { ...installation.env, DISPLAY: affichage.display };
  const port = await portLibre();
  const pilote = lancer('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env });
  const adresse = `http://127.0.0.1:${port}`;
  try {
    await jusqua(async () => {
      try {
        const reponse = await fetch(`${adresse}/status`);
        return reponse.ok;
      } catch {
        return false;
      }
    }, { delai: 30000, message: 'WebKitWebDriver' });
  } catch (e) {
    await arreter(pilote);
    await affichage.arreter();
    await installation.supprimer();
    throw e;
  }

  const capacites = new Capabilities({
    'webkitgtk:browserOptions': { binary: binaire, args: ['--automation'] },
  });
  const ouvrirSession = async () => {
    const session = await WebDriver.createSession(new Executor(new HttpClient(adresse)), capacites);
    try {
      await session.manage().setTimeouts({ script: 20000 });
      await jusqua(() => session.executeScript('return document.documentElement.dataset.zumrelPlateforme === "windows"'), {
        message: "page de l'application",
      });
      return session;
    } catch (e) {
      await session.quit().catch(() => {});
      throw e;
    }
  };
  let driver;
  try {
    // A loaded machine now and then misses WebKitWebDriver's start-up deadline: try once more.
    driver = await ouvrirSession().catch(() => ouvrirSession());
  } catch (e) {
    await arreter(pilote);
    await affichage.arreter();
    await installation.supprimer();
    throw new Error(`${e.message}\n${pilote.sortie}`);
  }

  const app = {
    driver,
    display: affichage.display,
    env,
    installation,
    // Runs an async function in the page and returns its result (or throws its error message).
    async dansLaPage(corps, ...args) {
      const resultat = await app.driver.executeAsyncScript(
        `const fin = arguments[arguments.length - 1];
         const args = Array.from(arguments).slice(0, -1);
         (async (...a) => { ${corps} })(...args).then(
           (valeur) => fin({ ok: true, valeur }),
           (e) => fin({ ok: false, message: e instanceof Error ? e.message : String(e) }));`,
        ...args,
      );
      return resultat;
    },
    // A host command called as the page calls it: its answer parsed, or its French refusal thrown.
    async invoquer(commande, args) {
      const r = await app.dansLaPage('return window.__ZUMREL_HOST__.invoke(a[0], a[1]);', commande, args);
      if (!r.ok) throw new Error(r.message);
      return r.valeur ? JSON.parse(r.valeur) : null;
    },
    // One method of the page's data access (the test build exposes it), with its result.
    async donnees(methode, ...args) {
      const r = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees[a[0]](...a[1]);', methode, args);
      if (!r.ok) throw new Error(r.message);
      return r.valeur;
    },
    async fenetre() {
      return fenetrePrincipale(affichage.display);
    },
    // What the driver and the application wrote (test builds copy the page's console there).
    sortie() {
      return pilote.sortie;
    },
    // The PID of the running application (a child of our WebKitWebDriver), or undefined.
    async processusApplication() {
      return (await enfants(pilote.pid, '^zumrel-minaret$'))[0];
    },
    // The PIDs of the web processes of the running application (a child of our WebKitWebDriver).
    async processusWeb() {
      const [application] = await enfants(pilote.pid, '^zumrel-minaret$');
      return application ? enfants(application, '^WebKitWebProc') : [];
    },
    // The first element with this test id, once it is there.
    async element(id, delai = 10000) {
      const selecteur = By.css(`[data-testid="${id}"]`);
      return jusqua(async () => {
        const trouves = await app.driver.findElements(selecteur);
        return trouves.length ? trouves[0] : null;
      }, { delai, message: `élément ${id}` });
    },
    // The visible button whose whole text is `libelle`.
    async bouton(libelle) {
      return jusqua(async () => {
        const boutons = await app.driver.findElements(By.xpath(`//button[normalize-space(.)=${JSON.stringify(libelle)}]`));
        for (const b of boutons) if (await b.isDisplayed()) return b;
        return null;
      }, { message: `bouton « ${libelle} »` });
    },
    // A button drawn again between finding and clicking (a layout change after a resize) is found afresh.
    async cliquerTexte(libelle) {
      for (let essai = 1; ; essai += 1) {
        try {
          await (await app.bouton(libelle)).click();
          return;
        } catch (e) {
          const perime = e?.name === 'StaleElementReferenceError' || /was not found/.test(e?.message ?? '');
          if (!perime || essai === 3) throw e;
        }
      }
    },
    async texteDeLaPage() {
      return app.driver.executeScript('return document.body.innerText');
    },
    async attendreTexte(morceau, delai = 10000) {
      await jusqua(async () => (await app.texteDeLaPage()).includes(morceau), { delai, message: `texte « ${morceau} »` });
    },
    // The system's file chooser titled `titre`, opened by `ouvrir` (run in the page a moment
    // later, so that the driver does not wait on the window the chooser holds): the path is
    // typed in its location field and confirmed, as a user pastes it.
    async choisirFichierNatif(titre, chemin, ouvrir) {
      await app.driver.executeScript(`setTimeout(() => { ${ouvrir} }, 0)`);
      await jusqua(async () => {
        try {
          return (await x11('xdotool', ['getactivewindow', 'getwindowname'], affichage.display)).trim() === titre;
        } catch {
          return false;  // xdotool answers 1 while no window has the focus
        }
      }, { delai: 20000, message: `sélecteur « ${titre} »` });
      await x11('xdotool', ['key', 'ctrl+l'], affichage.display);
      await x11('xdotool', ['type', '--delay', '2', chemin], affichage.display);
      await x11('xdotool', ['key', 'Return'], affichage.display);
    },
    // A screenshot of the window once the page has drawn, into tests/e2e/artefacts.
    async capture(nom) {
      await app.dansLaPage('await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));');
      // Two frames drawn by the page; the web view then hands the last one to the X server.
      const remiseAuServeurX = 150;
      await attendre(remiseAuServeurX);
      await mkdir(artefacts, { recursive: true });
      await x11('import', ['-window', await fenetrePrincipale(affichage.display), join(artefacts, `${nom}.png`)], affichage.display);
    },
    // A device already set up, the owner signed in and the samples loaded when asked,
    // without going through the assistant each time (its own journey tests that).
    async preparerProprietaire({ exemples = false } = {}) {
      // The first start must have finished reading the (empty) account list: read later, it
      // would find the new owner without its marker, and lock the host's session.
      await app.element('champ-identifiant', 20000);
      await app.dansLaPage(`
        const d = window.__ZUMREL_OUTILS_TEST__.donnees;
        const compte = await d.creerCompteProprietaire('proprietaire', '123456', {
          nomOrganisme: 'Mosquée Al-Nour de Moungali', paysCode: 'CG', devise: 'FCFA',
          mentionsDroite: 'République du Congo\\nDevise : FCFA (XAF)', villeSignature: 'Brazzaville',
          signataireNom: 'Imam Abdoulaye Diallo', signataireFonction: 'Le Président du comité' });
        if (a[0]) await d.genererExemples();
        sessionStorage.setItem('zumrel-session-uid', compte.id);
        setTimeout(() => location.reload(), 0);`, exemples);
      await jusqua(async () => {
        try {
          return (await app.driver.executeScript('return !!document.querySelector("[data-testid=ecran-accueil]")'));
        } catch {
          return false;
        }
      }, { delai: 20000, message: 'tableau de bord' });
    },
    // Resizes the window as a user would, and waits until the page has its new width and has drawn.
    async redimensionner(largeur, hauteur) {
      await x11('xdotool', ['windowsize', await app.fenetre(), String(largeur), String(hauteur)], affichage.display);
      await jusqua(async () => (await app.dansLaPage('return innerWidth')).valeur === largeur, { message: `largeur ${largeur}` });
      await app.dansLaPage('await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));');
    },
    // Closes the application and starts it again on the same installation.
    async redemarrer() {
      await app.driver.quit();
      app.driver = await ouvrirSession();
    },
    async arreter() {
      try {
        await app.driver.quit();
      } catch {
        // The session may already be gone; the processes are stopped below all the same.
      }
      await arreter(pilote);
      await affichage.arreter();
      await installation.supprimer();
    },
  };
  return app;
}

// The PIDs of the children of `parent` whose process name matches `motif`.
async function enfants(parent, motif) {
  try {
    const { stdout } = await executer('pgrep', ['-P', String(parent), motif]);
    return stdout.split('\n').filter(Boolean).map(Number);
  } catch {
    return []; // pgrep answers 1 when nothing matches
  }
}

export async function x11(commande, args, display, env = {}) {
  const { stdout } = await executer(commande, args, {
    env: { ...process.env, ...env, DISPLAY: display },
    maxBuffer: 16 * 1024 * 1024,
  });
  return stdout;
}

// The application's main window: the visible one carrying the role "main".
export async function fenetrePrincipale(display) {
  return jusqua(async () => {
    let ids = [];
    try {
      ids = (await x11('xdotool', ['search', '--name', '^ZUMREL Minaret Pro$'], display)).split('\n').filter(Boolean);
    } catch {
      return null;
    }
    for (const id of ids) {
      const proprietes = await x11('xprop', ['-id', id, 'WM_WINDOW_ROLE'], display);
      if (proprietes.includes('"main"')) return id;
    }
    return null;
  }, { message: 'fenêtre principale' });
}

export async function geometrie(id, display) {
  const infos = await x11('xwininfo', ['-id', id], display);
  const lire = (nom) => Number(new RegExp(`${nom}:\\s+(\\d+)`).exec(infos)?.[1]);
  return { largeur: lire('Width'), hauteur: lire('Height'), etat: /Map State:\s+(\w+)/.exec(infos)?.[1] };
}

export { lancer, arreter };
