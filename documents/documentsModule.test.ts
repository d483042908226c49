import { describe, expect, it } from 'vitest';
import { appliquerChampsCalcules, moduleParId } from '../core/catalogue';
import type { DefinitionModule } from '../core/catalogueTypes';
import { structureParDefaut, type Structure } from '../exchange/identite';
import type { FicheModule } from '../ui/hote/donnees';
import { ID_ENTETE, cleCellule, preferencesParDefaut, type PreferencesTableau } from '../ui/registres/tableau';
import {
  champsVierge,
  colonnesListe,
  construireDocumentModule,
  construireFicheVierge,
  exigeSommeEnLettres,
  montantSommeEnLettres,
  titreSelection,
  type EntreeDocumentModule,
} from './documentsModule';
import type { Orientation, TypeDocumentImprime } from './orientation';

const AUJOURDHUI = '01/12/2026';

const module = (id: string): DefinitionModule => {
  const m = moduleParId(id);
  if (!m) throw new Error(`module ${id} absent du catalogue`);
  return m;
};

const structure = (devise = 'FCFA'): Structure => ({ ...structureParDefaut(), nomOrganisme: 'Mosquée Al-Nour', devise });

let compteur = 0;
// A stored record: system members plus the given values, computed fields applied.
function fiche(id: string, valeurs: Record<string, string | number>, systeme: Partial<FicheModule> = {}): FicheModule {
  compteur += 1;
  return {
    ...appliquerChampsCalcules(module(id), valeurs),
    id: `f${String(compteur).padStart(3, '0')}-9a8b7c6d5e4f`,
    op_uuid: `op-${compteur}`,
    version_enregistrement: 1,
    cree_le: '2026-12-01T08:00:00Z',
    modifie_le: '2026-12-01T08:00:00Z',
    ...systeme,
  } as FicheModule;
}

function documentModule(partiel: Partial<EntreeDocumentModule> & Pick<EntreeDocumentModule, 'module' | 'type'>) {
  return construireDocumentModule({
    fiches: [],
    orientation: 'portrait',
    structure: structure(),
    preferences: preferencesParDefaut(),
    aujourdhui: AUJOURDHUI,
    ...partiel,
  });
}

// ---------------------------------------------------------------------------

describe('list report columns', () => {
  it.each<[string, Orientation, string[]]>([
    ['module1', 'portrait', ['code_priere', 'date_priere', 'nom_priere', 'imam_officiant', 'fideles_presents', 'statut']],
    ['module1', 'landscape', ['code_priere', 'date_priere', 'nom_priere', 'imam_officiant', 'fideles_presents', 'statut',
      'heure_iqama', 'muezzin_service', 'montant_verse']],
    ['module2', 'portrait', ['code_sermon', 'date_vendredi', 'khatib_predicateur', 'theme_khutbah', 'montant_verse', 'statut']],
    ['module2', 'landscape', ['code_sermon', 'date_vendredi', 'khatib_predicateur', 'theme_khutbah', 'montant_verse', 'statut',
      'langue_preche', 'fideles_estimes', 'montant_attendu']],
    ['module3', 'portrait', ['code_eleve', 'nom_complet', 'niveau_coranique', 'montant_attendu', 'reste_a_payer', 'statut']],
    ['module3', 'landscape', ['code_eleve', 'nom_complet', 'niveau_coranique', 'montant_attendu', 'reste_a_payer', 'statut',
      'date_inscription', 'parent_tuteur', 'telephone']],
    ['module4', 'portrait', ['reference_recu', 'date_collecte', 'donateur_fidele', 'nature_collecte', 'montant_verse', 'statut']],
    ['module4', 'landscape', ['reference_recu', 'date_collecte', 'donateur_fidele', 'nature_collecte', 'montant_verse', 'statut',
      'telephone', 'mode_paiement', 'montant_attendu']],
    ['module5', 'portrait', ['reference_mvt', 'date_mvt', 'type_mouvement', 'rubrique_caisse', 'montant_mvt', 'statut']],
    ['module5', 'landscape', ['reference_mvt', 'date_mvt', 'type_mouvement', 'rubrique_caisse', 'montant_mvt', 'statut',
      'designation', 'beneficiaire_tiers', 'mode_paiement']],
  ])('%s in %s prints the expected columns', (id, orientation, attendues) => {
    expect(colonnesListe(module(id), orientation).map((c) => c.cle)).toEqual(attendues);
  });

  it('skips long texts and caps the columns when the module has more list columns than the page holds', () => {
    const base = module('module1');
    const large: DefinitionModule = { ...base, colonnes: [...base.champs.map((c) => c.cle)].reverse() };
    expect(colonnesListe(large, 'portrait')).toHaveLength(6);
    // The long text first in catalogue order, so that only the rule keeps it out.
    const observations = base.champs.filter((c) => c.type === 'textarea');
    const etroit: DefinitionModule = {
      ...base,
      colonnes: ['code_priere'],
      champs: [...observations, ...base.champs.filter((c) => c.type !== 'textarea')],
    };
    const cles = colonnesListe(etroit, 'landscape').map((c) => c.cle);
    expect(cles).toEqual([
      'code_priere', 'date_priere', 'nom_priere', 'heure_iqama', 'imam_officiant', 'muezzin_service', 'fideles_presents',
      'montant_verse', 'statut',
    ]);
  });
});

