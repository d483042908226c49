// How the module screen holds up after years of records, in the application's
// real web view (test build): module1 filled with 10 000 and 50 000 prayers,
// then opened from the side bar and searched. Each figure is printed beside
// the raw JavaScript cost of the same work on the same records.
//
//   scripts/build.sh --test && node bench/registres.mjs [tailles…]   (default: 10000 50000)
//
// The first keystroke comes one second after the list is drawn, as a user's
// would. Note that two frames under Xvfb on this kind of machine take 50 to
// 80 ms by themselves: the keystroke figures include that floor, printed too.
//
// Targets: at 10 000 records, open within twice the host's read and the JSON parse of the
// same table (about 500 ms here), each keystroke within
// 100 ms, at most 200 table rows in the page, web view memory growth within
// 150 MiB; at 50 000 records, open within 2 s and keystrokes within 250 ms.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { demarrerApplication } from '../tests/e2e/harnais.mjs';
import { remplirPrieres } from '../tests/e2e/registresVolumineux.mjs';

const tailles = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (tailles.length === 0) tailles.push(10000, 50000);
const cibles = {
  10000: { ouverture: 'double', frappe: 100, lignes: 200, memoire: 150 },
  50000: { ouverture: 2000, frappe: 250 },
};
const nomModule = 'Organisation des 5 prières & Imams';

// Clicks the side bar's entry and waits for the first frame that shows rows.
const ouvrir = `
  const [nom] = a;
  const bouton = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === nom && b.offsetParent);
  const debut = performance.now();
  bouton.click();
  for (;;) {
    await new Promise((ok) => requestAnimationFrame(ok));
    if (document.querySelector('[data-testid=ecran-module] tbody tr')) break;
  }
  await new Promise((ok) => requestAnimationFrame(ok));
  return { ms: performance.now() - debut, lignes: document.querySelectorAll('[data-testid=ecran-module] tr').length };`;

// Types the whole text in one input event and waits for the frame after the list changed.
const frapper = `
  const [texte] = a;
  const champ = document.querySelector('[data-testid=ecran-module] input[type=search]');
  const valeur = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const debut = performance.now();
  valeur.call(champ, texte);
  champ.dispatchEvent(new InputEvent('input', { bubbles: true, data: texte }));
  await new Promise((ok) => requestAnimationFrame(ok));
  await new Promise((ok) => requestAnimationFrame(ok));
  const ms = performance.now() - debut;
  const compteur = document.querySelector('[data-testid=compteur-liste]')?.textContent ?? '';
  return { ms, compteur, lignes: document.querySelectorAll('[data-testid=ecran-module] tr').length };`;

// Two frames of the open list with nothing changed: the floor of a keystroke's figure.
const deuxImages = `
  const mesures = [];
  for (let i = 0; i < 7; i += 1) {
    const debut = performance.now();
    await new Promise((ok) => requestAnimationFrame(ok));
    await new Promise((ok) => requestAnimationFrame(ok));
    mesures.push(performance.now() - debut);
  }
  return mesures.sort((x, y) => x - y)[3];`;

// The same work done plainly: reading the table from the host and parsing it,
// then normalising every record's text once and filtering on each search text.
const brut = `
  const [textes] = a;
  const d = window.__ZUMREL_OUTILS_TEST__.donnees;
  let debut = performance.now();
  const fiches = await d.lireTableModule('prieres_quotidiennes');
  const lecture = performance.now() - debut;
  const texteJson = JSON.stringify(fiches);
  debut = performance.now();
  JSON.parse(texteJson);
  const analyse = performance.now() - debut;
  const normaliser = (t) => t.normalize('NFD').replace(/[\\u0300-\\u036f]/g, '').toLowerCase().trim();
  debut = performance.now();
  const normalises = fiches.map((f) => normaliser(Object.values(f).map((v) => (v == null ? '' : String(v))).join(' ')));
  const normalisation = performance.now() - debut;
  const filtres = textes.map((t) => {
    const cherche = normaliser(t);
    const d0 = performance.now();
    const n = cherche ? normalises.filter((x) => x.includes(cherche)).length : normalises.length;
    return { ms: performance.now() - d0, n };
  });
  return { lecture, analyse, normalisation, filtres, octets: texteJson.length };`;

