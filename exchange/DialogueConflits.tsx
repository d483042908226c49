// The conflict dialog: the first record of the queue that two devices changed at
// the same version, both copies side by side, and the person's choice. Shown over
// every screen while the queue holds something.
import { useEffect, useState } from 'preact/hooks';
import { Icone } from '../ui/coquille/Icone';
import type { ConflitSync } from '../ui/hote/donnees';
import { messageErreur } from '../ui/hote/hote';
import { intercepterRetour } from '../ui/coquille/interceptionRetour';
import { auteurConflit, enTetesConflit, lignesComparaison, sousTitreConflit, textesConflit as t, titreConflits } from './echanges';
import './echanges.css';

interface Proprietes {
  conflits: readonly ConflitSync[];
  /** Settles the first conflict; the queue then drops it. True when the record moved on again and is to be compared anew. */
  resoudre(conflit: ConflitSync, choix: 'local' | 'distant'): Promise<boolean>;
  /** Empties the whole queue, writing nothing. */
  reporter(): void;
}

export function DialogueConflits(p: Proprietes) {
  const [occupe, setOccupe] = useState(false);
  const [erreur, setErreur] = useState('');
  const [avis, setAvis] = useState('');
  const conflit = p.conflits[0];

  useEffect(() => intercepterRetour(() => {
    if (!occupe) p.reporter();
  }), [occupe, p.reporter]);

  async function choisir(choix: 'local' | 'distant') {
    setOccupe(true);
    setErreur('');
    setAvis('');
    try {
      if (await p.resoudre(conflit, choix)) setAvis(t.encoreModifiee);
    } catch (raison) {
      setErreur(messageErreur(raison));
    } finally {
      setOccupe(false);
    }
  }

  const [champ, local, distant] = enTetesConflit(conflit);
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
        <div class="echanges-comparaison">
          <table>
            <thead>
              <tr><th scope="col">{champ}</th><th scope="col">{local}</th><th scope="col">{distant}</th></tr>
            </thead>
            <tbody>
              {lignesComparaison(conflit).map((l) => (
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
