// The owner's workspace in the real window: first start, owner creation,
// samples, journal, settings, theme, restart and PIN, automatic locks, and
// screenshots of every screen at 1280 px and 360 px in both themes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { demarrerApplication, geometrie, jusqua, remplacerTexte, x11 } from './harnais.mjs';

let app;

before(async () => {
  app = await demarrerApplication();
});

after(async () => {
  await app?.arreter();
});

const parTest = (id) => By.css(`[data-testid="${id}"]`);
const element = (id, delai) => app.element(id, delai);
const texte = async (id) => (await element(id)).getText();
const cliquerTexte = (libelle) => app.cliquerTexte(libelle);
const attendreTexte = (morceau, delai) => app.attendreTexte(morceau, delai);
const capture = (nom) => app.capture(nom);

const largeurFenetre = (largeur, hauteur) => app.redimensionner(largeur, hauteur);

// Nothing may be wider than a phone screen.
async function sansDebordement(ecran) {
  const largeur = await app.driver.executeScript('return document.documentElement.scrollWidth');
  assert.ok(largeur <= 360, `${ecran} déborde : ${largeur} px`);
}

async function theme() {
  return app.driver.executeScript('return document.documentElement.dataset.theme');
}

async function saisirPin(pin) {
  for (const chiffre of pin) await cliquerTexte(chiffre);
}

test('a first start shows the assistant; creating the owner on step 1 stores the defaults', async () => {
  await element('champ-identifiant');
  await capture('assistant-1280-clair');
  const pin = await element('champ-pin');
  await pin.sendKeys('12a3456');
  assert.equal(await pin.getAttribute('value'), '123456');
  await (await element('bouton-creer-proprietaire')).click();
  await element('ecran-accueil', 20000);
  await attendreTexte('Tableau de bord — Mon Entreprise');

  const { valeur: comptes } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireComptes();');
  assert.equal(comptes.length, 1);
  assert.equal(comptes[0].identifiant, 'proprietaire');
  assert.equal(comptes[0].nom_complet, 'proprietaire');
  assert.equal(comptes[0].role, 'proprietaire');
  const { valeur: structure } = await app.dansLaPage(
    'return window.__ZUMREL_OUTILS_TEST__.donnees.lireParametre("structure");',
  );
  assert.deepEqual(
    [structure.nomOrganisme, structure.paysCode, structure.devise, structure.villeSignature, structure.signataireFonction],
    ['Mon Entreprise', 'CG', 'FCFA', 'Brazzaville', 'Le Directeur'],
  );
  assert.equal(structure.mentionsDroite, 'République du Congo\nDevise : FCFA (XAF)');
  const brouillon = await app.driver.executeScript('return localStorage.getItem("zumrel-assistant-draft-v1")');
  assert.equal(brouillon, null);
});

test('the samples load to 15, three per module, and the journal verifies them', async () => {
  await (await element('btn-charger-exemples')).click();
  await jusqua(async () => (await texte('compte-module-module5')) === '3', { message: 'compteurs' });
  for (const id of ['module1', 'module2', 'module3', 'module4', 'module5']) {
    assert.equal(await texte(`compte-module-${id}`), '3');
  }
  await attendreTexte('15');
  assert.equal((await app.driver.findElements(parTest('btn-charger-exemples'))).length, 0);
  await capture('accueil-1280-clair');

  await cliquerTexte('Audit');
  await element('ecran-journal');
  await cliquerTexte("Vérifier l'intégrité SHA-256");
  await attendreTexte('Chaîne SHA-256 intacte (2 entrées).');
  await capture('journal-1280-clair');
});

test('choosing the Democratic Republic of the Congo rewrites the header mentions, saved with the identity', async () => {
  await app.driver.findElement(By.css('[aria-label="Paramètres"]')).click();
  await element('ecran-parametres');
  const pays = await app.driver.findElement(By.css('[data-testid="ecran-parametres"] select'));
  await pays.sendKeys('République démocratique');
  await jusqua(async () => {
    const mentions = await app.driver.executeScript(
      'return [...document.querySelectorAll("[data-testid=ecran-parametres] textarea")].map((t) => t.value).join("|")',
    );
    return mentions.includes('République démocratique du Congo\nDevise : CDF (CDF)');
  }, { message: 'mentions réécrites' });
  const nom = await element('param-nom-org');
  await remplacerTexte(nom, 'Mosquée Al-Nour de Moungali');
  await (await element('btn-sauver-structure')).click();
  await attendreTexte('Identité et préférences documentaires enregistrées.');
  await capture('parametres-1280-clair');
  const { valeur: structure } = await app.dansLaPage(
    'return window.__ZUMREL_OUTILS_TEST__.donnees.lireParametre("structure");',
  );
  assert.deepEqual([structure.paysCode, structure.devise, structure.nomOrganisme], ['CD', 'CDF', 'Mosquée Al-Nour de Moungali']);
  const { valeur: journal } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();');
  assert.equal(journal[0].action, 'MAJ_PARAMETRES');
  assert.equal(journal[0].details, 'Mosquée Al-Nour de Moungali');
});

