// A phone that keeps its copy of the registers (Debian's Chromium at 360 px, on an
// insecure origin as a phone's page on the Wi-Fi is): the owner's edit reaches its open
// list within a second through the master device's changes feed, its own save
// downloads no snapshot (read from Chromium's own network events), and after a random
// run of the owner's edits, deletions, a restore and a package import its copy is the
// database's, record for record.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { demarrerApplication, jusqua } from './harnais.mjs';
import { lancerChromium, nouveauTelephone } from './telephones.mjs';

const artefacts = join(import.meta.dirname, 'artefacts');
const catalogue = JSON.parse(readFileSync(join(import.meta.dirname, '..', '..', 'core', 'catalogue.json'), 'utf8'));
const tables = catalogue.modules.map((m) => m.table);
const module1 = catalogue.modules[0];
const PHRASE = 'Sadaqa du vendredi 2026';
let app;
let navigateur;
let port;
let tel;
// Every request the phone's page makes, by path, in order.
const requetes = [];

const invoquer = (commande, args) => app.invoquer(commande, args);
const donneesMaitre = (methode, ...args) => app.donnees(methode, ...args);
// A file handed to the owner's host as its file chooser would, then restored or merged.
const televerserPuis = async (methode, texte, ...args) => {
  const r = await app.dansLaPage(`const d = window.__ZUMREL_OUTILS_TEST__.donnees;
    const jeton = await d.televerser(new Blob([a[0]]));
    return d[a[1]](jeton, ...a[2]);`, texte, methode, args);
  assert.ok(r.ok, r.message);
  return r.valeur;
};

// Every table as each side holds it, records by identifier.
const parIdentifiant = (fiches) => [...fiches].sort((x, y) => (x.id < y.id ? -1 : 1));
const tablesMaitre = async () => Object.fromEntries(await Promise.all(
  tables.map(async (t) => [t, parIdentifiant(await donneesMaitre('lireTableModule', t))])));
const tablesTelephone = async () => Object.fromEntries(await Promise.all(tables.map(async (t) => [t, parIdentifiant(
  await tel.page.evaluate((nom) => window.__ZUMREL_OUTILS_TEST__.donnees.lireTableModule(nom), t))])));
const chemins = (depuis) => requetes.slice(depuis).map((u) => new URL(u).pathname);

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
  await app.redimensionner(1280, 800);
  port = (await invoquer('demarrer_serveur_wifi', { port: 0 })).port;
  navigateur = await lancerChromium();
  tel = await nouveauTelephone(navigateur, invoquer, port, { nom: 'Amina Koné', identifiant: 'amina' });
  tel.page.on('request', (r) => requetes.push(r.url()));
  mkdirSync(artefacts, { recursive: true });
});

after(async () => {
  await navigateur?.close();
  await app?.arreter();
});

test('the owner\'s edit shows on the phone\'s open list within a second, and the phone\'s own save downloads no snapshot', async () => {
  await tel.id('bouton-tiroir-modules').tap();
  await tel.id('tiroir-modules').getByText(module1.nom).tap();
  await tel.id('ecran-module').waitFor();
  const fiche = (await donneesMaitre('lireTableModule', module1.table))[0];
  await tel.page.getByText(fiche.code_priere, { exact: true }).waitFor();

  // The instant the new reference is drawn on the phone, noted by the page itself.
  await tel.page.evaluate((texte) => {
    window.__vu = null;
    const observateur = new MutationObserver(() => {
      if (document.body.innerText.includes(texte)) {
        window.__vu = Date.now();
        observateur.disconnect();
      }
    });
    observateur.observe(document.body, { subtree: true, childList: true, characterData: true });
  }, 'PRI-FLUX-1');
  const avantEdition = requetes.length;
  // A new operation identifier: the record's own would read as a replay of its last save.
  await donneesMaitre('enregistrerFiche', module1.table, { ...fiche, op_uuid: undefined, code_priere: 'PRI-FLUX-1' }, false);
  const valide = Date.now();
  const vu = await jusqua(() => tel.page.evaluate(() => window.__vu), { delai: 10000, message: 'édition du propriétaire sur le téléphone' });
  console.log(`Édition du propriétaire visible sur le téléphone ${vu - valide} ms après son enregistrement`);
  assert.ok(vu - valide <= 1000, `visible ${vu - valide} ms après`);
  assert.ok(!chemins(avantEdition).includes('/api/wifi/snapshot'), chemins(avantEdition).join(' '));
  await tel.page.screenshot({ path: join(artefacts, 'flux-edition-proprietaire-360.png') });

  // The phone's own save: sent, laid into its copy from the answer, no snapshot read again.
  const avantSauvegarde = requetes.length;
  await tel.page.getByText('PRI-FLUX-1', { exact: true }).tap();
  await tel.id('fiche-detaillee').waitFor();
  await tel.page.getByRole('button', { name: 'Modifier', exact: true }).tap();
  await tel.id('champ-observations').fill('Relevé du téléphone');
  await tel.id('bouton-enregistrer-formulaire').tap();
  await jusqua(async () => (await donneesMaitre('lireTableModule', module1.table)).find((f) => f.id === fiche.id)?.observations === 'Relevé du téléphone',
    { message: 'enregistrement du téléphone chez le propriétaire' });
  await tel.id('ecran-module').waitFor();
  // The feed's request that follows the save, then the phone's usual work for a moment.
  await new Promise((ok) => setTimeout(ok, 1500));
  const apres = chemins(avantSauvegarde);
  assert.ok(apres.includes('/api/wifi/mutate'), apres.join(' '));
  assert.ok(!apres.includes('/api/wifi/snapshot'), apres.join(' '));
  assert.deepEqual((await tablesTelephone())[module1.table], (await tablesMaitre())[module1.table]);
});

