import { describe, expect, test } from 'vitest';
import { moduleParId, modules } from '../../core/catalogue';
import type { DefinitionChamp, TypeChamp } from '../../core/catalogueTypes';
import {
  construireRangees, disposerFormulaire, dispositionLarge, dispositionTelephone, largeurChamp, reequilibrerRangees,
  repartirPourcentages, type RangeeDisposition,
} from './dispositionFormulaire';

const module = (id: string) => moduleParId(id)!;

// "cle 25; cle 25 / cle 100": the notation of the layouts the committee checked.
const enTexte = (rangees: RangeeDisposition[]) =>
  rangees.map((r) => r.map((c) => `${c.cle} ${c.pourcentage}`).join('; ')).join(' / ');

const champ = (cle: string, type: TypeChamp = 'texte', autres: Partial<DefinitionChamp> = {}): DefinitionChamp => ({
  cle, libelle: cle, type, ...autres,
});

describe('layouts of the five modules from 768 px', () => {
  test.each([
    ['module1', 'code_priere 22; date_priere 22; nom_priere 34; heure_iqama 22 / imam_officiant 43; muezzin_service 43; fideles_presents 14 / montant_verse 40; statut 60 / observations 100'],
    ['module2', 'code_sermon 20; date_vendredi 20; khatib_predicateur 30; langue_preche 30 / theme_khutbah 45; fideles_estimes 11; montant_attendu 22; montant_verse 22 / reste_a_payer 40; statut 60 / observations 100'],
    ['module3', 'code_eleve 25; date_inscription 25; nom_complet 50 / parent_tuteur 33; telephone 22; oustaz_enseignant 45 / niveau_coranique 45; hizb_memorises 11; montant_attendu 22; montant_verse 22 / reste_a_payer 40; statut 60 / observations 100'],
    ['module4', 'reference_recu 20; date_collecte 20; donateur_fidele 40; telephone 20 / nature_collecte 40; mode_paiement 40; montant_attendu 20 / montant_verse 29; reste_a_payer 28; statut 43 / observations 100'],
    ['module5', 'reference_mvt 20; date_mvt 20; type_mouvement 20; rubrique_caisse 40 / designation 50; beneficiaire_tiers 50 / mode_paiement 38; montant_mvt 25; statut 37 / observations 100'],
  ])('%s', (id, attendu) => {
    expect(enTexte(dispositionLarge(module(id).champs))).toBe(attendu);
    expect(enTexte(disposerFormulaire(module(id).champs, 1280, 'FCFA'))).toBe(attendu);
    expect(enTexte(disposerFormulaire(module(id).champs, 768, 'FCFA'))).toBe(attendu);
  });
});

