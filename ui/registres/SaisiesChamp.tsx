// The record form's inputs, one per field type: text, long text, list, number and amount,
// computed value, date.
import type { JSX, TargetedEvent } from 'preact';
import { useState } from 'preact/hooks';
import type { DefinitionChamp, TypeChamp, ValeurChamp } from '../../core/catalogueTypes';
import { estChampMontant, formaterValeur, type PresentationChamp } from '../../core/fields';
import { afficherSaisieNumerique, analyserSaisieNumerique, texteStocke } from '../../core/formatage';
import { ChampDate } from './ChampDate';
import { estCleTelephone } from './valeursFormulaire';
import './formulaireFiche.css';

export interface ProprietesSaisie {
  champ: DefinitionChamp;
  presentation: PresentationChamp;
  id: string;
  valeur: unknown;
  valeurCalculee: unknown;
  devise: string;
  erreur: string;
  aide: string | undefined;
  refFermeture: { current: (() => boolean) | null };
  onChange(valeur: ValeurChamp): void;
}

interface Saisie {
  rendre(p: ProprietesSaisie): JSX.Element;
  // The input shows its own hint and message (the date entry does).
  messagesInclus?: true;
}

function SaisieTexte(p: ProprietesSaisie) {
  const commun = {
    id: p.id,
    class: p.champ.auto ? 'zumrel-formulaire-auto' : undefined,
    placeholder: p.presentation.placeholder,
    value: texteStocke(p.valeur),
    'aria-invalid': p.erreur ? true : undefined,
    'data-testid': `champ-${p.champ.cle}`,
    onInput: (e: TargetedEvent<HTMLInputElement>) => p.onChange(e.currentTarget.value),
  };
  // A telephone number gets the telephone keyboard.
  return estCleTelephone(p.champ.cle) ? <input type="tel" inputMode="tel" {...commun} /> : <input type="text" {...commun} />;
}

function SaisieZoneTexte(p: ProprietesSaisie) {
  return (
    <textarea
      id={p.id}
      rows={3}
      placeholder={p.presentation.placeholder}
      value={texteStocke(p.valeur)}
      aria-invalid={p.erreur ? true : undefined}
      data-testid={`champ-${p.champ.cle}`}
      onInput={(e) => p.onChange(e.currentTarget.value)}
    />
  );
}

function SaisieListe(p: ProprietesSaisie) {
  const options = p.champ.options ?? [];
  const valeur = texteStocke(p.valeur);
  // A value from an import or another device that is not an option stays
  // visible (and saved) instead of silently showing "Sélectionner...".
  const horsListe = valeur !== '' && !options.includes(valeur);
  return (
    <select
      id={p.id}
      value={valeur}
      aria-invalid={p.erreur ? true : undefined}
      data-testid={`champ-${p.champ.cle}`}
      onChange={(e) => p.onChange(e.currentTarget.value)}
    >
      <option value="">Sélectionner...</option>
      {horsListe && <option value={valeur}>{valeur}</option>}
      {options.map((option) => (
        <option key={option} value={option}>
          {option}
        </option>
      ))}
    </select>
  );
}

function SaisieNumerique(p: ProprietesSaisie) {
  const [focus, setFocus] = useState(false);
  // Parsing turns a lone "-" into nothing; keep showing it while the box has
  // focus so that a negative number can be typed key by key.
  const [signeSeul, setSigneSeul] = useState(false);
  const affichage = focus && signeSeul && p.valeur === '' ? '-' : afficherSaisieNumerique(p.valeur, p.champ.type, focus);
  const saisir = (e: TargetedEvent<HTMLInputElement>) => {
    const brut = e.currentTarget.value;
    const valeur = analyserSaisieNumerique(brut);
    const seul = brut.replace(/\s/g, '') === '-';
    setSigneSeul(seul);
    // The box shows the parsed value at once, even when it did not change.
    e.currentTarget.value = seul && valeur === '' ? '-' : afficherSaisieNumerique(valeur, p.champ.type, true);
    p.onChange(valeur);
  };
  return (
    <input
      id={p.id}
      type="text"
      inputMode="numeric"
      class={estChampMontant(p.champ.cle, p.champ.type) ? 'zumrel-formulaire-montant' : undefined}
      placeholder={p.presentation.placeholder}
      value={affichage}
      aria-invalid={p.erreur ? true : undefined}
      data-testid={`champ-${p.champ.cle}`}
      onFocus={() => setFocus(true)}
      onBlur={() => {
        setFocus(false);
        setSigneSeul(false);
      }}
      onInput={saisir}
    />
  );
}

function SaisieCalculee(p: ProprietesSaisie) {
  return (
    <input
      id={p.id}
      type="text"
      readOnly
      class="zumrel-formulaire-calcule"
      value={formaterValeur(p.champ, p.valeurCalculee, p.devise)}
      data-testid={`champ-${p.champ.cle}`}
    />
  );
}

function SaisieDate(p: ProprietesSaisie) {
  return (
    <ChampDate
      cle={p.champ.cle}
      id={p.id}
      libelle={p.presentation.libelleCourt}
      obligatoire={p.champ.obligatoire === true}
      valeur={texteStocke(p.valeur)}
      onChange={p.onChange}
      erreur={p.erreur}
      aide={p.aide}
      refFermeture={p.refFermeture}
    />
  );
}

export const saisies: Record<TypeChamp, Saisie> = {
  texte: { rendre: SaisieTexte },
  textarea: { rendre: SaisieZoneTexte },
  select: { rendre: SaisieListe },
  statut: { rendre: SaisieListe },
  entier: { rendre: SaisieNumerique },
  montant: { rendre: SaisieNumerique },
  calcule: { rendre: SaisieCalculee },
  date: { rendre: SaisieDate, messagesInclus: true },
};
