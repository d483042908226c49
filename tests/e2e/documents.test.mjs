// Documents in the real window: the A4 viewer of a record sheet, a list report,
// a blank form and the home and journal reports; PDFs written by the web view
// and read back; printing through the print-to-file printer of the test build;
// an identity with crafted images, printed without opening anything.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { basename, join } from 'node:path';
import { By } from 'selenium-webdriver';
import { artefacts, attendre, demarrerApplication, jusqua, x11 } from './harnais.mjs';

// The printer writes its file while the job runs, and a PDF cut before its end can still
// be read in part: wait until the file ends with its end-of-file mark and stops growing.
async function attendreImpressionComplete(chemin) {
  let taille = -1;
  await jusqua(() => {
    if (!existsSync(chemin)) return false;
    const octets = readFileSync(chemin);
    const complet = octets.length > 0 && octets.length === taille && octets.subarray(-64).toString('latin1').includes('%%EOF');
    taille = octets.length;
    return complet;
  }, { delai: 30000, pas: 300, message: 'impression complète' });
}

let app;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
});

after(async () => {
  await app?.arreter();
});

const texteDuPdf = (chemin) => execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' });
const pagesDuPdf = (chemin) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' }))[1]);

// Keeps a picture of each page of a PDF beside the screenshots, for review.
function imagesDuPdf(chemin, nom) {
  mkdirSync(artefacts, { recursive: true });
  execFileSync('pdftoppm', ['-png', '-r', '60', chemin, join(artefacts, `pdf-${nom}`)]);
}

async function statutVisualiseur() {
  return (await app.element('visualiseur-statut')).getText();
}

async function attendreStatut(debut) {
  return jusqua(async () => {
    const texte = await statutVisualiseur();
    return texte.startsWith(debut) ? texte : null;
  }, { delai: 30000, message: `statut « ${debut} »` });
}

// The viewer of the first record of a module's list.
async function apercuPremiereFiche(nomModule) {
  await ouvrirModule(nomModule);
  await (await app.bouton('Ouvrir')).click();
  await (await app.element('btn-apercu-fiche')).click();
  await app.element('visualiseur');
}

// "Enregistrer PDF" in the viewer: the saved file's path, and the whole status line.
async function enregistrerDepuisVisualiseur() {
  await (await app.element('visualiseur-enregistrer')).click();
  const statut = await attendreStatut('Fichier enregistré dans : ');
  const chemin = statut.slice('Fichier enregistré dans : '.length).replace(/ \((Portrait|Paysage) \(A4 (vertical|horizontal)\)\)$/, '');
  return { chemin, statut };
}

async function fermerVisualiseur() {
  await (await app.element('visualiseur-fermer')).click();
  await jusqua(async () => (await app.driver.findElements({ css: '[data-testid=visualiseur]' })).length === 0, {
    message: 'visualiseur fermé',
  });
}

// The list button stays disabled until the module's records are read.
async function cliquerQuandActif(id) {
  const bouton = await app.element(id);
  await jusqua(() => bouton.isEnabled(), { message: `${id} actif` });
  await bouton.click();
}

// "Chaîne : " and the first 12 characters of the journal's newest digest, as every module document's footer starts.
async function texteChaineJournal() {
  const { valeur: recentes } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();');
  return `Chaîne : ${recentes[0].hash_courant.slice(0, 12)}…`;
}

async function ouvrirModule(nom) {
  await app.cliquerTexte('Accueil');
  await (await app.bouton(nom)).click();
  await app.element('ecran-module');
}

