import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { structureParDefaut } from '../../exchange/identite';
import { EcranAide, type ProprietesEcranAide } from './EcranAide';

let racine: HTMLElement;

beforeEach(() => {
  racine = document.createElement('div');
  document.body.append(racine);
});

afterEach(() => {
  act(() => render(null, racine));
  racine.remove();
});

function ouvrir(remplace: Partial<ProprietesEcranAide> = {}): ProprietesEcranAide {
  const p: ProprietesEcranAide = { structure: structureParDefaut(), onOuvrirModule: vi.fn(), onFormation: vi.fn(), ...remplace };
  act(() => render(<EcranAide {...p} />, racine));
  return p;
}

const parTestId = (id: string) => racine.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const cliquer = (id: string) => act(() => parTestId(id)!.click());
const selectionne = (id: string) => parTestId(id)!.getAttribute('aria-selected');

test('opens on "Prise en main"; a module tab shows that module\'s card and opens the module', () => {
  const p = ouvrir();
  expect(selectionne('onglet-aide-prise-en-main')).toBe('true');
  expect([...parTestId('panneau-aide')!.querySelectorAll('h3')].map((h) => h.textContent)).toEqual([
    '1. Travail 100 % hors ligne et données locales',
    '2. Mises à jour ponctuelles et journal des nouveautés',
    '3. Sauvegardes chiffrées et sécurité',
  ]);

  cliquer('onglet-aide-module3');
  expect([selectionne('onglet-aide-prise-en-main'), selectionne('onglet-aide-module3')]).toEqual(['false', 'true']);
  const panneau = parTestId('panneau-aide')!;
  expect(panneau.querySelector('h3')!.textContent).toBe('Module : École coranique (Madrasa) & Élèves');
  expect(panneau.querySelectorAll('ol > li')).toHaveLength(4);
  cliquer('btn-aide-ouvrir-module3');
  expect(p.onOuvrirModule).toHaveBeenCalledWith('module3');
});

test('a collaborator\'s device opens on its own first tab; the "Équipe & Wi-Fi" tab is on both kinds of device', () => {
  ouvrir({ collaborateur: true });
  const titres = () => [...parTestId('panneau-aide')!.querySelectorAll('h3')].map((h) => h.textContent);
  expect(titres()).toEqual([
    "1. Vous travaillez sur les registres de l'ordinateur du comité",
    '2. Sans Wi-Fi, vos saisies attendent ici',
    '3. Votre accès personnel',
  ]);
  expect(parTestId('panneau-aide')!.textContent).not.toContain('directement sur votre appareil');
  cliquer('onglet-aide-equipe-wifi');
  expect(titres()).toEqual(['Invitations', 'Travailler hors ligne', 'Conflits', 'Paquets de synchronisation']);
  expect(parTestId('panneau-aide')!.textContent).toContain('Ne rechargez pas la page hors ligne');
  ouvrir();
  cliquer('onglet-aide-equipe-wifi');
  expect(titres()).toEqual(['Invitations', 'Travailler hors ligne', 'Conflits', 'Paquets de synchronisation']);
});

test('the updates button is there only when the updates screen is given', () => {
  ouvrir();
  expect(parTestId('btn-aide-mises-a-jour')).toBeNull();
  const onMisesAJour = vi.fn();
  ouvrir({ onMisesAJour });
  cliquer('btn-aide-mises-a-jour');
  expect(onMisesAJour).toHaveBeenCalledOnce();
});

test('the guide opens in portrait, and a switch of orientation outlasts the viewer while the screen is open', () => {
  ouvrir();
  const presse = (o: string) => parTestId(`orientation-liste-${o}`)!.getAttribute('aria-pressed');
  cliquer('btn-guide-aide');
  expect(presse('portrait')).toBe('true');
  cliquer('orientation-liste-landscape');
  cliquer('visualiseur-fermer');
  expect(parTestId('visualiseur')).toBeNull();
  cliquer('btn-guide-aide');
  expect(presse('landscape')).toBe('true');
});

test.each([
  ['prise-en-main', 'ArrowRight', 'equipe-wifi'],
  ['equipe-wifi', 'ArrowRight', 'module1'],
  ['prise-en-main', 'ArrowLeft', 'module5'],
  ['module5', 'ArrowRight', 'prise-en-main'],
  ['module2', 'Home', 'prise-en-main'],
  ['module2', 'End', 'module5'],
])('from the tab %s, %s moves the focus to %s', (depart, touche, arrivee) => {
  ouvrir();
  act(() => parTestId(`onglet-aide-${depart}`)!.focus());
  act(() => {
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: touche, bubbles: true, cancelable: true }));
  });
  expect((document.activeElement as HTMLElement).dataset.testid).toBe(`onglet-aide-${arrivee}`);
});
