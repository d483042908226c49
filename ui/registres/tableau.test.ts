import { h, render, type ComponentChild } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { moduleParId } from '../../core/catalogue';
import type { DefinitionChamp, DefinitionModule, TypeChamp } from '../../core/catalogueTypes';
import { BadgeStatut } from './BadgeStatut';
import { BarreAlignement } from './BarreAlignement';
import {
  alignementParDefaut, appliquerChoixAlignement, cibleInitiale, cibleVisible, colonneInsecable, colonnesTelephone,
  couleurStatut, ecrirePreferencesTableau, enteteCourte, libelleBoutonAlignement, libelleCible, lirePreferencesTableau,
  nombrePersonnalisations, preferencesParDefaut, reinitialiserPreferences, resoudreAlignement, statutCourt,
  totauxTelephone, type CibleAlignement, type PreferencesTableau,
} from './tableau';

const CLE = 'zumrel-table-align-v1';
const module_ = (id: string): DefinitionModule => {
  const m = moduleParId(id);
  if (!m) throw new Error(`module ${id} absent du catalogue`);
  return m;
};
const champ = (cle: string, libelle: string, type: TypeChamp): DefinitionChamp => ({ cle, libelle, type });
const avec = (p: Partial<PreferencesTableau>): PreferencesTableau => ({ ...preferencesParDefaut(), ...p });

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe('stored preferences', () => {
  test.each([
    ['nothing stored', null, preferencesParDefaut()],
    ['text that is not JSON', '{"module1": {', preferencesParDefaut()],
    ['a JSON array', '[1, 2]', preferencesParDefaut()],
    ['a JSON number', '42', preferencesParDefaut()],
    ['a module entry that is a string', '{"module1": "compact"}', preferencesParDefaut()],
    ['a module entry that is an array', '{"module1": []}', preferencesParDefaut()],
    ['an unknown density', '{"module1": {"densiteGlobale": "serré"}}', preferencesParDefaut()],
    [
      'invalid members and emptied entries',
      JSON.stringify({
        module1: {
          densiteGlobale: 'confort',
          colonnes: { statut: { h: 'middle', v: 'top', pad: 'large' }, date_priere: { h: 'gauche' }, nom_priere: 7 },
          cellules: { 'a::statut': { h: 'right', pad: 'compact', x: 1 }, 'b::statut': {} },
        },
      }),
      avec({ densiteGlobale: 'confort', colonnes: { statut: { v: 'top' } }, cellules: { 'a::statut': { h: 'right', pad: 'compact' } } }),
    ],
    ['maps that are arrays', '{"module1": {"colonnes": [{"h": "left"}], "cellules": "x"}}', preferencesParDefaut()],
  ])('%s reads as the cleaned value', (_cas, stocke, attendu) => {
    if (stocke !== null) localStorage.setItem(CLE, stocke);
    expect(lirePreferencesTableau('module1')).toEqual(attendu);
  });

  test('a module without an entry has the defaults while another keeps its own', () => {
    localStorage.setItem(CLE, JSON.stringify({ module2: { densiteGlobale: 'compact', colonnes: {}, cellules: {} } }));
    expect(lirePreferencesTableau('module1')).toEqual(preferencesParDefaut());
    expect(lirePreferencesTableau('module2').densiteGlobale).toBe('compact');
  });

  test('writing returns the cleaned value and stores the whole map back', () => {
    localStorage.setItem(CLE, JSON.stringify({ module2: { densiteGlobale: 'compact' } }));
    const sale = { densiteGlobale: 'serré', colonnes: { statut: { h: 'right', v: 'haut' } }, cellules: { 'x::statut': {} } };
    const propre = ecrirePreferencesTableau('module1', sale as unknown as PreferencesTableau);
    expect(propre).toEqual(avec({ colonnes: { statut: { h: 'right' } } }));
    expect(JSON.parse(localStorage.getItem(CLE) ?? '')).toEqual({
      module2: { densiteGlobale: 'compact', colonnes: {}, cellules: {} },
      module1: propre,
    });
    expect(lirePreferencesTableau('module1')).toEqual(propre);
  });

  test('a "__proto__" column key stays an ordinary entry', () => {
    localStorage.setItem(CLE, '{"module1": {"colonnes": {"__proto__": {"h": "right"}}}}');
    const lues = lirePreferencesTableau('module1');
    expect(Object.getPrototypeOf(lues.colonnes)).toBe(Object.prototype);
    expect(nombrePersonnalisations(lues)).toBe(1);
  });

  test('storage that refuses reads and writes neither throws nor loses the cleaned value', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    });
    expect(lirePreferencesTableau('module1')).toEqual(preferencesParDefaut());
    expect(ecrirePreferencesTableau('module1', avec({ densiteGlobale: 'compact' })).densiteGlobale).toBe('compact');
  });
});

