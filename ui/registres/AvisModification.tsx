// The notice over a form or a record sheet whose record another device just
// changed or deleted: who and when, and the new values on request. The save
// that may follow is checked against the version the person started from.
import { useEffect, useState } from 'preact/hooks';
import type { DefinitionModule } from '../../core/catalogueTypes';
import { lignesComparaison, momentLocal } from '../../exchange/echanges';
import { accesDonneesHote, type FicheModule } from '../hote/donnees';
import { evenementDonneesDistantes, type DetailDonneesDistantes } from '../hote/hote';

export interface Avis {
  id: string;
  auteur: string;
  instant: Date;
  supprimee: boolean;
}

/** "Cette fiche vient d'être modifiée par amina à 14:03." */
export function texteAvis(avis: Avis, maintenant: Date): string {
  const quand = momentLocal(avis.instant, maintenant);
  const action = avis.supprimee ? 'supprimée' : 'modifiée';
  return avis.auteur
    ? `Cette fiche vient d'être ${action} par ${avis.auteur} ${quand}.`
    : `Cette fiche vient d'être ${action} sur un autre appareil ${quand}.`;
}

// Listens, while a record is open, for another device's change of it. The phone's notices name
// nobody: the master device's journal says who, when it can be asked.
export function useAvisModification(table: string, id: string | null): [Avis | null, () => void] {
  const [avis, setAvis] = useState<Avis | null>(null);
  useEffect(() => {
    setAvis(null);
    if (!id) return undefined;
    let actif = true;
    const surChangement = (e: Event) => {
      const detail = (e as CustomEvent<DetailDonneesDistantes | undefined>).detail;
      if (!detail || detail.table !== table || detail.id !== id) return;
      void (async () => {
        let auteur = detail.utilisateur;
        let instant = new Date();
        if (!auteur) {
          const derniere = await accesDonneesHote.derniereModification(table, id).catch(() => null);
          auteur = derniere?.utilisateur ?? '';
          const lu = derniere?.horodatage ? new Date(derniere.horodatage) : null;
          if (lu && !Number.isNaN(lu.getTime())) instant = lu;
        }
        if (actif) setAvis({ id, auteur, instant, supprimee: detail.type === 'delete' });
      })();
    };
    addEventListener(evenementDonneesDistantes, surChangement);
    return () => {
      actif = false;
      removeEventListener(evenementDonneesDistantes, surChangement);
    };
  }, [table, id]);
  return [avis, () => setAvis(null)];
}

interface Proprietes {
  module: DefinitionModule;
  avis: Avis;
  /** The record as the person opened it. */
  ancienne: FicheModule;
  /** As stored now, once the list has read it again. */
  nouvelle: FicheModule | undefined;
  /** In a sheet: show the new version in its place. Absent in a form, where the values are listed. */
  onAfficher?(nouvelle: FicheModule): void;
  onFermer(): void;
}

export function AvisModification(p: Proprietes) {
  const [comparaison, setComparaison] = useState(false);
  const nouvelle = p.nouvelle && p.nouvelle.version_enregistrement !== p.ancienne.version_enregistrement ? p.nouvelle : undefined;
  const lignes = nouvelle
    ? lignesComparaison({ table: p.module.table, id: p.ancienne.id, local: p.ancienne, distant: nouvelle, source: 'local' })
      .filter((l) => l.differente)
    : [];
  return (
    <div class="zumrel-message zumrel-avis-modification" role="alert" data-testid="avis-modification">
      <div class="zumrel-avis-modification-ligne">
        <span data-testid="texte-avis-modification">{texteAvis(p.avis, new Date())}</span>
        {!p.avis.supprimee && nouvelle && (
          <button type="button" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-voir-nouvelles-valeurs"
            aria-expanded={p.onAfficher ? undefined : comparaison}
            onClick={() => (p.onAfficher ? p.onAfficher(nouvelle) : setComparaison((c) => !c))}>
            Voir les nouvelles valeurs
          </button>
        )}
        <button type="button" class="zumrel-bouton" onClick={p.onFermer}>Fermer</button>
      </div>
      {comparaison && nouvelle && (
        <div class="zumrel-avis-comparaison">
          <p>
            Votre enregistrement sera comparé à cette version (v{nouvelle.version_enregistrement}) : rien n'est écrasé sans
            votre choix.
          </p>
          <table data-testid="comparaison-avis">
            <thead>
              <tr><th scope="col">Champ</th><th scope="col">À l'ouverture (v{p.ancienne.version_enregistrement})</th><th scope="col">Nouvelle valeur</th></tr>
            </thead>
            <tbody>
              {lignes.map((l) => (
                <tr key={l.cle}><th scope="row">{l.libelle}</th><td>{l.local}</td><td>{l.distant}</td></tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
