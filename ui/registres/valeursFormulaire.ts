// The record form's values: defaults and generated values, the module's draft, the values of an
// edit, the checks before saving and what is written. Pure, but for the draft's storage.
import { appliquerChampsCalcules, genererValeurAuto } from '../../core/catalogue';
import type { DefinitionModule, ValeurChamp } from '../../core/catalogueTypes';
import { aujourdhui } from '../../core/dates';
import { validerValeurs } from '../../core/fields';
import { texteStocke } from '../../core/formatage';
import type { StockageBrouillon } from '../../security/reglesAssistant';
import type { FicheModule } from '../hote/donnees';

export type ValeursFormulaire = Record<string, unknown>;

/** The draft's storage key: operational and training entries never mix. */
export function cleBrouillon(moduleId: string, formation: boolean): string {
  return `zumrel-draft-${moduleId}-${formation ? 'form' : 'op'}`;
}

/**
 * A draft as stored, reduced to the module's fields holding text or a
 * number. Missing, malformed or foreign content counts as an empty draft, so
 * a damaged entry never blocks a new record (nor smuggles an `id` in).
 */
export function lireBrouillon(module: DefinitionModule, texte: string | null): Record<string, ValeurChamp> {
  if (texte === null) return {};
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return {};
  }
  if (!brut || typeof brut !== 'object' || Array.isArray(brut)) return {};
  const draft = brut as Record<string, unknown>;
  const valeurs: Record<string, ValeurChamp> = {};
  for (const champ of module.champs) {
    const v = draft[champ.cle];
    if (typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v))) valeurs[champ.cle] = v;
  }
  return valeurs;
}

/** Defaults of a new record, field by field in catalogue order. */
export function valeursParDefaut(module: DefinitionModule, maintenant: Date): Record<string, ValeurChamp> {
  const valeurs: Record<string, ValeurChamp> = {};
  for (const champ of module.champs) {
    if (champ.auto) valeurs[champ.cle] = genererValeurAuto(champ, maintenant);
    else if (champ.type === 'date') valeurs[champ.cle] = aujourdhui(maintenant);
    else if ((champ.type === 'select' || champ.type === 'statut') && (champ.options?.length ?? 0) > 0) {
      valeurs[champ.cle] = champ.options![0];
    } else valeurs[champ.cle] = '';
  }
  return valeurs;
}

/** A new record's values: the draft, with the defaults where it holds nothing. */
export function valeursNouvelleFiche(
  module: DefinitionModule,
  brouillon: Record<string, ValeurChamp>,
  maintenant: Date,
): ValeursFormulaire {
  const defauts = valeursParDefaut(module, maintenant);
  const valeurs: ValeursFormulaire = {};
  for (const champ of module.champs) {
    const v = brouillon[champ.cle];
    valeurs[champ.cle] = v === undefined || v === '' ? defauts[champ.cle] : v;
  }
  return valeurs;
}

/** An edited record's values: every field (missing ones empty) and its `id`. */
export function valeursEdition(module: DefinitionModule, fiche: FicheModule): ValeursFormulaire {
  const valeurs: ValeursFormulaire = {};
  for (const champ of module.champs) {
    const v = fiche[champ.cle];
    // A list or an object stored by mistake is edited as its JSON text.
    valeurs[champ.cle] = typeof v === 'object' || v === undefined ? texteStocke(v) : v;
  }
  valeurs.id = fiche.id;
  return valeurs;
}

/** At most one message per field key, on the values with computed fields applied. */
export function validerFormulaire(module: DefinitionModule, valeurs: ValeursFormulaire): Record<string, string> {
  return validerValeurs(module.champs, appliquerChampsCalcules(module, valeurs));
}

/**
 * What the record write receives. Saved through the form, a sample becomes
 * a real record.
 */
export function valeursAEcrire(
  module: DefinitionModule,
  valeurs: ValeursFormulaire,
  idEdite: string | null,
): ValeursFormulaire {
  const resultat: ValeursFormulaire = { ...appliquerChampsCalcules(module, valeurs), est_exemple: false };
  if (idEdite !== null) resultat.id = idEdite;
  return resultat;
}

export function estCleTelephone(cle: string): boolean {
  const k = cle.toLowerCase();
  return k.includes('telephone') || k.includes('tel') || k.includes('whatsapp');
}

export function titreFormulaire(module: DefinitionModule, edition: boolean): string {
  return `${edition ? 'Modifier' : 'Enregistrer'} — ${module.objetCentral}`;
}

// Storage may be refused or full: the draft is a convenience, never a reason
// for the form to fail, so storage errors are dropped here.
export function chargerBrouillon(stockage: StockageBrouillon | null, module: DefinitionModule, formation: boolean) {
  try {
    return lireBrouillon(module, stockage ? stockage.getItem(cleBrouillon(module.id, formation)) : null);
  } catch {
    return {};
  }
}

export function ecrireBrouillon(stockage: StockageBrouillon | null, cle: string, valeurs: ValeursFormulaire) {
  try {
    stockage?.setItem(cle, JSON.stringify(valeurs));
  } catch {
    // See chargerBrouillon.
  }
}

export function effacerBrouillon(stockage: StockageBrouillon | null, cle: string) {
  try {
    stockage?.removeItem(cle);
  } catch {
    // See chargerBrouillon.
  }
}