// Small pictures drawn in the page: a logo, a handwritten-looking signature and a round stamp.
async function importerImages() {
  await app.dansLaPage(`
    const dessin = (l, h, trace) => { const t = document.createElement('canvas'); t.width = l; t.height = h;
      const c = t.getContext('2d'); trace(c); return t.toDataURL('image/png'); };
    const logo = dessin(240, 120, (c) => { c.fillStyle = '#1D3F91'; c.fillRect(0, 0, 240, 120);
      c.fillStyle = '#E8A808'; c.beginPath(); c.arc(120, 60, 40, 0, Math.PI * 2); c.fill();
      c.fillStyle = '#fff'; c.font = 'bold 28px sans-serif'; c.fillText('AN', 100, 70); });
    const signature = dessin(300, 120, (c) => { c.strokeStyle = '#0b2a6b'; c.lineWidth = 4; c.beginPath();
      c.moveTo(10, 90); c.bezierCurveTo(60, 0, 90, 130, 140, 50); c.bezierCurveTo(170, 10, 220, 110, 290, 40); c.stroke(); });
    const cachet = dessin(160, 160, (c) => { c.strokeStyle = '#b91c1c'; c.lineWidth = 6; c.beginPath();
      c.arc(80, 80, 70, 0, Math.PI * 2); c.stroke(); c.fillStyle = '#b91c1c'; c.font = 'bold 20px sans-serif';
      c.fillText('CACHET', 42, 88); });
    const d = window.__ZUMREL_OUTILS_TEST__.donnees;
    const s = await d.lireParametre('structure');
    await d.enregistrerIdentite({ ...s, niveaux: ['Comité de gestion', 'Quartier Moungali'], afficherLogo: true,
      logoDataUrl: logo, apposerSignature: true, signatureDataUrl: signature, apposerCachet: true, cachetDataUrl: cachet });
    setTimeout(() => location.reload(), 0);`);
  await app.element('ecran-accueil', 20000);
}

