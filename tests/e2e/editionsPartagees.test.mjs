// Two people on one record, in the real application: the owner's window and two
// phones (Debian's Chromium at 360 px, on an insecure origin as a phone on the
// Wi-Fi). In every order, online and with a phone offline, the record ends with
// both edits or with the conflict dialog in front of the person who saved last,
// who chooses; the other device's form says at once that the record changed;
// the journal names the right people. Then a phone's queue waits for its author
// across a sign-out and another account's sign-in.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { demarrerApplication, jusqua, remplacerTexte } from './harnais.mjs';
import { lancerChromium, nouveauTelephone } from './telephones.mjs';

const artefacts = join(import.meta.dirname, 'artefacts');
const module1 = 'Organisation des 5 prières & Imams';
const table = 'prieres_quotidiennes';
let app;
let navigateur;
let port;
const telephones = {};

const invoquer = (commande, args) => app.invoquer(commande, args);
const donneesMaitre = (methode, ...args) => app.donnees(methode, ...args);
// A complete record of module1, as the form accepts it.
const valeursCompletes = (code, autres = {}) => ({
  code_priere: code, date_priere: '01/12/2026', nom_priere: 'Fajr (Aube)', heure_iqama: '05:05', imam_officiant: 'Imam Diallo',
  muezzin_service: 'Muezzin Cissé', fideles_presents: 95, montant_verse: 8500, statut: 'Accomplie', observations: '', ...autres,
});
const ficheStockee = async (code) => (await donneesMaitre('lireTableModule', table)).find((f) => f.code_priere === code);
const journalDe = async (id) => (await donneesMaitre('lireJournalRecent'))
  .filter((e) => e.cible === `${table}:${id}`).reverse().map((e) => [e.utilisateur, e.action]);

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire();
  await app.redimensionner(1280, 800);
  port = (await invoquer('demarrer_serveur_wifi', { port: 0 })).port;
  navigateur = await lancerChromium();
  telephones.a = await nouveauTelephone(navigateur, invoquer, port, { nom: 'Amina Koné', identifiant: 'amina' });
  telephones.b = await nouveauTelephone(navigateur, invoquer, port, { nom: 'Moussa Traoré', identifiant: 'moussa' });
  mkdirSync(artefacts, { recursive: true });
});

after(async () => {
  await navigateur?.close();
  await app?.arreter();
});

// The owner's window as one of the two people.
const proprietaire = {
  nom: 'proprietaire',
  async ouvrirModule() {
    await app.cliquerTexte(module1);
    await app.element('ecran-module');
  },
  async ouvrir(code) {
    await this.ouvrirModule();
    const crayon = await jusqua(async () => {
      const trouves = await app.driver.findElements(By.xpath(`//tr[.//*[normalize-space(.)=${JSON.stringify(code)}]]//button[@aria-label="Modifier"]`));
      return trouves[0] ?? null;
    }, { message: `ligne ${code}` });
    await crayon.click();
    await app.element('formulaire-fiche');
  },
  async saisir(cle, texte) {
    await remplacerTexte(await app.element(`champ-${cle}`), texte);
  },
  async enregistrer() {
    await (await app.element('bouton-enregistrer-formulaire')).click();
  },
  async avis() {
    return jusqua(async () => {
      const r = await app.dansLaPage('return document.querySelector("[data-testid=texte-avis-modification]")?.textContent ?? null;');
      return r.valeur;
    }, { delai: 15000, message: 'avis sur la fenêtre du propriétaire' });
  },
  async voirNouvellesValeurs() {
    await (await app.element('btn-voir-nouvelles-valeurs')).click();
    return (await app.dansLaPage('return document.querySelector("[data-testid=comparaison-avis]")?.textContent;')).valeur;
  },
  async choisir(bouton, photo) {
    await app.element('modal-conflits-sync', 15000);
    if (photo) await app.capture(`${photo}-proprietaire-1280`);
    await (await app.element(bouton)).click();
    await jusqua(async () => (await app.driver.findElements(By.css('[data-testid=modal-conflits-sync]'))).length === 0, { message: 'dialogue fermé' });
  },
  async reseau() {},
};

