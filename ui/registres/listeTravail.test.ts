import { describe, expect, test } from 'vitest';
import { appliquerChampsCalcules, moduleParId } from '../../core/catalogue';
import type { DefinitionModule } from '../../core/catalogueTypes';
import { formaterValeur } from '../../core/fields';
import type { FicheModule } from '../hote/donnees';
import {
  avecChangementsDistants, avecFichesEnregistrees, basculerTout, changementsComplets, cliquerEntete, compteurListe, filtrerListe, indicateursListe, libelleFiche,
  lignesFiche, listeDeTravail, listeRetriee, listeTriee, referenceFiche, sansFiches, texteRecherche, toutSelectionne, trierParModification,
  type ControlesListe,
} from './listeTravail';

const module1 = moduleParId('module1') as DefinitionModule;
const module3 = moduleParId('module3') as DefinitionModule;
const module5 = moduleParId('module5') as DefinitionModule;

function exemples(module: DefinitionModule): FicheModule[] {
  return module.exemples.map((valeurs, i) => ({
    ...appliquerChampsCalcules(module, valeurs),
    id: `ex-${module.id}-${i + 1}`,
    op_uuid: `op-ex-${module.id}-${i + 1}`,
    version_enregistrement: 1,
    cree_le: '2026-12-01T20:06:29.000Z',
    modifie_le: '2026-12-01T20:06:29.000Z',
    est_exemple: true,
    est_formation: false,
  }) as FicheModule);
}

const controles = (c: Partial<ControlesListe> = {}): ControlesListe => ({ recherche: '', statut: 'TOUS', colonne: null, sens: 'asc', ...c });
const ids = (liste: FicheModule[]) => liste.map((f) => f.id);

describe('working list', () => {
  const fiches = exemples(module1);

  test.each([
    ['accomplie', ['ex-module1-1', 'ex-module1-2']],
    ['  ACCOMPLIE ', ['ex-module1-1', 'ex-module1-2']],
    ['ex-module1', ['ex-module1-1', 'ex-module1-2', 'ex-module1-3']],
    ['apres-midi', []],
    ['zzz', []],
  ])('searching %s', (recherche, attendus) => {
    expect(ids(listeDeTravail(module1, fiches, controles({ recherche })))).toEqual(attendus);
  });

  test('the search ignores accents on both sides', () => {
    const eleves = exemples(module3);
    const trouve = listeDeTravail(module3, eleves, controles({ recherche: 'exempte social' }));
    expect(ids(trouve)).toEqual(['ex-module3-3']);
  });

  test('the status filter keeps exact statuses only', () => {
    expect(ids(listeDeTravail(module1, fiches, controles({ statut: 'Planifiée' })))).toEqual(['ex-module1-3']);
  });

  test('numbers sort as numbers and dates by their calendar order', () => {
    const parFideles = listeDeTravail(module1, fiches, controles({ colonne: 'fideles_presents', sens: 'asc' }));
    expect(parFideles.map((f) => f.fideles_presents)).toEqual([95, 135, 160]);
    const avecAncienne = [...fiches, { ...fiches[0], id: 'ancienne', date_priere: '15/06/2025' }];
    const parDate = listeDeTravail(module1, avecAncienne, controles({ colonne: 'date_priere', sens: 'asc' }));
    expect(parDate.map((f) => f.date_priere)).toEqual(['15/06/2025', '01/12/2026', '01/12/2026', '02/12/2026']);
    expect(ids(parDate).slice(1, 3)).toEqual(['ex-module1-1', 'ex-module1-2']);
  });

  test('amounts stored as grouped text sort by their value', () => {
    const caisse = exemples(module5).map((f, i) => ({ ...f, montant_mvt: ['12 500', 9000, '1 250 000'][i] }));
    const tri = listeDeTravail(module5, caisse, controles({ colonne: 'montant_mvt', sens: 'asc' }));
    expect(tri.map((f) => f.montant_mvt)).toEqual([9000, '12 500', '1 250 000']);
  });

  test('a date that does not read as a date sorts by French text among the others', () => {
    const dates = ['02/12/2026', 'à revoir', '01/12/2026', 'Avant 2020', ''].map((date_priere, i) =>
      ({ ...fiches[0], id: `d${i}`, date_priere }) as FicheModule);
    const tri = listeTriee(module1, dates, 'date_priere', 'asc');
    expect(tri.map((f) => f.date_priere)).toEqual(['', '01/12/2026', '02/12/2026', 'à revoir', 'Avant 2020']);
  });

  test('sorting 10 000 records keeps equal ones in load order, and a keystroke only filters the sorted list', () => {
    const beaucoup = Array.from({ length: 10000 }, (_, i) =>
      ({ ...fiches[i % 3], id: `f${i}`, fideles_presents: i % 7, imam_officiant: `Imam ${i}` }) as FicheModule);
    const triees = listeTriee(module1, beaucoup, 'fideles_presents', 'desc');
    expect(triees.slice(0, 3).map((f) => f.id)).toEqual(['f6', 'f13', 'f20']);
    const trouvees = filtrerListe(triees, 'TOUS', 'imam 999');
    expect(trouvees).toHaveLength(11);
    expect(trouvees).toEqual(triees.filter((f) => String(f.imam_officiant).startsWith('Imam 999')));
    expect(filtrerListe(triees, 'TOUS', '')).not.toBe(triees);
  });

  test('a record\'s search text is made once, and a saved record (a new object) gets its own', () => {
    const fiche = { ...fiches[0] };
    const texte = texteRecherche(fiche);
    fiche.imam_officiant = 'Oustaz Ba';
    expect(texteRecherche(fiche)).toBe(texte);
    expect(texteRecherche({ ...fiche })).toContain('oustaz ba');
  });

  test('clicking the sorted header reverses it, another header sorts ascending', () => {
    const c = cliquerEntete(controles({ colonne: 'statut', sens: 'asc' }), 'statut');
    expect(c.sens).toBe('desc');
    expect(cliquerEntete(c, 'imam_officiant')).toMatchObject({ colonne: 'imam_officiant', sens: 'asc' });
  });
});

