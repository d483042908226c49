import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  appliquerChampsCalcules, evaluerIndicateurs, genererValeurAuto, moduleParId, moduleParTable, modules, tablesModules,
  type ValeursFiche,
} from './catalogue';
import type { DefinitionChamp, DefinitionModule } from './catalogueTypes';

function module(id: string): DefinitionModule {
  const trouve = moduleParId(id);
  if (!trouve) throw new Error(`module inconnu : ${id}`);
  return trouve;
}

function champ(m: DefinitionModule, cle: string): DefinitionChamp {
  const trouve = m.champs.find((c) => c.cle === cle);
  if (!trouve) throw new Error(`champ inconnu : ${m.id}.${cle}`);
  return trouve;
}

const exemplesCalcules = (m: DefinitionModule) => m.exemples.map((e) => appliquerChampsCalcules(m, e));
const valeurs = (m: DefinitionModule, fiches: readonly ValeursFiche[]) =>
  evaluerIndicateurs(m, fiches).map((r) => r.valeur);

describe('catalogue structure', () => {
  test.each([
    // id, table, reference prefix, date field, indicators, first statut option (initial value)
    ['module1', 'prieres_quotidiennes', 'PRI', 'date_priere', 3, 'Accomplie'],
    ['module2', 'sermons_vendredi', 'SER', 'date_vendredi', 4, 'Prononcé & archivé'],
    ['module3', 'ecole_coranique', 'ECO', 'date_inscription', 4, 'Assidu'],
    ['module4', 'collectes_mosquee', 'REC', 'date_collecte', 4, 'Encaissé & Reçu remis'],
    ['module5', 'caisse_mosquee', 'CAI', 'date_mvt', 4, 'Validé par le comité'],
  ])('%s keeps table %s, prefix %s, today in %s, %i indicators, new records %s', (id, table, prefixe, cleDate,
    nbIndicateurs, statutInitial) => {
    const m = module(id);
    expect(modules.indexOf(m)).toBe(Number(id.slice(-1)) - 1);
    expect(moduleParTable(table)).toBe(m);
    const reference = champ(m, m.colonnes[0]);
    expect(reference.auto).toEqual({ generateur: 'reference', prefixe });
    expect(m.champs.filter((c) => c.auto?.generateur === 'aujourdhui').map((c) => c.cle)).toEqual([cleDate]);
    expect(m.indicateurs).toHaveLength(nbIndicateurs);
    const statuts = m.champs.filter((c) => c.type === 'statut');
    expect(statuts.map((c) => c.cle)).toEqual(['statut']);
    expect(statuts[0].options?.[0]).toBe(statutInitial);
  });

  test('the catalogue holds the five modules in menu order, and nothing else', () => {
    expect(modules.map((m) => m.id)).toEqual(['module1', 'module2', 'module3', 'module4', 'module5']);
    expect(tablesModules()).toEqual(
      ['prieres_quotidiennes', 'sermons_vendredi', 'ecole_coranique', 'collectes_mosquee', 'caisse_mosquee']);
    expect(moduleParId('module6')).toBeUndefined();
    expect(moduleParTable('journal')).toBeUndefined();
  });

  // The host reads the same file with ordered JSON, so member order and shapes are part of the format.
  test.each(modules.map((m) => [m.id, m] as const))('%s has the shape the host reads', (_, m) => {
    expect(Object.keys(m)).toEqual(['id', 'nom', 'nomCourt', 'icone', 'table', 'objetCentral', 'champs', 'colonnes',
      'triDefaut', 'indicateurs', 'documents', 'exemples']);
    const ordre = ['cle', 'libelle', 'type', 'obligatoire', 'court', 'auto', 'options', 'calcule'];
    const cles = m.champs.map((c) => c.cle);
    expect(new Set(cles).size).toBe(cles.length);
    for (const c of m.champs) {
      const membres = Object.keys(c);
      expect(membres).toEqual(ordre.filter((k) => membres.includes(k)));
      expect(['texte', 'textarea', 'date', 'select', 'statut', 'entier', 'montant', 'calcule']).toContain(c.type);
      if (c.obligatoire !== undefined) expect(c.obligatoire).toBe(true);
      if (c.court !== undefined) expect(c.court).toBe(true);
      expect(c.options !== undefined).toBe(c.type === 'select' || c.type === 'statut');
      if (c.options) expect(c.options.length).toBeGreaterThan(0);
      expect(c.calcule !== undefined).toBe(c.type === 'calcule');
      if (c.calcule) expect(c.calcule).toBe('solde');
      if (c.auto) expect([['generateur', 'prefixe'], ['generateur']]).toContainEqual(Object.keys(c.auto));
    }
    for (const cle of [...m.colonnes, m.triDefaut.colonne]) expect(cles).toContain(cle);
    expect(['asc', 'desc']).toContain(m.triDefaut.sens);
    for (const d of m.documents) {
      expect(Object.keys(d)).toEqual(['id', 'nom', 'format', 'signable']);
      expect([d.format, d.signable]).toEqual(['A4', true]);
    }
    expect(m.documents).toHaveLength(2);
    const options = champ(m, 'statut').options ?? [];
    for (const { formule } of m.indicateurs) {
      if (formule.type === 'somme') expect(['montant', 'calcule']).toContain(champ(m, formule.champ).type);
      if (formule.type === 'compteStatut') expect(options).toContain(formule.statut);
      if (formule.type === 'sommeSens') {
        expect(champ(m, formule.champ).type).toBe('montant');
        expect(champ(m, formule.champSens).type).toBe('select');
      }
    }
  });

  test('sorting by registration date works although the column is not listed', () => {
    const m = module('module3');
    expect(m.triDefaut).toEqual({ colonne: 'date_inscription', sens: 'desc' });
    expect(m.colonnes).not.toContain('date_inscription');
  });
});

