// The help screen ("aide"): a getting-started tab, one tab per module made from
// the catalogue, the way to the training and updates screens, and the A4 user
// guide in the viewer.
import { useState } from 'preact/hooks';
import { modules } from '../../core/catalogue';
import { aujourdhui } from '../../core/dates';
import { useRapportA4 } from '../../documents/OutilsDocuments';
import type { Structure } from '../../exchange/identite';
import {
  cartesCollaborateur, cartesEquipe, cartesPriseEnMain, construireGuideAide, contenuOngletModule, introductionAide,
  libelleOngletModule, nomFichierGuide, titreAide, type CarteAide, type Segment,
} from './aide';
import { emetteur } from '../hote/emetteur';
import { Icone } from '../coquille/Icone';
import { toucheListeOnglets } from '../coquille/onglets';
import './aide.css';

export interface ProprietesEcranAide {
  structure: Structure;
  onOuvrirModule(id: string): void;
  onFormation(): void;
  /** Given on the owner's device only, where the updates screen exists. */
  onMisesAJour?: () => void;
  /** A collaborator's phone or tablet: its first tab speaks of the committee's computer. */
  collaborateur?: boolean;
}

const priseEnMain = 'prise-en-main';
const equipe = 'equipe-wifi';
const idOnglet = (cle: string) => `onglet-aide-${cle}`;

function Texte({ segments }: { segments: readonly Segment[] }) {
  return <>{segments.map((s, i) => (typeof s === 'string' ? s : <strong key={i}>{s.gras}</strong>))}</>;
}

function Cartes({ cartes }: { cartes: readonly CarteAide[] }) {
  return (
    <>
      {cartes.map((carte) => (
        <section key={carte.titre} class="zumrel-carte aide-carte">
          <h3 class="aide-titre-carte">{carte.titre}</h3>
          <p><Texte segments={carte.texte} /></p>
        </section>
      ))}
    </>
  );
}

function OngletPriseEnMain({ onMisesAJour }: { onMisesAJour?: () => void }) {
  return (
    <>
      {cartesPriseEnMain.map((carte, i) => (
        <section key={carte.titre} class="zumrel-carte aide-carte">
          <h3 class="aide-titre-carte">{carte.titre}</h3>
          <p><Texte segments={carte.texte} /></p>
          {i === 1 && onMisesAJour && (
            <button type="button" class="zumrel-bouton aide-bouton" data-testid="btn-aide-mises-a-jour" onClick={onMisesAJour}>
              Ouvrir Mises à jour & Nouveautés
            </button>
          )}
        </section>
      ))}
    </>
  );
}

export function EcranAide({ structure, onOuvrirModule, onFormation, onMisesAJour, collaborateur }: ProprietesEcranAide) {
  const [onglet, setOnglet] = useState(priseEnMain);
  const guide = useRapportA4({
    base: 'Guide-Aide-mnr',
    nomFichier: nomFichierGuide,
    orientationInitiale: 'portrait',
    // A switch of orientation lasts while the help screen stays open.
    garderOrientation: true,
    textes: { enregistre: 'Guide PDF enregistré.', ouvert: 'Guide PDF enregistré.' },
    construire: (orientation) => construireGuideAide({ modules, structure, orientation, aujourdhui: aujourdhui(new Date()) }),
  });
  const module = modules.find((m) => m.id === onglet);
  const contenu = module && contenuOngletModule(module);

  return (
    <div class="aide-ecran" data-testid="ecran-aide">
      <section class="zumrel-carte aide-carte">
        <h2 class="aide-titre">{titreAide}</h2>
        <p>{introductionAide}<strong>{emetteur.contactSupport}</strong></p>
        <div class="aide-actions">
          <button type="button" class="zumrel-bouton aide-bouton" data-testid="btn-guide-aide" onClick={guide.ouvrir}>
            Guide PDF / Imprimer
          </button>
          <button type="button" class="zumrel-bouton zumrel-bouton-principal aide-bouton" data-testid="btn-aide-formation" onClick={onFormation}>
            Ouvrir la Formation
          </button>
        </div>
      </section>

      <div class="aide-onglets" role="tablist" aria-label="Rubriques de l'aide" onKeyDown={toucheListeOnglets}>
        <button type="button" role="tab" id={idOnglet(priseEnMain)} aria-selected={onglet === priseEnMain} aria-controls="panneau-aide"
          class="aide-onglet" data-testid={idOnglet(priseEnMain)} onClick={() => setOnglet(priseEnMain)}>
          <span>Prise en main</span>
        </button>
        <button type="button" role="tab" id={idOnglet(equipe)} aria-selected={onglet === equipe} aria-controls="panneau-aide"
          class="aide-onglet" data-testid={idOnglet(equipe)} onClick={() => setOnglet(equipe)}>
          <Icone nom="equipe" taille={18} />
          <span>Équipe & Wi-Fi</span>
        </button>
        {modules.map((m) => (
          <button key={m.id} type="button" role="tab" id={idOnglet(m.id)} aria-selected={onglet === m.id} aria-controls="panneau-aide"
            class="aide-onglet" data-testid={idOnglet(m.id)} onClick={() => setOnglet(m.id)}>
            <Icone nom={m.icone} taille={18} />
            <span>{libelleOngletModule(m)}</span>
          </button>
        ))}
      </div>

      <div class="aide-panneau" role="tabpanel" id="panneau-aide" aria-labelledby={idOnglet(onglet)} data-testid="panneau-aide">
        {module && contenu ? (
          <section class="zumrel-carte aide-carte" data-testid={`carte-aide-${module.id}`}>
            <h3 class="aide-titre-carte">{contenu.titre}</h3>
            <p><Texte segments={contenu.objet} /></p>
            <ol class="aide-etapes">
              {contenu.etapes.map((etape, i) => <li key={i}><Texte segments={etape} /></li>)}
            </ol>
            <button type="button" class="zumrel-bouton zumrel-bouton-principal aide-bouton" data-testid={`btn-aide-ouvrir-${module.id}`}
              onClick={() => onOuvrirModule(module.id)}>
              <Icone nom={module.icone} />
              <span>{contenu.bouton}</span>
            </button>
          </section>
        ) : onglet === equipe ? (
          <Cartes cartes={cartesEquipe} />
        ) : collaborateur ? (
          <Cartes cartes={cartesCollaborateur} />
        ) : (
          <OngletPriseEnMain onMisesAJour={onMisesAJour} />
        )}
      </div>
      {guide.visualiseur}
    </div>
  );
}
