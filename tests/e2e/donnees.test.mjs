// The records core through the real window: the page's data module, the
// host's database thread and the SQLite file under LOCALAPPDATA.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { demarrerApplication } from './harnais.mjs';

let app;

before(async () => {
  app = await demarrerApplication();
  // The host serves the data to a signed-in account: the owner, created as the set-up assistant does,
  // once the first start has shown the assistant.
  await app.element('champ-identifiant', 20000);
  await app.dansLaPage(`await window.__ZUMREL_OUTILS_TEST__.donnees.creerCompteProprietaire('proprietaire', '123456',
    { nomOrganisme: 'Mosquée Al-Nour' });`);
});

after(async () => {
  await app?.arreter();
});

const donnees = (corps, ...args) =>
  app.dansLaPage(`const d = window.__ZUMREL_OUTILS_TEST__.donnees; ${corps}`, ...args);

test('samples, a new record and a deletion reach the database file and verify in the journal', async () => {
  assert.deepEqual(await donnees('return d.genererExemples();'), { ok: true, valeur: 15 });
  const { valeur: prieres } = await donnees('return d.lireTableModule("prieres_quotidiennes");');
  assert.deepEqual(prieres.map((f) => f.id), ['ex-module1-1', 'ex-module1-2', 'ex-module1-3']);
  assert.ok(prieres.every((f) => f.est_exemple === true && f.version_enregistrement === 1));

  // Member order is checked in the page: WebDriver does not keep it when it returns an object.
  // Eight members, neither sorted nor reversed: the bridge must carry them as sent.
  const { valeur: { fiche, membres } } = await donnees(`
    const fiche = await d.enregistrerFiche("collectes_mosquee", { donateur_fidele: "M. Ibrahim Mabiala",
      montant_verse: 25000, telephone: "+242 06 512 34 56", nature_collecte: "Zakat", mode_paiement: "Espèces",
      observations: "Remis au trésorier", date_collecte: "05/12/2026", reference_recu: "DON-2026-0001" }, false);
    return { fiche, membres: Object.keys(fiche) };`);
  assert.match(fiche.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(fiche.version_enregistrement, 1);
  assert.equal(fiche.cree_le, fiche.modifie_le);
  assert.deepEqual(membres, ['donateur_fidele', 'montant_verse', 'telephone', 'nature_collecte', 'mode_paiement',
    'observations', 'date_collecte', 'reference_recu', 'id', 'op_uuid', 'version_enregistrement', 'cree_le', 'modifie_le',
    'est_formation']);

  assert.deepEqual(await donnees('return d.supprimerFiches("collectes_mosquee", [a[0]]);', fiche.id), {
    ok: true,
    valeur: 1,
  });
  const { valeur: tombstones } = await donnees('return d.lireTombstones();');
  assert.deepEqual(tombstones.map((t) => [t.table, t.id]), [['collectes_mosquee', fiche.id]]);

  assert.deepEqual(await donnees('return d.verifierJournal();'), {
    ok: true,
    valeur: { intacte: true, nombre: 4, index: null },
  });
  const { valeur: recentes } = await donnees('return d.lireJournalRecent();');
  assert.deepEqual(recentes.map((e) => e.action), ['SUPPRESSION_GROUPEE', 'CREATION', 'GENERATION_EXEMPLES', 'INITIALISATION']);
  assert.ok(existsSync(join(app.installation.localappdata, 'ZUMREL', 'com.zumrel.minaret_app',
    'zumrel_com_zumrel_minaret_app.sqlite3')));
});

test('a refused operation rejects with the host message and changes nothing', async () => {
  assert.deepEqual(await donnees('return d.lireTableModule("comptes");'), {
    ok: false,
    message: 'Table de module inconnue : comptes.',
  });
  assert.deepEqual(await donnees('return d.ajouterJournal("CREATION", "x", "version=1");'), {
    ok: false,
    message: 'Action de journal non autorisée : CREATION.',
  });
  assert.equal((await donnees('return d.verifierJournal();')).valeur.nombre, 4);
});
