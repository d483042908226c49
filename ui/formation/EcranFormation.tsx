// The training screen ("formation"): per module, practice in training mode, a
// five-question evaluation out of 20 marked by the host, and the subject and the
// answer key as A4 documents.
import { useEffect, useState } from 'preact/hooks';
import { aujourdhui } from '../../core/dates';
import { modules } from '../../core/catalogue';
import type { DefinitionModule } from '../../core/catalogueTypes';
import { useRapportA4 } from '../../documents/OutilsDocuments';
import type { EmetteurTitre } from '../../documents/titreOfficiel';
import { VisualiseurTitreOfficiel } from '../../documents/VisualiseurTitreOfficiel';
import { application } from '../hote/application';
import type { ContexteShell } from '../coquille/contexteShell';
import { accesDonneesHote, type ResultatFormation } from '../hote/donnees';
import { emetteur, emetteurTitre } from '../hote/emetteur';
import {
  construireCopieEvaluation, diplomeAcquis, entreeCertificat, entreeDiplome, messageCorrection, messageEvaluationIncomplete,
  modulesReussis, noteDeReussite, nomFichierCopie, questionsModule, type EntreeTitre,
} from './formation';
import { messageErreur } from '../hote/hote';
import './formation.css';

type Copie = { sorte: 'sujet' | 'corrige'; module: DefinitionModule };

