// @vitest-environment node
// The backup files of the application and of a browser's WebCrypto are the same
// format: the file written by the host (its C++ tests check it byte for byte)
// decrypts here with WebCrypto, and both files are laid out as JSON.stringify
// indented by two spaces lays them out.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { dechiffrerAvecWebCrypto as dechiffrer, type EnveloppeSauvegarde as Enveloppe } from '../tests/fixtures/sauvegarde/webcrypto.mjs';

const dossier = join(__dirname, '..', 'tests', 'fixtures', 'sauvegarde');
const lire = (nom: string) => readFileSync(join(dossier, nom), 'utf8');
const PHRASE = 'Sadaqa 2026 : Mosquée Al-Nour 🕌';

describe('backup files', () => {
  test('the file the application writes decrypts with WebCrypto to the content', async () => {
    const texte = lire('application.zumrel.json');
    expect(await dechiffrer(JSON.parse(texte) as Enveloppe, PHRASE)).toBe(lire('contenu.json'));
  });

  test.each(['application.zumrel.json', 'webcrypto.zumrel.json'])('%s is laid out as JSON.stringify(…, null, 2)', (nom) => {
    const texte = lire(nom);
    const enveloppe = JSON.parse(texte) as Record<string, unknown>;
    expect(Object.keys(enveloppe)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(JSON.stringify(enveloppe, null, 2)).toBe(texte);
  });

  test('a wrong passphrase fails at the authentication tag', async () => {
    await expect(dechiffrer(JSON.parse(lire('application.zumrel.json')) as Enveloppe, 'Sadaqa 2026')).rejects.toThrow();
  });
});
