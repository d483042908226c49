// The field model: what kind of value a field holds (amount, distance,
// percentage), how a stored value is shown in lists, sheets, documents and
// messages, how a field is checked before saving, and how a field presents
// itself in forms and document columns (short label, placeholder, hint,
// tooltip, width). Pure functions of the field definition and the
// organisation's currency label; nothing here reads state.

import type { DefinitionChamp, TypeChamp } from './catalogueTypes';
import { validerDate, type ResultatValidation } from './dates';
import { DEVISE_PAR_DEFAUT, formaterEntier, formaterMontant, grouperChiffres, texteStocke, versNombre } from './formatage';

const contientUn = (texte: string, mots: readonly string[]): boolean => mots.some((mot) => texte.includes(mot));
const commencePar = (texte: string, mots: readonly string[]): boolean => mots.some((mot) => texte.startsWith(mot));

// ---------------------------------------------------------------------------
// Kinds of field

// Words that make a number a count, a rate or a duration rather than money;
// they win over the money words ("nb_mois_arrieres" is a count).
const MOTS_NON_MONTANT = [
  'pct', 'pourcent', 'taux', 'nb_', 'nombre_', 'quantite', 'qte', 'duree', 'mois', 'jour', 'heure', 'age', 'note',
  'score', 'km', 'kilometr', 'annee',
];
const MOTS_MONTANT = [
  'montant', 'solde', 'total', 'verse', 'attendu', 'arriere', 'avance', 'cout', 'prix', 'valeur', 'recette',
  'charge', 'benefice', 'marge', 'reste', 'acompte', 'tarif', 'frais', 'cotisation', 'offrande', 'dime', 'loyer',
  'salaire', 'caution', 'plafond', 'contrib', 'part_proprietaire', 'part_conducteur', 'part_chauffeur',
  'part_controleur', 'penalite', 'amende',
];

// Amount fields get the money format, right alignment, totals and the
// currency in their short label.
export function estChampMontant(cle: string, type: TypeChamp): boolean {
  if (type === 'montant') return true;
  if (type !== 'calcule' && type !== 'entier') return false;
  const k = cle.toLowerCase();
  return !contientUn(k, MOTS_NON_MONTANT) && contientUn(k, MOTS_MONTANT);
}

export function estChampDistance(champ: DefinitionChamp): boolean {
  const cle = champ.cle.toLowerCase();
  const libelle = champ.libelle.toLowerCase();
  const nommeDistance = contientUn(`${cle} ${libelle}`, ['kilometr']) || /\bkm\b/.test(cle) || /\bkm\b/.test(libelle);
  return nommeDistance && !contientUn(cle, ['tarif', 'prix', 'cout', 'montant']);
}

export function estChampPourcentage(champ: DefinitionChamp): boolean {
  if (champ.type !== 'entier') return false;
  const cle = champ.cle.toLowerCase();
  const texte = `${cle} ${champ.libelle.toLowerCase()}`;
  const nommePourcentage =
    texte.includes('_pct') || /\bpct\b/.test(texte) || texte.includes('pourcent') || /\(\s*%\s*\)\s*$/.test(champ.libelle);
  return nommePourcentage && !cle.includes('montant');
}

// ---------------------------------------------------------------------------
// Display of a value

export const VIDE = '—';

const estVide = (valeur: unknown): boolean =>
  texteStocke(valeur).trim() === '';

// Up to two decimals, decimal comma, no trailing zeros: 12.5 gives "12,5".
function formaterDecimal(nombre: number): string {
  const [entiers, decimales = ''] = Math.abs(nombre).toFixed(2).split('.');
  const fraction = decimales.replace(/0+$/, '');
  const signe = nombre < 0 && Number(`${entiers}.${decimales}`) !== 0 ? '-' : '';
  return signe + grouperChiffres(Number(entiers)) + (fraction ? `,${fraction}` : '');
}

// The text shown for a stored value wherever records are read. An empty
// amount shows as zero money (totals and receipts need a figure); any other
// empty value shows an em dash.
export function formaterValeur(champ: DefinitionChamp, valeur: unknown, devise: string = DEVISE_PAR_DEFAUT): string {
  if (estChampMontant(champ.cle, champ.type)) return formaterMontant(valeur, devise);
  if (estVide(valeur)) return VIDE;
  const nombre = versNombre(valeur);
  if (nombre !== null) {
    if (estChampDistance(champ)) return `${formaterEntier(Math.round(nombre))} km`;
    if (estChampPourcentage(champ)) return `${formaterDecimal(nombre)} %`;
    if (champ.type === 'entier') return formaterEntier(Math.round(nombre));
  }
  return texteStocke(valeur).trim();
}

