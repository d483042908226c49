// Rules of the settings screen kept apart from the component: which sections
// show, what the form display controls read, and how the document visuals
// change the identity before it is saved.
import type { AffichageFormulaire } from '../ui/coquille/contexteShell';
import type { Structure } from './identite';

export type Onglet = 'identite' | 'visuels' | 'orientation' | 'affichage';

export const onglets: readonly { cle: Onglet; libelle: string }[] = [
  { cle: 'identite', libelle: 'Identité' },
  { cle: 'visuels', libelle: 'Visuels A4' },
  { cle: 'orientation', libelle: 'Orientation' },
  { cle: 'affichage', libelle: 'Affichage' },
];

// null: every section is shown, one after the other.
export type OngletChoisi = Onglet | null;

// Choosing the tab already selected goes back to showing everything.
export function ongletApresChoix(actuel: OngletChoisi, choisi: Onglet): OngletChoisi {
  return actuel === choisi ? null : choisi;
}

export function sectionAffichee(actuel: OngletChoisi, section: Onglet): boolean {
  return actuel === null || actuel === section;
}

export function toutAfficherPropose(actuel: OngletChoisi): boolean {
  return actuel !== null;
}

export const messagesParametres = {
  identiteEnregistree: 'Identité et préférences documentaires enregistrées.',
  visuelImporte: 'Visuel importé et activé pour vos documents A4.',
  imageIllisible: 'Impossible de charger ce fichier image.',
  retourManuscrit: 'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.',
  exemplesCrees: (n: number) => `${n} exemples créés.`,
  exemplesSupprimes: (n: number) => `${n} exemples supprimés (vos fiches réelles sont préservées).`,
} as const;


// ---- Form display ----------------------------------------------------------

export const bornesHauteur = { min: 40, max: 56 } as const;
export const bornesEcart = { min: 2, max: 16 } as const;

export function affichageParDefaut(telephoneLike: boolean): AffichageFormulaire {
  return telephoneLike ? { hauteurChampPx: 40, espacementLibellePx: 2 } : { hauteurChampPx: 44, espacementLibellePx: 8 };
}

// Phone-like devices speak in dp, like their native settings; the value is the same CSS length.
export function uniteAffichage(telephoneLike: boolean): 'px' | 'dp' {
  return telephoneLike ? 'dp' : 'px';
}

// "Hauteur (" + "44 px)".
export function libelleCurseur(debut: 'Hauteur (' | 'Écart libellé (', valeur: number, telephoneLike: boolean): string {
  return `${debut}${valeur} ${uniteAffichage(telephoneLike)})`;
}

export function libelleRetablir(telephoneLike: boolean): string {
  return telephoneLike ? 'Rétablir (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut';
}

export function texteApercu(telephoneLike: boolean): string {
  return telephoneLike
    ? 'Saisie 40 dp / 2 dp — compacte et confortable'
    : 'Saisie confortable 16 px — hauteur et espacement appliqués';
}

// ---- Document visuals --------------------------------------------------------

export type MembreImage = 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
export type DrapeauImage = 'afficherLogo' | 'apposerSignature' | 'apposerCachet';

export interface Visuel {
  cle: 'logo' | 'signature' | 'cachet';
  bouton: string;
  caseACocher: string;
  apercu: string;
  membre: MembreImage;
  drapeau: DrapeauImage;
  largeurMaxPx: number;
}

export const visuels: readonly Visuel[] = [
  {
    cle: 'logo', bouton: 'Importer mon logo', caseACocher: 'Afficher mon logo sur les PDF', apercu: 'Aperçu du logo',
    membre: 'logoDataUrl', drapeau: 'afficherLogo', largeurMaxPx: 80,
  },
  {
    cle: 'signature', bouton: 'Importer ma signature', caseACocher: 'Apposer ma signature', apercu: 'Aperçu de la signature',
    membre: 'signatureDataUrl', drapeau: 'apposerSignature', largeurMaxPx: 80,
  },
  {
    cle: 'cachet', bouton: 'Importer mon cachet', caseACocher: 'Apposer mon cachet', apercu: 'Aperçu du cachet',
    membre: 'cachetDataUrl', drapeau: 'apposerCachet', largeurMaxPx: 44,
  },
];

export const typesImageAcceptes = 'image/png,image/jpeg,image/webp';

// What a file reader gave is usable only as a data URL of one of the accepted
// image types: anything else would be stored and then fail in every document.
export function dataUrlImageAcceptee(resultat: unknown): resultat is string {
  if (typeof resultat !== 'string') return false;
  return typesImageAcceptes.split(',').some((type) => resultat.startsWith(`data:${type};`) || resultat.startsWith(`data:${type},`));
}

// An imported image is switched on at once.
export function avecVisuelImporte(structure: Structure, visuel: Visuel, dataUrl: string): Structure {
  return { ...structure, [visuel.membre]: dataUrl, [visuel.drapeau]: true };
}

// Unticking keeps the image stored, so ticking again needs no new import.
export function avecDrapeau(structure: Structure, visuel: Visuel, actif: boolean): Structure {
  return { ...structure, [visuel.drapeau]: actif };
}

// Documents then leave room for a handwritten signature and stamp; the logo
// and every stored image stay as they are.
export function retourAuManuscrit(structure: Structure): Structure {
  return { ...structure, apposerSignature: false, apposerCachet: false };
}

export { messageErreur } from '../ui/hote/hote';
