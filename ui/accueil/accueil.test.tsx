import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { modules } from '../../core/catalogue';
import { structureParDefaut, type Structure } from '../../exchange/identite';
import { permissionsDuRole } from '../../security/roles';
import { Accueil } from './Accueil';
import {
  compteModule, exemplesProposes, faitsSession, messageEchecExemples, motEnregistrements, nomEtRole, paysEtDevise,
  titreAccueil, titreNoticeVersion, totalEnregistrements,
} from './accueil.js';
import { etatWifiParDefaut, type ClasseAppareil, type ContexteShell } from '../coquille/contexteShell';
import type { Compte } from '../hote/donnees';

const hote = vi.hoisted(() => ({
  genererExemples: vi.fn<() => Promise<number>>(),
  identifiantAppareil: vi.fn<() => Promise<string>>(),
}));
vi.mock('../hote/donnees', () => ({ accesDonneesHote: hote }));

const ids = modules.map((m) => m.id);
const vides = () => Object.fromEntries(ids.map((id) => [id, 0]));
const avecExemples = () => Object.fromEntries(ids.map((id) => [id, 3]));

function compte(role = 'proprietaire', nomComplet = 'Awa Diallo'): Compte {
  return {
    id: 'c1', identifiant: 'awa', nom_affiche: 'awa', nom_complet: nomComplet, role, actif: true,
    cree_le: '2026-12-01T20:06:29.942Z',
  };
}

interface Options {
  role?: string;
  comptes?: Record<string, number>;
  classe?: ClasseAppareil;
  structure?: Partial<Structure>;
  recompter?: () => Promise<void>;
  enLigneWifi?: boolean | null;
}

function shell(o: Options = {}): ContexteShell {
  const classe = o.classe ?? 'bureau';
  return {
    compte: compte(o.role),
    permissions: permissionsDuRole(o.role ?? 'proprietaire'),
    structure: { ...structureParDefaut(), nomOrganisme: 'Mosquée Al-Nour', ...o.structure },
    comptesFiches: o.comptes ?? vides(),
    classe,
    telephoneLike: classe === 'telephone',
    theme: 'clair',
    affichageFormulaire: { hauteurChampPx: 44, espacementLibellePx: 8 },
    rappelMiseAJour: false,
    invitations: [],
    etatWifi: etatWifiParDefaut,
    enLigneWifi: o.enLigneWifi ?? null,
    enAttente: new Set(),
    effacerRappelMiseAJour: vi.fn(),
    entrainerModule: vi.fn(),
    ouvrirEcran: vi.fn(),
    recompter: o.recompter ?? vi.fn(async () => {}),
    utiliserStructure: vi.fn(),
    utiliserEtatWifi: vi.fn(),
    changerAffichageFormulaire: vi.fn(),
    basculerTheme: vi.fn(),
    ajouterConflits: vi.fn(),
    conflitsReportes: 0,
    reprendreConflits: vi.fn(),
  };
}

let conteneur: HTMLElement;

async function afficher(s: ContexteShell, onOuvrirModule?: (id: string) => void) {
  await act(async () => {
    render(<Accueil shell={s} onOuvrirModule={onOuvrirModule} />, conteneur);
  });
}

const $ = (testId: string) => conteneur.querySelector<HTMLElement>(`[data-testid="${testId}"]`);
const texte = (testId: string) => $(testId)?.textContent ?? null;

async function cliquer(element: HTMLElement | null) {
  expect(element).not.toBeNull();
  await act(async () => {
    element?.click();
  });
}

beforeEach(() => {
  localStorage.clear();
  conteneur = document.createElement('div');
  document.body.append(conteneur);
  hote.genererExemples.mockReset();
  hote.identifiantAppareil.mockReset().mockResolvedValue('MNR-1A2B3C');
});

afterEach(() => {
  render(null, conteneur);
  conteneur.remove();
});

