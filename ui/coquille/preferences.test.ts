import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  acquitterNoticeVersion, affichageParDefaut, appliquerAffichageFormulaire, appliquerTheme, classeAppareil,
  ecrireAffichageFormulaire, ecrireTheme, estTelephoneLike, lireAffichageFormulaire, lireTheme, noticeVersionInstallee,
  rappelMiseAJourDu,
} from './preferences';

const HEURE = 60 * 60 * 1000;
const JOUR = 24 * HEURE;
const MAINTENANT = Date.UTC(2026, 11, 1, 20, 6, 29, 942);

const stocke = (cle: string) => localStorage.getItem(cle);
const enregistre = (cle: string, valeur: unknown) =>
  localStorage.setItem(cle, typeof valeur === 'string' ? valeur : JSON.stringify(valeur));

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('theme', () => {
  test.each([
    ['nothing stored', {}, undefined, 'clair'],
    ['a stored dark theme', { 'zumrel-theme': 'sombre' }, undefined, 'sombre'],
    ['a stored "bleu"', { 'zumrel-theme': 'bleu' }, undefined, 'clair'],
    ['"bleu" globally, dark for the account', { 'zumrel-theme': 'bleu', 'zumrel-theme-c1': 'sombre' }, 'c1', 'sombre'],
    ['the account copy without a known account', { 'zumrel-theme-c1': 'sombre' }, undefined, 'clair'],
    ['a valid global key over the account copy', { 'zumrel-theme': 'clair', 'zumrel-theme-c1': 'sombre' }, 'c1', 'clair'],
    ['another account copy', { 'zumrel-theme-c2': 'sombre' }, 'c1', 'clair'],
    ['an account copy holding "bleu"', { 'zumrel-theme-c1': 'bleu' }, 'c1', 'clair'],
  ])('%s reads as %s', (_cas, valeurs, compteId, attendu) => {
    for (const [cle, valeur] of Object.entries(valeurs)) localStorage.setItem(cle, valeur);
    expect(lireTheme(compteId)).toBe(attendu);
  });

  test('choosing a theme writes the global key and the account key', () => {
    ecrireTheme('sombre', 'c1');
    expect(stocke('zumrel-theme')).toBe('sombre');
    expect(stocke('zumrel-theme-c1')).toBe('sombre');
    ecrireTheme('clair');
    expect(stocke('zumrel-theme')).toBe('clair');
    expect(stocke('zumrel-theme-c1')).toBe('sombre');
  });

  test('applying a theme marks the whole document', () => {
    appliquerTheme('sombre');
    expect(document.documentElement.dataset.theme).toBe('sombre');
    appliquerTheme('clair');
    expect(document.documentElement.dataset.theme).toBe('clair');
  });
});

