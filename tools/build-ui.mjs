// Builds the interface into one folder: the page, the script and style bundles,
// the PDF and credential-hash workers, the icons and the logos.
// Usage: node tools/build-ui.mjs <output folder> [--automatisation] [--prefixe-whatsapp=URL]
//        [--site-editeur=URL] [--site-maj=URL] [--cles-maj=KEY,KEY] [--delai-manifeste=SECONDS]
// --automatisation (test builds) exposes the page's helpers to the end-to-end tests.
// --prefixe-whatsapp gives the click-to-chat prefix, the same build setting the host checks links against.
// --site-editeur: the maker's web site. --site-maj and --cles-maj: where updates are asked for, and the maker's public keys that sign them.
// --delai-manifeste: how long the page waits for a manifest when the host could not fetch it (12 s).
import { build } from 'esbuild';
import { cp, mkdir, rm } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const racine = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const arguments_ = process.argv.slice(2);
const automatisation = arguments_.includes('--automatisation');
const prefixeWhatsApp = (arguments_.find((a) => a.startsWith('--prefixe-whatsapp=')) ?? '--prefixe-whatsapp=https://wa.me/')
  .slice('--prefixe-whatsapp='.length);
const option = (nom, defaut) => (arguments_.find((a) => a.startsWith(`--${nom}=`)) ?? `--${nom}=${defaut}`).slice(nom.length + 3);
const siteEditeur = option('site-editeur', 'https://zumrel.com');
const siteMaj = option('site-maj', siteEditeur);
const delaiManifesteS = Number(option('delai-manifeste', '12'));
if (!(delaiManifesteS > 0)) throw new Error(`--delai-manifeste : ${delaiManifesteS}`);
const clesMaj = option('cles-maj', '').split(',').map((c) => c.trim()).filter(Boolean);
const sortie = resolve(arguments_.find((a) => !a.startsWith('--')) ?? join(racine, 'build', 'interface'));

await rm(sortie, { recursive: true, force: true });
await mkdir(sortie, { recursive: true });
await build({
  entryPoints: { main: join(racine, 'ui', 'main.tsx') },
  outdir: sortie,
  bundle: true,
  format: 'esm',
  splitting: true,
  minify: true,
  target: ['es2022'],
  jsx: 'automatic',
  jsxImportSource: 'preact',
  chunkNames: 'morceaux/[name]-[hash]',
  define: {
    __ZUMREL_AUTOMATISATION__: String(automatisation),
    __ZUMREL_PREFIXE_WHATSAPP__: JSON.stringify(prefixeWhatsApp),
    __ZUMREL_SITE_EDITEUR__: JSON.stringify(siteEditeur),
    __ZUMREL_SITE_MAJ__: JSON.stringify(siteMaj),
    __ZUMREL_CLES_MAJ__: JSON.stringify(clesMaj),
    __ZUMREL_DELAI_MANIFESTE_MS__: String(delaiManifesteS * 1000),
    // The host built here checks and starts this platform's installer.
    __ZUMREL_PLATEFORME_MAJ__: JSON.stringify(process.platform === 'win32' ? 'windows' : 'linux'),
    // Browsers write PDFs in the worker below: the page's bundle carries no copy of pdfmake.
    __ZUMREL_ECRITURE_PDF_SANS_TRAVAILLEUR__: 'false',
  },
  logLevel: 'warning',
});
// The PDF worker (documents/rendu.ts starts it): one classic script holding
// pdfmake and its fonts, so that it runs alone, wherever it is loaded from.
await build({
  entryPoints: [join(racine, 'documents', 'travailleurPdf.ts')],
  outfile: join(sortie, 'pdf-travailleur.js'),
  bundle: true,
  format: 'iife',
  minify: true,
  target: ['es2022'],
  logLevel: 'warning',
});
// The credential-hash worker (security/empreinte.ts starts it where the page has
// no Web Crypto): a classic script too, which every phone's browser can run.
await build({
  entryPoints: [join(racine, 'security', 'travailleurEmpreinte.ts')],
  outfile: join(sortie, 'empreinte-travailleur.js'),
  bundle: true,
  format: 'iife',
  minify: true,
  target: ['es2022'],
  logLevel: 'warning',
});
await cp(join(racine, 'ui', 'index.html'), join(sortie, 'index.html'));
await cp(join(racine, 'assets', 'icones'), join(sortie, 'icones'), { recursive: true });
await cp(join(racine, 'assets', 'medias'), join(sortie, 'medias'), { recursive: true });
