// The date entry of the record form: a masked "JJ/MM/AAAA" box checked as it
// is typed and in full when it is left, a part of the date selected by a
// double click or a double tap, and a calendar (with the system's own date
// picker behind it). The calendar can be closed from outside through
// `refFermeture`, for the shell's "go back".
import type { TargetedEvent, TargetedMouseEvent, TargetedPointerEvent } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { aujourdhui, convertirDateIso } from '../../core/dates';
import {
  JOURS_SEMAINE, MOIS_CALENDRIER, anneesCalendrier, apresSaisieDate, decalerDecennie, estDoubleTape, grilleMois,
  isoPourSelecteur, jourEnSurbrillance, messageDateChoisie, messageSortieDate, partieDate, positionCalendrier,
  texteDate, type MoisAffiche,
} from './calendrier';
import { Icone } from '../coquille/Icone';
import './champDate.css';

export const INFOBULLE_CALENDRIER = 'Choisir dans le calendrier (sélection directe année / décennie)';

export interface ProprietesChampDate {
  /** The field key: names the test ids (champ-, erreur-, bouton-calendrier-, calendrier-). */
  cle: string;
  /** Id of the text box, for the label that names it. */
  id: string;
  /** The field's label as shown: the calendar is titled after it. */
  libelle: string;
  obligatoire: boolean;
  valeur: string;
  onChange(valeur: string): void;
  /** The form's save error, shown while the box has no message of its own. */
  erreur?: string;
  /** Hint line under the box; left out when absent. */
  aide?: string;
  refFermeture?: { current: (() => boolean) | null };
  maintenant?: () => Date;
}

const ANNEES = anneesCalendrier();

