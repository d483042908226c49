// The module screen and record form in the real window: search, sort, sheet,
// deletion, editing a sample, creating records with validation errors first,
// the draft kept by "Abandonner", alignment mode, and the phone list.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { attendre, demarrerApplication, jusqua, remplacerTexte, x11 } from './harnais.mjs';

let app;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
});

after(async () => {
  await app?.arreter();
});

const element = (id, delai) => app.element(id, delai);
const boutonVisible = (libelle) => app.bouton(libelle);
const cliquerTexte = (libelle) => app.cliquerTexte(libelle);
const attendreTexte = (morceau) => app.attendreTexte(morceau);
const capture = (nom) => app.capture(nom);

// The first cell of each row of the wide table, badges removed.
async function premieresCellules() {
  return app.driver.executeScript(`return [...document.querySelectorAll('[data-testid=table-large] tbody tr[data-ligne]')]
    .map((l) => l.children[1].textContent.replace('EXEMPLE', '').trim())`);
}

async function colonne(index) {
  return app.driver.executeScript(`return [...document.querySelectorAll('[data-testid=table-large] tbody tr[data-ligne]')]
    .map((l) => l.children[a0].textContent.trim())`.replace('a0', String(index)));
}

async function ouvrirModule(nom) {
  await (await boutonVisible(nom)).click();
  await element('ecran-module');
}

async function rechercher(texte) {
  const champ = await app.driver.findElement(By.css('[data-testid=ecran-module] input[type=search]'));
  await champ.clear();
  await app.driver.executeScript(`const c = document.querySelector('[data-testid=ecran-module] input[type=search]');
    c.value = arguments[0]; c.dispatchEvent(new Event('input', { bubbles: true }));`, texte);
}

test('module1 lists its three samples with their key figures', async () => {
  await ouvrirModule('Organisation des 5 prières & Imams');
  await jusqua(async () => (await (await element('compteur-liste')).getText()) === '3 éléments (exemples)', {
    message: 'compteur',
  });
  await attendreTexte('22 500 FCFA');
  await capture('module1-1280-clair');
});

test('searching "accomplie" and "ex-module1" finds the matching records', async () => {
  await rechercher('accomplie');
  await jusqua(async () => (await premieresCellules()).length === 2, { message: 'deux résultats' });
  assert.deepEqual((await premieresCellules()).sort(), ['PRI-MNR-001', 'PRI-MNR-002']);
  await rechercher('ex-module1');
  await jusqua(async () => (await premieresCellules()).length === 3, { message: 'trois résultats' });
  await rechercher('introuvable');
  await attendreTexte('Aucun résultat ne correspond à votre recherche ou à vos filtres.');
  await cliquerTexte('Effacer les filtres');
  await jusqua(async () => (await premieresCellules()).length === 3, { message: 'filtres effacés' });
});

test('sorting by "Fidèles estimés" is numeric and by date is chronological', async () => {
  const entete = async (libelle) => app.driver.findElement(By.xpath(`//th[starts-with(normalize-space(.), ${JSON.stringify(libelle)})]`));
  await (await entete('Fidèles estimés')).click();
  await jusqua(async () => (await colonne(5)).join() === '95,135,160', { message: 'tri numérique' });
  assert.match(await (await entete('Fidèles estimés')).getText(), /\[A-Z\]$/);
  await (await entete('Fidèles estimés')).click();
  await jusqua(async () => (await colonne(5)).join() === '160,135,95', { message: 'tri inverse' });
  await (await entete('Date')).click();
  await jusqua(async () => (await colonne(2)).join() === '01/12/2026,01/12/2026,02/12/2026', { message: 'tri par date' });
});

test('the sheet shows a record, and deleting it from there closes it with the count', async () => {
  const ouvrir = await app.driver.findElements(By.xpath('//button[normalize-space(.)="Ouvrir"]'));
  await ouvrir[2].click();
  await element('fiche-detaillee');
  await attendreTexte('Fiche Prière quotidienne — PRI-MNR-003');
  await attendreTexte('Version 1');
  await capture('fiche-1280-clair');
  await cliquerTexte('WhatsApp');
  await attendreTexte('WhatsApp ouvert avec le récapitulatif de la fiche.');
  const lien = await jusqua(async () => (await app.installation.lireOuverts()).find((l) => l.startsWith('https://wa.me/?text=')),
    { message: 'lien WhatsApp' });
  const recap = decodeURIComponent(lien.slice('https://wa.me/?text='.length)).split('\n');
  assert.equal(recap[0], '*Mosquée Al-Nour de Moungali — Prière quotidienne*');
  assert.ok(recap.includes('- Réf. prière : PRI-MNR-003'), recap.join(' | '));
  await cliquerTexte('Supprimer');
  await attendreTexte('Voulez-vous supprimer définitivement cette fiche (Prière quotidienne) ?');
  await cliquerTexte('Confirmer la suppression');
  await attendreTexte('1 élément(s) supprimé(s) définitivement.');
  assert.equal(await (await element('compteur-liste')).getText(), '2 éléments (exemples)');
  const { valeur: journal } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();');
  assert.deepEqual([journal[0].action, journal[0].details], ['SUPPRESSION_GROUPEE', 'nb=1']);
});