test('a treasury sheet opens in the viewer, saves a PDF with its amount in words and prints to the printer', async () => {
  await apercuPremiereFiche('Caisse, Travaux & Dépenses d\'entretien');
  await app.attendreTexte('OPÉRATION CAISSE MOSQUÉE');
  const chaine = await texteChaineJournal();
  await app.attendreTexte(chaine);
  await app.capture('visualiseur-fiche-1280');

  const { chemin, statut } = await enregistrerDepuisVisualiseur();
  assert.match(statut, / \(Portrait \(A4 vertical\)\)$/);
  assert.match(basename(chemin), /^module5-portrait-\d{13}\.pdf$/);
  const texte = texteDuPdf(chemin);
  assert.match(texte, /Arrêté le présent document à la somme de : [A-ZÀ-Ÿ][^.]+francs CFA\./);
  assert.match(texte, /A4 Portrait · Page 1 sur 1/);
  assert.ok(texte.includes(chaine), `${chaine} attendu au pied de page`);
  imagesDuPdf(chemin, 'fiche-module5-portrait');

  const impression = app.installation.impression;
  await rm(impression, { force: true });
  await (await app.element('visualiseur-imprimer')).click();
  assert.match(await attendreStatut("Aperçu d'impression A4 envoyé"), /vers l'imprimante\. \(Portrait \(A4 vertical\)\)$/);
  await attendreImpressionComplete(impression);
  const imprime = texteDuPdf(impression);
  assert.match(imprime, /OPÉRATION CAISSE MOSQUÉE/);
  assert.match(imprime, /Arrêté le présent document à la somme de :/);
  assert.ok(imprime.includes(chaine), `${chaine} attendu à la fin de la page imprimée :\n${imprime.slice(-600)}`);
  imagesDuPdf(impression, 'impression-fiche-module5');
  await fermerVisualiseur();
});

test('a list report pages its rows, shares a copy named after the module and remembers its orientation', async () => {
  await ouvrirModule('Caisse, Travaux & Dépenses d\'entretien');
  await cliquerQuandActif('btn-pdf-liste');
  await app.element('visualiseur');
  await app.attendreTexte('ÉTAT — CAISSE');
  await app.capture('visualiseur-liste-1280');
  await (await app.element('visualiseur-partager')).click();
  const statut = await attendreStatut('Fichier prêt à partager : ');
  const chemin = statut.slice('Fichier prêt à partager : '.length);
  assert.equal(basename(chemin), 'module5-landscape.pdf');
  const texte = texteDuPdf(chemin);
  assert.match(texte, /TOTAL \(3\)/);
  assert.match(texte, /A4 Paysage · Page 1 sur 1/);
  imagesDuPdf(chemin, 'liste-module5-paysage');

  await (await app.driver.findElement(By.css('[data-testid=visualiseur] [data-testid=orientation-liste-portrait]'))).click();
  await app.attendreTexte('A4 Portrait · Page 1 sur 1');
  await fermerVisualiseur();
  const memoire = await app.driver.executeScript('return JSON.parse(localStorage.getItem("zumrel-doc-orientation-v1"))');
  assert.equal(memoire.liste, 'portrait');
  assert.equal(memoire.derniere, 'portrait');
});

test('a blank paper form opens in landscape with its numbered rows', async () => {
  await ouvrirModule('École coranique (Madrasa) & Élèves');
  await (await app.element('btn-fiche-vierge')).click();
  await app.element('visualiseur');
  await app.attendreTexte('FICHE DE SAISIE VIERGE — ');
  await app.attendreTexte('Réf. app');
  await app.capture('visualiseur-vierge-1280');
  const { chemin } = await enregistrerDepuisVisualiseur();
  assert.match(basename(chemin), /^fiche-vierge-module3-landscape-\d{13}\.pdf$/);
  await fermerVisualiseur();
});

test('with a logo, a signature and a stamp, the record sheet and the home report carry them', async () => {
  await importerImages();
  await apercuPremiereFiche('Collectes, Zakat, Sadaqa & Dons');
  await app.attendreTexte('Signature importée');
  await app.capture('visualiseur-fiche-images-1280');
  const { chemin } = await enregistrerDepuisVisualiseur();
  const texte = texteDuPdf(chemin);
  assert.match(texte, /Signature importée/);
  assert.doesNotMatch(texte, /Arrêté le présent document/);
  const images = execFileSync('pdfimages', ['-list', chemin], { encoding: 'utf8' }).trim().split('\n').slice(2);
  assert.ok(images.length >= 3, `logo, signature et cachet attendus : ${images.length} image(s)`);
  imagesDuPdf(chemin, 'fiche-module4-images');

  // The printed page carries the same three pictures.
  const impression = app.installation.impression;
  await rm(impression, { force: true });
  await (await app.element('visualiseur-imprimer')).click();
  await attendreImpressionComplete(impression);
  const imagesImprimees = await jusqua(() => {
    try {
      const liste = execFileSync('pdfimages', ['-list', impression], { encoding: 'utf8' }).trim().split('\n').slice(2);
      return liste.length >= 3 ? liste : null;
    } catch {
      return null;
    }
  }, { delai: 30000, message: 'images imprimées' });
  assert.ok(imagesImprimees.length >= 3);
  imagesDuPdf(impression, 'impression-fiche-module4-images');
  await fermerVisualiseur();

  await app.cliquerTexte('Accueil');
  await (await app.element('btn-rapport-synthese')).click();
  await app.element('visualiseur');
  await app.attendreTexte('TOTAL GÉNÉRAL');
  await app.capture('visualiseur-synthese-1280');
  // The home report's save message has no orientation after it.
  const synthese = await enregistrerDepuisVisualiseur();
  assert.equal(basename(synthese.statut), 'Synthese-mnr-portrait.pdf');
  imagesDuPdf(synthese.chemin, 'synthese');
  await fermerVisualiseur();
});

test('the journal report opens in landscape and prints in landscape', async () => {
  // A record whose identifier holds "fi", "ff" and "fl": its journal line must print as letters.
  const { ok, message } = await app.dansLaPage(
    "return window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche('prieres_quotidiennes', { id: 'fiche-effacee-flux' }, false);");
  assert.ok(ok, message);
  await app.cliquerTexte('Audit');
  await app.element('ecran-journal');
  await app.cliquerTexte("Vérifier l'intégrité SHA-256");
  await app.attendreTexte('Chaîne SHA-256 intacte');
  await app.element('ecran-journal');
  await (await app.element('btn-apercu-journal', 15000)).click();
  await app.element('visualiseur');
  await app.attendreTexte("JOURNAL D'AUDIT CHAÎNÉ SHA-256");
  // The subtitle is the result of the last chain check.
  await app.attendreTexte('Chaîne SHA-256 intacte');
  await app.attendreTexte('A4 Paysage');
  await app.capture('visualiseur-journal-1280');
  await fermerVisualiseur();
  await rm(app.installation.impression, { force: true });
  await (await app.element('btn-imprimer-journal')).click();
  await app.attendreTexte("Aperçu d'impression A4 envoyé vers l'imprimante.");
  await attendreImpressionComplete(app.installation.impression);
  const imprime = execFileSync('pdfinfo', [app.installation.impression], { encoding: 'utf8' });
  // Landscape A4: wider than high.
  const [, largeur, hauteur] = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(imprime);
  assert.ok(Number(largeur) > Number(hauteur), imprime);
  assert.ok(pagesDuPdf(app.installation.impression) >= 1);
  // Anchored to the newest entry the screen listed.
  const chaine = await texteChaineJournal();
  const texte = texteDuPdf(app.installation.impression);
  assert.ok(texte.includes(chaine), `${chaine} attendu dans :\n${texte.slice(-600)}`);
  // Printed letters stay letters: no ligature, so that identifiers and digests read and copy as written.
  assert.ok(texte.includes('fiche-effacee-flux'), texte.split('\n').filter((l) => /che-|ace|lux/.test(l)).join('\n'));
  assert.doesNotMatch(texte, /[\uFB00-\uFB06]/);
});

// The pictures of a PDF, without their transparency masks: "<width>x<height>" each.
function imagesListees(chemin) {
  return execFileSync('pdfimages', ['-list', chemin], { encoding: 'utf8' })
    .trim().split('\n').slice(2)
    .map((ligne) => ligne.trim().split(/\s+/))
    .filter((colonnes) => colonnes[2] === 'image')
    .map((colonnes) => `${colonnes[3]}x${colonnes[4]}`);
}

// Every mapped window of the display, with its title.
async function fenetresVisibles() {
  let ids = [];
  try {
    ids = (await x11('xdotool', ['search', '--onlyvisible', '--name', '.'], app.display)).split('\n').filter(Boolean);
  } catch {
    // xdotool answers 1 when nothing matches.
  }
  const fenetres = [];
  for (const id of ids) fenetres.push(`${id} ${(await x11('xdotool', ['getwindowname', id], app.display)).trim()}`);
  return fenetres.sort();
}

test('a crafted identity prints the journal without opening any window, with only its accepted stamp', async () => {
  // The address the crafted logo tries to open, on this machine only: any request is written down.
  const requetes = [];
  const serveur = createServer((requete, reponse) => {
    requetes.push(requete.url);
    reponse.end('<title>piege</title>');
  });
  await new Promise((ok) => serveur.listen(0, '127.0.0.1', ok));
  const piege = `http://127.0.0.1:${serveur.address().port}/piege`;
  try {
    // A logo as an older version could have let in, a script address as the signature, a real stamp.
    const piegee = await app.dansLaPage(`
      const t = document.createElement('canvas'); t.width = 160; t.height = 160;
      const c = t.getContext('2d'); c.strokeStyle = '#b91c1c'; c.lineWidth = 6; c.beginPath();
      c.arc(80, 80, 70, 0, Math.PI * 2); c.stroke();
      const d = window.__ZUMREL_OUTILS_TEST__.donnees;
      const s = await d.lireParametre('structure');
      return { ...s, afficherLogo: true,
        logoDataUrl: 'data:image/png;base64,AAAA" alt=""><meta http-equiv="refresh" content="0;url=' + a[0] + '">',
        apposerSignature: true, signatureDataUrl: 'javascript:alert(document.domain)',
        apposerCachet: true, cachetDataUrl: t.toDataURL('image/png') };`, piege);
    // Today the settings refuse it at the door.
    const refus = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerIdentite(a[0]);', piegee.valeur);
    assert.match(refus.message, /^Identité de la structure refusée : « (logo|signature)DataUrl » doit être une image PNG, JPEG ou WebP\.$/);
    const base = join(app.env.LOCALAPPDATA, 'ZUMREL', 'com.zumrel.minaret_app', 'zumrel_com_zumrel_minaret_app.sqlite3');
    execFileSync('sqlite3', ['-cmd', '.timeout 5000', base,
      `INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('structure', '${JSON.stringify(piegee.valeur).replaceAll("'", "''")}')`]);
    await app.dansLaPage('window.__avantRechargement = true; setTimeout(() => location.reload(), 0);');
    // The home screen of the reloaded page, not the one still shown before the reload.
    await jusqua(async () => {
      try {
        return await app.driver.executeScript(
          'return !window.__avantRechargement && !!document.querySelector("[data-testid=ecran-accueil]")');
      } catch {
        return false;
      }
    }, { delai: 20000, message: 'page rechargée' });
    const fenetres = await fenetresVisibles();
    const ouverts = await app.installation.lireOuverts();

    await app.cliquerTexte('Audit');
    await rm(app.installation.impression, { force: true });
    // The button stays disabled until the reloaded page has read the journal.
    await cliquerQuandActif('btn-imprimer-journal');
    await app.attendreTexte("Aperçu d'impression A4 envoyé vers l'imprimante.");
    await attendreImpressionComplete(app.installation.impression);
    const imprimees = await jusqua(() => {
      try {
        return texteDuPdf(app.installation.impression).includes('SHA-256') ? imagesListees(app.installation.impression) : null;
      } catch {
        return null;
      }
    }, { delai: 30000, message: 'journal imprimé' });
    imagesDuPdf(app.installation.impression, 'impression-journal-identite-piegee');
    // A refresh of 0 s fires as soon as the page is loaded: nothing may show within the moment a
    // window would take to appear.
    const momentOuUneFenetreParaitrait = 1500;
    await attendre(momentOuUneFenetreParaitrait);
    assert.deepEqual(await fenetresVisibles(), fenetres);
    assert.deepEqual(requetes, []);
    assert.deepEqual(imprimees, ['160x160']);

    // The PDF of the same report: written, with the stamp alone.
    await (await app.element('btn-apercu-journal')).click();
    await app.element('visualiseur');
    await app.attendreTexte("JOURNAL D'AUDIT CHAÎNÉ SHA-256");
    await app.capture('visualiseur-journal-identite-piegee');
    const { chemin } = await enregistrerDepuisVisualiseur();
    assert.deepEqual(imagesListees(chemin), ['160x160']);
    imagesDuPdf(chemin, 'journal-identite-piegee');
    await fermerVisualiseur();

    assert.deepEqual(await fenetresVisibles(), fenetres);
    assert.deepEqual(requetes, []);
    assert.deepEqual(await app.installation.lireOuverts(), ouverts);
  } finally {
    serveur.close();
  }
});

test('on a 360 px phone the viewer fits the screen and fits the sheet to its width', async () => {
  await app.redimensionner(360, 740);
  await app.cliquerTexte('Accueil');
  await (await app.element('acces-module-module4')).click();
  await app.element('ecran-module');
  // The short "PDF" beside the tools button, without opening the drawer.
  await cliquerQuandActif('btn-pdf-liste-court');
  await app.element('visualiseur');
  await app.attendreTexte('Page 1 sur 1');
  // The sheet fitted to the 340 px left of the phone's width: 340/794 in portrait
  // (remembered by the list test above), 340/1123 in landscape.
  // Read in the page: the label is drawn again as the sheet is fitted, and a handle on it would go stale.
  await jusqua(async () => /^(43|30) %$/.test((await app.dansLaPage(
    'return document.querySelector("[data-testid=visualiseur-zoom]")?.textContent ?? ""')).valeur), {
    message: 'ajustement à la largeur',
  });
  // Measured once the fitted sheet is drawn: the label changes in the same frame as the sheet.
  let mesures;
  await jusqua(async () => {
    ({ valeur: mesures } = await app.dansLaPage(`
      const d = document.querySelector('[data-testid=visualiseur]');
      // What sticks out to the right, to name it when the page is too wide.
      const debordants = [...document.querySelectorAll('body *')]
        .filter((e) => e.getBoundingClientRect().right > innerWidth + 0.5)
        .slice(0, 6)
        .map((e) => e.tagName + '.' + [...e.classList].join('.') + ' ' + Math.round(e.getBoundingClientRect().right));
      return { page: document.documentElement.scrollWidth, dialogue: d.scrollWidth, debordants,
        zoom: document.querySelector('[data-testid=visualiseur-zoom]').textContent };`));
    return mesures.page <= 360 && mesures.dialogue <= 360;
  }, { delai: 5000, message: 'visualiseur à 360 px' }).catch(() => {});
  assert.ok(mesures.page <= 360, `la page déborde : ${mesures.page} px (zoom ${mesures.zoom}) ; ${mesures.debordants.join(' | ')}`);
  assert.ok(mesures.dialogue <= 360, `le visualiseur déborde : ${mesures.dialogue} px`);
  await app.capture('visualiseur-liste-360');
  await (await app.element('visualiseur-fermer')).click();
  await app.redimensionner(1280, 800);
});
