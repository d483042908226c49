// Table layout of the module lists: the per-module alignment preferences kept
// on this device (density, column and single-cell alignment, heading cells
// included), how a cell's alignment is resolved, the alignment mode's
// operations, the colours and short forms of statuses, and the condensed
// three-column table of phones with its headings and totals. Everything but
// the two storage functions is a pure function of its arguments, so the list
// reports of the documents can apply the same layout as the screen.

import { totalColonne, type ValeursFiche } from '../../core/catalogue';
import type { DefinitionChamp, DefinitionModule, TypeChamp } from '../../core/catalogueTypes';
import { estChampMontant } from '../../core/fields';
import { formaterMontant } from '../../core/formatage';

// ---------------------------------------------------------------------------
// Preferences

export type Densite = 'compact' | 'normal' | 'confort';
export type AlignementHorizontal = 'left' | 'center' | 'right';
export type AlignementVertical = 'top' | 'middle' | 'bottom';

/** Settings of one column or one cell; a missing member falls through to the next level. */
export interface EntreeAlignement {
  h?: AlignementHorizontal;
  v?: AlignementVertical;
  pad?: Densite;
}
export type MembreAlignement = keyof EntreeAlignement;

/** What a cell is drawn with once every level has been consulted. */
export interface AlignementCellule {
  h: AlignementHorizontal;
  v: AlignementVertical;
  pad: Densite;
}

export interface PreferencesTableau {
  densiteGlobale: Densite;
  /** By field key. */
  colonnes: Record<string, EntreeAlignement>;
  /** By cell key: record id + "::" + field key (`ID_ENTETE` for heading cells). */
  cellules: Record<string, EntreeAlignement>;
}

/** The record id standing for a column's heading cell. */
export const ID_ENTETE = '__header__';

export const DENSITES: readonly Densite[] = ['compact', 'normal', 'confort'];
export const ALIGNEMENTS_HORIZONTAUX: readonly AlignementHorizontal[] = ['left', 'center', 'right'];
export const ALIGNEMENTS_VERTICAUX: readonly AlignementVertical[] = ['top', 'middle', 'bottom'];

/** Screen padding of a density, vertical then horizontal, as a CSS value. */
export const REMPLISSAGE_DENSITE: Readonly<Record<Densite, string>> = {
  compact: '6px 9px',
  normal: '10px 12px',
  confort: '14px 16px',
};

export const cleCellule = (idEnregistrement: string, cle: string): string => `${idEnregistrement}::${cle}`;

export function preferencesParDefaut(): PreferencesTableau {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

const estObjet = (valeur: unknown): valeur is Record<string, unknown> =>
  typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);

export const estDensite = (v: unknown): v is Densite => DENSITES.includes(v as Densite);
export const estHorizontal = (v: unknown): v is AlignementHorizontal => ALIGNEMENTS_HORIZONTAUX.includes(v as AlignementHorizontal);
export const estVertical = (v: unknown): v is AlignementVertical => ALIGNEMENTS_VERTICAUX.includes(v as AlignementVertical);

function nettoyerEntree(valeur: unknown): EntreeAlignement | null {
  if (!estObjet(valeur)) return null;
  const entree: EntreeAlignement = {};
  if (estHorizontal(valeur.h)) entree.h = valeur.h;
  if (estVertical(valeur.v)) entree.v = valeur.v;
  if (estDensite(valeur.pad)) entree.pad = valeur.pad;
  return Object.keys(entree).length > 0 ? entree : null;
}

// Object.fromEntries defines own properties, so a stored "__proto__" key
// stays an ordinary entry instead of reaching the prototype.
function nettoyerEntrees(valeur: unknown): Record<string, EntreeAlignement> {
  if (!estObjet(valeur)) return {};
  const gardees: Array<[string, EntreeAlignement]> = [];
  for (const [cle, brute] of Object.entries(valeur)) {
    const entree = nettoyerEntree(brute);
    if (entree) gardees.push([cle, entree]);
  }
  return Object.fromEntries(gardees);
}

/** The cleaning applied to everything read and written: invalid values never reach a table. */
export function nettoyerPreferences(valeur: unknown): PreferencesTableau {
  if (!estObjet(valeur)) return preferencesParDefaut();
  return {
    densiteGlobale: estDensite(valeur.densiteGlobale) ? valeur.densiteGlobale : 'normal',
    colonnes: nettoyerEntrees(valeur.colonnes),
    cellules: nettoyerEntrees(valeur.cellules),
  };
}

