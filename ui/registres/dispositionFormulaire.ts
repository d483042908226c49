// How the record form lays its fields out: a width profile and weight per
// field (from its type, key and label), rows of at most 100 weight points
// rebalanced so that no field is left alone, percentages per row from 768 px,
// whole lines from 640 to 767 px, and half-line pairs on phones. Pure: the
// window width is an argument.

import type { DefinitionChamp } from '../../core/catalogueTypes';
import { presenterChamp } from '../../core/fields';

export const LARGEUR_MIN_GRILLE = 768;
export const LARGEUR_MIN_TABLETTE = 640;

export type ProfilLargeur = 'pleine_largeur' | 'etendu' | 'genereux' | 'modere' | 'compact';

export interface LargeurChamp {
  profil: ProfilLargeur;
  poids: number;
}

const PLEINE_LARGEUR: LargeurChamp = { profil: 'pleine_largeur', poids: 100 };
const ETENDU: LargeurChamp = { profil: 'etendu', poids: 40 };
const GENEREUX: LargeurChamp = { profil: 'genereux', poids: 30 };
const MODERE: LargeurChamp = { profil: 'modere', poids: 20 };
const COMPACT: LargeurChamp = { profil: 'compact', poids: 10 };

// Free text that needs the whole line.
const CLE_PLEINE_LARGEUR =
  /observations?|commentaires?|remarques?|notes?_?long|description_?long|protocole|programme_?detail|consignes|bibliographie/;

// Small numbers and codes, matched against the whole key.
const CLE_COMPACTE = new RegExp(
  '^(?:age|coefficient|coef|credits?(?:_ects|_valides)?|seuil(?:_alerte|_mini)?|(?:nb|nombre)_[a-z0-9_]+' +
    '|quantite(?:_stock)?|qte|effectif(?:_presents)?|nouveaux_visiteurs|taille_foyer|duree(?:_jours|_minutes)?' +
    '|heures(?:_prevues)?|temps_compose|note(?:_obtenue|_visee)?|taux|pourcent|pourcentage|rang|etage|places' +
    '|chambres|pax|score|code_postal|cp)$',
);

// Whole numbers that are big (money, years, meters): not compact.
const ENTIERS_LARGES = [
  'kilometr', 'compteur', 'annee', 'surface', 'superficie', 'montant', 'prix', 'cout', 'valeur', 'budget', 'solde',
  'reste', 'verse', 'attendu', 'salaire', 'loyer', 'taxe',
];

const DEBUT_REFERENCE = /^(?:code|ref|reference|numero|num|matricule)(?:_|$)/;

const MOTS_ETENDUS = [
  'nom_complet', 'nom_prenom', 'client_nom', 'patient_nom', 'conducteur_nom', 'nom_patient', 'nom_client',
  'nom_fidele', 'nom_organisme', 'nom_structure', 'signataire_nom', 'chauffeur', 'beneficiaire', 'employe', 'salarie',
  'fidele', 'responsable', 'prescripteur', 'enseignant', 'designation', 'intitule', 'libelle', 'motif', 'sujet',
  'theme', 'objet', 'formation', 'matiere', 'medicament', 'article', 'prestation', 'evenement', 'email', 'courriel',
];

const MOTS_LIEUX = [
  'adresse', 'rue', 'avenue', 'boulevard', 'voie', 'lieu', 'emplacement', 'etablissement', 'universite', 'centre',
  'organisme', 'prestataire', 'fournisseur', 'grossiste', 'bailleur', 'compagnie', 'hotel', 'destination', 'consulat',
  'departement', 'ministere', 'classe_therapeutique', 'categorie', 'rubrique', 'poste', 'volet', 'bloc', 'service',
  'guichet', 'chapitre', 'procedure', 'itineraire', 'trajet', 'bien', 'logement', 'immeuble', 'fonction',
  'signataire_fonction', 'mutuelle', 'entite',
];

