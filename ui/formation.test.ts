import { describe, expect, test } from 'vitest';
import { modules } from '../core/catalogue';
import type { DefinitionModule } from '../core/catalogueTypes';
import { messageCorrection, questionsModule } from './formation';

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
