// Display preferences and update reminders kept in the web view's local
// storage: theme, form field sizes, the update reminder and the
// installed-version notice, plus the device class used to choose among them.
// Storage may be missing, disabled or full: every read then falls back to the
// defaults and every write is dropped, so a preference can never stop a screen.
import type { AffichageFormulaire, ClasseAppareil, Theme } from './contexteShell';
import { comparerVersions } from '../misesAJour/misesAJour';

const CLE_THEME = 'zumrel-theme';
const CLE_AFFICHAGE = 'zumrel-form-affichage';
const CLE_AFFICHAGE_TELEPHONE = 'zumrel-form-affichage-android';
const CLE_DERNIERE_VERIFICATION = 'zumrel-last-update-check-ms';
const CLE_ANCRE_RAPPEL = 'zumrel-update-anchor-init-ms';
const CLE_VERSION_VUE = 'zumrel-last-seen-app-version';
const CLE_VERSION_BIENVENUE = 'zumrel-post-update-welcome-version';

const DELAI_RAPPEL_MS = 720 * 60 * 60 * 1000;

function stockage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    // Some engines throw on the mere access when storage is disabled.
    return undefined;
  }
}

function lire(cle: string): string | null {
  try {
    return stockage()?.getItem(cle) ?? null;
  } catch {
    return null; // unreadable storage: the caller's default applies
  }
}

function ecrire(cle: string, valeur: string): void {
  try {
    stockage()?.setItem(cle, valeur);
  } catch {
    // Full or read-only storage: the preference lasts for this run only.
  }
}

function effacer(cle: string): void {
  try {
    stockage()?.removeItem(cle);
  } catch {
    // Same as a failed write: nothing else depends on it.
  }
}

// Each preference is also kept per account: the key + "-" + the account id.
const cleCompte = (cle: string, compteId: string) => `${cle}-${compteId}`;

const estTheme = (valeur: unknown): valeur is Theme => valeur === 'clair' || valeur === 'sombre';

/* ---------------------------------------------------------------- theme */

export function lireTheme(compteId?: string): Theme {
  const global = lire(CLE_THEME);
  if (estTheme(global)) return global;
  if (compteId) {
    const duCompte = lire(cleCompte(CLE_THEME, compteId));
    if (estTheme(duCompte)) return duCompte;
  }
  return 'clair';
}

export function ecrireTheme(theme: Theme, compteId?: string): void {
  ecrire(CLE_THEME, theme);
  if (compteId) ecrire(cleCompte(CLE_THEME, compteId), theme);
}

export function appliquerTheme(theme: Theme): void {
  if (typeof document === 'undefined') return;
  document.documentElement.dataset.theme = theme;
}

/* --------------------------------------------------------- form display */

const HAUTEUR_MIN = 40;
const HAUTEUR_MAX = 56;
const ESPACEMENT_MIN = 2;
const ESPACEMENT_MAX = 16;

export function affichageParDefaut(telephoneLike: boolean): AffichageFormulaire {
  return telephoneLike ? { hauteurChampPx: 40, espacementLibellePx: 2 } : { hauteurChampPx: 44, espacementLibellePx: 8 };
}

const cleAffichage = (telephoneLike: boolean) => (telephoneLike ? CLE_AFFICHAGE_TELEPHONE : CLE_AFFICHAGE);

// A stored size: a number (or a numeric text) other than zero, clamped and
// rounded to whole pixels; anything else takes the default.
function taille(valeur: unknown, parDefaut: number, min: number, max: number): number {
  let n = NaN;
  if (typeof valeur === 'number') n = valeur;
  else if (typeof valeur === 'string' && valeur.trim() !== '') n = Number(valeur);
  if (!Number.isFinite(n) || n === 0) return parDefaut;
  return Math.round(Math.min(max, Math.max(min, n)));
}

function normaliser(brut: { hauteurChampPx?: unknown; espacementLibellePx?: unknown }, telephoneLike: boolean): AffichageFormulaire {
  const defaut = affichageParDefaut(telephoneLike);
  return {
    hauteurChampPx: taille(brut.hauteurChampPx, defaut.hauteurChampPx, HAUTEUR_MIN, HAUTEUR_MAX),
    espacementLibellePx: taille(brut.espacementLibellePx, defaut.espacementLibellePx, ESPACEMENT_MIN, ESPACEMENT_MAX),
  };
}

function lireObjet(cle: string): Record<string, unknown> | null {
  const texte = lire(cle);
  if (texte === null) return null;
  try {
    const valeur: unknown = JSON.parse(texte);
    return valeur && typeof valeur === 'object' && !Array.isArray(valeur) ? (valeur as Record<string, unknown>) : null;
  } catch {
    return null; // a damaged value counts as absent
  }
}

