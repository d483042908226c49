// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { rendrePdfBase64, traiterMessagePdf, type MessagePdf, type ReponsePdf } from './ecrivainPdf';
import { construireDefinitionPdf } from './miseEnPage';
import type { OptionsDocument } from './modele';
import {
  convertirImagesWebp, DELAI_INACTIVITE_TRAVAILLEUR_MS, garderEcrivainPret, genererPdfBase64, INTERVALLE_AVANCEMENT_MS, LIGNES_GRANDE_LISTE, suivreEcriturePdf,
  type EtatPdf,
} from './rendu';

const dossier = mkdtempSync(join(tmpdir(), 'zumrel-rendu-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const recu: OptionsDocument = {
  titre: 'Reçu de don',
  dateDocument: '01/12/2026',
  structure: {
    nomOrganisme: 'Mosquée Al-Nour',
    niveaux: [],
    mentionsDroite: '',
    villeSignature: 'Brazzaville',
    signataireTitre: '',
    signataireNom: '',
    signataireFonction: '',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  },
  mentionSommeEnLettres: 'mille francs CFA',
  entetes: [],
  lignes: [],
  alignements: [],
  signable: true,
};

const liste = (lignes: number): OptionsDocument => ({
  ...recu,
  titre: 'État — Caisse',
  entetes: ['Référence', 'Montant'],
  lignes: Array.from({ length: lignes }, (_, i) => [`CAI-${i + 1}`, `${(i + 1) * 1000} FCFA`]),
  alignements: ['left', 'right'],
  ligneTotaux: [`TOTAL (${lignes})`, ''],
});

function texteDuPdf(base64: string): string {
  const chemin = join(dossier, `rendu-${Math.random().toString(36).slice(2)}.pdf`);
  writeFileSync(chemin, Buffer.from(base64, 'base64'));
  return execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' });
}

describe('browser renderer', () => {
  it('writes the PDF with the bundled Roboto, on the first and on later documents', async () => {
    const premier = await genererPdfBase64(recu);
    expect(premier.ok).toBe(true);
    expect(Buffer.from(premier.base64, 'base64').subarray(0, 5).toString()).toBe('%PDF-');
    expect(texteDuPdf(premier.base64)).toContain('Arrêté le présent document à la somme de : mille francs CFA.');
    const second = await rendrePdfBase64(construireDefinitionPdf({ ...recu, titre: 'Second' }));
    expect(texteDuPdf(second)).toContain('SECOND');
  });

  it("rejects with the writer's message when an image cannot be read", async () => {
    const definition = construireDefinitionPdf({
      ...recu,
      structure: { ...recu.structure, afficherLogo: true, logoDataUrl: 'data:image/png;base64,AAAA' },
    });
    await expect(rendrePdfBase64(definition)).rejects.toThrow(/./);
  });

  it('reports each step of the writing, its percents at most four times a second, then that no PDF is being written', async () => {
    // A clock that moves 100 ms at each reading: the writer's hundred percents span seconds.
    let horloge = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (horloge += 100));
    const etats: (EtatPdf | null)[] = [];
    const instants: number[] = [];
    const arreter = suivreEcriturePdf((etat) => {
      etats.push(etat);
      if (etat?.etape === 'ecriture') instants.push(horloge);
    });
    await genererPdfBase64(liste(60));
    arreter();
    vi.restoreAllMocks();
    expect(etats.slice(0, 2)).toEqual([null, { etape: 'preparation' }]);
    expect(etats).toContainEqual({ etape: 'miseEnPage' });
    const parts = etats.flatMap((e) => (e?.etape === 'ecriture' ? [e.part] : []));
    expect(parts.length).toBeGreaterThan(1);
    expect(parts).toEqual([...parts].sort((a, b) => a - b));
    const ecarts = instants.slice(1).map((t, i) => t - instants[i]);
    expect(Math.min(...ecarts)).toBeGreaterThanOrEqual(INTERVALLE_AVANCEMENT_MS);
    expect(etats.at(-1)).toBeNull();
  });

  it('hands the WebP images of the identity to the converter and leaves the others as they are', async () => {
    const vus: string[] = [];
    const convertir = async (u: string) => {
      vus.push(u);
      return 'data:image/png;base64,converti';
    };
    const document_: OptionsDocument = {
      ...liste(2),
      structure: {
        ...recu.structure,
        logoDataUrl: 'data:image/webp;base64,AAA',
        signatureDataUrl: 'data:image/png;base64,BBB',
        cachetDataUrl: 'data:image/WEBP;base64,CCC',
      },
    };
    const resultat = await convertirImagesWebp(document_, convertir);
    expect(vus).toEqual(['data:image/webp;base64,AAA', 'data:image/WEBP;base64,CCC']);
    expect(resultat.structure).toMatchObject({
      logoDataUrl: 'data:image/png;base64,converti',
      signatureDataUrl: 'data:image/png;base64,BBB',
      cachetDataUrl: 'data:image/png;base64,converti',
    });
    expect(resultat.lignes).toBe(document_.lignes);
    expect(document_.structure.logoDataUrl).toBe('data:image/webp;base64,AAA');
  });

  it('leaves a document without WebP images untouched and never calls the converter', async () => {
    const convertir = async () => {
      throw new Error('aucune conversion attendue');
    };
    const document_: OptionsDocument = { ...recu, structure: { ...recu.structure, logoDataUrl: 'data:image/png;base64,BBB' } };
    expect(await convertirImagesWebp(document_, convertir)).toBe(document_);
  });
});