// A phone as one of the two people; its network may be cut.
const telephone = (t) => ({
  nom: t.nom,
  async ouvrirModule() {
    await t.id('bouton-tiroir-modules').tap();
    await t.id('tiroir-modules').getByText(module1).tap();
    await t.id('ecran-module').waitFor();
  },
  async ouvrir(code) {
    await this.ouvrirModule();
    await t.page.getByText(code, { exact: true }).tap();
    await t.id('fiche-detaillee').waitFor();
    await t.page.getByRole('button', { name: 'Modifier', exact: true }).tap();
    await t.id('formulaire-fiche').waitFor();
  },
  async saisir(cle, texte) {
    await t.id(`champ-${cle}`).fill(texte);
  },
  async enregistrer() {
    await t.id('bouton-enregistrer-formulaire').tap();
  },
  async avis() {
    // The phone learns it at its next refresh, every 4 s.
    await t.id('texte-avis-modification').waitFor({ timeout: 15000 });
    return t.id('texte-avis-modification').textContent();
  },
  async voirNouvellesValeurs() {
    await t.id('btn-voir-nouvelles-valeurs').tap();
    return t.id('comparaison-avis').textContent();
  },
  async choisir(bouton, photo) {
    await t.id('modal-conflits-sync').waitFor({ timeout: 20000 });
    if (photo) await t.page.screenshot({ path: join(artefacts, `${photo}-telephone-360.png`) });
    await t.id(bouton).tap();
    await t.id('modal-conflits-sync').waitFor({ state: 'detached', timeout: 15000 });
  },
  async reseau(enLigne) {
    await t.contexte.setOffline(!enLigne);
  },
});

const heure = /à \d\d:\d\d\.$/;

// On a failure, what each device showed, for the one who reads the report.
async function photosEchec(nom, travail) {
  try {
    await travail();
  } catch (e) {
    await app.capture(`echec-${nom}-proprietaire`).catch(() => {});
    for (const [cle, t] of Object.entries(telephones)) await t.page.screenshot({ path: join(artefacts, `echec-${nom}-${cle}.png`) }).catch(() => {});
    throw e;
  }
}
let numero = 0;

// Each row: who saves first, who saves second, whether that phone is offline while it edits, and
// the choice of the person who meets the conflict. The dialog is always in front of whoever's
// edit reached the master device last.
const cas = [
  { premier: 'proprietaire', second: 'a', horsLigne: null, choix: 'conflit-garder-local' },
  { premier: 'a', second: 'proprietaire', horsLigne: null, choix: 'conflit-prendre-distant' },
  { premier: 'a', second: 'b', horsLigne: null, choix: 'conflit-garder-local' },
  { premier: 'proprietaire', second: 'a', horsLigne: 'a', choix: 'conflit-prendre-distant' },
  { premier: 'a', second: 'proprietaire', horsLigne: 'a', choix: 'conflit-garder-local' },
  { premier: 'b', second: 'a', horsLigne: 'b', choix: 'conflit-garder-local' },
];
const acteur = (cle) => (cle === 'proprietaire' ? proprietaire : telephone(telephones[cle]));

for (const c of cas) {
  const titre = `${c.premier} then ${c.second}${c.horsLigne ? `, ${c.horsLigne} offline` : ', online'}: ${c.choix === 'conflit-garder-local' ? 'the later keeps theirs' : 'the later takes the other'}`;
  test(titre, () => photosEchec(`cas-${numero + 1}`, async () => {
    numero += 1;
    const code = `PRI-CAS-${numero}`;
    const creee = await donneesMaitre('enregistrerFiche', table, valeursCompletes(code), false);
    const [premier, second] = [acteur(c.premier), acteur(c.second)];
    // The phone that works offline saves while the other edits; its change reaches the master device last.
    const [avant, apres] = c.horsLigne === c.premier ? [second, premier] : [premier, second];
    const horsLigne = c.horsLigne ? acteur(c.horsLigne) : null;
    await premier.ouvrir(code);
    await second.ouvrir(code);
    await horsLigne?.reseau(false);

    await premier.saisir('imam_officiant', `Imam de ${premier.nom}`);
    await premier.enregistrer();
    if (!c.horsLigne) {
      // Online, the other form says so at once, with who and when.
      assert.match(await second.avis(), new RegExp(`^Cette fiche vient d'être modifiée par ${premier.nom} ${heure.source}`));
      // Its new values on request, beside those the form opened with.
      assert.match(await second.voirNouvellesValeurs(), new RegExp(`Imam officiantImam DialloImam de ${premier.nom}`));
      if (numero <= 2) {
        if (second === proprietaire) await app.capture('avis-modification-proprietaire-1280');
        else await telephones[c.second].page.screenshot({ path: join(artefacts, 'avis-modification-telephone-360.png') });
      }
    }
    await second.saisir('observations', `Note de ${second.nom}`);
    await second.enregistrer();
    if (horsLigne) {
      const t = telephones[c.horsLigne];
      await jusqua(async () => (await t.id('message-module').textContent()).includes(
        'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.'), { message: 'message hors ligne' });
      await t.id('badge-attente-envoi').first().waitFor();
      if (numero === 4) await t.page.screenshot({ path: join(artefacts, 'attente-envoi-telephone-360.png') });
      await horsLigne.reseau(true);
    }
    // Whoever reached the master device last chooses in the dialog.
    await apres.choisir(c.choix, numero <= 2 ? 'conflit-saisie' : undefined);
    const finale = await ficheStockee(code);
    const garde = c.choix === 'conflit-garder-local';
    assert.deepEqual([finale.imam_officiant, finale.observations], garde
      ? [apres === premier ? `Imam de ${premier.nom}` : 'Imam Diallo', apres === second ? `Note de ${second.nom}` : '']
      : [`Imam de ${premier.nom}`, '']);
    const ecritures = (await journalDe(creee.id)).slice(1);
    const dernierAction = apres === proprietaire ? 'CONFLIT_RESOLU_LOCAL' : 'MODIFICATION';
    assert.deepEqual(ecritures, [[avant.nom, 'MODIFICATION'], ...(garde ? [[apres.nom, dernierAction]] : [])]);
  }));
}