export function EcranFormation({ shell }: { shell: ContexteShell }) {
  const apprenant = shell.compte.nom_complet || shell.compte.identifiant;
  const [resultats, setResultats] = useState<Record<string, ResultatFormation>>({});
  const [entrainements, setEntrainements] = useState<Record<string, number>>({});
  const [message, setMessage] = useState<string | null>(null);
  const [evaluation, setEvaluation] = useState<DefinitionModule | null>(null);
  const [reponses, setReponses] = useState<(number | null)[]>([]);
  const [copie, setCopie] = useState<Copie>({ sorte: 'sujet', module: modules[0] });
  const [titre, setTitre] = useState<EntreeTitre | null>(null);

  const relire = async () => {
    const lus = await accesDonneesHote.lireResultatsFormation();
    setResultats(Object.fromEntries(lus.map((r) => [r.module_id, r])));
  };
  useEffect(() => {
    relire().catch((raison) => setMessage(messageErreur(raison)));
    void Promise.all(modules.map(async (m) => {
      const fiches = await accesDonneesHote.lireTableModule(m.table);
      return [m.id, fiches.filter((f) => f.est_formation === true).length] as const;
    })).then((comptes) => setEntrainements(Object.fromEntries(comptes)), () => undefined);
  }, []);

  const rapport = useRapportA4({
    base: `${copie.sorte}-${copie.module.id}`,
    nomFichier: nomFichierCopie(copie.sorte, copie.module.id),
    orientationInitiale: 'portrait',
    // A switch of orientation lasts while the training screen stays open.
    garderOrientation: true,
    textes: { enregistre: 'Document PDF enregistré.', ouvert: 'Document PDF ouvert.' },
    construire: (orientation) => construireCopieEvaluation({
      sorte: copie.sorte, module: copie.module, apprenant, note: resultats[copie.module.id]?.note ?? null,
      structure: shell.structure, orientation, aujourdhui: aujourdhui(new Date()),
    }),
  });
  // The viewer builds the paper at its next render, which already has this copy.
  const montrerCopie = (sorte: Copie['sorte'], module: DefinitionModule) => {
    setCopie({ sorte, module });
    rapport.ouvrir();
  };

  // The publisher's images are read before the viewer opens, so that the sheet shows them at once.
  const ouvrirTitre = (construire: (e: EmetteurTitre) => EntreeTitre) => {
    emetteurTitre().then((e) => setTitre(construire(e)), (raison) => setMessage(messageErreur(raison)));
  };
  const ouvrirCertificat = (module: DefinitionModule) =>
    ouvrirTitre((e) => entreeCertificat(module, resultats[module.id], apprenant, aujourdhui(new Date()), e));
  const ouvrirDiplome = () => ouvrirTitre((e) => entreeDiplome(apprenant, aujourdhui(new Date()), Date.now(), e));

  const commencer = (module: DefinitionModule) => {
    setEvaluation(module);
    setReponses([null, null, null, null, null]);
    scrollTo(0, 0);
  };

  async function corriger(module: DefinitionModule) {
    if (reponses.some((r) => r === null)) {
      setMessage(messageEvaluationIncomplete);
      return;
    }
    try {
      const { bonnes, score } = await accesDonneesHote.corrigerEvaluation(module.id, reponses as number[]);
      setMessage(messageCorrection(module.nom, score, bonnes));
      setEvaluation(null);
      setReponses([]);
      // The result is said at the top of the screen.
      scrollTo(0, 0);
      await relire();
    } catch (raison) {
      setMessage(messageErreur(raison));
    }
  }

  const reussis = modulesReussis(modules, resultats);

  return (
    <div class="formation-ecran" data-testid="ecran-formation">
      <section class="zumrel-carte formation-carte">
        <h2 class="formation-titre">{`Formation officielle — ${application.nom}`}</h2>
        <p data-testid="progression-formation">
          {`Apprenant : ${apprenant} · Progression : ${reussis} module(s) réussi(s) sur ${modules.length} (seuil de réussite : 14/20).`}
        </p>
        {message && (
          <div class="zumrel-message formation-message" role="status" data-testid="message-formation">
            <span>{message}</span>
            <button type="button" class="zumrel-bouton" onClick={() => setMessage(null)}>Fermer</button>
          </div>
        )}
      </section>

      {diplomeAcquis(modules, resultats) && (
        <section class="zumrel-carte formation-carte formation-diplome" data-testid="carte-diplome">
          <strong>{`Diplôme officiel ${emetteur.nom} de fin de formation acquis`}</strong>
          <p>{`Tous les ${modules.length} modules ont atteint le seuil de 14/20.`}</p>
          <div class="formation-actions">
            <button type="button" class="zumrel-bouton zumrel-bouton-principal" onClick={ouvrirDiplome}>
              {`Ouvrir le diplôme officiel ${emetteur.nom}`}
            </button>
          </div>
        </section>
      )}

      {evaluation && (
        <form class="zumrel-carte formation-carte" data-testid="formulaire-evaluation" onSubmit={(e) => {
          e.preventDefault();
          void corriger(evaluation);
        }}>
          <h3 class="formation-titre">{`Évaluation vérifiée — ${evaluation.nom} (notée sur 20)`}</h3>
          <button type="button" class="zumrel-bouton" onClick={() => montrerCopie('sujet', evaluation)}>Sujet PDF / Imprimer</button>
          {questionsModule(evaluation).map((q, i) => (
            <fieldset key={q.id} class="formation-question">
              <legend>{`Question ${i + 1}/5 — ${q.enonce}`}</legend>
              {q.options.map((option, j) => (
                <label key={option} class="formation-option">
                  <input type="radio" name={q.id} checked={reponses[i] === j}
                    onChange={() => setReponses((avant) => avant.map((r, k) => (k === i ? j : r)))} />
                  <span>{option}</span>
                </label>
              ))}
            </fieldset>
          ))}
          <div class="formation-actions">
            <button type="button" class="zumrel-bouton" onClick={() => {
              setEvaluation(null);
              setReponses([]);
            }}>Annuler</button>
            <button type="submit" class="zumrel-bouton zumrel-bouton-principal">Corriger et noter (/20)</button>
          </div>
        </form>
      )}

      {modules.map((m) => {
        const resultat = resultats[m.id];
        const note = typeof resultat?.note === 'number' ? resultat.note : null;
        const etat = note === null ? 'À commencer' : note >= noteDeReussite ? 'Réussi' : 'À reprendre';
        return (
          <section key={m.id} class="zumrel-carte formation-carte" data-testid={`carte-formation-${m.id}`}>
            <div class="formation-entete">
              <strong>{m.nom}</strong>
              <span class={`formation-badge formation-badge-${note === null ? 'neutre' : note >= noteDeReussite ? 'reussi' : 'reprendre'}`}>{etat}</span>
            </div>
            <p>
              {`Exercice guidé sur « ${m.objetCentral} » · Fiches d'entraînement créées : ${entrainements[m.id] ?? 0} · Note : ${note === null ? 'À évaluer' : `${note}/20`}`}
            </p>
            <div class="formation-actions">
              <button type="button" class="zumrel-bouton" onClick={() => shell.entrainerModule(m.id)}>S'entraîner en mode formation</button>
              <button type="button" class="zumrel-bouton zumrel-bouton-principal" onClick={() => commencer(m)}>Passer l'évaluation (/20)</button>
              <button type="button" class="zumrel-bouton" onClick={() => montrerCopie('sujet', m)}>Sujet PDF</button>
              {note !== null && note >= noteDeReussite && (
                <>
                  <button type="button" class="zumrel-bouton" onClick={() => montrerCopie('corrige', m)}>Corrigé PDF</button>
                  <button type="button" class="zumrel-bouton" onClick={() => ouvrirCertificat(m)}>Certificat officiel</button>
                </>
              )}
            </div>
          </section>
        );
      })}
      {rapport.visualiseur}
      {titre && <VisualiseurTitreOfficiel entree={titre} onFermer={() => setTitre(null)} />}
    </div>
  );
}
