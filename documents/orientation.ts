// The remembered orientation of each kind of A4 document, its labels and the
// texts of its selector and settings card. The memory lives in the web view's
// local storage and belongs to the installation, not to an account.
// Storage may be missing, disabled, full or hold a damaged value: reads then
// give the defaults and writes are dropped, so an orientation never stops a
// print or a screen.

export type Orientation = 'portrait' | 'landscape';

export type TypeDocument = 'fiche' | 'liste' | 'vierge' | 'contrat';

// The types a document of this application can have; `contrat` is only kept
// in the stored object.
export type TypeDocumentImprime = Exclude<TypeDocument, 'contrat'>;

export const typesDocument: readonly TypeDocument[] = ['fiche', 'liste', 'vierge', 'contrat'];

export interface Orientations {
  fiche: Orientation;
  liste: Orientation;
  vierge: Orientation;
  contrat: Orientation;
  // The orientation chosen last, whatever the type.
  derniere: Orientation;
}

// Stored form, one JSON object under this key:
// {"fiche":"portrait","liste":"landscape","vierge":"landscape","contrat":"portrait","derniere":"portrait"}
export const CLE_ORIENTATIONS = 'zumrel-doc-orientation-v1';

const membres: readonly (keyof Orientations)[] = ['fiche', 'liste', 'vierge', 'contrat', 'derniere'];

// Lists and blank forms have many columns: they fit the paper sideways.
export function orientationRecommandee(type: TypeDocument): Orientation {
  return type === 'liste' || type === 'vierge' ? 'landscape' : 'portrait';
}

export function orientationsParDefaut(): Orientations {
  return {
    fiche: orientationRecommandee('fiche'),
    liste: orientationRecommandee('liste'),
    vierge: orientationRecommandee('vierge'),
    contrat: orientationRecommandee('contrat'),
    derniere: 'portrait',
  };
}

export function estOrientation(valeur: unknown): valeur is Orientation {
  return valeur === 'portrait' || valeur === 'landscape';
}

export function libelleOrientation(o: Orientation): 'Portrait (A4 vertical)' | 'Paysage (A4 horizontal)' {
  return o === 'landscape' ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)';
}

export function libelleCourtOrientation(o: Orientation): 'Portrait' | 'Paysage' {
  return o === 'landscape' ? 'Paysage' : 'Portrait';
}

// ---- Reading and writing -------------------------------------------------------

// The stored text as read (null when the key is missing): each member that is
// exactly "portrait" or "landscape" is kept, every other takes its default.
// Text that is not JSON, or JSON that is not an object, counts as nothing stored.
export function orientationsDepuisTexte(texte: string | null): Orientations {
  const resultat = orientationsParDefaut();
  if (texte === null) return resultat;
  let valeur: unknown;
  try {
    valeur = JSON.parse(texte);
  } catch {
    return resultat; // damaged text: the defaults, as the rule for a missing key
  }
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur)) return resultat;
  const stocke = valeur as Record<string, unknown>;
  for (const m of membres) {
    const v = Object.prototype.hasOwnProperty.call(stocke, m) ? stocke[m] : undefined;
    if (estOrientation(v)) resultat[m] = v;
  }
  return resultat;
}

export function texteOrientations(o: Orientations): string {
  return JSON.stringify({ fiche: o.fiche, liste: o.liste, vierge: o.vierge, contrat: o.contrat, derniere: o.derniere });
}

// Choosing an orientation for one type also makes it the last one chosen.
export function avecOrientation(orientations: Orientations, type: TypeDocument, o: Orientation): Orientations {
  return { ...orientations, [type]: o, derniere: o };
}

// The part of Storage the memory uses, so that tests can hand in a failing one.
export type StockageOrientations = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

function stockageNavigateur(): StockageOrientations | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined; // some engines throw on the mere access when storage is disabled
  }
}

export function lireOrientations(stockage: StockageOrientations | undefined = stockageNavigateur()): Orientations {
  let texte: string | null = null;
  try {
    texte = stockage?.getItem(CLE_ORIENTATIONS) ?? null;
  } catch {
    texte = null; // unreadable storage reads as nothing stored
  }
  return orientationsDepuisTexte(texte);
}

export function orientationPour(type: TypeDocument, orientations: Orientations = lireOrientations()): Orientation {
  return orientations[type];
}

export function memoriserOrientation(
  type: TypeDocument,
  o: Orientation,
  stockage: StockageOrientations | undefined = stockageNavigateur(),
): Orientations {
  const nouvelles = avecOrientation(lireOrientations(stockage), type, o);
  try {
    stockage?.setItem(CLE_ORIENTATIONS, texteOrientations(nouvelles));
  } catch {
    // Full or read-only storage: the choice lasts for the caller's run only.
  }
  return nouvelles;
}

export function retablirOrientations(stockage: StockageOrientations | undefined = stockageNavigateur()): Orientations {
  try {
    stockage?.removeItem(CLE_ORIENTATIONS);
  } catch {
    // Nothing removed: the next read may still see the old choice, which is harmless.
  }
  return orientationsParDefaut();
}

// ---- Selector and settings card texts ---------------------------------------------

export const LIBELLE_SELECTEUR = 'Orientation :';

export function mentionRecommandee(type: TypeDocument): string {
  return `(Recommandé : ${libelleCourtOrientation(orientationRecommandee(type))})`;
}

export interface LigneCarteOrientation {
  type: TypeDocumentImprime;
  libelle: string;
  message(o: Orientation): string;
}

export const lignesCarteOrientation: readonly LigneCarteOrientation[] = [
  {
    type: 'fiche',
    libelle: 'Fiches individuelles',
    message: (o) => `Orientation des fiches individuelles enregistrée : ${libelleCourtOrientation(o)}.`,
  },
  {
    type: 'liste',
    libelle: 'États récapitulatifs & tableaux',
    message: (o) => `Orientation des états récapitulatifs enregistrée : ${libelleCourtOrientation(o)}.`,
  },
  {
    type: 'vierge',
    libelle: 'Fiches vierges terrain (PDF)',
    message: (o) => `Orientation des fiches vierges enregistrée : ${libelleCourtOrientation(o)}.`,
  },
];

export const textesCarteOrientation = {
  titre: 'Orientation par défaut des impressions et exports PDF',
  explication:
    "Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. " +
    "Vous pouvez aussi la modifier à tout moment juste avant d'imprimer ou d'exporter.",
  boutonRetablir: 'Rétablir les recommandations (Portrait / Paysage)',
  retablies: 'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).',
} as const;
