// @vitest-environment node
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { hacherIdentifiant, hacherSansWebCrypto, nouveauSelHex, nouvelUuid } from './empreinte';

// The vectors the host's own tests check (security/credentials_test.cpp): both sides prove the same bytes.
interface Vecteur {
  secret: string;
  sel_hex: string;
  iterations: number;
  hash_hex: string;
}
const vecteurs: Vecteur[] = JSON.parse(
  readFileSync(new URL('../tests/fixtures/pbkdf2_sha256.json', import.meta.url), 'utf8'),
);
const cas = vecteurs.map((v) => [JSON.stringify(v.secret), v.iterations, v] as const);

// 600 000 rounds in JavaScript on a busy shared machine.
const DELAI_MS = 30_000;

// What a page served over plain http has: random values, neither Web Crypto nor randomUUID.
const cryptoDeNode = globalThis.crypto;
type Aleatoire = (octets: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer>;
function commeEnHttpSimple(aleatoire: Aleatoire = (o) => cryptoDeNode.getRandomValues(o)) {
  vi.stubGlobal('crypto', { getRandomValues: aleatoire });
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('credential hash', () => {
  test.each(cas)('secret %s, %i rounds: Web Crypto gives the host bytes', async (_, __, v) => {
    const derive = vi.spyOn(globalThis.crypto.subtle, 'deriveBits');
    expect(await hacherIdentifiant(v.secret, v.sel_hex, v.iterations)).toBe(v.hash_hex);
    expect(derive).toHaveBeenCalledTimes(1);
  }, DELAI_MS);

  // Node has no Worker: the JavaScript path computes in this thread (the browser's worker is tests/e2e/empreinteNavigateur).
  test.each(cas)('secret %s, %i rounds: @noble/hashes gives the host bytes', async (_, __, v) => {
    expect(await hacherSansWebCrypto(v.secret, v.sel_hex, v.iterations)).toBe(v.hash_hex);
  }, DELAI_MS);

  test('without Web Crypto the default of 600 000 rounds gives the host bytes', async () => {
    commeEnHttpSimple();
    const v = vecteurs.find((x) => x.iterations === 600_000)!;
    expect(await hacherIdentifiant(v.secret, v.sel_hex)).toBe(v.hash_hex);
  }, DELAI_MS);

  test.each([
    ['Web Crypto', hacherIdentifiant],
    ['JavaScript', hacherSansWebCrypto],
  ])('%s rejects a salt that is not hexadecimal', async (_, hacher) => {
    await expect(hacher('123456', '0g', 1000)).rejects.toThrow();
    await expect(hacher('123456', 'abc', 1000)).rejects.toThrow();
  });
});

describe('random values', () => {
  test.each([
    [undefined, 32],
    [1, 2],
    [20, 40],
  ])('a new salt of %s bytes is %i lower-case hexadecimal digits, different each time', (octets, chiffres) => {
    const sels = Array.from({ length: 5 }, () => nouveauSelHex(octets));
    for (const sel of sels) expect(sel).toMatch(new RegExp(`^[0-9a-f]{${chiffres}}$`));
    if (chiffres >= 32) expect(new Set(sels).size).toBe(5);
  });

  test('a salt byte is two digits, zero-padded', () => {
    commeEnHttpSimple((o) => (o.set([0, 1, 15, 16, 171, 255].slice(0, o.length)), o));
    expect(nouveauSelHex(6)).toBe('00010f10abff');
  });

  test('without crypto.randomUUID a UUID is drawn from random bytes with the version 4 and variant bits set', () => {
    commeEnHttpSimple((o) => o.fill(0xff));
    expect(nouvelUuid()).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    commeEnHttpSimple((o) => o.fill(0));
    expect(nouvelUuid()).toBe('00000000-0000-4000-8000-000000000000');
  });

  test('without crypto.randomUUID each UUID is a new version 4 UUID', () => {
    commeEnHttpSimple();
    const uuids = Array.from({ length: 50 }, () => nouvelUuid());
    for (const u of uuids) expect(u).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(uuids).size).toBe(50);
  });

  test('with crypto.randomUUID the browser draws the UUID', () => {
    const tire = vi.spyOn(globalThis.crypto, 'randomUUID');
    expect(nouvelUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(tire).toHaveBeenCalledTimes(1);
  });
});
