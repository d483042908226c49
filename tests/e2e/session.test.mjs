// The host holds the session in the real window: each data command called
// straight through the bridge at the lock screen, as a Lecteur, an Opérateur
// and as the owner, is allowed or refused by the host by the role's rights,
// and the journal names the signed-in account whatever the page sends. Wrong
// PINs make the account wait, shown on the lock screen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { demarrerApplication, jusqua } from './harnais.mjs';

const executer = promisify(execFile);
let app;
let proprietaire;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
  proprietaire = (await app.dansLaPage('return (await window.__ZUMREL_OUTILS_TEST__.donnees.lireComptes())[0].id;')).valeur;
});

after(async () => {
  await app?.arreter();
});

const invoquer = (commande, args) => app.dansLaPage('return window.__ZUMREL_HOST__.invoke(a[0], a[1]);', commande, args);

// A collaborator account as the team screen stores it, written into the
// application's database by another program: PIN 654321.
async function ajouterCollaborateur(identifiant, role) {
  const sel = randomBytes(16).toString('hex');
  const compte = {
    id: `compte-${identifiant}`, identifiant, nom_affiche: identifiant, nom_complet: identifiant, role, sel_hex: sel,
    pin_hash_hex: pbkdf2Sync('654321', Buffer.from(sel, 'hex'), 600000, 32, 'sha256').toString('hex'),
    actif: true, cree_le: '2026-12-01T20:06:29.000Z',
  };
  const base = join(app.env.LOCALAPPDATA, 'ZUMREL', 'com.zumrel.minaret_app', 'zumrel_com_zumrel_minaret_app.sqlite3');
  const texte = JSON.stringify(compte).replaceAll("'", "''");
  await executer('sqlite3', [base, `INSERT INTO comptes (id, donnees) VALUES ('${compte.id}', '${texte}');`]);
  return compte.id;
}

const SESSION = 'Session verrouillée : déverrouillez l\'application avec votre code PIN.';
const LECTURE_SEULE = 'Rôle Lecteur : enregistrement refusé (lecture seule).';
const SUPPRESSION = 'Votre rôle ne permet pas la suppression d\'enregistrements.';
const PARAMETRES = 'Votre rôle ne permet pas de modifier les paramètres de l\'appareil.';
const AUDIT = 'Votre rôle ne permet pas de consulter le journal d\'audit.';
const OK = null;

// command, arguments, then the answer at the lock screen, as a Lecteur, as an Opérateur, as the owner.
const TABLE = [
  ['enregistrer_fiche', { table: 'caisse_mosquee', valeurs: { montant_mvt: 5 }, utilisateur: 'proprietaire', formation: false },
    SESSION, LECTURE_SEULE, OK, OK],
  ['supprimer_fiches', { table: 'prieres_quotidiennes', ids: ['inconnue'], utilisateur: 'proprietaire' },
    SESSION, SUPPRESSION, SUPPRESSION, OK],
  ['generer_exemples', { utilisateur: 'proprietaire' }, SESSION, LECTURE_SEULE, OK, OK],
  ['effacer_exemples', { utilisateur: 'proprietaire' }, SESSION, PARAMETRES, PARAMETRES, OK],
  ['enregistrer_identite', { structure: { nomOrganisme: 'Mosquée Al-Nour de Moungali' }, utilisateur: 'proprietaire' },
    SESSION, PARAMETRES, PARAMETRES, OK],
  ['ouvrir_televersement', { taille: 10 }, SESSION, PARAMETRES, PARAMETRES, OK],
  ['appliquer_tombstones', { entrees: [], utilisateur: 'proprietaire' }, SESSION, PARAMETRES, PARAMETRES, OK],
  ['verifier_journal', {}, SESSION, AUDIT, AUDIT, OK],
  ['lire_journal_recent', {}, SESSION, AUDIT, AUDIT, OK],
  ['ajouter_journal', { utilisateur: 'faux_proprietaire', action: 'INITIALISATION', cible: 'x', details: 'y' },
    SESSION, OK, OK, OK],
  ['lire_table_module', { table: 'prieres_quotidiennes' }, SESSION, OK, OK, OK],
  ['preparer_table_module', { table: 'prieres_quotidiennes' }, SESSION, OK, OK, OK],
  ['lire_meta', { cle: 'invitations_equipe' }, SESSION, OK, OK, OK],
  ['compter_fiches', {}, SESSION, OK, OK, OK],
  ['lire_comptes', {}, OK, OK, OK, OK],
];

async function parcourir(colonne, qui) {
  const ecarts = [];
  for (const ligne of TABLE) {
    const [commande, args] = ligne;
    const attendu = ligne[colonne];
    const reponse = await invoquer(commande, args);
    const obtenu = reponse.ok ? OK : reponse.message;
    if (obtenu !== attendu) ecarts.push(`${qui} · ${commande} : ${obtenu ?? 'accepté'} au lieu de ${attendu ?? 'accepté'}`);
  }
  assert.deepEqual(ecarts, []);
}

async function deverrouiller(compteId, pin) {
  return (await invoquer('verifier_code_pin', { compteId, pin })).valeur === 'true';
}

test('each data command is allowed or refused by the host by the rights of the signed-in account', async () => {
  const lecteur = await ajouterCollaborateur('awa', 'lecteur');
  const operateur = await ajouterCollaborateur('moussa', 'operateur');
  assert.deepEqual(await invoquer('fermer_session', {}), { ok: true, valeur: null });
  await parcourir(2, 'écran de verrouillage');
  assert.ok(await deverrouiller(lecteur, '654321'));
  await parcourir(3, 'Lecteur');
  assert.ok(await deverrouiller(operateur, '654321'));
  await parcourir(4, 'Opérateur');
  assert.ok(await deverrouiller(proprietaire, '123456'));
  await parcourir(5, 'Propriétaire');

  const { valeur: journal } = await app.dansLaPage('return window.__ZUMREL_OUTILS_TEST__.donnees.lireJournalRecent();');
  const parQui = journal.filter((e) => e.action === 'INITIALISATION' && e.cible === 'x').map((e) => e.utilisateur);
  assert.deepEqual(parQui, ['proprietaire', 'moussa', 'awa']);
  assert.ok(journal.every((e) => e.utilisateur !== 'faux_proprietaire'));
  const creations = journal.filter((e) => e.action === 'CREATION').map((e) => e.utilisateur);
  assert.deepEqual(creations, ['proprietaire', 'moussa']);
});

test('locking closes the session in the host; a reload of the open workspace keeps it', async () => {
  await app.driver.navigate().refresh();
  await app.element('ecran-accueil', 20000);
  await (await app.element('bouton-verrouiller')).click();
  await app.element('ecran-connexion');
  assert.deepEqual(await invoquer('compter_fiches', {}), { ok: false, message: SESSION });
});

test('after five wrong PINs the lock screen makes the account wait', async () => {
  for (let i = 0; i < 5; i += 1) assert.equal(await deverrouiller(proprietaire, '000000'), false);
  const pin = await app.element('login-pin');
  await pin.sendKeys('123456');
  await (await app.element('bouton-deverrouiller')).click();
  await jusqua(async () => /^Trop de tentatives : réessayez dans (30|29|28) s\.$/m.test(await app.texteDeLaPage()),
    { message: "message d'attente" });
  await app.capture('connexion-attente');
  assert.deepEqual(await invoquer('compter_fiches', {}), { ok: false, message: SESSION });
});
