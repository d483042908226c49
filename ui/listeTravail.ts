// The module screen's working list and the names it gives records: status
// filter, accent-insensitive search over every value, stable sort by amount,
// number, date or French text, key figures, labels and references.
import { evaluerIndicateurs, type ResultatIndicateur } from '../core/catalogue';
import type { DefinitionChamp, DefinitionModule } from '../core/catalogueTypes';
import { cleTriDate } from '../core/dates';
import { estChampMontant } from '../core/fields';
import { nombreOuZero } from '../core/formatage';
import type { FicheModule } from './donnees';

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

function texteDeFiche(fiche: FicheModule): string {
  return normaliser(Object.values(fiche).map((v) => (v === undefined || v === null ? '' : String(v))).join(' '));
}

const collation = new Intl.Collator('fr');

function comparateur(champ: DefinitionChamp | undefined, cle: string): (a: FicheModule, b: FicheModule) => number {
  if (champ && (champ.type === 'entier' || estChampMontant(champ.cle, champ.type))) {
    return (a, b) => nombreOuZero(a[cle]) - nombreOuZero(b[cle]);
  }
  if (champ?.type === 'date') {
    return (a, b) => collation.compare(cleTriDate(String(a[cle] ?? '')), cleTriDate(String(b[cle] ?? '')));
  }
  return (a, b) => collation.compare(String(a[cle] ?? ''), String(b[cle] ?? ''));
}

export function listeDeTravail(module: DefinitionModule, fiches: readonly FicheModule[], c: ControlesListe): FicheModule[] {
  let liste = c.statut === tousLesStatuts ? [...fiches] : fiches.filter((f) => String(f.statut ?? '') === c.statut);
  const recherche = normaliser(c.recherche);
  if (recherche) liste = liste.filter((f) => texteDeFiche(f).includes(recherche));
  if (c.colonne) {
    const comparer = comparateur(module.champs.find((ch) => ch.cle === c.colonne), c.colonne);
    const signe = c.sens === 'asc' ? 1 : -1;
    // Array.prototype.sort is stable: equal records keep their load order.
    liste.sort((a, b) => signe * comparer(a, b));
  }
  return liste;
}

// Newest change first, as loaded.
export function trierParModification(fiches: FicheModule[]): FicheModule[] {
  return [...fiches].sort((a, b) => (a.modifie_le < b.modifie_le ? 1 : a.modifie_le > b.modifie_le ? -1 : 0));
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

const nonVide = (v: unknown) => v !== undefined && v !== null && String(v).trim() !== '';

export function libelleFiche(module: DefinitionModule, fiche: FicheModule): string {
  for (const cle of clesLibelle) if (nonVide(fiche[cle])) return String(fiche[cle]);
  const champ = module.champs.find((c) => /^(numero|reference|code)/.test(c.cle) && nonVide(fiche[c.cle]));
  return champ ? String(fiche[champ.cle]) : fiche.id;
}

export function referenceFiche(module: DefinitionModule, fiche: FicheModule): string {
  const valeur = fiche[module.colonnes[0]];
  return nonVide(valeur) ? String(valeur) : fiche.id.slice(0, 8);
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