// ---------------------------------------------------------------------------
// Storage: one JSON object for every module, belonging to the device

export const CLE_PREFERENCES_TABLEAU = 'zumrel-table-align-v1';

function lireCarte(): Record<string, PreferencesTableau> {
  let brut: string | null = null;
  try {
    brut = globalThis.localStorage?.getItem(CLE_PREFERENCES_TABLEAU) ?? null;
  } catch {
    return {}; // storage disabled: every module has the defaults
  }
  if (brut === null) return {};
  let carte: unknown;
  try {
    carte = JSON.parse(brut);
  } catch {
    return {}; // not JSON: the layout is cosmetic, starting over is harmless
  }
  if (!estObjet(carte)) return {};
  return Object.fromEntries(Object.entries(carte).map(([id, prefs]) => [id, nettoyerPreferences(prefs)]));
}

/** A module's preferences; the defaults when nothing usable is stored. */
export function lirePreferencesTableau(moduleId: string): PreferencesTableau {
  const carte = lireCarte();
  return Object.hasOwn(carte, moduleId) ? carte[moduleId] : preferencesParDefaut();
}

/** Stores a module's preferences beside the other modules' and returns the cleaned value. */
export function ecrirePreferencesTableau(moduleId: string, preferences: PreferencesTableau): PreferencesTableau {
  const propres = nettoyerPreferences(preferences);
  const carte = { ...lireCarte(), [moduleId]: propres };
  try {
    globalThis.localStorage?.setItem(CLE_PREFERENCES_TABLEAU, JSON.stringify(carte));
  } catch {
    // Full or read-only storage: the layout lasts for this run only.
  }
  return propres;
}

// ---------------------------------------------------------------------------
// Default alignment and resolution

const contientUn = (texte: string, mots: readonly string[]) => mots.some((mot) => texte.includes(mot));
const commencePar = (texte: string, mots: readonly string[]) => mots.some((mot) => texte.startsWith(mot));

const MOTS_DROITE_CALCULE = [
  'total', 'reste', 'valeur', 'montant', 'cout', 'recette', 'solde', 'net', 'brut', 'prix', 'part', 'ecart',
  'arriere', 'avance', 'moyenne', 'note', 'taux', 'qte', 'quantite', 'nb', 'nombre',
];
const MOTS_DROITE = [
  'montant', 'prix', 'total', 'reste', 'solde', 'tarif', 'cout', 'recette', 'salaire', 'frais', 'ecolage',
  'acompte', 'versement', 'qte', 'quantite', 'moyenne',
];
const DEBUTS_CENTRE = [
  'code', 'ref', 'reference', 'numero', 'num', 'matricule', 'immatriculation', 'prefixe', 'identifiant',
];
const MOTS_CENTRE = ['date', 'statut', 'etat'];

/** Figures line up on the right, references, dates and statuses in the middle, text on the left. */
export function alignementParDefaut(cle: string, type: string): AlignementHorizontal {
  const t = type.toLowerCase();
  const k = cle.toLowerCase();
  if (t === 'montant' || t === 'entier') return 'right';
  if (t === 'calcule' ? contientUn(k, MOTS_DROITE_CALCULE) : contientUn(k, MOTS_DROITE)) return 'right';
  if (t === 'date' || t === 'statut') return 'center';
  if (commencePar(k, DEBUTS_CENTRE) || k === 'id' || contientUn(k, MOTS_CENTRE)) return 'center';
  return 'left';
}

/**
 * Values read whole: figures, references, dates and statuses (the columns not
 * aligned left by default) never break over lines; text columns wrap instead.
 */
export const colonneInsecable = (cle: string, type: string): boolean => alignementParDefaut(cle, type) !== 'left';

/** A cell's own entry wins over its column's, which wins over the defaults. */
export function resoudreAlignement(
  preferences: PreferencesTableau,
  idEnregistrement: string,
  cle: string,
  type: string,
): AlignementCellule {
  const cellule = preferences.cellules[cleCellule(idEnregistrement, cle)];
  const colonne = preferences.colonnes[cle];
  return {
    h: cellule?.h ?? colonne?.h ?? alignementParDefaut(cle, type),
    v: cellule?.v ?? colonne?.v ?? 'middle',
    pad: cellule?.pad ?? colonne?.pad ?? preferences.densiteGlobale,
  };
}

/** Inline style of a heading or cell of the wide table. */
export function styleAlignement(alignement: AlignementCellule): {
  textAlign: AlignementHorizontal;
  verticalAlign: AlignementVertical;
  padding: string;
} {
  return { textAlign: alignement.h, verticalAlign: alignement.v, padding: REMPLISSAGE_DENSITE[alignement.pad] };
}

