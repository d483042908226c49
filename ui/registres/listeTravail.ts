// The module screen's working list and the names it gives records: status
// filter, accent-insensitive search over every value, stable sort by amount,
// number, date or French text, key figures, labels and references.
import { evaluerIndicateurs, type ResultatIndicateur } from '../../core/catalogue';
import type { DefinitionChamp, DefinitionModule } from '../../core/catalogueTypes';
import { cleTriDate } from '../../core/dates';
import { estChampMontant } from '../../core/fields';
import { nombreOuZero, texteStocke } from '../../core/formatage';
import type { FicheModule } from '../hote/donnees';

export const tousLesStatuts = 'TOUS';

export type Sens = 'asc' | 'desc';

export interface ControlesListe {
  recherche: string;
  statut: string;
  colonne: string | null;
  sens: Sens;
}

export function normaliser(texte: string): string {
  return texte.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().trim();
}

// Each record's search text is made once: a saved record comes back from the
// host as a new object, so a record's text never goes stale.
const textesRecherche = new WeakMap<FicheModule, string>();

export function texteRecherche(fiche: FicheModule): string {
  let texte = textesRecherche.get(fiche);
  if (texte === undefined) {
    texte = normaliser(Object.values(fiche).map(texteStocke).join(' '));
    textesRecherche.set(fiche, texte);
  }
  return texte;
}

const collation = new Intl.Collator('fr');
const FORME_CLE_DATE = /^\d{4}-\d{2}-\d{2}$/;

type Cle = number | string;

function cleDeTri(champ: DefinitionChamp | undefined, cle: string): (fiche: FicheModule) => Cle {
  if (champ && (champ.type === 'entier' || estChampMontant(champ.cle, champ.type))) return (f) => nombreOuZero(f[cle]);
  if (champ?.type === 'date') return (f) => cleTriDate(texteStocke(f[cle]));
  return (f) => texteStocke(f[cle]);
}

/**
 * The records in the list's sort order (their load order without a sort
 * column). Each record's key is computed once per sort, and equal records
 * keep their load order. Two dates read as "AAAA-MM-JJ" compare as plain
 * text, which orders them as the collation would, only faster.
 */
export function listeTriee(module: DefinitionModule, fiches: readonly FicheModule[], colonne: string | null, sens: Sens): readonly FicheModule[] {
  if (!colonne) return fiches;
  const cle = cleDeTri(module.champs.find((ch) => ch.cle === colonne), colonne);
  const cles = fiches.map(cle);
  const dates = cles.map((c) => typeof c === 'string' && FORME_CLE_DATE.test(c));
  const comparer = (a: number, b: number): number => {
    const x = cles[a];
    const y = cles[b];
    if (typeof x === 'number' && typeof y === 'number') return x - y;
    if (dates[a] && dates[b]) return x < y ? -1 : x > y ? 1 : 0;
    return collation.compare(String(x), String(y));
  };
  const signe = sens === 'asc' ? 1 : -1;
  const ordre = fiches.map((_, i) => i);
  ordre.sort((a, b) => signe * comparer(a, b) || a - b);
  return ordre.map((i) => fiches[i]);
}

