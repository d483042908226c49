import { describe, expect, test } from 'vitest';
import { modules } from '../../core/catalogue';
import type { DefinitionModule } from '../../core/catalogueTypes';
import { structureParDefaut } from '../../exchange/identite';
import type { EmetteurTitre } from '../../documents/titreOfficiel';
import type { ResultatFormation } from '../hote/donnees';
import {
  construireCopieEvaluation, diplomeAcquis, entreeCertificat, entreeDiplome, messageCorrection, nomFichierCopie, questionsModule,
} from './formation';

describe('the five questions of a module', () => {
  test('made from module3: its object, its first required field, its first document', () => {
    const module = modules.find((m) => m.id === 'module3')!;
    const questions = questionsModule(module);
    expect(questions.map((q) => q.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
    expect(questions.map((q) => q.bonneIndex)).toEqual([0, 1, 1, 0, 1]);
    expect(questions[0].options[0]).toBe(module.objetCentral);
    expect(questions[1].options[1]).toBe(module.champs.find((c) => c.obligatoire)!.libelle);
    expect(questions[2].options[1]).toBe(module.documents[0].nom);
    expect(questions[0].enonce).toBe(`Quel objet métier principal gère le module « ${module.nom} » ?`);
  });

  test('a module without a document or a required field gets the stand-ins', () => {
    const base = modules[0];
    const sansRien: DefinitionModule = { ...base, documents: [], champs: base.champs.map((c) => ({ ...c, obligatoire: false })) };
    const questions = questionsModule(sansRien);
    expect(questions[1].options[1]).toBe(base.champs[0].libelle);
    expect(questions[2].options[1]).toBe(`Document ${base.nom} A4`);
    expect(questionsModule({ ...sansRien, champs: [] })[1].options[1]).toBe('Référence');
  });
});

test.each([
  [20, 5, 'Évaluation réussie pour « Madrasa » : 20/20 (5/5 bonnes réponses). Certificat et corrigé officiels débloqués !'],
  [16, 4, 'Évaluation réussie pour « Madrasa » : 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !'],
  [12, 3, 'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.'],
  [8, 2, 'Note obtenue : 8/20 (2/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.'],
  [0, 0, 'Note obtenue : 0/20 (0/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.'],
])('%i/20 with %i right answers', (score, bonnes, message) => {
  expect(messageCorrection('Madrasa', score, bonnes)).toBe(message);
});

describe('the subject and the answer key', () => {
  const module = modules.find((m) => m.id === 'module2')!;
  const entree = (sorte: 'sujet' | 'corrige', note: number | null = null) => construireCopieEvaluation({
    sorte, module, apprenant: 'Awa Diallo', note, structure: structureParDefaut(), orientation: 'portrait', aujourdhui: '05/12/2026',
  });

  test('the subject: instructions framed, then the questions with empty boxes', () => {
    const sujet = entree('sujet');
    expect([sujet.titre, sujet.sousTitre, sujet.reference, sujet.dateDocument, sujet.signable, sujet.entetes.length]).toEqual([
      `Sujet d'évaluation officielle — ${module.nom}`, 'ZUMREL Minaret Pro · Formation hors ligne certifiante', 'SUJ-MNR-MODULE2',
      '05/12/2026', false, 0,
    ]);
    const [consignes, ...questions] = sujet.sections!;
    expect(consignes).toEqual({
      titre: "Consignes de l'évaluation (/20)",
      paragraphes: [
        `Apprenant : Awa Diallo · Module : ${module.nom} (${module.objetCentral}).`,
        'Cochez une seule réponse par question (5 questions × 4 points = 20 points, seuil de réussite : 14/20).',
      ],
      encadre: 'simple',
    });
    expect(questions).toHaveLength(5);
    expect(questions[0]).toEqual({
      titre: `Question 1/5 — Quel objet métier principal gère le module « ${module.nom} » ?`,
      paragraphes: [],
      points: [`[ ] ${module.objetCentral}`, '[ ] Un compte cloud distant', "[ ] Un réglage d'imprimante système"],
    });
  });

  test('the answer key: the stored mark (14 when none), each question framed with its answer and explanation', () => {
    const corrige = entree('corrige', 16);
    expect([corrige.titre, corrige.reference]).toEqual([`Corrigé officiel d'évaluation — ${module.nom}`, 'CORR-MNR-MODULE2']);
    expect(corrige.sections![0].paragraphes[1]).toBe('Note validée : 16/20 (seuil officiel : 14/20 — 4 points par bonne réponse).');
    expect(entree('corrige').sections![0].paragraphes[1]).toMatch(/^Note validée : 14\/20/);
    const q3 = corrige.sections![3];
    expect(q3.encadre).toBe('juridique');
    expect(q3.paragraphes[0]).toBe(`Bonne réponse : ${module.documents[0].nom}`);
    expect(q3.points).toEqual(['[ ] Aucun document', `[X] ${module.documents[0].nom}`, '[ ] Une page web externe']);
    expect(nomFichierCopie('corrige', 'module2')).toBe('corrige-module2-mnr.pdf');
  });
});

describe('certificates and the diploma', () => {
  const emetteur: EmetteurTitre = {
    nom: 'ZUMREL', slogan: 'Slogan', contactSupport: '+242', signataireNom: 'A. N.', signataireTitre: 'Directrice', villeSignature: 'Brazzaville',
  };
  const resultat = (moduleId: string, note: number, extra: Partial<ResultatFormation> = {}): ResultatFormation => ({
    id: `Awa Diop::${moduleId}`, apprenant_id: 'Awa Diop', module_id: moduleId, etat: note >= 14 ? 'reussi' : 'en_cours', note,
    reference: `CERT-MNR-${moduleId.toUpperCase()}-0427`, ...extra,
  });
  const tous = (note: number) => Object.fromEntries(modules.map((m) => [m.id, resultat(m.id, note)]));

  test('a certificate carries the stored mark, dates and number; today and the bare number when none is stored', () => {
    const module = modules[1];
    const stocke = resultat(module.id, 16, { date_reussite: '02/11/2026', date_delivrance: '02/11/2026' });
    expect(entreeCertificat(module, stocke, 'Awa Diop', '13/12/2026', emetteur)).toMatchObject({
      sorte: 'certificat', module: module.nom, note: 16, reference: 'CERT-MNR-MODULE2-0427', dateReussite: '02/11/2026', dateDelivrance: '02/11/2026',
    });
    expect(entreeCertificat(module, undefined, 'Awa Diop', '13/12/2026', emetteur)).toMatchObject({
      reference: 'CERT-MNR-MODULE2', dateReussite: '13/12/2026', dateDelivrance: '13/12/2026',
    });
  });

  test("the diploma's number follows the clock at each opening, dated today", () => {
    expect(entreeDiplome('Awa Diop', '13/12/2026', 1_765_612_340_815, emetteur)).toMatchObject({
      sorte: 'diplome', reference: 'DIPL-MNR-0815', dateReussite: '13/12/2026', dateDelivrance: '13/12/2026',
    });
    expect(entreeDiplome('Awa Diop', '13/12/2026', 1_765_612_340_007, emetteur).reference).toBe('DIPL-MNR-0007');
  });

  test.each([
    ['every module at 14 or more', tous(14), true],
    ['four passed, one at 12', { ...tous(20), module5: resultat('module5', 12) }, false],
    ['four passed, one never tried', Object.fromEntries(modules.slice(0, 4).map((m) => [m.id, resultat(m.id, 20)])), false],
    ['nothing yet', {}, false],
  ])('diploma offered: %s', (_cas, resultats, attendu) => {
    expect(diplomeAcquis(modules, resultats)).toBe(attendu);
  });
});
