// The automatic backups' card of the settings: switched on with a passphrase typed
// twice and, if the owner wishes, a folder of their own (a USB key); then the last
// backup written, or the last failure, read from the host every few seconds.
import { useEffect, useState } from 'preact/hooks';
import { accesDonneesHote, type EtatSauvegardeAutomatique } from '../ui/hote/donnees';
import { choisirDossier } from '../ui/hote/fichiers';
import { messageErreur } from '../ui/hote/hote';
import { ligneEtatSauvegardeAuto, refusNouvellePhrase, textesSauvegardeAuto as t } from './echanges';
import './echanges.css';

const periodeLectureMs = 5000;

export function SauvegardeAutomatique({ onMessage }: { onMessage(texte: string, erreur: boolean): void }) {
  const [etat, setEtat] = useState<EtatSauvegardeAutomatique | null>(null);
  const [phrase, setPhrase] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [dossier, setDossier] = useState('');
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);

  async function lire() {
    try {
      setEtat(await accesDonneesHote.etatSauvegardeAutomatique());
    } catch (raison) {
      setErreur(messageErreur(raison));
    }
  }

  useEffect(() => {
    void lire();
    const minuterie = setInterval(() => void lire(), periodeLectureMs);
    return () => clearInterval(minuterie);
  }, []);

  async function configurer(active: boolean) {
    const refus = active ? refusNouvellePhrase(phrase, confirmation) : null;
    if (refus) {
      setErreur(refus);
      return;
    }
    setOccupe(true);
    setErreur('');
    try {
      await accesDonneesHote.configurerSauvegardeAutomatique(active, active ? phrase : '', active ? dossier.trim() : '');
      setPhrase('');
      setConfirmation('');
      onMessage(active ? t.activee : t.desactivee, false);
      await lire();
    } catch (raison) {
      setErreur(messageErreur(raison));
    } finally {
      setOccupe(false);
    }
  }

  async function choisir() {
    try {
      const choisi = await choisirDossier(t.titreChoix, dossier.trim() || (etat?.dossier_par_defaut ?? ''));
      if (choisi) setDossier(choisi);
    } catch (raison) {
      setErreur(messageErreur(raison));
    }
  }

  if (!etat) return null;
  const ligne = ligneEtatSauvegardeAuto(etat);
  return (
    <div class="echanges-auto" data-testid="sauvegarde-automatique">
      <h3>{t.titre}</h3>
      <p class="echanges-explication">{t.explication}</p>
      {etat.active ? (
        <>
          <p class={ligne.erreur ? 'zumrel-error' : 'echanges-etat-auto'} data-testid="etat-sauvegarde-automatique">{ligne.texte}</p>
          <p class="echanges-dossier-auto">Dossier : {etat.dossier || etat.dossier_par_defaut}</p>
          <div class="parametres-actions">
            <button type="button" class="zumrel-bouton" disabled={occupe} data-testid="btn-desactiver-sauvegarde-auto"
              onClick={() => void configurer(false)}>
              {t.desactiver}
            </button>
          </div>
        </>
      ) : (
        <form class="echanges-auto-champs" onSubmit={(e) => {
          e.preventDefault();
          void configurer(true);
        }}>
          <div class="zumrel-champ">
            <label for="phrase-auto">{t.phrase}</label>
            <input id="phrase-auto" type="password" autoComplete="new-password" placeholder="6 caractères minimum"
              data-testid="input-phrase-auto" value={phrase} disabled={occupe}
              onInput={(e) => { setPhrase(e.currentTarget.value); setErreur(''); }} />
          </div>
          <div class="zumrel-champ">
            <label for="phrase-auto-confirmation">{t.confirmation}</label>
            <input id="phrase-auto-confirmation" type="password" autoComplete="new-password"
              data-testid="input-phrase-auto-confirmation" value={confirmation} disabled={occupe}
              onInput={(e) => { setConfirmation(e.currentTarget.value); setErreur(''); }} />
          </div>
          <div class="zumrel-champ echanges-pleine-largeur">
            <label for="dossier-auto">{t.dossier}</label>
            <div class="echanges-dossier-choix">
              <input id="dossier-auto" type="text" placeholder={etat.dossier_par_defaut} data-testid="input-dossier-auto"
                value={dossier} disabled={occupe} onInput={(e) => setDossier(e.currentTarget.value)} />
              <button type="button" class="zumrel-bouton" disabled={occupe} onClick={() => void choisir()}>
                {t.choisirDossier}
              </button>
            </div>
          </div>
          <div class="parametres-actions echanges-pleine-largeur">
            <button type="submit" class="zumrel-bouton zumrel-bouton-principal" disabled={occupe}
              data-testid="btn-activer-sauvegarde-auto">
              {t.activer}
            </button>
          </div>
        </form>
      )}
      <p class="zumrel-error echanges-erreur" role="alert">{erreur}</p>
    </div>
  );
}