describe('width profiles, first matching rule', () => {
  test.each<[string, DefinitionChamp, string, number]>([
    ['a textarea', champ('details', 'textarea'), 'pleine_largeur', 100],
    ['observations in the key', champ('observations_medecin'), 'pleine_largeur', 100],
    ['remarque in the key', champ('remarque'), 'pleine_largeur', 100],
    ['notes_long', champ('notes_long'), 'pleine_largeur', 100],
    ['note_long', champ('note_long'), 'pleine_largeur', 100],
    ['descriptionlong', champ('descriptionlong'), 'pleine_largeur', 100],
    ['programme_detail', champ('programme_detail'), 'pleine_largeur', 100],
    ['a plain description is no full-width word', champ('description', 'texte'), 'genereux', 30],
    ['compact key age', champ('age', 'texte'), 'compact', 10],
    ['compact key credits_ects', champ('credits_ects', 'montant'), 'compact', 10],
    ['compact key nb_ followed by letters', champ('nb_enfants', 'texte'), 'compact', 10],
    ['nb_ alone is not a compact key', champ('nb_', 'texte'), 'genereux', 30],
    ['compact key seuil_alerte', champ('seuil_alerte', 'entier'), 'compact', 10],
    ['compact key code_postal before the reference rule', champ('code_postal'), 'compact', 10],
    ['compact key is matched whole', champ('agence'), 'genereux', 30],
    ['the word age in the label', champ('x', 'texte', { libelle: 'Age du fidèle' }), 'compact', 10],
    ['the word âge in the label', champ('x', 'texte', { libelle: 'Âge du fidèle' }), 'compact', 10],
    ['age inside a word of the label', champ('x', 'texte', { libelle: 'Passage' }), 'genereux', 30],
    ['a small whole number', champ('fideles_presents', 'entier'), 'compact', 10],
    ['a whole number naming money', champ('montant_cotise', 'entier'), 'genereux', 30],
    ['a whole number naming a year', champ('annee_naissance', 'entier'), 'genereux', 30],
    ['a date', champ('jour_visite', 'date'), 'modere', 20],
    ['an amount', champ('avance', 'montant'), 'modere', 20],
    ['a computed field', champ('reste_a_payer', 'calcule'), 'modere', 20],
    ['a status', champ('etat', 'statut'), 'modere', 20],
    ['a reference key', champ('reference_recu'), 'modere', 20],
    ['num alone', champ('num'), 'modere', 20],
    ['numero_ prefix', champ('numero_dossier'), 'modere', 20],
    ['codex is no reference prefix', champ('codex'), 'modere', 20],
    ['a select with short options', champ('sexe', 'select', { options: ['Homme', 'Femme'] }), 'modere', 20],
    ['a select with an option over 24 characters', champ('choix', 'select', { options: ['Une option vraiment très longue'] }), 'etendu', 40],
    ['a select with an option of 13 to 24 characters', champ('choix', 'select', { options: ['Oui', 'Espèces caisse'] }), 'genereux', 30],
    ['a select of short options', champ('choix', 'select', { options: ['Oui', 'Non', 'Peut-être'] }), 'modere', 20],
    ['a select named after a place', champ('rubrique_caisse', 'select', { options: ['A'] }), 'genereux', 30],
    ['an extended key', champ('beneficiaire_tiers', 'texte', { court: true }), 'etendu', 40],
    ['nom complet in the label', champ('personne', 'texte', { libelle: 'Nom complet du tuteur' }), 'etendu', 40],
    ['a place key', champ('adresse_domicile'), 'genereux', 30],
    ['adresse in the label', champ('domicile', 'texte', { libelle: 'Adresse postale' }), 'genereux', 30],
    ['a moderate key', champ('telephone'), 'modere', 20],
    ['a moderate word in the label', champ('x', 'texte', { libelle: 'Téléphone du parent' }), 'modere', 20],
    ['ville in the label', champ('x', 'texte', { libelle: 'Ville de naissance' }), 'modere', 20],
    ['a short field', champ('heure_iqama', 'texte', { court: true }), 'modere', 20],
    ['anything else', champ('parent_tuteur'), 'genereux', 30],
    ['letter case is ignored', champ('OBSERVATIONS'), 'pleine_largeur', 100],
  ])('%s', (_nom, definition, profil, poids) => {
    expect(largeurChamp(definition)).toEqual({ profil, poids });
  });
});

const p = (cle: string, poids: number) => ({ cle, poids });
const cles = (rangees: { cle: string }[][]) => rangees.map((r) => r.map((c) => c.cle).join(',')).join(' / ');

