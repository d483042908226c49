import { describe, expect, it } from 'vitest';
import { appliquerChampsCalcules, moduleParId, modules } from '../core/catalogue';
import { structureParDefaut, type Structure } from '../exchange/identite';
import type { Compte, EntreeJournal, FicheModule } from '../ui/hote/donnees';
import {
  construireRapportEquipe,
  construireRapportJournal,
  construireRapportSynthese,
  libelleAppareil,
  texteIndicateurs,
  type EntreeRapportSynthese,
} from './rapports';

const AUJOURDHUI = '01/12/2026';
const structure = (devise = 'FCFA'): Structure => ({ ...structureParDefaut(), nomOrganisme: 'Mosquée Al-Nour', devise });

let compteur = 0;
function fiche(moduleId: string, valeurs: Record<string, string | number>, systeme: Partial<FicheModule> = {}): FicheModule {
  const m = moduleParId(moduleId);
  if (!m) throw new Error(moduleId);
  compteur += 1;
  return {
    ...appliquerChampsCalcules(m, valeurs),
    id: `r${compteur}`,
    op_uuid: `op-${compteur}`,
    version_enregistrement: 1,
    cree_le: '2026-12-01T08:00:00Z',
    modifie_le: '2026-12-01T08:00:00Z',
    ...systeme,
  } as FicheModule;
}

const exemple = { est_exemple: true };
const formation = { est_formation: true };

// module1's three samples: 8500 + 14000 + 0, two "Accomplie".
const prieresExemples = () => [
  fiche('module1', { montant_verse: 8500, statut: 'Accomplie' }, exemple),
  fiche('module1', { montant_verse: 14000, statut: 'Accomplie' }, exemple),
  fiche('module1', { montant_verse: 0, statut: 'Planifiée' }, exemple),
];

const synthese = (partiel: Partial<EntreeRapportSynthese> = {}) =>
  construireRapportSynthese({
    fichesParModule: {},
    structure: structure(),
    appareil: 'Local',
    aujourdhui: AUJOURDHUI,
    ...partiel,
  });

describe('device label of the synthesis report', () => {
  it.each<[boolean, string | null | undefined, string]>([
    [true, 'A1B2C3', 'Équipe Wi-Fi'],
    [true, null, 'Équipe Wi-Fi'],
    [false, 'A1B2C3', 'A1B2C3'],
    [false, '  A1B2C3 ', 'A1B2C3'],
    [false, '', 'Local'],
    [false, '   ', 'Local'],
    [false, null, 'Local'],
    [false, undefined, 'Local'],
  ])('collaborator %s with short id %j reads %j', (collaborateur, id, attendu) => {
    expect(libelleAppareil(collaborateur, id)).toBe(attendu);
  });
});

