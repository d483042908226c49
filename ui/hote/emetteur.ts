// The application's publisher, as its certificates, its diploma and the About
// screen present it. The signature, stamp and logo images are PNG files rendered
// from the SVG drawings (rsvg-convert) in assets/medias.
import type { EmetteurTitre } from '../../documents/titreOfficiel';
import { siteEditeur } from './application';
import { octetsEnBase64 } from './fichiers';

export const emetteur = {
  nom: 'ZUMREL',
  slogan: 'Logiciels métier hors ligne, conçus pour les communautés',
  contactSupport: '+242 06 000 00 00',
  logo: 'medias/logos/zumrel.svg',
  logoPng: 'medias/emetteur/logo.png',
  signataire: { nom: 'Aminata Ngoma', titre: 'Directrice générale' },
  villeSignature: 'Brazzaville',
  signature: 'medias/emetteur/signature.png',
  cachet: 'medias/emetteur/cachet.png',
  portail: siteEditeur,
} as const;

// One of the application's own PNG files as a data URL, which the PDF writer
// and the print page can carry; absent when it cannot be read.
async function imagePng(chemin: string): Promise<string | undefined> {
  try {
    const reponse = await fetch(new URL(chemin, document.baseURI));
    if (!reponse.ok) return undefined;
    return `data:image/png;base64,${octetsEnBase64(new Uint8Array(await reponse.arrayBuffer()))}`;
  } catch {
    return undefined;
  }
}

let images: Promise<Pick<EmetteurTitre, 'logo' | 'signature' | 'cachet'>> | null = null;

/** The publisher as its titles present it, images read once per run. */
export async function emetteurTitre(): Promise<EmetteurTitre> {
  images ??= Promise.all([imagePng(emetteur.logoPng), imagePng(emetteur.signature), imagePng(emetteur.cachet)])
    .then(([logo, signature, cachet]) => {
      // A read that failed is tried again at the next title.
      if (!logo || !signature || !cachet) images = null;
      return { logo, signature, cachet };
    });
  return {
    nom: emetteur.nom,
    slogan: emetteur.slogan,
    contactSupport: emetteur.contactSupport,
    signataireNom: emetteur.signataire.nom,
    signataireTitre: emetteur.signataire.titre,
    villeSignature: emetteur.villeSignature,
    ...(await images),
  };
}
