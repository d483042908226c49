// The owner's window while the team works: module1 open at 10 000 prayers in the real
// web view (test build), 20 phones on the Wi-Fi (raw HTTP clients on 127.0.0.1) each
// keeping a waiting request of the changes feed and saving one new record a second.
// Printed: the longest gap between two frames the window drew, and its 99th
// percentile, beside the same figures with no phone working (the floor: this kind of
// machine under Xvfb); and whether every record the phones saved reached the list.
//
//   scripts/build.sh --test && node bench/telephones_proprietaire.mjs [seconds, 30 by default]
//
// Target: the longest frame gap within 100 ms while the phones save.
import { pbkdf2 } from 'node:crypto';
import { promisify } from 'node:util';
import { demarrerApplication, requeteLan } from '../tests/e2e/harnais.mjs';
import { remplirPrieres } from '../tests/e2e/registresVolumineux.mjs';

const secondes = Number(process.argv[2]) || 30;
const telephones = 20;
const cibleMs = 100;
const nomModule = 'Organisation des 5 prières & Imams';
const hacher = async (secret, selHex) =>
  (await promisify(pbkdf2)(secret, Buffer.from(selHex, 'hex'), 600000, 32, 'sha256')).toString('hex');

async function dansLaPage(app, corps, ...args) {
  const r = await app.dansLaPage(corps, ...args);
  if (!r.ok) throw new Error(r.message);
  return r.valeur;
}

// Every gap between two frames for `ms`, then the longest and the 99th percentile.
const images = `
  const [ms] = a;
  const ecarts = [];
  let precedente = performance.now();
  const fin = precedente + ms;
  await new Promise((ok) => {
    const image = (t) => {
      ecarts.push(t - precedente);
      precedente = t;
      if (t < fin) requestAnimationFrame(image);
      else ok();
    };
    requestAnimationFrame(image);
  });
  ecarts.sort((x, y) => x - y);
  return { images: ecarts.length, pire: ecarts.at(-1), p99: ecarts[Math.floor(ecarts.length * 0.99)] };`;

// A collaborator created on the owner's window, signed in with its first access personalised.
async function telephone(app, port, n) {
  const identifiant = `tel${n}`;
  const r = await app.dansLaPage('return window.__ZUMREL_HOST__.invoke(a[0], a[1]);', 'creer_collaborateur', {
    nom_complet: `Téléphone ${n}`, identifiant, pin: '246810', mot_de_passe: 'secret1', telephone_whatsapp: '', role: 'gestionnaire',
    base: 'zumrel://app',
  });
  if (!r.ok) throw new Error(r.message);
  const { corps: sel } = await requeteLan(port, 'GET', `/api/wifi/salt?identifiant=${identifiant}`);
  const nouveauSel = `${'ab'.repeat(15)}${String(n).padStart(2, '0')}`;
  const [pin, mdp, nouveauPin, nouveauMdp] = await Promise.all([
    hacher('246810', sel.sel_hex), hacher('secret1', sel.sel_hex), hacher('864200', nouveauSel), hacher('perso99', nouveauSel)]);
  const { corps } = await requeteLan(port, 'POST', '/api/wifi/login', JSON.stringify({
    identifiant, pin_hash_hex: pin, mot_de_passe_hash_hex: mdp, nouveau_sel_hex: nouveauSel,
    nouveau_pin_hash_hex: nouveauPin, nouveau_mdp_hash_hex: nouveauMdp, device_label: 'Téléphone de mesure',
  }));
  if (!corps.ok) throw new Error(corps.erreur);
  const { corps: instantane } = await requeteLan(port, 'GET', '/api/wifi/snapshot', '', corps.token);
  return { jeton: corps.token, revision: instantane.revision, identifiant };
}