describe('resolving a cell', () => {
  const prefs = avec({
    densiteGlobale: 'compact',
    colonnes: { statut: { h: 'left', pad: 'confort' }, nom_priere: { v: 'top' } },
    cellules: { 'r1::statut': { h: 'right' }, 'r1::nom_priere': { v: 'bottom', pad: 'normal' }, '__header__::statut': { v: 'top' } },
  });

  test.each([
    ['the cell entry wins over the column', 'r1', 'statut', 'statut', { h: 'right', v: 'middle', pad: 'confort' }],
    ['the column applies to the other cells', 'r2', 'statut', 'statut', { h: 'left', v: 'middle', pad: 'confort' }],
    ['the heading has its own cell entry', '__header__', 'statut', 'statut', { h: 'left', v: 'top', pad: 'confort' }],
    ['each member falls back on its own', 'r1', 'nom_priere', 'select', { h: 'left', v: 'bottom', pad: 'normal' }],
    ['column v, default h, density pad', 'r2', 'nom_priere', 'select', { h: 'left', v: 'top', pad: 'compact' }],
    ['nothing set: the defaults', 'r2', 'fideles_presents', 'entier', { h: 'right', v: 'middle', pad: 'compact' }],
  ])('%s', (_cas, id, cle, type, attendu) => {
    expect(resoudreAlignement(prefs, id, cle, type)).toEqual(attendu);
  });

  test('a status column set left then one of its cells right: only that cell is right-aligned', () => {
    const cible: CibleAlignement = { id: '__header__', cle: 'statut', portee: 'colonne' };
    let p = appliquerChoixAlignement(preferencesParDefaut(), cible, 'h', 'left');
    p = appliquerChoixAlignement(p, { id: 'r2', cle: 'statut', portee: 'cellule' }, 'h', 'right');
    expect(['r1', 'r2', 'r3', '__header__'].map((id) => resoudreAlignement(p, id, 'statut', 'statut').h)).toEqual([
      'left', 'right', 'left', 'left',
    ]);
  });
});

describe('default alignment of a column', () => {
  test.each([
    ['module1', ['center', 'center', 'left', 'left', 'right', 'center']],
    ['module2', ['center', 'center', 'left', 'left', 'right', 'center']],
    ['module3', ['center', 'left', 'left', 'right', 'right', 'center']],
    ['module4', ['center', 'center', 'left', 'left', 'right', 'center']],
    ['module5', ['center', 'center', 'left', 'left', 'right', 'center']],
  ])('list columns of %s', (id, attendu) => {
    const m = module_(id);
    const types = m.colonnes.map((cle) => m.champs.find((c) => c.cle === cle)?.type ?? '');
    expect(m.colonnes.map((cle, i) => alignementParDefaut(cle, types[i]))).toEqual(attendu);
  });

  test.each([
    ['module3', ['code_eleve', 'montant_attendu', 'reste_a_payer', 'statut']],
    ['module5', ['reference_mvt', 'date_mvt', 'montant_mvt', 'statut']],
  ])('the list columns of %s that never wrap are its figures, references, dates and status', (id, attendu) => {
    const m = module_(id);
    const types = new Map(m.champs.map((c) => [c.cle, c.type]));
    expect(m.colonnes.filter((cle) => colonneInsecable(cle, types.get(cle) ?? ''))).toEqual(attendu);
  });

  test.each([
    ['nb_mois', 'calcule', 'right'],
    ['tarif_jour', 'calcule', 'left'],
    ['tarif_jour', 'texte', 'right'],
    ['part_imam', 'texte', 'left'],
    ['quantite', 'select', 'right'],
    ['observations', 'MONTANT', 'right'],
    ['jour', 'Date', 'center'],
    ['id', 'texte', 'center'],
    ['identite', 'texte', 'left'],
    ['numero_recu', 'texte', 'center'],
    ['etat_salle', 'select', 'center'],
    ['libelle', 'textarea', 'left'],
  ])('%s of type %s goes %s', (cle, type, attendu) => {
    expect(alignementParDefaut(cle, type)).toBe(attendu);
  });
});

