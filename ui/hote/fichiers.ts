// Saving, sharing and opening, the same way everywhere: through the desktop
// host when it is there, through the browser otherwise.
import { application } from './application';
import { envoyerMorceau, invoquer, messageErreur, supportNatif, pontHote } from './hote';

export interface ResultatEnregistrement {
  ok: boolean;
  chemin?: string;
  message: string;
}

const tailleTranche = 32768;

// The application's display name without accents, kept to letters, digits,
// spaces, "_" and "-": the folder created under Documents.
// What the owner reads once the host has written a file.
export function messageFichierEnregistre(chemin: string): string {
  return `Fichier enregistré dans : ${chemin}`;
}

export function nomDossierApplication(nom: string = application.nom): string {
  const sansAccents = nom.normalize('NFD').replace(/\p{M}/gu, '');
  const garde = sansAccents.replace(/[^A-Za-z0-9 _-]/g, '').trim();
  return garde || 'ZUMREL';
}

// Bytes to standard base64, a slice at a time so that very large contents never
// exceed the engine's limit on function arguments.
export function octetsEnBase64(octets: Uint8Array): string {
  let binaire = '';
  for (let debut = 0; debut < octets.length; debut += tailleTranche) {
    const tranche = octets.subarray(debut, debut + tailleTranche);
    binaire += String.fromCharCode.apply(null, tranche as unknown as number[]);
  }
  return btoa(binaire);
}

export function texteEnBase64(texte: string): string {
  return octetsEnBase64(new TextEncoder().encode(texte));
}

export function base64EnOctets(base64: string): Uint8Array {
  const binaire = atob(base64);
  const octets = new Uint8Array(binaire.length);
  for (let i = 0; i < binaire.length; i += 1) octets[i] = binaire.charCodeAt(i);
  return octets;
}

function telecharger(nomFichier: string, typeMedia: string, contenuBase64: string): ResultatEnregistrement {
  try {
    const objet = new Blob([base64EnOctets(contenuBase64) as BlobPart], { type: typeMedia });
    const adresse = URL.createObjectURL(objet);
    const lien = document.createElement('a');
    lien.href = adresse;
    lien.download = nomFichier;
    lien.rel = 'noopener';
    lien.style.display = 'none';
    document.body.appendChild(lien);
    lien.click();
    lien.remove();
    setTimeout(() => URL.revokeObjectURL(adresse), 1500);
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (raison) {
    return { ok: false, message: `Échec du téléchargement : ${messageErreur(raison)}` };
  }
}

// Beyond this much base64, a file goes to the host in pieces through the application's scheme:
// one message of megabytes holds up the window while the host receives and reads it (a long
// list's PDF stopped the page's frames for 100 to 150 ms).
const tailleMessageEnregistrementMax = 1024 * 1024;
const tailleMorceauDepot = 4 * 1024 * 1024;

// The content handed over under a token the host drew; its token.
async function deposer(contenuBase64: string): Promise<string> {
  const jeton = JSON.parse((await invoquer('ouvrir_depot', { taille: contenuBase64.length })) ?? '""') as string;
  for (let debut = 0; debut < contenuBase64.length; debut += tailleMorceauDepot) {
    await envoyerMorceau(jeton, contenuBase64.slice(debut, debut + tailleMorceauDepot));
  }
  return jeton;
}

export async function enregistrerFichier(
  nomFichier: string,
  typeMedia: string,
  contenuBase64: string,
  ouvrirApres: boolean,
): Promise<ResultatEnregistrement> {
  if (!pontHote()) return telecharger(nomFichier, typeMedia, contenuBase64);
  try {
    const demande = { dossierApp: nomDossierApplication(), nomFichier, ouvrirApres };
    const chemin = contenuBase64.length > tailleMessageEnregistrementMax
      ? await invoquer('enregistrer_depot', { ...demande, jeton: await deposer(contenuBase64) })
      : await invoquer('enregistrer_fichier_local', { ...demande, contenuBase64 });
    const texte = chemin ?? '';
    return { ok: true, chemin: texte, message: messageFichierEnregistre(texte) };
  } catch (raison) {
    return { ok: false, message: `Échec d'enregistrement Windows : ${messageErreur(raison)}` };
  }
}

// Saves a copy without opening it, ready to be handed to another application.
export async function partagerFichier(
  nomFichier: string,
  typeMedia: string,
  contenuBase64: string,
  _titre: string,
): Promise<ResultatEnregistrement> {
  const resultat = await enregistrerFichier(nomFichier, typeMedia, contenuBase64, false);
  if (!resultat.ok) return resultat;
  return { ...resultat, message: `Fichier prêt à partager : ${resultat.chemin ?? nomFichier}` };
}

// Hands an https link to the host; what the host refuses opens in a new
// browsing context of the page, with no opener and no referrer.
export async function ouvrirLienExterne(url: string): Promise<boolean> {
  if (!/^https:\/\//i.test(url)) return false;
  if (supportNatif() && pontHote()) {
    try {
      await invoquer('ouvrir_url_externe', { url });
      return true;
    } catch {
      // Refused by the host: the page opens it itself, below.
    }
  }
  window.open(url, '_blank', 'noopener,noreferrer');
  return true;
}

/** The system's folder chooser of the desktop host: the folder chosen, or null when cancelled. */
export async function choisirDossier(titre: string, depart: string): Promise<string | null> {
  const reponse = await invoquer('choisir_dossier', { titre, depart });
  return (JSON.parse(reponse ?? '{}') as { dossier?: string | null }).dossier ?? null;
}

// The file chosen in a file field, which is reset so that choosing the same file again still fires a change.
export function prendreFichier(champ: HTMLInputElement): File | null {
  const fichier = champ.files?.[0] ?? null;
  champ.value = '';
  return fichier;
}