const app = await demarrerApplication();
try {
  await app.preparerProprietaire();
  await app.redimensionner(1280, 800);
  // The measures last longer than the harness's script time-out.
  await app.driver.manage().setTimeouts({ script: (secondes + 60) * 1000 });
  await dansLaPage(app, remplirPrieres, 10000);
  const port = JSON.parse(await dansLaPage(app, 'return window.__ZUMREL_HOST__.invoke(a[0], a[1]);', 'demarrer_serveur_wifi', { port: 0 })).port;
  const equipe = [];
  for (let n = 0; n < telephones; n += 1) equipe.push(await telephone(app, port, n));
  await app.cliquerTexte(nomModule);
  await app.element('ecran-module');
  // The window settles for some seconds after opening 10 000 records (its frames are slower
  // then, with nothing to do): the floor and the measure start after that.
  await new Promise((ok) => setTimeout(ok, 12000));
  const plancher = await dansLaPage(app, images, 10000);

  let actif = true;
  let enregistrees = 0;
  const echecs = [];
  // A request that fails is counted and told at the end: the measure goes on.
  const lan = (...args) => requeteLan(port, ...args).catch((e) => {
    if (actif) echecs.push(e.code ?? e.message);
    return { code: 0, corps: null };
  });
  const travaux = equipe.map(async (tel, n) => {
    // Its waiting request of the feed, as a phone keeps one open.
    const veille = (async () => {
      while (actif) {
        const { corps } = await lan('GET', `/api/wifi/changes?since=${tel.revision}&attendre=25`, '', tel.jeton);
        if (corps?.ok) tel.revision = corps.revision;
      }
    })();
    await new Promise((ok) => setTimeout(ok, (1000 * n) / telephones));
    for (let s = 0; actif; s += 1) {
      const prochaine = Date.now() + 1000;
      const id = `mesure-${n}-${s}`;
      const { code } = await lan('POST', '/api/wifi/mutate', JSON.stringify({
        op_uuid: `op-${id}`, type: 'upsert', table: 'prieres_quotidiennes',
        record: { id, code_priere: `TEL-${n}-${s}`, nom_priere: 'Isha (Nuit)', statut: 'Planifiée', observations: `Relevé ${id}` },
      }), tel.jeton);
      if (code === 200) enregistrees += 1;
      await new Promise((ok) => setTimeout(ok, Math.max(0, prochaine - Date.now())));
    }
    await veille;
  });
  const pendant = await dansLaPage(app, images, secondes * 1000);
  actif = false;
  // The waiting requests end with the sharing.
  await dansLaPage(app, 'return window.__ZUMREL_HOST__.invoke(a[0], a[1]);', 'arreter_serveur_wifi', {});
  await Promise.allSettled(travaux);
  await new Promise((ok) => setTimeout(ok, 1000));
  const dansLaListe = await dansLaPage(app, `
    return [...document.querySelectorAll('[data-testid=compteur-liste]')].map((e) => e.textContent).join(' ');`);
  const stockees = (await dansLaPage(app, 'return window.__ZUMREL_OUTILS_TEST__.donnees.compterFiches();')).module1;

  const ms = (x) => `${Math.round(x)} ms`;
  console.log(`Fenêtre du propriétaire, module1 à 10 000 fiches, ${telephones} téléphones enregistrant une fiche par seconde pendant ${secondes} s :`);
  console.log(`  ${enregistrees} fiches enregistrées par les téléphones ; ${stockees} fiches en base ; liste : ${dansLaListe} ; ` +
    `${echecs.length} demande(s) en échec${echecs.length ? ` (${[...new Set(echecs)].join(', ')})` : ''}`);
  console.log(`  écart entre deux images : le plus long ${ms(pendant.pire)} (${pendant.pire <= cibleMs ? 'tenue' : 'DÉPASSÉE'}, cible ${cibleMs} ms), ` +
    `99e centile ${ms(pendant.p99)}, ${pendant.images} images`);
  console.log(`  plancher sans téléphone (10 s) : le plus long ${ms(plancher.pire)}, 99e centile ${ms(plancher.p99)}, ${plancher.images} images`);
} finally {
  await app.arreter();
}