describe('synthesis report', () => {
  it('has one row per module in catalogue order, with a grand total', () => {
    const doc = synthese({
      fichesParModule: {
        module5: [fiche('module5', { type_mouvement: 'Entrée', montant_mvt: 318500 })],
        module1: prieresExemples(),
      },
    });
    expect(doc.entetes).toEqual(['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés']);
    expect(doc.alignements).toEqual(['left', 'left', 'right', 'left']);
    expect(doc.lignes.map((l) => l.slice(0, 3))).toEqual(modules.map((m) => [m.nom, m.objetCentral, m.id === 'module1' ? '3' : m.id === 'module5' ? '1' : '0']));
    expect(doc.ligneTotaux).toEqual(['TOTAL GÉNÉRAL', '', '4', '']);
    expect(doc.pairesFiche).toEqual([
      { libelle: 'Entreprise / Structure', valeur: 'Mosquée Al-Nour', estMontant: false, pleineLargeur: false },
      { libelle: 'Appareil', valeur: 'Local', estMontant: false, pleineLargeur: false },
      { libelle: 'Total enregistrements', valeur: '4 dossier(s)', estMontant: false, pleineLargeur: false },
    ]);
  });

  it('writes each indicator as label and value joined by a middle dot, money in the organisation currency', () => {
    const doc = synthese({ fichesParModule: { module1: prieresExemples() }, structure: structure('CDF') });
    expect(doc.lignes[0][3]).toBe('Total encaissé : 22 500 CDF · 5 Prières (Accomplie) : 2 · Total 5 prières : 3');
    // A module without records still shows its figures, at zero.
    expect(doc.lignes[4][3]).toBe(
      'Total entrées : 0 CDF · Total sorties : 0 CDF · Solde net : 0 CDF · Caisse (Validé par le comité) : 0',
    );
  });

  it('computes over examples only while every record is an example, and counts them all the same', () => {
    const avecReelle = [...prieresExemples(), fiche('module1', { montant_verse: 1000, statut: 'Planifiée' })];
    const doc = synthese({ fichesParModule: { module1: avecReelle } });
    expect(doc.lignes[0][2]).toBe('4');
    expect(doc.lignes[0][3]).toBe('Total encaissé : 1 000 FCFA · 5 Prières (Accomplie) : 0 · Total 5 prières : 1');
  });

  it('leaves training records out of the counts and the figures', () => {
    const doc = synthese({
      fichesParModule: {
        module1: [
          fiche('module1', { montant_verse: 2500, statut: 'Accomplie' }),
          fiche('module1', { montant_verse: 90000, statut: 'Accomplie' }, formation),
          // A training record does not make the real one "all examples".
          fiche('module1', { montant_verse: 70000, statut: 'Accomplie' }, { ...formation, est_exemple: false }),
        ],
      },
    });
    expect(doc.lignes[0][2]).toBe('1');
    expect(doc.lignes[0][3]).toBe('Total encaissé : 2 500 FCFA · 5 Prières (Accomplie) : 1 · Total 5 prières : 1');
    expect(doc.ligneTotaux?.[2]).toBe('1');
    expect(doc.pairesFiche?.[2].valeur).toBe('1 dossier(s)');
  });

  it('prints "—" for a module that declares no indicator', () => {
    const m1 = moduleParId('module1');
    if (!m1) throw new Error('module1');
    expect(texteIndicateurs({ ...m1, indicateurs: [] }, prieresExemples(), 'FCFA')).toBe('—');
  });

  it('is titled for the organisation, names the application and opens in portrait', () => {
    const doc = synthese({ appareil: 'Équipe Wi-Fi' });
    expect(doc).toMatchObject({
      titre: 'Rapport de synthèse — Mosquée Al-Nour',
      sousTitre: 'ZUMREL Minaret Pro (v2.1.0)',
      reference: 'SYN-MNR',
      dateDocument: AUJOURDHUI,
      signable: true,
      orientation: 'portrait',
    });
    expect(doc.pairesFiche?.[1].valeur).toBe('Équipe Wi-Fi');
    expect(synthese({ orientation: 'landscape' }).orientation).toBe('landscape');
  });
});

