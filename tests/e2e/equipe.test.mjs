// The team screen in the real window: a collaborator created (and the form's
// refusals), its invitation with code, link, message and a QR code that reads
// back, the owner's check of the code, Wi-Fi sharing switched on; then a plain
// HTTP client on 127.0.0.1 signs in as that collaborator, hashing as a browser
// does, and its change shows in the owner's open module screen at once; the
// device and then the account revoked, sharing switched off and the port free;
// the team's access report read back from its PDF; the screen at 360 px.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { demarrerApplication, jusqua, requeteLan } from './harnais.mjs';

let app;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
});

after(async () => {
  await app?.arreter();
});


// The credential hash as the collaborator's browser computes it.
const hacher = (secret, selHex) => pbkdf2Sync(secret, Buffer.from(selHex, 'hex'), 600000, 32, 'sha256').toString('hex');

async function saisir(id, texte) {
  const champ = await app.element(id);
  await app.driver.executeScript('arguments[0].value = ""; arguments[0].dispatchEvent(new Event("input", { bubbles: true }));', champ);
  if (texte) await champ.sendKeys(texte);
}

// The text of an element with this test id, as the page holds it (read in one go: a message
// line moves from one place of the screen to another).
const texte = async (id) => (await jusqua(() => app.driver.executeScript(`
  const e = document.querySelector('[data-testid="' + arguments[0] + '"]');
  return e ? [e.textContent] : null;`, id), { message: `élément ${id}` }))[0];
const messageEquipe = () => texte('message-equipe');
async function attendreMessage(attendu) {
  await jusqua(async () => {
    const texte = await messageEquipe();
    return typeof attendu === 'string' ? texte === attendu : attendu.test(texte);
  }, { message: `message « ${attendu} »` });
  return messageEquipe();
}

// Whether an element stands wholly in the window, below the sticky header.
async function enVue(id) {
  return app.driver.executeScript(`
    const r = document.querySelector('[data-testid="' + arguments[0] + '"]').getBoundingClientRect();
    const entete = document.querySelector('.zumrel-entete')?.getBoundingClientRect().bottom ?? 0;
    const contexte = document.querySelector('.zumrel-barre-contexte')?.getBoundingClientRect().bottom ?? 0;
    return r.top >= Math.max(entete, contexte) && r.bottom <= innerHeight;`, id);
}

