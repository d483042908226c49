// Losing the web view's process: the host loads the interface again and the
// page says what happened.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { artefacts, demarrerApplication, jusqua, x11 } from './harnais.mjs';

let app;

before(async () => {
  app = await demarrerApplication();
});

after(async () => {
  await app?.arreter();
});

test('after its web process is killed, the window comes back to the application and says why', async () => {
  const avant = await app.processusWeb();
  assert.equal(avant.length, 1, `processus web : ${avant}`);
  process.kill(avant[0], 'SIGKILL');

  // WebKitWebDriver ends its session with the page's process: from here on the
  // application's log (the page's console, in a test build) and the window speak.
  const annonce =
    "CONSOLE WARN Affichage relancé : L'affichage de ZUMREL Minaret Pro s'est arrêté de façon inattendue et a été " +
    "relancé. Les données déjà enregistrées sont intactes ; une saisie en cours qui n'avait pas été enregistrée est à reprendre.";
  await jusqua(() => app.sortie().includes(annonce), { delai: 30000, message: "annonce de l'interruption" });
  const apres = await app.processusWeb();
  assert.equal(apres.length, 1, `processus web : ${apres}`);
  assert.notEqual(apres[0], avant[0]);
  // In the window, the notice's dialog dims the screen it comes back to (the
  // light page is about 0.96 bright there; under the dialog's shade about 0.55).
  await mkdir(artefacts, { recursive: true });
  const capture = join(artefacts, 'interruption-avis.png');
  await jusqua(async () => {
    await x11('import', ['-window', await app.fenetre(), capture], app.display);
    return Number(await x11('convert', [capture, '-format', '%[fx:p{10,790}.r]', 'info:'], app.display)) < 0.7;
  }, { delai: 30000, pas: 500, message: "avis d'interruption à l'écran" });
});
