// Backups and sync packages in the real window: an encrypted backup exported,
// then restored over a newer record, checked against the browsers' WebCrypto
// both ways; a package exported on one installation and imported on another,
// whose conflicts are settled in the dialog at 1280 px and at 360 px; automatic
// backups switched on, written to a USB key, then the key pulled out.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { chiffrerAvecWebCrypto, dechiffrerAvecWebCrypto as dechiffrer } from '../fixtures/sauvegarde/webcrypto.mjs';
import { demarrerApplication, jusqua, racineProjet, x11 } from './harnais.mjs';

const PHRASE = 'Zakat al-Fitr 2026 !';
const fixtures = join(racineProjet, 'tests', 'fixtures', 'sauvegarde');
const ouvertes = [];
let dossierEchange;

after(async () => {
  for (const app of ouvertes) await app.arreter();
  if (dossierEchange) await rm(dossierEchange, { recursive: true, force: true });
});

async function demarrer() {
  const app = await demarrerApplication();
  ouvertes.push(app);
  await app.preparerProprietaire();
  return app;
}

async function arreter(app) {
  ouvertes.splice(ouvertes.indexOf(app), 1);
  await app.arreter();
}

async function ouvrirAffichage(app) {
  await (await app.driver.findElement(By.css('button[aria-label="Paramètres"]'))).click();
  await (await app.element('param-tab-affichage')).click();
}

// Sync packages are on the team screen, under the accounts' table: it is filled once the
// accounts are read, which moves the buttons down, so a click waits for it.
async function ouvrirEquipe(app) {
  await app.cliquerTexte('Équipe');
  await app.element('ecran-equipe');
  await jusqua(async () => (await app.driver.findElements(By.css('[data-testid=ecran-equipe] table.equipe-comptes tbody tr'))).length > 0,
    { delai: 30000, message: 'tableau des comptes rempli' });
}

async function texteMessage(app) {
  const trouves = await app.driver.findElements(By.css('[data-testid=message-parametres] span'));
  return trouves.length ? trouves[0].getText() : '';
}

async function texteMessageEquipe(app) {
  const trouves = await app.driver.findElements(By.css('[data-testid=message-equipe]'));
  return trouves.length ? app.driver.executeScript('return arguments[0].textContent;', trouves[0]) : '';
}

// The screen's message line once it starts with `debut`: for a message that names a path.
async function messageParametres(app, debut, lire = texteMessage) {
  let dernier = '';
  try {
    return await jusqua(async () => {
      dernier = await lire(app);
      return dernier.startsWith(debut) ? dernier : null;
    }, { delai: 30000, message: `message « ${debut} »` });
  } catch (e) {
    throw new Error(`${e.message} (dernier message : « ${dernier} »)`);
  }
}

async function attendreMessage(app, attendu, lire = texteMessage) {
  await jusqua(async () => (await lire(app)) === attendu, { delai: 30000, message: `message « ${attendu} »` });
}

async function erreurDialogue(app, attendu) {
  await jusqua(async () => {
    const lignes = await app.driver.findElements(By.css('[data-testid=modal-sauvegarde] [role=alert]'));
    return lignes.length > 0 && (await lignes[0].getText()) === attendu;
  }, { delai: 30000, message: `erreur « ${attendu} »` });
}

// The owner's window restores through the system's file chooser: the host reads the file itself.
async function choisirSauvegarde(app, chemin) {
  await app.choisirFichierNatif('Restaurer une sauvegarde chiffrée', chemin,
    'document.querySelector("[data-testid=btn-restaurer-sauvegarde]").click()');
}

