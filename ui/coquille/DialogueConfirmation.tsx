// The question asked before an action that others feel at once (devices cut off, access
// withdrawn): what will happen, then "Annuler" or the action itself.
import { useEffect } from 'preact/hooks';
import { intercepterRetour } from './interceptionRetour';

export interface DemandeConfirmation {
  titre: string;
  texte: string;
  /** The confirming button's label: the action, in words. */
  action: string;
  onConfirmer(): void;
}

export function DialogueConfirmation({ demande, onFermer }: { demande: DemandeConfirmation; onFermer(): void }) {
  useEffect(() => intercepterRetour(onFermer), [onFermer]);
  return (
    <div class="zumrel-fond-dialogue">
      <div class="zumrel-carte zumrel-dialogue" role="alertdialog" aria-modal="true" aria-labelledby="titre-confirmation"
        aria-describedby="texte-confirmation" data-testid="dialogue-confirmation">
        <h2 id="titre-confirmation">{demande.titre}</h2>
        <p id="texte-confirmation">{demande.texte}</p>
        <div class="zumrel-dialogue-actions">
          <button type="button" class="zumrel-bouton" data-testid="annuler-confirmation" autoFocus onClick={onFermer}>Annuler</button>
          <button type="button" class="zumrel-bouton zumrel-bouton-danger" data-testid="confirmer-confirmation"
            onClick={() => {
              onFermer();
              demande.onConfirmer();
            }}>
            {demande.action}
          </button>
        </div>
      </div>
    </div>
  );
}
