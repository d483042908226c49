// The LAN server of the real application, spoken to as a phone does over raw
// HTTP on 127.0.0.1: a collaborator's change shows at once in the owner's
// window (home count, open module screen), and a change the phone was told is
// accepted is in the database, journaled with the collaborator's name, even
// when the program is killed right after the answer.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { demarrerApplication, jusqua, requeteLan } from './harnais.mjs';

const executer = promisify(execFile);
let app;
let base;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
  base = join(app.env.LOCALAPPDATA, 'ZUMREL', 'com.zumrel.minaret_app', 'zumrel_com_zumrel_minaret_app.sqlite3');
});

after(async () => {
  await app?.arreter();
});

const invoquer = async (commande, args) => {
  const r = await app.dansLaPage('return window.__ZUMREL_HOST__.invoke(a[0], a[1]);', commande, args);
  assert.ok(r.ok, r.message);
  return r.valeur;
};

const sql = async (requete) => (await executer('sqlite3', [base, requete])).stdout.trim();


const total = async () => Number(await (await app.element('chiffre-total-enregistrements')).getText());

test("a phone's change shows at once in the owner's window and outlives the program killed right after the answer", async () => {
  const compte = {
    id: 'compte-amina', identifiant: 'amina', nom_affiche: 'amina', nom_complet: 'Amina Koné', role: 'gestionnaire',
    sel_hex: '5e1', pin_hash_hex: 'a1b2', mot_de_passe_hash_hex: 'c3d4', actif: true, premier_acces: false,
  };
  await sql(`INSERT INTO comptes (id, donnees) VALUES ('${compte.id}', '${JSON.stringify(compte)}');`);
  const statut = JSON.parse(await invoquer('demarrer_serveur_wifi', { port: 0 }));
  assert.equal(statut.actif, true);
  assert.match(statut.url_base, new RegExp(`^http://[0-9.]+:${statut.port}$`));

  const connexion = await requeteLan(statut.port, 'POST', '/api/wifi/login',
    JSON.stringify({ identifiant: 'Amina', pin_hash_hex: 'a1b2', mot_de_passe_hash_hex: 'c3d4', device_label: 'Téléphone' }));
  assert.equal(connexion.code, 200, JSON.stringify(connexion.corps));
  const { token } = connexion.corps;
  const sessions = JSON.parse(await invoquer('etat_serveur_wifi', {})).sessions;
  assert.deepEqual(sessions.map((s) => [s.identifiant, s.device_label]), [['amina', 'Téléphone']]);

  const avant = await total();
  const changer = (op, record) => requeteLan(statut.port, 'POST', '/api/wifi/mutate',
    JSON.stringify({ op_uuid: op, type: 'upsert', table: 'prieres_quotidiennes', record }), token);
  const cree = await changer('op-telephone-1', { id: 'fiche-telephone', code_priere: 'PRI-TEL-0001', statut: 'Accomplie' });
  assert.equal(cree.code, 200, JSON.stringify(cree.corps));
  await jusqua(async () => (await total()) === avant + 1, { message: "compte de l'accueil" });

  await app.cliquerTexte('Organisation des 5 prières & Imams');
  await app.attendreTexte('PRI-TEL-0001');
  const modifiee = await changer('op-telephone-2', { id: 'fiche-telephone', code_priere: 'PRI-TEL-0002', statut: 'Accomplie' });
  assert.equal(modifiee.code, 200, JSON.stringify(modifiee.corps));
  await app.attendreTexte('PRI-TEL-0002');

  // Killed the moment the answer arrives: nothing the phone was told is accepted may be lost.
  const pid = await app.processusApplication();
  assert.ok(pid);
  const derniere = await changer('op-telephone-3', { id: 'fiche-derniere', code_priere: 'PRI-TEL-0003' });
  process.kill(pid, 'SIGKILL');
  assert.equal(derniere.code, 200, JSON.stringify(derniere.corps));
  await jusqua(async () => (await app.processusApplication()) === undefined, { message: 'fin du programme' });
  assert.equal(await sql("SELECT json_extract(donnees, '$.code_priere') FROM prieres_quotidiennes WHERE id = 'fiche-derniere';"),
    'PRI-TEL-0003');
  assert.equal(await sql("SELECT json_extract(donnees, '$.version_enregistrement') FROM prieres_quotidiennes WHERE id = 'fiche-telephone';"),
    '2');
  assert.equal(await sql("SELECT utilisateur || ' ' || action || ' ' || cible FROM journal ORDER BY rowid DESC LIMIT 1;"),
    'amina CREATION prieres_quotidiennes:fiche-derniere');
});
