// The three documents every record module prints, derived from its catalogue
// definition and its records with no layout of their own: the record sheet
// (one record as label/value boxes), the list report (the working list or a
// selection as a table, with money totals) and the blank paper form (a
// numbered register filled by hand in the field). Pure: today's date, the
// table preferences and the orientation are passed in; nothing is read from
// storage or the clock.

import { totalColonne } from '../core/catalogue';
import type { DefinitionChamp, DefinitionModule } from '../core/catalogueTypes';
import { estChampMontant, formaterValeur, libelleCourt } from '../core/fields';
import { formaterMontant, versNombre } from '../core/formatage';
import type { Structure } from '../exchange/identite';
import type { FicheModule } from '../ui/hote/donnees';
import { referenceFiche } from '../ui/registres/listeTravail';
import { ID_ENTETE, resoudreAlignement, type PreferencesTableau } from '../ui/registres/tableau';
import { GEOMETRIES, type OptionsDocument, type PaireFiche } from './modele';
import { montantEnLettres } from './montantEnLettres';
import { libelleOrientation, type Orientation, type TypeDocumentImprime } from './orientation';

export interface EntreeDocumentModule {
  module: DefinitionModule;
  /** The working list in screen order, the selection in that order, or the one record of a sheet. */
  fiches: readonly FicheModule[];
  /** Absent or blank: the type's own title. */
  titre?: string;
  orientation: Orientation;
  type: TypeDocumentImprime;
  structure: Structure;
  /** The module's table preferences (list reports only). */
  preferences: PreferencesTableau;
  /** JJ/MM/AAAA */
  aujourdhui: string;
  /** The audit journal's newest digest, printed in the footer; absent where there is no journal. */
  empreinteJournal?: string;
}

export function construireDocumentModule(entree: EntreeDocumentModule): OptionsDocument {
  const titre = entree.titre?.trim() ? entree.titre : undefined;
  switch (entree.type) {
    case 'fiche':
      return construireFiche(entree, titre ?? entree.module.objetCentral);
    case 'liste':
      return construireListe(entree, titre ?? titreListe(entree.module));
    case 'vierge': {
      const vierge = construireFicheVierge(
        entree.module, entree.structure, entree.orientation, entree.aujourdhui, entree.empreinteJournal,
      );
      return titre ? { ...vierge, titre } : vierge;
    }
  }
}

export const titreListe = (module: DefinitionModule): string => `État — ${module.nom}`;

export const titreSelection = (module: DefinitionModule, n: number): string => `${module.nom} — Sélection (${n})`;

const trouverChamp = (module: DefinitionModule, cle: string): DefinitionChamp | undefined =>
  module.champs.find((c) => c.cle === cle);

const estMontant = (champ: DefinitionChamp): boolean => estChampMontant(champ.cle, champ.type);

// ---------------------------------------------------------------------------
// Record sheet

// Longer values would be cut to a few words per line in a half-width box.
const LONGUEUR_MAX_DEMI_BOITE = 48;

function paireFiche(champ: DefinitionChamp, fiche: FicheModule | undefined, devise: string): PaireFiche {
  const valeur = formaterValeur(champ, fiche?.[champ.cle], devise);
  return {
    libelle: libelleCourt(champ, devise),
    valeur,
    estMontant: estMontant(champ),
    pleineLargeur: champ.type === 'textarea' || [...valeur].length > LONGUEUR_MAX_DEMI_BOITE,
  };
}

// Receipt-like documents state their amount in words. These stems are looked
// for anywhere, inside longer words too ("encaissement" holds "caisse").
const RACINES_SOMME_EN_LETTRES = [
  'contrat', 'reçu', 'recu', 'quittance', 'facture', 'vente', 'versement', 'caisse', 'encaissement', 'paiement',
  'paie', 'bulletin', 'cotisation', 'loyer', 'acompte', 'solde', 'décharge', 'decharge', 'indemnit', 'contribution',
  'honoraire', 'devis', 'commande', 'règlement', 'reglement',
] as const;

/** Whether a sheet of this module under this title carries the amount in words. */
export function exigeSommeEnLettres(module: DefinitionModule, titre: string): boolean {
  const texte = `${module.objetCentral} ${titre} ${module.table}`.toLowerCase();
  return RACINES_SOMME_EN_LETTRES.some((racine) => texte.includes(racine));
}

// The fields that usually hold what a receipt is for, best first.
const CHAMPS_MONTANT_PREFERES = [
  'montant_total', 'montant_verse', 'montant_mvt', 'cout_total', 'net_a_payer', 'montant_attendu', 'montant',
] as const;

const montantPositif = (fiche: FicheModule, champ: DefinitionChamp): number | null => {
  const n = versNombre(fiche[champ.cle]);
  return n !== null && n > 0 ? n : null;
};

/**
 * The amount a sheet states in words: the first preferred amount field with a
 * value above 0, else the first amount field of the module with one; null
 * when every amount is empty or zero.
 */
export function montantSommeEnLettres(module: DefinitionModule, fiche: FicheModule): number | null {
  const candidats = [
    ...CHAMPS_MONTANT_PREFERES.map((cle) => trouverChamp(module, cle)),
    ...module.champs,
  ].filter((c): c is DefinitionChamp => c !== undefined && estMontant(c));
  for (const champ of candidats) {
    const montant = montantPositif(fiche, champ);
    if (montant !== null) return montant;
  }
  return null;
}

function mentionSommeEnLettres(
  module: DefinitionModule,
  fiche: FicheModule | undefined,
  titre: string,
  devise: string,
): string | undefined {
  if (!fiche || !exigeSommeEnLettres(module, titre)) return undefined;
  const montant = montantSommeEnLettres(module, fiche);
  return montant === null ? undefined : montantEnLettres(montant, devise);
}

