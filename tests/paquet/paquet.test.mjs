// The Debian package as a treasurer meets it, on this machine: installed with apt-get, its
// program opened under Xvfb (the set-up assistant, one donation saved), removed with the data
// left in place, installed again with the donation found, then updated by the application
// itself to a newer package, the data kept. The machine is left with the packages it had.
//
// The installed program is the normal build: it takes no --automation flag, so no WebDriver can
// drive it. The journey is first made with the mouse and keyboard (xdotool) on the test build,
// whose page tells where each control is and checks each step; the same clicks and keys are then
// played on the installed program, and its database is read to check what it saved.
//
// Needs root (or sudo without a password) and build/paquet/ from scripts/paquet.sh.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, createPrivateKey, sign } from 'node:crypto';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import {
  artefacts, attendre, demarrerAffichage, demarrerApplication, fenetrePrincipale, jusqua, lancer, arreter, preparerInstallation,
  racineProjet, x11,
} from '../e2e/harnais.mjs';

const version = /project\(zumrel_minaret VERSION ([0-9.]+)/.exec(readFileSync(join(racineProjet, 'CMakeLists.txt'), 'utf8'))[1];
const architecture = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim();
const dossierPaquet = join(racineProjet, 'build', 'paquet');
const paquet = join(dossierPaquet, `zumrel-minaret_${version}_${architecture}.deb`);
const versionSuivante = version.replace(/\d+$/, (n) => String(Number(n) + 1));
const MARQUE = 'Essai paquet Debian';
const PORT = 47990;

// As root, or through sudo.
const administrateur = (commande, args, options = {}) =>
  execFileSync(process.getuid() === 0 ? commande : 'sudo', process.getuid() === 0 ? args : ['-n', commande, ...args],
    { encoding: 'utf8', env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' }, ...options });
const paquetsInstalles = () =>
  execFileSync('dpkg-query', ['-W', '-f', '${Package} ${Version} ${db:Status-Status}\\n'], { encoding: 'utf8' })
    .split('\n').filter((l) => l.endsWith(' installed')).sort();
const versionInstallee = () => {
  try {
    return execFileSync('dpkg-query', ['-W', '-f', '${Version} ${db:Status-Status}', 'zumrel-minaret'], { encoding: 'utf8' });
  } catch {
    return null;
  }
};

let avant;

before(() => {
  assert.ok(existsSync(paquet), `${paquet} absent : lancer scripts/paquet.sh d'abord`);
  assert.equal(versionInstallee()?.endsWith(' installed') ?? false, false,
    'zumrel-minaret est déjà installé sur cette machine : ce test ne touche pas à une installation existante');
  avant = paquetsInstalles();
});

after(() => {
  if (versionInstallee()) administrateur('apt-get', ['purge', '-y', '-qq', 'zumrel-minaret']);
  assert.deepEqual(paquetsInstalles(), avant, 'la machine a les mêmes paquets qu\'avant le test');
});

// ---- The journey, made on the test build ------------------------------------------------------

// One step played in a window: a click at a point of the page, keys typed, a key pressed, a pause.
const centre = `const r = document.querySelector('[data-testid="' + a[0] + '"]').getBoundingClientRect();
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`;

async function jouer(action, fenetre, display) {
  if (action.clic) await x11('xdotool', ['mousemove', '--window', fenetre, ...action.clic.map(String), 'click', '1'], display);
  if (action.texte) await x11('xdotool', ['type', '--delay', '30', action.texte], display);
  if (action.touche) await x11('xdotool', ['key', action.touche], display);
  await attendre(action.pause ?? 300);
}

// Makes the journey with the mouse and keyboard on the test build, each step checked in its page;
// answers the steps, to play again elsewhere.
async function enregistrer(app, etapes) {
  const fenetre = await app.fenetre();
  const jouees = [];
  for (const etape of etapes) {
    const action = { ...etape };
    if (etape.clic) {
      await app.element(etape.clic, 20000);
      const { valeur } = await app.dansLaPage(centre, etape.clic);
      action.clic = valeur;
    }
    await jouer(action, fenetre, app.display);
    if (etape.puis) await app.element(etape.puis, 20000);
    jouees.push(action);
  }
  return jouees;
}

// The first start: the assistant with its PIN, then a donation with every empty box filled,
// typed from its first box with Tab between boxes, and saved.
async function premierDemarrage(app) {
  const etapes = [
    { clic: 'champ-pin' }, { texte: '123456' }, { clic: 'bouton-creer-proprietaire', puis: 'ecran-accueil', pause: 3000 },
    { clic: 'acces-module-module4', puis: 'ecran-module', pause: 2000 },
    { clic: 'btn-nouvel-element', puis: 'formulaire-fiche', pause: 1500 },
  ];
  const debut = await enregistrer(app, etapes);
  const { valeur: champs } = await app.dansLaPage(`
    const formulaire = document.querySelector('[data-testid=formulaire-fiche]');
    return [...formulaire.querySelectorAll('input, select, textarea, button')]
      .filter((c) => !c.disabled && c.tabIndex >= 0 && c.offsetParent !== null)
      .map((c) => ({ id: c.dataset.testid ?? '', saisie: ['text', 'tel', 'textarea'].includes(c.type), vide: c.value === '',
        lecture: !!c.readOnly }));`);
  // From the first box to the last one, in the order Tab follows (date pickers' buttons included).
  const premier = champs.findIndex((c) => c.saisie && c.id.startsWith('champ-'));
  const dernier = champs.findLastIndex((c) => c.id.startsWith('champ-'));
  const saisie = [{ clic: champs[premier].id }];
  for (const champ of champs.slice(premier, dernier + 1)) {
    if (champ.id.startsWith('champ-') && champ.saisie && champ.vide && !champ.lecture) {
      saisie.push({ texte: /montant|attendu|verse/.test(champ.id) ? '25000' : /telephone/.test(champ.id) ? '+242 06 512 34 56' : MARQUE });
    }
    saisie.push({ touche: 'Tab', pause: 150 });
  }
  saisie.push({ clic: 'bouton-enregistrer-formulaire', puis: 'ecran-module', pause: 3000 });
  return [...debut, ...(await enregistrer(app, saisie))];
}

const connexion = [
  { clic: 'login-pin' }, { texte: '123456' }, { touche: 'Return', puis: 'ecran-accueil', pause: 3000 },
];

let journees;

test('the journey is made with the mouse and keyboard on the test build, which saves the donation', async () => {
  const app = await demarrerApplication();
  try {
    await app.redimensionner(1280, 800);
    const premier = await premierDemarrage(app);
    await app.element('ecran-module');
    const dons = await app.donnees('lireTableModule', 'collectes_mosquee');
    assert.equal(dons.filter((d) => Object.values(d).includes(MARQUE)).length, 1, JSON.stringify(dons.slice(0, 2)));
    await app.redemarrer();
    await app.redimensionner(1280, 800);
    journees = { premier, connexion: await enregistrer(app, connexion) };
  } finally {
    await app.arreter();
  }
});

// ---- The installed program ---------------------------------------------------------------------

// The installed program in its own display, with a fresh home of a user who has no LOCALAPPDATA.
async function ouvrirInstalle(installation) {
  const affichage = await demarrerAffichage();
  const env = { ...installation.env, DISPLAY: affichage.display };
  delete env.LOCALAPPDATA;
  delete env.USERPROFILE;
  const programme = lancer('/usr/bin/zumrel-minaret', [], { env });
  const fenetre = await fenetrePrincipale(affichage.display);
  await x11('xdotool', ['windowsize', fenetre, '1280', '800'], affichage.display);
  await attendre(2500);
  return {
    fenetre,
    titre: async () => (await x11('xdotool', ['getwindowname', fenetre], affichage.display)).trim(),
    jouer: async (actions) => {
      for (const action of actions) await jouer({ ...action, pause: (action.pause ?? 300) * 2 }, fenetre, affichage.display);
    },
    capture: (nom) => x11('import', ['-window', fenetre, join(artefacts, `${nom}.png`)], affichage.display),
    fermer: async () => {
      await arreter(programme);
      await affichage.arreter();
    },
  };
}

// The donations the installed program stored under this home, as text.
function donsEnregistres(installation) {
  const dossier = join(installation.home, '.local', 'share', 'ZUMREL');
  const bases = readdirSync(dossier, { recursive: true }).map((f) => join(dossier, f))
    .filter((f) => /\.(db|sqlite3?)$/.test(f));
  assert.ok(bases.length > 0, `aucune base sous ${dossier}`);
  return bases.map((base) => execFileSync('sqlite3', [base, '.dump'], { encoding: 'utf8' })).join('\n');
}

let installation;

// The installed program opened on the same home: signed in, its home screen kept as `capture`.
async function seConnecterAuProgrammeInstalle(capture) {
  const app = await ouvrirInstalle(installation);
  try {
    await app.jouer(journees.connexion);
    await app.capture(capture);
  } finally {
    await app.fermer();
  }
}

test('the package installs with apt-get, its program opens, and the assistant and one donation are done in it', async () => {
  administrateur('apt-get', ['install', '-y', '-qq', paquet]);
  assert.equal(versionInstallee(), `${version} installed`);
  const fichiers = execFileSync('dpkg', ['-L', 'zumrel-minaret'], { encoding: 'utf8' });
  for (const f of ['/usr/bin/zumrel-minaret', '/usr/share/applications/com.zumrel.minaret.desktop',
    '/usr/share/icons/hicolor/256x256/apps/com.zumrel.minaret.png', '/usr/share/metainfo/com.zumrel.minaret.metainfo.xml']) {
    assert.ok(fichiers.includes(f), f);
  }
  // Nothing else was installed with it: the libraries it needs were there.
  assert.deepEqual(paquetsInstalles().filter((l) => !l.startsWith('zumrel-minaret ')), avant);

  installation = await preparerInstallation();
  const app = await ouvrirInstalle(installation);
  try {
    assert.equal(await app.titre(), 'ZUMREL Minaret Pro');
    await app.capture('paquet-assistant-1280');
    await app.jouer(journees.premier);
    await app.capture('paquet-don-enregistre-1280');
  } finally {
    await app.fermer();
  }
  assert.ok(donsEnregistres(installation).includes(MARQUE), 'le don saisi est dans la base');
});

test('removing the package leaves the data; installing it again finds the donation', async () => {
  administrateur('apt-get', ['remove', '-y', '-qq', 'zumrel-minaret']);
  assert.equal(existsSync('/usr/bin/zumrel-minaret'), false);
  assert.ok(donsEnregistres(installation).includes(MARQUE), 'les données restent après la désinstallation');
  administrateur('apt-get', ['install', '-y', '-qq', paquet]);
  await seConnecterAuProgrammeInstalle('paquet-reinstalle-accueil-1280');
  assert.ok(donsEnregistres(installation).includes(MARQUE));
});

// ---- The update, through the application ------------------------------------------------------

// The installed package again, numbered as the next version: what the maker would publish.
function paquetSuivant() {
  const racine = join(dossierPaquet, 'suivant', 'zumrel-minaret');
  rmSync(join(dossierPaquet, 'suivant'), { recursive: true, force: true });
  mkdirSync(racine, { recursive: true });
  cpSync(join(dossierPaquet, 'debian', 'zumrel-minaret'), racine, { recursive: true });
  const controle = join(racine, 'DEBIAN', 'control');
  writeFileSync(controle, readFileSync(controle, 'utf8').replace(/^Version: .*$/m, `Version: ${versionSuivante}`));
  const sortie = join(dossierPaquet, 'suivant', `zumrel-minaret_${versionSuivante}_${architecture}.deb`);
  execFileSync('dpkg-deb', ['--root-owner-group', '-Zxz', '--build', racine, sortie], { stdio: 'ignore' });
  return readFileSync(sortie);
}

test('the application installs the next package over the installed one through apt-get, and the data stay', async () => {
  const octets = paquetSuivant();
  const empreinte = createHash('sha256').update(octets).digest('hex');
  const cle = createPrivateKey(readFileSync(join(racineProjet, 'tests', 'fixtures', 'maj', 'cle-essai.pem')));
  const signature = sign(null, Buffer.from(`minaret-app|${versionSuivante}|0|${empreinte}`), cle).toString('base64url');
  const manifeste = {
    ok: true, latest_version: versionSuivante, slug: 'minaret-app', platform: 'linux', statut_certification: 'CERTIFIEE_100_POURCENT',
    sha256_binaire: empreinte, signature_ed25519_v2: signature, size_bytes: octets.length,
    download_url: `http://127.0.0.1:${PORT}/telechargements/minaret.deb`,
  };
  const serveur = createServer((req, res) => {
    const chemin = new URL(req.url, 'http://127.0.0.1').pathname;
    if (chemin === '/wp-json/zumrel/v2/update/manifest') return res.end(JSON.stringify(manifeste));
    if (chemin === '/telechargements/minaret.deb') return res.end(octets);
    res.writeHead(404).end();
  });
  await new Promise((ok) => serveur.listen(PORT, '127.0.0.1', ok));
  const app = await demarrerApplication();
  try {
    // This machine's administrator is the test itself: the stand-in pkexec runs what it is given.
    const pkexec = join(app.installation.dossier, 'outils', 'pkexec');
    writeFileSync(pkexec, `#!/bin/sh\nprintf 'pkexec %s\\n' "$*" >> '${app.installation.commandes}'\n` +
      `DEBIAN_FRONTEND=noninteractive exec ${process.getuid() === 0 ? '' : 'sudo -n '}"$@" > '${app.installation.dossier}/apt.txt' 2>&1\n`);
    await app.preparerProprietaire();
    await app.redimensionner(1280, 800);
    await app.cliquerTexte('Mises à jour');
    await (await app.element('btn-verifier-maj')).click();
    await (await app.element('btn-installer-maj', 30000)).click();
    await app.attendreTexte('confié à l\'installateur du système', 60000);
    await jusqua(async () => versionInstallee() === `${versionSuivante} installed`, { delai: 120000, message: 'paquet suivant installé' });
    await app.capture('paquet-mise-a-jour-1280');
  } finally {
    await app.arreter();
    serveur.closeAllConnections();
    await new Promise((ok) => serveur.close(ok));
  }
  await seConnecterAuProgrammeInstalle('paquet-apres-mise-a-jour-1280');
  assert.ok(donsEnregistres(installation).includes(MARQUE), 'le don est encore là après la mise à jour');
  await installation.supprimer();
});
