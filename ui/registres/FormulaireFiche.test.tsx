import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { moduleParId } from '../../core/catalogue';
import { versionDe, type FicheModule } from '../hote/donnees';
import {
  FormulaireFiche, MESSAGE_CREATION, MESSAGE_ECHEC_ECRITURE, MESSAGE_MODIFICATION, TEXTES_DIALOGUE,
  type ProprietesFormulaire, type ResultatEcriture,
} from './FormulaireFiche';
import {
  cleBrouillon, estCleTelephone, lireBrouillon, titreFormulaire, validerFormulaire, valeursAEcrire, valeursEdition,
  valeursNouvelleFiche, valeursParDefaut,
} from './valeursFormulaire';

const module1 = moduleParId('module1')!;
const module2 = moduleParId('module2')!;

// 20 November 2026 at local noon; its millisecond clock ends in the digits of the reference.
const instant = new Date(2026, 10, 20, 12, 0, 0, 0);
const quatreChiffres = String(instant.getTime() % 10000).padStart(4, '0');

function fiche(valeurs: Record<string, unknown>): FicheModule {
  return {
    id: 'fiche-1', op_uuid: 'op-1', version_enregistrement: 3, cree_le: '2026-11-01T10:00:00.000Z',
    modifie_le: '2026-11-02T10:00:00.000Z', ...valeurs,
  } as FicheModule;
}

describe('draft key', () => {
  test.each([
    ['module1', false, 'zumrel-draft-module1-op'],
    ['module1', true, 'zumrel-draft-module1-form'],
    ['module5', false, 'zumrel-draft-module5-op'],
  ])('%s, training %s: %s', (id, formation, cle) => {
    expect(cleBrouillon(id, formation)).toBe(cle);
  });
});

describe('reading a draft', () => {
  test.each<[string, string | null, Record<string, unknown>]>([
    ['missing', null, {}],
    ['empty text', '', {}],
    ['not JSON', '{"imam_officiant":', {}],
    ['JSON null', 'null', {}],
    ['a number', '42', {}],
    ['a text', '"Imam"', {}],
    ['an array', '["Imam"]', {}],
    ['field values of the module', '{"imam_officiant":"Oustaz Diallo","fideles_presents":120}', { imam_officiant: 'Oustaz Diallo', fideles_presents: 120 }],
    ['foreign keys and an id are dropped', '{"id":"x","est_exemple":true,"autre":"y","statut":"Planifiée"}', { statut: 'Planifiée' }],
    ['values that are neither text nor number are dropped', '{"imam_officiant":{"a":1},"muezzin_service":null,"heure_iqama":true,"nom_priere":["x"]}', {}],
  ])('%s', (_nom, texte, attendu) => {
    expect(lireBrouillon(module1, texte)).toEqual(attendu);
  });
});

describe('values of a new record', () => {
  test('module1 defaults: reference, today, first prayer, first status, every other field empty', () => {
    expect(valeursParDefaut(module1, instant)).toEqual({
      code_priere: `PRI-2026-${quatreChiffres}`,
      date_priere: '20/11/2026',
      nom_priere: 'Fajr (Aube)',
      heure_iqama: '',
      imam_officiant: '',
      muezzin_service: '',
      fideles_presents: '',
      montant_verse: '',
      statut: 'Accomplie',
      observations: '',
    });
  });

  test('module2 defaults: the first language, the computed field empty until computed', () => {
    const defauts = valeursParDefaut(module2, instant);
    expect([defauts.code_sermon, defauts.langue_preche, defauts.reste_a_payer, defauts.statut]).toEqual([
      `SER-2026-${quatreChiffres}`, 'Arabe & Français', '', 'Prononcé & archivé',
    ]);
  });

  test.each<[string, Record<string, string | number>, Record<string, unknown>]>([
    ['an empty draft gives the defaults', {}, { code_priere: `PRI-2026-${quatreChiffres}`, imam_officiant: '', statut: 'Accomplie' }],
    ['draft values win, old reference and date included', { code_priere: 'PRI-2025-0001', date_priere: '01/01/2025', imam_officiant: 'Oustaz Ba' }, { code_priere: 'PRI-2025-0001', date_priere: '01/01/2025', imam_officiant: 'Oustaz Ba' }],
    ['an empty draft value takes its default', { statut: '', code_priere: '' }, { statut: 'Accomplie', code_priere: `PRI-2026-${quatreChiffres}` }],
    ['zero and blanks are values', { fideles_presents: 0, imam_officiant: ' ' }, { fideles_presents: 0, imam_officiant: ' ' }],
  ])('%s', (_nom, brouillon, attendu) => {
    const valeurs = valeursNouvelleFiche(module1, brouillon, instant);
    expect(Object.keys(valeurs)).toEqual(module1.champs.map((c) => c.cle));
    expect(valeurs).toMatchObject(attendu);
  });
});

