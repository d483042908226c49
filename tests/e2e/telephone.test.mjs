// A collaborator's phone: Debian's Chromium at 360 x 740 with touch, on an
// insecure origin as a real phone on the Wi-Fi (mosquee.lan mapped to
// 127.0.0.1), loading the interface from the real application's LAN server.
// It joins with the code of its link, personalises its access, works on the
// mirrored registers, keeps working while the master device is unreachable,
// and goes back to the join screen when the owner revokes it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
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

// Joins on `page` with the invitation `code` and completes the first access; answers
// the join screen's information line once the code is accepted.
async function rejoindre(page, code, { mdp, pin, nouveauPin }) {
  const champ = (testId) => page.getByTestId(testId);
  await page.goto(`http://mosquee.lan:${port}/rejoindre-equipe?invite=${code}`);
  await champ('ecran-rejoindre-equipe').waitFor();
  assert.equal(await champ('wifi-input-code').inputValue(), code);
  await champ('btn-verifier-invitation-wifi').tap();
  await champ('form-connexion-collaborateur').waitFor();
  const info = await champ('info-rejoindre').textContent();
  await champ('wifi-login-mdp').fill(mdp);
  await champ('wifi-login-pin').fill(pin);
  await champ('wifi-new-mdp').fill('perso99');
  await champ('wifi-new-mdp-confirm').fill('perso99');
  await champ('wifi-new-pin').fill(nouveauPin);
  await champ('wifi-new-pin-confirm').fill(nouveauPin);
  await champ('btn-connexion-collaborateur-wifi').tap();
  return info;
}