describe('alignment mode', () => {
  const m1 = module_('module1');

  test('choosing "Confort" without a target sets the density and counts one customisation', () => {
    const p = appliquerChoixAlignement(preferencesParDefaut(), null, 'pad', 'confort');
    expect(p).toEqual(avec({ densiteGlobale: 'confort' }));
    expect(libelleBoutonAlignement(p)).toBe('Alignement (1)');
  });

  test('without a target, horizontal and vertical choices change nothing', () => {
    expect(appliquerChoixAlignement(preferencesParDefaut(), null, 'h', 'right')).toEqual(preferencesParDefaut());
    expect(appliquerChoixAlignement(preferencesParDefaut(), null, 'v', 'top')).toEqual(preferencesParDefaut());
  });

  test('with a target, the scope picks the column entry or the cell entry, padding included', () => {
    const cellule: CibleAlignement = { id: 'r1', cle: 'date_priere', portee: 'cellule' };
    let p = appliquerChoixAlignement(preferencesParDefaut(), cellule, 'pad', 'compact');
    p = appliquerChoixAlignement(p, cellule, 'h', 'left');
    p = appliquerChoixAlignement(p, { ...cellule, portee: 'colonne' }, 'v', 'bottom');
    expect(p).toEqual(avec({ colonnes: { date_priere: { v: 'bottom' } }, cellules: { 'r1::date_priere': { pad: 'compact', h: 'left' } } }));
  });

  test.each([
    [preferencesParDefaut(), 0, 'Alignement'],
    [avec({ densiteGlobale: 'compact' }), 1, 'Alignement (1)'],
    [avec({ colonnes: { statut: { h: 'left' }, date_priere: { v: 'top', pad: 'compact' } } }), 2, 'Alignement (2)'],
    [
      avec({ densiteGlobale: 'confort', colonnes: { statut: { h: 'left' } }, cellules: { 'a::statut': { h: 'right' }, '__header__::statut': { v: 'top' } } }),
      4,
      'Alignement (4)',
    ],
  ])('customisations of %o: %i', (prefs, n, libelle) => {
    expect(nombrePersonnalisations(prefs)).toBe(n);
    expect(libelleBoutonAlignement(prefs)).toBe(libelle);
  });

  test('resetting brings the count to 0 and every column back to its default', () => {
    const avant = avec({
      densiteGlobale: 'compact',
      colonnes: Object.fromEntries(m1.colonnes.map((cle) => [cle, { h: 'right' as const }])),
      cellules: { 'r1::nom_priere': { h: 'center' } },
    });
    const apres = reinitialiserPreferences();
    expect(nombrePersonnalisations(avant)).toBe(8);
    expect(nombrePersonnalisations(apres)).toBe(0);
    expect(m1.colonnes.map((cle) => resoudreAlignement(apres, 'r1', cle, m1.champs.find((c) => c.cle === cle)?.type ?? '').h))
      .toEqual(['center', 'center', 'left', 'left', 'right', 'center']);
  });

  test('a deleted record keeps its cell entry in the count but is no longer a target', () => {
    const p = appliquerChoixAlignement(preferencesParDefaut(), { id: 'supprime', cle: 'statut', portee: 'cellule' }, 'h', 'left');
    expect(nombrePersonnalisations(p)).toBe(1);
    expect(cibleVisible(m1, { id: 'supprime', cle: 'statut', portee: 'cellule' }, ['r1', 'r2'])).toBeNull();
  });

  test('turning the mode on targets row 1, first column, scope "Cellule"; an empty list has no target', () => {
    expect(cibleInitiale(m1, ['r7', 'r3'])).toEqual({ id: 'r7', cle: 'code_priere', portee: 'cellule' });
    expect(cibleInitiale(m1, [])).toBeNull();
  });

  test.each([
    [null, 'Cliquez sur une cellule du tableau'],
    [{ id: '__header__', cle: 'date_priere', portee: 'colonne' }, 'En-tête · Date'],
    [{ id: 'r3', cle: 'nom_priere', portee: 'cellule' }, 'Ligne 2 · Prière obligatoire / spéciale'],
    [{ id: 'ailleurs', cle: 'nom_priere', portee: 'cellule' }, 'Cliquez sur une cellule du tableau'],
  ] as Array<[CibleAlignement | null, string]>)('target %o reads %s', (cible, texte) => {
    expect(libelleCible(m1, cible, ['r7', 'r3'])).toBe(texte);
  });
});