describe('sample records', () => {
  test.each([
    ['module1', 0, { code_priere: 'PRI-MNR-001', date_priere: '01/12/2026', nom_priere: 'Fajr (Aube)', heure_iqama: '05:05', fideles_presents: 95, montant_verse: 8500, statut: 'Accomplie' }],
    ['module1', 1, { code_priere: 'PRI-MNR-002', date_priere: '01/12/2026', nom_priere: 'Maghrib (Coucher)', heure_iqama: '18:12', fideles_presents: 160, montant_verse: 14000, statut: 'Accomplie' }],
    ['module1', 2, { code_priere: 'PRI-MNR-003', date_priere: '02/12/2026', nom_priere: 'Isha (Nuit)', heure_iqama: '19:30', fideles_presents: 135, montant_verse: 0, statut: 'Planifiée' }],
    ['module2', 0, { code_sermon: 'JUM-MNR-101', date_vendredi: '27/11/2026', langue_preche: 'Arabe & Français', fideles_estimes: 480, montant_attendu: 150000, montant_verse: 168500, statut: 'Prononcé & archivé', theme_khutbah: "L'honnêteté dans le commerce et le bon voisinage" }],
    ['module2', 1, { code_sermon: 'JUM-MNR-102', date_vendredi: '20/11/2026', langue_preche: 'Arabe & Lingala / Kituba', fideles_estimes: 445, montant_attendu: 150000, montant_verse: 142000, statut: 'Prononcé & archivé', theme_khutbah: "La responsabilité des parents dans l'éducation spirituelle des enfants" }],
    ['module2', 2, { code_sermon: 'JUM-MNR-103', date_vendredi: '04/12/2026', langue_preche: 'Arabe & Français', fideles_estimes: 500, montant_attendu: 200000, montant_verse: 0, statut: 'Programmé', theme_khutbah: "La solidarité communautaire et l'entretien de la maison d'Allah" }],
    ['module3', 0, { code_eleve: 'MAD-MNR-001', date_inscription: '05/10/2026', niveau_coranique: 'Mémorisation 16 à 30 Hizb', hizb_memorises: 22, montant_attendu: 5000, montant_verse: 5000, statut: 'Excellence Hifz' }],
    ['module3', 1, { code_eleve: 'MAD-MNR-002', date_inscription: '12/10/2026', niveau_coranique: 'Juz Amma (30e Juz)', hizb_memorises: 2, montant_attendu: 5000, montant_verse: 3000, statut: 'Assidu' }],
    ['module3', 2, { code_eleve: 'MAD-MNR-003', date_inscription: '02/11/2026', niveau_coranique: 'Initiation & Alphabet (Nourania)', hizb_memorises: 1, montant_attendu: 0, montant_verse: 0, statut: 'Exempté social (Orphelin)' }],
    ['module4', 0, { reference_recu: 'DON-MNR-201', date_collecte: '27/11/2026', nature_collecte: 'Collecte du vendredi', mode_paiement: 'Espèces (Tronc / Enveloppe)', montant_attendu: 168500, montant_verse: 168500, statut: 'Encaissé (Tronc)' }],
    ['module4', 1, { reference_recu: 'DON-MNR-202', date_collecte: '29/11/2026', nature_collecte: 'Travaux & Agrandissement', mode_paiement: 'MTN Mobile Money', montant_attendu: 250000, montant_verse: 150000, statut: 'Versement partiel' }],
    ['module4', 2, { reference_recu: 'DON-MNR-203', date_collecte: '30/11/2026', nature_collecte: 'Parrainage Madrasa / Corans', mode_paiement: 'Espèces (Tronc / Enveloppe)', montant_attendu: 45000, montant_verse: 45000, telephone: '', statut: 'Encaissé & Reçu remis' }],
    ['module5', 0, { reference_mvt: 'CAI-MNR-301', date_mvt: '27/11/2026', type_mouvement: 'Entrée', rubrique_caisse: 'Versement collectes mosquée', mode_paiement: 'Espèces caisse', montant_mvt: 318500, statut: 'Encaissé', designation: 'Reversement collecte Jumu\'ah + dons travaux de la semaine' }],
    ['module5', 1, { reference_mvt: 'CAI-MNR-302', date_mvt: '29/11/2026', type_mouvement: 'Sortie', rubrique_caisse: 'Eau, Électricité & Groupe', mode_paiement: 'MTN Mobile Money', montant_mvt: 64000, statut: 'Payé avec reçu', designation: "Facture eau salle d'ablutions + recharge électricité et carburant groupe" }],
    ['module5', 2, { reference_mvt: 'CAI-MNR-303', date_mvt: '30/11/2026', type_mouvement: 'Sortie', rubrique_caisse: 'Indemnités Imam, Muezzin & Oustaz', mode_paiement: 'Espèces caisse', montant_mvt: 85000, statut: 'Validé par le comité', designation: 'Soutien mensuel aux 2 Oustaz de la Madrasa et entretien sonorisation' }],
  ])('%s sample %i holds its listed values', (id, rang, attendu) => {
    const m = module(id);
    expect(m.exemples).toHaveLength(3);
    expect(m.exemples[rang]).toMatchObject(attendu);
  });

  test.each(modules.map((m) => [m.id, m] as const))('%s samples fill every stored field with a valid value', (_, m) => {
    const stockes = m.champs.filter((c) => c.type !== 'calcule');
    for (const exemple of m.exemples) {
      expect(Object.keys(exemple)).toEqual(stockes.map((c) => c.cle));
      for (const c of stockes) {
        const v = exemple[c.cle];
        if (c.options) expect(c.options).toContain(v);
        if (c.type === 'entier' || c.type === 'montant') expect(Number.isInteger(v) && (v as number) >= 0).toBe(true);
        else expect(typeof v).toBe('string');
        if (c.type === 'date') expect(v).toMatch(/^\d{2}\/\d{2}\/2026$/);
        if (c.cle === 'telephone' && v !== '') expect(v).toMatch(/^\+242 0\d \d{3} \d{2} \d{2}$/);
        if (c.obligatoire) expect(v).not.toBe('');
      }
    }
  });
});

