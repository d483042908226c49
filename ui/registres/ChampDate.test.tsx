import { render } from 'preact';
import { useState } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ChampDate, INFOBULLE_CALENDRIER } from './ChampDate';

let racine: HTMLElement;
let dehors: HTMLElement;
const changements: string[] = [];
const fermeture: { current: (() => boolean) | null } = { current: null };

// A fixed "now": 20 November 2026, local noon.
const maintenant = () => new Date(2026, 10, 20, 12);

function Hote({ depart, obligatoire, erreur }: { depart: string; obligatoire: boolean; erreur?: string }) {
  const [valeur, setValeur] = useState(depart);
  return (
    <ChampDate
      cle="date_priere"
      id="saisie-date"
      libelle="Date"
      obligatoire={obligatoire}
      valeur={valeur}
      onChange={(v) => {
        changements.push(v);
        setValeur(v);
      }}
      erreur={erreur}
      aide="Renseigner : date"
      refFermeture={fermeture}
      maintenant={maintenant}
    />
  );
}

function afficher(depart = '', obligatoire = true, erreur?: string) {
  act(() => render(<Hote depart={depart} obligatoire={obligatoire} erreur={erreur} />, racine));
}

const $ = <T extends HTMLElement = HTMLElement>(id: string) => racine.querySelector<T>(`[data-testid="${id}"]`);
const saisie = () => $<HTMLInputElement>('champ-date_priere')!;
const calendrier = () => $('calendrier-date_priere');
const message = () => $('erreur-date_priere')?.textContent ?? '';
const bouton = (texte: string) =>
  [...racine.querySelectorAll('button')].find((b) => b.textContent === texte) as HTMLButtonElement;

function taper(texte: string) {
  act(() => {
    saisie().value = texte;
    saisie().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function quitter() {
  act(() => {
    saisie().dispatchEvent(new FocusEvent('blur'));
  });
}

function cliquer(element: HTMLElement) {
  act(() => element.click());
}

function ouvrirCalendrier() {
  cliquer($('bouton-calendrier-date_priere')!);
}

const jours = () => [...calendrier()!.querySelectorAll<HTMLButtonElement>('.zumrel-calendrier-jour')];
const choix = (nom: string) => calendrier()!.querySelector<HTMLSelectElement>(`select[aria-label="${nom}"]`)!;

beforeEach(() => {
  changements.length = 0;
  fermeture.current = null;
  racine = document.createElement('div');
  dehors = document.createElement('button');
  document.body.append(racine, dehors);
});

afterEach(() => {
  act(() => render(null, racine));
  racine.remove();
  dehors.remove();
});

describe('the date box', () => {
  test('a numeric box of at most 10 characters, no autocompletion, with its placeholder, button and hint', () => {
    afficher('20/11/2026');
    expect([saisie().inputMode, saisie().maxLength, saisie().getAttribute('autocomplete'), saisie().placeholder]).toEqual([
      'numeric', 10, 'off', 'JJ/MM/AAAA',
    ]);
    expect(saisie().value).toBe('20/11/2026');
    expect($('bouton-calendrier-date_priere')!.title).toBe(INFOBULLE_CALENDRIER);
    expect(INFOBULLE_CALENDRIER).toBe('Choisir dans le calendrier (sélection directe année / décennie)');
    expect(racine.textContent).toContain('Renseigner : date');
  });

  test('typing is masked and checked progressively', () => {
    afficher();
    taper('2011');
    expect(saisie().value).toBe('20/11');
    expect(message()).toBe('');
    taper('32');
    expect(message()).toBe('Le jour doit être compris entre 01 et 31.');
    taper('2026-11-20');
    expect([saisie().value, message()]).toEqual(['20/11/2026', '']);
    taper('31022026');
    expect(message()).toBe("La date 31/02/2026 n'existe pas dans le calendrier.");
    expect(changements.at(-1)).toBe('31/02/2026');
  });

  test('a refused character leaves the box as it was', () => {
    afficher('20/1');
    taper('20/1a');
    expect(saisie().value).toBe('20/1');
  });

  test('leaving the box: empty and required, empty and optional, then a full check', () => {
    afficher('');
    quitter();
    expect(message()).toBe('La date est obligatoire (format JJ/MM/AAAA).');
    act(() => render(null, racine));
    afficher('', false);
    quitter();
    expect(message()).toBe('');
    taper('20/11');
    quitter();
    expect(message()).toBe('Format attendu : JJ/MM/AAAA (ex. 20/11/2026).');
  });

  test("the form's save error shows while the box has no message of its own", () => {
    afficher('', true, 'Le champ « Date » est obligatoire.');
    expect(message()).toBe('Le champ « Date » est obligatoire.');
    taper('32');
    expect(message()).toBe('Le jour doit être compris entre 01 et 31.');
    taper('3');
    expect(message()).toBe('Le champ « Date » est obligatoire.');
  });

  test.each([
    [1, 0, 2],
    [4, 3, 5],
    [8, 6, 10],
  ])('a double click with the caret at %i selects characters %i to %i', (position, debut, fin) => {
    afficher('20/11/2026');
    act(() => {
      saisie().setSelectionRange(position, position);
      saisie().dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    });
    expect([saisie().selectionStart, saisie().selectionEnd]).toEqual([debut, fin]);
  });

  test('two taps less than 320 ms apart select the part under the caret', () => {
    afficher('20/11/2026');
    const horloge = vi.spyOn(Date, 'now');
    const tape = (instant: number) =>
      act(() => {
        horloge.mockReturnValue(instant);
        saisie().dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'touch' }));
        saisie().setSelectionRange(7, 7);
        saisie().dispatchEvent(new MouseEvent('click', { bubbles: true }));
      });
    tape(1000);
    expect(saisie().selectionEnd).toBe(7);
    tape(1500);
    expect(saisie().selectionEnd).toBe(7);
    tape(1700);
    expect([saisie().selectionStart, saisie().selectionEnd]).toEqual([6, 10]);
    horloge.mockRestore();
  });
});

