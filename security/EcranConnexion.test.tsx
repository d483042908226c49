import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { Compte } from '../ui/hote/donnees';
import { EcranConnexion } from './EcranConnexion';

function compte(identifiant: string, role: string, actif = true): Compte {
  return { id: `id-${identifiant}`, identifiant, nom_affiche: identifiant, nom_complet: `Nom de ${identifiant}`, role, actif, cree_le: '2026-01-01T00:00:00.000Z' };
}

const proprietaire = compte('Tresorier', 'proprietaire');
const revoque = compte('ancien', 'operateur', false);

let racine: HTMLElement;

beforeEach(() => {
  racine = document.createElement('div');
  document.body.append(racine);
});

afterEach(() => {
  render(null, racine);
  racine.remove();
});

function ouvrir(comptes: Compte[], raison = '') {
  act(() => render(<EcranConnexion comptes={comptes} raison={raison} onOuvert={() => undefined} />, racine));
}

const parTestId = <T extends HTMLElement>(id: string) => racine.querySelector<T>(`[data-testid="${id}"]`)!;
const touche = (nom: string) =>
  [...parTestId('clavier-pin-tactile').querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === nom)!;
const statut = () => racine.querySelector('.zumrel-connexion-statut')!.textContent;
const pointsPleins = () => racine.querySelectorAll('.zumrel-connexion-point-plein').length;
const alerte = () => racine.querySelector('[role="alert"]')!.textContent;

function appuyer(...noms: string[]) {
  for (const nom of noms) act(() => touche(nom).click());
}

describe('lock screen', () => {
  test('with only the owner: logo, name, default subtitle, a text field holding the owner, and the unlock button', () => {
    ouvrir([proprietaire, revoque]);
    expect(parTestId('ecran-connexion')).toBeTruthy();
    expect(parTestId('logo-unique-connexion').getAttribute('src')).toBe('icones/128x128.png');
    expect(racine.querySelector('h1')!.textContent).toBe('ZUMREL Minaret Pro');
    expect(racine.textContent).toContain('Session verrouillée — Déverrouillage local par PIN');
    const champCompte = parTestId<HTMLInputElement>('login-identifiant');
    expect([champCompte.tagName, champCompte.value]).toEqual(['INPUT', 'Tresorier']);
    const pin = parTestId<HTMLInputElement>('login-pin');
    expect([pin.type, pin.inputMode, pin.maxLength, pin.placeholder]).toEqual(['password', 'numeric', 6, '••••••']);
    expect(parTestId('bouton-deverrouiller').textContent).toBe("Déverrouiller l'application");
    expect(parTestId('clavier-pin-tactile').getAttribute('aria-label')).toBe('Clavier numérique PIN');
    expect(statut()).toBe('Saisissez vos 6 chiffres');
  });

  test('with several active accounts: a drop-down, owner first, starting on the owner; the lock reason as subtitle', () => {
    ouvrir([compte('zara', 'lecteur'), revoque, compte('fatou', 'gestionnaire'), proprietaire], 'Session verrouillée manuellement.');
    const liste = parTestId<HTMLSelectElement>('login-identifiant');
    expect(liste.tagName).toBe('SELECT');
    expect([...liste.options].map((o) => o.textContent)).toEqual([
      'Nom de Tresorier (Tresorier)',
      'Nom de fatou (fatou)',
      'Nom de zara (zara)',
    ]);
    expect(liste.value).toBe('Tresorier');
    expect(racine.textContent).toContain('Session verrouillée manuellement.');
  });

  test('the keypad fills the dots, enables "OK" at the sixth digit and "Effacer" removes one', () => {
    ouvrir([proprietaire]);
    const ok = touche('OK');
    appuyer('1', '2', '3', '4', '5');
    expect([statut(), pointsPleins(), ok.disabled]).toEqual(['Saisie en cours : 5 / 6 chiffres', 5, true]);
    appuyer('0', '9');
    expect([statut(), pointsPleins(), ok.disabled]).toEqual(['6 / 6 chiffres saisis — prêt à déverrouiller', 6, false]);
    expect(parTestId<HTMLInputElement>('login-pin').value).toBe('123450');
    appuyer('Effacer le dernier chiffre');
    expect([statut(), pointsPleins(), ok.disabled]).toEqual(['Saisie en cours : 5 / 6 chiffres', 5, true]);
  });

  test('non-digits typed into the PIN field are dropped at once', () => {
    ouvrir([proprietaire]);
    const pin = parTestId<HTMLInputElement>('login-pin');
    for (const saisie of ['4a5 6', '456x']) {
      act(() => {
        pin.value = saisie;
        pin.dispatchEvent(new Event('input', { bubbles: true }));
      });
      expect([pin.value, pointsPleins()]).toEqual(['456', 3]);
    }
  });

  test('a revoked account typed in is refused before any PIN check and keeps the PIN', () => {
    ouvrir([proprietaire, revoque]);
    const champCompte = parTestId<HTMLInputElement>('login-identifiant');
    act(() => {
      champCompte.value = 'ANCIEN';
      champCompte.dispatchEvent(new Event('input', { bubbles: true }));
    });
    appuyer('1', '1', '1', '1', '1', '1');
    act(() => parTestId('bouton-deverrouiller').click());
    expect(alerte()).toBe('Ce compte a été révoqué par le Propriétaire.');
    expect(pointsPleins()).toBe(6);
    appuyer('Effacer le dernier chiffre');
    expect(alerte()).toBe('');
  });
});