export function ChampDate(p: ProprietesChampDate) {
  const maintenant = p.maintenant ?? (() => new Date());
  const [message, setMessage] = useState('');
  const [affiche, setAffiche] = useState<MoisAffiche | null>(null);
  const racine = useRef<HTMLDivElement>(null);
  const systeme = useRef<HTMLInputElement>(null);
  const tactile = useRef(false);
  const derniereTape = useRef<number | null>(null);
  const ouvert = useRef(false);
  ouvert.current = affiche !== null;

  const fermer = () => setAffiche(null);

  useEffect(() => {
    const ref = p.refFermeture;
    if (!ref) return undefined;
    const fermerSiOuvert = () => {
      if (!ouvert.current) return false;
      setAffiche(null);
      return true;
    };
    ref.current = fermerSiOuvert;
    return () => {
      if (ref.current === fermerSiOuvert) ref.current = null;
    };
  }, [p.refFermeture]);

  // Escape and a press anywhere outside the field close an open calendar.
  useEffect(() => {
    if (!affiche) return undefined;
    const surTouche = (e: KeyboardEvent) => {
      if (e.key === 'Escape') fermer();
    };
    const surPression = (e: Event) => {
      if (!racine.current?.contains(e.target as Node)) fermer();
    };
    document.addEventListener('keydown', surTouche);
    document.addEventListener('pointerdown', surPression, true);
    return () => {
      document.removeEventListener('keydown', surTouche);
      document.removeEventListener('pointerdown', surPression, true);
    };
  }, [affiche !== null]);

  const saisir = (e: TargetedEvent<HTMLInputElement>) => {
    const resultat = apresSaisieDate(e.currentTarget.value, p.obligatoire);
    // Set the box at once: a refused character leaves the value unchanged,
    // which alone would not redraw the box.
    e.currentTarget.value = resultat.valeur;
    setMessage(resultat.message);
    p.onChange(resultat.valeur);
  };

  const choisir = (valeur: string) => {
    p.onChange(valeur);
    setMessage(messageDateChoisie(valeur));
    fermer();
  };

  const selectionnerPartie = (saisie: HTMLInputElement) => {
    const { debut, fin } = partieDate(saisie.selectionStart ?? 0);
    saisie.setSelectionRange(debut, fin);
  };

  // The second press of a double click would select a "word" first; keep the
  // caret where the first press put it, so the part under it is chosen.
  const surAppui = (e: TargetedMouseEvent<HTMLInputElement>) => {
    if (e.detail > 1) e.preventDefault();
  };

  const surClic = (e: TargetedMouseEvent<HTMLInputElement>) => {
    if (!tactile.current) return;
    const instant = Date.now();
    if (estDoubleTape(derniereTape.current, instant)) {
      derniereTape.current = null;
      selectionnerPartie(e.currentTarget);
    } else {
      derniereTape.current = instant;
    }
  };

  const basculer = () => {
    setAffiche((avant) => (avant ? null : positionCalendrier(p.valeur, maintenant())));
  };

  const ouvrirSysteme = () => {
    const selecteur = systeme.current;
    if (!selecteur) return;
    try {
      if (typeof selecteur.showPicker === 'function') {
        selecteur.showPicker();
        return;
      }
    } catch {
      // showPicker refuses without a user gesture or in some engines: the
      // input's own activation below opens the picker there.
    }
    selecteur.focus();
    selecteur.click();
  };

  const depuisSysteme = (e: TargetedEvent<HTMLInputElement>) => {
    const valeur = convertirDateIso(e.currentTarget.value);
    if (valeur !== '') choisir(valeur);
  };

  const texteMessage = message || p.erreur || '';
  const idMessage = `${p.id}-message`;
  const titre = `Calendrier ${p.libelle}`;
  const surbrillance = affiche ? jourEnSurbrillance(p.valeur, affiche) : null;

  return (
    <div class="zumrel-champ-date" ref={racine}>
      <div class="zumrel-champ-date-ligne">
        <input
          id={p.id}
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          value={p.valeur}
          aria-invalid={texteMessage !== '' ? true : undefined}
          aria-describedby={texteMessage !== '' ? idMessage : undefined}
          data-testid={`champ-${p.cle}`}
          onInput={saisir}
          onBlur={(e) => setMessage(messageSortieDate(e.currentTarget.value, p.obligatoire))}
          onPointerDown={(e: TargetedPointerEvent<HTMLInputElement>) => {
            tactile.current = e.pointerType !== 'mouse';
          }}
          onMouseDown={surAppui}
          onDblClick={(e) => selectionnerPartie(e.currentTarget)}
          onClick={surClic}
        />
        <span class="zumrel-champ-date-cadre-bouton">
          <button
            type="button"
            class="zumrel-champ-date-bouton"
            title={INFOBULLE_CALENDRIER}
            aria-label={INFOBULLE_CALENDRIER}
            aria-expanded={affiche !== null}
            data-testid={`bouton-calendrier-${p.cle}`}
            onClick={basculer}
          >
            <Icone nom="calendrier" taille={18} />
          </button>
          <input
            ref={systeme}
            type="date"
            class="zumrel-champ-date-systeme"
            tabIndex={-1}
            aria-hidden="true"
            min="1900-01-01"
            max="2100-12-31"
            value={isoPourSelecteur(p.valeur)}
            data-testid={`selecteur-systeme-${p.cle}`}
            onChange={depuisSysteme}
          />
        </span>
      </div>

      {affiche && (
        <div class="zumrel-calendrier" role="dialog" aria-label={titre} data-testid={`calendrier-${p.cle}`}>
          <div class="zumrel-calendrier-titre">{titre}</div>
          <div class="zumrel-calendrier-haut">
            <button
              type="button"
              class="zumrel-calendrier-decennie"
              title="Reculer de 10 ans"
              onClick={() => setAffiche({ ...affiche, annee: decalerDecennie(affiche.annee, -1) })}
            >
              -10a
            </button>
            <select
              aria-label="Mois"
              value={String(affiche.mois)}
              onChange={(e) => setAffiche({ ...affiche, mois: Number(e.currentTarget.value) })}
            >
              {MOIS_CALENDRIER.map((nom, i) => (
                <option key={nom} value={String(i + 1)}>
                  {nom}
                </option>
              ))}
            </select>
            <select
              aria-label="Année"
              value={String(affiche.annee)}
              onChange={(e) => setAffiche({ ...affiche, annee: Number(e.currentTarget.value) })}
            >
              {ANNEES.map((annee) => (
                <option key={annee} value={String(annee)}>
                  {annee}
                </option>
              ))}
            </select>
            <button
              type="button"
              class="zumrel-calendrier-decennie"
              title="Avancer de 10 ans"
              onClick={() => setAffiche({ ...affiche, annee: decalerDecennie(affiche.annee, 1) })}
            >
              +10a
            </button>
          </div>
          <div class="zumrel-calendrier-grille">
            {JOURS_SEMAINE.map((jour) => (
              <span key={jour} class="zumrel-calendrier-jour-semaine">
                {jour}
              </span>
            ))}
            {grilleMois(affiche.annee, affiche.mois).map((jour, i) =>
              jour === null ? (
                <span key={`blanc-${i}`} class="zumrel-calendrier-blanc" />
              ) : (
                <button
                  key={jour}
                  type="button"
                  class={`zumrel-calendrier-jour${jour === surbrillance ? ' zumrel-calendrier-jour-choisi' : ''}`}
                  aria-pressed={jour === surbrillance}
                  title={texteDate(affiche.annee, affiche.mois, jour)}
                  onClick={() => choisir(texteDate(affiche.annee, affiche.mois, jour))}
                >
                  {jour}
                </button>
              ),
            )}
          </div>
          <div class="zumrel-calendrier-bas">
            <button
              type="button"
              class="zumrel-bouton"
              onClick={() => {
                p.onChange(aujourdhui(maintenant()));
                setMessage('');
                fermer();
              }}
            >
              Aujourd'hui
            </button>
            <button type="button" class="zumrel-bouton" title="Sélecteur système" onClick={ouvrirSysteme}>
              Système
            </button>
            <button type="button" class="zumrel-bouton" onClick={fermer}>
              Fermer
            </button>
          </div>
        </div>
      )}

      {p.aide && <div class="zumrel-champ-aide">{p.aide}</div>}
      {texteMessage !== '' && (
        <div class="zumrel-champ-erreur" id={idMessage} role="alert" data-testid={`erreur-${p.cle}`}>
          {texteMessage}
        </div>
      )}
    </div>
  );
}
