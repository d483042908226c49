// Credential hashes in a real browser, as a collaborator's phone computes them:
// the interface's build served over plain http under a name (not a secure
// context: no Web Crypto, no randomUUID) hashes with the built worker
// empreinte-travailleur.js, gives the host's bytes and keeps the page drawing;
// the same page on http://127.0.0.1 (a secure context) uses Web Crypto. Prints
// how long one 600 000-round hash takes each way. All traffic stays on 127.0.0.1:
// the name resolves there inside Chromium, and every other name to nothing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';

const executer = promisify(execFile);
const racine = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const vecteurs = JSON.parse(readFileSync(join(racine, 'tests', 'fixtures', 'pbkdf2_sha256.json'), 'utf8'));
const dossier = mkdtempSync(join(tmpdir(), 'zumrel-empreinte-'));
const NOM_RESEAU = 'mosquee.lan';

// A page that loads the hashing module, as the interface's bundle does, and hands it to the test.
const PAGE = `<!doctype html><meta charset="utf-8"><title>Empreintes</title>
<script type="module">
  import * as empreinte from './essai-empreinte.js';
  window.empreinte = empreinte;
</script>`;

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8' };

let serveur;
let port;
let navigateur;

before(async () => {
  const sortie = join(dossier, 'interface');
  await executer(process.execPath, [join(racine, 'tools', 'build-ui.mjs'), sortie], { cwd: racine });
  await build({
    entryPoints: [join(racine, 'security', 'empreinte.ts')],
    outfile: join(sortie, 'essai-empreinte.js'),
    bundle: true,
    format: 'esm',
    target: ['es2022'],
    logLevel: 'warning',
  });
  writeFileSync(join(sortie, 'essai-empreinte.html'), PAGE);

  serveur = createServer(async (requete, reponse) => {
    const chemin = normalize(decodeURIComponent(new URL(requete.url, 'http://x').pathname));
    try {
      const corps = await readFile(join(sortie, chemin));
      reponse.writeHead(200, { 'Content-Type': TYPES[extname(chemin)] ?? 'application/octet-stream' });
      reponse.end(corps);
    } catch {
      reponse.writeHead(404).end();
    }
  });
  await new Promise((ok) => serveur.listen(0, '127.0.0.1', ok));
  port = serveur.address().port;

  navigateur = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      `--host-resolver-rules=MAP ${NOM_RESEAU} 127.0.0.1, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1`,
    ],
  });
});

after(async () => {
  await navigateur?.close();
  await new Promise((ok) => (serveur ? serveur.close(ok) : ok()));
  rmSync(dossier, { recursive: true, force: true });
});

async function ouvrir(hote) {
  const page = await navigateur.newPage();
  await page.goto(`http://${hote}:${port}/essai-empreinte.html`);
  await page.waitForFunction(() => window.empreinte !== undefined);
  return page;
}

// Hashes one vector in the page, counting the frames drawn meanwhile.
function hacherDansLaPage(page, v) {
  return page.evaluate(async ({ secret, sel_hex, iterations }) => {
    const images = [];
    let enCours = true;
    const image = (t) => {
      images.push(t);
      if (enCours) requestAnimationFrame(image);
    };
    requestAnimationFrame(image);
    const debut = performance.now();
    const hex = await window.empreinte.hacherIdentifiant(secret, sel_hex, iterations);
    const fin = performance.now();
    enCours = false;
    const pendant = images.filter((t) => t >= debut && t <= fin);
    const ecarts = [debut, ...pendant, fin].slice(1).map((t, i, tous) => t - (i === 0 ? debut : tous[i - 1]));
    return { hex, ms: fin - debut, images: pendant.length, plusLongEcartMs: Math.max(...ecarts) };
  }, v);
}

const pleins = vecteurs.filter((v) => v.iterations === 600000);
const arrondi = (ms) => `${Math.round(ms)} ms`;

test('over plain http under a name the built worker gives the host bytes while the page keeps drawing', async () => {
  const page = await ouvrir(NOM_RESEAU);
  try {
    const contexte = await page.evaluate(() => ({
      securise: isSecureContext,
      subtle: typeof crypto.subtle,
      randomUUID: typeof crypto.randomUUID,
      worker: typeof Worker,
    }));
    assert.deepEqual(contexte, { securise: false, subtle: 'undefined', randomUUID: 'undefined', worker: 'function' });

    const temps = [];
    for (const v of vecteurs) {
      const r = await hacherDansLaPage(page, v);
      assert.equal(r.hex, v.hash_hex, `secret ${JSON.stringify(v.secret)}`);
      if (v.iterations !== 600000) continue;
      temps.push(r.ms);
      // Computed in the page's own thread, the hash would leave no frame at all until it ends.
      assert.ok(r.images >= 5, `${r.images} images pendant ${arrondi(r.ms)}`);
      console.log(`JavaScript (travailleur) : ${arrondi(r.ms)}, ${r.images} images, plus long écart ${arrondi(r.plusLongEcartMs)}`);
    }
    assert.equal(temps.length, pleins.length);
    console.log(`PBKDF2 600 000 tours en JavaScript dans Chromium : ${arrondi(Math.min(...temps))} au mieux`);

    // The worker file is fetched from the page's own folder, as the LAN server serves it.
    const travailleur = await page.evaluate(async () => (await fetch('empreinte-travailleur.js')).status);
    assert.equal(travailleur, 200);

    const aleatoire = await page.evaluate(() => ({ uuid: window.empreinte.nouvelUuid(), sel: window.empreinte.nouveauSelHex() }));
    assert.match(aleatoire.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.match(aleatoire.sel, /^[0-9a-f]{32}$/);
  } finally {
    await page.close();
  }
});

test('on http://127.0.0.1, a secure context, Web Crypto gives the same bytes', async () => {
  const page = await ouvrir('127.0.0.1');
  try {
    assert.equal(await page.evaluate(() => isSecureContext && typeof crypto.subtle), 'object');
    const temps = [];
    for (const v of vecteurs) {
      const r = await hacherDansLaPage(page, v);
      assert.equal(r.hex, v.hash_hex, `secret ${JSON.stringify(v.secret)}`);
      if (v.iterations === 600000) temps.push(r.ms);
    }
    console.log(`PBKDF2 600 000 tours par Web Crypto dans Chromium : ${arrondi(Math.min(...temps))} au mieux ` +
      `(${temps.map(arrondi).join(', ')})`);
  } finally {
    await page.close();
  }
});
