// An encrypted backup of 50 000 records (10 000 per module) made and restored in
// the application's real web view (test build), from the settings screen as the
// owner does it: the time from the click to the message, and whether the window
// kept drawing meanwhile (the work runs in the host, off the page's thread). Beside
// it, the raw cost of the same cryptography on the same bytes with Node's WebCrypto
// (PBKDF2-SHA-256 at 600 000 rounds, AES-256-GCM over the content), and the time of
// writing the file's bytes alone. The split of the host's time into reading the
// base, key derivation, encryption, the file's text and its writing is in
// bench/sauvegarde_bench.cpp (build/bench/zumrel_bench --benchmark_filter=Contenu|…).
//
//   scripts/build.sh --test && node bench/sauvegarde.mjs [fiches par module]   (default: 10000)
//
// Targets: the backup within 1.5 times the raw cost plus the file write, the restore within
// 3 s from the click to the message; the page drawing at least 20 frames a second meanwhile.
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { webcrypto } from 'node:crypto';
import { demarrerApplication, racineProjet } from '../tests/e2e/harnais.mjs';

const parModule = Number(process.argv[2]) > 0 ? Number(process.argv[2]) : 10000;
const PHRASE = 'Zakat al-Fitr 2026 !';
const catalogue = JSON.parse(readFileSync(join(racineProjet, 'core', 'catalogue.json'), 'utf8'));

async function dansLaPage(app, corps, ...args) {
  const r = await app.dansLaPage(corps, ...args);
  if (!r.ok) throw new Error(r.message);
  return r.valeur;
}

// Each module's sample records over and over, 5 000 lines per host import.
async function remplir(app) {
  for (const module of catalogue.modules) {
    for (let debut = 0; debut < parModule; debut += 5000) {
      const lot = [];
      for (let i = debut; i < Math.min(parModule, debut + 5000); i += 1) {
        lot.push({ ...module.exemples[i % module.exemples.length], observations: `Fiche ${i} : vérifiée par le trésorier et l'imam.` });
      }
      await dansLaPage(app, 'await window.__ZUMREL_OUTILS_TEST__.donnees.importerFiches(a[0], a[1], false);', module.table, lot);
    }
  }
}

// Frames drawn and the longest time between two of them, from now until `relever`.
const guetter = `
  window.__images = { nombre: 0, pire: 0, precedente: performance.now(), actif: true };
  const suivre = (t) => {
    const g = window.__images;
    if (!g.actif) return;
    g.pire = Math.max(g.pire, t - g.precedente);
    g.precedente = t;
    g.nombre += 1;
    requestAnimationFrame(suivre);
  };
  requestAnimationFrame(suivre);`;
const relever = 'window.__images.actif = false; return { nombre: window.__images.nombre, pire: window.__images.pire };';

