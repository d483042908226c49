// @vitest-environment node
import { createPublicKey, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import {
  adressesManifeste, comparerVersions, decoderBase64Url, deciderManifeste, type ManifesteMaj, messagesMaj, slugApplication,
  texteSigne, type VerifierSignature,
} from './misesAJour';

// Keys and signatures made by the openssl tool (tests/fixtures/maj/generer.sh).
const vecteurs = JSON.parse(readFileSync(new URL('../../tests/fixtures/maj/signatures.json', import.meta.url), 'utf8')) as {
  cles: string[]; cle_etrangere: string; empreinte: string; texte: string;
  cas: { nom: string; texte: string; signature: string; valide: boolean }[];
};

// Node's own Ed25519 stands in for the host's check here.
const prefixeSpki = Buffer.from('302a300506032b6570032100', 'hex');
const verifierAvecNode: VerifierSignature = async (texte, signature, cles) => cles.some((cle) => {
  const brute = decoderBase64Url(cle);
  const octets = decoderBase64Url(signature);
  if (brute?.length !== 32 || !octets) return false;
  const publique = createPublicKey({ key: Buffer.concat([prefixeSpki, brute]), format: 'der', type: 'spki' });
  return verify(null, Buffer.from(texte, 'utf8'), publique, octets);
});

const manifeste = (autres: Partial<ManifesteMaj> = {}): ManifesteMaj => ({
  ok: true, latest_version: '2.2.0', statut_certification: 'CERTIFIEE_100_POURCENT', sha256_binaire: ` ${vecteurs.empreinte.toUpperCase()} `,
  signature_ed25519_v2: vecteurs.cas[0].signature, slug: 'minaret-app', version_code: 220, platform: 'windows',
  download_url: 'https://zumrel.com/telechargements/minaret.exe', ...autres,
});

describe('versions and addresses', () => {
  test.each([
    ['v2.1.0', '2.1.0', 0],
    ['2.10.0', '2.9.3', 1],
    ['2.9.3', '2.10.0', -1],
    ['2.1', '2.1.0', 0],
    ['V3', '2.99.99', 1],
    ['2.x.1', '2.0.1', 0],
    ['', '0.0.0', 0],
  ])('%s against %s', (a, b, signe) => {
    expect(Math.sign(comparerVersions(a, b))).toBe(signe);
  });

  test('the slug and the two manifest addresses, in their order', () => {
    expect(slugApplication('com.zumrel.minaret_app')).toBe('minaret-app');
    expect(slugApplication('COM.ZUMREL.Minaret  App')).toBe('minaret-app');
    expect(adressesManifeste('https://zumrel.com', 'minaret-app', '2.1.0', 'windows')).toEqual([
      'https://zumrel.com/wp-json/zumrel/v2/update/manifest?app=minaret-app&current=2.1.0&platform=windows',
      'https://zumrel.com/index.php?rest_route=/zumrel/v2/update/manifest&app=minaret-app&current=2.1.0&platform=windows',
    ]);
  });

  test('the signed text is the one the maker signed', () => {
    expect(texteSigne(manifeste())).toBe(vecteurs.texte);
  });
});

describe('deciding from a manifest', () => {
  test.each([
    ['signed by the first key', manifeste(), true, 'La version 2.2.0 est disponible et vérifiée. Vos enregistrements et réglages seront conservés.'],
    ['signed by the second key', manifeste({ signature_ed25519_v2: vecteurs.cas[1].signature }), true,
      'La version 2.2.0 est disponible et vérifiée. Vos enregistrements et réglages seront conservés.'],
    ['not certified, even signed', manifeste({ statut_certification: 'CERTIFIEE' }), false, messagesMaj.nonCertifiee],
    ['a fingerprint of 63 digits', manifeste({ sha256_binaire: vecteurs.empreinte.slice(1) }), false, messagesMaj.empreinte],
    ['no fingerprint', manifeste({ sha256_binaire: undefined }), false, messagesMaj.empreinte],
    ['a cut signature', manifeste({ signature_ed25519_v2: vecteurs.cas[0].signature.slice(0, 60) }), false, messagesMaj.signatureTronquee],
    ['no signature', manifeste({ signature_ed25519_v2: undefined }), false, messagesMaj.signatureTronquee],
    ['signed over another version_code', manifeste({ signature_ed25519_v2: vecteurs.cas[3].signature }), false, messagesMaj.signatureRefusee],
    ['signed by a stranger', manifeste({ signature_ed25519_v2: vecteurs.cas[2].signature }), false, messagesMaj.signatureRefusee],
    ['the fingerprint changed after signing', manifeste({ sha256_binaire: 'a'.repeat(64) }), false, messagesMaj.signatureRefusee],
  ])('%s', async (_nom, m, disponible, message) => {
    const r = await deciderManifeste(m, '2.1.0', vecteurs.cles, verifierAvecNode);
    expect([r.ok, r.miseAJourDisponible, r.message]).toEqual([disponible, disponible, message]);
  });

  test.each([
    ['the same version written with a v', manifeste({ latest_version: 'v2.1.0' }), 'Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.'],
    ['an older one', manifeste({ latest_version: '2.0.9' }), 'Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.'],
    ['none offered, with its message', { ok: false, message: 'Maintenance du dépôt.' }, 'Maintenance du dépôt.'],
    ['none offered', { ok: true }, 'Vous utilisez déjà la dernière version certifiée (2.1.0).'],
  ])('no update: %s', async (_nom, m, message) => {
    const r = await deciderManifeste(m, '2.1.0', vecteurs.cles, verifierAvecNode);
    expect([r.ok, r.miseAJourDisponible, r.message]).toEqual([true, false, message]);
  });

  test('a stranger\'s key among the trusted ones is what makes its signature pass', async () => {
    const m = manifeste({ signature_ed25519_v2: vecteurs.cas[2].signature });
    expect((await deciderManifeste(m, '2.1.0', [vecteurs.cle_etrangere], verifierAvecNode)).miseAJourDisponible).toBe(true);
  });
});