describe('list report totals', () => {
  // Every amount field holds 1000, so each totalled column reads 2 000 FCFA over two rows.
  const valeursMontants = (id: string) =>
    Object.fromEntries(module(id).champs.filter((c) => c.type === 'montant').map((c) => [c.cle, 1000]));

  it.each<[string, Orientation, string[]]>([
    ['module1', 'portrait', []],
    ['module1', 'landscape', ['montant_verse']],
    ['module2', 'portrait', ['montant_verse']],
    ['module2', 'landscape', ['montant_verse', 'montant_attendu']],
    ['module3', 'portrait', ['montant_attendu', 'reste_a_payer']],
    ['module3', 'landscape', ['montant_attendu', 'reste_a_payer']],
    ['module4', 'portrait', ['montant_verse']],
    ['module4', 'landscape', ['montant_verse', 'montant_attendu']],
    ['module5', 'portrait', ['montant_mvt']],
    ['module5', 'landscape', ['montant_mvt']],
  ])('%s in %s totals %j', (id, orientation, totalisees) => {
    const m = module(id);
    // Treasury movements total by direction: both are receipts here.
    const sens: Record<string, string> = id === 'module5' ? { type_mouvement: 'Entrée' } : {};
    const fiches = [fiche(id, { ...valeursMontants(id), ...sens, montant_verse: 400 }), fiche(id, { ...valeursMontants(id), ...sens })];
    const doc = documentModule({ module: m, type: 'liste', fiches, orientation });
    if (totalisees.length === 0) {
      expect(doc.ligneTotaux).toBeUndefined();
      return;
    }
    const cles = colonnesListe(m, orientation).map((c) => c.cle);
    expect(doc.ligneTotaux?.[0]).toBe('TOTAL (2)');
    const remplies = cles.filter((_, i) => i > 0 && doc.ligneTotaux?.[i] !== '');
    expect(remplies).toEqual(totalisees);
    for (const cle of totalisees) {
      const attendu = cle === 'montant_verse' ? '1 400 FCFA' : cle === 'reste_a_payer' ? '600 FCFA' : '2 000 FCFA';
      expect(doc.ligneTotaux?.[cles.indexOf(cle)]).toBe(attendu);
    }
  });

  it('counts non-numeric amounts as 0, reads grouped text, and totals treasury movements as the net balance', () => {
    const fiches = [
      fiche('module5', { type_mouvement: 'Entrée', montant_mvt: '318 500' }),
      fiche('module5', { type_mouvement: 'Sortie', montant_mvt: 64000 }),
      fiche('module5', { type_mouvement: 'Sortie', montant_mvt: 'douze mille' }),
      fiche('module5', { type_mouvement: 'Sortie' }),
    ];
    const doc = documentModule({ module: module('module5'), type: 'liste', fiches });
    expect(doc.ligneTotaux).toEqual(['TOTAL (4)', '', '', '', '254 500 FCFA', '']);
    expect(doc.lignes.map((l) => l[4])).toEqual(['318 500 FCFA', '64 000 FCFA', '0 FCFA', '0 FCFA']);
  });

  it('shows the count in the first column even when that column is an amount', () => {
    const base = module('module5');
    const montantDabord: DefinitionModule = { ...base, colonnes: ['montant_mvt', 'reference_mvt'] };
    const fiches = [fiche('module5', { montant_mvt: 100 }), fiche('module5', { montant_mvt: 250 })];
    const doc = documentModule({ module: montantDabord, type: 'liste', fiches });
    expect(doc.ligneTotaux).toEqual(['TOTAL (2)', '']);
  });

  it('writes the totals in the organisation currency', () => {
    const fiches = [fiche('module4', { montant_verse: 64000 })];
    const doc = documentModule({ module: module('module4'), type: 'liste', fiches, structure: structure('CDF') });
    expect(doc.ligneTotaux?.[4]).toBe('64 000 CDF');
    expect(doc.entetes[4]).toBe('Montant reçu (CDF)');
  });

  it('has no totals row for an empty list', () => {
    const doc = documentModule({ module: module('module5'), type: 'liste', fiches: [] });
    expect(doc.ligneTotaux).toBeUndefined();
    expect(doc.lignes).toEqual([]);
  });
});