/** Cell entries, column entries, and one for a density other than "normal". */
export function nombrePersonnalisations(preferences: PreferencesTableau): number {
  return (
    Object.keys(preferences.cellules).length +
    Object.keys(preferences.colonnes).length +
    (preferences.densiteGlobale === 'normal' ? 0 : 1)
  );
}

/** The module screen's tool label. */
export function libelleBoutonAlignement(preferences: PreferencesTableau): string {
  const n = nombrePersonnalisations(preferences);
  return n === 0 ? 'Alignement' : `Alignement (${n})`;
}

// ---------------------------------------------------------------------------
// Alignment mode

export type PorteeAlignement = 'cellule' | 'colonne';

/** The outlined heading or cell; `id` is a record id or `ID_ENTETE`. */
export interface CibleAlignement {
  id: string;
  cle: string;
  portee: PorteeAlignement;
}

export type ValeurMembre<M extends MembreAlignement> = NonNullable<EntreeAlignement[M]>;

export function definirAlignementColonne<M extends MembreAlignement>(
  preferences: PreferencesTableau,
  cle: string,
  membre: M,
  valeur: ValeurMembre<M>,
): PreferencesTableau {
  const entree = { ...preferences.colonnes[cle], [membre]: valeur };
  return { ...preferences, colonnes: { ...preferences.colonnes, [cle]: entree } };
}

export function definirAlignementCellule<M extends MembreAlignement>(
  preferences: PreferencesTableau,
  idEnregistrement: string,
  cle: string,
  membre: M,
  valeur: ValeurMembre<M>,
): PreferencesTableau {
  const cleC = cleCellule(idEnregistrement, cle);
  const entree = { ...preferences.cellules[cleC], [membre]: valeur };
  return { ...preferences, cellules: { ...preferences.cellules, [cleC]: entree } };
}

export function definirDensite(preferences: PreferencesTableau, densite: Densite): PreferencesTableau {
  return { ...preferences, densiteGlobale: densite };
}

/** "Réinitialiser": every column back to its default alignment, density "normal". */
export const reinitialiserPreferences = (): PreferencesTableau => preferencesParDefaut();

/**
 * One toolbar choice. Without a target only the padding means something, and
 * it is the table's density; with one, the scope says which entry changes.
 */
export function appliquerChoixAlignement<M extends MembreAlignement>(
  preferences: PreferencesTableau,
  cible: CibleAlignement | null,
  membre: M,
  valeur: ValeurMembre<M>,
): PreferencesTableau {
  if (!cible) return membre === 'pad' ? definirDensite(preferences, valeur as Densite) : preferences;
  return cible.portee === 'colonne'
    ? definirAlignementColonne(preferences, cible.cle, membre, valeur)
    : definirAlignementCellule(preferences, cible.id, cible.cle, membre, valeur);
}

const champDe = (module: DefinitionModule, cle: string): DefinitionChamp | undefined =>
  module.champs.find((c) => c.cle === cle);

/** Keys of the wide table's columns: the first six list columns. */
export function colonnesLarges(module: DefinitionModule): string[] {
  const liste = module.colonnes.length > 0 ? module.colonnes : module.champs.map((c) => c.cle);
  return liste.filter((cle) => champDe(module, cle) !== undefined).slice(0, 6);
}

/** Turning the mode on without a target: row 1, first column, scope "Cellule". */
export function cibleInitiale(module: DefinitionModule, idsListe: readonly string[]): CibleAlignement | null {
  const cle = colonnesLarges(module)[0];
  if (idsListe.length === 0 || cle === undefined) return null;
  return { id: idsListe[0], cle, portee: 'cellule' };
}

/** A click on a heading in the mode, or a double click anywhere. */
export const cibleEntete = (cle: string): CibleAlignement => ({ id: ID_ENTETE, cle, portee: 'colonne' });
/** A click on a cell in the mode, or a double click anywhere. */
export const cibleCelluleListe = (idEnregistrement: string, cle: string): CibleAlignement => ({
  id: idEnregistrement,
  cle,
  portee: 'cellule',
});

/**
 * The target as the table shows it: none when its record has left the working
 * list (filtered out or deleted) or its column is not a field of the module,
 * since nothing is outlined then.
 */
export function cibleVisible(
  module: DefinitionModule,
  cible: CibleAlignement | null,
  idsListe: readonly string[],
): CibleAlignement | null {
  if (!cible || !champDe(module, cible.cle)) return null;
  return cible.id === ID_ENTETE || idsListe.includes(cible.id) ? cible : null;
}