async function taperDans(app, id, phrase) {
  const champ = await app.element(id);
  await jusqua(() => champ.isEnabled(), { delai: 30000, message: 'champ de la phrase actif' });
  // Emptied as a user does, with an input event: the driver's clear() sends none, and the
  // dialog would then draw its former value back under the keys typed.
  await app.driver.executeScript(`arguments[0].value = '';
    arguments[0].dispatchEvent(new Event('input', { bubbles: true }));`, champ);
  if (/^[\x20-\x7e]*$/.test(phrase)) {
    await champ.sendKeys(phrase);
  } else {
    // The driver's keyboard types no character beyond the basic plane (the emoji): set the
    // value as an input method would, with its input event.
    await app.driver.executeScript(`arguments[0].value = arguments[1];
      arguments[0].dispatchEvent(new Event('input', { bubbles: true }));`, champ, phrase);
  }
}

// The passphrase, and its confirmation when the dialog asks for one (an export).
async function saisirPhrase(app, phrase, confirmation = phrase) {
  await taperDans(app, 'input-phrase-sauvegarde', phrase);
  if ((await app.driver.findElements(By.css('[data-testid=input-phrase-sauvegarde-confirmation]'))).length) {
    await taperDans(app, 'input-phrase-sauvegarde-confirmation', confirmation);
  }
  await (await app.element('confirmer-sauvegarde')).click();
}

async function dialogueFerme(app, id) {
  await jusqua(async () => (await app.driver.findElements(By.css(`[data-testid=${id}]`))).length === 0, {
    delai: 30000, message: `${id} fermé`,
  });
}

const lireTable = (app, table) => app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireTableModule(a[0]);', table)
  .then((r) => r.valeur);

async function enregistrer(app, table, valeurs) {
  const { ok, message } = await app.dansLaPage(
    'return window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche(a[0], a[1], false);', table, valeurs);
  assert.ok(ok, message);
}

// What a browser would do with the file: WebCrypto, nothing of the application.
const dechiffrerAvecWebCrypto = async (enveloppe, phrase) => JSON.parse(await dechiffrer(enveloppe, phrase));

// Whether the settings' message stands wholly in the window, below the sticky header and bar.
async function messageEnVue(app) {
  return (await app.dansLaPage(`
    const r = document.querySelector('[data-testid=message-parametres]').getBoundingClientRect();
    const haut = Math.max(...[...document.querySelectorAll('.zumrel-entete, .zumrel-barre-contexte')].map((e) => e.getBoundingClientRect().bottom), 0);
    return r.top >= haut && r.bottom <= innerHeight;`)).valeur;
}

async function debordement(app) {
  return (await app.dansLaPage('return document.documentElement.scrollWidth')).valeur;
}

