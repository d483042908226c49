// Moving around the module screen in the real window: opening the module
// already shown while its form is open, a selection hidden by the search, save
// failures shown in the screen's banner (the database held by another program),
// the row action sheet's order and the phone tools drawer.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { arreter, demarrerApplication, jusqua, lancer } from './harnais.mjs';

let app;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
});

after(async () => {
  await app?.arreter();
});

const element = (id) => app.element(id);
const present = async (id) => (await app.driver.findElements(By.css(`[data-testid="${id}"]`))).length > 0;
const PRIERES = 'Organisation des 5 prières & Imams';

async function remplir(cle, texte) {
  const champ = await element(`champ-${cle}`);
  await app.driver.executeScript('arguments[0].value = ""; arguments[0].dispatchEvent(new Event("input", { bubbles: true }));', champ);
  await champ.sendKeys(texte);
}

async function rechercher(texte) {
  await app.driver.executeScript(`const c = document.querySelector('[data-testid=ecran-module] input[type=search]');
    c.value = arguments[0]; c.dispatchEvent(new Event('input', { bubbles: true }));`, texte);
}

async function banniere() {
  return (await (await element('message-module')).findElement(By.css('span'))).getText();
}

// Another program holding the write lock of the application's database, as a
// backup tool or a stuck process would: every write of the application then
// fails once its wait for the lock runs out.
async function verrouillerLaBase() {
  const base = join(app.env.LOCALAPPDATA, 'ZUMREL', 'com.zumrel.minaret_app', 'zumrel_com_zumrel_minaret_app.sqlite3');
  const sqlite = lancer('sqlite3', [base], { stdio: ['pipe', 'pipe', 'pipe'] });
  sqlite.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'verrou';\n");
  await jusqua(async () => sqlite.sortie.includes('verrou'), { message: 'verrou de la base' });
  return async () => {
    sqlite.stdin.end('ROLLBACK;\n.quit\n');
    await arreter(sqlite);
  };
}

test('opening the module already shown while its form is open lands on its list, and later edits stay guarded', async () => {
  await app.cliquerTexte(PRIERES);
  await element('table-large');
  await (await element('btn-nouvel-element')).click();
  await remplir('imam_officiant', 'Oustaz Ibrahima Sow');
  await app.cliquerTexte(PRIERES);
  await app.attendreTexte('Modifications non enregistrées');
  await app.cliquerTexte('Quitter sans enregistrer');
  await element('table-large');
  assert.equal(await present('formulaire-fiche'), false);

  await (await element('btn-nouvel-element')).click();
  await remplir('muezzin_service', 'Moussa Ndiaye');
  await app.cliquerTexte("Sermons du vendredi (Jumu'ah) & Prêches");
  await app.attendreTexte('Modifications non enregistrées');
  await app.cliquerTexte('Continuer la saisie');
  assert.equal(await (await element('champ-muezzin_service')).getAttribute('value'), 'Moussa Ndiaye');
  await (await element('bouton-annuler-formulaire')).click();
  await (await element('dialogue-abandonner')).click();
  await element('table-large');
});

test('records selected and then hidden by the search stay in the selection bar, with one count', async () => {
  const toutSelectionner = async () =>
    (await app.driver.findElement(By.css('[data-testid=table-large] thead input[type=checkbox]'))).click();
  await toutSelectionner();
  await rechercher('PRI-MNR-001');
  await jusqua(async () => (await app.driver.findElements(By.css('[data-testid=table-large] tbody tr[data-ligne]'))).length === 1,
    { message: 'une ligne visible' });
  const textes = () => app.driver.executeScript(
    'return [...document.querySelectorAll("[data-testid=barre-selection] button")].map((b) => b.textContent.trim())');
  assert.deepEqual(await textes(), ['PDF / Imprimer la sélection (3)', 'Imprimer', 'Supprimer (3)']);
  await rechercher('introuvable');
  await app.attendreTexte('Aucun résultat ne correspond à votre recherche ou à vos filtres.');
  assert.deepEqual(await textes(), ['PDF / Imprimer la sélection (3)', 'Imprimer', 'Supprimer (3)']);
  await rechercher('');
  await toutSelectionner();
  await jusqua(async () => !(await present('barre-selection')), { message: 'sélection vidée' });
});