describe('the calendar', () => {
  test('opens on the month of the value, titled after the label, Monday first, the value highlighted', () => {
    afficher('14/03/2031');
    ouvrirCalendrier();
    expect(calendrier()!.getAttribute('aria-label')).toBe('Calendrier Date');
    expect(calendrier()!.textContent).toContain('Calendrier Date');
    expect([choix('Mois').value, choix('Année').value]).toEqual(['3', '2031']);
    expect([...calendrier()!.querySelectorAll('.zumrel-calendrier-jour-semaine')].map((e) => e.textContent)).toEqual([
      'Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di',
    ]);
    // 1 March 2031 is a Saturday: five blank cells.
    expect(calendrier()!.querySelectorAll('.zumrel-calendrier-blanc')).toHaveLength(5);
    expect(jours()).toHaveLength(31);
    const choisis = jours().filter((j) => j.getAttribute('aria-pressed') === 'true');
    expect(choisis.map((j) => j.textContent)).toEqual(['14']);
    const options = [...choix('Année').options].map((o) => o.textContent);
    expect([options[0], options.at(-1)]).toEqual(['1920', '2050']);
    expect([...choix('Mois').options].map((o) => o.textContent)).toEqual([
      'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin', 'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre',
      'Décembre',
    ]);
  });

  test('opens on today when the value is not a valid date; the button also closes it', () => {
    afficher('31/02/2026');
    ouvrirCalendrier();
    expect([choix('Mois').value, choix('Année').value]).toEqual(['11', '2026']);
    expect(jours().some((j) => j.getAttribute('aria-pressed') === 'true')).toBe(false);
    ouvrirCalendrier();
    expect(calendrier()).toBeNull();
  });

  test('February 2026 offers 28 days: no 31st to choose', () => {
    afficher('10/02/2026');
    ouvrirCalendrier();
    expect(jours().map((j) => j.textContent).at(-1)).toBe('28');
    expect(jours()).toHaveLength(28);
  });

  test('decades, month and year only move the calendar', () => {
    afficher('14/03/2031');
    ouvrirCalendrier();
    cliquer(bouton('-10a'));
    expect(choix('Année').value).toBe('2021');
    expect(bouton('-10a').title).toBe('Reculer de 10 ans');
    expect(bouton('+10a').title).toBe('Avancer de 10 ans');
    cliquer(bouton('+10a'));
    cliquer(bouton('+10a'));
    cliquer(bouton('+10a'));
    expect(choix('Année').value).toBe('2050');
    act(() => {
      choix('Mois').value = '2';
      choix('Mois').dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(jours()).toHaveLength(28);
    expect(changements).toEqual([]);
    expect(saisie().value).toBe('14/03/2031');
  });

  test('choosing a day sets the value, clears the message and closes', () => {
    afficher('');
    taper('32');
    ouvrirCalendrier();
    cliquer(jours().find((j) => j.textContent === '5')!);
    expect(saisie().value).toBe('05/11/2026');
    expect(message()).toBe('');
    expect(calendrier()).toBeNull();
  });

  test("\"Aujourd'hui\" sets today's date and closes; \"Système\" has its tooltip; \"Fermer\" closes", () => {
    afficher('14/03/2031');
    ouvrirCalendrier();
    expect(bouton('Système').title).toBe('Sélecteur système');
    cliquer(bouton("Aujourd'hui"));
    expect(saisie().value).toBe('20/11/2026');
    expect(calendrier()).toBeNull();
    ouvrirCalendrier();
    cliquer(bouton('Fermer'));
    expect(calendrier()).toBeNull();
  });

  test('a date chosen in the system picker is converted from ISO, set, and closes the calendar', () => {
    afficher('14/03/2031');
    const systeme = $<HTMLInputElement>('selecteur-systeme-date_priere')!;
    expect([systeme.type, systeme.value]).toEqual(['date', '2031-03-14']);
    ouvrirCalendrier();
    act(() => {
      systeme.value = '2024-02-29';
      systeme.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect([saisie().value, message()]).toEqual(['29/02/2024', '']);
    expect(calendrier()).toBeNull();
  });

  test('Escape and a press outside the field close it; a press inside does not', () => {
    afficher('14/03/2031');
    ouvrirCalendrier();
    act(() => {
      jours()[0].dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    });
    expect(calendrier()).not.toBeNull();
    act(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(calendrier()).toBeNull();
    ouvrirCalendrier();
    act(() => {
      dehors.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    });
    expect(calendrier()).toBeNull();
  });

  test('the closing handle closes an open calendar and says whether it did', () => {
    afficher('14/03/2031');
    expect(fermeture.current?.()).toBe(false);
    ouvrirCalendrier();
    let ferme = false;
    act(() => {
      ferme = fermeture.current!();
    });
    expect(ferme).toBe(true);
    expect(calendrier()).toBeNull();
  });
});
