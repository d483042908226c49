// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { construireDefinitionPdf } from './miseEnPage';
import type { OptionsDocument } from './modele';
import { convertirImagesWebp, genererPdfBase64, rendrePdfBase64 } from './rendu';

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

  it('hands WebP images to the converter and leaves the others as they are', async () => {
    const vus: string[] = [];
    const convertir = async (u: string) => {
      vus.push(u);
      return 'data:image/png;base64,converti';
    };
    const couche = () => 0.9;
    const arbre = [
      { image: 'data:image/webp;base64,AAA', fit: [72, 72] },
      { columns: [{ stack: [{ image: 'data:image/png;base64,BBB' }] }] },
      { table: { body: [[{ image: 'data:image/WEBP;base64,CCC' }]] }, layout: { hLineWidth: couche } },
    ];
    const resultat = await convertirImagesWebp(arbre, convertir);
    expect(vus).toEqual(['data:image/webp;base64,AAA', 'data:image/WEBP;base64,CCC']);
    expect(resultat[0]).toEqual({ image: 'data:image/png;base64,converti', fit: [72, 72] });
    expect(resultat[1]).toEqual(arbre[1]);
    expect(resultat[2].layout?.hLineWidth).toBe(couche);
    expect(arbre[0].image).toBe('data:image/webp;base64,AAA');
  });

  it('leaves a tree without WebP images untouched and never calls the converter', async () => {
    const convertir = async () => {
      throw new Error('aucune conversion attendue');
    };
    const arbre = [{ table: { body: [[{ text: 'a' }, { image: 'data:image/png;base64,BBB' }]] } }];
    expect(await convertirImagesWebp(arbre, convertir)).toBe(arbre);
  });
});