export const TEXTE_SANS_CIBLE = 'Cliquez sur une cellule du tableau';

/** "En-tête · Date", "Ligne 2 · Date", or the invitation to click. */
export function libelleCible(
  module: DefinitionModule,
  cible: CibleAlignement | null,
  idsListe: readonly string[],
): string {
  const visible = cibleVisible(module, cible, idsListe);
  const champ = visible && champDe(module, visible.cle);
  if (!visible || !champ) return TEXTE_SANS_CIBLE;
  if (visible.id === ID_ENTETE) return `En-tête · ${champ.libelle}`;
  return `Ligne ${idsListe.indexOf(visible.id) + 1} · ${champ.libelle}`;
}

/** The values the toolbar highlights: the target's resolved ones, else left, middle and the density. */
export function valeursSurlignees(
  module: DefinitionModule,
  preferences: PreferencesTableau,
  cible: CibleAlignement | null,
): AlignementCellule {
  const champ = cible && champDe(module, cible.cle);
  if (!cible || !champ) return { h: 'left', v: 'middle', pad: preferences.densiteGlobale };
  return resoudreAlignement(preferences, cible.id, cible.cle, champ.type);
}

// ---------------------------------------------------------------------------
// Statuses

export type CouleurStatut = 'vert' | 'orange' | 'rouge' | 'gris' | 'bleu';

/** The theme's status colours, for what is drawn outside the style sheets (documents). */
export const TEINTES_STATUT: Readonly<Record<CouleurStatut, string>> = {
  vert: '#15803D',
  orange: '#B45309',
  rouge: '#DC2626',
  gris: '#6B7280',
  bleu: '#2563EB',
};

// Tested in this order: "Versement partiel" is green, not orange.
const MOTS_COULEUR: ReadonlyArray<readonly [CouleurStatut, readonly string[]]> = [
  ['vert', ['pay', 'valid', 'term', 'actif', 'service', 'confirm', 'conform', 'vers']],
  [
    'orange',
    ['attent', 'cours', 'bas', 'planif', 'garage', 'répar', 'repar', 'partiel', 'acquis', 'déclar', 'declar', 'suivi'],
  ],
  ['rouge', ['annul', 'rejet', 'retard', 'suspend', 'impay']],
  ['gris', ['archiv', 'clos', 'clôtur']],
];

export function couleurStatut(statut: string): CouleurStatut {
  const texte = statut.toLowerCase();
  return MOTS_COULEUR.find(([, mots]) => contientUn(texte, mots))?.[0] ?? 'bleu';
}

const FORMES_COURTES: ReadonlyArray<readonly [RegExp, string]> = [
  [/conforme|en\s+r[èe]gle/i, 'Conforme'],
  [/acquisition/i, 'Acquisition'],
  [/partiel/i, 'Partiel'],
  [/r[ée]paration|garage|immobilis|maintenance/i, 'Réparation'],
  [/d[ée]clar[ée]|signal[ée]/i, 'Déclaré'],
  [/vers[ée]e|contribution\s+vers/i, 'Versée'],
  [/vers[ée]|encaiss[ée]|sold[ée]/i, 'Versé'],
  [/clos|cl[ôo]tur[ée]|archiv[ée]|r[ée]solu|termin[ée]/i, 'Clos'],
  [/en\s+service|actif|active|exploitation/i, 'Actif'],
  [/attente|[àa]\s+valider|[àa]\s+pr[ée]voir/i, 'En attente'],
  [/en\s+cours|suivi/i, 'En cours'],
  [/retard|impay[ée]|arri[ée]r[ée]|[ée]chu/i, 'Retard'],
  [/annul[ée]|rejet[ée]|suspendu|r[ée]sili[ée]/i, 'Annulé'],
  [/pay[ée]|r[ée]gl[ée]/i, 'Payé'],
  [/valid[ée]|confirm[ée]|approuv[ée]/i, 'Validé'],
];

// Lengths in characters as the eye counts them, not UTF-16 units.
const longueur = (texte: string) => [...texte].length;

/** The status of a phone badge: a known family's word, else the text or its first word when short enough. */
export function statutCourt(statut: string): string {
  const texte = statut.trim();
  if (texte === '') return '—';
  const minuscules = texte.toLowerCase();
  const connu = FORMES_COURTES.find(([motif]) => motif.test(minuscules));
  if (connu) return connu[1];
  if (longueur(texte) <= 12) return texte;
  const premier = texte.split(/[\s\-–—/]+/)[0];
  return longueur(premier) >= 4 && longueur(premier) <= 12 ? premier : texte;
}