describe('home screen facts', () => {
  test('heading and notice title', () => {
    expect(titreAccueil('Mosquée Al-Nour')).toBe('Tableau de bord — Mosquée Al-Nour');
    expect(titreNoticeVersion('2.1.0')).toBe('Version 2.1.0 installée');
  });

  test.each([
    ['CM', 'FCFA', 'gestionnaire', 'Awa Diallo', 'Cameroun · FCFA', 'Awa Diallo (Gestionnaire)'],
    ['CD', 'CDF', 'operateur', 'Awa Diallo', 'République démocratique du Congo · CDF', 'Awa Diallo (Opérateur)'],
    ['', 'FCFA', 'proprietaire', 'Awa Diallo', 'République du Congo · FCFA', 'Awa Diallo (Propriétaire)'],
    ['XX', 'FCFA', 'administrateur', 'Awa Diallo', 'République du Congo · FCFA', 'Awa Diallo (Lecteur)'],
    ['SN', 'FCFA', 'lecteur', '  ', 'Sénégal · FCFA', 'awa (Lecteur)'],
  ])('country %s, currency %s, role %s', (paysCode, devise, role, nomComplet, ligne1, ligne2) => {
    const faits = faitsSession({ ...structureParDefaut(), paysCode, devise }, compte(role, nomComplet));
    expect(paysEtDevise(faits)).toBe(ligne1);
    expect(nomEtRole(faits)).toBe(ligne2);
  });

  test.each([
    [{}, 0],
    [{ module1: 3, module2: 3, module3: 3, module4: 3, module5: 3 }, 15],
    [{ module1: 2, module9: 40 }, 2],
    [{ module1: Number.NaN, module2: -4, module3: 1.7 }, 1],
  ])('counts %o total %i', (comptes, total) => {
    expect(totalEnregistrements(comptes, ids)).toBe(total);
  });

  test('a missing count reads as 0', () => {
    expect(compteModule({}, 'module1')).toBe(0);
  });

  test.each([
    [vides(), true, true],
    [{}, true, true],
    [vides(), false, false],
    [{ ...vides(), module5: 1 }, true, false],
    [avecExemples(), true, false],
  ])('counts %o, may write %s: samples offered %s', (comptes, peutEcrire, attendu) => {
    expect(exemplesProposes(comptes, ids, peutEcrire)).toBe(attendu);
  });

  test.each([
    ['Base de données indisponible.', 'Échec du chargement des exemples : Base de données indisponible.'],
    [new Error('Disque plein.'), 'Échec du chargement des exemples : Disque plein.'],
    [undefined, 'Échec du chargement des exemples.'],
    ['  ', 'Échec du chargement des exemples.'],
  ])('failure %o reads %s', (erreur, message) => {
    expect(messageEchecExemples(erreur)).toBe(message);
  });

  test.each([
    [0, 'enregistrement'],
    [1, 'enregistrement'],
    [2, 'enregistrements'],
  ])('%i %s', (n, mot) => {
    expect(motEnregistrements(n)).toBe(mot);
  });
});

describe('home screen', () => {
  test('desktop: heading, session line, key figures and module cards', async () => {
    await afficher(shell({ comptes: { ...vides(), module2: 4, module4: 7 } }));
    expect($('ecran-accueil')).not.toBeNull();
    expect(conteneur.querySelector('h1')?.textContent).toBe('Tableau de bord — Mosquée Al-Nour');
    expect(texte('session-accueil')).toBe('République du Congo · FCFA · Session : Awa Diallo (Propriétaire)');
    expect($('session-accueil')?.querySelector('strong')?.textContent).toBe('Awa Diallo');
    expect(texte('chiffre-total-enregistrements')).toBe('11');
    expect(texte('chiffre-modules-integres')).toBe('5');
    expect(texte('chiffre-id-appareil')).toBe('MNR-1A2B3C');
    expect(hote.identifiantAppareil).toHaveBeenCalledTimes(1);
    expect(conteneur.textContent).toContain('Accès rapide aux cinq modules');
    for (const m of modules) {
      const entree = $(`acces-module-${m.id}`);
      expect(entree?.textContent).toContain(m.nom);
      expect(entree?.querySelector('.zumrel-icone')?.getAttribute('style')).toContain(`icones/${m.icone}.svg`);
    }
    expect(texte('compte-module-module2')).toBe('4');
    expect(texte('compte-module-module4')).toBe('7');
    expect(texte('compte-module-module1')).toBe('0');
  });

  test('the device id is read once, across renders', async () => {
    const s = shell();
    await afficher(s);
    await afficher({ ...s, comptesFiches: avecExemples() });
    expect(hote.identifiantAppareil).toHaveBeenCalledTimes(1);
  });

  test('without a module opener the entries are not buttons', async () => {
    await afficher(shell());
    expect(conteneur.querySelectorAll('.zumrel-accueil-modules button')).toHaveLength(0);
    expect(conteneur.querySelectorAll('.zumrel-accueil-modules li')).toHaveLength(5);
  });

  test('with a module opener each entry opens its module', async () => {
    const ouvrir = vi.fn();
    await afficher(shell(), ouvrir);
    expect(conteneur.querySelectorAll('.zumrel-accueil-modules button')).toHaveLength(5);
    await cliquer($('acces-module-module3'));
    expect(ouvrir).toHaveBeenCalledWith('module3');
  });

  test('phones show two chips and the short module names', async () => {
    await afficher(shell({ classe: 'telephone', structure: { paysCode: 'CM' } }));
    const puces = [...conteneur.querySelectorAll('.zumrel-accueil-puce')].map((p) => p.textContent);
    expect(puces).toEqual(['Cameroun · FCFA', 'Awa Diallo (Propriétaire)']);
    expect(conteneur.textContent).not.toContain('Session :');
    for (const m of modules) {
      expect($(`acces-module-${m.id}`)?.querySelector('.zumrel-accueil-module-nom')?.textContent).toBe(m.nomCourt);
    }
  });

  test.each([
    [true, 'Wi-Fi synchronisé'],
    [false, 'Hors ligne'],
  ])('a collaborator\'s device (online %s) shows its Wi-Fi state in place of the device id, and no samples', async (enLigne, etat) => {
    await afficher(shell({ classe: 'telephone', role: 'operateur', enLigneWifi: enLigne }));
    expect(texte('chiffre-mode-collaborateur')).toBe(etat);
    expect($('chiffre-id-appareil')).toBeNull();
    expect($('btn-charger-exemples')).toBeNull();
    expect(hote.identifiantAppareil).not.toHaveBeenCalled();
  });

  test('a failing device id leaves a dash and says why', async () => {
    hote.identifiantAppareil.mockReset().mockRejectedValue('Base de données indisponible.');
    await afficher(shell());
    expect(texte('chiffre-id-appareil')).toBe('—');
    expect(conteneur.textContent).toContain('Base de données indisponible.');
  });
});

