// The alignment mode's toolbar above the wide table. Controlled: the module
// screen owns the preferences and the target, stores what onChange hands it
// (ecrirePreferencesTableau) and moves the target on clicks in the table.
import { useId } from 'preact/hooks';
import type { DefinitionModule } from '../../core/catalogueTypes';
import {
  appliquerChoixAlignement, cibleVisible, libelleCible, reinitialiserPreferences, valeursSurlignees,
  type AlignementHorizontal, type AlignementVertical, type CibleAlignement, type Densite, type MembreAlignement,
  type PorteeAlignement, type PreferencesTableau, type ValeurMembre,
} from './tableau';
import './tableau.css';

export interface ProprietesBarreAlignement {
  module: DefinitionModule;
  preferences: PreferencesTableau;
  cible: CibleAlignement | null;
  /** Record ids of the working list in display order, for "Ligne n". */
  idsListe: readonly string[];
  onChange(preferences: PreferencesTableau): void;
  /** The same target with another scope. */
  onCible(cible: CibleAlignement): void;
  onFermer(): void;
}

const PORTEES: ReadonlyArray<readonly [PorteeAlignement, string]> = [
  ['cellule', 'Cellule'],
  ['colonne', 'Colonne'],
];
const HORIZONTAUX: ReadonlyArray<readonly [AlignementHorizontal, string]> = [
  ['left', 'Gauche'],
  ['center', 'Centré'],
  ['right', 'Droite'],
];
const VERTICAUX: ReadonlyArray<readonly [AlignementVertical, string]> = [
  ['top', 'Haut'],
  ['middle', 'Milieu'],
  ['bottom', 'Bas'],
];
const MARGES: ReadonlyArray<readonly [Densite, string]> = [
  ['compact', 'Compact'],
  ['normal', 'Normal'],
  ['confort', 'Confort'],
];

interface ProprietesGroupe<T extends string> {
  libelle: string;
  choix: ReadonlyArray<readonly [T, string]>;
  actif: T | null;
  desactive: boolean;
  onChoix(valeur: T): void;
}

function Groupe<T extends string>({ libelle, choix, actif, desactive, onChoix }: ProprietesGroupe<T>) {
  const id = useId();
  return (
    <div class="zumrel-barre-alignement-groupe" role="group" aria-labelledby={id}>
      <span id={id} class="zumrel-barre-alignement-libelle">{libelle}</span>
      <div class="zumrel-barre-alignement-choix">
        {choix.map(([valeur, texte]) => (
          <button
            key={valeur}
            type="button"
            class={`zumrel-barre-alignement-bouton${valeur === actif ? ' zumrel-barre-alignement-actif' : ''}`}
            aria-pressed={valeur === actif}
            disabled={desactive}
            onClick={() => onChoix(valeur)}
          >
            {texte}
          </button>
        ))}
      </div>
    </div>
  );
}

export function BarreAlignement(p: ProprietesBarreAlignement) {
  // A target whose record is no longer listed is not outlined: treat it as none.
  const cible = cibleVisible(p.module, p.cible, p.idsListe);
  const surlignees = valeursSurlignees(p.module, p.preferences, cible);
  const choisir = <M extends MembreAlignement>(membre: M, valeur: ValeurMembre<M>) =>
    p.onChange(appliquerChoixAlignement(p.preferences, cible, membre, valeur));
  return (
    <div class="zumrel-barre-alignement" role="toolbar" aria-label="Alignement et espacement des cellules du tableau">
      <p class="zumrel-barre-alignement-cible" aria-live="polite">{libelleCible(p.module, cible, p.idsListe)}</p>
      <Groupe
        libelle="Portée"
        choix={PORTEES}
        actif={cible?.portee ?? null}
        desactive={!cible}
        onChoix={(portee) => cible && p.onCible({ ...cible, portee })}
      />
      <Groupe libelle="Horizontal" choix={HORIZONTAUX} actif={surlignees.h} desactive={!cible} onChoix={(h) => choisir('h', h)} />
      <Groupe libelle="Vertical" choix={VERTICAUX} actif={surlignees.v} desactive={!cible} onChoix={(v) => choisir('v', v)} />
      <Groupe libelle="Marges" choix={MARGES} actif={surlignees.pad} desactive={false} onChoix={(pad) => choisir('pad', pad)} />
      <div class="zumrel-barre-alignement-fin">
        <button type="button" class="zumrel-bouton" onClick={() => p.onChange(reinitialiserPreferences())}>
          Réinitialiser
        </button>
        <button type="button" class="zumrel-bouton" onClick={p.onFermer}>
          Fermer
        </button>
      </div>
    </div>
  );
}