test('alignment mode sets a column and a cell, counted in its button', async () => {
  await (await element('btn-alignement')).click();
  const entete = await app.driver.findElement(By.xpath('//th[starts-with(normalize-space(.), "Imam officiant")]'));
  await entete.click();
  await (await boutonVisible('Droite')).click().catch(async () => {
    const boutons = await app.driver.findElements(By.css('[role=toolbar] button'));
    throw new Error(`boutons : ${await Promise.all(boutons.map((b) => b.getText()))}`);
  });
  const cellule = await app.driver.findElement(By.css('[data-testid=table-large] tbody tr[data-ligne] td:nth-child(2)'));
  await cellule.click();
  await (await boutonVisible('Centré')).click();
  await jusqua(async () => (await (await element('btn-alignement')).getText()) === 'Alignement (2)', {
    message: 'deux personnalisations',
  });
  const stocke = await app.driver.executeScript('return localStorage.getItem("zumrel-table-align-v1")');
  assert.match(stocke, /imam_officiant/);
  await capture('alignement-1280-clair');
});

async function champ(cle) {
  return element(`champ-${cle}`);
}

async function remplir(cle, texte) {
  await remplacerTexte(await champ(cle), texte);
}

async function erreur(cle) {
  return (await element(`erreur-${cle}`)).getText();
}

test('a new prayer is refused with its field messages, then saved once corrected', async () => {
  await (await element('btn-nouvel-element')).click();
  await element('formulaire-fiche');
  await remplir('fideles_presents', '-5');
  await remplir('date_priere', '31022026');
  await (await element('bouton-enregistrer-formulaire')).click();
  assert.equal(await erreur('heure_iqama'), 'Le champ « Heure Iqama » est obligatoire.');
  assert.equal(await erreur('fideles_presents'), 'Le champ « Fidèles estimés » ne peut pas être négatif.');
  assert.equal(await erreur('date_priere'), "La date 31/02/2026 n'existe pas dans le calendrier.");
  await capture('formulaire-erreurs-1280-clair');

  await remplir('date_priere', '03122026');
  await remplir('heure_iqama', '13:15');
  await remplir('imam_officiant', 'Imam Abdoulaye Diallo');
  await remplir('muezzin_service', 'Ousmane Sow');
  await remplir('fideles_presents', '210');
  await remplir('montant_verse', '12500');
  await (await element('bouton-enregistrer-formulaire')).click();
  await element('ecran-module');
  await jusqua(async () => (await (await element('compteur-liste')).getText()) === '3 éléments', { message: 'nouvelle fiche' });
  const { valeur: lignes } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireTableModule("prieres_quotidiennes");');
  const nouvelle = lignes.find((f) => f.imam_officiant === 'Imam Abdoulaye Diallo' && f.heure_iqama === '13:15');
  assert.ok(nouvelle);
  assert.deepEqual([nouvelle.fideles_presents, nouvelle.montant_verse, nouvelle.date_priere, nouvelle.est_exemple],
    [210, 12500, '03/12/2026', false]);
});

test('editing a sample makes it a real record: its EXEMPLE badge goes', async () => {
  const ligne = await app.driver.findElement(By.xpath('//tr[.//span[normalize-space(.)="EXEMPLE"]]'));
  const reference = (await ligne.findElement(By.css('td:nth-child(2)')).getText()).replace('EXEMPLE', '').trim();
  await ligne.findElement(By.css('button[aria-label="Modifier"]')).click();
  await element('formulaire-fiche');
  await remplir('observations', 'Salle balayée et tapis aspirés après la prière.');
  await (await element('bouton-enregistrer-formulaire')).click();
  await element('ecran-module');
  await jusqua(async () => {
    const badges = await app.driver.executeScript(`return [...document.querySelectorAll('[data-testid=table-large] tbody tr[data-ligne]')]
      .filter((l) => l.children[1].textContent.includes(arguments[0]))
      .map((l) => l.children[1].textContent.includes('EXEMPLE'))`, reference);
    return badges.length === 1 && badges[0] === false;
  }, { message: 'badge retiré' });
});