describe('statuses', () => {
  const COULEURS = { green: 'vert', orange: 'orange', red: 'rouge', grey: 'gris', blue: 'bleu' } as const;

  test.each([
    ['Accomplie', 'blue', 'Accomplie'],
    ['Planifiée', 'orange', 'Planifiée'],
    ['Imam suppléant', 'blue', 'Imam'],
    ['Spéciale Ramadan', 'blue', 'Spéciale'],
    ['Prononcé & archivé', 'grey', 'Clos'],
    ['Programmé', 'blue', 'Programmé'],
    ['Vendredi spécial', 'blue', 'Vendredi'],
    ['À confirmer', 'green', 'Validé'],
    ['Assidu', 'blue', 'Assidu'],
    ['Excellence Hifz', 'blue', 'Excellence'],
    ['Contribution en retard', 'red', 'Retard'],
    ['Exempté social (Orphelin)', 'blue', 'Exempté'],
    ['Nouveau inscrit', 'blue', 'Nouveau'],
    ['Encaissé & Reçu remis', 'blue', 'Versé'],
    ['Encaissé (Tronc)', 'blue', 'Versé'],
    ['Versement partiel', 'green', 'Partiel'],
    ['Promesse enregistrée', 'blue', 'Promesse'],
    ['Validé par le comité', 'green', 'Validé'],
    ['Encaissé', 'blue', 'Versé'],
    ['Payé avec reçu', 'green', 'Payé'],
    ['En attente de visa', 'orange', 'En attente'],
  ] as const)('"%s" is %s, short "%s"', (statut, couleur, court) => {
    expect(couleurStatut(statut)).toBe(COULEURS[couleur]);
    expect(statutCourt(statut)).toBe(court);
  });

  test.each([
    ['', '—'],
    ['   ', '—'],
    ['  Reporté  ', 'Reporté'],
    ['Hors-programme exceptionnel', 'Hors'],
    ['Révision/contrôle du comité', 'Révision'],
    ['Ok pour la séance du soir', 'Ok pour la séance du soir'],
    ['Extraordinairement-long motif', 'Extraordinairement-long motif'],
    ['Contribution versée', 'Versée'],
    ['Dossier résolu', 'Clos'],
  ])('"%s" shortens to "%s"', (statut, court) => {
    expect(statutCourt(statut)).toBe(court);
  });

  test.each([
    ['Clôturé', 'gris'],
    ['Annulée', 'rouge'],
    ['En réparation', 'orange'],
    ['Actif', 'vert'],
    ['', 'bleu'],
  ] as const)('"%s" is coloured %s', (statut, couleur) => {
    expect(couleurStatut(statut)).toBe(couleur);
  });
});

