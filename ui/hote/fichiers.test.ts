import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  base64EnOctets, enregistrerFichier, nomDossierApplication, octetsEnBase64, ouvrirLienExterne, partagerFichier,
  texteEnBase64,
} from './fichiers';
import { detecterPlateforme } from './hote';

describe('folder name under Documents', () => {
  test.each([
    ['ZUMREL Minaret Pro', 'ZUMREL Minaret Pro'],
    ['Élève École_2026', 'Eleve Ecole_2026'],
    ['  Caisse/Dons : été  ', 'CaisseDons  ete'],
    ['مسجد', 'ZUMREL'],
    ['!!!', 'ZUMREL'],
  ])('%s gives %s', (nom, attendu) => {
    expect(nomDossierApplication(nom)).toBe(attendu);
  });
});

describe('base64', () => {
  test('text is encoded as UTF-8 first', () => {
    expect(texteEnBase64('Hello')).toBe('SGVsbG8=');
    expect(texteEnBase64('reçu n° 1')).toBe(Buffer.from('reçu n° 1', 'utf8').toString('base64'));
  });

  test('large contents cross the slice boundaries intact', () => {
    const octets = new Uint8Array(3 * 32768 + 17).map((_, i) => (i * 7919) % 256);
    const base64 = octetsEnBase64(octets);
    expect(base64).toBe(Buffer.from(octets).toString('base64'));
    expect(base64EnOctets(base64)).toEqual(octets);
  });
});

describe('platform', () => {
  test.each([
    [{}, 'web'],
    [{ __ZUMREL_HOST__: { invoke: async () => null } }, 'windows'],
    [{ __ZUMREL_HOST__: {} }, 'web'],
    [{ __ZUMREL_ANDROID__: {} }, 'android'],
  ])('%o is %s', (portee, attendu) => {
    expect(detecterPlateforme(portee as never)).toBe(attendu);
  });
});

describe('outside the desktop host', () => {
  afterEach(() => vi.restoreAllMocks());

  test('saving downloads the file under its own name', async () => {
    const liens: HTMLAnchorElement[] = [];
    document.addEventListener('click', (e) => liens.push(e.target as HTMLAnchorElement), { once: true });
    const resultat = await enregistrerFichier('reçu 12/2026.csv', 'text/csv', texteEnBase64('a;b'), true);
    expect(resultat).toEqual({ ok: true, chemin: 'reçu 12/2026.csv', message: 'Fichier « reçu 12/2026.csv » téléchargé.' });
    expect(liens[0]?.download).toBe('reçu 12/2026.csv');
    expect(liens[0]?.href.startsWith('blob:')).toBe(true);
  });

  test('a broken content reports the download failure', async () => {
    const resultat = await enregistrerFichier('a.pdf', 'application/pdf', '$$$', false);
    expect(resultat.ok).toBe(false);
    expect(resultat.message.startsWith('Échec du téléchargement : ')).toBe(true);
  });

  test('sharing says the file is ready', async () => {
    const resultat = await partagerFichier('a.pdf', 'application/pdf', 'SGVsbG8=', 'Reçu');
    expect(resultat.message).toBe('Fichier prêt à partager : a.pdf');
  });

  test('links open in a new browsing context without opener, and only over https', async () => {
    const ouvrir = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(await ouvrirLienExterne('http://wa.me/1')).toBe(false);
    expect(await ouvrirLienExterne('HTTPS://wa.me/1')).toBe(true);
    expect(ouvrir.mock.calls).toEqual([['HTTPS://wa.me/1', '_blank', 'noopener,noreferrer']]);
  });
});
