// The five record modules, read from core/catalogue.json (the host reads the
// same file), and the named computations the generic screens apply to them:
// initial values, computed fields and indicators. Every function here is pure;
// the clock is passed in. Nothing in this file knows a particular module.

import donnees from './catalogue.json';
import type {
  Catalogue, DefinitionChamp, DefinitionIndicateur, DefinitionModule, Formule,
} from './catalogueTypes';
import { nombreOuZero, texteStocke } from './formatage';

// The JSON is typed by inference, with plain strings where the types have
// unions; catalogue.test.ts checks the file against the shape the host reads.
const catalogue = donnees as Catalogue;

/** The modules in catalogue order: menus, examples, tables in every payload. */
export const modules: readonly DefinitionModule[] = catalogue.modules;

export function moduleParId(id: string): DefinitionModule | undefined {
  return modules.find((m) => m.id === id);
}

export function moduleParTable(table: string): DefinitionModule | undefined {
  return modules.find((m) => m.table === table);
}

export function tablesModules(): string[] {
  return modules.map((m) => m.table);
}

/** Values of one record by field key, as stored or as typed in the form. */
export type ValeursFiche = Readonly<Record<string, unknown>>;

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

/**
 * Initial value of a field that has an `auto` generator ('' for one that has none).
 * reference: PREFIXE-AAAA-NNNN, the local year and the last four digits of the
 * millisecond clock. References are not unique (clocks ending in the same four
 * digits give the same one) and the user may overwrite them;
 * aujourdhui: the local date as JJ/MM/AAAA.
 */
export function genererValeurAuto(champ: DefinitionChamp, maintenant: Date): string {
  const auto = champ.auto;
  if (!auto) return '';
  const annee = String(maintenant.getFullYear()).padStart(4, '0');
  if (auto.generateur === 'reference') {
    const quatreChiffres = String(((maintenant.getTime() % 10000) + 10000) % 10000).padStart(4, '0');
    return `${auto.prefixe}-${annee}-${quatreChiffres}`;
  }
  return `${deuxChiffres(maintenant.getDate())}/${deuxChiffres(maintenant.getMonth() + 1)}/${annee}`;
}


const calculs: Record<NonNullable<DefinitionChamp['calcule']>, (valeurs: ValeursFiche) => number> = {
  // What is still due; an overpayment leaves nothing due rather than a negative balance.
  solde: (v) => Math.max(0, nombreOuZero(v.montant_attendu) - nombreOuZero(v.montant_verse)),
};

/** A copy of the values with every computed field of the module set from the others. */
export function appliquerChampsCalcules<V extends ValeursFiche>(module: DefinitionModule, valeurs: V): V {
  const resultat: Record<string, unknown> = { ...valeurs };
  for (const champ of module.champs) {
    if (champ.calcule) resultat[champ.cle] = calculs[champ.calcule](valeurs);
  }
  return resultat as V;
}

export interface ResultatIndicateur {
  libelle: string;
  valeur: number;
  estMontant: boolean;
}

// Such records can arrive by CSV import or from another device; they stay
// listed and counted, but their money must not reach any total.
const STATUT_ANNULE = 'Annulée';

const estEntree = (fiche: ValeursFiche, champSens: string) =>
  texteStocke(fiche[champSens]).toLowerCase().includes('entr');

/** The field telling the direction of an amount that the module's key figures sum by direction, or null. */
function champSensDuMontant(module: DefinitionModule, cle: string): string | null {
  for (const { formule } of module.indicateurs) {
    if (formule.type === 'sommeSens' && formule.champ === cle) return formule.champSens;
  }
  return null;
}

/**
 * The total of an amount column over the records. A column that the key
 * figures sum by direction (treasury movements) counts incoming values in and
 * outgoing ones out, by the same rule as those figures, so that its total is
 * the net balance; receipts and spending are never added together.
 */
export function totalColonne(module: DefinitionModule, cle: string, fiches: readonly ValeursFiche[]): number {
  const champSens = champSensDuMontant(module, cle);
  return fiches.reduce((total, f) => {
    const valeur = nombreOuZero(f[cle]);
    return champSens === null || estEntree(f, champSens) ? total + valeur : total - valeur;
  }, 0);
}

function evaluerFormule(formule: Formule, fiches: readonly ValeursFiche[]): number {
  const retenues = () => fiches.filter((f) => f.statut !== STATUT_ANNULE);
  const somme = (liste: readonly ValeursFiche[], champ: string) =>
    liste.reduce((total, f) => total + nombreOuZero(f[champ]), 0);
  switch (formule.type) {
    case 'somme':
      return somme(retenues(), formule.champ);
    case 'compte':
      return fiches.length;
    case 'compteStatut':
      return fiches.filter((f) => f.statut === formule.statut).length;
    case 'sommeSens': {
      // One pass: a treasury of years holds tens of thousands of movements.
      let entrees = 0;
      let sorties = 0;
      for (const f of fiches) {
        if (f.statut === STATUT_ANNULE) continue;
        if (estEntree(f, formule.champSens)) entrees += nombreOuZero(f[formule.champ]);
        else sorties += nombreOuZero(f[formule.champ]);
      }
      if (formule.sens === 'entree') return entrees;
      if (formule.sens === 'sortie') return sorties;
      return entrees - sorties;
    }
  }
}

/**
 * The module's key figures over the records passed (the caller chooses them:
 * filtered list, whole table). Computed fields are read as stored.
 */
export function evaluerIndicateurs(module: DefinitionModule, fiches: readonly ValeursFiche[]): ResultatIndicateur[] {
  return module.indicateurs.map((indicateur: DefinitionIndicateur) => ({
    libelle: indicateur.libelle,
    valeur: evaluerFormule(indicateur.formule, fiches),
    estMontant: indicateur.estMontant,
  }));
}