function memoireMio(pids) {
  let rss = 0;
  for (const pid of pids) {
    try {
      const etat = readFileSync(`/proc/${pid}/status`, 'utf8');
      rss += Number(/VmRSS:\s+(\d+) kB/.exec(etat)?.[1] ?? 0) / 1024;
    } catch {
      // The process ended between the listing and the reading.
    }
  }
  return rss;
}

async function dansLaPage(app, corps, ...args) {
  const r = await app.dansLaPage(corps, ...args);
  if (!r.ok) throw new Error(r.message);
  return r.valeur;
}

// The longest time the page went without running a 10 ms timer, from now until `relever` is called.
const guetter = `
  window.__guet = { pire: 0, precedent: performance.now() };
  window.__guet.minuterie = setInterval(() => {
    const maintenant = performance.now();
    window.__guet.pire = Math.max(window.__guet.pire, maintenant - window.__guet.precedent);
    window.__guet.precedent = maintenant;
  }, 10);`;
const relever = 'clearInterval(window.__guet.minuterie); return window.__guet.pire;';

// A CSV of `nombre` prayers chosen in the module's file chooser: one host operation.
async function importCsv(app, nombre) {
  const lignes = ['code_priere;date_priere;nom_priere;imam_officiant;fideles_presents;statut'];
  for (let i = 1; i <= nombre; i += 1) lignes.push(`IMP-${i};05/12/2026;Isha (Nuit);Imam Kane;${40 + (i % 90)};Planifiée`);
  const fichier = join(app.installation.dossier, 'import.csv');
  writeFileSync(fichier, lignes.join('\r\n'));
  await app.driver.executeScript(guetter);
  const debut = Date.now();
  await (await app.element('fichier-csv')).sendKeys(fichier);
  await app.attendreTexte(`${nombre} ligne(s) importée(s) depuis le fichier CSV.`, 300000);
  return { ms: Date.now() - debut, pire: await app.driver.executeScript(relever) };
}

// Half the prayers are "Accomplie": their list report (5 000 rows at 10 000 records) is saved
// from the viewer, then the viewer is closed and the web view's memory read again.
async function listePdf(app, pids) {
  await dansLaPage(app, `
    const filtre = document.querySelector('[data-testid=ecran-module] select[aria-label="Filtrer par statut"]');
    filtre.value = 'Accomplie';
    filtre.dispatchEvent(new Event('change', { bubbles: true }));
    await new Promise((ok) => requestAnimationFrame(ok));`);
  const lignes = Number((await (await app.element('compteur-liste')).getText()).split(' ')[0]);
  await app.driver.executeScript(guetter);
  const debut = Date.now();
  await (await app.element('btn-pdf-liste')).click();
  await (await app.element('visualiseur-enregistrer', 120000)).click();
  await app.attendreTexte('Fichier enregistré', 300000);
  const ms = Date.now() - debut;
  const pire = await app.driver.executeScript(relever);
  const pendant = memoireMio(pids);
  await (await app.element('visualiseur-fermer')).click();
  await new Promise((ok) => setTimeout(ok, 3000));
  return { lignes, ms, pire, pendant, apres: memoireMio(pids) };
}

async function mesurer(taille) {
  const app = await demarrerApplication();
  try {
    await app.preparerProprietaire();
    await app.driver.manage().setTimeouts({ script: 600000 });
    await app.redimensionner(1280, 800);
    const debutRemplissage = Date.now();
    const nombre = await dansLaPage(app, remplirPrieres, taille);
    const remplissage = Date.now() - debutRemplissage;
    const pids = await app.processusWeb();
    const memoireAvant = memoireMio(pids);
    const ouverture = await dansLaPage(app, ouvrir, nomModule);
    // A user looks at the list before typing: the search texts are made meanwhile, between frames.
    await new Promise((ok) => setTimeout(ok, 1000));
    const plancher = await dansLaPage(app, deuxImages);
    // A reference of a record in the middle, a name, one letter, nothing, and back to everything.
    const reference = `PRI-${2016 + Math.floor(taille / 2 / 5 / 365)}-${String(Math.floor(taille / 2)).padStart(5, '0')}`;
    const textes = [['une lettre', 'a'], ['un nom', 'Souleymane'], ['une référence', reference], ['aucun résultat', 'zzqx'],
      ['effacement', '']];
    const frappes = [];
    for (const [quoi, texte] of textes) frappes.push({ quoi, texte, ...(await dansLaPage(app, frapper, texte)) });
    const memoireApres = memoireMio(pids);
    const raw = await dansLaPage(app, brut, textes.map(([, t]) => t));
    const csv = taille <= 10000 ? await importCsv(app, 10000) : null;
    const pdf = taille <= 10000 ? await listePdf(app, pids) : null;
    return { taille, nombre, remplissage, memoireAvant, memoireApres, ouverture, plancher, frappes, brut: raw, csv, pdf };
  } finally {
    await app.arreter();
  }
}

