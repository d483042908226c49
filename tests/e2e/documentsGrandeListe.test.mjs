// A list report of 5 000 treasury movements written in the real window: the
// PDF worker writes it while the page keeps answering clicks and drawing, the
// open viewer shows how far it is, and the PDF holds every row and the totals.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { demarrerApplication, jusqua } from './harnais.mjs';
import { mouvementsCaisse } from './registresVolumineux.mjs';

const LIGNES = 5000;
// How long a click may wait for the page's answer while the PDF is written.
const REPONSE_MAX_MS = 200;
// This machine is shared: with no PDF at all, a frame now and then comes 300 ms or more late.
// Nine clicks in ten are drawn within the limit above, and none later than this.
const IMAGE_MAX_MS = 1000;

let app;
const dossier = mkdtempSync(join(tmpdir(), 'zumrel-grande-liste-'));

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
  // Writing 5 000 rows takes longer than the harness's script time-out on a loaded machine.
  await app.driver.manage().setTimeouts({ script: 120000 });
});

after(async () => {
  await app?.arreter();
  rmSync(dossier, { recursive: true, force: true });
});

async function ouvrirCaisse() {
  await app.cliquerTexte('Accueil');
  await (await app.bouton("Caisse, Travaux & Dépenses d'entretien")).click();
  const boutonListe = await app.element('btn-pdf-liste');
  await jusqua(() => boutonListe.isEnabled(), { message: 'liste chargée' });
  return boutonListe;
}

// Until the window has drawn ten frames in a row, each within 50 ms of the previous (a freshly
// opened viewer takes seconds to draw its sheet the first time).
async function attendreAffichageStable() {
  const r = await app.dansLaPage(`
    const debut = performance.now();
    let precedente = debut;
    let suite = 0;
    await new Promise((ok) => {
      const image = () => {
        const t = performance.now();
        suite = t - precedente < 50 ? suite + 1 : 0;
        precedente = t;
        if (suite >= 10 || t - debut > 30000) ok();
        else requestAnimationFrame(image);
      };
      requestAnimationFrame(image);
    });`);
  assert.ok(r.ok, r.message);
}

// Starts the PDF of the report of 5 000 movements with the page's own document tools, as the
// viewer's "Enregistrer PDF" does; `window.__grandeListe` follows it.
async function lancerGrandeListe() {
  const r = await app.dansLaPage(`
    const { moduleParId, construireDocumentModule, genererPdfBase64 } = window.__ZUMREL_OUTILS_TEST__.documents;
    const options = construireDocumentModule({ module: moduleParId('module5'), fiches: a[0], orientation: 'landscape',
      type: 'liste', structure: { nomOrganisme: 'Mosquée Al-Nour', niveaux: [], devise: 'FCFA', mentionsDroite: '' },
      preferences: { colonnes: {}, cellules: {}, densiteGlobale: 'normal' }, aujourdhui: '13/12/2026' });
    const suivi = { fini: false, debut: performance.now() };
    window.__grandeListe = suivi;
    genererPdfBase64(options).then(
      ({ base64 }) => Object.assign(suivi, { fini: true, ms: performance.now() - suivi.debut, base64 }),
      (e) => Object.assign(suivi, { fini: true, erreur: String((e && e.message) || e) }));`, mouvementsCaisse(LIGNES, { montant: 1000 }));
  assert.ok(r.ok, r.message);
}

const grandeListeFinie = () => app.driver.executeScript('return window.__grandeListe.fini');

async function attendreGrandeListe() {
  await jusqua(grandeListeFinie, { delai: 120000, pas: 200, message: `PDF de ${LIGNES} lignes écrit` });
  const suivi = await app.driver.executeScript('const s = window.__grandeListe; return { ms: s.ms, erreur: s.erreur, base64: s.base64 };');
  assert.ok(!suivi.erreur, suivi.erreur);
  return suivi;
}

// The PDF holds the first and the last movement, the count and the sum of all, and its last page's footer.
function verifierPdf(base64, nom) {
  const chemin = join(dossier, `${nom}.pdf`);
  writeFileSync(chemin, Buffer.from(base64, 'base64'));
  const texte = execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8', maxBuffer: 1 << 26 });
  assert.match(texte, /TOTAL \(5000\)/);
  assert.match(texte, /5 000 000 FCFA/);
  assert.match(texte, /CAI-00001/);
  assert.match(texte, /CAI-05000/);
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' }))[1]);
  assert.match(texte, new RegExp(`A4 Paysage · Page ${pages} sur ${pages}`));
}

