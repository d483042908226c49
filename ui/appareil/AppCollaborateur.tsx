// A collaborator's phone: the join screen, or the workspace on the mirrored registers under the
// connection banner.
import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';
import { stockageLocal } from '../../security/reglesAssistant';
import { EcranRejoindre } from './EcranRejoindre';
import { lireDernierAcces, periodeRejeuMs, SessionWifi, type EtatSessionWifi } from './sessionWifi';
import { attentesAutres, texteAttenteAutre } from './fileAttente';
import { heureLocale } from '../equipe/equipe';
import { libelleRole } from '../../security/roles';
import './rejoindre.css';
import { Cadre } from '../coquille/Cadre';
import { EspaceTravail } from '../coquille/EspaceTravail';
import type { Gabarit } from '../coquille/gabarit';
import { Icone } from '../coquille/Icone';
import { etatWifiParDefaut, type AffichageFormulaire, type Theme } from '../coquille/contexteShell';
import { accesDonneesHote, type Compte } from '../hote/donnees';

// A collaborator's phone: the join screen, or the workspace on the mirrored data under the
// connection banner, with the queue replayed every 4 s.
export function AppCollaborateur(p: {
  session: SessionWifi; gabarit: Gabarit; theme: Theme; affichage: AffichageFormulaire; rappel: boolean; basculerTheme(): void;
}) {
  const [etat, setEtat] = useState<EtatSessionWifi>(() => p.session.lire());
  useEffect(() => p.session.ecouter(() => setEtat(p.session.lire())), [p.session]);
  useEffect(() => {
    if (!etat.compte) return undefined;
    const minuterie = setInterval(() => void p.session.rejouer(), periodeRejeuMs);
    return () => clearInterval(minuterie);
  }, [etat.compte?.id]);
  // "3 opérations reçues par l'appareil maître." stays a few seconds.
  useEffect(() => {
    if (!etat.annonce) return undefined;
    const minuterie = setTimeout(() => p.session.oublierAnnonce(), dureeAnnonceMs);
    return () => clearTimeout(minuterie);
  }, [etat.annonce]);
  const [comptesFiches, setComptesFiches] = useState<Record<string, number>>({});
  const recompter = useCallback(async () => setComptesFiches(await accesDonneesHote.compterFiches()), []);
  useEffect(() => {
    void recompter();
  }, [etat.tables]);
  const enAttente = useMemo(() => p.session.enAttente(), [etat.file, etat.compte?.id]);
  // Stable, so that the idle watcher keeps its count across the refreshes.
  const deconnecter = useCallback((raison: string) => void p.session.deconnecter(raison), [p.session]);

  if (!etat.compte) {
    return (
      <Cadre>
        <EcranRejoindre decision={p.session.decision} message={etat.messageRejoindre}
          attentes={attentesAutres(etat.file, null)} dernierAcces={lireDernierAcces(stockageLocal())}
          onConnecte={(jeton, compte, structure) => void p.session.ouvrir(jeton, compte, structure)} />
      </Cadre>
    );
  }
  return (
    <EspaceTravail
      key={etat.compte.id}
      compte={etat.compte}
      structure={etat.structure}
      comptesFiches={comptesFiches}
      gabarit={p.gabarit}
      theme={p.theme}
      affichage={p.affichage}
      rappel={false}
      partage={{ invitations: [], etatWifi: etatWifiParDefaut }}
      utiliserEtatWifi={() => {}}
      recompter={recompter}
      utiliserStructure={() => {}}
      changerAffichage={() => {}}
      basculerTheme={p.basculerTheme}
      verrouiller={deconnecter}
      session={p.session}
      enLigneWifi={etat.enLigne}
      enAttente={enAttente}
      banniere={<BanniereWifi session={p.session} etat={etat} compte={etat.compte} attente={p.session.fileCourante().length} />}
    />
  );
}

const dureeAnnonceMs = 8000;

// The connection banner: one line that stays at the top of the screen (on phones the account
// and the long words give way), then, when there is something to say, the lines under it.
function BanniereWifi({ session, etat, compte, attente }: { session: SessionWifi; etat: EtatSessionWifi; compte: Compte; attente: number }) {
  const autres = attentesAutres(etat.file, compte.identifiant);
  const aJourA = etat.aJourA === null ? null : heureLocale(new Date(etat.aJourA).toISOString());
  return (
    <>
      <div class={`zumrel-banniere-wifi${etat.enLigne ? '' : ' zumrel-banniere-wifi-horsligne'}`} data-testid="banniere-wifi-secondaire">
        <span class="zumrel-banniere-wifi-etat" data-testid="statut-wifi-secondaire">
          {etat.enLigne ? <>Connecté<span class="zumrel-large"> au Wi-Fi équipe</span></> : <>Hors ligne<span class="zumrel-large"> (brouillons locaux actifs)</span></>}
          <span class="zumrel-large">{` · ${compte.nom_complet} (${libelleRole(compte.role)})`}</span>
          {attente > 0 && (
            <strong data-testid="compteur-brouillons-wifi">{` · ${attente} `}<span class="zumrel-large">opération(s) </span>en attente</strong>
          )}
        </span>
        {aJourA !== null && (
          <span class="zumrel-banniere-wifi-synchro" data-testid="derniere-synchro-wifi" title={`À jour à ${aJourA}`}>
            <span class="zumrel-large">À jour à </span>{aJourA}
          </span>
        )}
        <button type="button" data-testid="btn-sync-wifi-maintenant" aria-label="Synchroniser" disabled={etat.synchronisation}
          aria-busy={etat.synchronisation} onClick={() => void session.synchroniser()}>
          <span class={etat.synchronisation ? 'zumrel-tourne' : ''}><Icone nom="rafraichir" taille={16} /></span>
          <span class="zumrel-large">{etat.synchronisation ? 'Synchronisation…' : 'Synchroniser'}</span>
        </button>
        <button type="button" data-testid="btn-deconnexion-wifi" aria-label="Déconnexion" onClick={() => void session.deconnecter()}>
          <Icone nom="cadenas" taille={16} />
          <span class="zumrel-large">Déconnexion</span>
        </button>
      </div>
      {!etat.enLigne && (
        <p class="zumrel-ligne-wifi zumrel-ligne-wifi-alerte" data-testid="conseil-hors-ligne">
          Appareil maître injoignable : ne rechargez pas et ne fermez pas cette page. Vos saisies sont gardées ici et
          partiront à son retour.
        </p>
      )}
      {autres.map((a) => (
        <p key={a.auteur} class="zumrel-ligne-wifi" data-testid="attente-autre-compte">{texteAttenteAutre(a)}</p>
      ))}
      {etat.annonce && (
        <p class="zumrel-ligne-wifi zumrel-ligne-wifi-succes" role="status" data-testid="annonce-wifi">
          <span>{etat.annonce}</span>
          <button type="button" class="zumrel-bouton-texte" onClick={() => session.oublierAnnonce()}>Fermer</button>
        </p>
      )}
    </>
  );
}
