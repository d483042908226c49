// How long the PDF of a large list report takes, and how much memory, in the
// real web view of the application, beside pdfmake alone under Node for the
// same description. Needs the test build (scripts/build.sh --test).
//
//   node bench/pdf_liste.mjs [tailles…]      (default: 1000 5000)
//
// Targets: each size within 1.2 times pdfmake alone under Node in the same run, the web
// view's memory within 600 MiB, and the page never frozen for more than 100 ms while a
// PDF is written (longest gap between two animation frames); each printed on its own.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'esbuild';
import { demarrerApplication, racineProjet } from '../tests/e2e/harnais.mjs';
import { mouvementsCaisse } from '../tests/e2e/registresVolumineux.mjs';

const tailles = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (tailles.length === 0) tailles.push(1000, 5000);
const rapportNodeMax = 1.2;
const memoireMaxMio = 600;
const blocageMaxMs = 100;
// The PDF worker is let go after this much idleness (documents/rendu.ts), plus a margin.
const inactiviteMs = 35000;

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

try {
  const node = await pdfmakeSeul();
  const vue = await dansLaVueWeb();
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
  process.exitCode = ecarts ? 1 : 0;
} finally {
  rmSync(dossier, { recursive: true, force: true });
}
