// The module's list as a table: wide (columns, sortable headers, alignment targets) on computers and
// tablets, narrow (a card per record) on phones; both windowed, both marking records waiting to be sent.
import { useMemo } from 'preact/hooks';
import type { DefinitionChamp, DefinitionModule } from '../../core/catalogueTypes';
import { estChampMontant, formaterValeur, VIDE } from '../../core/fields';
import { texteStocke } from '../../core/formatage';
import { BadgeStatut } from './BadgeStatut';
import type { FicheModule } from '../hote/donnees';
import { useFenetreLignes } from './fenetreLignes';
import { basculerSelection, basculerTout, libelleFiche, toutSelectionne, type ControlesListe } from './listeTravail';
import { cibleCelluleListe, cibleEntete, colonneInsecable, colonnesTelephone, ID_ENTETE, libelleTotalTelephone, resoudreAlignement, styleAlignement, totauxTelephone, type CibleAlignement, type PreferencesTableau } from './tableau';
import './ecranModule.css';

// A phone's change not yet received by the master device.
export function BadgeAttente() {
  return <span class="ecran-module-badge-envoi" data-testid="badge-attente-envoi">En attente d'envoi</span>;
}

function ValeurCellule({ champ, valeur, devise }: { champ: DefinitionChamp; valeur: unknown; devise: string }) {
  if (champ.type === 'statut') return valeur ? <BadgeStatut statut={texteStocke(valeur)} /> : null;
  const texte = formaterValeur(champ, valeur, devise);
  if (texte === VIDE) return null;
  return <span class={colonneInsecable(champ.cle, champ.type) ? 'ecran-module-insecable' : 'ecran-module-texte'}>{texte}</span>;
}

interface ProprietesTableLarge {
  module: DefinitionModule;
  liste: FicheModule[];
  /** Whether a record's change still waits to be sent (phones). */
  enAttente(id: string): boolean;
  colonnes: DefinitionChamp[];
  devise: string;
  controles: ControlesListe;
  selection: Set<string>;
  preferences: PreferencesTableau;
  alignement: boolean;
  cible: CibleAlignement | null;
  peutEcrire: boolean;
  onSelection(s: Set<string>): void;
  onTri(cle: string): void;
  onCible(c: CibleAlignement): void;
  /** A double click outside the alignment mode: the mode starts on that cell or heading. */
  onAlignement(c: CibleAlignement): void;
  onOuvrir(f: FicheModule): void;
  onModifier(f: FicheModule): void;
}

// Stands in for the rows above or below the drawn window; screen readers skip it. Always
// there, at 0 px when no row is missing: WebKit puts the page back at its top when such a
// row is inserted or removed while the page is scrolled.
function LigneAttente({ hauteur, colonnes }: { hauteur: number; colonnes: number }) {
  return (
    <tr class="ecran-module-attente" aria-hidden="true">
      <td colSpan={colonnes} style={{ height: `${hauteur}px` }} />
    </tr>
  );
}

export function TableLarge(p: ProprietesTableLarge) {
  const { module, liste, colonnes, preferences, alignement, cible } = p;
  const fenetre = useFenetreLignes(liste.length, `large:${module.id}`);
  const nombreColonnes = colonnes.length + 2;
  return (
    <div class="ecran-module-table-large" data-testid="table-large" hidden={liste.length === 0}>
      <table aria-rowcount={liste.length + 1}>
        <thead>
          <tr aria-rowindex={1}>
            <th class="ecran-module-case">
              <input type="checkbox" aria-label="Tout sélectionner" checked={toutSelectionne(p.selection, liste)}
                onChange={() => p.onSelection(basculerTout(p.selection, liste))} />
            </th>
            {colonnes.map((champ) => {
              const style = styleAlignement(resoudreAlignement(preferences, ID_ENTETE, champ.cle, champ.type));
              const marque = p.controles.colonne === champ.cle ? (p.controles.sens === 'asc' ? ' [A-Z]' : ' [Z-A]') : '';
              const estCible = alignement && cible?.id === ID_ENTETE && cible.cle === champ.cle;
              return (
                <th key={champ.cle} style={style} class={estCible ? 'zumrel-cible-alignement' : ''}
                  onClick={() => (alignement ? p.onCible(cibleEntete(champ.cle)) : p.onTri(champ.cle))}
                  onDblClick={() => !alignement && p.onAlignement(cibleEntete(champ.cle))}>
                  {champ.libelle}{marque && <> <span class="ecran-module-marque-tri">{marque.trim()}</span></>}
                </th>
              );
            })}
            <th>Actions</th>
          </tr>
        </thead>
        <tbody ref={fenetre.corps}>
          <LigneAttente hauteur={fenetre.avant} colonnes={nombreColonnes} />
          {liste.slice(fenetre.debut, fenetre.fin).map((fiche, i) => (
            <tr key={fiche.id} data-ligne aria-rowindex={fenetre.debut + i + 2}
              class={p.selection.has(fiche.id) ? 'ecran-module-ligne-choisie' : ''}>
              <td class="ecran-module-case">
                <input type="checkbox" aria-label={`Sélectionner ${libelleFiche(module, fiche)}`} checked={p.selection.has(fiche.id)}
                  onChange={() => p.onSelection(basculerSelection(p.selection, fiche.id))} />
              </td>
              {colonnes.map((champ, colonne) => {
                const style = styleAlignement(resoudreAlignement(preferences, fiche.id, champ.cle, champ.type));
                const estCible = alignement && cible?.id === fiche.id && cible.cle === champ.cle;
                return (
                  <td key={champ.cle} style={style} class={estCible ? 'zumrel-cible-alignement' : ''}
                    onClick={() => alignement && p.onCible(cibleCelluleListe(fiche.id, champ.cle))}
                    onDblClick={() => !alignement && p.onAlignement(cibleCelluleListe(fiche.id, champ.cle))}>
                    {colonne === 0 && fiche.est_exemple === true && <span class="ecran-module-exemple">EXEMPLE</span>}
                    {colonne === 0 && p.enAttente(fiche.id) && <BadgeAttente />}
                    <ValeurCellule champ={champ} valeur={fiche[champ.cle]} devise={p.devise} />
                  </td>
                );
              })}
              <td class="ecran-module-actions">
                <button type="button" class="zumrel-bouton" onClick={() => p.onOuvrir(fiche)}>Ouvrir</button>
                {p.peutEcrire && (
                  <button type="button" class="zumrel-bouton-icone" aria-label="Modifier" title="Modifier"
                    onClick={() => p.onModifier(fiche)}>
                    <CrayonSvg />
                  </button>
                )}
              </td>
            </tr>
          ))}
          <LigneAttente hauteur={fenetre.apres} colonnes={nombreColonnes} />
        </tbody>
      </table>
    </div>
  );
}