test('while 5 000 rows are written, the module screen answers every click within 200 ms and draws it', async () => {
  await ouvrirCaisse();
  await attendreAffichageStable();
  const selection = async () => (await app.driver.findElements({ css: '[data-testid=barre-selection]' })).length > 0;
  const caseTout = async () => app.driver.findElement({ css: '[data-testid=table-large] input[aria-label="Tout sélectionner"]' });

  await lancerGrandeListe();
  // A click of the user, through the window, while the PDF is written: the selection bar shows at once.
  await (await caseTout()).click();
  assert.ok(await selection(), 'le clic sur « Tout sélectionner » montre la barre de sélection');
  assert.equal(await grandeListeFinie(), false, 'le PDF était déjà écrit : le clic ne tombe pas pendant son écriture');
  await (await caseTout()).click();

  // Then, every 100 ms until the PDF is written, a click on the same box: how long after it was due
  // the page had answered it (the selection bar shown or hidden), and how long until it was drawn.
  const r = await app.dansLaPage(`
    const suivi = window.__grandeListe;
    const barre = () => !!document.querySelector('[data-testid=barre-selection]');
    const clics = [];
    while (!suivi.fini) {
      const prevu = performance.now() + 100;
      await new Promise((ok) => setTimeout(ok, 100));
      const avant = barre();
      document.querySelector('[data-testid=table-large] input[aria-label="Tout sélectionner"]').click();
      await null; // the screen's update runs first
      const reponse = performance.now() - prevu;
      const repondu = barre() !== avant;
      await new Promise((ok) => requestAnimationFrame(ok));
      clics.push({ reponse, repondu, image: performance.now() - prevu, pendant: !suivi.fini });
    }
    return clics.filter((c) => c.pendant);`);
  assert.ok(r.ok, r.message);
  const suivi = await attendreGrandeListe();
  const clics = r.valeur;
  const imagesTriees = clics.map((c) => c.image).sort((x, y) => x - y);
  console.log(`PDF de ${LIGNES} lignes : ${Math.round(suivi.ms)} ms ; ${clics.length} clics pendant l'écriture, ` +
    `réponse la plus lente ${Math.round(Math.max(...clics.map((c) => c.reponse)))} ms, ` +
    `image : médiane ${Math.round(imagesTriees[Math.floor(clics.length / 2)])} ms, la plus lente ${Math.round(imagesTriees.at(-1))} ms`);

  assert.ok(clics.length >= 10, `trop peu de clics pendant l'écriture : ${clics.length}`);
  assert.ok(clics.every((c) => c.repondu), 'chaque clic montre ou cache la barre de sélection');
  for (const c of clics) assert.ok(c.reponse <= REPONSE_MAX_MS, `un clic a attendu ${Math.round(c.reponse)} ms la réponse de la page`);
  const dessinesATemps = clics.filter((c) => c.image <= REPONSE_MAX_MS).length;
  assert.ok(dessinesATemps >= 0.9 * clics.length, `${clics.length - dessinesATemps} clics sur ${clics.length} dessinés après ${REPONSE_MAX_MS} ms`);
  assert.ok(imagesTriees.at(-1) <= IMAGE_MAX_MS, `un clic dessiné ${Math.round(imagesTriees.at(-1))} ms après`);
  verifierPdf(suivi.base64, 'liste-ecran-module');
});

test('the open viewer shows the progress of the PDF and keeps answering its own buttons', async () => {
  await (await ouvrirCaisse()).click();
  await app.element('visualiseur');
  await attendreAffichageStable();
  assert.equal((await app.driver.findElements({ css: '[data-testid=visualiseur-ecriture-pdf]' })).length, 0);

  await lancerGrandeListe();
  const zoom = async () => (await app.element('visualiseur-zoom')).getText();
  const zoomAvant = await zoom();
  await (await app.element('visualiseur-zoom-plus')).click();
  assert.notEqual(await zoom(), zoomAvant, 'le zoom change au clic sur « + »');
  assert.equal(await grandeListeFinie(), false, 'le PDF était déjà écrit : le clic ne tombe pas pendant son écriture');

  const lignes = new Set();
  let photographiee = false;
  await jusqua(async () => {
    // Read in the page: the line is redrawn often, and a handle on it may go stale before it is read.
    const textes = await app.driver.executeScript(
      "return [...document.querySelectorAll('[data-testid=visualiseur-ecriture-pdf]')].map((e) => e.innerText.trim())");
    for (const texte of textes) {
      lignes.add(texte);
      if (!photographiee && texte.startsWith('Écriture')) {
        photographiee = true;
        await app.capture('visualiseur-ecriture-grande-liste');
      }
    }
    return grandeListeFinie();
  }, { delai: 120000, pas: 100, message: `PDF de ${LIGNES} lignes écrit` });
  const suivi = await attendreGrandeListe();
  assert.ok([...lignes].some((t) => /^Écriture du PDF : \d{1,3} %$/.test(t)), `lignes vues : ${[...lignes].join(' | ')}`);
  assert.ok([...lignes].every((t) => /^(Préparation du PDF…|Chargement du module PDF…|Mise en page du PDF…|Écriture du PDF : \d{1,3} %|)$/.test(t)),
    `lignes vues : ${[...lignes].join(' | ')}`);
  await jusqua(async () => app.driver.executeScript("return !document.querySelector('[data-testid=visualiseur-ecriture-pdf]')"), {
    message: 'ligne de progression retirée',
  });
  await app.capture('visualiseur-apres-grande-liste');
  verifierPdf(suivi.base64, 'liste-visualiseur');

  // Saved by the host from pieces handed over through the application's scheme: the same bytes.
  assert.ok(suivi.base64.length > 1024 * 1024, `${suivi.base64.length} caractères`);
  const { valeur: enregistre } = await app.dansLaPage(`return window.__ZUMREL_OUTILS_TEST__.fichiers.enregistrerFichier(
    'grande-liste.pdf', 'application/pdf', window.__grandeListe.base64, false);`);
  assert.ok(enregistre.ok, enregistre.message);
  assert.match(enregistre.chemin, /\/ZUMREL Minaret Pro\/grande-liste\.pdf$/);
  assert.equal(readFileSync(enregistre.chemin).toString('base64'), suivi.base64);
});
