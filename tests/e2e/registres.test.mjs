// A register of years in the real window: 10 000 prayers in module1 and
// 10 000 treasury movements in module5. The tables draw a window of rows, and
// every list behaviour still covers the whole working list.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { demarrerApplication, jusqua } from './harnais.mjs';
import { remplirCaisse, remplirPrieres } from './registresVolumineux.mjs';

const NOMBRE = 10000;
const prieres = 'Organisation des 5 prières & Imams';
const caisse = "Caisse, Travaux & Dépenses d'entretien";
let app;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire();
  await app.driver.manage().setTimeouts({ script: 300000 });
  await app.redimensionner(1280, 800);
  for (const remplir of [remplirPrieres, remplirCaisse]) {
    const r = await app.dansLaPage(remplir, NOMBRE);
    assert.deepEqual(r, { ok: true, valeur: NOMBRE });
  }
});

after(async () => {
  await app?.arreter();
});

const element = (id, delai) => app.element(id, delai);
const compteur = async () => (await element('compteur-liste')).getText();
const attendreCompteur = (texte) => jusqua(async () => (await compteur()) === texte, { delai: 20000, message: `compteur ${texte}` });

async function ouvrirModule(nom) {
  if ((await app.driver.findElements(By.css('[data-testid=bouton-tiroir-modules]'))).length) {
    await (await element('bouton-tiroir-modules')).click();
    await element('tiroir-modules');
  }
  await app.cliquerTexte(nom);
  await element('ecran-module');
}

// Rows of the table body drawn in the page, with their row numbers for screen readers.
async function lignesDessinees() {
  return app.driver.executeScript(`
    const table = document.querySelector('[data-testid=ecran-module] table');
    const lignes = [...table.querySelectorAll('tbody tr[data-ligne]')];
    return {
      total: table.querySelectorAll('tr').length,
      nombre: lignes.length,
      rowcount: table.getAttribute('aria-rowcount'),
      premiere: Number(lignes[0]?.getAttribute('aria-rowindex')),
      derniere: Number(lignes.at(-1)?.getAttribute('aria-rowindex')),
      texteDerniere: lignes.at(-1)?.innerText ?? '',
    };`);
}

async function rechercher(texte) {
  await app.driver.executeScript(`
    const champ = document.querySelector('[data-testid=ecran-module] input[type=search]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(champ, arguments[0]);
    champ.dispatchEvent(new Event('input', { bubbles: true }));`, texte);
}

async function filtrerStatut(statut) {
  await app.driver.executeScript(`
    const filtre = document.querySelector('[data-testid=ecran-module] select[aria-label="Filtrer par statut"]');
    filtre.value = arguments[0];
    filtre.dispatchEvent(new Event('change', { bubbles: true }));`, statut);
}

test('10 000 prayers: a window of rows, the oldest at the end, found by its reference, the same rows after a sheet', async () => {
  await ouvrirModule(prieres);
  await attendreCompteur('10000 éléments');
  const debut = await lignesDessinees();
  assert.ok(debut.nombre > 5 && debut.total < 200, `${debut.total} lignes dans la page`);
  assert.equal(debut.rowcount, String(NOMBRE + 1));
  assert.equal(debut.premiere, 2);

  // Sorted by date, newest first: the end of the page holds the first day of 2016.
  await app.driver.executeScript('scrollTo(0, document.documentElement.scrollHeight)');
  await jusqua(async () => (await lignesDessinees()).derniere === NOMBRE + 1, { message: 'dernière ligne' });
  const fin = await lignesDessinees();
  assert.ok(fin.total < 200, `${fin.total} lignes dans la page`);
  // Drawing the last rows leaves the page at its end, not some rows above it.
  const resteEnDessous = await app.driver.executeScript('return document.documentElement.scrollHeight - innerHeight - scrollY');
  assert.ok(resteEnDessous <= 2, `${resteEnDessous} px sous la vue`);
  assert.match(fin.texteDerniere, /01\/01\/2016/);
  await app.capture('registres-fin-de-liste');

  // Coming back from a sheet puts the list at the same rows.
  const position = await app.driver.executeScript('return scrollY');
  const ouvrir = await app.driver.findElements(By.xpath('//tbody/tr[@data-ligne][last()]//button[normalize-space(.)="Ouvrir"]'));
  await ouvrir[0].click();
  await element('fiche-detaillee');
  await app.cliquerTexte('Fermer');
  await jusqua(async () => (await lignesDessinees()).derniere === NOMBRE + 1, { message: 'retour à la même ligne' });
  assert.equal(await app.driver.executeScript('return scrollY'), position);

  await rechercher('PRI-2016-00001');
  await attendreCompteur('1 élément');
  const trouvee = await lignesDessinees();
  assert.deepEqual([trouvee.nombre, trouvee.rowcount], [1, '2']);
  assert.match(trouvee.texteDerniere, /PRI-2016-00001/);
  await rechercher('');
  await attendreCompteur('10000 éléments');
});