describe('list report content', () => {
  const priere = (code: string | undefined, extra: Partial<FicheModule> = {}) =>
    fiche(
      'module1',
      {
        ...(code === undefined ? {} : { code_priere: code }),
        date_priere: '01/12/2026',
        nom_priere: 'Fajr (Aube)',
        imam_officiant: '  Imam Abdoulaye Diallo ',
        fideles_presents: 1250,
        statut: 'Accomplie',
        montant_verse: 8500,
      },
      extra,
    );

  it('titles the whole list and a selection as the module screen names them', () => {
    const m = module('module1');
    expect(documentModule({ module: m, type: 'liste', fiches: [priere('PRI-1')] }).titre).toBe(
      'État — Organisation des 5 prières & Imams',
    );
    expect(titreSelection(m, 1)).toBe('Organisation des 5 prières & Imams — Sélection (1)');
    const selection = documentModule({ module: m, type: 'liste', fiches: [priere('PRI-1')], titre: titreSelection(m, 1) });
    expect(selection.titre).toBe('Organisation des 5 prières & Imams — Sélection (1)');
  });

  it('heads columns with short labels and fills rows with display values in the given order', () => {
    const fiches = [priere('PRI-2'), priere('PRI-1', {}), priere('PRI-3')];
    fiches[1].imam_officiant = '';
    const doc = documentModule({ module: module('module1'), type: 'liste', fiches, orientation: 'landscape' });
    expect(doc.entetes).toEqual([
      'Réf. prière', 'Date', 'Prière obligatoire / spéciale', 'Imam officiant', 'Fidèles estimés', 'Statut',
      'Heure Iqama', 'Muezzin de service', 'Sadaqa tronc du jour (FCFA)',
    ]);
    expect(doc.lignes.map((l) => l[0])).toEqual(['PRI-2', 'PRI-1', 'PRI-3']);
    expect(doc.lignes[0]).toEqual([
      'PRI-2', '01/12/2026', 'Fajr (Aube)', 'Imam Abdoulaye Diallo', '1 250', 'Accomplie', '—', '—', '8 500 FCFA',
    ]);
    expect(doc.lignes[1][3]).toBe('—');
    expect(doc.sousTitre).toBeUndefined();
    expect(doc.signable).toBe(true);
    expect(doc.dateDocument).toBe(AUJOURDHUI);
    expect(doc.orientation).toBe('landscape');
  });

  it.each<[string, (string | undefined)[], string | undefined]>([
    ['one row carries its reference', ['PRI-MNR-001'], 'PRI-MNR-001'],
    ['one row without a reference carries the first 8 characters of its id', [undefined], 'id-sans-'],
    ['one row with a blank reference carries the first 8 characters of its id', ['   '], 'id-sans-'],
    ['two rows carry none', ['PRI-MNR-001', 'PRI-MNR-002'], undefined],
  ])('%s', (_, codes, attendue) => {
    const fiches = codes.map((c) => priere(c, { id: 'id-sans-reference' }));
    expect(documentModule({ module: module('module1'), type: 'liste', fiches }).reference).toBe(attendue);
  });

  it('aligns headings and cells as the table preferences resolve them', () => {
    const a = priere('PRI-1');
    const b = priere('PRI-2');
    const preferences: PreferencesTableau = {
      densiteGlobale: 'confort',
      colonnes: { nom_priere: { h: 'center' } },
      cellules: {
        [cleCellule(ID_ENTETE, 'fideles_presents')]: { h: 'left' },
        [cleCellule(b.id, 'nom_priere')]: { h: 'right', v: 'top', pad: 'compact' },
      },
    };
    const doc = documentModule({ module: module('module1'), type: 'liste', fiches: [a, b], preferences });
    // code centred, date centred, prayer from its column, imam left, count from its heading cell, status centred
    expect(doc.alignements).toEqual(['center', 'center', 'center', 'left', 'left', 'center']);
    expect(doc.alignementsEntetes?.[4]).toEqual({ h: 'left', v: 'middle', pad: 'confort' });
    expect(doc.alignementsCellules?.[0][2]).toEqual({ h: 'center', v: 'middle', pad: 'confort' });
    expect(doc.alignementsCellules?.[0][4]).toEqual({ h: 'right', v: 'middle', pad: 'confort' });
    expect(doc.alignementsCellules?.[1][2]).toEqual({ h: 'right', v: 'top', pad: 'compact' });
    expect(doc.densiteTableau).toBe('confort');
  });
});