// "Arrêter le partage Wi-Fi" asks first, saying what the connected devices lose; answered yes.
async function arreterPartage(texteAttendu) {
  await cliquer('btn-toggle-wifi');
  const dialogue = await app.element('dialogue-confirmation');
  assert.match(await dialogue.getText(), texteAttendu);
  await cliquer('confirmer-confirmation');
  await attendreMessage('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
}

// The header's theme button, pressed from the page: a dialog's backdrop may lie over the header.
async function changerTheme() {
  const avant = await app.driver.executeScript('return document.documentElement.dataset.theme');
  await app.driver.executeScript("document.querySelector('[data-testid=bouton-theme]').click()");
  await jusqua(async () => (await app.driver.executeScript('return document.documentElement.dataset.theme')) !== avant,
    { message: 'thème changé' });
}

// Brought to the middle of the window first, so that the sticky header never covers it.
async function cliquer(id) {
  const element = await app.element(id);
  await app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", element);
  await element.click();
}

async function creer(nom, identifiant, pin, motDePasse) {
  await saisir('collab-nom', nom);
  await saisir('collab-id', identifiant);
  await saisir('collab-pin', pin);
  await saisir('collab-mdp', motDePasse);
  await cliquer('btn-creer-collab');
}

// The QR code's picture as the screen has it, read back by a QR reader.
async function lireQr() {
  const src = await (await app.element('qr-invitation-wifi')).getAttribute('src');
  const dossier = mkdtempSync(join(tmpdir(), 'zumrel-qr-'));
  const svg = join(dossier, 'qr.svg');
  writeFileSync(svg, decodeURIComponent(src.slice(src.indexOf(',') + 1)));
  execFileSync('rsvg-convert', ['-o', join(dossier, 'qr.png'), svg]);
  return execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', '--nodbus', join(dossier, 'qr.png')], { encoding: 'utf8' }).trim();
}

test('the owner builds the team, shares over Wi-Fi and sees a collaborator\'s work arrive at once', async () => {
  await app.cliquerTexte('Équipe');
  await app.element('ecran-equipe');
  assert.equal(await texte('badge-serveur-wifi'), 'Serveur Wi-Fi arrêté');

  const incomplet = "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.";
  await creer('Amina Koné', ' Amina ', '246810', 'court');
  await attendreMessage(incomplet);
  await creer('Amina Koné', ' Amina ', '24681', 'secret1');
  await attendreMessage(incomplet);
  assert.ok(await enVue('message-equipe'), 'refus du formulaire en vue');
  await creer('Amina Koné', ' Amina ', '246810', 'secret1');
  const cree = await attendreMessage(/^Collaborateur créé \(premier accès protégé\)\. Invitation \d{6} valable 15 minutes prête\.$/);
  assert.ok(await enVue('message-equipe'), 'confirmation de création en vue');
  const code = await texte('code-invitation-genere');
  assert.ok(cree.includes(code));
  // Before sharing, no phone could open the link: the code shows, the link and its buttons wait.
  assert.equal(await texte('invitation-sans-partage'), "Activez d'abord le partage Wi-Fi pour envoyer ce lien.");
  assert.equal(await texte('qr-sans-partage'), "Activez d'abord le partage Wi-Fi pour envoyer ce lien.");
  assert.equal((await app.driver.findElements({ css: '[data-testid=lien-invitation-genere], [data-testid=qr-invitation-wifi]' })).length, 0);
  for (const bouton of ['btn-copier-lien', 'btn-copier-invitation', 'btn-whatsapp-invitation']) {
    assert.equal(await (await app.element(bouton)).isEnabled(), false, bouton);
  }
  await app.capture('equipe-invitation-sans-partage-1280');
  await changerTheme();
  await app.capture('equipe-invitation-sans-partage-1280-sombre');
  await changerTheme();
  await creer('Autre Amina', 'AMINA', '135790', 'secret2');
  await attendreMessage('Cet identifiant existe déjà sur cet appareil.');
  assert.ok(await enVue('message-equipe'), 'refus en vue');

  await saisir('input-rejoindre-code', code);
  await cliquer('btn-valider-code');
  await attendreMessage(`Invitation ${code} vérifiée et validée pour Amina Koné (amina). Ce collaborateur peut se connecter.`);

  await cliquer('btn-toggle-wifi');
  const actif = await attendreMessage(/^Partage Wi-Fi local actif sur http:\/\/[0-9.]+:\d+\. /);
  const base = /sur (http:\/\/[0-9.]+:(\d+))\./.exec(actif);
  const port = Number(base[2]);
  assert.equal(await texte('badge-serveur-wifi'), `Actif · ${base[1]}`);
  assert.equal(await texte('lien-invitation-genere'), `${base[1]}/rejoindre-equipe?invite=${code}`);
  assert.equal(await lireQr(), `${base[1]}/rejoindre-equipe?invite=${code}`);
  assert.equal(await (await app.element('btn-whatsapp-invitation')).isEnabled(), true);
  const page = await app.texteDeLaPage();
  assert.ok(page.includes('Bonjour *Amina Koné*,'));
  assert.ok(page.includes(`Code d'invitation : *${code}*`));
  await app.capture('equipe-invitation-1280');

  // The collaborator's first sign-in, from a plain HTTP client: initial secrets, then personal ones.
  const sel = await requeteLan(port, 'GET', '/api/wifi/salt?identifiant=amina');
  assert.deepEqual(sel.corps, { ok: true, sel_hex: sel.corps.sel_hex, a_mot_de_passe: true, premier_acces: true });
  const nouveauSel = randomBytes(16).toString('hex');
  const connexion = await requeteLan(port, 'POST', '/api/wifi/login', JSON.stringify({
    identifiant: 'amina', pin_hash_hex: hacher('246810', sel.corps.sel_hex), mot_de_passe_hash_hex: hacher('secret1', sel.corps.sel_hex),
    nouveau_sel_hex: nouveauSel, nouveau_pin_hash_hex: hacher('864200', nouveauSel), nouveau_mdp_hash_hex: hacher('perso99', nouveauSel),
    device_label: 'Téléphone Amina',
  }));
  assert.equal(connexion.code, 200, JSON.stringify(connexion.corps));
  const { token } = connexion.corps;
  await app.attendreTexte('Appareils secondaires connectés (1)');
  await app.attendreTexte('Personnalisé');
  await app.attendreTexte('Téléphone Amina');
  await app.capture('equipe-partage-1280');

  await app.cliquerTexte('Organisation des 5 prières & Imams');
  await app.element('ecran-module');
  const envoi = await requeteLan(port, 'POST', '/api/wifi/mutate', JSON.stringify({
    op_uuid: 'op-amina-1', type: 'upsert', table: 'prieres_quotidiennes',
    record: { id: 'fiche-amina', code_priere: 'PRI-AMINA-0001', statut: 'Accomplie' },
  }), token);
  assert.equal(envoi.code, 200, JSON.stringify(envoi.corps));
  const recu = Date.now();
  await app.attendreTexte('PRI-AMINA-0001', 1000);
  const delai = Date.now() - recu;
  assert.ok(delai <= 1000, `${delai} ms`);
  const journal = (await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();')).valeur;
  assert.equal(journal[0].utilisateur, 'amina');
  assert.equal(journal[0].cible, 'prieres_quotidiennes:fiche-amina');

  // The device revoked: its next request is refused.
  await app.cliquerTexte('Équipe');
  await (await app.bouton('Révoquer cet appareil')).click();
  assert.match(await (await app.element('dialogue-confirmation')).getText(),
    /« amina \(Téléphone Amina\) » perdra l'accès aux registres tout de suite\. Les modifications qu'il n'a pas encore envoyées restent sur cet appareil/);
  await app.capture('equipe-revocation-1280');
  await changerTheme();
  await app.capture('equipe-revocation-1280-sombre');
  await changerTheme();
  await cliquer('annuler-confirmation');
  assert.equal((await requeteLan(port, 'GET', '/api/wifi/snapshot', '', token)).code, 200);
  await (await app.bouton('Révoquer cet appareil')).click();
  await cliquer('confirmer-confirmation');
  await attendreMessage('Appareil « amina (Téléphone Amina) » déconnecté et révoqué immédiatement.');
  const apres = await requeteLan(port, 'GET', '/api/wifi/snapshot', '', token);
  assert.deepEqual([apres.code, apres.corps.erreur], [401, 'Session révoquée par le Propriétaire.']);

  // The account revoked: it cannot sign in any more.
  await (await app.bouton('Révoquer')).click();
  await attendreMessage('Accès de amina révoqué immédiatement.');
  const refusee = await requeteLan(port, 'POST', '/api/wifi/login', JSON.stringify({
    identifiant: 'amina', pin_hash_hex: hacher('864200', nouveauSel), mot_de_passe_hash_hex: hacher('perso99', nouveauSel),
  }));
  assert.deepEqual([refusee.code, refusee.corps.erreur], [403, 'Ce compte collaborateur a été révoqué par le Propriétaire.']);

  // The team's access report.
  await cliquer('btn-pdf-equipe');
  await app.element('visualiseur');
  await cliquer('visualiseur-enregistrer');
  const statut = await jusqua(async () => {
    const t = await (await app.element('visualiseur-statut')).getText();
    return t.startsWith('Fichier enregistré dans : ') ? t : null;
  }, { delai: 30000, message: 'PDF enregistré' });
  const chemin = statut.slice('Fichier enregistré dans : '.length).replace(/ \((Portrait|Paysage) \(A4 (vertical|horizontal)\)\)$/, '');
  assert.match(chemin, /Equipe-WiFi-mnr-portrait\.pdf$/);
  const pdf = execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' });
  for (const attendu of ["ÉTAT DES ACCÈS D'ÉQUIPE & PARTAGE WI-FI LOCAL", `Serveur Wi-Fi actif : ${base[1]}`, 'amina', 'Amina Koné',
    'Opérateur', 'Personnalisé', 'Révoqué', 'proprietaire', 'Propriétaire', 'Actif']) {
    assert.ok(pdf.includes(attendu), `« ${attendu} » absent du PDF :\n${pdf}`);
  }
  await cliquer('visualiseur-fermer');

  // Sharing off, once confirmed: the port is free again.
  await arreterPartage(/Aucun appareil n'est connecté en ce moment\. Les modifications qu'ils n'ont pas encore envoyées restent sur ces appareils/);
  assert.equal(await texte('badge-serveur-wifi'), 'Serveur Wi-Fi arrêté');
  await jusqua(() => new Promise((resoudre) => {
    const essai = connect(port, '127.0.0.1');
    essai.on('connect', () => {
      essai.destroy();
      resoudre(false);
    });
    essai.on('error', () => resoudre(true));
  }), { delai: 2000, message: 'port libéré' });
});

test('at 360 px the team screen is reached through "Plus" and its tables read as one block per row', async () => {
  await app.redimensionner(360, 740);
  await app.cliquerTexte('Accueil').catch(() => undefined);
  await (await app.bouton('Plus')).click();
  await app.cliquerTexte('Équipe & Wi-Fi');
  await app.element('ecran-equipe');
  // The screen's title in the top bar shows whole, on two lines.
  const titre = await app.driver.executeScript(`const t = document.querySelector('.zumrel-titre-contexte');
    return { texte: t.textContent, entier: t.scrollHeight <= t.clientHeight + 1 && t.scrollWidth <= t.clientWidth + 1 };`);
  assert.deepEqual(titre, { texte: 'Équipe & Wi-Fi local', entier: true });
  await creer('Moussa', '', '', '');
  await attendreMessage(/^Saisissez le nom complet/);
  assert.ok(await enVue('message-equipe'), 'refus du formulaire en vue à 360 px');
  await creer('Moussa Diallo', 'moussa', '135790', 'secret2');
  await attendreMessage(/^Collaborateur créé/);
  assert.ok(await enVue('message-equipe'), 'confirmation en vue à 360 px');
  await app.capture('equipe-message-360');
  const largeurs = await app.dansLaPage(`
    const ecran = document.querySelector('[data-testid=ecran-equipe]');
    return { page: document.documentElement.scrollWidth, ecran: ecran.scrollWidth, fenetre: innerWidth };`);
  assert.ok(largeurs.valeur.page <= largeurs.valeur.fenetre, JSON.stringify(largeurs.valeur));
  await app.capture('equipe-360');
  await app.dansLaPage("document.querySelector('[data-testid=bloc-invitation]').scrollIntoView();");
  await app.capture('equipe-invitation-360');
  await app.redimensionner(1280, 800);
});

test('with sharing on and nothing changing for 30 s the revision phones see stays, and one save raises it by one', async () => {
  await app.cliquerTexte('Accueil').catch(() => undefined);
  await app.cliquerTexte('Équipe');
  await app.element('ecran-equipe');
  await cliquer('btn-toggle-wifi');
  const actif = await attendreMessage(/^Partage Wi-Fi local actif sur /);
  const port = Number(/:(\d+)\./.exec(actif)[1]);
  const revision = async () => (await requeteLan(port, 'GET', '/api/wifi/info')).corps.revision;
  const avant = await revision();
  // The team screen stays open meanwhile, reading the devices and accounts every few seconds:
  // thirty seconds of those reads, on purpose, and none may raise the revision.
  const lecturesPeriodiquesPendant30s = 30000;
  await new Promise((fin) => setTimeout(fin, lecturesPeriodiquesPendant30s));
  assert.equal(await revision(), avant);
  const enregistree = await app.dansLaPage(`return window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche('caisse_mosquee',
    { designation: 'Achat de nattes', montant_mvt: 45000 }, false);`);
  assert.ok(enregistree.ok, enregistree.message);
  assert.equal(await revision(), avant + 1);
  await arreterPartage(/^Arrêter le partage Wi-Fi \?/);
});