describe('indicators over the samples, balances applied', () => {
  test.each([
    ['module1', [['Total encaissé', 22500, true], ['5 Prières (Accomplie)', 2, false], ['Total 5 prières', 3, false]]],
    // 168500 + 142000 + 0; balances 0 (overpaid) + 8000 + 200000
    ['module2', [['Total encaissé', 310500, true], ['Reste à recouvrer', 208000, true],
      ["Jumu'ah (Prononcé & archivé)", 2, false], ["Total jumu'ah", 3, false]]],
    // 5000 + 3000 + 0; balances 0 + 2000 + 0 (exempted pupil owes nothing)
    ['module3', [['Total encaissé', 8000, true], ['Reste à recouvrer', 2000, true],
      ['Madrasa (Assidu)', 1, false], ['Total madrasa', 3, false]]],
    // 168500 + 150000 + 45000; balances 0 + 100000 + 0
    ['module4', [['Total encaissé', 363500, true], ['Reste à recouvrer', 100000, true],
      ['Collectes (Encaissé & Reçu remis)', 1, false], ['Total collectes', 3, false]]],
    ['module5', [['Total entrées', 318500, true], ['Total sorties', 149000, true], ['Solde net', 169500, true],
      ['Caisse (Validé par le comité)', 1, false]]],
  ] as const)('%s reads %j', (id, attendu) => {
    const m = module(id);
    expect(evaluerIndicateurs(m, exemplesCalcules(m))
      .map((r) => [r.libelle, r.valeur, r.estMontant])).toEqual(attendu);
  });

  test.each(modules.map((m) => [m.id, m] as const))('%s: cancelled records stay out of sums but are counted by totals', (_, m) => {
    const fiches = exemplesCalcules(m);
    const annulees = fiches.map((f) => ({ ...f, statut: 'Annulée' }));
    const avant = valeurs(m, fiches);
    const apres = valeurs(m, [...fiches, ...annulees]);
    m.indicateurs.forEach(({ formule }, i) => {
      expect(apres[i]).toBe(formule.type === 'compte' ? avant[i] + annulees.length : avant[i]);
    });
    // a statut merely close to the cancelled one is an ordinary record
    const presque = valeurs(m, [...fiches, { ...fiches[0], statut: 'annulée' }]);
    const sommes = m.indicateurs.map(({ formule }) => formule.type === 'somme' || formule.type === 'sommeSens');
    expect(presque.some((v, i) => sommes[i] && v !== avant[i])).toBe(true);
  });

  test.each([
    ['Entrée', 'entrée'], ['ENTRÉE', 'entrée'], ['entree', 'entrée'], ['Réentrée', 'entrée'],
    ['Sortie', 'sortie'], ['', 'sortie'], [undefined, 'sortie'], ['Transfert', 'sortie'], [42, 'sortie'],
  ])('a movement of direction %j counts as %s', (sens, attendu) => {
    const m = module('module5');
    const fiche = { type_mouvement: sens, montant_mvt: 10000, statut: 'Encaissé' };
    const [entrees, sorties, net] = valeurs(m, [...exemplesCalcules(m), fiche]);
    expect([entrees, sorties, net]).toEqual(attendu === 'entrée'
      ? [328500, 149000, 179500]
      : [318500, 159000, 159500]);
  });

  test('missing or unreadable amounts count as 0, numeric texts as their number', () => {
    const m = module('module4');
    const fiches = [
      { montant_verse: '12000', reste_a_payer: '500', statut: 'Encaissé & Reçu remis' },
      { montant_verse: 'abc', reste_a_payer: '', statut: 'Encaissé (Tronc)' },
      { statut: 'Versement partiel' },
      { montant_verse: null, reste_a_payer: 'Infinity' },
    ];
    expect(valeurs(m, fiches)).toEqual([12000, 500, 1, 4]);
    expect(valeurs(m, [])).toEqual([0, 0, 0, 0]);
  });

  test('amounts stored as grouped or comma text count as their number, as in totals', () => {
    const fiches = [
      { montant_verse: '12 500', reste_a_payer: '1\u00a0000', statut: 'Encaissé' },
      { montant_verse: '2 000,5', reste_a_payer: 0, statut: 'Encaissé' },
    ];
    expect(valeurs(module('module4'), fiches)).toEqual([14500.5, 1000, 0, 2]);
    const caisse = [
      { type_mouvement: 'Entrée', montant_mvt: '318 500' },
      { type_mouvement: 'Sortie', montant_mvt: '64 000' },
    ];
    expect(valeurs(module('module5'), caisse).slice(0, 3)).toEqual([318500, 64000, 254500]);
  });
});

