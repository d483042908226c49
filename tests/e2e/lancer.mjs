// Runs the end-to-end files two at a time, the longest first, and writes the TAP report both to
// the terminal and to a file. Node's own `--test` starts files in alphabetical order: a long file
// that happens to start last keeps one lane busy while the other has nothing left to run.
// Usage: node tests/e2e/lancer.mjs <report.tap> [files…]   (all *.test.mjs of this folder by default)
import { createWriteStream, readdirSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { run } from 'node:test';
import { tap } from 'node:test/reporters';

// Each of these takes a minute or more on a 2-core machine; longest first. A file not named here
// starts after them, in alphabetical order.
const LONGS = ['documentsGrandeListe', 'echanges', 'editionsPartagees', 'contraste', 'registres', 'equipe', 'documents',
  'fluxTelephone', 'telephone'];
const PARALLELES = 2;
// A file that hangs ends after this long, and the run goes on.
const DELAI_FICHIER_MS = 5 * 60 * 1000;

const [rapport, ...demandes] = process.argv.slice(2);
if (!rapport) {
  console.error('Usage : node tests/e2e/lancer.mjs <rapport.tap> [fichiers…]');
  process.exit(2);
}
const dossier = import.meta.dirname;
const fichiers = demandes.length > 0
  ? demandes.map((f) => resolve(f))
  : readdirSync(dossier).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => join(dossier, f));
const rang = (f) => {
  const i = LONGS.indexOf(basename(f, '.test.mjs'));
  return i < 0 ? LONGS.length : i;
};
const ordre = fichiers.map((f, i) => ({ f, i })).sort((a, b) => rang(a.f) - rang(b.f) || a.i - b.i).map((x) => x.f);

const flux = run({ files: ordre, concurrency: PARALLELES, timeout: DELAI_FICHIER_MS });
flux.on('test:fail', () => {
  process.exitCode = 1;
});
const rapportTap = flux.compose(tap);
rapportTap.pipe(process.stdout);
rapportTap.pipe(createWriteStream(rapport));
