// The conflict dialog: the first record of the queue that two devices changed at
// the same version, both copies side by side, and the person's choice. Shown over
// every screen while the queue holds something.
import { useEffect, useState } from 'preact/hooks';
import { Icone } from '../ui/coquille/Icone';
import type { ConflitSync } from '../ui/hote/donnees';
import { messageErreur } from '../ui/hote/hote';
import { intercepterRetour } from '../ui/coquille/interceptionRetour';
import {
  auteurConflit, enTetesConflit, lignesComparaison, sousTitreConflit, texteAppliquerAuxRestants, textesConflit as t, titreConflits,
} from './echanges';
import './echanges.css';

interface Proprietes {
  conflits: readonly ConflitSync[];
  /** Settles the first conflict; the queue then drops it. True when the record moved on again and is to be compared anew. */
  resoudre(conflit: ConflitSync, choix: 'local' | 'distant'): Promise<boolean>;
  /** Puts the queue off, writing nothing: the team screen opens it again. */
  reporter(): void;
  /** The currency amounts are written with. */
  devise?: string;
}

// On a phone-sized window only the fields that differ show at first: the one changed field
// would otherwise sit below a dozen identical rows.
const ecranEtroit = () => typeof matchMedia === 'function' && matchMedia('(max-width: 600px)').matches;

export function DialogueConflits(p: Proprietes) {
  const [occupe, setOccupe] = useState(false);
  const [erreur, setErreur] = useState('');
  const [avis, setAvis] = useState('');
  const [seulementDifferences, setSeulementDifferences] = useState(ecranEtroit);
  const [pourTous, setPourTous] = useState(false);
  const conflit = p.conflits[0];
  const restants = p.conflits.length - 1;

  useEffect(() => intercepterRetour(() => {
    if (!occupe) p.reporter();
  }), [occupe, p.reporter]);

  // One conflict, or with "apply to the others" this one and every one after it, in order; a
  // record that moved on again stops the run and is shown to be compared anew.
  async function choisir(choix: 'local' | 'distant') {
    setOccupe(true);
    setErreur('');
    setAvis('');
    const file = pourTous ? [...p.conflits] : [conflit];
    try {
      for (const suivant of file) {
        if (await p.resoudre(suivant, choix)) {
          setAvis(t.encoreModifiee);
          break;
        }
      }
    } catch (raison) {
      setErreur(messageErreur(raison));
    } finally {
      setPourTous(false);
      setOccupe(false);
    }
  }

  const [champ, local, distant] = enTetesConflit(conflit);
  const lignes = lignesComparaison(conflit, p.devise);
  const montrees = seulementDifferences ? lignes.filter((l) => l.differente) : lignes;
  return (
    <div class="zumrel-fond-dialogue">
      <div class="zumrel-carte zumrel-dialogue echanges-conflits" role="dialog" aria-modal="true" aria-label={t.nomAccessible}
        aria-busy={occupe} data-testid="modal-conflits-sync">
        <div class="echanges-conflits-entete">
          <div>
            <h2>{titreConflits(p.conflits.length)}</h2>
            <p class="echanges-conflits-fiche">
              {sousTitreConflit(conflit)}
              <span class="echanges-badge-conflit">{t.badge[conflit.source]}</span>
            </p>
          </div>
          <button type="button" class="zumrel-bouton" disabled={occupe} onClick={p.reporter}>
            <Icone nom="fermer" taille={16} /> {t.reporter}
          </button>
        </div>
        {auteurConflit(conflit) && <p class="echanges-conflit-auteur" data-testid="conflit-auteur">{auteurConflit(conflit)}</p>}
        <p>{t.explication}</p>
        {avis && <p class="zumrel-message" role="status" data-testid="conflit-encore-modifiee">{avis}</p>}
        <label class="echanges-option-conflit">
          <input type="checkbox" checked={seulementDifferences} data-testid="conflit-seulement-differences"
            onChange={(e) => setSeulementDifferences(e.currentTarget.checked)} />
          {t.seulementDifferences}
        </label>
        {montrees.length === 0 && <p class="echanges-explication" data-testid="conflit-aucune-difference">{t.aucuneDifference}</p>}
        <div class="echanges-comparaison" hidden={montrees.length === 0}>
          <table>
            <thead>
              <tr><th scope="col">{champ}</th><th scope="col">{local}</th><th scope="col">{distant}</th></tr>
            </thead>
            <tbody>
              {montrees.map((l) => (
                <tr key={l.cle} class={l.differente ? 'echanges-difference' : undefined}>
                  <th scope="row">{l.libelle}</th>
                  <td>{l.local}</td>
                  <td>{l.distant}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <p class="zumrel-error echanges-erreur" role="alert">{erreur}</p>
        {restants > 0 && (
          <label class="echanges-option-conflit">
            <input type="checkbox" checked={pourTous} disabled={occupe} data-testid="conflit-appliquer-restants"
              onChange={(e) => setPourTous(e.currentTarget.checked)} />
            {texteAppliquerAuxRestants(restants)}
          </label>
        )}
        <div class="zumrel-dialogue-actions">
          <button type="button" class="zumrel-bouton" disabled={occupe} data-testid="conflit-prendre-distant"
            onClick={() => void choisir('distant')}>
            {t.prendreDistant}
          </button>
          <button type="button" class="zumrel-bouton zumrel-bouton-principal" disabled={occupe} data-testid="conflit-garder-local"
            onClick={() => void choisir('local')}>
            {t.garderLocal}
          </button>
        </div>
      </div>
    </div>
  );
}
