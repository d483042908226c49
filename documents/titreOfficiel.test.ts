// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { genererPdfTitreOfficiel } from './rendu';
import {
  construireImpressionTitreOfficiel, nomFichierTitreOfficiel, type EmetteurTitre, type EntreeTitreOfficiel,
} from './titreOfficiel';

const dossier = mkdtempSync(join(tmpdir(), 'zumrel-titres-'));
afterAll(() => {
  if (!process.env.GARDER_TITRES) rmSync(dossier, { recursive: true, force: true });
});

const png = (nom: string): string =>
  `data:image/png;base64,${readFileSync(join(__dirname, '..', 'assets', 'medias', 'emetteur', nom)).toString('base64')}`;

const emetteur: EmetteurTitre = {
  nom: 'ZUMREL',
  slogan: 'Logiciels métier hors ligne',
  contactSupport: '+242 06 000 00 00',
  signataireNom: 'Aminata Ngoma',
  signataireTitre: 'Directrice générale',
  villeSignature: 'Brazzaville',
  logo: png('logo.png'),
  signature: png('signature.png'),
  cachet: png('cachet.png'),
};

const certificat: EntreeTitreOfficiel = {
  sorte: 'certificat',
  apprenant: 'Fatoumata Bâ',
  module: 'Collectes, Zakat & Sadaqa',
  note: 16,
  reference: 'CERT-MNR-MODULE4-0427',
  dateReussite: '12/12/2026',
  dateDelivrance: '12/12/2026',
  application: 'ZUMREL Minaret Pro',
  version: '2.1.0',
  emetteur,
};

let numero = 0;
async function textePdf(entree: EntreeTitreOfficiel): Promise<{ texte: string; chemin: string }> {
  const { base64 } = await genererPdfTitreOfficiel(entree);
  const chemin = join(dossier, `titre-${++numero}.pdf`);
  writeFileSync(chemin, Buffer.from(base64, 'base64'));
  // Words as read, whatever the line breaks of a centred paragraph.
  const texte = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  return { texte, chemin };
}

const infos = (chemin: string): string => execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
const nombreImages = (chemin: string): number =>
  execFileSync('pdfimages', ['-list', chemin], { encoding: 'utf8' }).trim().split('\n').length - 2;

describe('a certificate or the diploma as a PDF of one A4 page', () => {
  it.each([
    {
      cas: 'certificate',
      entree: certificat,
      attendus: [
        'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE', 'Décerné à', 'Fatoumata Bâ',
        'ZUMREL certifie que Fatoumata Bâ a réussi avec succès le module « Collectes, Zakat & Sadaqa » de la formation officielle à l\'utilisation de ZUMREL Minaret Pro, avec la note vérifiée de 16/20 (seuil requis : 14/20).',
        'Module validé', 'Collectes, Zakat & Sadaqa — Note 16/20', 'Réf. : CERT-MNR-MODULE4-0427', 'Réussite : 12/12/2026',
        'Délivré le : 12/12/2026', 'Fait à Brazzaville, le 12/12/2026', 'POUR ZUMREL', 'Directrice générale', 'Aminata Ngoma',
        'WhatsApp officiel : +242 06 000 00 00', 'Réf. CERT-MNR-MODULE4-0427 · Page 1 sur 1',
      ],
    },
    {
      cas: 'diploma',
      entree: { ...certificat, sorte: 'diplome', module: undefined, note: undefined, reference: 'DIPL-MNR-0815' } as EntreeTitreOfficiel,
      attendus: [
        'DIPLÔME OFFICIEL ZUMREL DE FIN DE FORMATION',
        'ZUMREL certifie que Fatoumata Bâ a complété et réussi avec succès l\'ensemble des 5 modules de la formation officielle à l\'utilisation de l\'application métier ZUMREL Minaret Pro (v2.1.0).',
        'Parcours validé', 'Intégralité des 5 modules métier', 'ZUMREL Minaret Pro (v2.1.0)', 'Réf. : DIPL-MNR-0815',
      ],
    },
  ])('$cas: its texts, the publisher and its three images', async ({ entree, attendus }) => {
    const { texte, chemin } = await textePdf(entree);
    for (const attendu of attendus) expect(texte).toContain(attendu);
    expect(infos(chemin)).toMatch(/Pages:\s+1\n/);
    expect(infos(chemin)).toMatch(/Page size:\s+595\.28 x 841\.89 pts/);
    // Logo, signature and stamp (and an alpha mask each).
    expect(nombreImages(chemin)).toBeGreaterThanOrEqual(3);
  });

  it('stays one page in landscape, and leaves out an image that is not a picture', async () => {
    const { texte, chemin } = await textePdf({
      ...certificat, orientation: 'landscape', emetteur: { ...emetteur, cachet: 'javascript:alert(1)', logo: undefined },
    });
    expect(infos(chemin)).toMatch(/Pages:\s+1\n/);
    expect(infos(chemin)).toMatch(/Page size:\s+841\.89 x 595\.28 pts/);
    expect(texte).toContain('Aminata Ngoma');
  });

  it('names its file after its kind and number', () => {
    expect(nomFichierTitreOfficiel('certificat', 'ZUMREL', 'CERT-MNR-MODULE2-0042')).toBe('Certificat-ZUMREL-CERT-MNR-MODULE2-0042.pdf');
    expect(nomFichierTitreOfficiel('diplome', 'ZUMREL', 'DIPL-MNR-0815')).toBe('Diplome-ZUMREL-DIPL-MNR-0815.pdf');
  });

  it('prints a certificate ending at the mark, without the table or the footer, and escapes the names', () => {
    const html = construireImpressionTitreOfficiel({ ...certificat, apprenant: 'Awa <b>Diop</b>' });
    expect(html).toContain('avec la note vérifiée de 16/20.</p>');
    expect(html).not.toContain('seuil requis');
    expect(html).not.toContain('Décerné à');
    expect(html).not.toContain('<table');
    expect(html).toContain('Awa &lt;b&gt;Diop&lt;/b&gt;');
    expect(html).toContain('@page { size: A4 portrait; margin: 12mm; }');
  });
});