// ---------------------------------------------------------------------------
// Checking before saving

// The first rule that fails gives the field's one message. Computed fields
// are derived, so there is nothing the user could correct.
export function validerChampPourEnregistrement(champ: DefinitionChamp, valeur: unknown): ResultatValidation {
  if (champ.type === 'calcule') return { valide: true };
  const vide = estVide(valeur);
  if (champ.obligatoire && vide) {
    return { valide: false, erreur: `Le champ « ${champ.libelle} » est obligatoire.` };
  }
  if (champ.type === 'date' && !vide) {
    const date = validerDate(texteStocke(valeur));
    if (!date.valide) return date;
  }
  if (champ.type === 'entier' || champ.type === 'montant') {
    // The empty text, a missing value and a non-number are not negative.
    const nombre = versNombre(valeur);
    if (nombre !== null && nombre < 0) {
      return { valide: false, erreur: `Le champ « ${champ.libelle} » ne peut pas être négatif.` };
    }
  }
  return { valide: true };
}

// Every field of a record in order; the result maps each failing key to its
// message and is empty when the record may be saved.
export function validerValeurs(
  champs: readonly DefinitionChamp[],
  valeurs: Readonly<Record<string, unknown>>,
): Record<string, string> {
  const erreurs: Record<string, string> = {};
  for (const champ of champs) {
    const resultat = validerChampPourEnregistrement(champ, valeurs[champ.cle]);
    if (!resultat.valide) erreurs[champ.cle] = resultat.erreur;
  }
  return erreurs;
}

// ---------------------------------------------------------------------------
// Short labels

// Patterns are matched case-insensitively without the `u` flag, so `\b` and
// `\s` see ASCII word characters only: "é" is not part of a word.
const MENTION_DEVISE = /\s*\(\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)[^)]*\)/gi;

