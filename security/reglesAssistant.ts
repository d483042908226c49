// Rules of the set-up assistant that creates the owner account: its values
// and their initial state, the draft kept across restarts, the two checks
// made before creation and the organisation identity it hands to the host.
import { mentionsDuPays, paysParCode, structureParDefaut, type Structure } from '../exchange/identite';
import { estPinComplet } from './pin';

export const cleBrouillonAssistant = 'zumrel-assistant-draft-v1';

export type EtapeAssistant = 1 | 2;

// Everything the draft keeps. The PIN is deliberately not part of it.
export interface ValeursAssistant {
  etape: EtapeAssistant;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export type ChampTexteAssistant = Exclude<keyof ValeursAssistant, 'etape'>;

const champsTexte: readonly ChampTexteAssistant[] = [
  'identifiant',
  'nomOrganisme',
  'paysCode',
  'villeSignature',
  'signataireNom',
  'signataireFonction',
];

export const messagesAssistant = {
  identifiantVide: "L'identifiant Propriétaire est obligatoire.",
  pinInvalide: 'Le code PIN doit comporter exactement 6 chiffres.',
} as const;

export function valeursInitialesAssistant(): ValeursAssistant {
  return {
    etape: 1,
    identifiant: 'proprietaire',
    nomOrganisme: '',
    paysCode: 'CG',
    villeSignature: 'Brazzaville',
    signataireNom: '',
    signataireFonction: 'Le Directeur',
  };
}

// Each draft member of the right type replaces its initial value; anything
// else (missing, wrong type, a step other than 1 or 2, unreadable JSON) is
// passed over so that a damaged draft can never block the set-up.
export function lireBrouillon(texte: string | null): ValeursAssistant {
  const valeurs = valeursInitialesAssistant();
  if (texte === null) return valeurs;
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return valeurs;
  }
  if (!brut || typeof brut !== 'object' || Array.isArray(brut)) return valeurs;
  const draft = brut as Record<string, unknown>;
  if (draft.etape === 1 || draft.etape === 2) valeurs.etape = draft.etape;
  for (const cle of champsTexte) {
    const v = draft[cle];
    if (typeof v === 'string') valeurs[cle] = v;
  }
  return valeurs;
}

export function texteBrouillon(v: ValeursAssistant): string {
  return JSON.stringify({
    etape: v.etape,
    identifiant: v.identifiant,
    nomOrganisme: v.nomOrganisme,
    paysCode: v.paysCode,
    villeSignature: v.villeSignature,
    signataireNom: v.signataireNom,
    signataireFonction: v.signataireFonction,
  });
}

export type StockageBrouillon = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

// Reaching localStorage itself may throw (storage disabled, sandboxed page).
export function stockageLocal(): StockageBrouillon | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// The draft is a convenience: a full or refused storage must never stop the
// owner from creating the account, so storage failures are dropped here.
export function chargerBrouillon(stockage: StockageBrouillon | null): ValeursAssistant {
  try {
    return lireBrouillon(stockage ? stockage.getItem(cleBrouillonAssistant) : null);
  } catch {
    return valeursInitialesAssistant();
  }
}

export function enregistrerBrouillon(stockage: StockageBrouillon | null, v: ValeursAssistant): void {
  try {
    stockage?.setItem(cleBrouillonAssistant, texteBrouillon(v));
  } catch {
    // Ignored on purpose: see chargerBrouillon.
  }
}

export function supprimerBrouillon(stockage: StockageBrouillon | null): void {
  try {
    stockage?.removeItem(cleBrouillonAssistant);
  } catch {
    // Ignored on purpose: see chargerBrouillon.
  }
}

export type Validation = { valide: true } | { valide: false; erreur: string };

export function validerAssistant(identifiant: string, pin: string): Validation {
  if (identifiant.trim() === '') return { valide: false, erreur: messagesAssistant.identifiantVide };
  if (!estPinComplet(pin)) return { valide: false, erreur: messagesAssistant.pinInvalide };
  return { valide: true };
}

// The first identity of the organisation. Emptied fields fall back to the
// identity's own defaults, so the function becomes "Le Responsable" and not
// the field's initial "Le Directeur".
export function construireStructure(v: ValeursAssistant): Structure {
  const defaut = structureParDefaut();
  const p = paysParCode(v.paysCode);
  return {
    nomOrganisme: v.nomOrganisme.trim() || defaut.nomOrganisme,
    niveaux: [],
    paysCode: p.code,
    devise: p.deviseAffichee,
    mentionsDroite: mentionsDuPays(p),
    villeSignature: v.villeSignature.trim() || defaut.villeSignature,
    signataireTitre: '',
    signataireNom: v.signataireNom.trim(),
    signataireFonction: v.signataireFonction.trim() || defaut.signataireFonction,
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}