describe('form display', () => {
  test.each([
    ['desktop, nothing stored', false, undefined, 44, 8],
    ['phone, nothing stored', true, undefined, 40, 2],
    ['desktop 60/1 clamped', false, { hauteurChampPx: 60, espacementLibellePx: 1 }, 56, 2],
    ['desktop 30/20 clamped', false, { hauteurChampPx: 30, espacementLibellePx: 20 }, 40, 16],
    ['desktop gap 0 takes the default', false, { hauteurChampPx: 50, espacementLibellePx: 0 }, 50, 8],
    ['phone gap 0 takes the phone default', true, { hauteurChampPx: 50, espacementLibellePx: 0 }, 50, 2],
    ['missing height', false, { espacementLibellePx: 12 }, 44, 12],
    ['non-numeric values', false, { hauteurChampPx: 'grand', espacementLibellePx: null }, 44, 8],
    ['boolean values', false, { hauteurChampPx: true, espacementLibellePx: false }, 44, 8],
    ['numeric texts', false, { hauteurChampPx: '48', espacementLibellePx: '6' }, 48, 6],
    ['fractions rounded', false, { hauteurChampPx: 47.6, espacementLibellePx: 3.2 }, 48, 3],
    ['negative values clamped', false, { hauteurChampPx: -5, espacementLibellePx: -1 }, 40, 2],
    ['desktop keeps 44/8', false, { hauteurChampPx: 44, espacementLibellePx: 8 }, 44, 8],
    ['phone keeps its own choice', true, { hauteurChampPx: 52, espacementLibellePx: 10 }, 52, 10],
    ['damaged JSON', false, '{hauteur', 44, 8],
    ['an array', false, [50, 4], 44, 8],
  ])('%s reads as %i/%i', (_cas, telephoneLike, valeur, hauteur, espacement) => {
    const cle = telephoneLike ? 'zumrel-form-affichage-android' : 'zumrel-form-affichage';
    if (valeur !== undefined) enregistre(cle, valeur);
    expect(lireAffichageFormulaire(telephoneLike)).toEqual({ hauteurChampPx: hauteur, espacementLibellePx: espacement });
  });

  test('each device class reads its own key', () => {
    enregistre('zumrel-form-affichage', { hauteurChampPx: 50, espacementLibellePx: 10 });
    expect(lireAffichageFormulaire(true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    enregistre('zumrel-form-affichage-android', { hauteurChampPx: 42, espacementLibellePx: 4 });
    expect(lireAffichageFormulaire(false)).toEqual({ hauteurChampPx: 50, espacementLibellePx: 10 });
    expect(lireAffichageFormulaire(true)).toEqual({ hauteurChampPx: 42, espacementLibellePx: 4 });
  });

  test("the account's copy is read before the global one", () => {
    enregistre('zumrel-form-affichage', { hauteurChampPx: 50, espacementLibellePx: 10 });
    enregistre('zumrel-form-affichage-c1', { hauteurChampPx: 56, espacementLibellePx: 16 });
    expect(lireAffichageFormulaire(false, 'c1')).toEqual({ hauteurChampPx: 56, espacementLibellePx: 16 });
    expect(lireAffichageFormulaire(false, 'c2')).toEqual({ hauteurChampPx: 50, espacementLibellePx: 10 });
    expect(lireAffichageFormulaire(false)).toEqual({ hauteurChampPx: 50, espacementLibellePx: 10 });
  });

  test('a damaged account copy falls back to the global one', () => {
    enregistre('zumrel-form-affichage', { hauteurChampPx: 50, espacementLibellePx: 10 });
    enregistre('zumrel-form-affichage-c1', 'pas du JSON');
    expect(lireAffichageFormulaire(false, 'c1')).toEqual({ hauteurChampPx: 50, espacementLibellePx: 10 });
  });

  test('on a phone a stored 44/8 reads as 40/2 and is rewritten under both keys', () => {
    enregistre('zumrel-form-affichage-android-c1', { hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(lireAffichageFormulaire(true, 'c1')).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    const attendu = { hauteurChampPx: 40, espacementLibellePx: 2, personnaliseParUtilisateur: false, versionSchema: 2 };
    expect(JSON.parse(stocke('zumrel-form-affichage-android') ?? 'null')).toEqual(attendu);
    expect(JSON.parse(stocke('zumrel-form-affichage-android-c1') ?? 'null')).toEqual(attendu);
    expect(stocke('zumrel-form-affichage')).toBeNull();
  });

  test('the global 44/8 on a phone is rewritten even without a known account', () => {
    enregistre('zumrel-form-affichage-android', { hauteurChampPx: 44, espacementLibellePx: 8, versionSchema: 2 });
    expect(lireAffichageFormulaire(true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    expect(JSON.parse(stocke('zumrel-form-affichage-android') ?? 'null')).toMatchObject({ hauteurChampPx: 40, espacementLibellePx: 2 });
  });

  test('writing stores the versioned record, clamped, globally and for the account', () => {
    ecrireAffichageFormulaire({ hauteurChampPx: 60, espacementLibellePx: 6 }, false, 'c1');
    const attendu = { hauteurChampPx: 56, espacementLibellePx: 6, personnaliseParUtilisateur: false, versionSchema: 2 };
    expect(JSON.parse(stocke('zumrel-form-affichage') ?? 'null')).toEqual(attendu);
    expect(JSON.parse(stocke('zumrel-form-affichage-c1') ?? 'null')).toEqual(attendu);
    expect(stocke('zumrel-form-affichage-android')).toBeNull();
  });

  test('one account moving to 56 leaves another account at its own value', () => {
    ecrireAffichageFormulaire({ hauteurChampPx: 48, espacementLibellePx: 6 }, false, 'c2');
    ecrireAffichageFormulaire({ hauteurChampPx: 56, espacementLibellePx: 6 }, false, 'c1');
    expect(lireAffichageFormulaire(false, 'c2').hauteurChampPx).toBe(48);
    expect(lireAffichageFormulaire(false, 'c1').hauteurChampPx).toBe(56);
  });

  test('defaults by device class', () => {
    expect(affichageParDefaut(false)).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(affichageParDefaut(true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
  });

  test('applying sets the two sizes on the document in pixels', () => {
    appliquerAffichageFormulaire({ hauteurChampPx: 52, espacementLibellePx: 12 });
    const style = document.documentElement.style;
    expect(style.getPropertyValue('--zumrel-hauteur-champ')).toBe('52px');
    expect(style.getPropertyValue('--zumrel-espacement-libelle')).toBe('12px');
  });
});

describe('unusable storage', () => {
  test('reads give the defaults and writes are dropped', () => {
    const refuse = () => {
      throw new Error('QuotaExceededError');
    };
    vi.stubGlobal('localStorage', { getItem: refuse, setItem: refuse, removeItem: refuse, clear: refuse });
    expect(lireTheme('c1')).toBe('clair');
    expect(lireAffichageFormulaire(true, 'c1')).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    expect(() => ecrireTheme('sombre', 'c1')).not.toThrow();
    expect(() => ecrireAffichageFormulaire({ hauteurChampPx: 50, espacementLibellePx: 4 }, false, 'c1')).not.toThrow();
    expect(rappelMiseAJourDu(MAINTENANT)).toBe(false);
    expect(noticeVersionInstallee('2.1.0')).toBe(false);
    expect(() => acquitterNoticeVersion('2.1.0')).not.toThrow();
  });
});

describe('update reminder', () => {
  test.each([
    ['31 days without a check', 31 * JOUR, true],
    ['exactly 720 hours', 720 * HEURE, false],
    ['720 hours and a millisecond', 720 * HEURE + 1, true],
    ['a check yesterday', JOUR, false],
    ['a check recorded in the future', -5 * JOUR, false],
  ])('%s: due is %s', (_cas, ecart, du) => {
    localStorage.setItem('zumrel-last-update-check-ms', String(MAINTENANT - ecart));
    expect(rappelMiseAJourDu(MAINTENANT)).toBe(du);
  });

  test('without any check, the first read sets the anchor and is not due', () => {
    expect(rappelMiseAJourDu(MAINTENANT)).toBe(false);
    expect(stocke('zumrel-update-anchor-init-ms')).toBe(String(MAINTENANT));
    expect(rappelMiseAJourDu(MAINTENANT + 30 * JOUR)).toBe(false);
    expect(rappelMiseAJourDu(MAINTENANT + 31 * JOUR)).toBe(true);
    expect(stocke('zumrel-update-anchor-init-ms')).toBe(String(MAINTENANT));
  });

  test('a recorded check wins over the anchor', () => {
    localStorage.setItem('zumrel-update-anchor-init-ms', String(MAINTENANT - 60 * JOUR));
    localStorage.setItem('zumrel-last-update-check-ms', String(MAINTENANT - 2 * JOUR));
    expect(rappelMiseAJourDu(MAINTENANT)).toBe(false);
  });

  test('an unreadable check falls back to the anchor', () => {
    localStorage.setItem('zumrel-last-update-check-ms', 'jamais');
    localStorage.setItem('zumrel-update-anchor-init-ms', String(MAINTENANT - 40 * JOUR));
    expect(rappelMiseAJourDu(MAINTENANT)).toBe(true);
  });

  test('an unreadable anchor is replaced by now', () => {
    localStorage.setItem('zumrel-update-anchor-init-ms', '');
    expect(rappelMiseAJourDu(MAINTENANT)).toBe(false);
    expect(stocke('zumrel-update-anchor-init-ms')).toBe(String(MAINTENANT));
  });
});

describe('installed-version notice', () => {
  test('a first installation shows no notice and remembers the version', () => {
    expect(noticeVersionInstallee('2.1.0')).toBe(false);
    expect(stocke('zumrel-last-seen-app-version')).toBe('2.1.0');
    expect(stocke('zumrel-post-update-welcome-version')).toBeNull();
    expect(noticeVersionInstallee('2.1.0')).toBe(false);
  });

  test('after 2.0.5 → 2.1.0 the notice shows across restarts until acknowledged', () => {
    localStorage.setItem('zumrel-last-seen-app-version', '2.0.5');
    expect(noticeVersionInstallee('2.1.0')).toBe(true);
    expect(stocke('zumrel-last-seen-app-version')).toBe('2.1.0');
    expect(stocke('zumrel-post-update-welcome-version')).toBe('2.1.0');
    expect(noticeVersionInstallee('2.1.0')).toBe(true); // next start
    acquitterNoticeVersion('2.1.0');
    expect(stocke('zumrel-post-update-welcome-version')).toBeNull();
    expect(stocke('zumrel-last-seen-app-version')).toBe('2.1.0');
    expect(noticeVersionInstallee('2.1.0')).toBe(false);
  });

  test.each([
    ['2.0.5', '2.1.0', true],
    ['v2.0.5', '2.1.0', true],
    ['2.0.5', 'v2.1.0', true],
    ['2.9.0', '2.10.0', true],
    ['2.1', '2.1.0', false],
    ['2.1.0', '2.1.0', false],
    ['2.1.1', '2.1.0', false],
    ['3', '2.1.0', false],
    ['2.1.0.9', '2.1.0', false],
    ['', '2.1.0', false],
    ['inconnue', '2.1.0', true],
  ])('last seen %s, running %s: notice is %s', (vue, courante, notice) => {
    localStorage.setItem('zumrel-last-seen-app-version', vue);
    expect(noticeVersionInstallee(courante)).toBe(notice);
    expect(stocke('zumrel-last-seen-app-version')).toBe(courante);
  });

  test('a pending welcome mark for another version is ignored', () => {
    localStorage.setItem('zumrel-last-seen-app-version', '2.1.0');
    localStorage.setItem('zumrel-post-update-welcome-version', '2.0.5');
    expect(noticeVersionInstallee('2.1.0')).toBe(false);
  });
});

describe('device class', () => {
  test.each([
    [320, 'telephone'],
    [639, 'telephone'],
    [640, 'tablette'],
    [1023, 'tablette'],
    [1024, 'bureau'],
    [2560, 'bureau'],
  ])('%i px is %s', (largeur, classe) => {
    expect(classeAppareil(largeur)).toBe(classe);
  });

  test.each([
    [360, 800, false, true],
    [639, 900, false, true],
    [640, 900, false, false],
    [900, 420, true, true],
    [920, 500, true, true],
    [921, 500, true, false],
    [900, 501, true, false],
    [900, 420, false, false],
    [1280, 800, true, false],
  ])('%i x %i, coarse pointer %s: phone-like is %s', (largeur, hauteur, grossier, attendu) => {
    expect(estTelephoneLike(largeur, hauteur, grossier)).toBe(attendu);
  });
});
