// Updates in the real window against the tests' own "maker's site": an HTTP
// server on 127.0.0.1:47990 (where the test build looks for updates) serving a
// manifest signed with the test key and a small Debian package of the next
// version, which the host checks and hands to pkexec and apt-get (a stand-in
// pkexec writes the command down). Then each refusal, an endpoint down, and no
// site at all.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, createPrivateKey, randomBytes, sign } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { demarrerApplication, jusqua } from './harnais.mjs';

const PORT = 47990;
const SITE = `http://127.0.0.1:${PORT}`;
const cle = createPrivateKey(readFileSync(join(import.meta.dirname, '..', 'fixtures', 'maj', 'cle-essai.pem')));
let app;
let installeur;
let dossierPaquets;
let serveur;
const requetes = [];
// Per path, how the site answers: a function of the request's response.
const routes = new Map();

const b64url = (octets) => Buffer.from(octets).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const sha256 = (octets) => createHash('sha256').update(octets).digest('hex');

// A manifest as the maker signs it: slug, version, version code and fingerprint.
function manifeste({ version = '2.2.0', code = 220, empreinte = sha256(installeur), signeCode = code, ...autres } = {}) {
  const texte = `minaret-app|${version}|${signeCode}|${empreinte}`;
  return {
    ok: true, latest_version: version, version_code: code, slug: 'minaret-app', platform: 'linux',
    statut_certification: 'CERTIFIEE_100_POURCENT', sha256_binaire: empreinte, size_bytes: installeur.length,
    signature_ed25519_v2: b64url(sign(null, Buffer.from(texte), cle)),
    download_url: `${SITE}/telechargements/minaret.deb`, filename: 'ZUMREL_minaret-app_v2.2.0.deb', ...autres,
  };
}

const servirJson = (objet) => (res) => {
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(objet));
};
const servirOctets = (octets) => (res) => {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
  res.end(octets);
};
const cheminManifeste = '/wp-json/zumrel/v2/update/manifest';
const architecture = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim();

// A small Debian package of the application's name, as the maker would publish one, for this
// machine unless told otherwise; its filler keeps it above the smallest installer accepted.
function paquetEssai(version, arch = architecture) {
  const racine = join(dossierPaquets, `racine-${version}-${arch}`);
  mkdirSync(join(racine, 'DEBIAN'), { recursive: true });
  mkdirSync(join(racine, 'usr', 'share', 'zumrel-essai'), { recursive: true });
  writeFileSync(join(racine, 'DEBIAN', 'control'), `Package: zumrel-minaret\nVersion: ${version}\nArchitecture: ${arch}\n` +
    "Maintainer: Essai <essai@example.invalid>\nDescription: paquet d'essai\n");
  writeFileSync(join(racine, 'usr', 'share', 'zumrel-essai', 'remplissage'), randomBytes(4096));
  const paquet = join(dossierPaquets, `essai-${version}-${arch}.deb`);
  execFileSync('dpkg-deb', ['--root-owner-group', '-Zgzip', '--build', racine, paquet], { stdio: 'ignore' });
  return readFileSync(paquet);
}

before(async () => {
  dossierPaquets = await mkdtemp(join(tmpdir(), 'zumrel-paquets-'));
  installeur = paquetEssai('2.2.0');

  serveur = createServer((req, res) => {
    const url = new URL(req.url, SITE);
    requetes.push({ chemin: url.pathname, requete: url.search, agent: req.headers['user-agent'] });
    const route = routes.get(url.pathname);
    if (route) return route(res);
    res.writeHead(404, { 'Content-Type': 'text/html' });
    res.end('<html>introuvable</html>');
  });
  await new Promise((ok) => serveur.listen(PORT, '127.0.0.1', ok));
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
  await app.redimensionner(1280, 800);
});

after(async () => {
  await app?.arreter();
  if (dossierPaquets) await rm(dossierPaquets, { recursive: true, force: true });
  serveur?.closeAllConnections();
  await new Promise((ok) => serveur?.close(ok));
});

const texte = async (id) => app.driver.executeScript('return document.querySelector(`[data-testid="${arguments[0]}"]`)?.textContent ?? null', id);
const cliquer = async (id) => {
  const element = await app.element(id);
  await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', element);
  await element.click();
};
const attendreTexte = (id, attendu, delai = 20000) =>
  jusqua(async () => (await texte(id)) === attendu, { delai, message: `${id} : « ${attendu} »` });
const donnees = (methode, ...args) => app.dansLaPage(`return window.__ZUMREL_OUTILS_TEST__.donnees.${methode}(...a);`, ...args);
const dossierMaj = () => join(app.installation.localappdata, 'ZUMREL', 'updates');