describe('blank paper form', () => {
  it.each<[string, Orientation, string[]]>([
    ['module1', 'portrait', ['code_priere', 'date_priere', 'nom_priere', 'heure_iqama', 'imam_officiant']],
    ['module1', 'landscape', ['code_priere', 'date_priere', 'nom_priere', 'heure_iqama', 'imam_officiant',
      'muezzin_service', 'fideles_presents', 'montant_verse']],
    ['module2', 'portrait', ['code_sermon', 'date_vendredi', 'khatib_predicateur', 'langue_preche', 'theme_khutbah']],
    ['module2', 'landscape', ['code_sermon', 'date_vendredi', 'khatib_predicateur', 'langue_preche', 'theme_khutbah',
      'fideles_estimes', 'montant_attendu', 'montant_verse']],
    ['module3', 'portrait', ['code_eleve', 'date_inscription', 'nom_complet', 'parent_tuteur', 'telephone']],
    ['module3', 'landscape', ['code_eleve', 'date_inscription', 'nom_complet', 'parent_tuteur', 'telephone',
      'oustaz_enseignant', 'niveau_coranique', 'hizb_memorises']],
    ['module4', 'portrait', ['reference_recu', 'date_collecte', 'donateur_fidele', 'telephone', 'nature_collecte']],
    ['module4', 'landscape', ['reference_recu', 'date_collecte', 'donateur_fidele', 'telephone', 'nature_collecte',
      'mode_paiement', 'montant_attendu', 'montant_verse']],
    ['module5', 'portrait', ['reference_mvt', 'date_mvt', 'type_mouvement', 'rubrique_caisse', 'designation']],
    ['module5', 'landscape', ['reference_mvt', 'date_mvt', 'type_mouvement', 'rubrique_caisse', 'designation',
      'beneficiaire_tiers', 'mode_paiement', 'montant_mvt']],
  ])('%s in %s asks for %j', (id, orientation, attendus) => {
    expect(champsVierge(module(id), orientation).map((c) => c.cle)).toEqual(attendus);
  });

  it('never asks for a computed field', () => {
    const madrasa = module('module3');
    // In the full module the cap stops before reste_a_payer; here it would come third.
    const sansLimite = { ...madrasa, champs: madrasa.champs.slice(8) };
    expect(champsVierge(sansLimite, 'landscape').map((c) => c.cle)).toEqual(['montant_attendu', 'montant_verse', 'statut', 'observations']);
  });

  it.each<[Orientation, number]>([
    ['portrait', 12],
    ['landscape', 10],
  ])('in %s has %i numbered rows with a box to tick', (orientation, n) => {
    const doc = construireFicheVierge(module('module3'), structure(), orientation, AUJOURDHUI);
    const colonnes = champsVierge(module('module3'), orientation).length + 3;
    expect(doc.lignes).toHaveLength(n);
    expect(doc.lignes.map((l) => l[0])).toEqual(Array.from({ length: n }, (_, i) => String(i + 1)));
    for (const ligne of doc.lignes) {
      expect(ligne).toHaveLength(colonnes);
      expect(ligne.slice(1, -2).every((c) => c === '')).toBe(true);
      expect(ligne.slice(-2)).toEqual(['[ ]', '']);
    }
  });

  it('heads the register with full labels between Repère and the two follow-up columns', () => {
    const doc = construireFicheVierge(module('module3'), structure(), 'landscape', AUJOURDHUI);
    expect(doc.entetes).toEqual([
      'Repère', 'Matricule élève', 'Date inscription', "Nom et prénom de l'élève", 'Parent ou tuteur légal',
      'Téléphone parent', 'Oustaz / Enseignant', 'Classe / Niveau coranique', 'Hizb mémorisés', 'Reporté', 'Réf. app',
    ]);
    expect(doc).toMatchObject({
      titre: 'Fiche de saisie vierge — École coranique (Madrasa) & Élèves',
      sousTitre: "Registre papier de terrain à reporter sans doublon dans l'application",
      dateDocument: AUJOURDHUI,
      signable: false,
      alignements: [],
      orientation: 'landscape',
    });
    expect(doc.reference).toBeUndefined();
    expect(doc.densiteTableau).toBeUndefined();
    expect(doc.alignementsCellules).toBeUndefined();
  });

  it('is what the module document of type vierge gives, whatever records are passed', () => {
    const m = module('module2');
    const viaModule = documentModule({ module: m, type: 'vierge', orientation: 'portrait', fiches: [fiche('module2', {})] });
    expect(viaModule).toEqual(construireFicheVierge(m, structure(), 'portrait', AUJOURDHUI));
  });
});

