import { describe, expect, test } from 'vitest';
import { modules } from '../../core/catalogue';
import type { DefinitionModule } from '../../core/catalogueTypes';
import { structureParDefaut } from '../../exchange/identite';
import { champsOngletModule, construireGuideAide, contenuOngletModule, nomFichierGuide, sectionGuideModule } from './aide';

const module = (id: string) => modules.find((m) => m.id === id)!;

describe('the user guide', () => {
  const guide = construireGuideAide({ modules, structure: structureParDefaut(), orientation: 'landscape', aujourdhui: '05/12/2026' });

  test('the five-module catalogue gives the 4 framed general sections, then one unframed section per module', () => {
    expect(guide.sections!.map((s) => [s.titre, s.encadre])).toEqual([
      ['1. Travail 100 % hors ligne et données sur votre appareil', 'simple'],
      ['2. Mises à jour ponctuelles sans perte de données', 'simple'],
      ['3. Sauvegardes chiffrées et verrouillage par code PIN', 'simple'],
      ['4. Équipe & Wi-Fi local', 'simple'],
      ['Module : Organisation des 5 prières & Imams (Prière quotidienne)', undefined],
      ["Module : Sermons du vendredi (Jumu'ah) & Prêches (Sermon du vendredi)", undefined],
      ['Module : École coranique (Madrasa) & Élèves (Élève Madrasa)', undefined],
      ['Module : Collectes, Zakat, Sadaqa & Dons (Don / Collecte)', undefined],
      ["Module : Caisse, Travaux & Dépenses d'entretien (Opération caisse mosquée)", undefined],
    ]);
  });

  test('its header: titles, reference, date, no table, not signable, the orientation asked for', () => {
    const { sections, structure, ...entete } = guide;
    expect(entete).toEqual({
      titre: "Guide d'utilisation hors ligne — ZUMREL Minaret Pro",
      sousTitre: 'Manuel pratique pas-à-pas · Version 2.1.0',
      reference: 'AIDE-MNR',
      dateDocument: '05/12/2026',
      entetes: [],
      lignes: [],
      alignements: [],
      signable: false,
      orientation: 'landscape',
    });
    expect(structure).toEqual(structureParDefaut());
    expect(nomFichierGuide).toBe('Guide-Aide-mnr.pdf');
  });

  test("a module's section names its first document and its first six fields", () => {
    expect(sectionGuideModule(module('module3')).paragraphes).toEqual([
      "Document officiel associé : Bulletin individuel de mémorisation et d'assiduité Madrasa A4.",
      "Champs principaux : Matricule élève, Date inscription, Nom et prénom de l'élève, Parent ou tuteur légal, Téléphone parent, Oustaz / Enseignant.",
    ]);
  });
});

describe("a module's tab", () => {
  test('module4 lists every required field in catalogue order, and not the optional telephone', () => {
    const m = module('module4');
    const obligatoires = [
      'N° reçu', 'Date remise', 'Nom du donateur (ou Fidèle anonyme)', 'Nature de la contribution', 'Mode de versement',
      'Engagement / Prévu', 'Montant reçu', 'Statut reçu',
    ].join(', ');
    expect(contenuOngletModule(m).etapes[1]).toEqual(['Renseignez les champs obligatoires : ', { gras: obligatoires }, '.']);
    expect(obligatoires).not.toContain(m.champs.find((c) => c.cle === 'telephone')!.libelle);
    expect(contenuOngletModule(m).objet).toEqual([
      'Objet géré : ', { gras: 'Don / Collecte' }, ' · Document associé : ', { gras: 'Reçu officiel nominatif de don, Zakat ou Sadaqa A4' }, '.',
    ]);
  });

  test('with no required field, the first four fields are listed', () => {
    const base = module('module2');
    const sansObligatoire: DefinitionModule = { ...base, champs: base.champs.map((c) => ({ ...c, obligatoire: false })) };
    expect(champsOngletModule(sansObligatoire)).toBe(
      "Réf. Jumu'ah, Date du vendredi, Imam Khatib (Prédicateur), Langues du prêche",
    );
  });
});

test('a module that declares no document: "Document A4" on its tab, "Pièce A4" in the guide', () => {
  const sansDocument: DefinitionModule = { ...module('module5'), documents: [] };
  expect(contenuOngletModule(sansDocument).objet[3]).toEqual({ gras: 'Document A4' });
  expect(sectionGuideModule(sansDocument).paragraphes[0]).toBe('Document officiel associé : Pièce A4.');
});