const MOTS_MODERES = [
  'ville', 'commune', 'localite', 'quartier', 'cellule', 'pays', 'zone', 'telephone', 'tel', 'whatsapp', 'date',
  'statut', 'etat', 'mode_', 'sens', 'type_', 'session', 'serie', 'niveau', 'salle', 'amphi', 'rayon', 'creneau',
  'plaque', 'immatriculation', 'lot', 'code', 'ref', 'reference', 'numero', 'num', 'matricule', 'civilite', 'sexe',
  'genre', 'pin', 'identifiant', 'kilometr', 'surface', 'superficie',
];

const contientUn = (texte: string, mots: readonly string[]) => mots.some((mot) => texte.includes(mot));

// A whole word of a label: letters of any alphabet count as word letters, so
// "Passage" holds no "age" while "Âge du fidèle" and "Age" do.
const contientMot = (libelle: string, mots: readonly string[]) =>
  mots.some((mot) => new RegExp(`(?:^|[^\\p{L}\\p{N}_])${mot}(?:$|[^\\p{L}\\p{N}_])`, 'iu').test(libelle));

/** The width profile and base weight of a field; the first matching rule wins. */
export function largeurChamp(champ: DefinitionChamp): LargeurChamp {
  const cle = champ.cle.toLowerCase();
  const libelle = champ.libelle.toLowerCase();
  // A list box cannot wrap its choice: it is as wide as its longest option needs.
  const plusLongueOption = Math.max(0, ...(champ.options ?? []).map((option) => [...option].length));

  if (champ.type === 'textarea' || CLE_PLEINE_LARGEUR.test(cle)) return PLEINE_LARGEUR;
  if (CLE_COMPACTE.test(cle) || contientMot(libelle, ['age', 'âge'])) return COMPACT;
  if (champ.type === 'entier' && !contientUn(cle, ENTIERS_LARGES)) return COMPACT;
  if (champ.type === 'statut') return plusLongueOption > 12 ? GENEREUX : MODERE;
  if (['date', 'montant', 'calcule'].includes(champ.type)) return MODERE;
  if (DEBUT_REFERENCE.test(cle)) return MODERE;
  if (champ.type === 'select') {
    if (plusLongueOption > 24) return ETENDU;
    return plusLongueOption > 12 || contientUn(cle, MOTS_LIEUX) ? GENEREUX : MODERE;
  }
  if (contientUn(cle, MOTS_ETENDUS) || libelle.includes('nom complet')) return ETENDU;
  if (contientUn(cle, MOTS_LIEUX) || libelle.includes('adresse')) return GENEREUX;
  if (contientUn(cle, MOTS_MODERES) || contientMot(libelle, ['ville', 'commune', 'localite', 'telephone', 'téléphone'])) {
    return MODERE;
  }
  if (champ.court) return MODERE;
  return GENEREUX;
}

export interface ChampPondere {
  cle: string;
  poids: number;
}

const total = (rangee: readonly ChampPondere[]) => rangee.reduce((s, c) => s + c.poids, 0);
const estPleineLargeur = (rangee: readonly ChampPondere[]) => rangee.some((c) => c.poids >= 100);

/** Rows by weight: at most 100 points and 4 fields; a full-width field alone. */
export function construireRangees(champs: readonly ChampPondere[]): ChampPondere[][] {
  const rangees: ChampPondere[][] = [];
  let courante: ChampPondere[] = [];
  const fermer = () => {
    if (courante.length > 0) rangees.push(courante);
    courante = [];
  };
  for (const champ of champs) {
    if (champ.poids >= 100) {
      fermer();
      rangees.push([champ]);
      continue;
    }
    if (total(courante) + champ.poids > 100 || courante.length >= 4) fermer();
    courante.push(champ);
  }
  fermer();
  return rangees;
}

/**
 * A narrow field left alone on its row either joins the row above (up to 4
 * fields and 115 points) or takes that row's last field as a companion.
 */