// Stored form: {"hauteurChampPx":48,"espacementLibellePx":6,"personnaliseParUtilisateur":false,"versionSchema":2}
function texteAffichage(a: AffichageFormulaire): string {
  return JSON.stringify({
    hauteurChampPx: a.hauteurChampPx,
    espacementLibellePx: a.espacementLibellePx,
    personnaliseParUtilisateur: false,
    versionSchema: 2,
  });
}

export function ecrireAffichageFormulaire(a: AffichageFormulaire, telephoneLike: boolean, compteId?: string): void {
  const texte = texteAffichage(normaliser(a, telephoneLike));
  const cle = cleAffichage(telephoneLike);
  ecrire(cle, texte);
  if (compteId) ecrire(cleCompte(cle, compteId), texte);
}

export function lireAffichageFormulaire(telephoneLike: boolean, compteId?: string): AffichageFormulaire {
  const cle = cleAffichage(telephoneLike);
  const stocke = (compteId ? lireObjet(cleCompte(cle, compteId)) : null) ?? lireObjet(cle);
  if (!stocke) return affichageParDefaut(telephoneLike);
  const affichage = normaliser(stocke, telephoneLike);
  // 44/8 is the desktop default: on a phone-like device it was carried over
  // from a larger layout, not chosen, so the compact pair replaces it.
  if (telephoneLike && affichage.hauteurChampPx === 44 && affichage.espacementLibellePx === 8) {
    const compact = affichageParDefaut(true);
    ecrireAffichageFormulaire(compact, true, compteId);
    return compact;
  }
  return affichage;
}

export function appliquerAffichageFormulaire(a: AffichageFormulaire): void {
  if (typeof document === 'undefined') return;
  const style = document.documentElement.style;
  style.setProperty('--zumrel-hauteur-champ', `${a.hauteurChampPx}px`);
  style.setProperty('--zumrel-espacement-libelle', `${a.espacementLibellePx}px`);
}

/* ----------------------------------------------------- update reminders */

function lireInstant(cle: string): number | null {
  const texte = lire(cle);
  if (texte === null || texte.trim() === '') return null;
  const n = Number(texte);
  return Number.isFinite(n) ? n : null;
}

// Recorded when a manifest is received; read by the reminder and the updates screen.
export function noterVerificationMaj(instantMs: number): void {
  ecrire(CLE_DERNIERE_VERIFICATION, String(instantMs));
}

export function derniereVerificationMaj(): number | null {
  return lireInstant(CLE_DERNIERE_VERIFICATION);
}

// Due once more than 720 hours have passed since the last update check or,
// when none was ever recorded, since the first time this was asked.
export function rappelMiseAJourDu(maintenantMs: number): boolean {
  let depuis = lireInstant(CLE_DERNIERE_VERIFICATION);
  if (depuis === null) {
    depuis = lireInstant(CLE_ANCRE_RAPPEL);
    if (depuis === null) {
      depuis = maintenantMs;
      ecrire(CLE_ANCRE_RAPPEL, String(maintenantMs));
    }
  }
  return maintenantMs - depuis > DELAI_RAPPEL_MS;
}

// Whether the "installed version" notice shows. An upgrade over a stored
// older version marks it; the mark stays until acknowledged, across restarts.
// A first installation has nothing stored and shows nothing.
export function noticeVersionInstallee(version: string): boolean {
  const vue = lire(CLE_VERSION_VUE);
  if (vue !== null && vue.trim() !== '' && comparerVersions(vue, version) < 0) {
    ecrire(CLE_VERSION_VUE, version);
    ecrire(CLE_VERSION_BIENVENUE, version);
    return true;
  }
  if (lire(CLE_VERSION_BIENVENUE) === version) return true;
  ecrire(CLE_VERSION_VUE, version);
  return false;
}

export function acquitterNoticeVersion(version: string): void {
  effacer(CLE_VERSION_BIENVENUE);
  ecrire(CLE_VERSION_VUE, version);
}

/* -------------------------------------------------------- device class */

// At most 639 px wide, or a coarse pointer in a window at most 500 px high
// and 920 px wide (a phone held sideways).
export function estTelephoneLike(largeur: number, hauteur: number, pointeurGrossier: boolean): boolean {
  return largeur <= 639 || (pointeurGrossier && hauteur <= 500 && largeur <= 920);
}

export function classeAppareil(largeur: number): ClasseAppareil {
  if (largeur < 640) return 'telephone';
  if (largeur < 1024) return 'tablette';
  return 'bureau';
}