describe('phone columns', () => {
  test.each([
    ['module1', [['code_priere', 'Réf.'], ['date_priere', 'Date'], ['statut', 'Statut']]],
    ['module2', [['code_sermon', 'Réf.'], ['montant_verse', 'Collecte'], ['statut', 'Statut']]],
    ['module3', [['code_eleve', 'Matricule'], ['montant_attendu', 'Contribution'], ['statut', 'Statut']]],
    ['module4', [['reference_recu', 'Réf.'], ['montant_verse', 'Montant'], ['statut', 'Statut']]],
    ['module5', [['reference_mvt', 'Réf.'], ['montant_mvt', 'Montant'], ['statut', 'Statut']]],
  ])('%s', (id, attendu) => {
    expect(colonnesTelephone(module_(id)).map((c) => [c.cle, c.entete])).toEqual(attendu);
  });

  test('each column carries its alignment and whether it is an amount', () => {
    expect(colonnesTelephone(module_('module1')).map((c) => [c.alignement, c.estMontant])).toEqual([
      ['left', false], ['center', false], ['center', false],
    ]);
    expect(colonnesTelephone(module_('module3')).map((c) => [c.alignement, c.estMontant])).toEqual([
      ['left', false], ['right', true], ['center', false],
    ]);
  });

  const fictif = (champs: DefinitionChamp[], colonnes: string[]): DefinitionModule => ({
    ...module_('module1'), champs, colonnes,
  });
  const texte = (cle: string) => champ(cle, cle, 'texte');

  test.each([
    ['no status: three places, amount after them', ['a', 'b', 'prix', 'c'], ['a', 'b', 'prix']],
    ['no status, no amount: the first three', ['a', 'b', 'c', 'd'], ['a', 'b', 'c']],
    ['an amount with a free place is added', ['a', 'prix', 'etat'], ['a', 'prix', 'etat']],
    ['an amount in the first column is not the amount column', ['prix', 'a', 'b', 'etat'], ['prix', 'a', 'etat']],
    ['no list columns: the first three fields', [], ['a', 'b', 'prix']],
  ])('%s', (_cas, colonnes, attendu) => {
    const champs = [texte('a'), texte('b'), champ('prix', 'Prix unitaire', 'montant'), texte('c'), texte('d'), champ('etat', 'État', 'statut')];
    expect(colonnesTelephone(fictif(champs, colonnes)).map((c) => c.cle)).toEqual(attendu);
  });

  test.each([
    ['Statut du dossier', 'texte', 'Statut'],
    ['Étape (interne)', 'statut', 'Statut'],
    ['Immatriculation du car', 'texte', 'Véhicule'],
    ['Numéro de contrat', 'texte', 'Réf.'],
    ['Référence client', 'texte', 'Réf.'],
    ['Catégorie de permis', 'select', 'Cat.'],
    ['Date de la collecte', 'date', 'Date'],
    ['Montant réellement versé', 'montant', 'Versé'],
    ['Montant attendu du mois', 'montant', 'Attendu'],
    ['Reste à verser ce mois', 'calcule', 'Arriéré'],
    ['Solde de la promesse', 'calcule', 'Solde'],
    ['Coût des travaux', 'montant', 'Coût'],
    ['Total général', 'montant', 'Montant'],
    ['Valeur estimée', 'montant', 'Prix'],
    ['Heure Iqama (locale)', 'texte', 'Heure Iqama'],
    ['Un très long intitulé', 'texte', 'Un très long intitulé'],
    ['Oustaz / Enseignant', 'texte', 'Oustaz'],
  ] as Array<[string, TypeChamp, string]>)('"%s" heads as "%s"', (libelle, type, attendu) => {
    expect(enteteCourte(champ('x', libelle, type))).toBe(attendu);
  });
});

describe('phone totals', () => {
  const colonnes3 = colonnesTelephone(module_('module3'));

  test('no totals for an empty list or without an amount column', () => {
    expect(totauxTelephone(module_('module3'), colonnes3, [])).toBeNull();
    expect(totauxTelephone(module_('module1'), colonnesTelephone(module_('module1')), [{ montant_verse: 5000 }])).toBeNull();
  });

  test('sums the values that read as numbers, rounded to hundredths, in the money format', () => {
    const liste = [
      { montant_attendu: 0.1 },
      { montant_attendu: 0.2 },
      { montant_attendu: '25 000' },
      { montant_attendu: 'quinze' },
      { montant_attendu: Number.NaN },
      {},
      { montant_attendu: '1 234,456' },
    ];
    expect(totauxTelephone(module_('module3'), colonnes3, liste, 'XAF'))
      .toEqual({ montant_attendu: { total: 26234.76, texte: '26 235 XAF' } });
  });

  test('treasury movements total as the net balance: incoming in, outgoing out', () => {
    const module5 = module_('module5');
    const liste = [
      { type_mouvement: 'Entrée', montant_mvt: 318500 },
      { type_mouvement: 'Sortie', montant_mvt: '64 000' },
      { type_mouvement: 'Sortie', montant_mvt: 85000 },
    ];
    expect(totauxTelephone(module5, colonnesTelephone(module5), liste)).toEqual({
      montant_mvt: { total: 169500, texte: '169 500 FCFA' },
    });
  });
});

