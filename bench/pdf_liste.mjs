// How long the PDF of a large list report takes, and how much memory, in the
// real web view of the application, beside pdfmake alone under Node for the
// same description. Needs the test build (scripts/build.sh --test).
//
//   node bench/pdf_liste.mjs [tailles…]      (default: 1000 5000)
//
// Targets: each size within 1.2 times pdfmake alone under Node in the same run, the web
// view's memory within 600 MiB, and the page never frozen for more than 100 ms while a
// PDF is written (longest gap between two animation frames); each printed on its own.
// Then the largest size as a treasurer makes it: the treasury register holding that many
// movements, "PDF / Imprimer la liste", the viewer turned to page 60 (screenshots at
// 1280 and 360 px in tests/e2e/artefacts), "Enregistrer PDF" until the saved file's
// message, with the same targets for the page's freezes and the memory.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'esbuild';
import { demarrerApplication, jusqua, racineProjet } from '../tests/e2e/harnais.mjs';
import { mouvementsCaisse, remplirCaisse } from '../tests/e2e/registresVolumineux.mjs';

const tailles = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (tailles.length === 0) tailles.push(1000, 5000);
const rapportNodeMax = 1.2;
const memoireMaxMio = 600;
const blocageMaxMs = 100;
// The PDF worker is let go after this much idleness (documents/rendu.ts), plus a margin.
const inactiviteMs = 35000;
// A person's pause between two documents: a viewer's worker has loaded the writer meanwhile.
const pauseMs = 2000;
const pageVue = 60;

const lots = Object.fromEntries(tailles.map((n) => [n, mouvementsCaisse(n)]));
const dossier = mkdtempSync(join(tmpdir(), 'zumrel-bench-pdf-'));

function pdfmakeSeul() {
  const fichiers = join(dossier, 'fiches.json');
  writeFileSync(fichiers, JSON.stringify(lots));
  const sortie = join(dossier, 'pdf-liste-node.mjs');
  return build({
    entryPoints: [join(racineProjet, 'bench', 'pdfListeNode.ts')],
    bundle: true,
    platform: 'node',
    format: 'esm',
    outfile: sortie,
    define: { __ZUMREL_PREFIXE_WHATSAPP__: '"https://wa.me/"', __ZUMREL_ECRITURE_PDF_SANS_TRAVAILLEUR__: 'true' },
    banner: { js: "import { createRequire } from 'node:module'; const require = createRequire(import.meta.url);" },
    logLevel: 'error',
  }).then(() => JSON.parse(execFileSync(process.execPath, [sortie, fichiers], { encoding: 'utf8', maxBuffer: 1 << 26 })));
}