test('a phone\'s queue waits for its author: another account signs in on that browser, then the author sends it', () => photosEchec('file', async () => {
  const a = telephones.a;
  const code = 'PRI-FILE-1';
  await donneesMaitre('enregistrerFiche', table, valeursCompletes(code), false);
  await telephone(a).ouvrirModule();
  await a.page.getByText(code, { exact: true }).waitFor();
  await a.contexte.setOffline(true);
  const editer = async (texte) => {
    await telephone(a).ouvrir(code);
    await a.id('champ-observations').fill(texte);
    await a.id('bouton-enregistrer-formulaire').tap();
    await jusqua(async () => (await a.id('message-module').textContent()).startsWith('Hors ligne'), { message: 'hors ligne' });
  };
  // Two edits of the same record offline: the second chains on the first.
  await editer('Première note');
  await editer('Deuxième note');
  assert.equal(await a.id('compteur-brouillons-wifi').textContent(), ' · 2 opération(s) en attente');
  assert.match(await a.id('conseil-hors-ligne').textContent(), /ne rechargez pas et ne fermez pas cette page/);
  // The banner stays at the top of the screen, on one line, while the list scrolls.
  await a.page.evaluate(() => scrollTo(0, 400));
  const banniere = await a.id('banniere-wifi-secondaire').boundingBox();
  assert.deepEqual([banniere.y, banniere.height], [0, 44]);
  await a.page.screenshot({ path: join(artefacts, 'banniere-fixe-telephone-360.png') });
  // A collaborator's computer shows the same, with room for every word.
  await a.page.setViewportSize({ width: 1280, height: 800 });
  await a.page.evaluate(() => scrollTo(0, 0));
  await a.page.screenshot({ path: join(artefacts, 'attente-envoi-ordinateur-1280.png') });
  await a.page.setViewportSize({ width: 360, height: 740 });

  await a.page.getByTestId('btn-deconnexion-wifi').tap();
  await a.id('file-attente-rejoindre').waitFor();
  assert.equal(await a.id('file-attente-rejoindre').textContent(),
    '2 opération(s) de « amina » attendent sur ce navigateur : reconnectez-vous en tant que « amina » pour les envoyer à l\'appareil maître.');
  await a.page.screenshot({ path: join(artefacts, 'fin-session-attente-360.png') });
  await a.page.setViewportSize({ width: 1280, height: 800 });
  await a.page.screenshot({ path: join(artefacts, 'fin-session-attente-1280.png') });
  await a.page.setViewportSize({ width: 360, height: 740 });

  // Moussa borrows the phone: Amina's changes stay where they are.
  await a.contexte.setOffline(false);
  const directe = async (identifiant) => {
    await a.id('onglet-connexion-directe').tap();
    await a.id('wifi-login-identifiant').fill(identifiant);
    await a.id('wifi-login-mdp').fill('perso99');
    await a.id('wifi-login-pin').fill('864200');
    await a.id('btn-connexion-collaborateur-wifi').tap();
    await a.id('banniere-wifi-secondaire').waitFor({ timeout: 30000 });
  };
  await directe('moussa');
  await a.id('attente-autre-compte').waitFor();
  await a.page.getByTestId('btn-sync-wifi-maintenant').tap();
  await a.id('derniere-synchro-wifi').waitFor();
  assert.equal((await ficheStockee(code)).observations, '');
  assert.equal(await a.id('compteur-brouillons-wifi').count(), 0);
  await a.page.getByTestId('btn-deconnexion-wifi').tap();

  // Amina again: both changes reach the master device, in order, under her name, without a conflict.
  await directe('amina');
  await jusqua(async () => (await a.id('annonce-wifi').count()) > 0, { delai: 15000, message: 'annonce' });
  assert.equal(await a.id('annonce-wifi').locator('span').textContent(), '2 opérations reçues par l\'appareil maître.');
  const finale = await ficheStockee(code);
  assert.deepEqual([finale.observations, finale.version_enregistrement], ['Deuxième note', 3]);
  assert.deepEqual((await journalDe(finale.id)).slice(1), [['amina', 'MODIFICATION'], ['amina', 'MODIFICATION']]);
  assert.equal(await a.id('modal-conflits-sync').count(), 0);
}));