async function messageParametres(app, debut, delai = 600000) {
  const fin = Date.now() + delai;
  for (;;) {
    const texte = await app.driver.executeScript(
      'return document.querySelector("[data-testid=message-parametres] span")?.textContent ?? ""');
    if (texte.startsWith(debut)) return texte;
    if (Date.now() > fin) throw new Error(`pas de message « ${debut} »`);
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

async function confirmer(app) {
  const champ = await app.element('input-phrase-sauvegarde');
  await champ.sendKeys(PHRASE);
  const confirmation = await app.driver.findElements({ css: '[data-testid=input-phrase-sauvegarde-confirmation]' });
  if (confirmation.length) await confirmation[0].sendKeys(PHRASE);
  await app.driver.executeScript(guetter);
  const debut = Date.now();
  // Clicked from the page: the driver's own click waits on the window in ways a user's does not.
  await app.driver.executeScript('document.querySelector("[data-testid=confirmer-sauvegarde]").click()');
  return debut;
}

async function brut(chemin) {
  const enveloppe = JSON.parse(readFileSync(chemin, 'utf8'));
  const materiau = await webcrypto.subtle.importKey('raw', new TextEncoder().encode(PHRASE), 'PBKDF2', false, ['deriveKey']);
  let debut = performance.now();
  const cle = await webcrypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: Uint8Array.from(enveloppe.sel), iterations: 600000 }, materiau,
    { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  const derivation = performance.now() - debut;
  const contenu = new Uint8Array(await webcrypto.subtle.decrypt({ name: 'AES-GCM', iv: Uint8Array.from(enveloppe.iv) }, cle,
    Uint8Array.from(enveloppe.donnees)));
  debut = performance.now();
  await webcrypto.subtle.encrypt({ name: 'AES-GCM', iv: Uint8Array.from(enveloppe.iv) }, cle, contenu);
  const chiffrement = performance.now() - debut;
  const texte = readFileSync(chemin);
  debut = performance.now();
  writeFileSync(`${chemin}.copie`, texte, { flush: true });
  const ecriture = performance.now() - debut;
  return { derivation, chiffrement, ecriture, contenu: contenu.length };
}

const app = await demarrerApplication();
try {
  await app.preparerProprietaire();
  await app.driver.manage().setTimeouts({ script: 600000 });
  const debutRemplissage = Date.now();
  await remplir(app);
  const total = Object.values(await dansLaPage(app, 'return window.__ZUMREL_OUTILS_TEST__.donnees.compterFiches();'))
    .reduce((a, b) => a + b, 0);
  console.log(`${total} fiches écrites en ${((Date.now() - debutRemplissage) / 1000).toFixed(1)} s`);
  await app.driver.executeScript('document.querySelector(\'button[aria-label="Paramètres"]\').click()');
  await (await app.element('param-tab-affichage')).click();

  await (await app.element('btn-exporter-sauvegarde')).click();
  let debut = await confirmer(app);
  const message = await messageParametres(app, 'Sauvegarde chiffrée AES-256-GCM créée. ');
  const exportMs = Date.now() - debut;
  const imagesExport = await app.driver.executeScript(relever);
  const chemin = message.replace(/^.*Fichier enregistré dans : /, '');
  const taille = statSync(chemin).size;

  // Chosen in the system's chooser, as the owner does: the host reads the file itself.
  await app.choisirFichierNatif('Restaurer une sauvegarde chiffrée', chemin,
    'document.querySelector("[data-testid=btn-restaurer-sauvegarde]").click()');
  debut = await confirmer(app);
  const restauration = await messageParametres(app, 'Sauvegarde restaurée');
  const restaurationMs = Date.now() - debut;
  const imagesRestauration = await app.driver.executeScript(relever);

  const raw = await brut(chemin);
  const plafond = 1.5 * (raw.derivation + raw.chiffrement) + raw.ecriture;
  const plafondRestauration = 3000;
  const etat = (ms, cible = plafond) => (ms <= cible ? 'tenue' : 'DÉPASSÉE');
  const cadence = (images, ms) => {
    const parSeconde = (1000 * images.nombre) / ms;
    return `${images.nombre} images (${Math.round(parSeconde)} par seconde, cible 20 : ${parSeconde >= 20 ? 'tenue' : 'DÉPASSÉE'}), plus long écart ${Math.round(images.pire)} ms`;
  };
  console.log(`\nFichier : ${(taille / 1e6).toFixed(0)} Mo pour ${(raw.contenu / 1e6).toFixed(1)} Mo de contenu ; ${restauration}`);
  console.log('Travail | Application (clic → message) | Images pendant le travail | Coût brut | Cible');
  console.log(`brut : PBKDF2 600 000 ${Math.round(raw.derivation)} ms + AES-GCM ${Math.round(raw.chiffrement)} ms ; ` +
    `écriture du fichier seule ${Math.round(raw.ecriture)} ms → cible ${Math.round(plafond)} ms`);
  console.log(`sauvegarde | ${exportMs} ms | ${cadence(imagesExport, exportMs)} | ` +
    `${Math.round(raw.derivation + raw.chiffrement)} ms | ${Math.round(plafond)} ms ${etat(exportMs)}`);
  console.log(`restauration (fichier lu par l'hôte) | ${restaurationMs} ms | ${cadence(imagesRestauration, restaurationMs)} | ` +
    `${Math.round(raw.derivation + raw.chiffrement)} ms | ${plafondRestauration} ms ${etat(restaurationMs, plafondRestauration)}`);
} finally {
  await app.arreter();
}
