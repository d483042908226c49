import { act } from 'preact/test-utils';
import { afterEach, expect, test } from 'vitest';
import { annoncerInterruption } from './AvisInterruption';

const avis = () => document.querySelector('[data-testid="avis-interruption"]');

afterEach(() => {
  document.body.innerHTML = '';
  history.replaceState(null, '', '/index.html');
});

test.each([
  ['arret', "L'affichage de ZUMREL Minaret Pro s'est arrêté de façon inattendue et a été relancé."],
  ['memoire', "L'affichage de ZUMREL Minaret Pro a manqué de mémoire et a été relancé."],
  ['inconnue', "L'affichage de ZUMREL Minaret Pro s'est arrêté de façon inattendue et a été relancé."],
])('after a reload for "%s" the page says what happened, once', async (raison, cause) => {
  history.replaceState(null, '', `/index.html?interruption=${raison}&garde=1#haut`);
  await act(() => annoncerInterruption());
  expect(avis()?.textContent).toContain(cause);
  expect(avis()?.textContent).toContain(
    "Les données déjà enregistrées sont intactes ; une saisie en cours qui n'avait pas été enregistrée est à reprendre.",
  );
  // Gone from the address: a later reload shows nothing; the rest of the address stays.
  expect(location.pathname + location.search + location.hash).toBe('/index.html?garde=1#haut');
  await act(() => (avis()?.querySelector('button') as HTMLButtonElement).click());
  expect(avis()).toBeNull();
});

test('a normal start shows no notice', async () => {
  history.replaceState(null, '', '/index.html');
  await act(() => annoncerInterruption());
  expect(avis()).toBeNull();
});
