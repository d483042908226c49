// The training's rules in the page: the five questions of a module, made from
// its catalogue definition, and the sentence that follows a marking. The host
// marks and keeps the results (the `formation` table).
import type { DefinitionModule } from '../../core/catalogueTypes';
import type { OptionsDocument, SectionDocument, StructureDocument } from '../../documents/modele';
import type { Orientation } from '../../documents/orientation';
import { noteDeReussite, type EmetteurTitre, type EntreeTitreOfficiel } from '../../documents/titreOfficiel';
import { application } from '../hote/application';
import type { ResultatFormation } from '../hote/donnees';

export { noteDeReussite };

export interface QuestionEvaluation {
  id: string;
  enonce: string;
  options: [string, string, string];
  bonneIndex: number;
  explication: string;
}

export const messageEvaluationIncomplete = 'Répondez à l\'ensemble des 5 questions avant de valider votre évaluation.';

/** The five questions of a module, always in this order and with their options in this order. */
export function questionsModule(module: DefinitionModule): QuestionEvaluation[] {
  const { nom, objetCentral: objet } = module;
  const champ = (module.champs.find((c) => c.obligatoire) ?? module.champs[0])?.libelle ?? 'Référence';
  const document = module.documents[0]?.nom ?? `Document ${nom} A4`;
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${nom} » ?`,
      options: [objet, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonneIndex: 0,
      explication: `Le module « ${nom} » est dédié à la gestion complète de « ${objet} » sur votre appareil.`,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${nom} » ?`,
      options: ['Clé API distante', champ, 'Mot de passe serveur'],
      bonneIndex: 1,
      explication: `Le champ « ${champ} » fait partie des informations métier saisies dans ce module.`,
    },
    {
      id: 'q3',
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', document, 'Une page web externe'],
      bonneIndex: 1,
      explication: `Chaque fiche ou liste permet d'éditer, d'imprimer et d'enregistrer en PDF A4 « ${document} ».`,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonneIndex: 0,
      explication: "Le mode formation isole strictement vos essais afin de ne jamais mélanger l'entraînement et vos vraies opérations.",
    },
    {
      id: 'q5',
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure de courant ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonneIndex: 1,
      explication: 'La Fiche vierge papier permet de noter les opérations sur le terrain puis de les reporter proprement sans doublon.',
    },
  ];
}

/** What follows a marking: this attempt's own score decides, not the best one kept. */
export function messageCorrection(nomModule: string, score: number, bonnes: number): string {
  return score >= noteDeReussite
    ? `Évaluation réussie pour « ${nomModule} » : ${score}/20 (${bonnes}/5 bonnes réponses). Certificat et corrigé officiels débloqués !`
    : `Note obtenue : ${score}/20 (${bonnes}/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.`;
}

export interface EntreeCopieEvaluation {
  sorte: 'sujet' | 'corrige';
  module: DefinitionModule;
  apprenant: string;
  /** The stored mark; the answer key reads 14 when there is none. */
  note: number | null;
  structure: StructureDocument;
  orientation: Orientation;
  /** JJ/MM/AAAA */
  aujourdhui: string;
}

/** The subject of a module's evaluation, or its answer key, as an A4 document. */
export function construireCopieEvaluation(e: EntreeCopieEvaluation): OptionsDocument {
  const { module } = e;
  const corrige = e.sorte === 'corrige';
  const questions = questionsModule(module);
  const premiere: SectionDocument = corrige
    ? {
      titre: 'Rappel pédagogique & barème (/20)',
      paragraphes: [
        `Apprenant : ${e.apprenant} · Module évalué : ${module.nom} (${module.objetCentral}).`,
        `Note validée : ${e.note ?? noteDeReussite}/20 (seuil officiel : 14/20 — 4 points par bonne réponse).`,
      ],
      encadre: 'simple',
    }
    : {
      titre: "Consignes de l'évaluation (/20)",
      paragraphes: [
        `Apprenant : ${e.apprenant} · Module : ${module.nom} (${module.objetCentral}).`,
        'Cochez une seule réponse par question (5 questions × 4 points = 20 points, seuil de réussite : 14/20).',
      ],
      encadre: 'simple',
    };
  const sectionsQuestions = questions.map((q, i): SectionDocument => (corrige
    ? {
      titre: `Question ${i + 1}/5 — ${q.enonce}`,
      paragraphes: [`Bonne réponse : ${q.options[q.bonneIndex]}`, `Explication : ${q.explication}`],
      points: q.options.map((o, j) => `${j === q.bonneIndex ? '[X]' : '[ ]'} ${o}`),
      encadre: 'juridique',
    }
    : { titre: `Question ${i + 1}/5 — ${q.enonce}`, paragraphes: [], points: q.options.map((o) => `[ ] ${o}`) }));
  const idModule = module.id.toUpperCase();
  return {
    titre: corrige ? `Corrigé officiel d'évaluation — ${module.nom}` : `Sujet d'évaluation officielle — ${module.nom}`,
    sousTitre: `${application.nom} · Formation hors ligne certifiante`,
    reference: corrige ? `CORR-MNR-${idModule}` : `SUJ-MNR-${idModule}`,
    dateDocument: e.aujourdhui,
    structure: e.structure,
    entetes: [],
    lignes: [],
    alignements: [],
    sections: [premiere, ...sectionsQuestions],
    signable: false,
    orientation: e.orientation,
  };
}