async function creerDansModule(nom) {
  await ouvrirModule(nom);
  await (await element('btn-nouvel-element')).click();
  await element('formulaire-fiche');
  // Every empty box gets a plausible value; dates and lists keep their defaults.
  const vides = await app.driver.executeScript(`return [...document.querySelectorAll('[data-testid=formulaire-fiche] [data-testid^=champ-]')]
    .filter((c) => (c.tagName === 'INPUT' || c.tagName === 'TEXTAREA') && !c.readOnly && c.value === '')
    .map((c) => c.dataset.testid.slice(6))`);
  for (const cle of vides) {
    await remplir(cle, /montant|fideles|hizb|attendu|verse/.test(cle) ? '25000' : /telephone/.test(cle) ? '+242 06 512 34 56' : 'Essai du comité');
  }
  await (await element('bouton-enregistrer-formulaire')).click();
  await element('ecran-module');
  await jusqua(async () => (await (await element('compteur-liste')).getText()) === '4 éléments', { message: `création dans ${nom}` });
}

test('a record is created through the form in each of the other modules', async () => {
  for (const nom of ['Sermons du vendredi (Jumu\'ah) & Prêches', 'École coranique (Madrasa) & Élèves',
    'Collectes, Zakat, Sadaqa & Dons', 'Caisse, Travaux & Dépenses d\'entretien']) {
    await creerDansModule(nom);
  }
  await capture('module5-1280-clair');
});

test('the draft survives "Abandonner" and comes back in the next new form', async () => {
  await ouvrirModule('Sermons du vendredi (Jumu\'ah) & Prêches');
  await (await element('btn-nouvel-element')).click();
  await remplir('khatib_predicateur', 'Imam Moussa Traoré');
  await (await element('bouton-annuler-formulaire')).click();
  await (await element('dialogue-abandonner')).click();
  await element('ecran-module');
  await (await element('btn-nouvel-element')).click();
  await jusqua(async () => (await (await champ('khatib_predicateur')).getAttribute('value')) === 'Imam Moussa Traoré', {
    message: 'brouillon restauré',
  });
  // Opened from its draft, the form has no unsaved change yet: "Annuler" leaves at once.
  await (await element('bouton-annuler-formulaire')).click();
  await element('ecran-module');
});