test('a backup exported with a passphrase restores over a newer record, and WebCrypto reads its file both ways', async () => {
  const app = await demarrer();
  await app.dansLaPage('await window.__ZUMREL_OUTILS_TEST__.donnees.genererExemples();');
  // A piece of a file sent under a token the host never drew is refused, in French.
  const refus = await app.dansLaPage(`const r = await fetch(new URL('/televersement/inconnu', location.href).href,
    { method: 'POST', body: '{}' }); return [r.status, await r.text()];`);
  assert.deepEqual(refus.valeur, [400, 'Fichier introuvable : choisissez-le de nouveau.']);
  await ouvrirAffichage(app);

  await (await app.element('btn-exporter-sauvegarde')).click();
  await app.attendreTexte('Exporter une sauvegarde chiffrée');
  await app.attendreTexte('Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.');
  await saisirPhrase(app, '12345');
  await erreurDialogue(app, 'La phrase secrète doit contenir au moins 6 caractères.');
  // A typo in the second box stops the export: the file could never be read back.
  await saisirPhrase(app, PHRASE, `${PHRASE}x`);
  await erreurDialogue(app, 'Les deux phrases secrètes ne sont pas identiques.');
  const erreurVisible = await app.driver.executeScript(`const r = document.querySelector('[data-testid=modal-sauvegarde] [role=alert]')
    .getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight;`);
  assert.ok(erreurVisible, 'erreur visible dans le dialogue');
  await (await app.element('afficher-phrase-sauvegarde')).click();
  assert.deepEqual(await app.driver.executeScript(`return ['input-phrase-sauvegarde', 'input-phrase-sauvegarde-confirmation']
    .map((id) => document.querySelector('[data-testid=' + id + ']').type)`), ['text', 'text']);
  await app.capture('sauvegarde-export-1280');
  await saisirPhrase(app, PHRASE);
  const message = await messageParametres(app, 'Sauvegarde chiffrée AES-256-GCM créée. ');
  await dialogueFerme(app, 'modal-sauvegarde');
  assert.ok(await messageEnVue(app), 'confirmation de la sauvegarde en vue');
  const chemin = message.slice('Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : '.length);
  assert.match(chemin, /\/Documents\/ZUMREL Minaret Pro\/mnr-sauvegarde-\d{13}\.zumrel\.json$/);
  const texte = await readFile(chemin, 'utf8');
  assert.ok(texte.startsWith('{\n  "version": 1,\n  "algorithme": "AES-256-GCM",'), texte.slice(0, 80));
  const contenu = await dechiffrerAvecWebCrypto(JSON.parse(texte), PHRASE);
  assert.equal(contenu.structure.nomOrganisme, 'Mosquée Al-Nour de Moungali');
  assert.deepEqual(contenu.prieres_quotidiennes, await lireTable(app, 'prieres_quotidiennes'));

  // A record made after the backup disappears with the restore.
  await enregistrer(app, 'prieres_quotidiennes', { code_priere: 'PRI-APRES', imam_officiant: 'Oustaz Sow' });
  assert.equal((await lireTable(app, 'prieres_quotidiennes')).length, 4);
  await choisirSauvegarde(app, chemin);
  await app.attendreTexte('Restaurer une sauvegarde chiffrée');
  await saisirPhrase(app, 'une autre phrase');
  await erreurDialogue(app, 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
  assert.equal((await lireTable(app, 'prieres_quotidiennes')).length, 4);
  await saisirPhrase(app, PHRASE);
  await attendreMessage(app, 'Sauvegarde restaurée : 5 module(s), 15 fiche(s).');
  assert.deepEqual(await lireTable(app, 'prieres_quotidiennes'), contenu.prieres_quotidiennes);

  // A file written by WebCrypto alone, restored by the application, on a phone-sized window.
  await app.redimensionner(360, 740);
  await choisirSauvegarde(app, join(fixtures, 'webcrypto.zumrel.json'));
  await app.element('modal-sauvegarde');
  assert.ok(await debordement(app) <= 360);
  await app.capture('sauvegarde-restauration-360');
  await saisirPhrase(app, 'Sadaqa 2026 : Mosquée Al-Nour 🕌');
  await attendreMessage(app, 'Sauvegarde restaurée : 2 module(s), 1 fiche(s).');
  assert.ok(await messageEnVue(app), 'confirmation de la restauration en vue à 360 px');
  await app.capture('sauvegarde-restauree-360');
  const prieres = await lireTable(app, 'prieres_quotidiennes');
  assert.deepEqual(prieres.map((f) => f.imam_officiant), ['Imam Élhadj Tall']);
  assert.equal((await lireTable(app, 'sermons_vendredi')).length, 3);
  const journal = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();');
  assert.equal(journal.valeur[0].action, 'RESTAURATION_SAUVEGARDE');
  assert.equal(journal.valeur[0].details, 'tables=2;lignes=1');
  await arreter(app);
});

test('a package from one installation merges into another, and its conflicts are settled at 1280 px and at 360 px', async () => {
  dossierEchange = await mkdtemp(join(tmpdir(), 'zumrel-paquet-'));
  const a = await demarrer();
  await enregistrer(a, 'prieres_quotidiennes', { id: 'commune-1', code_priere: 'PRI-1', imam_officiant: 'Imam Diallo' });
  await enregistrer(a, 'caisse_mosquee', { id: 'commune-2', designation: 'Achat de nattes', montant_mvt: 45000 });
  await enregistrer(a, 'prieres_quotidiennes', { id: 'seulement-a', code_priere: 'PRI-2', imam_officiant: 'Imam Kane' });
  await ouvrirEquipe(a);
  const exporter = await a.element('btn-exporter-paquet');
  await a.driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', exporter);
  await exporter.click();
  const message = await messageParametres(a, 'Paquet de synchronisation exporté', texteMessageEquipe);
  const prefixe = 'Paquet de synchronisation exporté (incluant 0 suppression(s)). Fichier enregistré dans : ';
  assert.ok(message.startsWith(prefixe), message);
  assert.match(message, /\/sync-mnr-\d{13}\.json$/);
  const paquet = join(dossierEchange, 'paquet.json');
  await copyFile(message.slice(prefixe.length), paquet);
  await arreter(a);

  const b = await demarrer();
  await enregistrer(b, 'prieres_quotidiennes', { id: 'commune-1', code_priere: 'PRI-1', imam_officiant: 'Imam Traoré' });
  await enregistrer(b, 'caisse_mosquee', { id: 'commune-2', designation: 'Achat de nattes', montant_mvt: 40000 });
  await ouvrirEquipe(b);

  // "Reporter" writes nothing and keeps the conflicts: the team screen counts them and opens them
  // again; the same package imported again brings the same two, not two more.
  await (await b.element('fichier-paquet')).sendKeys(paquet);
  await attendreMessage(b, 'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 2 conflit(s) à arbitrer.', texteMessageEquipe);
  await b.element('modal-conflits-sync');
  await b.attendreTexte('Conflit de synchronisation (2 restants)');
  await b.attendreTexte('Appliquer ce choix au conflit restant');
  await b.cliquerTexte('Reporter');
  await dialogueFerme(b, 'modal-conflits-sync');
  assert.equal((await lireTable(b, 'prieres_quotidiennes')).find((f) => f.id === 'commune-1').imam_officiant, 'Imam Traoré');
  await b.attendreTexte('2 conflits reportés attendent votre choix.');
  await b.capture('conflits-reportes-1280');
  await (await b.element('btn-reprendre-conflits')).click();
  await b.attendreTexte('Conflit de synchronisation (2 restants)');
  await b.cliquerTexte('Reporter');
  await dialogueFerme(b, 'modal-conflits-sync');
  await (await b.element('fichier-paquet')).sendKeys(paquet);
  await attendreMessage(b, 'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 2 conflit(s) à arbitrer.', texteMessageEquipe);
  await b.attendreTexte('Conflit de synchronisation (2 restants)');

  await b.element('modal-conflits-sync');
  await b.attendreTexte('Module : Organisation des 5 prières & Imams · Fiche commune-1 · Conflit paquet local (.json)');
  const differences = await b.dansLaPage(`return [...document.querySelectorAll(
    '[data-testid=modal-conflits-sync] tr.echanges-difference')].map((l) => [...l.cells].map((c) => c.textContent));`);
  assert.deepEqual(differences.valeur, [['Imam officiant', 'Imam Traoré', 'Imam Diallo']]);
  await b.capture('conflit-sync-1280');
  await (await b.element('conflit-garder-local')).click();
  await attendreMessage(b, 'Conflit résolu sur commune-1 (version locale conservée).', texteMessageEquipe);
  await b.attendreTexte('Conflit de synchronisation (1 restant)');

  await b.redimensionner(360, 740);
  await b.attendreTexte('Ma version locale (v1)');
  assert.ok(await debordement(b) <= 360, `la page déborde à 360 px : ${await debordement(b)} px`);
  // At 360 px the changed amount alone shows, written with its currency. (The dialog was opened
  // at 1280 px: the box is ticked here by hand, as it is at first on a narrow screen.)
  await (await b.element('conflit-seulement-differences')).click();
  const lignes = await b.dansLaPage(`return [...document.querySelectorAll(
    '[data-testid=modal-conflits-sync] tbody tr')].map((l) => [...l.cells].map((c) => c.textContent));`);
  assert.deepEqual(lignes.valeur.map((l) => l.map((c) => c.replace(/\s/g, ' '))), [['Montant', '40 000 FCFA', '45 000 FCFA']]);
  await b.capture('conflit-sync-360');
  await (await b.element('conflit-prendre-distant')).click();
  await attendreMessage(b, 'Conflit résolu sur commune-2 (version distante appliquée).', texteMessageEquipe);
  await dialogueFerme(b, 'modal-conflits-sync');

  const prieres = await lireTable(b, 'prieres_quotidiennes');
  const gardee = prieres.find((f) => f.id === 'commune-1');
  assert.deepEqual([gardee.imam_officiant, gardee.version_enregistrement], ['Imam Traoré', 2]);
  assert.ok(prieres.some((f) => f.id === 'seulement-a'));
  const prise = (await lireTable(b, 'caisse_mosquee')).find((f) => f.id === 'commune-2');
  assert.deepEqual([prise.montant_mvt, prise.version_enregistrement], [45000, 2]);
  const journal = (await b.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();')).valeur;
  assert.deepEqual(journal.slice(0, 2).map((e) => [e.action, e.cible, e.details]), [
    ['CONFLIT_RESOLU_DISTANT', 'caisse_mosquee:commune-2', 'version=2'],
    ['CONFLIT_RESOLU_LOCAL', 'prieres_quotidiennes:commune-1', 'version=2'],
  ]);
  // Both sides now carry version 2 above the package's: importing it again changes nothing.
  await (await b.element('fichier-paquet')).sendKeys(paquet);
  await attendreMessage(b, 'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.', texteMessageEquipe);
});

test('crafted packages and backups chosen in the window are refused whole, and the registers, their export and a backup still work', async () => {
  const dossier = await mkdtemp(join(tmpdir(), 'zumrel-pieges-'));
  const app = await demarrer();
  await app.dansLaPage('await window.__ZUMREL_OUTILS_TEST__.donnees.genererExemples();');
  const etat = async () => JSON.stringify([
    await lireTable(app, 'prieres_quotidiennes'), await lireTable(app, 'caisse_mosquee'),
    (await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireTeteJournal();')).valeur]);
  const avant = await etat();
  const fichier = async (nom, texte) => {
    const chemin = join(dossier, nom);
    await writeFile(chemin, texte);
    return chemin;
  };
  const paquet = (fiches, autres = '') => `{"tables":{"prieres_quotidiennes":[${fiches}]}${autres}}`;
  const profond = (n) => '['.repeat(n) + ']'.repeat(n);
  const refusPaquet = 'Fichier de synchronisation refusé : ';

  await ouvrirEquipe(app);
  for (const [nom, texte, attendu] of [
    ['objet.json', paquet('{"id":"piege","code_priere":"P","imam_officiant":{"toString":1}}'),
      `${refusPaquet}fiche « piege » (prieres_quotidiennes) : le champ « Imam officiant » doit être un texte. Rien n'a été importé.`],
    ['version.json', paquet('{"id":"v","version_enregistrement":1e300}'),
      `${refusPaquet}fiche « v » (prieres_quotidiennes) : « version_enregistrement » doit être un entier de 0 à 9007199254740991. Rien n'a été importé.`],
    ['double.json', paquet('{"id":"double"},{"id":"double"}'),
      `${refusPaquet}la fiche « double » figure deux fois dans prieres_quotidiennes. Rien n'a été importé.`],
    ['profond.json', paquet('', `,"tombstones":${profond(100000)}`),
      `${refusPaquet}son contenu dépasse 64 niveaux d'imbrication. Rien n'a été modifié.`],
  ]) {
    await (await app.element('fichier-paquet')).sendKeys(await fichier(nom, texte));
    await attendreMessage(app, attendu, texteMessageEquipe);
    assert.equal(await etat(), avant, nom);
  }
  await app.capture('paquet-refuse-1280');

  const structure = { nomOrganisme: 'Mosquée Al-Nour', devise: 'FCFA' };
  const sauvegarde = async (nom, contenu) => fichier(nom, JSON.stringify(await chiffrerAvecWebCrypto(
    typeof contenu === 'string' ? contenu : JSON.stringify({ application: 'com.zumrel.minaret_app', structure, ...contenu }), PHRASE)));
  await ouvrirAffichage(app);
  for (const [nom, contenu, attendu] of [
    ['identite.zumrel.json', { structure: { nomOrganisme: { toString: 1 } }, prieres_quotidiennes: [] },
      "Sauvegarde refusée : identité de la structure refusée : « nomOrganisme » doit être un texte. Rien n'a été restauré."],
    ['version.zumrel.json', { prieres_quotidiennes: [{ id: 'v', version_enregistrement: -1 }] },
      "Sauvegarde refusée : fiche « v » (prieres_quotidiennes) : « version_enregistrement » doit être un entier de 0 à 9007199254740991. Rien n'a été restauré."],
    ['profonde.zumrel.json', `{"prieres_quotidiennes":${profond(200000)}}`,
      "Sauvegarde refusée : son contenu dépasse 64 niveaux d'imbrication. Rien n'a été modifié."],
  ]) {
    await choisirSauvegarde(app, await sauvegarde(nom, contenu));
    await app.attendreTexte('Restaurer une sauvegarde chiffrée');
    await saisirPhrase(app, PHRASE);
    await erreurDialogue(app, attendu);
    await (await app.driver.findElement(By.xpath("//*[@data-testid='modal-sauvegarde']//button[normalize-space()='Annuler']"))).click();
    await dialogueFerme(app, 'modal-sauvegarde');
    assert.equal(await etat(), avant, nom);
  }

  // A training flag that is not a boolean comes in as not training; every way out still works.
  await ouvrirEquipe(app);
  await (await app.element('fichier-paquet')).sendKeys(await fichier('drapeaux.json', paquet(
    '{"id":"f-null","est_formation":null},{"id":"f-oui","est_formation":"oui"},{"id":"f-un","est_formation":1}')));
  await attendreMessage(app, 'Synchronisation : 3 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.', texteMessageEquipe);
  const drapeaux = (await lireTable(app, 'prieres_quotidiennes')).filter((f) => f.id.startsWith('f-'));
  assert.deepEqual(drapeaux.map((f) => f.est_formation), [false, false, false]);
  const exporter = await app.element('btn-exporter-paquet');
  await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', exporter);
  await exporter.click();
  const exporte = await messageParametres(app, 'Paquet de synchronisation exporté', texteMessageEquipe);
  const lu = JSON.parse(await readFile(exporte.slice(exporte.indexOf(' : ') + 3), 'utf8'));
  assert.equal(lu.tables.prieres_quotidiennes.filter((f) => f.id.startsWith('f-')).length, 3);
  await ouvrirAffichage(app);
  await (await app.element('btn-exporter-sauvegarde')).click();
  await app.attendreTexte('Exporter une sauvegarde chiffrée');
  await saisirPhrase(app, PHRASE);
  await messageParametres(app, 'Sauvegarde chiffrée AES-256-GCM créée. ');
  await dialogueFerme(app, 'modal-sauvegarde');
  await app.cliquerTexte('Organisation des 5 prières & Imams');
  await app.attendreTexte('PRI-MNR-001');
  await arreter(app);
  await rm(dossier, { recursive: true, force: true });
});

test('automatic backups switched on in the settings write a file at once, then say when the USB key is gone', async () => {
  const app = await demarrer();
  const cle = join(app.installation.dossier, 'media', 'CLE_USB');
  await mkdir(cle, { recursive: true });
  await ouvrirAffichage(app);
  await app.element('sauvegarde-automatique');
  await (await app.element('input-phrase-auto')).sendKeys(PHRASE);
  await (await app.element('input-phrase-auto-confirmation')).sendKeys(`${PHRASE}?`);
  await (await app.element('btn-activer-sauvegarde-auto')).click();
  await app.attendreTexte('Les deux phrases secrètes ne sont pas identiques.');
  const confirmation = await app.element('input-phrase-auto-confirmation');
  await app.driver.executeScript(`arguments[0].value = '';
    arguments[0].dispatchEvent(new Event('input', { bubbles: true }));`, confirmation);
  await confirmation.sendKeys(PHRASE);
  // The system's folder chooser opens on the folder typed and hands back the one chosen.
  const champDossier = await app.element('input-dossier-auto');
  await champDossier.sendKeys(`${cle}/.`);
  await app.driver.executeScript(
    'setTimeout(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Choisir…").click(), 0)');
  // Its keys go to it once it has the focus.
  await jusqua(async () => {
    try {
      return (await x11('xdotool', ['getactivewindow', 'getwindowname'], app.display)).trim() === 'Dossier des sauvegardes automatiques';
    } catch {
      return false;  // xdotool answers 1 while no window has the focus
    }
  }, { delai: 20000, message: 'sélecteur de dossier' });
  await x11('xdotool', ['key', 'alt+c'], app.display);
  await jusqua(async () => (await champDossier.getAttribute('value')) === cle, { delai: 20000, message: 'dossier choisi' });
  await (await app.element('btn-activer-sauvegarde-auto')).click();
  await attendreMessage(app, 'Sauvegarde automatique activée : une première sauvegarde est en cours d\'écriture.');
  const etat = async () => (await app.element('etat-sauvegarde-automatique', 30000)).getText();
  await jusqua(async () => (await etat()).startsWith('Dernière sauvegarde automatique le '), {
    delai: 30000, message: 'première sauvegarde automatique',
  });
  const [fichier] = await readdir(cle);
  assert.match(fichier, /^mnr-sauvegarde-\d{13}\.zumrel\.json$/);
  assert.ok((await etat()).includes(join(cle, fichier)));
  // The file restores with the passphrase, as an exported backup does.
  const contenu = await dechiffrerAvecWebCrypto(JSON.parse(await readFile(join(cle, fichier), 'utf8')), PHRASE);
  assert.equal(contenu.application, 'com.zumrel.minaret_app');
  await app.capture('sauvegarde-automatique-1280');

  // The key pulled out, then 50 records saved: nothing is lost, and the settings say why no file was written.
  await rm(cle, { recursive: true, force: true });
  const lignes = Array.from({ length: 50 }, (_, i) => ({ code_priere: `PRI-AUTO-${i}`, imam_officiant: 'Imam Diallo' }));
  const { ok, message } = await app.dansLaPage(
    'return window.__ZUMREL_OUTILS_TEST__.donnees.importerFiches(a[0], a[1], false);', 'prieres_quotidiennes', lignes);
  assert.ok(ok, message);
  await jusqua(async () => (await etat()).startsWith('Clé USB absente : dernière sauvegarde automatique le '), {
    delai: 30000, message: 'clé USB absente',
  });
  assert.equal((await lireTable(app, 'prieres_quotidiennes')).length, 50);
  await app.redimensionner(360, 740);
  assert.ok(await debordement(app) <= 360);
  await app.driver.executeScript(
    'document.querySelector("[data-testid=etat-sauvegarde-automatique]").scrollIntoView({ block: "center" })');
  await app.capture('sauvegarde-automatique-360');
  await arreter(app);
});