describe('audit journal report', () => {
  const entree = (n: number, horodatage: string): EntreeJournal => ({
    id: `j${n}`,
    horodatage,
    utilisateur: 'admin',
    action: 'ENREGISTREMENT',
    cible: `caisse_mosquee/CAI-MNR-30${n}`,
    details: '',
    hash_precedent: '0'.repeat(64),
    hash_courant: `${n}f3a9c2e7b1d04856a9e3c7f1b2d4e6a8c0b9d7f5e3a1c9b7d5f3e1a0c8b6d4e${n}`.slice(0, 64),
  });
  const entrees = [entree(2, '2026-12-01T08:15:02.417Z'), entree(1, '2026-11-30T23:59:59Z')];

  it('lists each entry with its UTC time, user, action, target and the first 16 characters of its hash', () => {
    const doc = construireRapportJournal({ entrees, structure: structure(), aujourdhui: AUJOURDHUI });
    expect(doc.entetes).toEqual(['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte SHA-256']);
    expect(doc.alignements).toEqual(['left', 'left', 'left', 'left', 'left']);
    expect(doc.lignes).toEqual([
      ['2026-12-01 08:15:02', 'admin', 'ENREGISTREMENT', 'caisse_mosquee/CAI-MNR-302', '2f3a9c2e7b1d0485'],
      ['2026-11-30 23:59:59', 'admin', 'ENREGISTREMENT', 'caisse_mosquee/CAI-MNR-301', '1f3a9c2e7b1d0485'],
    ]);
    expect(doc.lignes.every((l) => /^[0-9a-f]{16}$/.test(l[4]))).toBe(true);
    expect(doc).toMatchObject({
      titre: "Journal d'audit chaîné SHA-256",
      reference: 'AUD-MNR',
      dateDocument: AUJOURDHUI,
      signable: true,
      orientation: 'landscape',
    });
    expect(doc.ligneTotaux).toBeUndefined();
  });

  it('anchors its footer to the newest listed entry, and to nothing without entries', () => {
    expect(construireRapportJournal({ entrees, structure: structure(), aujourdhui: AUJOURDHUI }).empreinteJournal).toBe(
      entrees[0].hash_courant,
    );
    expect(construireRapportJournal({ entrees: [], structure: structure(), aujourdhui: AUJOURDHUI }).empreinteJournal).toBeUndefined();
  });

  it.each<[string, string | null | undefined, number, string]>([
    ['the last chain check', 'Chaîne SHA-256 intacte (112 entrées).', 2, 'Chaîne SHA-256 intacte (112 entrées).'],
    ['an anomaly', "Anomalie détectée à l'index 7.", 2, "Anomalie détectée à l'index 7."],
    ['the number of entries without a check', null, 2, '2 opération(s) horodatées et scellées'],
    ['the number of entries when the message is blank', '  ', 1, '1 opération(s) horodatées et scellées'],
    ['zero entries', undefined, 0, '0 opération(s) horodatées et scellées'],
  ])('is subtitled with %s', (_, message, n, attendu) => {
    const doc = construireRapportJournal({
      entrees: entrees.slice(0, n),
      messageVerification: message,
      structure: structure(),
      aujourdhui: AUJOURDHUI,
    });
    expect(doc.sousTitre).toBe(attendu);
  });
});

describe("team's access report", () => {
  const compte = (identifiant: string, role: string, actif: boolean, premier_acces?: boolean): Compte => ({
    id: `c-${identifiant}`, identifiant, nom_affiche: identifiant, nom_complet: `Nom ${identifiant}`, role, actif,
    premier_acces, cree_le: '2026-12-01T08:00:00.000Z',
  });
  const comptes = [
    compte('proprietaire', 'proprietaire', true), compte('amina', 'operateur', true, true),
    compte('moussa', 'gestionnaire', false, false), compte('awa', 'lecteur', true, false),
  ];

  it('lists every account with its role, first access and status, and names the server while it shares', () => {
    const rapport = construireRapportEquipe({ comptes, urlBase: 'http://192.168.1.23:47820', structure: structure(), aujourdhui: AUJOURDHUI });
    expect(rapport.lignes).toEqual([
      ['proprietaire', 'Nom proprietaire', 'Propriétaire', '—', 'Actif'],
      ['amina', 'Nom amina', 'Opérateur', 'À personnaliser', 'Actif'],
      ['moussa', 'Nom moussa', 'Gestionnaire', 'Personnalisé', 'Révoqué'],
      ['awa', 'Nom awa', 'Lecteur', 'Personnalisé', 'Actif'],
    ]);
    expect(rapport).toMatchObject({
      titre: "État des accès d'équipe & partage Wi-Fi local", sousTitre: 'Serveur Wi-Fi actif : http://192.168.1.23:47820',
      reference: 'EQP-MNR', dateDocument: AUJOURDHUI, signable: true, orientation: 'portrait',
      entetes: ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'],
      alignements: ['left', 'left', 'center', 'center', 'center'],
    });
    expect(construireRapportEquipe({ comptes, urlBase: '', structure: structure(), aujourdhui: AUJOURDHUI }).sousTitre)
      .toBe('Serveur Wi-Fi local arrêté');
  });
});
