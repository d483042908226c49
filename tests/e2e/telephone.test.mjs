// A collaborator's phone: Debian's Chromium at 360 x 740 with touch, on an
// insecure origin as a real phone on the Wi-Fi (mosquee.lan mapped to
// 127.0.0.1), loading the interface from the real application's LAN server.
// It joins with the code of its link, personalises its access, works on the
// mirrored registers, keeps working while the master device is unreachable,
// and goes back to the join screen when the owner revokes it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { demarrerApplication, jusqua } from './harnais.mjs';

const artefacts = join(import.meta.dirname, 'artefacts');
let app;
let navigateur;
let telephone;
let port;
let code;

const invoquer = async (commande, args) => {
  const r = await app.dansLaPage('return window.__ZUMREL_HOST__.invoke(a[0], a[1]);', commande, args);
  assert.ok(r.ok, r.message);
  return r.valeur ? JSON.parse(r.valeur) : null;
};

const lireTable = async (table) =>
  (await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireTableModule(a[0]);', table)).valeur;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
  const cree = await invoquer('creer_collaborateur', {
    nom_complet: 'Amina Koné', identifiant: 'amina', pin: '246810', mot_de_passe: 'secret1', telephone_whatsapp: '',
    role: 'operateur', base: 'zumrel://app',
  });
  code = cree.invitation.code;
  port = (await invoquer('demarrer_serveur_wifi', { port: 0 })).port;
  navigateur = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--host-resolver-rules=MAP mosquee.lan 127.0.0.1'],
  });
  const contexte = await navigateur.newContext({
    viewport: { width: 360, height: 740 }, hasTouch: true, isMobile: true,
    userAgent: 'Mozilla/5.0 (Linux; Android 13; SM-A135F) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36',
  });
  telephone = await contexte.newPage();
  mkdirSync(artefacts, { recursive: true });
});

after(async () => {
  await navigateur?.close();
  await app?.arreter();
});

const id = (testId) => telephone.getByTestId(testId);
const photo = async (nom) => {
  await telephone.evaluate(() => scrollTo(0, 0));
  await telephone.screenshot({ path: join(artefacts, `${nom}.png`) });
};