// Applied in this order, each to every occurrence. The long parenthesised
// asides and the bracketed instructions go; long openings are shortened.
const REMPLACEMENTS: ReadonlyArray<readonly [RegExp, string]> = [
  [MENTION_DEVISE, ''],
  [/\s*\([^)]{9,}\)/gi, ''],
  [/\bMoyenne\s+indicative\s*\/\s*jour\s+ouvr[ée]\b/gi, 'Moyenne / jour ouvré'],
  [
    /\s*\((?:[^)]*(?:si\s+|modifiable|anti-doublon|aucune\s+faute|facultatif|obligatoire|auto|calcul|exemple|ex\.|non\s+une)[^)]*)\)/gi,
    '',
  ],
  [/\bNum[ée]ro\s+d['’]/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+la\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+du\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+/gi, 'N° '],
  [/\bDate\s+d['’]expiration\s+(?:de\s+l['’]|de\s+la\s+|du\s+)?/gi, 'Fin '],
  [/\bDate\s+de\s+mise\s+en\s+/gi, 'Date '],
  [/\bDate\s+pr[ée]vue\s+de\s+/gi, 'Date '],
  [/\bMontant\s+total\s+/gi, 'Total '],
  [/\bMontant\s+restant\s+[àa]\s+/gi, 'Reste à '],
  [/\bQuantit[ée]\s+totale\s+/gi, 'Qté '],
  [/\bQuantit[ée]\s+/gi, 'Qté '],
  [/\bNombre\s+total\s+de\s+/gi, 'Nb '],
  [/\bNombre\s+de\s+/gi, 'Nb '],
  [/\bR[ée]f[ée]rence\s+(?:du\s+|de\s+la\s+|d['’])?/gi, 'Réf. '],
  [/\bactuellement\s+/gi, ''],
  [/\bconcern[ée]e?s?\b/gi, ''],
  [/\bconstat[ée]e?s?\b/gi, ''],
  [/\benregistr[ée]e?s?\b/gi, ''],
  [/\s{2,}/g, ' '],
];

const SEPARATEURS_FINAUX = /(?:\s*(?:[/&,:;-]|\.\.\.|…)\s*)+$/;
const MOT_DE_LIAISON_FINAL = /\s(?:aux?|de|du|des|d['’]|l['’]|la|le|les|et|ou|en|à|pour|par|sur|avec)$/i;

// A label cut short must not end on "/", "," or a dangling "de".
function rognerFin(texte: string): string {
  return texte
    .trim()
    .replace(SEPARATEURS_FINAUX, '')
    .replace(MOT_DE_LIAISON_FINAL, '')
    .replace(/\s{2,}/g, ' ')
    .trim();
}

const majusculeInitiale = (texte: string): string => texte.charAt(0).toUpperCase() + texte.slice(1);

function texteDeBase(champ: DefinitionChamp): string {
  return champ.libelle.trim().replace(MENTION_DEVISE, '');
}

// Cut at the first `separateur` when the label is longer than `longueurMax`
// and what comes before is still meaningful (at least `resteMin` characters).
function couperAvant(texte: string, separateur: string, longueurMax: number, resteMin: number): string {
  if (texte.length <= longueurMax || !texte.includes(separateur)) return texte;
  const avant = rognerFin(texte.slice(0, texte.indexOf(separateur)));
  return avant.length >= resteMin ? avant : texte;
}

// The short base: the label without currency, asides and long openings,
// before any currency is appended.
export function baseCourte(champ: DefinitionChamp): string {
  const base = texteDeBase(champ);
  if (/^Mode de règlement(?: utilisé)?$/i.test(base)) return 'Mode règlement';
  let texte = base;
  for (const [motif, remplacement] of REMPLACEMENTS) texte = texte.replace(motif, remplacement);
  texte = rognerFin(majusculeInitiale(texte.trim()));
  texte = couperAvant(texte, ',', 30, 10);
  texte = couperAvant(texte, ' et ', 32, 12);
  return texte === '' ? rognerFin(base) : texte;
}

const echapperRegex = (texte: string): string => texte.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The label under which a field appears in forms, sheets and document
// columns; an amount names the organisation's currency.
export function libelleCourt(champ: DefinitionChamp, devise: string = DEVISE_PAR_DEFAUT): string {
  const base = baseCourte(champ);
  if (!estChampMontant(champ.cle, champ.type)) return base;
  const monnaie = devise.trim() === '' ? DEVISE_PAR_DEFAUT : devise.trim();
  const mention = new RegExp(`\\s*\\(\\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\\s*CFA|${echapperRegex(monnaie)})[^)]*\\)`, 'gi');
  return `${rognerFin(base.replace(mention, ''))} (${monnaie})`;
}

// ---------------------------------------------------------------------------
// Width and layout

const LETTRES_ACCENTUEES_MAJUSCULES = 'ÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ';

// Widths in hundredths of an em, summed as whole numbers so the estimate
// never picks up floating-point dust before rounding.
function poidsCaractere(c: string): number {
  if ('MW@#%'.includes(c)) return 90;
  if ((c >= 'A' && c <= 'Z') || LETTRES_ACCENTUEES_MAJUSCULES.includes(c)) return 66;
  if (c === 'm' || c === 'w') return 76;
  if ("il1!.,;:'’‘|()[]".includes(c) || /\s/.test(c)) return 31;
  if ('frtj-/'.includes(c)) return 41;
  return 54;
}

// Estimated width in em of a label as the form shows it (" *" when required).
export function estimerLargeur(libelle: string): number {
  let centiemes = 0;
  for (const c of libelle) centiemes += poidsCaractere(c);
  return centiemes / 100;
}

// Free-text keys that hold names, addresses or sentences: never narrow.
const TEXTES_LONGS = [
  'nom_complet', 'conducteur_nom', 'client_nom', 'patient_nom', 'beneficiaire', 'prestataire', 'fournisseur',
  'adresse', 'designation', 'intitule', 'objet', 'motif', 'marque_modele', 'conditions', 'observations',
  'commentaire', 'description', 'historique', 'circonstances',
];
const DEBUTS_TEXTES_COURTS = [
  'code', 'ref', 'reference', 'numero', 'num', 'matricule', 'immatriculation', 'plaque', 'permis', 'chassis',
  'telephone', 'tel', 'whatsapp', 'heure', 'creneau', 'ville', 'commune', 'quartier', 'lieu', 'salle', 'lot',
  'categorie', 'serie', 'session', 'genre', 'sexe', 'civilite', 'pin',
];
const MOTS_TEXTES_COURTS = ['telephone', 'tel', 'whatsapp', 'immatriculation', 'permis', 'heure', 'code', 'numero', 'matricule'];
const SELECTS_LARGES = ['pays', 'devise', 'modalite', 'mode_calcul', 'type_contrat', 'type_dossier', 'nature_piece'];

function estTexteCourt(champ: DefinitionChamp): boolean {
  const cle = champ.cle.toLowerCase();
  if (contientUn(cle, TEXTES_LONGS)) return false;
  if (champ.auto) return true;
  if (commencePar(cle, DEBUTS_TEXTES_COURTS) || contientUn(cle, MOTS_TEXTES_COURTS)) return true;
  return champ.court === true;
}

const choixCourts = (champ: DefinitionChamp) => (champ.options ?? []).every((option) => [...option].length <= 12);

function peutPartagerLaLigne(champ: DefinitionChamp): boolean {
  switch (champ.type) {
    case 'date':
    case 'montant':
    case 'entier':
    case 'calcule':
      return true;
    // Half a phone's line shows some twelve characters of a choice, arrow included.
    case 'statut':
      return choixCourts(champ);
    case 'select':
      return choixCourts(champ) && !contientUn(champ.cle.toLowerCase(), SELECTS_LARGES);
    case 'texte':
      return estTexteCourt(champ);
    case 'textarea':
      return false;
  }
}

// ---------------------------------------------------------------------------
// Presentation

// A Congolese mobile number in international form, as the samples hold.
export const TELEPHONE_EXEMPLE = '+242 06 512 34 56';

const estTelephone = (cle: string): boolean => contientUn(cle.toLowerCase(), ['telephone', 'tel', 'whatsapp']);

export interface PresentationChamp {
  libelleCourt: string;
  libelleComplet: string;
  placeholder: string;
  aide: string;
  infobulle: string;
  // Estimated width in em of the short label with its required mark.
  largeurEm: number;
  // Narrow enough to share a phone's line with another such field.
  demiLigne: boolean;
}

// Dates get their "JJ/MM/AAAA" from the date box itself; drop-downs and
// computed boxes show none.
function placeholderDe(champ: DefinitionChamp, base: string): string {
  if (['date', 'select', 'statut', 'calcule'].includes(champ.type)) return '';
  if (estChampMontant(champ.cle, champ.type)) return 'Ex. 25 000';
  if (estChampDistance(champ)) return 'Ex. 148 200';
  if (champ.type === 'entier') return 'Ex. 1';
  if (estTelephone(champ.cle)) return `Ex. ${TELEPHONE_EXEMPLE}`;
  if (champ.type === 'textarea') return 'Précisions ou notes (facultatif)';
  return `Saisir ${base.toLowerCase()}`;
}

// The label's own aside says best what is expected ("Imam Khatib
// (Prédicateur)"), unless it only names a currency or "auto".
function aideDe(champ: DefinitionChamp, base: string): string {
  const aparte = /\(([^)]*)\)/.exec(champ.libelle)?.[1]?.trim() ?? '';
  if (aparte !== '' && !/^(?:FCFA|XAF|XOF|CDF|auto)$/i.test(aparte)) return majusculeInitiale(aparte);
  if (estChampMontant(champ.cle, champ.type)) return 'Chiffres uniquement (espaces auto)';
  if (champ.type === 'calcule') return 'Calcul automatique en temps réel';
  if (champ.type === 'select' || champ.type === 'statut') return 'Choisir une option';
  if (champ.type === 'textarea') return 'Notes facultatives';
  return `Renseigner : ${base.toLowerCase()}`;
}

export function presenterChamp(champ: DefinitionChamp, devise: string = DEVISE_PAR_DEFAUT): PresentationChamp {
  const base = baseCourte(champ);
  const court = libelleCourt(champ, devise);
  const aide = aideDe(champ, base);
  const largeurEm = estimerLargeur(champ.obligatoire ? `${court} *` : court);
  return {
    libelleCourt: court,
    libelleComplet: champ.libelle,
    placeholder: placeholderDe(champ, base),
    aide,
    infobulle: `${champ.libelle} — ${aide}`,
    largeurEm,
    demiLigne: largeurEm <= 9.6 && peutPartagerLaLigne(champ),
  };
}