test('a save that the database refuses shows in the banner above the form, which keeps what was typed', async () => {
  await (await element('btn-nouvel-element')).click();
  await remplir('heure_iqama', '13:15');
  await remplir('imam_officiant', 'Imam Abdoulaye Diallo');
  await remplir('muezzin_service', 'Ousmane Sow');
  await remplir('fideles_presents', '210');
  await remplir('montant_verse', '12500');
  const liberer = await verrouillerLaBase();
  try {
    await (await element('bouton-enregistrer-formulaire')).click();
    await jusqua(async () => (await present('message-module')) && (await banniere()) ===
      'Erreur de la base de données locale : la base est occupée par un autre programme, réessayez dans un instant.',
    { delai: 20000, message: "message d'échec" });
    assert.ok(await present('formulaire-fiche'));
    assert.equal(await (await element('champ-imam_officiant')).getAttribute('value'), 'Imam Abdoulaye Diallo');
    await app.capture('formulaire-echec-1280-clair');
  } finally {
    await liberer();
  }
  await (await element('bouton-enregistrer-formulaire')).click();
  await element('table-large');
  await jusqua(async () => (await banniere()) === 'Enregistrement créé avec succès.', { message: 'enregistré' });

  assert.equal(await (await element('compteur-liste')).getText(), '4 éléments');
});

test('a CSV import that meets a storage error stops with the reading message and writes nothing', async () => {
  const fichier = join(app.installation.dossier, 'prieres.csv');
  await writeFile(fichier, 'Réf. prière;Imam officiant\r\nPRI-IMP-1;Imam A\r\nPRI-IMP-2;Imam B\r\nPRI-IMP-3;Imam C\r\n');
  const liberer = await verrouillerLaBase();
  try {
    await (await element('fichier-csv')).sendKeys(fichier);
    await jusqua(async () => (await present('message-module'))
      && (await banniere()) === "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.",
    { delai: 20000, message: "message d'import" });
  } finally {
    await liberer();
  }
  assert.equal(await (await element('compteur-liste')).getText(), '4 éléments');
  const { valeur: fiches } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireTableModule("prieres_quotidiennes");');
  assert.equal(fiches.filter((f) => String(f.code_priere).startsWith('PRI-IMP')).length, 0);
});

test('on a phone: the row action sheet in its order, and an orientation choice closes the tools drawer', async () => {
  await app.redimensionner(360, 740);
  try {
    await element('table-etroite');
    await (await app.driver.findElement(By.css('[data-testid=table-etroite] tbody button[aria-label=Actions]'))).click();
    const entrees = await app.driver.executeScript(
      'return [...document.querySelectorAll("[data-testid=actions-ligne] .zumrel-entree-menu")].map((b) => b.textContent.trim())');
    assert.deepEqual(entrees, ['Ouvrir la fiche détaillée', "Modifier l'enregistrement", 'Aperçu & PDF A4', 'Imprimer A4', 'Supprimer']);
    await (await app.driver.findElement(By.xpath('//*[@data-testid="actions-ligne"]//button[normalize-space(.)="Fermer"]'))).click();
    await jusqua(async () => !(await present('actions-ligne')), { message: 'feuille fermée' });

    await app.cliquerTexte('Outils ▾');
    await (await element('orientation-liste-portrait')).click();
    await jusqua(async () => (await app.driver.findElements(By.css('.ecran-module-tiroir-outils'))).length === 0,
      { message: 'tiroir fermé' });
    const memoire = await app.driver.executeScript('return localStorage.getItem("zumrel-doc-orientation-v1")');
    assert.match(memoire, /"liste":"portrait"/);
  } finally {
    await app.redimensionner(1200, 800);
  }
});
