// The real window: identity, size and minimum, icons, visibility forwarded to
// the page, a second instance, and the start-up failure without a display.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import {
  artefacts, binaire, demarrerApplication, geometrie, jusqua, lancer, arreter,
  preparerInstallation, x11,
} from './harnais.mjs';

let app;
let fenetre;

before(async () => {
  app = await demarrerApplication();
  fenetre = await app.fenetre();
});

after(async () => {
  await app?.arreter();
});

test('the window opens titled "ZUMREL Minaret Pro" at 1200 x 800 with a 360 x 560 minimum', async () => {
  const { largeur, hauteur } = await geometrie(fenetre, app.display);
  assert.deepEqual({ largeur, hauteur }, { largeur: 1200, hauteur: 800 });
  const proprietes = await x11('xprop', ['-id', fenetre], app.display);
  assert.match(proprietes, /_NET_WM_NAME\(UTF8_STRING\) = "ZUMREL Minaret Pro"/);
  assert.match(proprietes, /WM_CLASS\(STRING\) = "com\.zumrel\.minaret"/);
  assert.match(proprietes, /program specified minimum size: 360 by 560/);
  await mkdir(artefacts, { recursive: true });
  await x11('import', ['-window', fenetre, join(artefacts, 'fenetre-1200.png')], app.display);
});

test('the window carries its 32, 128 and 256 pixel icons', async () => {
  const icones = await x11('xprop', ['-len', '1000000', '-id', fenetre, '_NET_WM_ICON'], app.display);
  const tailles = [...icones.matchAll(/Icon \((\d+) x (\d+)\)/g)].map(([, l, h]) => `${l}x${h}`);
  assert.deepEqual(tailles.sort(), ['128x128', '256x256', '32x32']);
});

test('shrinking the window stops at 360 x 560', async () => {
  await x11('xdotool', ['windowsize', fenetre, '200', '200'], app.display);
  const taille = await jusqua(async () => {
    const g = await geometrie(fenetre, app.display);
    return g.largeur !== 1200 ? g : null;
  }, { message: 'redimensionnement' });
  assert.deepEqual({ largeur: taille.largeur, hauteur: taille.hauteur }, { largeur: 360, hauteur: 560 });
  await jusqua(async () => (await app.dansLaPage('return innerWidth')).valeur === 360, { message: 'page à 360 px' });
  await app.dansLaPage('await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));');
  await x11('import', ['-window', fenetre, join(artefacts, 'fenetre-360.png')], app.display);
  await x11('xdotool', ['windowsize', fenetre, '1200', '800'], app.display);
});

test('minimising and restoring the window reaches the page as visibility events', async () => {
  await app.dansLaPage(`
    window.__visibilites = [];
    window.addEventListener('zumrel-visibilite', (e) => window.__visibilites.push(e.detail.visible));`);
  await x11('xdotool', ['windowminimize', fenetre], app.display);
  await jusqua(async () => (await app.dansLaPage('return window.__visibilites.length')).valeur >= 1, {
    message: 'événement de masquage',
  });
  await x11('xdotool', ['windowactivate', fenetre], app.display);
  const vues = await jusqua(async () => {
    const { valeur } = await app.dansLaPage('return window.__visibilites');
    return valeur.length >= 2 ? valeur : null;
  }, { message: 'événement de retour' });
  assert.deepEqual(vues, [false, true]);
  assert.equal((await geometrie(fenetre, app.display)).etat, 'IsViewable');
});

test('starting the program a second time opens a second, independent window', async () => {
  const deuxieme = lancer(binaire, [], { env: app.env });
  try {
    const fenetres = await jusqua(async () => {
      // xdotool fails when a window vanishes during its search (GTK's short-lived ones): ask again.
      const sortie = await x11('xdotool', ['search', '--onlyvisible', '--name', '^ZUMREL Minaret Pro$'], app.display)
        .catch(() => '');
      const ids = sortie.split('\n').filter(Boolean);
      return ids.length === 2 ? ids : null;
    }, { message: 'deuxième fenêtre' });
    assert.equal(fenetres.length, 2);
    assert.equal(deuxieme.exitCode, null);
  } finally {
    await arreter(deuxieme);
  }
});

test('without a display the program stops at once with the start-up error', async () => {
  const installation = await preparerInstallation();
  try {
    const env = { ...installation.env };
    const processus = lancer(binaire, [], { env });
    // 'close' comes once the program has ended and its output has been read to the end.
    const code = await new Promise((ok) => processus.once('close', ok));
    assert.notEqual(code, 0);
    assert.match(processus.sortie, /^Erreur au démarrage de l'application ZUMREL: /m);
  } finally {
    await installation.supprimer();
  }
});