describe('rows', () => {
  test('a full-width field closes the row and stands alone', () => {
    expect(cles(construireRangees([p('a', 20), p('b', 100), p('c', 20)]))).toBe('a / b / c');
  });

  test('a row closes above 100 points, not at exactly 100', () => {
    expect(cles(construireRangees([p('a', 40), p('b', 40), p('c', 20), p('d', 10)]))).toBe('a,b,c / d');
  });

  test('a row closes at four fields even with room left', () => {
    expect(cles(construireRangees([p('a', 10), p('b', 10), p('c', 10), p('d', 10), p('e', 10)]))).toBe('a,b,c,d / e');
  });

  test('a lone narrow field joins the row above when it holds fewer than 4 fields and 115 points or less', () => {
    expect(cles(reequilibrerRangees([[p('a', 40), p('b', 40), p('c', 20)], [p('d', 10)]]))).toBe('a,b,c,d');
    expect(cles(reequilibrerRangees([[p('a', 40), p('b', 40), p('c', 20)], [p('d', 15)]]))).toBe('a,b,c,d');
  });

  test('otherwise it takes the last field of the row above as a companion', () => {
    expect(cles(reequilibrerRangees([[p('a', 40), p('b', 40), p('c', 20)], [p('d', 30)]]))).toBe('a,b / c,d');
    expect(cles(reequilibrerRangees([[p('a', 20), p('b', 20), p('c', 20), p('d', 20)], [p('e', 20)]]))).toBe(
      'a,b,c / d,e',
    );
  });

  test('a lone field over 30 points, the first row, and a row under a full-width row stay as they are', () => {
    expect(cles(reequilibrerRangees([[p('a', 40), p('b', 40)], [p('c', 40)]]))).toBe('a,b / c');
    expect(cles(reequilibrerRangees([[p('a', 20)], [p('b', 40), p('c', 40)]]))).toBe('a / b,c');
    expect(cles(reequilibrerRangees([[p('a', 100)], [p('b', 20)]]))).toBe('a / b');
  });

  test('a lone field under a single wide field has nothing to borrow', () => {
    expect(cles(reequilibrerRangees([[p('a', 90)], [p('b', 30)]]))).toBe('a / b');
  });

  test('after a merge the next row is checked against the merged row', () => {
    expect(cles(reequilibrerRangees([[p('a', 40), p('b', 40)], [p('c', 20)], [p('d', 10)]]))).toBe('a,b,c,d');
  });
});

describe('percentages of a row', () => {
  test.each<[string, number[], number[]]>([
    ['one field', [20], [100]],
    ['weights summing to 100', [30, 30, 20, 20], [30, 30, 20, 20]],
    ['missing points by largest fraction', [30, 30, 10], [43, 43, 14]],
    ['ties of fraction go to the larger weight', [30, 10, 20, 20], [38, 12, 25, 25]],
    ['ties of fraction and weight go to the earlier field', [20, 20, 20], [34, 33, 33]],
    ['at least 10 each, the excess taken from the largest', [85, 10, 10, 10], [70, 10, 10, 10]],
    ['a row of 115 points', [40, 40, 20, 15], [35, 35, 17, 13]],
    ['all weights 0', [0, 0, 0], [34, 33, 33]],
  ])('%s', (_nom, poids, attendu) => {
    const resultat = repartirPourcentages(poids);
    expect(resultat).toEqual(attendu);
    expect(resultat.reduce((s, x) => s + x, 0)).toBe(100);
  });

  test('the excess is taken in at most four rounds, never below 10', () => {
    expect(repartirPourcentages([60, 60, 1, 1])).toEqual([45, 45, 10, 10]);
  });
});

describe('narrower windows', () => {
  test('from 640 to 767 px every field takes the whole line', () => {
    for (const largeur of [640, 700, 767]) {
      const rangees = disposerFormulaire(module('module1').champs, largeur, 'FCFA');
      expect(rangees).toHaveLength(module('module1').champs.length);
      expect(rangees.every((r) => r.length === 1 && r[0].pourcentage === 100)).toBe(true);
    }
  });

  test.each(modules.map((m) => [m.id]))('on phones %s pairs its reference and its date only', (id) => {
    const paires = disposerFormulaire(module(id).champs, 639, 'FCFA')
      .filter((r) => r.length === 2)
      .map((r) => r.map((c) => `${c.cle} ${c.pourcentage}`).join(' + '));
    const [reference, date] = module(id).champs;
    expect(paires).toEqual([`${reference.cle} 50 + ${date.cle} 50`]);
  });

  test('on phones every other field takes a whole line, in order', () => {
    expect(enTexte(disposerFormulaire(module('module1').champs, 360, 'FCFA'))).toBe(
      'code_priere 50; date_priere 50 / nom_priere 100 / heure_iqama 100 / imam_officiant 100 / muezzin_service 100 / fideles_presents 100 / montant_verse 100 / statut 100 / observations 100',
    );
  });

  test('a half-line field waiting at the end takes a whole line', () => {
    const champs = [champ('date_a', 'date'), champ('date_b', 'date'), champ('date_c', 'date')];
    expect(enTexte(dispositionTelephone(champs, 'FCFA'))).toBe('date_a 50; date_b 50 / date_c 100');
  });
});