describe('values of an edited record', () => {
  test('every field (missing ones empty) and the id; the starting version', () => {
    const valeurs = valeursEdition(module1, fiche({ imam_officiant: 'Oustaz Ba', fideles_presents: 95 }));
    expect(valeurs).toMatchObject({ id: 'fiche-1', imam_officiant: 'Oustaz Ba', fideles_presents: 95, code_priere: '', statut: '' });
    expect(Object.keys(valeurs)).toEqual([...module1.champs.map((c) => c.cle), 'id']);
    expect(versionDe(fiche({}))).toBe(3);
    expect(versionDe(fiche({ version_enregistrement: undefined }))).toBe(1);
  });
});

describe('checks before saving', () => {
  const complet = () => ({
    ...valeursParDefaut(module1, instant),
    heure_iqama: '05:30', imam_officiant: 'Oustaz Ba', muezzin_service: 'Moussa', fideles_presents: 120, montant_verse: 25000,
  });

  test.each<[string, Record<string, unknown>, Record<string, string>]>([
    ['a complete record', {}, {}],
    ['an empty required text', { heure_iqama: '' }, { heure_iqama: 'Le champ « Heure Iqama » est obligatoire.' }],
    ['a blank required text', { imam_officiant: '   ' }, { imam_officiant: 'Le champ « Imam officiant » est obligatoire.' }],
    ['a negative whole number', { fideles_presents: -5 }, { fideles_presents: 'Le champ « Fidèles estimés » ne peut pas être négatif.' }],
    ['a drop-down left on "Sélectionner..."', { nom_priere: '' }, { nom_priere: 'Le champ « Prière obligatoire / spéciale » est obligatoire.' }],
    ['an impossible date', { date_priere: '31/02/2026' }, { date_priere: "La date 31/02/2026 n'existe pas dans le calendrier." }],
    ['several fields, one message each', { montant_verse: '', statut: '' }, { montant_verse: 'Le champ « Sadaqa tronc du jour » est obligatoire.', statut: 'Le champ « Statut » est obligatoire.' }],
  ])('%s', (_nom, changements, attendu) => {
    expect(validerFormulaire(module1, { ...complet(), ...changements })).toEqual(attendu);
  });
});

describe('values written', () => {
  test('computed fields recomputed, est_exemple false, the id only when editing', () => {
    const valeurs = { ...valeursParDefaut(module2, instant), montant_attendu: 150000, montant_verse: 100000, reste_a_payer: 7 };
    expect(valeursAEcrire(module2, valeurs, null)).toMatchObject({ reste_a_payer: 50000, est_exemple: false });
    expect('id' in valeursAEcrire(module2, valeurs, null)).toBe(false);
    expect(valeursAEcrire(module2, { ...valeurs, id: 'ancien' }, 'fiche-1').id).toBe('fiche-1');
  });

  test.each([
    ['telephone', true],
    ['tel_parent', true],
    ['numero_whatsapp', true],
    ['TELEPHONE', true],
    ['nom_complet', false],
  ])('%s takes a telephone keyboard: %s', (cle, attendu) => {
    expect(estCleTelephone(cle)).toBe(attendu);
  });

  test('titles', () => {
    expect(titreFormulaire(module1, false)).toBe('Enregistrer — Prière quotidienne');
    expect(titreFormulaire(module1, true)).toBe('Modifier — Prière quotidienne');
  });
});

// ---------------------------------------------------------------------------
// Rendered in happy-dom

let racine: HTMLElement;
const refRetour: { current: (() => boolean) | null } = { current: null };

interface Options extends Partial<ProprietesFormulaire> {
  ecriture?: ResultatEcriture | (() => Promise<ResultatEcriture>);
}

function ouvrir(o: Options = {}) {
  const ecriture = o.ecriture ?? { ok: true, fiche: fiche({}) };
  const proprietes: ProprietesFormulaire = {
    module: module1,
    fiche: null,
    devise: 'FCFA',
    formation: false,
    peutEcrire: true,
    largeur: 1280,
    enregistrer: vi.fn(typeof ecriture === 'function' ? ecriture : async () => ecriture),
    onTermine: vi.fn(),
    onMessage: vi.fn(),
    onNonEnregistre: vi.fn(),
    onEntrainement: vi.fn(),
    refRetour,
    ...o,
  };
  act(() => render(<FormulaireFiche {...proprietes} />, racine));
  return proprietes;
}

