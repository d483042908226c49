// A record's sheet: its values laid out two by two, its actions, its waiting mark.
import type { DefinitionModule } from '../../core/catalogueTypes';
import { formaterValeur, libelleCourt } from '../../core/fields';
import { texteStocke } from '../../core/formatage';
import { BadgeStatut } from './BadgeStatut';
import type { FicheModule } from '../hote/donnees';
import { Icone } from '../coquille/Icone';
import { lignesFiche, referenceFiche } from './listeTravail';
import './ecranModule.css';
import { BadgeAttente } from './TablesModule';

interface ProprietesFiche {
  module: DefinitionModule;
  fiche: FicheModule;
  enAttente: boolean;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onRetour(): void;
  onModifier(): void;
  onSupprimer(): void;
  onWhatsApp(): void;
  onApercu(): void;
  onImprimer(): void;
  orientation: preact.ComponentChildren;
}

export function FicheDetaillee(p: ProprietesFiche) {
  const { module, fiche } = p;
  const valeurs = new Map(module.champs.map((c) => [c.cle, formaterValeur(c, fiche[c.cle], p.devise)]));
  // A textarea, a long value, or a half entry left without a partner takes the whole line.
  const lignes = lignesFiche(module.champs.map((c) => ({
    cle: c.cle,
    pleine: c.type === 'textarea' || (valeurs.get(c.cle) ?? '').length > 26,
  })));
  const pleines = new Set(lignes.filter((l) => l.length === 1).map((l) => l[0]));
  const statut = texteStocke(fiche.statut);
  return (
    <div class="ecran-module-fiche" data-testid="fiche-detaillee">
      <div class="ecran-module-barre-fiche">
        <button type="button" class="zumrel-bouton-texte" onClick={p.onRetour}>
          <Icone nom="chevron-gauche" taille={18} /> Retour
        </button>
        <strong>Fiche · {module.objetCentral}</strong>
        <button type="button" class="zumrel-bouton-texte" onClick={p.onRetour}>Fermer</button>
      </div>
      <div class="zumrel-carte">
        <h1 class="ecran-module-titre">Fiche {module.objetCentral} — {referenceFiche(module, fiche)}</h1>
        <p class="ecran-module-compteur">Version {fiche.version_enregistrement}</p>
        {p.enAttente && <BadgeAttente />}
        {statut && <BadgeStatut statut={statut} />}
        <div class="ecran-module-entrees">
          {module.champs.map((champ) => (
            <div key={champ.cle} class={`ecran-module-entree${pleines.has(champ.cle) ? ' pleine' : ''}`}>
              <span class="zumrel-libelle">{libelleCourt(champ, p.devise)}</span>
              <span class="ecran-module-valeur">
                {champ.type === 'statut' && statut ? <BadgeStatut statut={statut} /> : valeurs.get(champ.cle)}
              </span>
            </div>
          ))}
        </div>
        <div class="ecran-module-actions-fiche">
          {p.peutSupprimer && (
            <button type="button" class="zumrel-bouton zumrel-bouton-danger" onClick={p.onSupprimer}>Supprimer</button>
          )}
          {p.peutEcrire && (
            <button type="button" class="zumrel-bouton zumrel-bouton-principal" onClick={p.onModifier}>Modifier</button>
          )}
          {p.orientation}
          <button type="button" class="zumrel-bouton" onClick={p.onWhatsApp}>WhatsApp</button>
          <button type="button" class="zumrel-bouton" data-testid="btn-imprimer-fiche" onClick={p.onImprimer}>Imprimer</button>
          <button type="button" class="zumrel-bouton" data-testid="btn-apercu-fiche" onClick={p.onApercu}>Aperçu & PDF A4</button>
        </div>
      </div>
    </div>
  );
}