test('"Tout sélectionner" then deletion removes exactly the filtered working list, and says so', async () => {
  await app.driver.executeScript('scrollTo(0, 0)');
  await filtrerStatut('Accomplie');
  await attendreCompteur('5000 éléments');
  await app.driver.findElement(By.css('[data-testid=table-large] thead input[aria-label="Tout sélectionner"]')).click();
  await app.cliquerTexte('Supprimer (5000)');
  await app.cliquerTexte('Confirmer la suppression');
  await app.attendreTexte('5000 élément(s) supprimé(s) définitivement.', 30000);
  await attendreCompteur('0 élément');
  await filtrerStatut('TOUS');
  await attendreCompteur('5000 éléments');
  const { valeur: restantes } = await app.dansLaPage(
    'return window.__ZUMREL_OUTILS_TEST__.donnees.lireTableModule("prieres_quotidiennes");');
  assert.equal(restantes.length, 5000);
  assert.ok(restantes.every((f) => f.statut === 'Planifiée'));
  const { valeur: comptes } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.compterFiches();');
  assert.equal(comptes.module1, 5000);
});

test('a CSV of 10 000 lines is imported in one operation with a progress line, the window answering meanwhile', async () => {
  await ouvrirModule(caisse);
  await attendreCompteur('10000 éléments');
  const lignes = ['reference_mvt;date_mvt;type_mouvement;designation;montant_mvt;statut'];
  for (let i = 1; i <= NOMBRE; i += 1) lignes.push(`IMP-${i};05/12/2026;Entrée;Quête n° ${i};1 000;Encaissé`);
  const fichier = join(app.installation.dossier, 'dix-mille.csv');
  await writeFile(fichier, lignes.join('\r\n'));
  // Records the banner's texts as a timer of the page sees them: the page runs while the host writes.
  await app.driver.executeScript(`
    window.__suivi = { textes: [] };
    window.__suivi.minuterie = setInterval(() => {
      const texte = document.querySelector('[data-testid=message-module]')?.innerText;
      if (texte) window.__suivi.textes.push(texte.replace(/\\s+/g, ' '));
    }, 10);`);
  await (await element('fichier-csv')).sendKeys(fichier);
  await app.attendreTexte('10000 ligne(s) importée(s) depuis le fichier CSV.', 120000);
  const { textes } = await app.driver.executeScript('clearInterval(window.__suivi.minuterie); return window.__suivi;');
  const pendantLEcriture = textes.filter((t) => t.includes('Enregistrement de 10000 ligne(s) importée(s)…')).length;
  assert.ok(pendantLEcriture >= 2, `le minuteur de la page a tourné ${pendantLEcriture} fois pendant l'écriture`);
  await attendreCompteur('20000 éléments');
  const { valeur: comptes } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.compterFiches();');
  assert.equal(comptes.module5, 20000);
});

test('the phone table at 360 px draws a window of rows under a totals row over the whole list', async () => {
  await filtrerStatut('Validé par le comité');
  await attendreCompteur('10000 éléments');
  await app.redimensionner(360, 740);
  await element('table-etroite');
  const etat = await lignesDessinees();
  assert.ok(etat.total < 200, `${etat.total} lignes dans la page`);
  assert.equal(etat.rowcount, String(NOMBRE + 2));
  // 7 500 entries of 200 and 2 500 expenses of 100: the net, as the "Solde net" card says.
  const totaux = await (await element('ligne-totaux')).getText();
  assert.match(totaux, /Total \(10000\)/);
  assert.match(totaux.replace(/\s/g, ' '), /1 250 000/);
  await app.capture('registres-telephone-360');
  await app.redimensionner(1280, 800);
});