export function reequilibrerRangees(rangees: readonly ChampPondere[][]): ChampPondere[][] {
  const resultat = rangees.map((r) => [...r]);
  for (let i = 1; i < resultat.length; i++) {
    const seule = resultat[i];
    const avant = resultat[i - 1];
    if (seule.length !== 1 || seule[0].poids > 30 || estPleineLargeur(avant)) continue;
    if (avant.length < 4 && total(avant) + seule[0].poids <= 115) {
      avant.push(seule[0]);
      resultat.splice(i, 1);
      i--;
    } else if (avant.length >= 2) {
      seule.unshift(avant.pop()!);
    }
  }
  return resultat;
}

/**
 * Percentages of one row summing to 100, each at least 10: weights summing to
 * 100 as they are, else shares rounded down and corrected point by point.
 */
export function repartirPourcentages(poids: readonly number[]): number[] {
  const n = poids.length;
  if (n === 0) return [];
  if (n === 1) return [100];
  const somme = poids.reduce((s, p) => s + p, 0);
  if (somme === 100) return [...poids];
  if (somme === 0) {
    const part = Math.floor(100 / n);
    return poids.map((_, i) => part + (i === 0 ? 100 - part * n : 0));
  }
  // Integer arithmetic: the remainder orders fractional parts exactly.
  const pourcentages = poids.map((p) => Math.max(10, Math.floor((p * 100) / somme)));
  const restes = poids.map((p) => (p * 100) % somme);
  let ecart = 100 - pourcentages.reduce((s, p) => s + p, 0);
  const positions = poids.map((_, i) => i);

  if (ecart > 0) {
    const ordre = [...positions].sort((a, b) => restes[b] - restes[a] || poids[b] - poids[a] || a - b);
    for (let k = 0; ecart > 0; k++, ecart--) pourcentages[ordre[k % n]]++;
  } else if (ecart < 0) {
    for (let tour = 0; tour < 4 && ecart < 0; tour++) {
      const ordre = [...positions].sort((a, b) => pourcentages[b] - pourcentages[a] || a - b);
      for (const i of ordre) {
        if (ecart === 0) break;
        if (pourcentages[i] > 10) {
          pourcentages[i]--;
          ecart++;
        }
      }
    }
  }
  return pourcentages;
}

export interface CaseDisposition {
  cle: string;
  pourcentage: number;
}

export type RangeeDisposition = CaseDisposition[];

/** Rows from 768 px: weights, rows, rebalancing, percentages. */
export function dispositionLarge(champs: readonly DefinitionChamp[]): RangeeDisposition[] {
  const ponderes = champs.map((c) => ({ cle: c.cle, poids: largeurChamp(c).poids }));
  return reequilibrerRangees(construireRangees(ponderes)).map((rangee) => {
    const pourcentages = repartirPourcentages(rangee.map((c) => c.poids));
    return rangee.map((c, i) => ({ cle: c.cle, pourcentage: pourcentages[i] }));
  });
}

/** Phones: whole lines, except consecutive half-line fields, which pair up. */
export function dispositionTelephone(champs: readonly DefinitionChamp[], devise: string): RangeeDisposition[] {
  const rangees: RangeeDisposition[] = [];
  let enAttente: string | null = null;
  for (const champ of champs) {
    if (presenterChamp(champ, devise).demiLigne) {
      if (enAttente === null) {
        enAttente = champ.cle;
      } else {
        rangees.push([{ cle: enAttente, pourcentage: 50 }, { cle: champ.cle, pourcentage: 50 }]);
        enAttente = null;
      }
      continue;
    }
    if (enAttente !== null) rangees.push([{ cle: enAttente, pourcentage: 100 }]);
    enAttente = null;
    rangees.push([{ cle: champ.cle, pourcentage: 100 }]);
  }
  if (enAttente !== null) rangees.push([{ cle: enAttente, pourcentage: 100 }]);
  return rangees;
}

/** The form's rows for a window width in px. */
export function disposerFormulaire(
  champs: readonly DefinitionChamp[],
  largeur: number,
  devise: string,
): RangeeDisposition[] {
  if (largeur >= LARGEUR_MIN_GRILLE) return dispositionLarge(champs);
  if (largeur >= LARGEUR_MIN_TABLETTE) return champs.map((c) => [{ cle: c.cle, pourcentage: 100 }]);
  return dispositionTelephone(champs, devise);
}
