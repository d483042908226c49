import { render } from 'preact';
import { act } from 'preact/test-utils';
import { expect, test } from 'vitest';
import { App } from './App';

test('a plain browser, neither the host nor a team device, is told where the registers open', async () => {
  const racine = document.createElement('div');
  document.body.append(racine);
  await act(async () => {
    render(<App />, racine);
  });
  const page = racine.querySelector('[data-testid="page-navigateur"]');
  expect(page?.textContent).toContain("Les registres de la mosquée s'ouvrent dans l'application ZUMREL Minaret Pro installée");
  expect(page?.textContent).toContain("ouvrez le lien d'invitation reçu du Propriétaire");
  render(null, racine);
});