test('the dark theme survives a restart, which asks for the PIN', async () => {
  await app.driver.findElement(parTest('bouton-theme')).click();
  assert.equal(await theme(), 'sombre');
  await cliquerTexte('Accueil');
  await element('ecran-accueil');
  await capture('accueil-1280-sombre');

  await app.redemarrer();
  await element('ecran-connexion');
  assert.equal(await theme(), 'sombre');
  await attendreTexte('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.');
  await capture('connexion-1280-sombre');
});

test('a wrong PIN turns the entry red; the right one opens the dashboard', async () => {
  await saisirPin('654321');
  await cliquerTexte("Déverrouiller l'application");
  await attendreTexte('Code PIN incorrect. Veuillez réessayer.');
  await attendreTexte('Code PIN erroné — saisissez vos 6 chiffres');
  assert.equal(await (await element('login-pin')).getAttribute('value'), '');
  await capture('connexion-erreur-1280-sombre');
  await saisirPin('123456');
  await attendreTexte('6 / 6 chiffres saisis — prêt à déverrouiller');
  await cliquerTexte('OK');
  await element('ecran-accueil', 20000);
  await attendreTexte('Tableau de bord — Mosquée Al-Nour de Moungali');
});

test('15 minutes without activity lock the device', async () => {
  // The watcher starts once the workspace has drawn; move the clock only then.
  await jusqua(async () => (await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.veilleActive();')).valeur, {
    message: 'veille en marche',
  });
  await app.dansLaPage('window.__ZUMREL_OUTILS_TEST__.avancerHorloge(900000); window.__ZUMREL_OUTILS_TEST__.verifierVeille();');
  await element('ecran-connexion');
  await attendreTexte("Verrouillage automatique après 15 minutes d'inactivité.");
  const pin = await element('login-pin');
  await pin.sendKeys('123456', Key.ENTER);
  await element('ecran-accueil', 20000);
});

test('coming back after 16 minutes minimised locks; after 14 minutes it does not', async () => {
  const fenetre = await app.fenetre();
  await jusqua(async () => (await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.veilleActive();')).valeur, {
    message: 'veille en marche',
  });
  // What the page last heard from the host about its window, hidden or shown.
  await app.dansLaPage(`window.__visible = null;
    addEventListener('zumrel-visibilite', (e) => { window.__visible = e.detail.visible; });`);
  const pageInformee = (visible) => jusqua(async () => (await app.dansLaPage('return window.__visible;')).valeur === visible,
    { message: visible ? 'page informée du retour' : 'page informée de la réduction' });
  const minimiserPendant = async (minutes) => {
    await x11('xdotool', ['windowminimize', fenetre], app.display);
    await jusqua(async () => (await geometrie(fenetre, app.display)).etat !== 'IsViewable', { message: 'fenêtre réduite' });
    await pageInformee(false);
    await app.dansLaPage('window.__ZUMREL_OUTILS_TEST__.avancerHorloge(a[0] * 60000);', minutes);
    await x11('xdotool', ['windowactivate', fenetre], app.display);
    await jusqua(async () => (await geometrie(fenetre, app.display)).etat === 'IsViewable', { message: 'fenêtre rendue' });
    await pageInformee(true);
  };
  await minimiserPendant(14);
  assert.equal((await app.driver.findElements(parTest('ecran-connexion'))).length, 0);
  await minimiserPendant(16);
  await element('ecran-connexion');
  await attendreTexte('Verrouillage automatique après 15 minutes en arrière-plan.');
  await (await element('login-pin')).sendKeys('123456', Key.ENTER);
  await element('ecran-accueil', 20000);
});

test('every screen at 360 px, in both themes', async () => {
  await largeurFenetre(360, 740);
  for (const nomTheme of ['sombre', 'clair']) {
    if ((await theme()) !== nomTheme) {
      await (await element('bouton-tiroir-modules')).click();
      await cliquerTexte(nomTheme === 'sombre' ? 'Mode sombre' : 'Mode clair');
    }
    await element('ecran-accueil');
    await capture(`accueil-360-${nomTheme}`);
    await sansDebordement('accueil');
    await (await element('bouton-tiroir-modules')).click();
    await capture(`tiroir-360-${nomTheme}`);
    await cliquerTexte('Journal SHA-256');
    await element('ecran-journal');
    await cliquerTexte("Vérifier l'intégrité SHA-256");
    await attendreTexte('Chaîne SHA-256 intacte (3 entrées).');
    await capture(`journal-360-${nomTheme}`);
    await sansDebordement('journal');
    await (await element('bouton-tiroir-modules')).click();
    await cliquerTexte('Paramètres');
    await element('ecran-parametres');
    await capture(`parametres-360-${nomTheme}`);
    await sansDebordement('parametres');
    await cliquerTexte('Retour');
    await element('ecran-journal');
    await cliquerTexte('Accueil');
  }
  await element('ecran-accueil');
  await app.driver.findElement(parTest('bouton-verrouiller')).click();
  await element('ecran-connexion');
  await attendreTexte('Session verrouillée manuellement.');
  await capture('connexion-360-clair');
  await largeurFenetre(1200, 800);
});