describe('journal chain in the footer', () => {
  const tete = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';

  it.each<[TypeDocumentImprime, Orientation]>([
    ['fiche', 'portrait'],
    ['liste', 'landscape'],
    ['vierge', 'portrait'],
  ])('a %s in %s carries the journal head it was built with', (type, orientation) => {
    const m = module('module4');
    const doc = documentModule({ module: m, type, orientation, fiches: [fiche('module4', {})], empreinteJournal: tete });
    expect(doc.empreinteJournal).toBe(tete);
    expect(documentModule({ module: m, type, orientation, fiches: [fiche('module4', {})] }).empreinteJournal).toBeUndefined();
  });

  it('reaches the blank form built on its own', () => {
    expect(construireFicheVierge(module('module3'), structure(), 'landscape', AUJOURDHUI, tete).empreinteJournal).toBe(tete);
  });
});

describe('record sheet', () => {
  const operation = fiche('module5', {
    reference_mvt: 'CAI-MNR-301',
    date_mvt: '27/11/2026',
    type_mouvement: 'Entrée',
    rubrique_caisse: 'Versement collectes mosquée',
    designation: 'Reversement collecte Jumu\'ah + dons travaux de la semaine et du vendredi',
    beneficiaire_tiers: '',
    mode_paiement: 'Espèces caisse',
    montant_mvt: 318500,
    statut: 'Encaissé',
  });

  it('gives one box per field in catalogue order with short labels and display values', () => {
    const doc = documentModule({ module: module('module5'), type: 'fiche', fiches: [operation] });
    expect(doc.pairesFiche?.map((p) => [p.libelle, p.valeur, p.estMontant])).toEqual([
      ['N° pièce caisse', 'CAI-MNR-301', false],
      ['Date opération', '27/11/2026', false],
      ['Sens du mouvement', 'Entrée', false],
      ['Rubrique budgétaire', 'Versement collectes mosquée', false],
      ['Libellé transparent de l\'opération', 'Reversement collecte Jumu\'ah + dons travaux de la semaine et du vendredi', false],
      ['Trésorier / Prestataire', '—', false],
      ['Mode règlement', 'Espèces caisse', false],
      ['Montant (FCFA)', '318 500 FCFA', true],
      ['Statut', 'Encaissé', false],
      ['Réf. facture / quittance', '—', false],
    ]);
    expect(doc).toMatchObject({
      titre: 'Opération caisse mosquée',
      sousTitre: "Caisse, Travaux & Dépenses d'entretien — Document officiel Portrait (A4 vertical)",
      reference: 'CAI-MNR-301',
      dateDocument: AUJOURDHUI,
      signable: true,
      entetes: [],
      lignes: [],
      orientation: 'portrait',
    });
  });

  it('shows an empty amount as zero money in the organisation currency', () => {
    const doc = documentModule({
      module: module('module4'),
      type: 'fiche',
      fiches: [fiche('module4', { reference_recu: 'DON-1' })],
      structure: structure('EUR'),
    });
    const recu = doc.pairesFiche?.find((p) => p.libelle.startsWith('Montant reçu'));
    expect(recu).toEqual({ libelle: 'Montant reçu (EUR)', valeur: '0 EUR', estMontant: true, pleineLargeur: false });
  });

  it.each<[string, string, boolean]>([
    ['a long text field, even empty', 'observations', true],
    ['a value of 49 characters', 'designation', true],
    ['a value of exactly 48 characters', 'beneficiaire_tiers', false],
    ['a short value', 'reference_mvt', false],
  ])('takes the whole width for %s', (_, cle, attendu) => {
    const f = fiche('module5', {
      reference_mvt: 'CAI-1',
      designation: 'x'.repeat(49),
      beneficiaire_tiers: 'é'.repeat(48),
    });
    const doc = documentModule({ module: module('module5'), type: 'fiche', fiches: [f] });
    const champ = module('module5').champs.findIndex((c) => c.cle === cle);
    expect(doc.pairesFiche?.[champ].pleineLargeur).toBe(attendu);
  });

  it('names the orientation in the subtitle and takes the first 8 characters of the id without a reference', () => {
    const f = fiche('module1', { code_priere: '' }, { id: '0123456789abcdef' });
    const doc = documentModule({ module: module('module1'), type: 'fiche', fiches: [f], orientation: 'landscape' });
    expect(doc.reference).toBe('01234567');
    expect(doc.sousTitre).toBe('Organisation des 5 prières & Imams — Document officiel Paysage (A4 horizontal)');
    expect(doc.orientation).toBe('landscape');
  });
});

