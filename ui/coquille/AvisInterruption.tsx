// When the web view's process dies (a crash, or past its memory limit), the
// host loads the interface again with ?interruption=arret or
// ?interruption=memoire. The page then says what happened, once: the
// parameter leaves the address at once, so a later reload shows nothing.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { application } from '../hote/application';

type Interruption = 'arret' | 'memoire';

const causes: Record<Interruption, string> = {
  arret: `L'affichage de ${application.nom} s'est arrêté de façon inattendue et a été relancé.`,
  memoire: `L'affichage de ${application.nom} a manqué de mémoire et a été relancé.`,
};

function messageInterruption(interruption: Interruption): string {
  return `${causes[interruption]} Les données déjà enregistrées sont intactes ; une saisie en cours qui n'avait pas été enregistrée est à reprendre.`;
}

/** The interruption named by the address, removed from it (history and address bar alike). */
function prendreInterruption(): Interruption | null {
  const adresse = new URL(location.href);
  const valeur = adresse.searchParams.get('interruption');
  if (valeur === null) return null;
  adresse.searchParams.delete('interruption');
  history.replaceState(history.state, '', adresse.pathname + adresse.search + adresse.hash);
  return valeur === 'memoire' ? 'memoire' : 'arret';
}

function AvisInterruption({ interruption }: { interruption: Interruption }) {
  const [ouvert, setOuvert] = useState(true);
  if (!ouvert) return null;
  return (
    <div class="zumrel-fond-dialogue">
      <div class="zumrel-carte zumrel-dialogue" role="alertdialog" aria-modal="true" aria-labelledby="titre-interruption"
        data-testid="avis-interruption">
        <h2 id="titre-interruption">Affichage relancé</h2>
        <p>{messageInterruption(interruption)}</p>
        <div class="zumrel-dialogue-actions">
          <button type="button" class="zumrel-bouton zumrel-bouton-principal" onClick={() => setOuvert(false)}>
            Compris
          </button>
        </div>
      </div>
    </div>
  );
}

/** Shows the notice over whatever screen the interface starts on, when the address asks for it. */
export function annoncerInterruption(): void {
  const interruption = prendreInterruption();
  if (!interruption) return;
  // Also in the console, which a test build's log keeps.
  console.warn(`Affichage relancé : ${messageInterruption(interruption)}`);
  const conteneur = document.createElement('div');
  document.body.append(conteneur);
  render(<AvisInterruption interruption={interruption} />, conteneur);
}