interface ProprietesTableEtroite {
  module: DefinitionModule;
  liste: FicheModule[];
  /** Whether a record's change still waits to be sent (phones). */
  enAttente(id: string): boolean;
  devise: string;
  controles: ControlesListe;
  selection: Set<string>;
  onSelection(s: Set<string>): void;
  onTri(cle: string): void;
  onOuvrir(f: FicheModule): void;
  onActions(f: FicheModule): void;
}

export function TableEtroite(p: ProprietesTableEtroite) {
  const colonnes = colonnesTelephone(p.module);
  const champs = colonnes.map((c) => p.module.champs.find((ch) => ch.cle === c.cle) as DefinitionChamp);
  const totaux = useMemo(() => totauxTelephone(p.module, colonnes, p.liste, p.devise), [p.module, p.liste, p.devise]);
  const fenetre = useFenetreLignes(p.liste.length, `etroite:${p.module.id}`);
  const nombreColonnes = champs.length + 2;
  return (
    <div class="ecran-module-table-etroite" data-testid="table-etroite" hidden={p.liste.length === 0}>
      <table aria-rowcount={p.liste.length + (totaux ? 2 : 1)}>
        <thead>
          <tr aria-rowindex={1}>
            <th class="ecran-module-case">
              <label class="ecran-module-cible-case">
                <input type="checkbox" aria-label="Tout sélectionner" checked={toutSelectionne(p.selection, p.liste)}
                  onChange={() => p.onSelection(basculerTout(p.selection, p.liste))} />
              </label>
            </th>
            {champs.map((champ) => (
              <th key={champ.cle} class={estChampMontant(champ.cle, champ.type) ? 'ecran-module-montant' : ''}
                onClick={() => p.onTri(champ.cle)}>
                {colonnes[champs.indexOf(champ)].entete}
                {p.controles.colonne === champ.cle ? (p.controles.sens === 'asc' ? ' ▲' : ' ▼') : ''}
              </th>
            ))}
            <th aria-label="Actions" />
          </tr>
        </thead>
        <tbody ref={fenetre.corps}>
          <LigneAttente hauteur={fenetre.avant} colonnes={nombreColonnes} />
          {p.liste.slice(fenetre.debut, fenetre.fin).map((fiche, ligne) => (
            <tr key={fiche.id} data-ligne aria-rowindex={fenetre.debut + ligne + 2}>
              <td class="ecran-module-case">
                <label class="ecran-module-cible-case">
                  <input type="checkbox" aria-label="Sélectionner" checked={p.selection.has(fiche.id)}
                    onChange={() => p.onSelection(basculerSelection(p.selection, fiche.id))} />
                </label>
              </td>
              {champs.map((champ, i) => (
                <td key={champ.cle} class={estChampMontant(champ.cle, champ.type) ? 'ecran-module-montant' : ''}
                  onClick={() => p.onOuvrir(fiche)}>
                  {i === 0 && fiche.est_exemple === true && <span class="ecran-module-ex" title="Exemple pré-rempli">EX</span>}
                  {i === 0 && p.enAttente(fiche.id) && <BadgeAttente />}
                  {champ.type === 'statut'
                    ? fiche[champ.cle] ? <BadgeStatut statut={texteStocke(fiche[champ.cle])} court /> : null
                    : <ValeurCellule champ={champ} valeur={fiche[champ.cle]} devise={p.devise} />}
                </td>
              ))}
              <td>
                <button type="button" class="zumrel-bouton-icone" aria-label="Actions" onClick={() => p.onActions(fiche)}>⋮</button>
              </td>
            </tr>
          ))}
          <LigneAttente hauteur={fenetre.apres} colonnes={nombreColonnes} />
        </tbody>
        {totaux && (
          <tfoot>
            <tr data-testid="ligne-totaux" aria-rowindex={p.liste.length + 2}>
              <td />
              {champs.map((champ, i) => (
                <td key={champ.cle} class={estChampMontant(champ.cle, champ.type) ? 'ecran-module-montant' : ''}>
                  {i === 0 ? libelleTotalTelephone(p.liste.length) : totaux[champ.cle]?.texte ?? ''}
                </td>
              ))}
              <td />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}

function CrayonSvg() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2"
      stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      <path d="M4 20h4L19 9l-4-4L4 16v4z" />
      <path d="M14 6l4 4" />
    </svg>
  );
}

