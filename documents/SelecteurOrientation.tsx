// The two-button orientation selector: "Orientation :", then "Portrait" and
// "Paysage", the current one pressed. It only reports the choice; remembering
// it is the caller's decision (module screens do, report viewers do not).
import { useId } from 'preact/hooks';
import {
  LIBELLE_SELECTEUR, libelleCourtOrientation, libelleOrientation, mentionRecommandee, type Orientation, type TypeDocument,
} from './orientation';
import './orientation.css';

export interface ProprietesSelecteurOrientation {
  orientation: Orientation;
  typeDocument: TypeDocument;
  /** Drops the recommendation, for tool bars and the viewer. */
  compact?: boolean;
  /** Called with the button pressed, also when it is already the current one. */
  onChange(o: Orientation): void;
  /** Id of a visible label naming what is oriented (a settings row), read before "Orientation :". */
  idLibelle?: string;
}

const choix: readonly Orientation[] = ['portrait', 'landscape'];

export function SelecteurOrientation({ orientation, typeDocument, compact = false, onChange, idLibelle }: ProprietesSelecteurOrientation) {
  const idPropre = `selecteur-orientation-${useId()}`;
  return (
    <div
      role="group"
      aria-labelledby={idLibelle ? `${idLibelle} ${idPropre}` : idPropre}
      class={`selecteur-orientation${compact ? ' selecteur-orientation-compact' : ''}`}
      data-testid={`selecteur-orientation-${typeDocument}`}
    >
      <span id={idPropre} class="selecteur-orientation-libelle">{LIBELLE_SELECTEUR}</span>
      <span class="selecteur-orientation-boutons">
        {choix.map((o) => (
          <button
            key={o}
            type="button"
            class="selecteur-orientation-bouton"
            data-testid={`orientation-${typeDocument}-${o}`}
            aria-pressed={orientation === o}
            title={libelleOrientation(o)}
            onClick={() => onChange(o)}
          >
            {libelleCourtOrientation(o)}
          </button>
        ))}
      </span>
      {!compact && <span class="selecteur-orientation-recommande">{mentionRecommandee(typeDocument)}</span>}
    </div>
  );
}
