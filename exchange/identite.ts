// The organisation identity (`structure`): what documents print in their
// header and signature block, the currency of every amount, and the countries
// it may be set to. Stored values are always read laid over the defaults.

export interface Pays {
  nom: string;
  code: string;
  indicatif: string;
  devise: string;
  deviseAffichee: string;
}

export const pays: readonly Pays[] = [
  { nom: 'Cameroun', code: 'CM', indicatif: '+237', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République centrafricaine', code: 'CF', indicatif: '+236', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République du Congo', code: 'CG', indicatif: '+242', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Gabon', code: 'GA', indicatif: '+241', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Tchad', code: 'TD', indicatif: '+235', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Bénin', code: 'BJ', indicatif: '+229', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Burkina Faso', code: 'BF', indicatif: '+226', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: "Côte d'Ivoire", code: 'CI', indicatif: '+225', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Mali', code: 'ML', indicatif: '+223', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Niger', code: 'NE', indicatif: '+227', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Sénégal', code: 'SN', indicatif: '+221', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Togo', code: 'TG', indicatif: '+228', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'République démocratique du Congo', code: 'CD', indicatif: '+243', devise: 'CDF', deviseAffichee: 'CDF' },
];

export interface Structure {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
}

// An unknown or empty code gives the Republic of the Congo.
export function paysParCode(code: string | undefined): Pays {
  return pays.find((p) => p.code === code) ?? pays[2];
}

export function mentionsDuPays(p: Pays): string {
  return `${p.nom}\nDevise : ${p.deviseAffichee} (${p.devise})`;
}

// "République du Congo (+242 — FCFA)": how a country appears in lists.
export function libellePays(p: Pays): string {
  return `${p.nom} (${p.indicatif} — ${p.deviseAffichee})`;
}

export function structureParDefaut(): Structure {
  const congo = paysParCode('CG');
  return {
    nomOrganisme: 'Mon Entreprise',
    niveaux: [],
    paysCode: congo.code,
    devise: congo.deviseAffichee,
    mentionsDroite: mentionsDuPays(congo),
    villeSignature: 'Brazzaville',
    signataireTitre: '',
    signataireNom: '',
    signataireFonction: 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}

// A stored member the screens can use as the identity's own: a text where the default is a
// text, a boolean where it is one, a list of texts for `niveaux`, a text for an image.
function membreUtilisable(cle: string, valeur: unknown, base: Structure): boolean {
  if (cle === 'niveaux') return Array.isArray(valeur) && valeur.every((n) => typeof n === 'string');
  if (cle.endsWith('DataUrl')) return typeof valeur === 'string';
  const defaut = (base as unknown as Record<string, unknown>)[cle];
  return defaut === undefined ? typeof valeur !== 'object' || valeur === null : typeof valeur === typeof defaut;
}

// The stored object over the defaults: members it lacks, or holds with the wrong shape (an
// identity stored before the host checked it), take their default value.
export function lireStructure(stockee: unknown): Structure {
  const base = structureParDefaut();
  if (!stockee || typeof stockee !== 'object' || Array.isArray(stockee)) return base;
  const utilisables = Object.entries(stockee).filter(([cle, valeur]) => membreUtilisable(cle, valeur, base));
  return { ...base, ...(Object.fromEntries(utilisables) as Partial<Structure>) };
}

export function changerPays(structure: Structure, p: Pays): Structure {
  return { ...structure, paysCode: p.code, devise: p.deviseAffichee, mentionsDroite: mentionsDuPays(p) };
}