describe('key figures and counter', () => {
  test('samples alone are counted; one real record replaces them in the figures', () => {
    const fiches = exemples(module5);
    expect(compteurListe(fiches, true)).toBe('3 éléments (exemples)');
    expect(indicateursListe(module5, fiches).map((i) => i.valeur)).toEqual([318500, 149000, 169500, 1]);
    const reelle = { ...fiches[1], id: 'r1', est_exemple: false, montant_mvt: 1000 } as FicheModule;
    const avec = [...fiches, reelle];
    expect(compteurListe(avec, false)).toBe('4 éléments · Lecture seule');
    expect(indicateursListe(module5, avec).map((i) => i.valeur)).toEqual([0, 1000, -1000, 0]);
    expect(compteurListe([], true)).toBe('0 élément');
  });
});

describe('names of a record', () => {
  test.each([
    ['module1', 'PRI-MNR-001'],
    ['module3', exemples(module3)[0].nom_complet],
    ['module5', 'Reversement collecte Jumu\'ah + dons travaux de la semaine'],
  ])('%s is labelled by its name or reference', (id, attendu) => {
    const module = moduleParId(id) as DefinitionModule;
    expect(libelleFiche(module, exemples(module)[0])).toBe(attendu);
  });

  test('the reference falls back to the start of the identifier', () => {
    const fiche = { ...exemples(module1)[0], code_priere: '', id: '0123456789abcdef' } as FicheModule;
    expect(referenceFiche(module1, fiche)).toBe('01234567');
  });
});

