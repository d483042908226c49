// The update check and the installation, as the updates screen runs them: the
// host fetches the manifest (the page's own GET when the host cannot), the page
// decides, and the host downloads, checks and starts the installer after the
// preventive copy of the data.
import { application, clesMisesAJour, delaiManifesteMs, plateformeMisesAJour, siteMisesAJour } from '../hote/application';
import { invoquer, messageErreur, pontHote } from '../hote/hote';
import {
  adressesManifeste, deciderManifeste, empreinteManifeste, type ManifesteMaj, messagesMaj, refusManifeste, type ResultatVerificationMaj,
  slugApplication,
} from './misesAJour';
import { noterVerificationMaj } from '../coquille/preferences';

export interface ProgressionMaj {
  pourcentage: number;
  recusMo?: number;
  attendusMo?: number;
  etape: string;
}

export interface ResultatInstallationMaj {
  ok: boolean;
  cheminLocal?: string;
  message: string;
}

// The host's Ed25519 check of the maker's signature.
async function verifierSignature(texte: string, signature: string, cles: readonly string[]): Promise<boolean> {
  const reponse = JSON.parse((await invoquer('verifier_signature_maj', { texte, signature, cles: [...cles] })) ?? '{}') as { valide?: unknown };
  return reponse.valide === true;
}

async function demanderParLHote(url: string): Promise<{ status: number; corps: string }> {
  try {
    const reponse = JSON.parse((await invoquer('verifier_manifeste_maj_http', { url })) ?? '{}') as { status?: unknown; body?: unknown };
    return { status: Number(reponse.status) || 0, corps: typeof reponse.body === 'string' ? reponse.body : '' };
  } catch {
    return { status: 0, corps: '' };
  }
}

async function demanderParLaPage(url: string): Promise<{ status: number; corps: string }> {
  try {
    const reponse = await fetch(url, { headers: { Accept: 'application/json' }, cache: 'no-store', signal: AbortSignal.timeout(delaiManifesteMs) });
    return { status: reponse.status, corps: (await reponse.text()).trim() };
  } catch {
    return { status: 0, corps: '' };
  }
}

async function lireManifeste(url: string): Promise<ManifesteMaj | null> {
  let reponse = pontHote() ? await demanderParLHote(url) : { status: 0, corps: '' };
  if (reponse.status === 0) reponse = await demanderParLaPage(url);
  if (reponse.status < 200 || reponse.status > 299 || !reponse.corps) return null;
  try {
    const manifeste = JSON.parse(reponse.corps) as unknown;
    noterVerificationMaj(Date.now());
    return manifeste !== null && typeof manifeste === 'object' ? (manifeste as ManifesteMaj) : {};
  } catch {
    return null;
  }
}

/** Asks the maker's two addresses in turn; what the first manifest received means. */
export async function verifierMiseAJour(): Promise<ResultatVerificationMaj> {
  const slug = slugApplication(application.identifiantPaquet);
  for (const url of adressesManifeste(siteMisesAJour, slug, application.version, plateformeMisesAJour)) {
    const manifeste = await lireManifeste(url);
    if (manifeste) return deciderManifeste(manifeste, application.version, clesMisesAJour, verifierSignature);
  }
  return { ok: false, miseAJourDisponible: false, versionActuelle: application.version, message: messagesMaj.horsLigne };
}

function nomFichierMaj(manifeste: ManifesteMaj): string {
  if (typeof manifeste.filename === 'string' && manifeste.filename.trim()) return manifeste.filename;
  const extension = manifeste.platform === 'windows' ? 'exe' : manifeste.platform === 'linux' ? 'deb' : 'apk';
  return `ZUMREL_${slugApplication(application.identifiantPaquet)}_v${String(manifeste.latest_version ?? '')}.${extension}`;
}

const enCours = (pourcentage: number): ProgressionMaj => ({ pourcentage, etape: `Téléchargement en cours (${pourcentage} %)…` });

/** Validates again, keeps a copy of the data in the database, then has the host download, check and start the installer. */
export async function installerMiseAJour(
  manifeste: ManifesteMaj, progression: (p: ProgressionMaj) => void,
): Promise<ResultatInstallationMaj> {
  const refus = await refusManifeste(manifeste, clesMisesAJour, verifierSignature).catch(() => 'Signature du manifeste invalide.');
  if (refus) return { ok: false, message: refus };
  const version = String(manifeste.latest_version ?? '');
  // The host keeps the copy of the data and journals it before downloading, then journals the start.
  progression({ pourcentage: 2, etape: 'Sauvegarde préventive locale de vos données avant la mise à jour…' });
  const empreinte = empreinteManifeste(manifeste);
  progression({ pourcentage: 5, etape: 'Téléchargement sécurisé de la mise à jour…' });
  progression(enCours(20));
  try {
    const reponse = JSON.parse((await invoquer('telecharger_et_lancer_maj_exe', {
      url: String(manifeste.download_url ?? ''), nomFichier: nomFichierMaj(manifeste), sha256Attendu: empreinte, version,
    })) ?? '{}') as { path?: unknown; message?: unknown };
    progression(enCours(100));
    return { ok: true, cheminLocal: String(reponse.path ?? ''), message: String(reponse.message ?? '') };
  } catch (raison) {
    return { ok: false, message: `Échec de la mise à jour : ${messageErreur(raison)}` };
  }
}
