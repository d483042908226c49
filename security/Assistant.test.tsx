import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { Assistant } from './Assistant';
import { cleBrouillonAssistant } from './reglesAssistant';

let racine: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  racine = document.createElement('div');
  document.body.append(racine);
});

afterEach(() => {
  render(null, racine);
  racine.remove();
});

function ouvrir() {
  act(() => render(<Assistant onCree={() => undefined} />, racine));
}

const parTestId = <T extends HTMLElement>(id: string) => racine.querySelector<T>(`[data-testid="${id}"]`)!;
const bouton = (texte: string) => [...racine.querySelectorAll('button')].find((b) => b.textContent?.trim() === texte)!;
const champ = (libelle: string) => {
  const label = [...racine.querySelectorAll('label')].find((l) => l.textContent === libelle)!;
  return racine.querySelector<HTMLInputElement>(`[id="${label.htmlFor}"]`)!;
};
const ligneErreur = () => racine.querySelector('.zumrel-error')!.textContent;
const brouillon = () => JSON.parse(localStorage.getItem(cleBrouillonAssistant) ?? 'null');

function taper(el: HTMLInputElement, valeur: string) {
  act(() => {
    el.value = valeur;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('set-up assistant screen', () => {
  test('step 1 shows the title, subtitle, labelled fields with their initial values and both buttons', () => {
    ouvrir();
    expect(racine.querySelector('h1')!.textContent).toBe('ZUMREL Minaret Pro');
    expect(racine.textContent).toContain("Initialisation de l'appareil maître");
    expect(champ('Identifiant du Propriétaire *')).toBe(parTestId('champ-identifiant'));
    expect(parTestId<HTMLInputElement>('champ-identifiant').value).toBe('proprietaire');
    const pin = parTestId<HTMLInputElement>('champ-pin');
    expect(champ('Code PIN personnel (6 chiffres) *')).toBe(pin);
    expect([pin.type, pin.inputMode, pin.maxLength, pin.value]).toEqual(['password', 'numeric', 6, '']);
    const listePays = parTestId<HTMLSelectElement>('champ-pays');
    expect(champ('Pays et devise (CFA / RDC hors ligne) *')).toBe(listePays);
    expect(listePays.options).toHaveLength(13);
    expect(listePays.options[2].textContent).toBe('République du Congo (+242 — FCFA)');
    expect(listePays.value).toBe('CG');
    expect(bouton('Configurer ma structure')).toBeTruthy();
    expect(parTestId('bouton-creer-proprietaire').textContent).toBe('Créer le compte et démarrer');
    expect(localStorage.getItem(cleBrouillonAssistant)).toBeNull();
  });

  test('letters typed into the PIN are dropped at once and the PIN never reaches the draft', () => {
    ouvrir();
    const pin = parTestId<HTMLInputElement>('champ-pin');
    taper(pin, '12ab34');
    expect(pin.value).toBe('1234');
    taper(pin, '1234-');
    expect(pin.value).toBe('1234');
    taper(parTestId('champ-identifiant'), 'Imam');
    expect(brouillon()).toMatchObject({ etape: 1, identifiant: 'Imam' });
    expect(localStorage.getItem(cleBrouillonAssistant)).not.toContain('1234');
  });

  test('step 2 has its four fields with their initial values, and the step is kept in the draft', () => {
    ouvrir();
    act(() => bouton('Configurer ma structure').click());
    expect(
      ['Nom de votre structure', 'Ville de signature', 'Nom complet du signataire', 'Fonction du signataire'].map((l) => champ(l).value),
    ).toEqual(['', 'Brazzaville', '', 'Le Directeur']);
    expect(brouillon()).toMatchObject({ etape: 2 });
    taper(champ('Nom de votre structure'), 'Mosquée An-Nour');
    expect(brouillon()).toMatchObject({ etape: 2, nomOrganisme: 'Mosquée An-Nour' });
    act(() => bouton('Précédent').click());
    expect(parTestId('champ-identifiant')).toBeTruthy();
  });

  test('the draft is read at opening, the PIN starts empty', () => {
    localStorage.setItem(cleBrouillonAssistant, JSON.stringify({ etape: 2, villeSignature: 'Douala', paysCode: 'CM', pin: '123456' }));
    ouvrir();
    expect(champ('Ville de signature').value).toBe('Douala');
    act(() => bouton('Précédent').click());
    expect(parTestId<HTMLSelectElement>('champ-pays').value).toBe('CM');
    expect(parTestId<HTMLInputElement>('champ-pin').value).toBe('');
  });

  test.each([
    ['   ', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['proprietaire', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
  ])('identifier %j with PIN %j shows %j and keeps the entries', (identifiant, pin, message) => {
    ouvrir();
    taper(parTestId('champ-identifiant'), identifiant);
    taper(parTestId('champ-pin'), pin);
    act(() => parTestId('bouton-creer-proprietaire').click());
    expect(ligneErreur()).toBe(message);
    expect(parTestId<HTMLInputElement>('champ-identifiant').value).toBe(identifiant);
    expect(parTestId<HTMLInputElement>('champ-pin').value).toBe(pin);
  });

  test('creating from step 2 without a PIN goes back to the PIN field with the message', () => {
    localStorage.setItem(cleBrouillonAssistant, JSON.stringify({ etape: 2, nomOrganisme: 'Zawiya' }));
    ouvrir();
    act(() => parTestId('bouton-creer-proprietaire').click());
    expect(ligneErreur()).toBe('Le code PIN doit comporter exactement 6 chiffres.');
    expect(parTestId('champ-pin')).toBeTruthy();
    expect(brouillon()).toMatchObject({ etape: 1, nomOrganisme: 'Zawiya' });
  });
});
