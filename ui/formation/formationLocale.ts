// Training on a collaborator's phone: its practice records and its marks stay in
// the browser's own storage, as the owner's are kept in its database. Practice
// records never reach the master device (its tables hold the team's real work),
// and the page marks the evaluations itself, so that training works offline.
import { modules } from '../../core/catalogue';
import type { FicheModule, ResultatFormation } from '../hote/donnees';
import { corrigerResultat, type Correction } from './formation';

export const cleFichesFormation = 'zumrel-formation-fiches';
export const cleResultatsFormation = 'zumrel-formation-resultats';

export const messageStockageIndisponible =
  "Le stockage de ce navigateur est indisponible ou plein : l'entraînement n'a pas pu être enregistré.";

type Stockage = Pick<Storage, 'getItem' | 'setItem'>;

function lire<T>(stockage: Stockage | null, cle: string, parDefaut: T): T {
  try {
    const texte = stockage?.getItem(cle);
    if (!texte) return parDefaut;
    const lu: unknown = JSON.parse(texte);
    return lu && typeof lu === 'object' ? (lu as T) : parDefaut;
  } catch {
    return parDefaut;
  }
}

// Unlike the offline queue, nothing stays in memory alone: a write that fails says so.
function ecrire(stockage: Stockage | null, cle: string, valeur: unknown): void {
  try {
    if (!stockage) throw new Error('absent');
    stockage.setItem(cle, JSON.stringify(valeur));
  } catch {
    throw new Error(messageStockageIndisponible);
  }
}

const fichesParTable = (stockage: Stockage | null): Record<string, FicheModule[]> =>
  lire<Record<string, FicheModule[]>>(stockage, cleFichesFormation, {});

export function lireFichesFormation(stockage: Stockage | null, table: string): FicheModule[] {
  const fiches = fichesParTable(stockage)[table];
  return Array.isArray(fiches) ? fiches : [];
}

/** A practice record written as the owner's database writes one, flagged as training. */
export function enregistrerFicheFormation(
  stockage: Stockage | null, table: string, valeurs: Record<string, unknown>, id: string, opUuid: string, maintenant: Date,
): FicheModule {
  const toutes = fichesParTable(stockage);
  const fiches = Array.isArray(toutes[table]) ? toutes[table] : [];
  const avant = fiches.find((f) => f.id === id);
  const instant = maintenant.toISOString();
  const fiche = {
    ...(avant ?? {}),
    ...valeurs,
    id,
    op_uuid: opUuid,
    version_enregistrement: (avant?.version_enregistrement ?? 0) + 1,
    cree_le: avant?.cree_le ?? instant,
    modifie_le: instant,
    est_exemple: false,
    est_formation: true,
  } as FicheModule;
  ecrire(stockage, cleFichesFormation, { ...toutes, [table]: [...fiches.filter((f) => f.id !== id), fiche] });
  return fiche;
}

/** Removes the practice records among `ids`; returns the identifiers that were not practice records. */
export function supprimerFichesFormation(stockage: Stockage | null, table: string, ids: readonly string[]): string[] {
  const toutes = fichesParTable(stockage);
  const fiches = Array.isArray(toutes[table]) ? toutes[table] : [];
  const locales = new Set(fiches.map((f) => f.id));
  const restantes = ids.filter((id) => !locales.has(id));
  if (restantes.length < ids.length) {
    const retirees = new Set(ids);
    ecrire(stockage, cleFichesFormation, { ...toutes, [table]: fiches.filter((f) => !retirees.has(f.id)) });
  }
  return restantes;
}

const resultatsStockes = (stockage: Stockage | null): ResultatFormation[] => {
  const lus = lire<unknown>(stockage, cleResultatsFormation, []);
  return Array.isArray(lus) ? (lus as ResultatFormation[]) : [];
};

export const lireResultatsLocaux = (stockage: Stockage | null, apprenant: string): ResultatFormation[] =>
  resultatsStockes(stockage).filter((r) => r.apprenant_id === apprenant);

/** Marks five answers and keeps the result on this device. */
export function corrigerLocalement(
  stockage: Stockage | null, apprenant: string, moduleId: string, reponses: readonly unknown[], aujourdhui: string, instantMs: number,
): Correction {
  const module = modules.find((m) => m.id === moduleId);
  if (!module) throw new Error(`Module inconnu : ${moduleId}.`);
  const tous = resultatsStockes(stockage);
  const id = `${apprenant}::${moduleId}`;
  const correction = corrigerResultat(module, reponses, tous.find((r) => r.id === id), apprenant, aujourdhui, instantMs);
  ecrire(stockage, cleResultatsFormation, [...tous.filter((r) => r.id !== id), correction.resultat]);
  return correction;
}
