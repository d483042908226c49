import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { OptionsDocument } from './modele';
import {
  avecExtensionPdf, enregistrerPdf, imprimerDocument, imprimerHtml, MESSAGE_FENETRE_IMPRESSION, MESSAGE_IMPRESSION_ENVOYEE,
} from './sortie';

const document_: OptionsDocument = {
  titre: 'Reçu <b> & "cie"',
  dateDocument: '01/12/2026',
  structure: {
    nomOrganisme: 'Mosquée Al-Nour', niveaux: [], mentionsDroite: '', villeSignature: '', signataireTitre: '',
    signataireNom: '', signataireFonction: '', afficherLogo: false, apposerSignature: false, apposerCachet: false,
  },
  entetes: [],
  lignes: [],
  alignements: [],
  signable: false,
  orientation: 'landscape',
};

type Appel = { commande: string; args: Record<string, unknown> };

function hoteQuiRepond(reponse: (a: Appel) => string | null | Error): Appel[] {
  const appels: Appel[] = [];
  (window as unknown as Record<string, unknown>).__ZUMREL_HOST__ = {
    invoke: async (commande: string, args: Record<string, unknown>) => {
      appels.push({ commande, args });
      const r = reponse({ commande, args });
      if (r instanceof Error) throw r;
      return r;
    },
  };
  return appels;
}

beforeEach(() => {
  vi.useFakeTimers();
  // The test window has no print dialog of its own.
  window.print = () => {};
});

afterEach(() => {
  delete (window as unknown as Record<string, unknown>).__ZUMREL_HOST__;
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('file names', () => {
  test.each([
    ['module5-portrait', 'module5-portrait.pdf'],
    ['Synthese-mnr-portrait.pdf', 'Synthese-mnr-portrait.pdf'],
    ['journal.PDF', 'journal.PDF'],
    ['rapport.pdf.txt', 'rapport.pdf.txt.pdf'],
  ])('%s is saved as %s', (nom, attendu) => {
    expect(avecExtensionPdf(nom)).toBe(attendu);
  });
});

describe('printing in the desktop host', () => {
  test('the host prints the escaped print variant in the orientation of the document', async () => {
    const appels = hoteQuiRepond(() => null);
    const resultat = await imprimerDocument(document_);
    expect(resultat).toEqual({ ok: true, message: MESSAGE_IMPRESSION_ENVOYEE });
    expect(appels).toHaveLength(1);
    expect(appels[0].commande).toBe('imprimer_document_html');
    expect(appels[0].args.paysage).toBe(true);
    const html = String(appels[0].args.html);
    expect(html).toContain('@page { size: A4 landscape;');
    expect(html).toContain('Reçu &lt;b&gt; &amp; &quot;cie&quot;');
    expect(html).not.toContain('<b>');
  });

  test('a document without orientation prints in portrait', async () => {
    const appels = hoteQuiRepond(() => null);
    await imprimerDocument({ ...document_, orientation: undefined });
    expect(appels[0].args.paysage).toBe(false);
    expect(String(appels[0].args.html)).toContain('size: A4 portrait;');
  });

  test('when the host cannot print, the main window opens its print dialog', async () => {
    hoteQuiRepond(() => new Error("L'impression n'est pas disponible sur cet appareil."));
    const impression = vi.spyOn(window, 'print').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const resultat = await imprimerHtml('<p>x</p>');
    expect(resultat).toEqual({ ok: true, message: MESSAGE_FENETRE_IMPRESSION });
    expect(impression).toHaveBeenCalledOnce();
  });
});

describe('printing in a browser', () => {
  // The test window cannot load frame pages, like a browser that refuses the frame.
  test('when the frame cannot hold the page, the main window prints and no frame is left', async () => {
    const principale = vi.spyOn(window, 'print');
    const resultat = await imprimerHtml('<p>Rapport</p>');
    expect(resultat).toEqual({ ok: true, message: MESSAGE_FENETRE_IMPRESSION });
    expect(principale).toHaveBeenCalledOnce();
    expect(document.querySelector('iframe')).toBeNull();
    vi.advanceTimersByTime(5000);
    expect(principale).toHaveBeenCalledOnce();
  });
});

describe('saving a PDF', () => {
  test('the host receives the PDF bytes under a name ending in .pdf and reports the path', async () => {
    vi.useRealTimers();
    const appels = hoteQuiRepond(() => '/home/imam/Documents/ZUMREL Minaret Pro/module5-portrait.pdf');
    const resultat = await enregistrerPdf({ ...document_, orientation: 'portrait' }, 'module5-portrait', true);
    expect(resultat).toEqual({
      ok: true,
      chemin: '/home/imam/Documents/ZUMREL Minaret Pro/module5-portrait.pdf',
      message: 'Fichier enregistré dans : /home/imam/Documents/ZUMREL Minaret Pro/module5-portrait.pdf',
    });
    expect(appels[0].commande).toBe('enregistrer_fichier_local');
    expect(appels[0].args.nomFichier).toBe('module5-portrait.pdf');
    expect(appels[0].args.ouvrirApres).toBe(true);
    expect(atob(String(appels[0].args.contenuBase64)).startsWith('%PDF-')).toBe(true);
  }, 30000);

  test("a failed save gives the host's message", async () => {
    vi.useRealTimers();
    hoteQuiRepond(() => new Error('disque plein'));
    const resultat = await enregistrerPdf(document_, 'x', false);
    expect(resultat).toEqual({ ok: false, message: "Échec d'enregistrement Windows : disque plein" });
  }, 30000);
});