test('the phone joins with the code of its link, personalises its access and shows the banner', async () => {
  await telephone.goto(`http://mosquee.lan:${port}/rejoindre-equipe?invite=${code}`);
  await id('ecran-rejoindre-equipe').waitFor();
  assert.equal(await telephone.evaluate(() => isSecureContext), false);
  assert.equal(await id('wifi-input-code').inputValue(), code);
  await photo('telephone-rejoindre-360');
  await id('btn-verifier-invitation-wifi').tap();
  await id('form-connexion-collaborateur').waitFor();
  assert.equal(await id('info-rejoindre').textContent(),
    'Invitation validée pour Amina Koné. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.');
  await id('wifi-login-mdp').fill('secret1');
  await id('wifi-login-pin').fill('246810');
  await id('wifi-new-mdp').fill('perso99');
  await id('wifi-new-mdp-confirm').fill('perso99');
  await id('wifi-new-pin').fill('246810');
  await id('wifi-new-pin-confirm').fill('246810');
  await id('btn-connexion-collaborateur-wifi').tap();
  await jusqua(async () => (await id('erreur-rejoindre').textContent()) === 'Choisissez un PIN personnel différent du PIN initial.',
    { message: 'PIN identique refusé' });
  await id('wifi-new-pin').fill('864200');
  await id('wifi-new-pin-confirm').fill('864200');
  await photo('telephone-premier-acces-360');
  await id('btn-connexion-collaborateur-wifi').tap();
  await id('banniere-wifi-secondaire').waitFor({ timeout: 30000 });
  assert.equal(await id('statut-wifi-secondaire').textContent(), 'Connecté au Wi-Fi équipe · Amina Koné (Opérateur)');
  await photo('telephone-banniere-360');
  const etat = await invoquer('etat_serveur_wifi', {});
  assert.deepEqual(etat.sessions.map((s) => [s.identifiant, s.device_label]), [['amina', 'Téléphone / Tablette Android']]);
  const compte = (await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireComptes();')).valeur.find((c) => c.identifiant === 'amina');
  assert.equal(compte.premier_acces, false);
});

test('while the master device is unreachable three records wait on the phone, survive a reload and arrive once', async () => {
  await invoquer('arreter_serveur_wifi', {});
  for (const n of [1, 2, 3]) {
    const r = await telephone.evaluate(async (n) => {
      return (await window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche('collectes_mosquee', { reference_recu: `REC-TEL-${n}`, donateur_fidele: 'Fidèle anonyme' }, false)).reference_recu;
    }, n);
    assert.equal(r, `REC-TEL-${n}`);
  }
  await jusqua(async () => (await id('compteur-brouillons-wifi').textContent()) === ' · 3 opération(s) en attente', { message: 'compteur' });
  assert.match(await id('statut-wifi-secondaire').textContent(), /^Hors ligne \(brouillons locaux actifs\) · Amina Koné \(Opérateur\)/);
  assert.equal(await id('banniere-wifi-secondaire').evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(180, 83, 9)');
  await photo('telephone-hors-ligne-360');

  // Kept in the browser's storage: a reload (once the master device serves the page again) finds them.
  const gardees = await telephone.evaluate(() => JSON.parse(localStorage.getItem('zumrel-wifi-offline-queue') ?? '[]').length);
  assert.equal(gardees, 3);
  const apres = await invoquer('demarrer_serveur_wifi', { port });
  assert.equal(apres.port, port);
  await telephone.reload();
  await id('banniere-wifi-secondaire').waitFor({ timeout: 20000 });
  await jusqua(async () => (await id('compteur-brouillons-wifi').count()) === 0, { delai: 15000, message: 'file vidée' });
  const recues = (await lireTable('collectes_mosquee')).filter((f) => String(f.reference_recu).startsWith('REC-TEL-'));
  assert.deepEqual(recues.map((f) => f.reference_recu).sort(), ['REC-TEL-1', 'REC-TEL-2', 'REC-TEL-3']);
  const journal = (await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();')).valeur;
  assert.equal(journal.filter((e) => e.utilisateur === 'amina' && e.action === 'CREATION').length, 3);
});

// One operation of the phone's data access, as its screens call it: its answer or its message.
const surTelephone = (methode, ...args) => telephone.evaluate(async ([methode, args]) => {
  try {
    return { ok: true, valeur: await window.__ZUMREL_OUTILS_TEST__.donnees[methode](...args) };
  } catch (e) {
    return { ok: false, message: e instanceof Error ? e.message : String(e) };
  }
}, [methode, args]);

test('the owner\'s edit reaches the phone at its next refresh, and the Opérateur\'s delete is refused', async () => {
  const [premiere] = await lireTable('prieres_quotidiennes');
  const modifiee = await app.dansLaPage(`return window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche('prieres_quotidiennes',
    { id: a[0], imam_officiant: 'Imam édité par le maître' }, false);`, premiere.id);
  assert.ok(modifiee.ok, modifiee.message);
  await jusqua(async () => {
    const lue = await surTelephone('lireTableModule', 'prieres_quotidiennes');
    return lue.valeur?.find((f) => f.id === premiere.id)?.imam_officiant === 'Imam édité par le maître';
  }, { delai: 10000, message: 'modification du maître sur le téléphone' });
  const refus = await surTelephone('supprimerFiches', 'prieres_quotidiennes', [premiere.id]);
  assert.deepEqual(refus, { ok: false, message: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.' });
  assert.ok((await lireTable('prieres_quotidiennes')).some((f) => f.id === premiere.id));
});

test('a record changed on both sides from the same version: the phone settles it with its own version', async () => {
  const [fiche] = await lireTable('sermons_vendredi');
  await invoquer('arreter_serveur_wifi', {});
  const locale = await surTelephone('enregistrerFiche', 'sermons_vendredi', { id: fiche.id, observations: 'Version du téléphone' }, false);
  assert.ok(locale.ok, locale.message);
  const maitre = await app.dansLaPage(`return window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche('sermons_vendredi',
    { id: a[0], observations: 'Version du maître' }, false);`, fiche.id);
  assert.ok(maitre.ok, maitre.message);
  await invoquer('demarrer_serveur_wifi', { port });
  await id('modal-conflits-sync').waitFor({ timeout: 15000 });
  await photo('telephone-conflit-360');
  await id('conflit-garder-local').tap();
  await id('modal-conflits-sync').waitFor({ state: 'detached', timeout: 15000 });
  await jusqua(async () => (await lireTable('sermons_vendredi')).find((f) => f.id === fiche.id).observations === 'Version du téléphone',
    { delai: 10000, message: 'version du téléphone sur le maître' });
});

test('the owner revokes the device: the phone returns to the join screen with the reason', async () => {
  const etat = await invoquer('etat_serveur_wifi', {});
  await invoquer('revoquer_session_wifi', { token: etat.sessions[0].token });
  await id('ecran-rejoindre-equipe').waitFor({ timeout: 10000 });
  assert.equal(await id('erreur-rejoindre').textContent(), 'Session révoquée par le Propriétaire.');
});
