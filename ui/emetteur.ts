// The application's publisher, as its certificates, its diploma and the About
// screen present it. The signature and stamp images are PNG files rendered from
// the SVG drawings beside them (rsvg-convert) in assets/medias/emetteur.
import { siteEditeur } from './application';

export const emetteur = {
  nom: 'ZUMREL',
  slogan: 'Logiciels métier hors ligne, conçus pour les communautés',
  contactSupport: '+242 06 000 00 00',
  logo: 'medias/logos/zumrel.svg',
  signataire: { nom: 'Aminata Ngoma', titre: 'Directrice générale' },
  signature: 'medias/emetteur/signature.png',
  cachet: 'medias/emetteur/cachet.png',
  portail: siteEditeur,
} as const;