describe('balance of a computed field', () => {
  test.each([
    [150000, 0, 150000],
    [150000, 168500, 0],
    [150000, 142000, 8000],
    ['150000', '50000', 100000],
    [undefined, 5000, 0],
    [200000, undefined, 200000],
    ['abc', 1000, 0],
    [5000, 'abc', 5000],
    ['', '', 0],
    [null, null, 0],
    ['150 000', '42 000', 108000],
  ])('target %j, paid %j leaves %j', (montant_attendu, montant_verse, attendu) => {
    const valeursForm: Record<string, unknown> = { montant_attendu, montant_verse };
    for (const id of ['module2', 'module3', 'module4']) {
      expect(appliquerChampsCalcules(module(id), valeursForm).reste_a_payer).toBe(attendu);
    }
  });

  test('a copy is returned with the other values untouched, a stale balance replaced', () => {
    const m = module('module2');
    const saisie = { ...m.exemples[1], reste_a_payer: 999, id: 'ex-module2-2' };
    const resultat = appliquerChampsCalcules(m, saisie);
    expect(resultat).toEqual({ ...saisie, reste_a_payer: 8000 });
    expect(saisie.reste_a_payer).toBe(999);
  });

  test('a module without computed fields gets its values back unchanged', () => {
    const m = module('module5');
    expect(m.champs.some((c) => c.calcule)).toBe(false);
    expect(appliquerChampsCalcules(m, m.exemples[0])).toEqual(m.exemples[0]);
  });
});

