// The settings card of the orientation memory: one full selector per kind of
// document, and the reset to the recommendations. The memory is read when the
// card mounts, which the settings screen does on every opening, so a choice
// made meanwhile in a module screen shows here.
import { useState } from 'preact/hooks';
import { SelecteurOrientation } from './SelecteurOrientation';
import {
  lignesCarteOrientation, lireOrientations, memoriserOrientation, retablirOrientations, textesCarteOrientation,
  type LigneCarteOrientation, type Orientation, type Orientations,
} from './orientation';
import './orientation.css';

export interface ProprietesCarteOrientation {
  /** Confirmation of a change, for the screen's message line. */
  onMessage(texte: string): void;
  // Where the card is placed as a tab panel, the screen's attributes for it.
  id?: string;
  role?: 'tabpanel' | 'region';
  'aria-labelledby'?: string;
  hidden?: boolean;
  class?: string;
}

export function CarteOrientation({ onMessage, class: classe, ...section }: ProprietesCarteOrientation) {
  const [orientations, setOrientations] = useState<Orientations>(() => lireOrientations());

  function choisir(ligne: LigneCarteOrientation, o: Orientation) {
    setOrientations(memoriserOrientation(ligne.type, o));
    onMessage(ligne.message(o));
  }

  function retablir() {
    setOrientations(retablirOrientations());
    onMessage(textesCarteOrientation.retablies);
  }

  return (
    <section {...section} class={`zumrel-carte carte-orientation${classe ? ` ${classe}` : ''}`} data-testid="carte-orientation">
      <h2>{textesCarteOrientation.titre}</h2>
      <p class="carte-orientation-texte">{textesCarteOrientation.explication}</p>
      <ul class="carte-orientation-lignes">
        {lignesCarteOrientation.map((ligne) => {
          const idLibelle = `carte-orientation-${ligne.type}`;
          return (
            <li key={ligne.type} class="carte-orientation-ligne">
              <span id={idLibelle} class="carte-orientation-libelle">{ligne.libelle}</span>
              <SelecteurOrientation
                orientation={orientations[ligne.type]}
                typeDocument={ligne.type}
                idLibelle={idLibelle}
                onChange={(o) => choisir(ligne, o)}
              />
            </li>
          );
        })}
      </ul>
      <div class="carte-orientation-actions">
        <button type="button" class="zumrel-bouton" data-testid="btn-reset-orientation" onClick={retablir}>
          {textesCarteOrientation.boutonRetablir}
        </button>
      </div>
    </section>
  );
}
