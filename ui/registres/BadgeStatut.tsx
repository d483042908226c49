// A record's status as a small coloured label. Phones show the short form,
// with the full status kept as the tooltip so nothing is lost.
import { couleurStatut, statutCourt } from './tableau';
import './tableau.css';
import { texteStocke } from '../../core/formatage';

export interface ProprietesBadgeStatut {
  statut: unknown;
  court?: boolean;
}

export function BadgeStatut({ statut, court = false }: ProprietesBadgeStatut) {
  const texte = texteStocke(statut).trim();
  // A wide cell without status stays empty; the phone's short form has its dash.
  if (texte === '' && !court) return null;
  return (
    <span
      class={`zumrel-badge-statut zumrel-badge-statut-${couleurStatut(texte)}${court ? ' zumrel-badge-statut-court' : ''}`}
      title={court && texte !== '' ? texte : undefined}
    >
      {court ? statutCourt(texte) : texte}
    </span>
  );
}