test('after a random run of the owner\'s edits, deletions, a restore and a package import, the phone\'s copy is the database', async () => {
  const structure = await donneesMaitre('lireParametre', 'structure');
  const sauvegarde = readFileSync(await donneesMaitre('exporterSauvegarde', structure, PHRASE), 'utf8');
  const depart = requetes.length;
  let graine = 2026;
  const hasard = (n) => {
    graine = (graine * 1664525 + 1013904223) >>> 0;
    return graine % n;
  };
  const etapes = [];
  for (let pas = 1; pas <= 40; pas += 1) {
    if (pas === 20) {
      const bilan = await televerserPuis('restaurerFichierSauvegarde', sauvegarde, PHRASE);
      etapes.push(`restauration (${bilan.lignes} fiches)`);
      continue;
    }
    if (pas === 30) {
      // A package from another device: two new records, one edited above its version, one deleted.
      const paquet = JSON.parse(readFileSync((await donneesMaitre('exporterPaquetSync')).chemin, 'utf8'));
      const [modifiee, supprimee] = paquet.tables[module1.table];
      paquet.appareil_emetteur = 'MNR-AB12CD';
      paquet.tables = {
        [module1.table]: [
          { ...modifiee, observations: 'Venue du paquet', version_enregistrement: (modifiee.version_enregistrement ?? 1) + 1 },
          ...[1, 2].map((n) => ({ ...modifiee, id: `paquet-${n}`, op_uuid: `op-paquet-${n}`, code_priere: `PRI-PAQUET-${n}`, version_enregistrement: 1 })),
        ],
      };
      paquet.tombstones = [{ table: module1.table, id: supprimee.id, deleted_at: '2026-12-14T10:00:00.000Z', deleted_by: 'moussa' }];
      const bilan = await televerserPuis('importerPaquetSync', JSON.stringify(paquet));
      etapes.push(`paquet (${JSON.stringify(bilan)})`);
      continue;
    }
    const table = tables[hasard(tables.length)];
    const fiches = await donneesMaitre('lireTableModule', table);
    const choix = hasard(10);
    if (choix < 2 && fiches.length > 1) {
      const id = fiches[hasard(fiches.length)].id;
      await donneesMaitre('supprimerFiches', table, [id]);
      etapes.push(`suppression ${table}`);
    } else if (choix < 4 || fiches.length === 0) {
      await donneesMaitre('enregistrerFiche', table, { ...(fiches[0] ?? {}), id: undefined, op_uuid: undefined, observations: `Nouvelle ${pas}` }, false);
      etapes.push(`création ${table}`);
    } else {
      const fiche = fiches[hasard(fiches.length)];
      await donneesMaitre('enregistrerFiche', table, { ...fiche, op_uuid: undefined, observations: `Édition ${pas}` }, false);
      etapes.push(`édition ${table}`);
    }
    // Now and then a pause, so that the feed's answers fall between the owner's saves.
    if (hasard(3) === 0) await new Promise((ok) => setTimeout(ok, 150));
  }

  const maitre = await tablesMaitre();
  // Compared once more after the wait, so that a failure shows what differs.
  await jusqua(async () => JSON.stringify(await tablesTelephone()) === JSON.stringify(maitre), {
    delai: 20000, message: 'copie du téléphone égale à la base',
  }).catch(() => {});
  const copie = await tablesTelephone();
  for (const t of tables) {
    const ids = (fiches) => fiches.map((f) => `${f.id}@${f.version_enregistrement}`);
    assert.deepEqual(ids(copie[t]), ids(maitre[t]), `${t} (${etapes.join(', ')})`);
  }
  assert.deepEqual(copie, maitre);
  const vus = chemins(depart);
  const compter = (chemin) => vus.filter((c) => c === chemin).length;
  console.log(`${etapes.length} étapes (${etapes.join(', ')}) : ${compter('/api/wifi/changes')} demandes du flux, ` +
    `${compter('/api/wifi/snapshot')} instantané(s)`);
  // The restore alone asks for the whole tables again.
  assert.ok(compter('/api/wifi/snapshot') >= 1 && compter('/api/wifi/snapshot') <= 2, vus.join(' '));
  await tel.page.screenshot({ path: join(artefacts, 'flux-copie-egale-360.png') });
});