function comparerCles(x: Cle, y: Cle): number {
  if (typeof x === 'number' && typeof y === 'number') return x - y;
  if (typeof x === 'string' && typeof y === 'string' && FORME_CLE_DATE.test(x) && FORME_CLE_DATE.test(y)) {
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return collation.compare(String(x), String(y));
}

/**
 * `listeTriee(module, fiches, colonne, sens)` when `avant` is that list for `anciennes` and
 * only a few records changed (another device's saves): the others keep their places, the
 * changed and new ones are put in at theirs. The same list as sorting again, without
 * sorting thousands of records for a few; sorted again when many changed or when the
 * records kept moved relative to each other.
 */
export function listeRetriee(
  module: DefinitionModule, anciennes: readonly FicheModule[], avant: readonly FicheModule[], fiches: readonly FicheModule[],
  colonne: string | null, sens: Sens,
): readonly FicheModule[] {
  if (!colonne) return fiches;
  const modification = modifications.get(fiches);
  if (modification?.avant === anciennes) return retrieeParModification(module, avant, fiches, modification, colonne, sens);
  const connues = new Set(anciennes);
  const nouvelles = fiches.filter((f) => !connues.has(f));
  if (nouvelles.length > 200) return listeTriee(module, fiches, colonne, sens);
  const position = new Map(fiches.map((f, i) => [f, i]));
  // Equal keys follow the load order: the records kept must still be in theirs.
  let precedente = -1;
  for (const fiche of anciennes) {
    const p = position.get(fiche);
    if (p === undefined) continue;
    if (p < precedente) return listeTriee(module, fiches, colonne, sens);
    precedente = p;
  }
  const gardees = avant.filter((f) => position.has(f));
  if (nouvelles.length === 0) return gardees.length === avant.length ? avant : gardees;
  return avecInserees([...gardees], nouvelles, module, colonne, sens, (f) => position.get(f) ?? 0);
}

// `triees` (taken over) with each of `nouvelles` put in at its place in the sort; equal keys
// follow `position`, the records' load order.
function avecInserees(
  triees: FicheModule[], nouvelles: readonly FicheModule[], module: DefinitionModule, colonne: string, sens: Sens,
  position: (f: FicheModule) => number,
): FicheModule[] {
  const cle = cleDeTri(module.champs.find((ch) => ch.cle === colonne), colonne);
  const signe = sens === 'asc' ? 1 : -1;
  const comparer = (a: FicheModule, b: FicheModule) => signe * comparerCles(cle(a), cle(b)) || position(a) - position(b);
  for (const fiche of nouvelles) {
    let bas = 0;
    let haut = triees.length;
    while (bas < haut) {
      const milieu = (bas + haut) >> 1;
      if (comparer(triees[milieu], fiche) < 0) bas = milieu + 1;
      else haut = milieu;
    }
    triees.splice(bas, 0, fiche);
  }
  return triees;
}

// The sorted list with the records a modification took out removed and those it stored put in at
// their places; equal keys follow the order of `fiches`, as in a whole sort.
function retrieeParModification(
  module: DefinitionModule, avant: readonly FicheModule[], fiches: readonly FicheModule[], m: Modification, colonne: string, sens: Sens,
): readonly FicheModule[] {
  const resultat = [...avant];
  for (const ancienne of m.retirees) {
    const place = resultat.indexOf(ancienne);
    if (place >= 0) resultat.splice(place, 1);
  }
  // Only records with equal keys need their load order: looked up then, once each.
  const positions = new Map<FicheModule, number>();
  const position = (f: FicheModule) => {
    let p = positions.get(f);
    if (p === undefined) positions.set(f, (p = fiches.indexOf(f)));
    return p;
  };
  return avecInserees(resultat, m.ajoutees, module, colonne, sens, position);
}

/** The sorted records that pass the status filter and the search; their order is kept. */
export function filtrerListe(triees: readonly FicheModule[], statut: string, recherche: string): FicheModule[] {
  const cherche = normaliser(recherche);
  if (statut === tousLesStatuts && !cherche) return [...triees];
  return triees.filter((f) => (statut === tousLesStatuts || texteStocke(f.statut) === statut)
    && (!cherche || texteRecherche(f).includes(cherche)));
}

export function listeDeTravail(module: DefinitionModule, fiches: readonly FicheModule[], c: ControlesListe): FicheModule[] {
  return filtrerListe(listeTriee(module, fiches, c.colonne, c.sens), c.statut, c.recherche);
}

// Newest change first, as loaded.
export function trierParModification(fiches: FicheModule[]): FicheModule[] {
  return [...fiches].sort((a, b) => (a.modifie_le < b.modifie_le ? 1 : a.modifie_le > b.modifie_le ? -1 : 0));
}

/**
 * How a list of loaded records was made from the one before when only a few records changed:
 * the sorted list then moves those records only. Kept beside the new list, so that the
 * screen's sort, which sees only the two lists, finds it.
 */
interface Modification {
  avant: readonly FicheModule[];
  retirees: readonly FicheModule[];
  ajoutees: readonly FicheModule[];
}
const modifications = new WeakMap<readonly FicheModule[], Modification>();
// The loaded records by identifier, made once for a list and handed on to the next one, so that
// a few changes do not read every record's fields (slow on records of many shapes).
const parIdentifiant = new WeakMap<readonly FicheModule[], Map<string, FicheModule>>();
const MODIFICATION_LOCALE_MAXIMALE = 64;

function carteDesFiches(fiches: readonly FicheModule[]): Map<string, FicheModule> {
  let carte = parIdentifiant.get(fiches);
  if (!carte) {
    carte = new Map(fiches.map((f) => [f.id, f]));
    parIdentifiant.set(fiches, carte);
  }
  return carte;
}

/**
 * The loaded records without those of `retirer`, and with `enregistrees` (newest first) each in
 * place of its former version. The loaded ones are newest first already: each stored record goes
 * before the first kept one that is not newer, as merging the two lists would put it.
 */
function avecModifications(
  fiches: readonly FicheModule[], retirer: Iterable<string>, enregistrees: readonly FicheModule[],
): FicheModule[] {
  const nouvelles = trierParModification([...enregistrees]);
  const ids = new Set(retirer);
  for (const f of nouvelles) ids.add(f.id);
  if (ids.size + nouvelles.length > MODIFICATION_LOCALE_MAXIMALE) return fusionnees(fiches.filter((f) => !ids.has(f.id)), nouvelles);
  const carte = carteDesFiches(fiches);
  const gardees = [...fiches];
  const retirees: FicheModule[] = [];
  for (const id of ids) {
    const ancienne = carte.get(id);
    if (!ancienne) continue;
    gardees.splice(gardees.indexOf(ancienne), 1);
    retirees.push(ancienne);
    carte.delete(id);
  }
  const places: number[] = [];
  let j = 0;
  for (const f of nouvelles) {
    while (j < gardees.length && !(f.modifie_le >= gardees[j].modifie_le)) j += 1;
    places.push(j);
  }
  const resultat = gardees;
  for (let k = nouvelles.length - 1; k >= 0; k -= 1) {
    resultat.splice(places[k], 0, nouvelles[k]);
    carte.set(nouvelles[k].id, nouvelles[k]);
  }
  parIdentifiant.delete(fiches);
  parIdentifiant.set(resultat, carte);
  modifications.set(resultat, { avant: fiches, retirees, ajoutees: nouvelles });
  return resultat;
}

function fusionnees(gardees: readonly FicheModule[], nouvelles: readonly FicheModule[]): FicheModule[] {
  const resultat: FicheModule[] = [];
  let i = 0;
  let j = 0;
  while (i < nouvelles.length && j < gardees.length) {
    resultat.push(nouvelles[i].modifie_le >= gardees[j].modifie_le ? nouvelles[i++] : gardees[j++]);
  }
  return resultat.concat(nouvelles.slice(i), gardees.slice(j));
}

/** The loaded records once these were stored: each takes the place of its former version, newest first. */
export function avecFichesEnregistrees(fiches: readonly FicheModule[], enregistrees: readonly FicheModule[]): FicheModule[] {
  return avecModifications(fiches, [], enregistrees);
}

export function sansFiches(fiches: readonly FicheModule[], ids: ReadonlySet<string>): FicheModule[] {
  return avecModifications(fiches, ids, []);
}

/** Another device's change as the screens are told it: an upsert with its stored record, or a deletion. */
export interface ChangementDistant {
  type: 'upsert' | 'delete';
  id: string;
  record?: FicheModule;
}

/** Whether each change says what it did; otherwise the table is read again. */
export const changementsComplets = (changements: readonly ChangementDistant[]): boolean =>
  changements.every((c) => c.id && (c.type === 'delete' || c.record));

/**
 * The loaded records once another device's complete changes, in order, are taken in: each
 * changed row only. A record that moved out of the list shown (training or not) leaves it.
 */
export function avecChangementsDistants(
  fiches: readonly FicheModule[], changements: readonly ChangementDistant[], formation: boolean,
): FicheModule[] {
  const derniers = new Map<string, ChangementDistant>();
  for (const c of changements) {
    derniers.delete(c.id);
    derniers.set(c.id, c);
  }
  const gardees: FicheModule[] = [];
  const retirees = new Set<string>();
  for (const c of derniers.values()) {
    if (c.type === 'upsert' && c.record && (c.record.est_formation === true) === formation) gardees.push(c.record);
    else retirees.add(c.id);
  }
  return avecModifications(fiches, retirees, gardees);
}

export function cliquerEntete(c: ControlesListe, colonne: string): ControlesListe {
  if (c.colonne === colonne) return { ...c, sens: c.sens === 'asc' ? 'desc' : 'asc' };
  return { ...c, colonne, sens: 'asc' };
}

export function toutesExemples(liste: readonly FicheModule[]): boolean {
  return liste.length > 0 && liste.every((f) => f.est_exemple === true);
}

// Samples only count when nothing else is there to count.
export function indicateursListe(module: DefinitionModule, liste: readonly FicheModule[]): ResultatIndicateur[] {
  const reelles = liste.filter((f) => f.est_exemple !== true);
  return evaluerIndicateurs(module, toutesExemples(liste) ? liste : reelles);
}

export function compteurListe(liste: readonly FicheModule[], peutEcrire: boolean): string {
  const mot = liste.length <= 1 ? 'élément' : 'éléments';
  return `${liste.length} ${mot}${toutesExemples(liste) ? ' (exemples)' : ''}${peutEcrire ? '' : ' · Lecture seule'}`;
}

const clesLibelle = [
  'numero_evenement', 'numero_contrat', 'reference_versement', 'reference_dossier', 'immatriculation', 'nom_complet',
  'designation', 'libelle', 'numero_dossier', 'code_client', 'code_produit', 'reference_article', 'numero',
];

const nonVide = (v: unknown) => texteStocke(v).trim() !== '';

export function libelleFiche(module: DefinitionModule, fiche: FicheModule): string {
  for (const cle of clesLibelle) if (nonVide(fiche[cle])) return texteStocke(fiche[cle]);
  const champ = module.champs.find((c) => /^(numero|reference|code)/.test(c.cle) && nonVide(fiche[c.cle]));
  return champ ? texteStocke(fiche[champ.cle]) : fiche.id;
}

export function referenceFiche(module: DefinitionModule, fiche: FicheModule): string {
  const valeur = fiche[module.colonnes[0]];
  return nonVide(valeur) ? texteStocke(valeur) : texteStocke(fiche.id).slice(0, 8);
}

// "Tout sélectionner" is ticked when the selection is as large as the working list.
export function toutSelectionne(selection: ReadonlySet<string>, liste: readonly FicheModule[]): boolean {
  return liste.length > 0 && selection.size === liste.length;
}

export function basculerTout(selection: ReadonlySet<string>, liste: readonly FicheModule[]): Set<string> {
  return selection.size === liste.length ? new Set() : new Set(liste.map((f) => f.id));
}

export function basculerSelection(selection: ReadonlySet<string>, id: string): Set<string> {
  const suivante = new Set(selection);
  if (suivante.has(id)) suivante.delete(id);
  else suivante.add(id);
  return suivante;
}

// Sheet entries: a textarea or a value longer than 26 characters takes the
// whole line; the others pair up, and one left alone takes the whole line.
export function lignesFiche(entrees: { cle: string; pleine: boolean }[]): string[][] {
  const lignes: string[][] = [];
  let enAttente: string | null = null;
  for (const e of entrees) {
    if (e.pleine) {
      if (enAttente) lignes.push([enAttente]);
      enAttente = null;
      lignes.push([e.cle]);
    } else if (enAttente) {
      lignes.push([enAttente, e.cle]);
      enAttente = null;
    } else {
      enAttente = e.cle;
    }
  }
  if (enAttente) lignes.push([enAttente]);
  return lignes;
}

/**
 * Makes the search texts of the loaded records a slice at a time, from the
 * frame after the list is drawn and between frames, so that the first
 * keystroke finds them ready without delaying the list's first drawing.
 * Returns the stop.
 */
export function preparerRecherche(fiches: readonly FicheModule[], tranche = 500): () => void {
  let position = 0;
  let minuterie: ReturnType<typeof setTimeout> | undefined;
  let arrete = false;
  const avancer = () => {
    const fin = Math.min(fiches.length, position + tranche);
    for (; position < fin; position += 1) texteRecherche(fiches[position]);
    if (position < fiches.length && !arrete) minuterie = setTimeout(avancer, 0);
  };
  const image = typeof requestAnimationFrame === 'function'
    ? requestAnimationFrame(() => {
      if (!arrete) minuterie = setTimeout(avancer, 0);
    })
    : undefined;
  if (image === undefined) minuterie = setTimeout(avancer, 0);
  return () => {
    arrete = true;
    if (image !== undefined) cancelAnimationFrame(image);
    clearTimeout(minuterie);
  };
}