test('the phone joins with the code of its link, personalises its access and shows the banner', async () => {
  await telephone.goto(`http://mosquee.lan:${port}/rejoindre-equipe?invite=${code}`);
  await id('ecran-rejoindre-equipe').waitFor();
  assert.equal(await telephone.evaluate(() => isSecureContext), false);
  await photo('telephone-rejoindre-360');
  // The initial PIN kept as the personal one is refused before anything is sent.
  assert.equal(await rejoindre(telephone, code, { mdp: 'secret1', pin: '246810', nouveauPin: '246810' }),
    'Invitation validée pour Amina Koné. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.');
  await jusqua(async () => (await id('erreur-rejoindre').textContent()) === 'Choisissez un PIN personnel différent du PIN initial.',
    { message: 'PIN identique refusé' });
  // The refusal stands where the person looks: in the window, just above the button pressed.
  const position = await telephone.evaluate(() => {
    const erreur = document.querySelector('[data-testid=erreur-rejoindre]').getBoundingClientRect();
    const bouton = document.querySelector('[data-testid=btn-connexion-collaborateur-wifi]').getBoundingClientRect();
    return { enVue: erreur.top >= 0 && erreur.bottom <= innerHeight, ecart: bouton.top - erreur.bottom };
  });
  assert.ok(position.enVue && position.ecart >= 0 && position.ecart < 40, JSON.stringify(position));
  await telephone.screenshot({ path: join(artefacts, 'telephone-premier-acces-refus-360.png') });
  await id('wifi-new-pin').fill('864200');
  await id('wifi-new-pin-confirm').fill('864200');
  await photo('telephone-premier-acces-360');
  await id('btn-connexion-collaborateur-wifi').tap();
  await id('banniere-wifi-secondaire').waitFor({ timeout: 30000 });
  assert.equal(await id('statut-wifi-secondaire').textContent(), 'Connecté au Wi-Fi équipe · Amina Koné (Opérateur)');
  assert.equal(await id('chiffre-mode-collaborateur').textContent(), 'Wi-Fi synchronisé');
  await photo('telephone-banniere-360');
  const etat = await invoquer('etat_serveur_wifi', {});
  assert.deepEqual(etat.sessions.map((s) => [s.identifiant, s.device_label]), [['amina', 'Téléphone / Tablette Android']]);
  const compte = (await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireComptes();')).valeur.find((c) => c.identifiant === 'amina');
  assert.equal(compte.premier_acces, false);
  // Updates belong to the master device: neither its menu entry nor the About screen's button is here.
  await id('bouton-tiroir-modules').tap();
  assert.equal(await id('tiroir-modules').getByText('Mises à jour & Nouveautés').count(), 0);
  await id('tiroir-modules').getByText('À propos').tap();
  await id('ecran-a-propos').waitFor();
  assert.equal(await id('btn-apropos-mises-a-jour').count(), 0);
});

async function ouvrirModuleSurTelephone(page, nom) {
  await page.getByTestId('bouton-tiroir-modules').tap();
  await page.getByTestId('tiroir-modules').getByText(nom).tap();
  await page.getByTestId('ecran-module').waitFor();
}

test('a donation entered through the phone\'s form reaches the owner\'s register', async () => {
  await ouvrirModuleSurTelephone(telephone, 'Collectes, Zakat, Sadaqa & Dons');
  await id('btn-nouvel-element').tap();
  await id('formulaire-fiche').waitFor();
  // Practice is offered here too; its records stay on the phone (a journey below).
  assert.equal(await id('bouton-entrainement-formulaire').count(), 1);
  await id('champ-donateur_fidele').fill('Moussa Traoré');
  await id('champ-montant_attendu').fill('15000');
  await id('champ-montant_verse').fill('15000');
  await photo('telephone-formulaire-360');
  await id('bouton-enregistrer-formulaire').tap();
  await id('ecran-module').waitFor();
  const recu = await jusqua(async () => (await lireTable('collectes_mosquee')).find((f) => f.donateur_fidele === 'Moussa Traoré'),
    { message: 'don sur l\'appareil maître' });
  assert.deepEqual([recu.montant_verse, recu.version_enregistrement, recu.est_formation], [15000, 1, false]);
  assert.match(recu.reference_recu, /^REC-/);
  await jusqua(async () => (await id('ecran-module').textContent()).includes(recu.reference_recu), { message: 'don dans la liste du téléphone' });
  assert.match(await id('ecran-module').textContent(), /Enregistrement créé avec succès\./);
  // The key figures fold into one line, which opens on a tap: the list keeps the screen.
  const plies = id('indicateurs-plies');
  const hauteur = async () => (await plies.boundingBox()).height;
  await telephone.screenshot({ path: join(artefacts, 'telephone-liste-chiffres-plies-360.png') });
  assert.ok(await hauteur() < 70, `chiffres clés pliés : ${await hauteur()} px`);
  assert.match(await plies.locator('summary').textContent(), /^Total encaissé.*FCFA\+ \d+ chiffres$/);
  await photo('telephone-liste-chiffres-plies-360');
  await plies.locator('summary').tap();
  assert.equal(await plies.locator('.ecran-module-indicateur').count() > 1, true);
  await plies.locator('summary').tap();
  // The owner's window shows it in the register.
  await app.cliquerTexte('Collectes, Zakat, Sadaqa & Dons');
  await app.attendreTexte('Moussa Traoré');
});

test('on the phone a record\'s A4 sheet and the CSV of the list are downloaded, and the summary goes to WhatsApp', async () => {
  // The click-to-chat link is caught before it leaves the machine.
  const liensExternes = [];
  await telephone.context().route((url) => url.hostname !== 'mosquee.lan', (route) => {
    liensExternes.push(route.request().url());
    return route.abort();
  });
  await jusqua(async () => (await id('ecran-module').textContent()).includes('DON-MNR-201'), { message: 'liste des dons' });
  await telephone.getByText('DON-MNR-201', { exact: true }).tap();
  await id('btn-apercu-fiche').tap();
  const enregistrer = telephone.getByRole('button', { name: 'Enregistrer PDF' });
  await enregistrer.waitFor({ timeout: 20000 });
  const [pdf] = await Promise.all([telephone.waitForEvent('download', { timeout: 30000 }), enregistrer.tap()]);
  assert.match(pdf.suggestedFilename(), /^module4-portrait-\d+\.pdf$/);
  const cheminPdf = join(artefacts, 'telephone-fiche-don.pdf');
  await pdf.saveAs(cheminPdf);
  assert.equal(readFileSync(cheminPdf).subarray(0, 5).toString('latin1'), '%PDF-');
  const texte = execFileSync('pdftotext', ['-layout', cheminPdf, '-']).toString();
  assert.match(texte, /DON-MNR-201/);
  execFileSync('pdftoppm', ['-png', '-r', '50', '-singlefile', cheminPdf, join(artefacts, 'telephone-fiche-don')]);
  await id('visualiseur-retour').tap();

  const [onglet] = await Promise.all([telephone.context().waitForEvent('page'), telephone.getByRole('button', { name: 'WhatsApp' }).tap()]);
  await jusqua(async () => liensExternes.length > 0, { message: 'lien WhatsApp' });
  const lien = new URL(liensExternes[0]);
  assert.equal(`${lien.protocol}//${lien.host}`, 'https://wa.me');
  assert.match(lien.searchParams.get('text'), /DON-MNR-201/);
  // Back from WhatsApp's tab: left in front, it would leave the application's page in the
  // background, where the browser draws it once a second.
  await onglet.close();
  await telephone.bringToFront();

  await telephone.getByRole('button', { name: 'Retour' }).first().tap();
  await telephone.getByRole('button', { name: 'Outils ▾' }).tap();
  const [csv] = await Promise.all([telephone.waitForEvent('download'), id('btn-exporter-csv').tap()]);
  assert.match(csv.suggestedFilename(), /\.csv$/);
  const cheminCsv = join(artefacts, 'telephone-dons.csv');
  await csv.saveAs(cheminCsv);
  const lignes = readFileSync(cheminCsv, 'utf8').replace(/^\uFEFF/, '').trim().split(/\r?\n/);
  assert.match(lignes[0], /^N° reçu;Date remise;/);
  assert.ok(lignes.some((l) => l.startsWith('DON-MNR-201;')));
  await telephone.context().unrouteAll();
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
  const cibles = new Set(recues.map((f) => `collectes_mosquee:${f.id}`));
  assert.equal(journal.filter((e) => e.utilisateur === 'amina' && e.action === 'CREATION' && cibles.has(e.cible)).length, 3);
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

// Through the drawer, which every screen's header opens (the bottom bar's "Plus" is on the lists only).
async function ouvrirDepuisTiroir(libelle, testId) {
  await id('bouton-tiroir-modules').tap();
  await id('tiroir-modules').getByText(libelle, { exact: true }).tap();
  await id(testId).waitFor();
}

const carteFormation = (moduleId, bouton) => id(`carte-formation-${moduleId}`).getByRole('button', { name: bouton, exact: true });

test('on the phone practice stays on the phone, and an evaluation passed with 4 right answers gives its certificate', async () => {
  await ouvrirDepuisTiroir('Formation', 'ecran-formation');
  await carteFormation('module4', "S'entraîner en mode formation").tap();
  await id('banniere-formation').waitFor();
  await id('btn-nouvel-element').tap();
  await id('formulaire-fiche').waitFor();
  await id('champ-donateur_fidele').fill('Donateur d\'entraînement');
  await id('champ-montant_attendu').fill('700');
  await id('champ-montant_verse').fill('700');
  await id('bouton-enregistrer-formulaire').tap();
  await jusqua(async () => (await id('ecran-module').textContent()).includes('Enregistrement créé avec succès.'), { message: 'fiche d\'entraînement' });
  await photo('telephone-entrainement-360');
  await telephone.getByRole('button', { name: 'Revenir au mode opérationnel' }).tap();
  await jusqua(async () => (await id('banniere-formation').count()) === 0, { message: 'mode opérationnel' });
  assert.equal((await id('ecran-module').textContent()).includes('Donateur d\'entraînement'), false);
  assert.equal((await lireTable('collectes_mosquee')).some((f) => f.donateur_fidele === 'Donateur d\'entraînement'), false);

  await ouvrirDepuisTiroir('Formation', 'ecran-formation');
  await jusqua(async () => (await id('carte-formation-module4').textContent()).includes("Fiches d'entraînement créées : 1"), { message: 'compte' });
  assert.match(await id('progression-formation').textContent(), /^Apprenant : Amina Koné · Progression : 0 module/);
  await carteFormation('module1', "Passer l'évaluation (/20)").tap();
  const formulaire = id('formulaire-evaluation');
  await formulaire.waitFor();
  for (const [i, j] of [0, 1, 1, 0, 0].entries()) await formulaire.locator('fieldset').nth(i).locator('input').nth(j).check();
  await formulaire.getByRole('button', { name: 'Corriger et noter (/20)' }).tap();
  await jusqua(async () => (await id('message-formation').textContent()).startsWith(
    'Évaluation réussie pour « Organisation des 5 prières & Imams » : 16/20 (4/5 bonnes réponses).'), { message: '16/20' });
  await photo('telephone-formation-360');

  // Kept by the phone across a reload of the page.
  await telephone.reload();
  await ouvrirDepuisTiroir('Formation', 'ecran-formation');
  await jusqua(async () => /Réussi.*Note : 16\/20/.test(await id('carte-formation-module1').textContent()), { message: 'note gardée' });
  await carteFormation('module1', 'Certificat officiel').tap();
  await id('visualiseur').waitFor();
  await jusqua(async () => (await id('visualiseur-feuille').textContent()).includes('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE'), { message: 'certificat' });
  await telephone.screenshot({ path: join(artefacts, 'telephone-certificat-360.png') });
  const enregistrer = telephone.getByRole('button', { name: 'Enregistrer PDF' });
  const [pdf] = await Promise.all([telephone.waitForEvent('download', { timeout: 30000 }), enregistrer.tap()]);
  assert.match(pdf.suggestedFilename(), /^Certificat-ZUMREL-CERT-MNR-MODULE1-\d{4}\.pdf$/);
  const chemin = join(artefacts, 'telephone-certificat.pdf');
  await pdf.saveAs(chemin);
  const texte = execFileSync('pdftotext', [chemin, '-']).toString().replace(/\s+/g, ' ');
  for (const attendu of ['Amina Koné', '« Organisation des 5 prières & Imams »', 'note vérifiée de 16/20', 'POUR ZUMREL']) {
    assert.ok(texte.includes(attendu), `« ${attendu} » absent du PDF :\n${texte}`);
  }
  // The publisher's logo, signature and stamp, read from the master device's files.
  const images = execFileSync('pdfimages', ['-list', chemin]).toString().trim().split('\n').slice(2).filter((l) => l.trim().split(/\s+/)[2] === 'image');
  assert.equal(images.length, 3);
  await id('visualiseur-retour').tap();
});

test('on the phone every help tab fits 360 px, the first speaks to a collaborator, and the help offers no updates', async () => {
  await ouvrirDepuisTiroir('Aide interactive', 'ecran-aide');
  const onglets = await id('ecran-aide').getByRole('tab').all();
  assert.equal(onglets.length, 7);
  const panneau = await id('panneau-aide').textContent();
  assert.ok(panneau.includes("Vous travaillez sur les registres de l'ordinateur du comité"), panneau);
  assert.ok(!panneau.includes('Toutes vos données sont enregistrées directement sur votre appareil'), panneau);
  for (const [i, onglet] of onglets.entries()) {
    await onglet.tap();
    assert.equal(await onglet.getAttribute('aria-selected'), 'true');
    const { page, fenetre } = await telephone.evaluate(() => ({ page: document.documentElement.scrollWidth, fenetre: innerWidth }));
    assert.ok(page <= fenetre, `onglet ${i} : ${page} px de large pour ${fenetre} px`);
    if (i < 3) await photo(`telephone-aide-${i}-360`);
  }
  await onglets[0].tap();
  assert.equal(await id('btn-aide-mises-a-jour').count(), 0);
  await id('btn-aide-formation').tap();
  await id('ecran-formation').waitFor();
});

test('the owner revokes the device: the phone returns to the join screen with the reason', async () => {
  const etat = await invoquer('etat_serveur_wifi', {});
  await invoquer('revoquer_session_wifi', { token: etat.sessions[0].token });
  await id('ecran-rejoindre-equipe').waitFor({ timeout: 10000 });
  assert.equal(await id('erreur-rejoindre').textContent(), 'Session révoquée par le Propriétaire.');
});

test('a Lecteur\'s phone offers no entry, refuses an edit and the master device refuses its changes', async () => {
  const cree = await invoquer('creer_collaborateur', {
    nom_complet: 'Ibrahim Sall', identifiant: 'ibrahim', pin: '135790', mot_de_passe: 'lecture1', telephone_whatsapp: '',
    role: 'lecteur', base: 'zumrel://app',
  });
  const lecteur = await telephone.context().newPage();
  try {
    await rejoindre(lecteur, cree.invitation.code, { mdp: 'lecture1', pin: '135790', nouveauPin: '975310' });
    await lecteur.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 30000 });
    assert.equal(await lecteur.getByTestId('statut-wifi-secondaire').textContent(), 'Connecté au Wi-Fi équipe · Ibrahim Sall (Lecteur)');
    await ouvrirModuleSurTelephone(lecteur, 'Collectes, Zakat, Sadaqa & Dons');
    assert.equal(await lecteur.getByTestId('btn-nouvel-element').count(), 0);
    const [fiche] = await lireTable('collectes_mosquee');
    const refus = await lecteur.evaluate(async (id) => {
      try {
        await window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche('collectes_mosquee', { id, observations: 'Lecteur' }, false);
        return 'enregistré';
      } catch (e) {
        return e.message;
      }
    }, fiche.id);
    assert.equal(refus, 'Rôle Lecteur : accès strictement en lecture seule.');
    assert.notEqual((await lireTable('collectes_mosquee')).find((f) => f.id === fiche.id).observations, 'Lecteur');
  } finally {
    await lecteur.close();
  }
});

test('signed in again directly, five minutes without a touch end the phone\'s session with their own message', async () => {
  await id('onglet-connexion-directe').tap();
  await id('wifi-login-identifiant').fill('amina');
  await id('wifi-login-mdp').fill('perso99');
  await id('wifi-login-pin').fill('864200');
  await id('btn-connexion-collaborateur-wifi').tap();
  await id('banniere-wifi-secondaire').waitFor({ timeout: 30000 });
  await jusqua(() => telephone.evaluate(() => window.__ZUMREL_OUTILS_TEST__.veilleActive()), { message: 'veille en marche' });
  await telephone.evaluate(() => {
    window.__ZUMREL_OUTILS_TEST__.avancerHorloge(300000);
    window.__ZUMREL_OUTILS_TEST__.verifierVeille();
  });
  await id('ecran-rejoindre-equipe').waitFor({ timeout: 10000 });
  assert.equal(await id('erreur-rejoindre').textContent(), "Session Wi-Fi expirée après 5 minutes d'inactivité.");
  assert.equal(await telephone.evaluate(() => sessionStorage.getItem('zumrel-wifi-secondary-token')), null);
  await jusqua(async () => !(await invoquer('etat_serveur_wifi', {})).sessions.some((s) => s.identifiant === 'amina'),
    { message: 'session fermée sur l\'appareil maître' });
});