// Resident memory of the application's own web content processes, in MiB:
// `VmHWM` the peak since they started, `VmRSS` now.
async function memoireVueWeb(app, champ) {
  let plus = 0;
  for (const pid of await app.processusWeb()) {
    try {
      const mesure = new RegExp(`${champ}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (mesure) plus = Math.max(plus, Number(mesure[1]) / 1024);
    } catch {
      // The process ended between the listing and the reading.
    }
  }
  return plus;
}

async function dansLaVueWeb() {
  const app = await demarrerApplication();
  try {
    await app.preparerProprietaire();
    // The largest document may take longer than the tests' script time-out.
    await app.driver.manage().setTimeouts({ script: 300000 });
    const resultats = { depart_mio: await memoireVueWeb(app, 'VmHWM') };
    // Held as an open viewer holds it.
    await app.dansLaPage('window.__libererEcrivain = window.__ZUMREL_OUTILS_TEST__.documents.garderEcrivainPret();');
    // The first document loads pdfmake and its fonts; the figures below are for later documents.
    const listeVide = async () => {
      const r = await app.dansLaPage(`
        const { moduleParId, construireDocumentModule, genererPdfBase64 } = window.__ZUMREL_OUTILS_TEST__.documents;
        const debut = performance.now();
        await genererPdfBase64(construireDocumentModule({ module: moduleParId('module5'), fiches: [], orientation: 'landscape',
          type: 'liste', structure: { nomOrganisme: 'Bench', niveaux: [], devise: 'FCFA', mentionsDroite: '' },
          preferences: { colonnes: {}, cellules: {}, densiteGlobale: 'normal' }, aujourdhui: '13/12/2026' }));
        return performance.now() - debut;`);
      if (!r.ok) throw new Error(r.message);
      return r.valeur;
    };
    resultats.chargement = { ms: await listeVide() };
    resultats.chaud = { ms: await listeVide() };
    for (const [taille, fiches] of Object.entries(lots)) {
      await new Promise((ok) => setTimeout(ok, pauseMs));
      // While the PDF is written, a loop of animation frames notes the longest gap between two
      // frames: how long the page could neither draw nor answer a click.
      const r = await app.dansLaPage(`
        const { moduleParId, construireDocumentModule, genererPdfBase64 } = window.__ZUMREL_OUTILS_TEST__.documents;
        const debut = performance.now();
        const options = construireDocumentModule({ module: moduleParId('module5'), fiches: a[0], orientation: 'landscape',
          type: 'liste', structure: { nomOrganisme: 'Bench', niveaux: [], devise: 'FCFA', mentionsDroite: '' },
          preferences: { colonnes: {}, cellules: {}, densiteGlobale: 'normal' }, aujourdhui: '13/12/2026' });
        let precedente = performance.now();
        let pire = 0;
        let actif = true;
        const image = () => {
          const t = performance.now();
          pire = Math.max(pire, t - precedente);
          precedente = t;
          if (actif) requestAnimationFrame(image);
        };
        requestAnimationFrame(image);
        const { base64 } = await genererPdfBase64(options);
        const ms = performance.now() - debut;
        actif = false;
        await new Promise((ok) => requestAnimationFrame(() => ok(image())));
        return { ms, blocage_ms: pire, octets: Math.round(base64.length * 3 / 4) };`, fiches);
      if (!r.ok) throw new Error(r.message);
      resultats[taille] = { ...r.valeur, pic_mio: await memoireVueWeb(app, 'VmHWM') };
    }
    // A long list lets the PDF worker go at once; its memory is back with the system a moment later.
    await app.dansLaPage('window.__libererEcrivain();');
    await new Promise((ok) => setTimeout(ok, 3000));
    resultats.apres_mio = await memoireVueWeb(app, 'VmRSS');
    await new Promise((ok) => setTimeout(ok, inactiviteMs - 3000));
    resultats.inactif_mio = await memoireVueWeb(app, 'VmRSS');
    resultats.reprise = { ms: await listeVide(), mio: await memoireVueWeb(app, 'VmRSS') };
    return resultats;
  } finally {
    await app.arreter();
  }
}

async function ouvrirCaisse(app, taille) {
  if ((await app.driver.findElements({ css: '[data-testid=bouton-tiroir-modules]' })).length) {
    await (await app.element('bouton-tiroir-modules')).click();
    await app.element('tiroir-modules');
  }
  await app.cliquerTexte("Caisse, Travaux & Dépenses d'entretien");
  await jusqua(async () => (await (await app.element('compteur-liste')).getText()) === `${taille} éléments`,
    { delai: 60000, message: `${taille} mouvements dans la liste` });
}

// The viewer at page 60, looked at in a wide window and on a phone-sized one.
async function capturerPage(app, nombrePages) {
  await app.dansLaPage(`
    for (let i = 1; i < a[0]; i += 1) {
      document.querySelector('[data-testid=visualiseur-suivante]').click();
      await new Promise((ok) => requestAnimationFrame(ok));
    }`, pageVue);
  const indicateur = await (await app.element('visualiseur-page')).getText();
  if (indicateur !== `Page ${pageVue} sur ${nombrePages}`) throw new Error(`visualiseur : ${indicateur}`);
  await app.capture(`visualiseur-page${pageVue}-1280`);
  await app.redimensionner(360, 740);
  await app.capture(`visualiseur-page${pageVue}-360`);
  await app.redimensionner(1280, 800);
}

async function parcoursTresorier(taille) {
  const app = await demarrerApplication();
  try {
    await app.preparerProprietaire();
    await app.driver.manage().setTimeouts({ script: 300000 });
    await app.redimensionner(1280, 800);
    const r = await app.dansLaPage(remplirCaisse, taille);
    if (!r.ok || r.valeur !== taille) throw new Error(`registre : ${JSON.stringify(r)}`);
    await ouvrirCaisse(app, taille);
    await (await app.element('btn-pdf-liste')).click();
    await app.element('visualiseur');
    const nombrePages = Math.ceil(taille / 12);
    await capturerPage(app, nombrePages);
    await new Promise((ok) => setTimeout(ok, pauseMs));
    const avant_mio = await memoireVueWeb(app, 'VmHWM');
    // From the click to the saved file's message, a loop of animation frames notes the longest gap.
    const enregistrement = await app.dansLaPage(`
      const debut = performance.now();
      let precedente = debut;
      let pire = 0;
      document.querySelector('[data-testid=visualiseur-enregistrer]').click();
      for (;;) {
        await new Promise((ok) => requestAnimationFrame(ok));
        const t = performance.now();
        pire = Math.max(pire, t - precedente);
        precedente = t;
        const statut = document.querySelector('[data-testid=visualiseur-statut]').textContent;
        if (statut.startsWith('Fichier enregistré dans : ')) return { ms: t - debut, blocage_ms: pire, statut };
        if (/Erreur|Échec/.test(statut) || t - debut > 280000) throw new Error(statut || 'pas de réponse');
      }`);
    if (!enregistrement.ok) throw new Error(enregistrement.message);
    const chemin = enregistrement.valeur.statut.slice('Fichier enregistré dans : '.length).replace(/ \(.*\)$/, '');
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' }))[1]);
    return { ...enregistrement.valeur, pages, pagesApercu: nombrePages, avant_mio, pic_mio: await memoireVueWeb(app, 'VmHWM') };
  } finally {
    await app.arreter();
  }
}

try {
  const node = await pdfmakeSeul();
  const vue = await dansLaVueWeb();
  const plusGrande = Math.max(...tailles);
  const parcours = await parcoursTresorier(plusGrande);
  console.log(`Pic mémoire de la vue web avant tout document : ${vue.depart_mio.toFixed(0)} Mio`);
  console.log(`Premier document (chargement de pdfmake et des polices) : ${Math.round(vue.chargement.ms)} ms, ` +
    `le suivant : ${Math.round(vue.chaud.ms)} ms, le premier après ${inactiviteMs / 1000} s sans document : ${Math.round(vue.reprise.ms)} ms`);
  console.log('Lignes | Vue web de l\'application | pdfmake seul (Node) | Taille du PDF | Pic mémoire vue web | Plus long blocage de la page | Cible');
  let ecarts = 0;
  for (const taille of tailles) {
    const v = vue[taille];
    const n = node.resultats[taille];
    const etat = (tenu) => {
      if (!tenu) ecarts += 1;
      return tenu ? 'tenue' : 'DÉPASSÉE';
    };
    const rapport = v.ms / n.ms;
    console.log(`${taille} | ${(v.ms / 1000).toFixed(2)} s | ${(n.ms / 1000).toFixed(2)} s | ${(v.octets / 1024).toFixed(0)} Kio | ` +
      `${v.pic_mio.toFixed(0)} Mio | ${Math.round(v.blocage_ms)} ms | ` +
      `durée ${rapport.toFixed(2)} × Node (au plus ${rapportNodeMax}) ${etat(rapport <= rapportNodeMax)}, ` +
      `${memoireMaxMio} Mio ${etat(v.pic_mio <= memoireMaxMio)}, ${blocageMaxMs} ms ${etat(v.blocage_ms <= blocageMaxMs)}`);
  }
  console.log(`Mémoire de la vue web 3 s après les documents : ${vue.apres_mio.toFixed(0)} Mio, ` +
    `après ${inactiviteMs / 1000} s sans document : ${vue.inactif_mio.toFixed(0)} Mio, ` +
    `avec un nouveau document d'une page : ${vue.reprise.mio.toFixed(0)} Mio`);
  console.log(`pdfmake seul (Node) : pic de mémoire du processus ${node.pic_rss_mio.toFixed(0)} Mio`);
  const etatParcours = (tenu) => {
    if (!tenu) ecarts += 1;
    return tenu ? 'tenue' : 'DÉPASSÉE';
  };
  console.log(`Registre de ${plusGrande} mouvements, visualiseur (${parcours.pagesApercu} pages d'aperçu, capturé à la page ${pageVue}) ` +
    `puis « Enregistrer PDF » jusqu'au message : ${(parcours.ms / 1000).toFixed(2)} s, PDF de ${parcours.pages} pages ; ` +
    `plus long blocage ${Math.round(parcours.blocage_ms)} ms (au plus ${blocageMaxMs}) ${etatParcours(parcours.blocage_ms <= blocageMaxMs)} ; ` +
    `pic mémoire vue web ${parcours.avant_mio.toFixed(0)} Mio avant le clic, ${parcours.pic_mio.toFixed(0)} Mio après ` +
    `(au plus ${memoireMaxMio}) ${etatParcours(parcours.pic_mio <= memoireMaxMio)}`);
  process.exitCode = ecarts ? 1 : 0;
} finally {
  rmSync(dossier, { recursive: true, force: true });
}