// Stands for the browser's worker thread: the worker's own request handler, run in this process.
class TravailleurEnProcessus {
  static crees: TravailleurEnProcessus[] = [];
  onmessage: ((e: { data: ReponsePdf }) => void) | null = null;
  onerror: ((e: { message: string; preventDefault(): void }) => void) | null = null;
  termine = false;
  /** Documents handed back, and how many of them when the page let the worker go. */
  rendus = 0;
  rendusALaFin = -1;

  constructor(readonly adresse: URL) {
    TravailleurEnProcessus.crees.push(this);
  }

  /** Messages received, their kind only. */
  messages: string[] = [];

  postMessage(message: MessagePdf) {
    this.messages.push('prechargement' in message ? 'prechargement' : 'document');
    void traiterMessagePdf(structuredClone(message), (reponse) => {
      if (this.termine) return;
      if (!('avancement' in reponse)) this.rendus += 1;
      this.onmessage?.({ data: structuredClone(reponse) });
    });
  }

  terminate() {
    this.termine = true;
    this.rendusALaFin = this.rendus;
  }

  arretBrutal(message: string) {
    this.onerror?.({ message, preventDefault: () => {} });
  }
}

describe('the page and its PDF worker', () => {
  beforeEach(() => {
    TravailleurEnProcessus.crees = [];
    vi.stubGlobal('Worker', TravailleurEnProcessus);
    vi.stubGlobal('document', { baseURI: 'zumrel://app/index.html' });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('writes in one worker loaded beside the page, kept between documents and let go after 30 s without any', async () => {
    const premier = await genererPdfBase64(liste(3));
    expect(texteDuPdf(premier.base64)).toContain('TOTAL (3)');
    await genererPdfBase64(recu);
    const [travailleur] = TravailleurEnProcessus.crees;
    expect(TravailleurEnProcessus.crees).toHaveLength(1);
    expect(travailleur.adresse.href).toBe('zumrel://app/pdf-travailleur.js');

    vi.advanceTimersByTime(DELAI_INACTIVITE_TRAVAILLEUR_MS - 1);
    expect(travailleur.termine).toBe(false);
    vi.advanceTimersByTime(1);
    expect(travailleur.termine).toBe(true);

    expect(texteDuPdf((await genererPdfBase64(liste(2))).base64)).toContain('TOTAL (2)');
    expect(TravailleurEnProcessus.crees).toHaveLength(2);
    vi.advanceTimersByTime(DELAI_INACTIVITE_TRAVAILLEUR_MS);
  });

  it(`is let go as soon as a list of ${LIGNES_GRANDE_LISTE} rows and the documents asked with it are written`, async () => {
    const [ecriture] = await Promise.all([genererPdfBase64(liste(LIGNES_GRANDE_LISTE)), genererPdfBase64(recu)]);
    expect(texteDuPdf(ecriture.base64)).toContain(`TOTAL (${LIGNES_GRANDE_LISTE})`);
    expect(TravailleurEnProcessus.crees).toHaveLength(1);
    expect(TravailleurEnProcessus.crees[0].rendusALaFin).toBe(2);
  }, 30000);

  it('an open viewer keeps a loaded worker, a fresh one after a long list, until it is closed', async () => {
    const liberer = garderEcrivainPret();
    expect(TravailleurEnProcessus.crees).toHaveLength(1);
    expect(TravailleurEnProcessus.crees[0].messages).toEqual(['prechargement']);
    await genererPdfBase64(recu);
    vi.advanceTimersByTime(DELAI_INACTIVITE_TRAVAILLEUR_MS * 3);
    expect(TravailleurEnProcessus.crees[0].termine).toBe(false);

    await genererPdfBase64(liste(LIGNES_GRANDE_LISTE));
    const [ancien, frais] = TravailleurEnProcessus.crees;
    expect(ancien.termine).toBe(true);
    expect(frais.messages).toEqual(['prechargement']);
    expect(texteDuPdf((await genererPdfBase64(liste(2))).base64)).toContain('TOTAL (2)');
    expect(TravailleurEnProcessus.crees).toHaveLength(2);

    liberer();
    liberer();
    vi.advanceTimersByTime(DELAI_INACTIVITE_TRAVAILLEUR_MS - 1);
    expect(frais.termine).toBe(false);
    vi.advanceTimersByTime(1);
    expect(frais.termine).toBe(true);
  }, 30000);

  it('a worker that stops fails the document in hand with a French message, and the next document starts another', async () => {
    // The worker stops in the middle of the layout.
    const etats: (EtatPdf | null)[] = [];
    const arreter = suivreEcriturePdf((etat) => {
      etats.push(etat);
      if (etat?.etape === 'miseEnPage') TravailleurEnProcessus.crees[0].arretBrutal('Out of memory');
    });
    await expect(genererPdfBase64(liste(40))).rejects.toThrow("Le module PDF s'est arrêté : Out of memory");
    expect(TravailleurEnProcessus.crees[0].termine).toBe(true);
    expect(etats.at(-1)).toBeNull();
    arreter();

    expect(texteDuPdf((await genererPdfBase64(liste(4))).base64)).toContain('TOTAL (4)');
    expect(TravailleurEnProcessus.crees).toHaveLength(2);
    vi.advanceTimersByTime(DELAI_INACTIVITE_TRAVAILLEUR_MS);
  });
});