const $ = <T extends HTMLElement = HTMLElement>(id: string) => racine.querySelector<T>(`[data-testid="${id}"]`);
const champ = <T extends HTMLElement = HTMLInputElement>(cle: string) => $<T>(`champ-${cle}`)!;
const erreur = (cle: string) => $(`erreur-${cle}`)?.textContent ?? null;

function evenement(cle: string, type: string) {
  act(() => {
    champ(cle).dispatchEvent(new FocusEvent(type));
  });
}

function saisir(cle: string, valeur: string, evenement = 'input') {
  act(() => {
    const element = champ<HTMLInputElement | HTMLSelectElement>(cle);
    element.value = valeur;
    element.dispatchEvent(new Event(evenement, { bubbles: true }));
  });
}

// A click, then every pending write answer settled.
async function cliquer(id: string) {
  await act(async () => {
    $(id)!.click();
    await new Promise((fin) => setTimeout(fin, 0));
  });
}

beforeEach(() => {
  localStorage.clear();
  refRetour.current = null;
  racine = document.createElement('div');
  document.body.append(racine);
});

afterEach(() => {
  act(() => render(null, racine));
  racine.remove();
});

describe('the new record form', () => {
  test('heading, training button, labels, defaults and buttons', () => {
    ouvrir();
    expect($('titre-formulaire')!.textContent).toBe('Enregistrer — Prière quotidienne');
    expect($('bouton-entrainement-formulaire')!.textContent).toBe("S'entraîner sur ce formulaire");
    expect(champ('code_priere').value).toMatch(/^PRI-\d{4}-\d{4}$/);
    expect(champ('code_priere').classList.contains('zumrel-formulaire-auto')).toBe(true);
    expect(champ('date_priere').value).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
    expect(champ<HTMLSelectElement>('nom_priere').value).toBe('Fajr (Aube)');
    expect(champ<HTMLSelectElement>('statut').value).toBe('Accomplie');
    expect(champ('imam_officiant').value).toBe('');
    expect(champ('fideles_presents').inputMode).toBe('numeric');
    expect(champ('imam_officiant').placeholder).toBe('Saisir imam officiant');
    expect(champ<HTMLTextAreaElement>('observations').tagName).toBe('TEXTAREA');
    expect(champ<HTMLTextAreaElement>('observations').placeholder).toBe('Précisions ou notes (facultatif)');
    expect(champ<HTMLSelectElement>('nom_priere').options[0].textContent).toBe('Sélectionner...');
    expect(champ<HTMLSelectElement>('nom_priere').options[0].value).toBe('');
    const libelle = $('cadre-heure_iqama')!.querySelector('label')!;
    expect(libelle.textContent).toBe('Heure Iqama *');
    expect(libelle.title).toBe('Heure Iqama — Renseigner : heure iqama');
    expect($('cadre-observations')!.querySelector('label')!.textContent).toBe('Rappel spirituel (Dars)');
    expect($('cadre-montant_verse')!.querySelector('label')!.textContent).toBe('Sadaqa tronc du jour (FCFA) *');
    expect($('cadre-heure_iqama')!.querySelector('[role="img"]')!.getAttribute('title')).toBe('Renseigner : heure iqama');
    expect($('cadre-heure_iqama')!.textContent).toContain('Renseigner : heure iqama');
    expect($('bouton-annuler-formulaire')!.textContent).toBe('Annuler');
    expect($('bouton-enregistrer-formulaire')!.textContent).toBe('Enregistrer');
    expect(($('bouton-enregistrer-formulaire') as HTMLButtonElement).type).toBe('submit');
  });

  test('the training button calls the shell; none in training mode', async () => {
    const p = ouvrir();
    await cliquer('bouton-entrainement-formulaire');
    expect(p.onEntrainement).toHaveBeenCalledTimes(1);
    act(() => render(null, racine));
    ouvrir({ formation: true });
    expect($('bouton-entrainement-formulaire')).toBeNull();
  });

  test('a telephone field gets the telephone keyboard', () => {
    ouvrir({ module: moduleParId('module3')! });
    expect([champ('telephone').type, champ('telephone').inputMode]).toEqual(['tel', 'tel']);
  });

  test('the computed field follows the amounts live', () => {
    ouvrir({ module: module2 });
    expect(champ('reste_a_payer').value).toBe('0 FCFA');
    expect(champ('reste_a_payer').readOnly).toBe(true);
    saisir('montant_attendu', '150000');
    saisir('montant_verse', '100 000');
    expect(champ('reste_a_payer').value).toBe('50 000 FCFA');
    saisir('montant_verse', '168500');
    expect(champ('reste_a_payer').value).toBe('0 FCFA');
  });

  test('a numeric box parses each keystroke and groups digits once left', () => {
    ouvrir();
    evenement('montant_verse', 'focus');
    saisir('montant_verse', '25 000');
    expect(champ('montant_verse').value).toBe('25000');
    evenement('montant_verse', 'blur');
    expect(champ('montant_verse').value).toBe('25 000');
  });

  test('a lone minus sign stays while typing, so a negative number can be typed', () => {
    ouvrir();
    evenement('fideles_presents', 'focus');
    saisir('fideles_presents', '-');
    expect(champ('fideles_presents').value).toBe('-');
    saisir('fideles_presents', '-5');
    expect(champ('fideles_presents').value).toBe('-5');
  });

  test('every change marks the form unsaved and rewrites the draft', () => {
    const p = ouvrir();
    expect(localStorage.getItem('zumrel-draft-module1-op')).toBeNull();
    saisir('imam_officiant', 'Oustaz Ba');
    expect(p.onNonEnregistre).toHaveBeenLastCalledWith(true);
    const brouillon = JSON.parse(localStorage.getItem('zumrel-draft-module1-op')!);
    expect(brouillon).toMatchObject({ imam_officiant: 'Oustaz Ba', code_priere: champ('code_priere').value, statut: 'Accomplie' });
  });

  test('training mode keeps its own draft', () => {
    ouvrir({ formation: true });
    saisir('imam_officiant', 'Essai');
    expect(localStorage.getItem('zumrel-draft-module1-form')).toContain('Essai');
    expect(localStorage.getItem('zumrel-draft-module1-op')).toBeNull();
  });

  test('a malformed draft in storage opens a clean form', () => {
    localStorage.setItem('zumrel-draft-module1-op', '{pas du json');
    ouvrir();
    expect(champ('imam_officiant').value).toBe('');
    expect(champ<HTMLSelectElement>('statut').value).toBe('Accomplie');
  });

  test('"Annuler" then "Abandonner" keeps the draft: the next new form shows the name and the old reference', async () => {
    const p = ouvrir();
    const reference = champ('code_priere').value;
    saisir('imam_officiant', 'Oustaz Diallo');
    await cliquer('bouton-annuler-formulaire');
    const dialogue = $('dialogue-non-enregistre')!;
    expect(dialogue.querySelector('h3')!.textContent).toBe('Modifications non enregistrées');
    expect(dialogue.querySelector('p')!.textContent).toBe(TEXTES_DIALOGUE.texte);
    expect(TEXTES_DIALOGUE.texte).toBe(
      'Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos modifications ?',
    );
    expect([...dialogue.querySelectorAll('button')].map((b) => b.textContent)).toEqual([
      'Continuer la saisie', 'Abandonner', 'Enregistrer',
    ]);
    await cliquer('dialogue-continuer');
    expect($('dialogue-non-enregistre')).toBeNull();
    expect(p.onTermine).not.toHaveBeenCalled();
    await cliquer('bouton-annuler-formulaire');
    await cliquer('dialogue-abandonner');
    expect(p.onTermine).toHaveBeenCalledWith({});
    expect(p.onNonEnregistre).toHaveBeenLastCalledWith(false);
    act(() => render(null, racine));
    ouvrir();
    expect(champ('imam_officiant').value).toBe('Oustaz Diallo');
    expect(champ('code_priere').value).toBe(reference);
  });

  test('leaving a clean form needs no dialog', async () => {
    const p = ouvrir();
    await cliquer('bouton-annuler-formulaire');
    expect($('dialogue-non-enregistre')).toBeNull();
    expect(p.onTermine).toHaveBeenCalledWith({});
  });

  test('an empty required field: its message under it, nothing written', async () => {
    const p = ouvrir();
    saisir('imam_officiant', 'Oustaz Ba');
    await cliquer('bouton-enregistrer-formulaire');
    expect(erreur('heure_iqama')).toBe('Le champ « Heure Iqama » est obligatoire.');
    expect(erreur('imam_officiant')).toBeNull();
    expect(p.enregistrer).not.toHaveBeenCalled();
  });

  test('a negative number is refused with its message', async () => {
    const p = ouvrir();
    evenement('fideles_presents', 'focus');
    saisir('fideles_presents', '-5');
    await cliquer('bouton-enregistrer-formulaire');
    expect(erreur('fideles_presents')).toBe('Le champ « Fidèles estimés » ne peut pas être négatif.');
    expect(p.enregistrer).not.toHaveBeenCalled();
  });

  test('a date error shows under the date box', async () => {
    ouvrir();
    saisir('date_priere', '');
    await cliquer('bouton-enregistrer-formulaire');
    expect(erreur('date_priere')).toBe('La date est obligatoire (format JJ/MM/AAAA).');
  });

  test('without the right to write, saving is refused with the role message', async () => {
    const p = ouvrir({ peutEcrire: false });
    await cliquer('bouton-enregistrer-formulaire');
    expect(p.onMessage).toHaveBeenLastCalledWith('Rôle Lecteur : enregistrement refusé (lecture seule).');
    expect(p.enregistrer).not.toHaveBeenCalled();
  });
});