const etat = (tenu) => (tenu ? 'tenue' : 'DÉPASSÉE');
let ecarts = 0;
for (const taille of tailles) {
  const r = await mesurer(taille);
  const cible = cibles[taille] ?? {};
  console.log(`\n## ${r.nombre} fiches dans module1 (écrites en ${(r.remplissage / 1000).toFixed(1)} s par l'import de l'hôte)`);
  console.log('Travail | Application | Coût brut du même travail | Cible');
  // At 10 000 records the opening is held to twice the raw cost measured in the same run.
  const cibleOuverture = cible.ouverture === 'double' ? 2 * r.brut.lecture : cible.ouverture;
  const ouvertureTenue = cibleOuverture === undefined || r.ouverture.ms <= cibleOuverture;
  if (!ouvertureTenue) ecarts += 1;
  console.log(`ouverture du module (clic → lignes dessinées) | ${Math.round(r.ouverture.ms)} ms | lecture hôte + JSON ${Math.round(r.brut.lecture)} ms ` +
    `(dont JSON.parse de ${(r.brut.octets / 1048576).toFixed(1)} Mio : ${Math.round(r.brut.analyse)} ms) | ` +
    `${cible.ouverture === 'double' ? `2 × lecture = ${Math.round(cibleOuverture)}` : cibleOuverture ?? '—'} ms ${etat(ouvertureTenue)}`);
  r.frappes.forEach((f, i) => {
    const tenue = cible.frappe === undefined || f.ms <= cible.frappe;
    if (!tenue) ecarts += 1;
    const filtre = r.brut.filtres[i];
    console.log(`frappe « ${f.texte} » (${f.quoi}) → ${f.compteur} | ${Math.round(f.ms)} ms | filtre ${filtre.ms.toFixed(1)} ms ` +
      `(${filtre.n} fiches) + normalisation unique ${Math.round(r.brut.normalisation)} ms + deux images à vide ` +
      `${Math.round(r.plancher)} ms | ${cible.frappe ?? '—'} ms ${etat(tenue)}`);
  });
  const lignes = Math.max(r.ouverture.lignes, ...r.frappes.map((f) => f.lignes));
  const lignesTenues = cible.lignes === undefined || lignes <= cible.lignes;
  if (!lignesTenues) ecarts += 1;
  console.log(`lignes de tableau dans la page (au plus) | ${lignes} | ${r.nombre} fiches | ${cible.lignes ?? '—'} ${etat(lignesTenues)}`);
  const croissance = r.memoireApres - r.memoireAvant;
  const memoireTenue = cible.memoire === undefined || croissance <= cible.memoire;
  if (!memoireTenue) ecarts += 1;
  console.log(`mémoire de la vue web | ${Math.round(r.memoireAvant)} → ${Math.round(r.memoireApres)} Mio (+${Math.round(croissance)}) | ` +
    `— | +${cible.memoire ?? '—'} Mio ${etat(memoireTenue)}`);
  if (r.csv) {
    const tenue = r.csv.pire <= 200;
    if (!tenue) ecarts += 1;
    console.log(`import CSV de 10000 lignes (une opération de l'hôte) | ${(r.csv.ms / 1000).toFixed(1)} s, page sans réponse au plus ` +
      `${Math.round(r.csv.pire)} ms | — | 200 ms ${etat(tenue)}`);
  }
  if (r.pdf) {
    const tenue = r.pdf.pire <= 200;
    if (!tenue) ecarts += 1;
    console.log(`PDF de la liste (${r.pdf.lignes} lignes), du clic au fichier enregistré | ${(r.pdf.ms / 1000).toFixed(1)} s, ` +
      `page sans réponse au plus ${Math.round(r.pdf.pire)} ms | — | 200 ms ${etat(tenue)}`);
    console.log(`mémoire de la vue web, PDF enregistré puis visualiseur fermé | ${Math.round(r.pdf.pendant)} → ${Math.round(r.pdf.apres)} Mio | — | —`);
  }
}
process.exitCode = ecarts ? 1 : 0;