describe('records changed without reading the table again', () => {
  const fiches = exemples(module1).map((f, i) => ({ ...f, modifie_le: `2026-12-0${3 - i}T08:00:00.000Z` }));

  test('a saved record takes its former version\'s place at the top; a new one goes first', () => {
    const modifiee = { ...fiches[2], version_enregistrement: 2, modifie_le: '2026-12-05T08:00:00.000Z' };
    expect(ids(avecFichesEnregistrees(fiches, [modifiee]))).toEqual(['ex-module1-3', 'ex-module1-1', 'ex-module1-2']);
    expect(avecFichesEnregistrees(fiches, [modifiee])[0].version_enregistrement).toBe(2);
    const importees = ['n1', 'n2'].map((id) => ({ ...fiches[0], id, modifie_le: '2026-12-06T08:00:00.000Z' }));
    expect(ids(avecFichesEnregistrees(fiches, importees))).toEqual(['n1', 'n2', 'ex-module1-1', 'ex-module1-2', 'ex-module1-3']);
  });

  test('deleted records leave the list', () => {
    expect(ids(sansFiches(fiches, new Set(['ex-module1-2', 'inconnue'])))).toEqual(['ex-module1-1', 'ex-module1-3']);
  });

  test('another device\'s changes change their rows only, the last one of a record counting', () => {
    const recente = (f: FicheModule, v: number, jour: string) => ({ ...f, version_enregistrement: v, modifie_le: `2026-12-${jour}T08:00:00.000Z` });
    const nouvelle = recente({ ...fiches[0], id: 'nouvelle' }, 1, '07');
    const resultat = avecChangementsDistants(fiches, [
      { type: 'upsert', id: 'ex-module1-3', record: recente(fiches[2], 2, '05') },
      { type: 'upsert', id: 'nouvelle', record: nouvelle },
      { type: 'delete', id: 'ex-module1-1' },
      // Written again after its deletion: it stays, in its new version.
      { type: 'delete', id: 'ex-module1-2' },
      { type: 'upsert', id: 'ex-module1-2', record: recente(fiches[1], 3, '06') },
      // Now a training record: it leaves the list of real records.
      { type: 'upsert', id: 'ex-module1-3', record: { ...recente(fiches[2], 4, '08'), est_formation: true } },
    ], false);
    expect(resultat.map((f) => [f.id, f.version_enregistrement])).toEqual([['nouvelle', 1], ['ex-module1-2', 3]]);
    expect(avecChangementsDistants(fiches, [], false)).toEqual(fiches);
  });

  test.each([
    ['date_priere', 'desc'], ['date_priere', 'asc'], ['fideles_presents', 'desc'], ['imam_officiant', 'asc'],
  ] as const)('after random changes of other devices, the list sorted by %s %s is the one a whole sort gives', (colonne, sens) => {
    let graine = 7;
    const hasard = (n: number) => {
      graine = (graine * 1664525 + 1013904223) >>> 0;
      return graine % n;
    };
    const jour = (n: number) => `0${1 + (n % 9)}/12/2026`;
    const fiche = (id: string, n: number, modifie: number) => ({
      ...fiches[0], id, date_priere: jour(n), fideles_presents: n % 5, imam_officiant: ['Imam Ba', 'imam ba', 'Imam Élhadj', 'Oustaz Sow'][n % 4],
      modifie_le: `2026-12-${String(1 + (modifie % 28)).padStart(2, '0')}T08:00:00.000Z`,
    }) as FicheModule;
    let chargees = trierParModification(Array.from({ length: 300 }, (_, i) => fiche(`f${i}`, hasard(40), hasard(28))));
    let triees = listeTriee(module1, chargees, colonne, sens);
    for (let lot = 0; lot < 30; lot += 1) {
      const changements = Array.from({ length: 1 + hasard(6) }, (_, k) => {
        const existante = chargees[hasard(chargees.length)];
        if (hasard(5) === 0) return { type: 'delete' as const, id: existante.id };
        const id = hasard(3) === 0 ? `n${lot}-${k}` : existante.id;
        return { type: 'upsert' as const, id, record: fiche(id, hasard(40), 28 + lot) };
      });
      const suivantes = avecChangementsDistants(chargees, changements, false);
      const attendues = new Map(chargees.map((f) => [f.id, f]));
      for (const c of changements) {
        if (c.type === 'delete') attendues.delete(c.id);
        else attendues.set(c.id, c.record);
      }
      expect(new Set(ids(suivantes))).toEqual(new Set(attendues.keys()));
      expect(suivantes.map((f) => f.modifie_le)).toEqual(suivantes.map((f) => f.modifie_le).sort().reverse());
      triees = listeRetriee(module1, chargees, triees, suivantes, colonne, sens);
      chargees = suivantes;
      expect(ids([...triees])).toEqual(ids([...listeTriee(module1, chargees, colonne, sens)]));
    }
  });

  test.each([
    [[{ type: 'upsert' as const, id: 'x', record: fiches[0] }, { type: 'delete' as const, id: 'y' }], true],
    [[{ type: 'upsert' as const, id: 'x' }], false],
    [[{ type: 'upsert' as const, id: '' }], false],
    [[{ type: 'delete' as const, id: '' }], false],
  ])('changes %j say what they did: %s', (changements, complets) => {
    expect(changementsComplets(changements)).toBe(complets);
  });
});

describe('selection and sheet', () => {
  test('select all ticks at the working list size and toggles between empty and all', () => {
    const liste = exemples(module1);
    expect(toutSelectionne(new Set(), [])).toBe(false);
    const tout = basculerTout(new Set(['x']), liste);
    expect([...tout]).toEqual(ids(liste));
    expect(toutSelectionne(tout, liste)).toBe(true);
    expect(basculerTout(tout, liste).size).toBe(0);
  });

  test('sheet entries pair two by two and a lone half entry takes the line', () => {
    const e = (cle: string, pleine = false) => ({ cle, pleine });
    expect(lignesFiche([e('a'), e('b'), e('c'), e('d', true), e('f'), e('g'), e('h')])).toEqual([
      ['a', 'b'], ['c'], ['d'], ['f', 'g'], ['h'],
    ]);
  });
});

describe('a record stored with the wrong shape', () => {
  // As a phone, a package or a backup could store it before the host checked what comes in.
  const piege = {
    ...exemples(module1)[0], id: 'piege', code_priere: 'PRI-PIEGE', imam_officiant: { toString: 1 }, statut: ['Accomplie'],
    fideles_presents: { n: 3 }, date_priere: { jour: 1 },
  } as unknown as FicheModule;
  const liste = [...exemples(module1), piege];

  test('is listed, found, sorted by any column and named, its odd values read as their JSON text', () => {
    expect(texteRecherche(piege)).toContain('{"tostring":1}');
    expect(ids(filtrerListe(liste, 'TOUS', 'tostring'))).toEqual(['piege']);
    for (const colonne of ['imam_officiant', 'date_priere', 'fideles_presents', 'statut']) {
      expect(listeTriee(module1, liste, colonne, 'asc')).toHaveLength(4);
    }
    expect(referenceFiche(module1, piege)).toBe('PRI-PIEGE');
    expect(lignesFiche(module1.champs.map((c) => ({ cle: c.cle, pleine: false })))).not.toHaveLength(0);
    const champ = (cle: string) => module1.champs.find((c) => c.cle === cle)!;
    expect(formaterValeur(champ('imam_officiant'), piege.imam_officiant)).toBe('{"toString":1}');
    expect(formaterValeur(champ('date_priere'), piege.date_priere)).toBe('{"jour":1}');
    expect(indicateursListe(module1, liste)).toHaveLength(module1.indicateurs.length);
  });
});