async function verifier() {
  await cliquer('btn-verifier-maj');
  await jusqua(async () => !(await app.driver.executeScript(
    'return document.querySelector("[data-testid=btn-verifier-maj]").disabled')), { delai: 90000, message: 'vérification finie' });
}

test('an update offered, checked and installed: snapshot first, the verified package handed to apt-get, the journal kept', async () => {
  await app.cliquerTexte('Mises à jour');
  await app.element('ecran-mises-a-jour');
  assert.equal(await texte('ligne-version-installee'), 'Version installée : 2.1.0 · 100 % hors ligne par défaut');
  await app.capture('mises-a-jour-1280-clair');
  // Each version of the news opens with a touch target of 44 px at least.
  const hauteurs = await app.driver.executeScript(
    'return [...document.querySelectorAll(".maj-version summary")].map((s) => s.getBoundingClientRect().height)');
  assert.ok(hauteurs.length > 0 && hauteurs.every((h) => h >= 44), JSON.stringify(hauteurs));

  routes.set(cheminManifeste, servirJson(manifeste()));
  routes.set('/telechargements/minaret.deb', servirOctets(installeur));
  await verifier();
  assert.equal(await texte('statut-verification-maj'),
    'La version 2.2.0 est disponible et vérifiée. Vos enregistrements et réglages seront conservés.');
  const demande = requetes.find((r) => r.chemin === cheminManifeste);
  assert.equal(demande.requete, '?app=minaret-app&current=2.1.0&platform=linux');
  assert.equal(demande.agent, 'ZUMREL-App/2.1');
  assert.match(await texte('carte-maj-disponible'), new RegExp(`Empreinte vérifiée : ${sha256(installeur).slice(0, 16)}…`));
  assert.match(await texte('ligne-version-installee'), /· Dernière vérification : \d{2}\/\d{2}\/\d{4}$/);
  await app.capture('mises-a-jour-disponible-1280-clair');

  await cliquer('btn-installer-maj');
  await attendreTexte('statut-verification-maj', "Paquet officiel vérifié (SHA-256 conforme) et confié à l'installateur du système. " +
    "Redémarrez l'application quand l'installation est terminée. Vos données sont entièrement préservées.", 60000);
  assert.match(await texte('barre-progression-maj'), /100 %/);
  const fichier = join(dossierMaj(), 'ZUMREL_minaret-app_v2.2.0.deb');
  assert.equal(sha256(await readFile(fichier)), sha256(installeur));
  const aptGet = execFileSync('sh', ['-c', 'command -v apt-get'], { encoding: 'utf8' }).trim();
  await jusqua(async () => (await app.installation.lireCommandes()).includes(`pkexec ${aptGet} install -y ${fichier}`),
    { message: 'paquet confié à apt-get' });
  const copie = (await donnees('lireMeta', 'sauvegarde_preventive_avant_maj')).valeur;
  assert.equal(copie.version_avant_maj, '2.1.0');
  assert.equal(copie.total_fiches, 15);
  const journal = (await donnees('lireJournalRecent')).valeur;
  assert.deepEqual(journal.slice(0, 2).map((e) => [e.action, e.cible, e.details]), [
    ['INSTALLATION_MAJ_VERIFIEE', '2.2.0', sha256(installeur).slice(0, 16)],
    ['SAUVEGARDE_PREVENTIVE_MAJ', '2.1.0', '15 fiche(s) protégées'],
  ]);
  await app.capture('mises-a-jour-installee-1280-clair');
});

test('each refusal of a manifest is said, and nothing is offered', async () => {
  const cas = [
    [manifeste({ statut_certification: 'CERTIFIEE' }), "Cette version n'est pas encore certifiée à 100 % par ZUMREL."],
    [manifeste({ sha256_binaire: 'abc' }), 'Empreinte de sécurité SHA-256 absente ou invalide.'],
    [{ ...manifeste(), signature_ed25519_v2: manifeste().signature_ed25519_v2.slice(0, 50) }, 'Signature numérique Ed25519 absente ou tronquée.'],
    [manifeste({ signeCode: 221 }), 'Signature numérique Ed25519 refusée par votre application.'],
  ];
  for (const [m, message] of cas) {
    routes.set(cheminManifeste, servirJson(m));
    await verifier();
    assert.equal(await texte('erreur-maj'), `${message}Réessayer`);
    assert.equal(await texte('carte-maj-disponible'), null);
  }
});