test('the list exports as CSV and a CSV file imports as journaled records', async () => {
  await ouvrirModule('Caisse, Travaux & Dépenses d\'entretien');
  await jusqua(async () => (await (await element('compteur-liste')).getText()) === '4 éléments', { message: 'caisse' });
  await (await element('btn-exporter-csv')).click();
  await attendreTexte('4 ligne(s) CSV exportée(s). Fichier enregistré dans : ');
  const documents = join(app.installation.userprofile, 'Documents', 'ZUMREL Minaret Pro');
  const exporte = readdirSync(documents).find((f) => /^module5-\d\d-\d\d-\d{4}\.csv$/.test(f));
  assert.ok(exporte, readdirSync(documents).join(', '));
  const octets = await readFile(join(documents, exporte));
  assert.deepEqual([...octets.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  assert.match(octets.toString('utf8'), /N° pièce caisse;/);

  const fichier = join(app.installation.dossier, 'import.csv');
  await writeFile(fichier, 'reference_mvt,date_mvt,type_mouvement,designation,montant_mvt,statut\r\n' +
    'CAI-IMP-1,05/12/2026,Entrée,"Quête spéciale, travaux du minaret",1 500,Encaissé\r\n' +
    'CAI-IMP-2,06/12/2026,Sortie,Achat de nattes,abc,Payé avec reçu\r\n');
  await (await element('fichier-csv')).sendKeys(fichier);
  await attendreTexte('2 ligne(s) importée(s) depuis le fichier CSV.');
  await jusqua(async () => (await (await element('compteur-liste')).getText()) === '6 éléments', { message: 'import' });
  const { valeur: fiches } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireTableModule("caisse_mosquee");');
  const importee = fiches.find((f) => f.reference_mvt === 'CAI-IMP-1');
  assert.deepEqual([importee.designation, importee.montant_mvt], ['Quête spéciale, travaux du minaret', 1500]);
  const { valeur: journal } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();');
  assert.deepEqual(journal.slice(0, 2).map((e) => e.action), ['CREATION', 'CREATION']);
});

test('training mode works on training records only, behind its banner', async () => {
  await ouvrirModule('Organisation des 5 prières & Imams');
  await (await element('btn-nouvel-element')).click();
  await (await element('bouton-entrainement-formulaire')).click();
  await element('banniere-formation');
  await attendreTexte('Mode formation — Données fictives isolées');
  await attendreTexte('Aucun élément enregistré dans Organisation des 5 prières & Imams.');
  await capture('formation-1280-clair');
  await cliquerTexte('Revenir au mode opérationnel');
  await jusqua(async () => (await app.driver.findElements(By.css('[data-testid=banniere-formation]'))).length === 0, {
    message: 'bannière retirée',
  });
  await jusqua(async () => (await (await element('compteur-liste')).getText()) === '3 éléments', { message: 'liste réelle' });
});

test("the web view's own back walks the application's history and never leaves it", async () => {
  await cliquerTexte('Audit');
  await element('ecran-journal');
  await app.driver.executeScript('history.back()');
  await element('ecran-module');
  await cliquerTexte('Accueil');
  await element('ecran-accueil');
  // Home with an empty history: back stays there.
  await app.driver.executeScript('history.back()');
  // A navigation would have started within this moment: home must still be there after it.
  const momentOuUneNavigationCommencerait = 300;
  await attendre(momentOuUneNavigationCommencerait);
  await element('ecran-accueil');
  assert.equal(await app.driver.executeScript('return location.href'), 'zumrel://app/index.html');
});

test('on a 360 px phone: the bottom bar, and the school list with its totals row', async () => {
  const fenetre = await app.fenetre();
  await x11('xdotool', ['windowsize', fenetre, '360', '740'], app.display);
  await jusqua(async () => (await app.dansLaPage('return innerWidth')).valeur === 360, { message: '360 px' });
  await jusqua(async () => {
    const cellules = await app.driver.executeScript(
      'return [...document.querySelectorAll("[data-testid=barre-bas] button")].map((b) => b.textContent.trim())');
    return cellules.join('|') === "5 Prières|Jumu'ah|Madrasa|Plus";
  }, { message: 'barre du bas' });
  await (await boutonVisible('Madrasa')).click();
  const table = await element('table-etroite');
  const entetes = await app.driver.executeScript(
    'return [...document.querySelectorAll("[data-testid=table-etroite] thead th")].map((t) => t.textContent.trim()).filter(Boolean)');
  assert.deepEqual(entetes.slice(0, 3), ['Matricule', 'Contribution', 'Statut']);
  const totaux = await (await element('ligne-totaux')).getText();
  assert.match(totaux, /Total \(4\)/);
  assert.match(totaux, /35 000 FCFA/);
  await capture('module3-360-clair');
  assert.ok(table);
  await (await boutonVisible('Plus')).click();
  await element('tiroir-plus');
  await capture('plus-360-clair');
  await (await boutonVisible('Collectes, Zakat, Sadaqa & Dons')).click();
  await element('table-etroite');
  await (await element('btn-nouvel-element')).click();
  await element('formulaire-fiche');
  await capture('formulaire-360-clair');
  await (await element('bouton-annuler-formulaire')).click();
  await element('table-etroite');
  const largeur = await app.driver.executeScript('return document.documentElement.scrollWidth');
  assert.ok(largeur <= 360, `déborde : ${largeur}`);
  await x11('xdotool', ['windowsize', fenetre, '1200', '800'], app.display);
});

test('a record stored with the wrong shape before the doors checked it shows its row, its sheet and its search at 1280 and 360 px', async () => {
  // Written straight into the file, as an older version could have let it in.
  const base = join(app.env.LOCALAPPDATA, 'ZUMREL', 'com.zumrel.minaret_app', 'zumrel_com_zumrel_minaret_app.sqlite3');
  const fiche = {
    code_priere: 'PRI-PIEGE', date_priere: { jour: 1 }, nom_priere: 'Fajr (Aube)', imam_officiant: { toString: 1 },
    statut: ['Accomplie'], fideles_presents: { n: 3 }, id: 'piege', op_uuid: 'op-piege', version_enregistrement: 1,
    cree_le: '2026-12-01T20:06:29.000Z', modifie_le: '2030-01-01T00:00:00.000Z', est_formation: 'oui',
  };
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', base,
    `INSERT INTO prieres_quotidiennes (id, donnees) VALUES ('piege', '${JSON.stringify(fiche).replaceAll("'", "''")}')`]);
  await app.redimensionner(1280, 800);
  await ouvrirModule('Organisation des 5 prières & Imams');
  await jusqua(async () => (await premieresCellules()).includes('PRI-PIEGE'), { message: 'ligne du piège' });
  assert.ok((await colonne(4)).includes('{"toString":1}'));
  await capture('fiche-mal-formee-1280');
  await rechercher('tostring');
  await jusqua(async () => (await premieresCellules()).join('|') === 'PRI-PIEGE', { message: 'recherche' });
  await (await boutonVisible('Ouvrir')).click();
  await element('fiche-detaillee');
  await attendreTexte('{"toString":1}');
  await rechercher('').catch(() => {});
  await app.redimensionner(360, 740);
  await (await boutonVisible('Retour')).click();
  await element('table-etroite');
  await jusqua(async () => (await app.texteDeLaPage()).includes('PRI-PIEGE'), { message: 'ligne à 360 px' });
  await capture('fiche-mal-formee-360');
  await app.redimensionner(1200, 800);
});