describe('samples', () => {
  test('loading the samples shows 15 records, 3 per module, and the button disappears', async () => {
    let s: ContexteShell = shell({
      recompter: vi.fn(async () => {
        s = { ...s, comptesFiches: avecExemples() };
        render(<Accueil shell={s} />, conteneur);
      }),
    });
    hote.genererExemples.mockResolvedValue(15);
    await afficher(s);
    expect(texte('btn-charger-exemples')).toBe('Charger des exemples (5 modules)');
    await cliquer($('btn-charger-exemples'));
    expect(hote.genererExemples).toHaveBeenCalledTimes(1);
    expect($('btn-charger-exemples')).toBeNull();
    expect(texte('chiffre-total-enregistrements')).toBe('15');
    for (const id of ids) expect(texte(`compte-module-${id}`)).toBe('3');
    expect($('message-accueil')).toBeNull();
  });

  test('the button is busy while the samples are made', async () => {
    let terminer: (n: number) => void = () => {};
    hote.genererExemples.mockReturnValue(new Promise<number>((r) => (terminer = r)));
    const s = shell();
    await afficher(s);
    await cliquer($('btn-charger-exemples'));
    const bouton = $('btn-charger-exemples') as HTMLButtonElement;
    expect(bouton.disabled).toBe(true);
    expect(bouton.getAttribute('aria-busy')).toBe('true');
    await act(async () => {
      bouton.click(); // a second press while busy does nothing
    });
    expect(hote.genererExemples).toHaveBeenCalledTimes(1);
    await act(async () => {
      terminer(15);
      await new Promise((r) => setTimeout(r, 0)); // let the save and the recount settle
    });
    expect(s.recompter).toHaveBeenCalledTimes(1);
    expect(($('btn-charger-exemples') as HTMLButtonElement).disabled).toBe(false);
  });

  test('a failure is shown and the button can be pressed again', async () => {
    hote.genererExemples.mockRejectedValue('Base de données indisponible.');
    const s = shell();
    await afficher(s);
    await cliquer($('btn-charger-exemples'));
    expect(texte('message-accueil')).toBe('Échec du chargement des exemples : Base de données indisponible.');
    expect(s.recompter).not.toHaveBeenCalled();
    expect(($('btn-charger-exemples') as HTMLButtonElement).disabled).toBe(false);
  });

  test.each([
    ['a reader', { role: 'lecteur' }],
    ['any record present', { comptes: { ...vides(), module4: 1 } }],
  ])('no samples button for %s', async (_cas, options) => {
    await afficher(shell(options));
    expect($('btn-charger-exemples')).toBeNull();
  });

  test('an operator may load the samples', async () => {
    await afficher(shell({ role: 'operateur' }));
    expect($('btn-charger-exemples')).not.toBeNull();
  });
});

describe('installed-version notice', () => {
  test('a first installation shows no notice', async () => {
    await afficher(shell());
    expect($('notice-version')).toBeNull();
  });

  test('after an update the notice shows until closed, even after a restart', async () => {
    localStorage.setItem('zumrel-last-seen-app-version', '2.0.5');
    await afficher(shell());
    const notice = $('notice-version');
    expect(notice?.textContent).toContain('Version 2.1.0 installée');
    expect(notice?.textContent).toContain("Vos données sont intactes et l'application fonctionne entièrement hors ligne.");
    expect(notice?.textContent).not.toContain('Lire le journal des mises à jour');

    // A restart: the screen is built afresh.
    render(null, conteneur);
    await afficher(shell());
    expect($('notice-version')).not.toBeNull();

    await cliquer($('btn-fermer-notice-version'));
    expect($('notice-version')).toBeNull();
    expect(localStorage.getItem('zumrel-post-update-welcome-version')).toBeNull();
    expect(localStorage.getItem('zumrel-last-seen-app-version')).toBe('2.1.0');

    render(null, conteneur);
    await afficher(shell());
    expect($('notice-version')).toBeNull();
  });
});