// One record; should a caller hand several, the first is the one printed.
function construireFiche(entree: EntreeDocumentModule, titre: string): OptionsDocument {
  const { module, structure, orientation } = entree;
  const fiche = entree.fiches[0];
  const document: OptionsDocument = {
    titre,
    sousTitre: `${module.nom} — Document officiel ${libelleOrientation(orientation)}`,
    dateDocument: entree.aujourdhui,
    structure,
    pairesFiche: module.champs.map((champ) => paireFiche(champ, fiche, structure.devise)),
    entetes: [],
    lignes: [],
    alignements: [],
    signable: true,
    orientation,
  };
  if (entree.empreinteJournal) document.empreinteJournal = entree.empreinteJournal;
  if (fiche) document.reference = referenceFiche(module, fiche);
  const mention = mentionSommeEnLettres(module, fiche, titre, structure.devise);
  if (mention) document.mentionSommeEnLettres = mention;
  return document;
}

// ---------------------------------------------------------------------------
// List report

/**
 * The report's columns: the module's list columns, and in landscape its other
 * fields in catalogue order (long texts left out) until the page is full.
 */
export function colonnesListe(module: DefinitionModule, orientation: Orientation): DefinitionChamp[] {
  const max = GEOMETRIES[orientation].maxColonnes;
  const colonnes = module.colonnes
    .map((cle) => trouverChamp(module, cle))
    .filter((c): c is DefinitionChamp => c !== undefined);
  if (orientation === 'landscape') {
    for (const champ of module.champs) {
      if (colonnes.length >= max) break;
      if (champ.type !== 'textarea' && !colonnes.includes(champ)) colonnes.push(champ);
    }
  }
  return colonnes.slice(0, max);
}

const enteteColonne = (champ: DefinitionChamp, devise: string): string =>
  libelleCourt(champ, devise) || champ.libelle || champ.cle;

/** "TOTAL (n)" first, each amount column's sum as money, nothing elsewhere; none without rows or amounts. */
export function ligneTotauxListe(
  module: DefinitionModule,
  colonnes: readonly DefinitionChamp[],
  fiches: readonly FicheModule[],
  devise: string,
): string[] | undefined {
  if (fiches.length === 0 || !colonnes.some(estMontant)) return undefined;
  const totaux = colonnes.map((champ) =>
    estMontant(champ) ? formaterMontant(totalColonne(module, champ.cle, fiches), devise) : '',
  );
  // The count wins even over an amount in the first column.
  totaux[0] = `TOTAL (${fiches.length})`;
  return totaux;
}

function construireListe(entree: EntreeDocumentModule, titre: string): OptionsDocument {
  const { module, fiches, structure, preferences, orientation } = entree;
  const devise = structure.devise;
  const colonnes = colonnesListe(module, orientation);
  const alignementsEntetes = colonnes.map((c) => resoudreAlignement(preferences, ID_ENTETE, c.cle, c.type));
  const document: OptionsDocument = {
    titre,
    dateDocument: entree.aujourdhui,
    structure,
    entetes: colonnes.map((c) => enteteColonne(c, devise)),
    lignes: fiches.map((f) => colonnes.map((c) => formaterValeur(c, f[c.cle], devise))),
    alignements: alignementsEntetes.map((a) => a.h),
    alignementsEntetes,
    alignementsCellules: fiches.map((f) => colonnes.map((c) => resoudreAlignement(preferences, f.id, c.cle, c.type))),
    densiteTableau: preferences.densiteGlobale,
    signable: true,
    orientation,
  };
  if (entree.empreinteJournal) document.empreinteJournal = entree.empreinteJournal;
  const totaux = ligneTotauxListe(module, colonnes, fiches, devise);
  if (totaux) document.ligneTotaux = totaux;
  // A report of one row stands for that record.
  if (fiches.length === 1) document.reference = referenceFiche(module, fiches[0]);
  return document;
}

// ---------------------------------------------------------------------------
// Blank paper form

/** The fields a paper register asks for: computed ones are left to the application. */
export function champsVierge(module: DefinitionModule, orientation: Orientation): DefinitionChamp[] {
  return module.champs.filter((c) => c.type !== 'calcule').slice(0, GEOMETRIES[orientation].maxChampsVierge);
}

const LIGNES_VIERGE: Readonly<Record<Orientation, number>> = { portrait: 12, landscape: 10 };

export const SOUS_TITRE_VIERGE = "Registre papier de terrain à reporter sans doublon dans l'application";

export function construireFicheVierge(
  module: DefinitionModule,
  structure: Structure,
  orientation: Orientation,
  aujourdhui: string,
  empreinteJournal?: string,
): OptionsDocument {
  const champs = champsVierge(module, orientation);
  const lignes = Array.from({ length: LIGNES_VIERGE[orientation] }, (_, i) => [
    String(i + 1),
    ...champs.map(() => ''),
    // A box to tick once the line is entered, and room for the reference the application gave it.
    '[ ]',
    '',
  ]);
  const document: OptionsDocument = {
    titre: `Fiche de saisie vierge — ${module.nom}`,
    sousTitre: SOUS_TITRE_VIERGE,
    dateDocument: aujourdhui,
    structure,
    entetes: ['Repère', ...champs.map((c) => c.libelle), 'Reporté', 'Réf. app'],
    lignes,
    alignements: [],
    signable: false,
    orientation,
  };
  if (empreinteJournal) document.empreinteJournal = empreinteJournal;
  return document;
}