test('a download outside the site, an HTML page, a different file and another version are refused, and leave nothing behind', async () => {
  await rm(join(dossierMaj(), 'ZUMREL_minaret-app_v2.2.0.deb'));
  const commandesAvant = (await app.installation.lireCommandes()).length;
  const ancienne = paquetEssai('2.1.9');
  const cas = [
    [manifeste({ download_url: `http://127.0.0.2:${PORT}/telechargements/minaret.deb` }), null,
      'Échec de la mise à jour : Destination de téléchargement non autorisée (UNI-33).'],
    [manifeste({ empreinte: sha256(Buffer.from('<html>Erreur 500</html>')) }), Buffer.from('<html>Erreur 500</html>'),
      'Échec de la mise à jour : Installeur invalide supprimé automatiquement. Vos données sont intactes.'],
    [manifeste(), Buffer.concat([installeur, Buffer.from('modifié')]),
      'Échec de la mise à jour : Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.'],
    [manifeste({ empreinte: sha256(ancienne) }), ancienne,
      `Échec de la mise à jour : Paquet refusé : il contient « zumrel-minaret » 2.1.9 pour ${architecture}, la mise à jour ` +
      `annoncée est la version 2.2.0 pour ${architecture}. Fichier supprimé automatiquement. Vos données sont intactes.`],
  ];
  for (const [m, octets, message] of cas) {
    routes.set(cheminManifeste, servirJson(m));
    routes.set('/telechargements/minaret.deb', servirOctets(octets ?? installeur));
    const avant = requetes.length;
    await verifier();
    await cliquer('btn-installer-maj');
    await attendreTexte('erreur-maj', `${message}Réessayer`, 60000);
    const telechargements = requetes.slice(avant).filter((r) => r.chemin === '/telechargements/minaret.deb');
    assert.equal(telechargements.length, octets ? 1 : 0, message);
    assert.equal(existsSync(join(dossierMaj(), 'ZUMREL_minaret-app_v2.2.0.deb')), false, message);
  }
  assert.equal((await app.installation.lireCommandes()).length, commandesAvant);
});

test('the first address down, the second answers; with no site at all the check says so and the window keeps drawing', async () => {
  routes.set(cheminManifeste, (res) => {
    res.writeHead(503);
    res.end();
  });
  routes.set('/index.php', servirJson({ ok: true, latest_version: '2.1.0' }));
  await verifier();
  assert.equal(await texte('statut-verification-maj'), 'Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.');
  assert.ok(requetes.some((r) => r.chemin === '/index.php' && r.requete.startsWith('?rest_route=/zumrel/v2/update/manifest&app=minaret-app')));

  // A site that never answers: the host gives up (after 3 s in the test build, 12 s otherwise), then
  // the page's own request does.
  const suspendues = [];
  routes.set(cheminManifeste, (res) => suspendues.push(res));
  routes.set('/index.php', (res) => suspendues.push(res));
  await app.dansLaPage(`
    window.__images = { nombre: 0, ecart: 0, avant: performance.now() };
    const compter = (t) => {
      window.__images.ecart = Math.max(window.__images.ecart, t - window.__images.avant);
      window.__images.avant = t;
      window.__images.nombre += 1;
      if (!window.__images.fini) requestAnimationFrame(compter);
    };
    requestAnimationFrame(compter);`);
  await verifier();
  const images = (await app.dansLaPage('window.__images.fini = true; return window.__images;')).valeur;
  assert.equal(await texte('erreur-maj'),
    'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.Réessayer');
  console.log(`Attente de la vérification : ${images.nombre} images, plus long écart ${Math.round(images.ecart)} ms`);
  assert.ok(images.ecart < 1000, `écart de ${images.ecart} ms`);
  for (const res of suspendues) res.destroy();

  serveur.closeAllConnections();
  await new Promise((ok) => serveur.close(ok));
  await verifier();
  assert.equal(await texte('erreur-maj'),
    'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.Réessayer');
  await app.capture('mises-a-jour-hors-ligne-1280-clair');
  await new Promise((ok) => serveur.listen(PORT, '127.0.0.1', ok));
});

test('the About screen presents the application and its publisher, and opens the updates', async () => {
  await app.cliquerTexte('À propos');
  await app.element('ecran-a-propos');
  await app.capture('a-propos-1280-clair');
  await app.cliquerTexte('Accueil');
  await app.redimensionner(360, 740);
  await (await app.element('bouton-tiroir-modules')).click();
  // The entry sits low in the drawer, which scrolls on its own: brought into view, then pressed.
  const tiroir = await app.element('tiroir-modules');
  await app.driver.executeScript(`const b = [...arguments[0].querySelectorAll('button')].find((x) => x.textContent.trim() === 'À propos');
    b.scrollIntoView({ block: 'center' }); b.click();`, tiroir);
  await app.element('ecran-a-propos');
  assert.match(await texte('ecran-a-propos'), /À propos — ZUMREL Minaret Pro.*Version publique 2\.1\.0/);
  await app.capture('a-propos-360-clair');
  await cliquer('btn-apropos-mises-a-jour');
  await app.element('ecran-mises-a-jour');
  await app.capture('mises-a-jour-360-clair');
  await app.redimensionner(1280, 800);
  await app.cliquerTexte('Accueil');
});