describe('generated initial values', () => {
  // Brazzaville is an hour ahead of UTC, so local and UTC calendars part around midnight.
  const fuseauInitial = process.env.TZ;
  beforeAll(() => { process.env.TZ = 'Africa/Brazzaville'; });
  afterAll(() => {
    if (fuseauInitial === undefined) delete process.env.TZ;
    else process.env.TZ = fuseauInitial;
  });

  test.each([
    // instant (UTC), module, reference, today
    ['2026-12-01T20:06:29.942Z', 'module1', 'PRI-2026-9942', '01/12/2026'],
    ['2026-12-01T20:06:20.042Z', 'module2', 'SER-2026-0042', '01/12/2026'],
    ['2026-11-27T12:00:10.007Z', 'module3', 'ECO-2026-0007', '27/11/2026'],
    ['2026-12-31T23:30:07.005Z', 'module4', 'REC-2027-7005', '01/01/2027'],
    ['2026-03-04T22:59:59.999Z', 'module5', 'CAI-2026-9999', '04/03/2026'],
  ])('at %s %s gets %s, dated %s', (instant, id, reference, aujourdhui) => {
    const m = module(id);
    const maintenant = new Date(instant);
    const valeursAuto = m.champs.filter((c) => c.auto).map((c) => genererValeurAuto(c, maintenant));
    expect(valeursAuto).toEqual([reference, aujourdhui]);
  });

  test('a field without a generator starts empty', () => {
    expect(genererValeurAuto(champ(module('module1'), 'imam_officiant'), new Date(0))).toBe('');
  });
});