/** "sujet-module2-mnr.pdf", "corrige-module2-mnr.pdf". */
export function nomFichierCopie(sorte: 'sujet' | 'corrige', moduleId: string): string {
  return `${sorte}-${moduleId}-mnr.pdf`;
}

// ---- Certificates and the diploma ----------------------------------------------------------

export type EntreeTitre = Omit<EntreeTitreOfficiel, 'orientation'>;

/** A number's last four digits, always four: 1765612340007 gives "0007". */
const quatreDerniersChiffres = (instantMs: number): string => String(instantMs % 10000).padStart(4, '0');

const identiteLogiciel = { application: application.nom, version: application.version };

/** A passed module's certificate: its stored mark, dates and number (today and "CERT-MNR-<MODULE>" when absent). */
export function entreeCertificat(
  module: DefinitionModule, resultat: ResultatFormation | undefined, apprenant: string, aujourdhui: string, emetteur: EmetteurTitre,
): EntreeTitre {
  return {
    sorte: 'certificat',
    apprenant,
    module: module.nom,
    note: typeof resultat?.note === 'number' ? resultat.note : 0,
    reference: resultat?.reference || `CERT-MNR-${module.id.toUpperCase()}`,
    dateReussite: resultat?.date_reussite || aujourdhui,
    dateDelivrance: resultat?.date_delivrance || aujourdhui,
    ...identiteLogiciel,
    emetteur,
  };
}

/** The diploma is issued at each opening: today's dates and a new number, nothing stored. */
export function entreeDiplome(apprenant: string, aujourdhui: string, instantMs: number, emetteur: EmetteurTitre): EntreeTitre {
  return {
    sorte: 'diplome',
    apprenant,
    reference: `DIPL-MNR-${quatreDerniersChiffres(instantMs)}`,
    dateReussite: aujourdhui,
    dateDelivrance: aujourdhui,
    ...identiteLogiciel,
    emetteur,
  };
}

/** Modules whose best mark reaches the pass mark. */
export const modulesReussis = (liste: readonly DefinitionModule[], resultats: Readonly<Record<string, ResultatFormation | undefined>>): number =>
  liste.filter((m) => {
    const note = resultats[m.id]?.note;
    return typeof note === 'number' && note >= noteDeReussite;
  }).length;

/** The diploma is there exactly while every module is passed. */
export const diplomeAcquis = (liste: readonly DefinitionModule[], resultats: Readonly<Record<string, ResultatFormation | undefined>>): boolean =>
  liste.length > 0 && modulesReussis(liste, resultats) === liste.length;

// ---- Marking where no host is there (a collaborator's phone) -----------------------------

export interface Correction {
  bonnes: number;
  score: number;
  resultat: ResultatFormation;
}

/**
 * The marking the owner's device does in its database, for a device that keeps
 * its results itself: 4 points an answer, the best mark kept, the number fixed at
 * the first attempt and the dates at the first pass. Throws on fewer than five answers.
 */
export function corrigerResultat(
  module: DefinitionModule, reponses: readonly unknown[], avant: ResultatFormation | undefined, apprenant: string,
  aujourdhui: string, instantMs: number,
): Correction {
  const questions = questionsModule(module);
  const valides = reponses.length === questions.length && reponses.every((r) => r === 0 || r === 1 || r === 2);
  if (!valides) throw new Error(messageEvaluationIncomplete);
  const bonnes = questions.filter((q, i) => reponses[i] === q.bonneIndex).length;
  const score = 4 * bonnes;
  const note = Math.max(typeof avant?.note === 'number' ? avant.note : 0, score);
  const reussi = note >= noteDeReussite;
  const resultat: ResultatFormation = {
    id: `${apprenant}::${module.id}`,
    apprenant_id: apprenant,
    module_id: module.id,
    etat: reussi ? 'reussi' : 'en_cours',
    note,
    reference: avant?.reference || `CERT-MNR-${module.id.toUpperCase()}-${quatreDerniersChiffres(instantMs)}`,
  };
  const dateReussite = avant?.date_reussite || (reussi ? aujourdhui : undefined);
  const dateDelivrance = avant?.date_delivrance || (reussi ? aujourdhui : undefined);
  if (dateReussite) resultat.date_reussite = dateReussite;
  if (dateDelivrance) resultat.date_delivrance = dateDelivrance;
  return { bonnes, score, resultat };
}
