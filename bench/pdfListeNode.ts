// pdfmake alone, outside the application: the same list report description
// written by the writer under Node, for comparison with the web view.
import { readFileSync } from 'node:fs';
import { moduleParId } from '../core/catalogue';
import { construireDocumentModule } from '../documents/documentsModule';
import { genererPdfBase64 } from '../documents/rendu';
import { preferencesParDefaut } from '../ui/registres/tableau';
import { structureParDefaut } from '../exchange/identite';

const [, , cheminFiches] = process.argv;
const lots = JSON.parse(readFileSync(cheminFiches, 'utf8')) as Record<string, Record<string, unknown>[]>;
const module = moduleParId('module5');
if (!module) throw new Error('module5 absent du catalogue');

const resultats: Record<string, { ms: number; octets: number }> = {};
// A first small document loads the writer and its fonts, as the application's first document does.
await genererPdfBase64(construireDocumentModule({
  module, fiches: [], orientation: 'landscape', type: 'liste', structure: structureParDefaut(),
  preferences: preferencesParDefaut(), aujourdhui: '13/12/2026',
}));
for (const [taille, fiches] of Object.entries(lots)) {
  const debut = performance.now();
  const options = construireDocumentModule({
    module, fiches: fiches as never, orientation: 'landscape', type: 'liste', structure: structureParDefaut(),
    preferences: preferencesParDefaut(), aujourdhui: '13/12/2026',
  });
  const { base64 } = await genererPdfBase64(options);
  resultats[taille] = { ms: performance.now() - debut, octets: Math.round((base64.length * 3) / 4) };
}
process.stdout.write(JSON.stringify({ resultats, pic_rss_mio: process.resourceUsage().maxRSS / 1024 }));
