// The shape of core/catalogue.json: the five record modules as data, read by
// the interface (through core/catalogue.ts) and by the host (core/catalogue.cpp).
// Computations are named, never code: the generic code knows each name.

export type TypeChamp = 'texte' | 'textarea' | 'date' | 'select' | 'statut' | 'entier' | 'montant' | 'calcule';

// Initial value of a field in a new record.
export type GenerateurAuto =
  | { generateur: 'reference'; prefixe: string } // PREFIXE-AAAA-NNNN
  | { generateur: 'aujourdhui' }; // local date JJ/MM/AAAA

// Derived value of a `calcule` field: the only computation is the balance,
// max(0, montant_attendu - montant_verse).
export type Calcul = 'solde';

export interface DefinitionChamp {
  cle: string;
  libelle: string;
  type: TypeChamp;
  obligatoire?: boolean;
  court?: boolean;
  auto?: GenerateurAuto;
  options?: string[];
  calcule?: Calcul;
}

// An indicator's formula over a list of records. Sums skip records whose
// statut is exactly "Annulée"; counts include every record passed.
export type Formule =
  | { type: 'somme'; champ: string } // sum of a field
  | { type: 'compte' } // number of records
  | { type: 'compteStatut'; statut: string } // number of records with that statut
  // module5: incoming records are those whose sens field, lower-cased, contains "entr"
  | { type: 'sommeSens'; champ: string; champSens: string; sens: 'entree' | 'sortie' | 'net' };

export interface DefinitionIndicateur {
  libelle: string;
  estMontant: boolean;
  formule: Formule;
}

export interface DeclarationDocument {
  id: string;
  nom: string;
  format: 'A4';
  signable: true;
}

export type ValeurChamp = string | number;
export type ValeursExemple = Record<string, ValeurChamp>;

export interface DefinitionModule {
  id: string;
  nom: string;
  nomCourt: string;
  icone: string;
  table: string;
  objetCentral: string;
  champs: DefinitionChamp[];
  colonnes: string[];
  triDefaut: { colonne: string; sens: 'asc' | 'desc' };
  indicateurs: DefinitionIndicateur[];
  documents: DeclarationDocument[];
  exemples: ValeursExemple[];
}

export interface Catalogue {
  modules: DefinitionModule[];
}