// ---------------------------------------------------------------------------
// Phone columns

const ENTETES_COURTS: ReadonlyArray<readonly [RegExp, string]> = [
  [/^statut/i, 'Statut'],
  [/^immatriculation/i, 'Véhicule'],
  [/^(?:num[ée]ro|n°|r[ée]f[ée]rence|r[ée]f\.)/i, 'Réf.'],
  [/^cat[ée]gorie/i, 'Cat.'],
  [/^conducteur/i, 'Conducteur'],
  [/^date/i, 'Date'],
  [/^montant\s+r[ée]ellement\s+vers[ée]|^vers[ée]/i, 'Versé'],
  [/^montant\s+attendu|^attendu/i, 'Attendu'],
  [/^reste\s+[àa]\s+verser|arri[ée]r/i, 'Arriéré'],
  [/^solde/i, 'Solde'],
  [/^co[ûu]t\s+total|^co[ûu]t/i, 'Coût'],
  [/^montant|^total/i, 'Montant'],
  [/^prix|^valeur/i, 'Prix'],
];

/** A heading that fits a third of a phone's width. */
export function enteteCourte(champ: DefinitionChamp): string {
  const texte = champ.libelle.replace(/\s*\([^)]*\)/g, '').trim();
  if (champ.type === 'statut') return 'Statut';
  const connu = ENTETES_COURTS.find(([motif]) => motif.test(texte));
  if (connu) return connu[1];
  if (longueur(texte) <= 12) return texte;
  const premier = texte.split(/\s+/)[0];
  return longueur(premier) >= 3 && longueur(premier) <= 12 ? premier : texte;
}

export interface ColonneTelephone {
  cle: string;
  entete: string;
  type: TypeChamp;
  alignement: AlignementHorizontal;
  estMontant: boolean;
}

function colonneTelephone(champ: DefinitionChamp): ColonneTelephone {
  const estMontant = estChampMontant(champ.cle, champ.type);
  const alignement: AlignementHorizontal =
    estMontant || champ.type === 'entier' ? 'right' : champ.type === 'statut' || champ.type === 'date' ? 'center' : 'left';
  return { cle: champ.cle, entete: enteteCourte(champ), type: champ.type, alignement, estMontant };
}

/**
 * The three columns of the narrow table: the first list column, then the
 * amount (when there is one) and the status, so that a phone still shows
 * what a record is, what it is worth and where it stands.
 */
export function colonnesTelephone(module: DefinitionModule): ColonneTelephone[] {
  const source = module.colonnes.length > 0 ? module.colonnes : module.champs.slice(0, 3).map((c) => c.cle);
  const champs = source.map((cle) => champDe(module, cle)).filter((c): c is DefinitionChamp => c !== undefined);
  const [premier, ...suivants] = champs;
  if (!premier) return [];
  // A status in the first column is already shown there.
  const statut = suivants.find((c) => c.type === 'statut');
  const montant = suivants.find((c) => estChampMontant(c.cle, c.type));
  const places = statut ? 2 : 3;
  const pris = [premier];
  for (const champ of suivants) {
    if (pris.length >= places) break;
    if (champ !== statut && champ !== montant) pris.push(champ);
  }
  if (montant) {
    if (pris.length < places) pris.push(montant);
    else pris[pris.length - 1] = montant;
  }
  if (statut) pris.push(statut);
  return pris.map(colonneTelephone);
}

export interface TotalTelephone {
  /** The sum rounded to hundredths. */
  total: number;
  /** The money format of the sum. */
  texte: string;
}

/**
 * By amount column key, the sum over the working list of the values that read
 * as numbers; null when the table has no totals row.
 */
export function totauxTelephone(
  module: DefinitionModule,
  colonnes: readonly ColonneTelephone[],
  enregistrements: readonly ValeursFiche[],
  devise?: string,
): Record<string, TotalTelephone> | null {
  const montants = colonnes.filter((c) => c.estMontant);
  if (enregistrements.length === 0 || montants.length === 0) return null;
  return Object.fromEntries(
    montants.map(({ cle }) => {
      const total = Math.round(totalColonne(module, cle, enregistrements) * 100) / 100;
      return [cle, { total, texte: formaterMontant(total, devise) }];
    }),
  );
}

/** First cell of the totals row. */
export const libelleTotalTelephone = (nombre: number): string => `Total (${nombre})`;