describe('components', () => {
  let conteneur: HTMLElement;
  beforeEach(() => {
    conteneur = document.createElement('div');
    document.body.append(conteneur);
  });
  afterEach(() => {
    render(null, conteneur);
    conteneur.remove();
  });

  const afficher = async (vnode: ComponentChild) => {
    await act(async () => {
      render(vnode, conteneur);
    });
  };

  test('a short badge shows the short status in its colour with the full status as tooltip', async () => {
    await afficher(h(BadgeStatut, { statut: 'Contribution en retard', court: true }));
    const badge = conteneur.querySelector('span');
    expect(badge?.textContent).toBe('Retard');
    expect(badge?.title).toBe('Contribution en retard');
    expect(badge?.classList.contains('zumrel-badge-statut-rouge')).toBe(true);
  });

  test('a full badge shows the status as written; an empty status draws nothing', async () => {
    await afficher(h(BadgeStatut, { statut: 'Versement partiel' }));
    expect(conteneur.textContent).toBe('Versement partiel');
    expect(conteneur.querySelector('.zumrel-badge-statut-vert')?.getAttribute('title')).toBeNull();
    await afficher(h(BadgeStatut, { statut: '' }));
    expect(conteneur.innerHTML).toBe('');
  });

  function barre(preferences: PreferencesTableau, cible: CibleAlignement | null) {
    const rappels = { onChange: vi.fn(), onCible: vi.fn(), onFermer: vi.fn() };
    const vnode = h(BarreAlignement, { module: module_('module1'), preferences, cible, idsListe: ['r1', 'r2'], ...rappels });
    return { vnode, ...rappels };
  }
  const bouton = (texte: string) =>
    [...conteneur.querySelectorAll('button')].find((b) => b.textContent === texte) as HTMLButtonElement;
  const enfonces = () => [...conteneur.querySelectorAll('button[aria-pressed="true"]')].map((b) => b.textContent);

  test('without a target: the invitation, h and v disabled, "Confort" sets the density', async () => {
    const b = barre(preferencesParDefaut(), null);
    await afficher(b.vnode);
    expect(conteneur.querySelector('[role="toolbar"]')?.getAttribute('aria-label')).toBe(
      'Alignement et espacement des cellules du tableau',
    );
    expect(conteneur.textContent).toContain('Cliquez sur une cellule du tableau');
    expect(['Gauche', 'Centré', 'Droite', 'Haut', 'Milieu', 'Bas'].map((t) => bouton(t).disabled)).toEqual(Array(6).fill(true));
    expect(enfonces()).toEqual(['Gauche', 'Milieu', 'Normal']);
    await act(async () => bouton('Confort').click());
    expect(b.onChange).toHaveBeenCalledWith(avec({ densiteGlobale: 'confort' }));
  });

  test("with a heading target: its resolved values are highlighted and a choice goes to its column", async () => {
    const prefs = avec({ densiteGlobale: 'compact', colonnes: { fideles_presents: { v: 'top' } } });
    const b = barre(prefs, { id: '__header__', cle: 'fideles_presents', portee: 'colonne' });
    await afficher(b.vnode);
    expect(conteneur.textContent).toContain('En-tête · Fidèles estimés');
    expect(enfonces()).toEqual(['Colonne', 'Droite', 'Haut', 'Compact']);
    await act(async () => bouton('Centré').click());
    expect(b.onChange).toHaveBeenCalledWith(avec({ densiteGlobale: 'compact', colonnes: { fideles_presents: { v: 'top', h: 'center' } } }));
    await act(async () => bouton('Cellule').click());
    expect(b.onCible).toHaveBeenCalledWith({ id: '__header__', cle: 'fideles_presents', portee: 'cellule' });
  });

  test('"Réinitialiser" hands back the defaults and "Fermer" leaves the mode', async () => {
    const b = barre(avec({ densiteGlobale: 'confort' }), { id: 'r2', cle: 'statut', portee: 'cellule' });
    await afficher(b.vnode);
    expect(conteneur.textContent).toContain('Ligne 2 · Statut');
    await act(async () => bouton('Réinitialiser').click());
    await act(async () => bouton('Fermer').click());
    expect(b.onChange).toHaveBeenCalledWith(preferencesParDefaut());
    expect(b.onFermer).toHaveBeenCalledOnce();
  });
});