describe('amount in words on the record sheet', () => {
  // Every amount field of the record holds 318500.
  const touteUneSomme = (id: string) =>
    fiche(id, Object.fromEntries(module(id).champs.filter((c) => c.type === 'montant').map((c) => [c.cle, 318500])));

  it.each<[string, boolean]>([
    ['module1', false],
    ['module2', false],
    ['module3', false],
    ['module4', false],
    ['module5', true],
  ])('%s states its amount in words: %s', (id, attendu) => {
    const doc = documentModule({ module: module(id), type: 'fiche', fiches: [touteUneSomme(id)] });
    expect(doc.mentionSommeEnLettres).toBe(attendu ? 'Trois cent dix-huit mille cinq cents francs CFA' : undefined);
  });

  it('has no amount box for a treasury record of 0', () => {
    const doc = documentModule({ module: module('module5'), type: 'fiche', fiches: [fiche('module5', { montant_mvt: 0 })] });
    expect(doc.mentionSommeEnLettres).toBeUndefined();
  });

  it('names the currency of the organisation', () => {
    const doc = documentModule({
      module: module('module5'),
      type: 'fiche',
      fiches: [fiche('module5', { montant_mvt: '64 000' })],
      structure: structure('CDF'),
    });
    expect(doc.mentionSommeEnLettres).toBe('Soixante-quatre mille francs congolais');
  });

  it.each<[string, string, string, boolean]>([
    ['the central object alone', 'module1', 'Prière quotidienne', false],
    ['a title holding reçu', 'module4', 'Reçu de don', true],
    ['a title holding recu without accent', 'module4', 'RECU OFFICIEL', true],
    ['a stem inside a longer word', 'module1', 'Indemnités des imams', true],
    ['encaissement', 'module3', 'Encaissement mensuel', true],
    ['règlement', 'module2', 'Règlement du khatib', true],
    ['an unrelated title', 'module4', 'Don / Collecte', false],
  ])('the stem rule reads %s', (_, id, titre, attendu) => {
    expect(exigeSommeEnLettres(module(id), titre)).toBe(attendu);
  });

  it('reads the table name too', () => {
    const m: DefinitionModule = { ...module('module1'), table: 'registre_paiements' };
    expect(exigeSommeEnLettres(m, m.objetCentral)).toBe(true);
  });

  it('prints the words when a caller title matches, even for a module that does not', () => {
    const don = fiche('module4', { montant_attendu: 250000, montant_verse: 150000 });
    const doc = documentModule({ module: module('module4'), type: 'fiche', fiches: [don], titre: 'Reçu de don' });
    expect(doc.titre).toBe('Reçu de don');
    expect(doc.mentionSommeEnLettres).toBe('Cent cinquante mille francs CFA');
  });

  it.each<[string, string, Record<string, string | number>, number | null]>([
    ['prefers montant_verse to montant_attendu though it comes later', 'module2', { montant_attendu: 200000, montant_verse: 168500 }, 168500],
    ['passes over a zero preferred field', 'module2', { montant_attendu: 150000, montant_verse: 0 }, 150000],
    ['falls back to the first amount field above 0', 'module2',
      { montant_attendu: 0, montant_verse: 0, reste_a_payer: 5000 }, 5000],
    ['reads grouped text', 'module5', { montant_mvt: '12 500' }, 12500],
    ['ignores text that is no number', 'module5', { montant_mvt: 'beaucoup' }, null],
    ['ignores negative amounts', 'module5', { montant_mvt: -300 }, null],
    ['finds nothing in an empty record', 'module5', {}, null],
  ])('the amount %s', (_, id, valeurs, attendu) => {
    const f = { ...fiche(id, {}), ...valeurs } as FicheModule;
    expect(montantSommeEnLettres(module(id), f)).toBe(attendu);
  });
});
