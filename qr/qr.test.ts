// @vitest-environment node
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, describe, expect, test } from 'vitest';
import { capaciteMaximaleQr, fabriquerImageQr, matriceQr, verifierTexteQr } from './qr';

const executer = promisify(execFile);
const dossier = mkdtempSync(join(tmpdir(), 'zumrel-qr-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const prefixe = 'data:image/svg+xml;charset=utf-8,';
const octets = (texte: string) => new TextEncoder().encode(texte).length;
const versionDe = (modules: boolean[][]) => (modules.length - 17) / 4;
const lienInvitation = (base: string) => `${base}/rejoindre-equipe?invite=042137`;
const messageTropLong = (n: number) => `Lien trop long pour un QR Code : 192 octets au plus, celui-ci en compte ${n}.`;

// Made by tests/fixtures/qr/generer.py with another encoder (python3-segno).
const references: { texte: string; version: number; lignes: string[] }[] = JSON.parse(
  readFileSync(new URL('../tests/fixtures/qr/matrices.json', import.meta.url), 'utf8'),
);

describe('QR modules', () => {
  test.each(references.map((r) => [r.version, r.texte, r.lignes] as const))(
    'version %i symbol of %j has the same modules as an independent encoder',
    (version, texte, lignes) => {
      const modules = matriceQr(texte);
      expect(versionDe(modules)).toBe(version);
      expect(modules.map((rangee) => rangee.map((sombre) => (sombre ? '1' : '0')).join(''))).toEqual(lignes);
    },
  );

  test('the references cover one and two blocks, with and without version information', () => {
    expect(references.map((r) => r.version)).toEqual(expect.arrayContaining([1, 4, 6, 7, 8]));
  });
});

describe('version of a text', () => {
  test.each([
    ['a 52-byte invitation link', lienInvitation('http://10.0.0.5:47820'), 52, 3, 29],
    ['a 53-byte invitation link, the most version 3 holds', lienInvitation('http://10.0.0.15:47820'), 53, 3, 29],
    ['a 54-byte invitation link', lienInvitation('http://10.0.0.155:47820'), 54, 4, 33],
    ['a 56-byte invitation link', lienInvitation('http://192.168.1.23:47820'), 56, 4, 33],
    ['a 192-byte text with accents', `${'é'.repeat(90)}${'x'.repeat(12)}`, 192, 8, 49],
    ['the empty text', '', 0, 1, 21],
  ])('%s is drawn in the smallest version that holds it', (_, texte, nombreOctets, version, cote) => {
    expect(octets(texte)).toBe(nombreOctets);
    const modules = matriceQr(texte);
    expect(modules).toHaveLength(cote);
    expect(modules.every((rangee) => rangee.length === cote)).toBe(true);
    expect(versionDe(modules)).toBe(version);
    expect(verifierTexteQr(texte)).toEqual({ ok: true });
  });

  test.each([
    ['a text of 193 bytes', 'x'.repeat(193), 193],
    ['a link one accent over the capacity', `http://10.0.0.5/${'a'.repeat(175)}é`, 193],
    ['a text of 600 bytes', 'ü'.repeat(300), 600],
  ])('%s is refused, never cut', (_, texte, nombreOctets) => {
    expect(octets(texte)).toBe(nombreOctets);
    expect(capaciteMaximaleQr).toBe(192);
    expect(verifierTexteQr(texte)).toEqual({ ok: false, message: messageTropLong(nombreOctets) });
    expect(() => matriceQr(texte)).toThrow(new Error(messageTropLong(nombreOctets)));
    expect(() => fabriquerImageQr(texte)).toThrow(new Error(messageTropLong(nombreOctets)));
  });
});

describe('QR image', () => {
  test('is an SVG data URL with a 4-module quiet zone, a white ground and one path per dark module', () => {
    const url = fabriquerImageQr('', 200);
    expect(url.startsWith(prefixe)).toBe(true);
    const svg = decodeURIComponent(url.slice(prefixe.length));
    expect(svg).toMatch(/^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" [^>]*>.*<\/svg>$/);
    const entete = svg.slice(0, svg.indexOf('>'));
    expect(entete).toContain('viewBox="0 0 29 29"');
    expect(entete).toContain('width="200"');
    expect(entete).toContain('height="200"');
    expect(svg).toContain('<rect width="100%" height="100%" fill="#FFFFFF"/>');
    const chemins = [...svg.matchAll(/<path d="([^"]*)" fill="#111318"\/>/g)];
    expect(chemins).toHaveLength(1);
    const attendu = matriceQr('').flatMap((rangee, ligne) =>
      rangee.flatMap((sombre, colonne) => (sombre ? [`M${colonne + 4},${ligne + 4}h1v1h-1z`] : [])));
    expect(chemins[0][1]).toBe(attendu.join(''));
    // The top-left finder's first row: seven dark modules from (4, 4), then its light separator.
    expect(chemins[0][1]).toMatch(/^M4,4h1v1h-1zM5,4h1v1h-1zM6,4h1v1h-1zM7,4h1v1h-1zM8,4h1v1h-1zM9,4h1v1h-1zM10,4h1v1h-1zM1[2-9],4/);
  });

  test('is 220 pixels wide unless told otherwise', () => {
    const svg = decodeURIComponent(fabriquerImageQr('http://10.0.0.1/').slice(prefixe.length));
    expect(svg).toContain('width="220" height="220"');
  });
});

async function lireAvecUnLecteur(url: string, nom: string): Promise<string> {
  const svg = join(dossier, `${nom}.svg`);
  const png = join(dossier, `${nom}.png`);
  writeFileSync(svg, decodeURIComponent(url.slice(prefixe.length)));
  await executer('rsvg-convert', ['-o', png, svg]);
  // -Sbinary: the symbol's bytes as they are (UTF-8), not guessed as another character set.
  const { stdout } = await executer('zbarimg', ['--raw', '-Sbinary', '--nodbus', '-q', png], { encoding: 'buffer' });
  return stdout.toString('utf8').replace(/\n$/, '');
}

describe('reading the image back', () => {
  const textes = [
    'http://10.0.0.1/',
    'http://10.0.0.7:47820/rejoindre',
    lienInvitation('http://10.0.0.5:47820'),
    'http://192.168.137.254:47829/rejoindre-equipe?invite=999999',
    ...references.map((r) => r.texte).filter((texte) => texte !== ''),
    `http://10.0.0.5:47820/rejoindre-equipe?invite=042137&équipe=${'Mosquée Al-Nour '.repeat(2)}`,
    `${'é'.repeat(90)}${'x'.repeat(12)}`,
  ];

  test('the texts cover versions 1 to 8', () => {
    expect(new Set(textes.map((texte) => versionDe(matriceQr(texte))))).toEqual(new Set([1, 2, 3, 4, 5, 6, 7, 8]));
  });

  test.each(textes.map((texte, i) => [octets(texte), texte, i] as const))(
    'a %i-byte text drawn at 200 px is read back exactly by a QR reader: %j',
    async (_, texte, i) => {
      expect(await lireAvecUnLecteur(fabriquerImageQr(texte, 200), `qr-${i}`)).toBe(texte);
    },
  );
});
