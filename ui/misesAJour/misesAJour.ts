// Updates, decided in the page: which manifest addresses to ask, whether the
// version offered is newer, and whether its manifest is certified, carries a
// well-formed fingerprint and is signed by one of the maker's keys. The host
// fetches, verifies Ed25519 signatures and downloads.

export interface ManifesteMaj {
  ok?: unknown;
  latest_version?: unknown;
  message?: unknown;
  statut_certification?: unknown;
  sha256_binaire?: unknown;
  signature_ed25519_v2?: unknown;
  slug?: unknown;
  version_code?: unknown;
  platform?: unknown;
  filename?: unknown;
  download_url?: unknown;
  size_bytes?: unknown;
}

export interface ResultatVerificationMaj {
  ok: boolean;
  miseAJourDisponible: boolean;
  versionActuelle: string;
  derniereVersion?: string;
  manifeste?: ManifesteMaj;
  message: string;
}

/** Whether `texte` is signed by one of `cles` (the host's Ed25519 check). */
export type VerifierSignature = (texte: string, signature: string, cles: readonly string[]) => Promise<boolean>;

export const messagesMaj = {
  horsLigne: 'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.',
  nonCertifiee: "Cette version n'est pas encore certifiée à 100 % par ZUMREL.",
  empreinte: 'Empreinte de sécurité SHA-256 absente ou invalide.',
  signatureTronquee: 'Signature numérique Ed25519 absente ou tronquée.',
  signatureRefusee: 'Signature numérique Ed25519 refusée par votre application.',
} as const;

const CERTIFICATION = 'CERTIFIEE_100_POURCENT';

/** The package identifier without "com.zumrel.", every run of other characters than letters and digits as "-", in lower case. */
export function slugApplication(identifiantPaquet: string): string {
  return identifiantPaquet.replace(/^com\.zumrel\./i, '').replace(/[^A-Za-z0-9]+/g, '-').toLowerCase();
}

function partiesVersion(version: string): number[] {
  const parties = version.replace(/^[vV]/, '').split('.');
  return [0, 1, 2].map((i) => {
    const texte = parties[i] ?? '';
    return /^\d+$/.test(texte) ? Number.parseInt(texte, 10) : 0;
  });
}

/** Negative when `a` is older than `b`, 0 when the same, positive when newer; three numeric parts. */
export function comparerVersions(a: string, b: string): number {
  const [pa, pb] = [partiesVersion(a), partiesVersion(b)];
  for (let i = 0; i < 3; i += 1) {
    if (pa[i] !== pb[i]) return pa[i] - pb[i];
  }
  return 0;
}

/** The two manifest addresses, in the order they are tried, with the application's query. */
export function adressesManifeste(site: string, slug: string, versionActuelle: string, plateforme: string): string[] {
  const requete = `app=${encodeURIComponent(slug)}&current=${encodeURIComponent(versionActuelle)}&platform=${encodeURIComponent(plateforme)}`;
  return [`${site}/wp-json/zumrel/v2/update/manifest`, `${site}/index.php?rest_route=/zumrel/v2/update/manifest`]
    .map((base) => `${base}${base.includes('?') ? '&' : '?'}${requete}`);
}

export function empreinteManifeste(manifeste: ManifesteMaj): string {
  return String(manifeste.sha256_binaire ?? '').trim().toLowerCase();
}

/** What the maker signs: slug, version, version code and fingerprint, joined by "|". */
export function texteSigne(manifeste: ManifesteMaj): string {
  const code = Number(manifeste.version_code ?? 0);
  return `${String(manifeste.slug ?? '')}|${String(manifeste.latest_version ?? '')}|${Number.isFinite(code) ? code : 0}|${empreinteManifeste(manifeste)}`;
}

/** Base64url to bytes ("-" and "_", padding optional); null when it does not decode. */
export function decoderBase64Url(texte: string): Uint8Array | null {
  const base64 = texte.trim().replace(/-/g, '+').replace(/_/g, '/');
  const complete = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(complete)) return null;
  try {
    return Uint8Array.from(atob(complete), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

/** The refusal of an offered manifest, or null when it is certified, well formed and signed. */
export async function refusManifeste(
  manifeste: ManifesteMaj, cles: readonly string[], verifier: VerifierSignature,
): Promise<string | null> {
  if (manifeste.statut_certification !== CERTIFICATION) return messagesMaj.nonCertifiee;
  if (!/^[0-9a-f]{64}$/.test(empreinteManifeste(manifeste))) return messagesMaj.empreinte;
  const signature = typeof manifeste.signature_ed25519_v2 === 'string' ? manifeste.signature_ed25519_v2.trim() : '';
  if (decoderBase64Url(signature)?.length !== 64) return messagesMaj.signatureTronquee;
  return (await verifier(texteSigne(manifeste), signature, cles)) ? null : messagesMaj.signatureRefusee;
}

/** What a received manifest means for the running version. */
export async function deciderManifeste(
  manifeste: ManifesteMaj, versionActuelle: string, cles: readonly string[], verifier: VerifierSignature,
): Promise<ResultatVerificationMaj> {
  const base = { versionActuelle, manifeste };
  const derniere = typeof manifeste.latest_version === 'string' ? manifeste.latest_version : '';
  if (manifeste.ok !== true || !derniere) {
    const message = typeof manifeste.message === 'string' && manifeste.message
      ? manifeste.message
      : `Vous utilisez déjà la dernière version certifiée (${versionActuelle}).`;
    return { ...base, ok: true, miseAJourDisponible: false, message };
  }
  if (comparerVersions(derniere, versionActuelle) <= 0) {
    return {
      ...base, ok: true, miseAJourDisponible: false, derniereVersion: derniere,
      message: `Votre application est à jour (version ${versionActuelle}). Vos données restent 100 % hors ligne.`,
    };
  }
  const refus = await refusManifeste(manifeste, cles, verifier);
  if (refus) return { ok: false, miseAJourDisponible: false, versionActuelle, derniereVersion: derniere, message: refus };
  return {
    ...base, ok: true, miseAJourDisponible: true, derniereVersion: derniere,
    message: `La version ${derniere} est disponible et vérifiée. Vos enregistrements et réglages seront conservés.`,
  };
}