function remplirModule1() {
  saisir('heure_iqama', '05:30');
  saisir('imam_officiant', 'Oustaz Ba');
  saisir('muezzin_service', 'Moussa');
  saisir('fideles_presents', '120');
  saisir('montant_verse', '25000');
}

describe('saving', () => {
  test('a new record: the values, no version, the draft removed, the stored record and message handed back', async () => {
    const stockee = fiche({ imam_officiant: 'Oustaz Ba' });
    const p = ouvrir({ ecriture: { ok: true, fiche: stockee } });
    remplirModule1();
    expect(localStorage.getItem('zumrel-draft-module1-op')).not.toBeNull();
    await cliquer('bouton-enregistrer-formulaire');
    expect(p.enregistrer).toHaveBeenCalledTimes(1);
    const [valeurs, version] = vi.mocked(p.enregistrer).mock.calls[0];
    expect(valeurs).toMatchObject({ heure_iqama: '05:30', fideles_presents: 120, montant_verse: 25000, est_exemple: false });
    expect('id' in valeurs).toBe(false);
    expect(version).toBeNull();
    expect(localStorage.getItem('zumrel-draft-module1-op')).toBeNull();
    expect(p.onTermine).toHaveBeenCalledWith({ fiche: stockee, message: MESSAGE_CREATION });
    expect(p.onNonEnregistre).toHaveBeenLastCalledWith(false);
    expect(MESSAGE_CREATION).toBe('Enregistrement créé avec succès.');
  });

  test("an edited sample: the record's id, its starting version, est_exemple false, no draft", async () => {
    const exemple = fiche({
      est_exemple: true, code_priere: 'PRI-2026-0001', date_priere: '01/12/2026', nom_priere: 'Asr (Après-midi)',
      heure_iqama: '16:00', imam_officiant: 'Oustaz Ba', muezzin_service: 'Moussa', fideles_presents: 95,
      montant_verse: 12500, statut: 'Accomplie', observations: '',
    });
    const p = ouvrir({ fiche: exemple, ecriture: { ok: true, fiche: exemple, message: 'Enregistré.' } });
    expect($('titre-formulaire')!.textContent).toBe('Modifier — Prière quotidienne');
    expect($('bouton-enregistrer-formulaire')!.textContent).toBe('Mettre à jour');
    expect($('bouton-entrainement-formulaire')).toBeNull();
    expect(champ('montant_verse').value).toBe('12 500');
    saisir('imam_officiant', 'Oustaz Diallo');
    expect(localStorage.length).toBe(0);
    await cliquer('bouton-enregistrer-formulaire');
    const [valeurs, version] = vi.mocked(p.enregistrer).mock.calls[0];
    expect(valeurs).toMatchObject({ id: 'fiche-1', imam_officiant: 'Oustaz Diallo', est_exemple: false });
    expect(version).toBe(3);
    expect(p.onTermine).toHaveBeenCalledWith({ fiche: exemple, message: 'Enregistré.' });
  });

  test('an edit without a message of its own says "Modifications enregistrées."', async () => {
    const p = ouvrir({ fiche: fiche({ ...valeursParDefaut(module1, instant), heure_iqama: '5', imam_officiant: 'A', muezzin_service: 'B', fideles_presents: 1, montant_verse: 1 }) });
    await cliquer('bouton-enregistrer-formulaire');
    expect(vi.mocked(p.onTermine).mock.calls[0][0].message).toBe(MESSAGE_MODIFICATION);
  });

  test("a failed write hands its message, or the default one, to the screen's banner and stays on the form", async () => {
    const p = ouvrir({ ecriture: { ok: false } });
    remplirModule1();
    await cliquer('bouton-enregistrer-formulaire');
    expect(p.onMessage).toHaveBeenLastCalledWith(MESSAGE_ECHEC_ECRITURE);
    expect($('formulaire-fiche')).not.toBeNull();
    expect(p.onTermine).not.toHaveBeenCalled();
    expect(localStorage.getItem('zumrel-draft-module1-op')).not.toBeNull();
    act(() => render(null, racine));
    const q = ouvrir({ ecriture: async () => Promise.reject(new Error('Base verrouillée.')) });
    await cliquer('bouton-enregistrer-formulaire');
    // Validation runs first: the draft filled the form, so the write is reached.
    expect(q.onMessage).toHaveBeenLastCalledWith('Base verrouillée.');
  });

  test('a conflict leaves the form with its message, marked clean', async () => {
    const p = ouvrir({ fiche: fiche({ ...valeursParDefaut(module1, instant), heure_iqama: '5', imam_officiant: 'A', muezzin_service: 'B', fideles_presents: 1, montant_verse: 1 }), ecriture: { ok: false, conflit: true, message: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.' } });
    saisir('imam_officiant', 'C');
    await cliquer('bouton-enregistrer-formulaire');
    expect(p.onTermine).toHaveBeenCalledWith({ message: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.' });
    expect(p.onNonEnregistre).toHaveBeenLastCalledWith(false);
  });

  test('"Enregistrer" in the dialog saves; a validation failure closes the dialog', async () => {
    const p = ouvrir();
    saisir('imam_officiant', 'Oustaz Ba');
    await cliquer('bouton-annuler-formulaire');
    await cliquer('dialogue-enregistrer');
    expect($('dialogue-non-enregistre')).toBeNull();
    expect(erreur('heure_iqama')).toBe('Le champ « Heure Iqama » est obligatoire.');
    remplirModule1();
    await cliquer('bouton-annuler-formulaire');
    await cliquer('dialogue-enregistrer');
    expect(p.enregistrer).toHaveBeenCalledTimes(1);
    expect(p.onTermine).toHaveBeenCalledTimes(1);
  });
});

describe("the shell's go back", () => {
  test('closes an open calendar first, then opens and closes the dialog, and leaves a clean form', async () => {
    const p = ouvrir();
    await cliquer('bouton-calendrier-date_priere');
    expect($('calendrier-date_priere')).not.toBeNull();
    let gere = false;
    act(() => {
      gere = refRetour.current!();
    });
    expect(gere).toBe(true);
    expect($('calendrier-date_priere')).toBeNull();
    saisir('imam_officiant', 'Oustaz Ba');
    act(() => {
      refRetour.current!();
    });
    expect($('dialogue-non-enregistre')).not.toBeNull();
    act(() => {
      refRetour.current!();
    });
    expect($('dialogue-non-enregistre')).toBeNull();
    expect(p.onTermine).not.toHaveBeenCalled();
    act(() => render(null, racine));
    expect(refRetour.current).toBeNull();
    const q = ouvrir();
    act(() => {
      refRetour.current!();
    });
    expect(q.onTermine).toHaveBeenCalledWith({});
  });
});

describe('layout by window width', () => {
  const pourcentage = (cle: string) => $(`cadre-${cle}`)!.getAttribute('data-pourcentage');
  const rangees = () => [...racine.querySelectorAll('.zumrel-formulaire-rangee')].map((r) => r.children.length);

  test('from 768 px the rows of the layout table, with hints', () => {
    ouvrir({ largeur: 1024 });
    expect(rangees()).toEqual([4, 3, 2, 1]);
    expect(['imam_officiant', 'fideles_presents', 'observations'].map(pourcentage)).toEqual(['43', '14', '100']);
    expect(racine.querySelectorAll('.zumrel-champ-aide').length).toBe(module1.champs.length);
  });

  test('from 640 to 767 px one field per line', () => {
    ouvrir({ largeur: 700 });
    expect(rangees()).toEqual(module1.champs.map(() => 1));
  });

  test('on phones reference and date share a line and hints are left out', () => {
    ouvrir({ largeur: 360 });
    expect(rangees()[0]).toBe(2);
    expect(pourcentage('code_priere')).toBe('50');
    expect(racine.querySelectorAll('.zumrel-champ-aide').length).toBe(0);
  });
});
