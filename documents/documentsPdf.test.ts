// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { appliquerChampsCalcules, moduleParId } from '../core/catalogue';
import type { DefinitionModule } from '../core/catalogueTypes';
import { structureParDefaut, type Structure } from '../exchange/identite';
import type { FicheModule } from '../ui/hote/donnees';
import { preferencesParDefaut, type Densite } from '../ui/registres/tableau';
import { construireDocumentModule, construireFicheVierge, type EntreeDocumentModule } from './documentsModule';
import type { OptionsDocument } from './modele';
import { genererPdfBase64 } from './rendu';

const AUJOURDHUI = '02/12/2026';

const dossier = mkdtempSync(join(tmpdir(), 'zumrel-documents-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

let numero = 0;
async function pdf(options: OptionsDocument): Promise<string> {
  const { base64 } = await genererPdfBase64(options);
  const chemin = join(dossier, `document-${++numero}.pdf`);
  writeFileSync(chemin, Buffer.from(base64, 'base64'));
  return chemin;
}

const texte = (chemin: string): string => execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' });

const textePage = (chemin: string, page: number): string =>
  execFileSync('pdftotext', ['-layout', '-f', String(page), '-l', String(page), chemin, '-'], { encoding: 'utf8' });

const nombrePages = (chemin: string): number =>
  Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' }))?.[1]);

const module = (id: string): DefinitionModule => {
  const m = moduleParId(id);
  if (!m) throw new Error(`module ${id} absent du catalogue`);
  return m;
};

const structure: Structure = {
  ...structureParDefaut(),
  nomOrganisme: 'Mosquée Al-Nour de Poto-Poto',
  niveaux: ['Comité de gestion'],
  devise: 'FCFA',
  villeSignature: 'Brazzaville',
  signataireFonction: 'Le Trésorier',
  signataireTitre: 'El Hadj',
  signataireNom: 'Ibrahim Moussa Sow',
};

function fiche(id: string, n: number, valeurs: Record<string, string | number>): FicheModule {
  return {
    ...appliquerChampsCalcules(module(id), valeurs),
    id: `${id}-${String(n).padStart(4, '0')}-7c1e9f2a`,
    op_uuid: `op-${id}-${n}`,
    version_enregistrement: 1,
    cree_le: '2026-12-02T07:00:00Z',
    modifie_le: '2026-12-02T07:00:00Z',
  } as FicheModule;
}

const documentModule = (partiel: Pick<EntreeDocumentModule, 'module' | 'type' | 'fiches' | 'orientation'>) =>
  construireDocumentModule({ structure, preferences: preferencesParDefaut(), aujourdhui: AUJOURDHUI, ...partiel });

// Eight days of the five daily prayers, as a register holds them: full imam
// names (long enough to wrap in a portrait column), prayer names, statuses.
const IMAMS = [
  'Imam Abdoulaye Mahamat Diallo',
  'Imam Mamadou Lamine Sylla',
  'Imam Ousmane Ibrahim Touré',
  'Oustaz Souleymane Bakary Cissé',
];
const MUEZZINS = ['Muezzin Adama Koné', 'Muezzin Moussa Traoré'];
const PRIERES: readonly [string, string][] = [
  ['Fajr (Aube)', '05:05'],
  ['Dhuhr (Midi)', '12:30'],
  ['Asr (Après-midi)', '15:45'],
  ['Maghrib (Coucher)', '18:12'],
  ['Isha (Nuit)', '19:30'],
];

const jjmmaaaa = (d: Date): string =>
  `${String(d.getUTCDate()).padStart(2, '0')}/${String(d.getUTCMonth() + 1).padStart(2, '0')}/${d.getUTCFullYear()}`;

function registrePrieres(jours: number): FicheModule[] {
  const fiches: FicheModule[] = [];
  for (let j = 0; j < jours; j++) {
    const date = jjmmaaaa(new Date(Date.UTC(2026, 10, 24 + j)));
    for (const [p, [nom, heure]] of PRIERES.entries()) {
      const n = j * PRIERES.length + p + 1;
      const imam = IMAMS[(j + p) % IMAMS.length];
      fiches.push(
        fiche('module1', n, {
          code_priere: `PRI-MNR-${String(n).padStart(3, '0')}`,
          date_priere: date,
          nom_priere: nom,
          heure_iqama: heure,
          imam_officiant: imam,
          muezzin_service: MUEZZINS[n % MUEZZINS.length],
          fideles_presents: 60 + ((n * 37) % 420),
          montant_verse: 500 * ((n * 7) % 30),
          statut: imam.startsWith('Oustaz') ? 'Imam suppléant' : j === jours - 1 ? 'Planifiée' : 'Accomplie',
          observations: 'Salle et ablutions vérifiées avant la prière.',
        }),
      );
    }
  }
  return fiches;
}

// The first real PDF loads pdfmake and its fonts: seconds on a busy two-core machine.
describe('module documents as real PDFs', { timeout: 30_000 }, () => {
  it('states a treasury amount in words, and never a donation amount', async () => {
    const caisse = fiche('module5', 301, {
      reference_mvt: 'CAI-MNR-301',
      date_mvt: '27/11/2026',
      type_mouvement: 'Entrée',
      rubrique_caisse: 'Versement collectes mosquée',
      designation: "Reversement collecte Jumu'ah + dons travaux de la semaine",
      beneficiaire_tiers: 'Trésorier Ibrahim Sow',
      mode_paiement: 'Espèces caisse',
      montant_mvt: 318500,
      statut: 'Encaissé',
    });
    const feuilleCaisse = texte(await pdf(documentModule({ module: module('module5'), type: 'fiche', fiches: [caisse], orientation: 'portrait' })));
    expect(feuilleCaisse.replace(/\s+/g, ' ')).toContain(
      'Arrêté le présent document à la somme de : Trois cent dix-huit mille cinq cents francs CFA.',
    );
    expect(feuilleCaisse).toContain('318 500 FCFA');
    expect(feuilleCaisse).toContain('Réf. : CAI-MNR-301');

    const don = fiche('module4', 202, {
      reference_recu: 'DON-MNR-202',
      date_collecte: '29/11/2026',
      donateur_fidele: 'El Hadj Boubacar Ndiaye',
      telephone: '+242 06 512 34 56',
      nature_collecte: 'Travaux & Agrandissement',
      mode_paiement: 'MTN Mobile Money',
      montant_attendu: 250000,
      montant_verse: 150000,
      statut: 'Versement partiel',
    });
    const feuilleDon = texte(await pdf(documentModule({ module: module('module4'), type: 'fiche', fiches: [don], orientation: 'portrait' })));
    expect(feuilleDon).toContain('150 000 FCFA');
    expect(feuilleDon).not.toContain('Arrêté le présent document');
  });

  // With the normal density a row holding a two-line imam name is about 29 pt
  // high: 21 rows fit under the header of page 1 and the other 19 with the
  // signature block on page 2. The comfortable density (chosen in the
  // Alignement tool) makes rows about 42 pt high and needs a third page.
  it.each<[Densite, number]>([
    ['normal', 2],
    ['confort', 3],
  ])('lays 40 portrait rows of prayers at %s density on %i pages, headings on each', async (densite, pages) => {
    const options = construireDocumentModule({
      module: module('module1'),
      type: 'liste',
      fiches: registrePrieres(8),
      orientation: 'portrait',
      structure,
      preferences: { ...preferencesParDefaut(), densiteGlobale: densite },
      aujourdhui: AUJOURDHUI,
    });
    expect(options.lignes).toHaveLength(40);
    const chemin = await pdf(options);
    expect(nombrePages(chemin)).toBe(pages);
    expect(textePage(chemin, 2)).toContain(`A4 Portrait · Page 2 sur ${pages}`);
    const lignesVues: string[] = [];
    for (let page = 1; page <= pages; page++) {
      const contenu = textePage(chemin, page);
      for (const entete of ['Réf. prière', 'Date', 'Prière obligatoire /', 'Imam officiant', 'Fidèles estimés', 'Statut']) {
        expect(contenu, `page ${page}`).toContain(entete);
      }
      lignesVues.push(...(contenu.match(/PRI-MNR-\d{3}/g) ?? []));
    }
    // Every row printed once: none lost, none split over two pages.
    expect(lignesVues).toEqual(options.lignes.map((l) => l[0]));
    expect(texte(chemin)).toContain('Imam Abdoulaye');
  });

  it('prints the journal head on every page of a module document, beside the page number', async () => {
    const tete = '3f9a6c0e51d2b8a47f1e9c3d5b7a2e4f6c8d0b1a3e5f7c9d2b4a6e8f0c1d3b5a';
    const chemin = await pdf(construireDocumentModule({
      module: module('module1'),
      type: 'liste',
      fiches: registrePrieres(8),
      orientation: 'portrait',
      structure,
      preferences: preferencesParDefaut(),
      aujourdhui: AUJOURDHUI,
      empreinteJournal: tete,
    }));
    expect(nombrePages(chemin)).toBe(2);
    for (const page of [1, 2]) {
      expect(textePage(chemin, page)).toMatch(new RegExp(`Chaîne : 3f9a6c0e51d2…\\s+A4 Portrait · Page ${page} sur 2`));
    }
    const vierge = texte(await pdf(construireFicheVierge(module('module3'), structure, 'landscape', AUJOURDHUI, tete)));
    expect(vierge).toContain('Chaîne : 3f9a6c0e51d2…');
  });

  it('totals the prayers list in landscape only', async () => {
    const fiches = registrePrieres(2);
    const portrait = documentModule({ module: module('module1'), type: 'liste', fiches, orientation: 'portrait' });
    const paysage = documentModule({ module: module('module1'), type: 'liste', fiches, orientation: 'landscape' });
    expect(paysage.ligneTotaux?.[8]).toBe('72 500 FCFA');
    expect(texte(await pdf(portrait))).not.toContain('TOTAL (');
    const textePaysage = texte(await pdf(paysage));
    expect(textePaysage).toContain('TOTAL (10)');
    expect(textePaysage).toContain('72 500 FCFA');
  });

  it('prints the Madrasa blank form in landscape with 11 columns and rows 1 to 10', async () => {
    const options = construireFicheVierge(module('module3'), structure, 'landscape', AUJOURDHUI);
    expect(options.entetes).toHaveLength(11);
    expect(options.lignes.map((l) => l[0])).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10']);
    const chemin = await pdf(options);
    const page = textePage(chemin, 1);
    expect(page).toContain('FICHE DE SAISIE VIERGE — ÉCOLE CORANIQUE (MADRASA) & ÉLÈVES');
    expect(page).toContain('A4 Paysage · Page 1 sur 1');
    for (const entete of ['Repère', 'Reporté', 'Réf. app', 'Hizb mémorisés']) expect(page).toContain(entete);
    expect(page).not.toContain('Reste à régler');
    // Each numbered row starts its own line of the register, followed later by its box to tick.
    const numeros = page
      .split('\n')
      .map((l) => /^\s*(\d{1,2})\s+\[\s*\]\s*$/.exec(l)?.[1])
      .filter((n): n is string => n !== undefined);
    expect(numeros).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10']);
  });
});
