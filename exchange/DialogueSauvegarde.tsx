// The encrypted backup dialog: a passphrase, then the host encrypts every record
// into a file, or decrypts a chosen file and replaces the registers with it. The
// passphrase lives in this dialog only and is forgotten when it closes.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Structure } from './identite';
import { accesDonneesHote, type BilanRestauration } from '../ui/hote/donnees';
import { messageErreur } from '../ui/hote/hote';
import { messageFichierEnregistre } from '../ui/hote/fichiers';
import { intercepterRetour } from '../ui/coquille/interceptionRetour';
import { messageSauvegardeCreee, phraseAcceptee, televerserChoisi, texteLecture, textesSauvegarde as t } from './echanges';
import './echanges.css';

// The file to restore: chosen in the page, or the token of one the host's chooser gave.
export type EtatDialogueSauvegarde = { mode: 'export' } | { mode: 'restauration'; fichier: File | string };

interface Proprietes {
  etat: EtatDialogueSauvegarde;
  /** The identity as the interface holds it, unsaved edits included. */
  structure(): Structure;
  onAnnuler(): void;
  onExportee(message: string): void;
  onRestauree(bilan: BilanRestauration): void;
}

export function DialogueSauvegarde(p: Proprietes) {
  const [phrase, setPhrase] = useState('');
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);
  const [attente, setAttente] = useState('');
  // The chosen file once handed to the host: a second try with another passphrase reuses it.
  const jeton = useRef<string | null>(null);
  const exporter = p.etat.mode === 'export';

  function annuler() {
    if (jeton.current) void accesDonneesHote.abandonnerTeleversement(jeton.current).catch(() => {});
    p.onAnnuler();
  }

  useEffect(() => intercepterRetour(() => {
    if (!occupe) annuler();
  }));

  async function confirmer() {
    if (occupe) return;
    if (!phraseAcceptee(phrase)) {
      setErreur(t.phraseTropCourte);
      return;
    }
    setOccupe(true);
    setErreur('');
    try {
      if (p.etat.mode === 'export') {
        setAttente('Chiffrement et enregistrement en cours…');
        const chemin = await accesDonneesHote.exporterSauvegarde(p.structure(), phrase);
        p.onExportee(messageSauvegardeCreee(messageFichierEnregistre(chemin)));
      } else {
        const fichier = p.etat.fichier;
        jeton.current ??= typeof fichier === 'string'
          ? fichier
          : await televerserChoisi(fichier, (fraction) => setAttente(texteLecture(fraction)));
        setAttente('Déchiffrement et restauration en cours…');
        p.onRestauree(await accesDonneesHote.restaurerFichierSauvegarde(jeton.current, phrase));
      }
    } catch (raison) {
      setErreur(messageErreur(raison) || t.echec);
      setOccupe(false);
    }
  }

  return (
    <div class="zumrel-fond-dialogue" role="dialog" aria-modal="true" aria-label={t.nomAccessible} data-testid="modal-sauvegarde">
      <form
        class="zumrel-carte zumrel-dialogue echanges-dialogue"
        aria-busy={occupe}
        onSubmit={(e) => {
          e.preventDefault();
          void confirmer();
        }}
      >
        <h2>{exporter ? t.titreExport : t.titreRestauration}</h2>
        <p class="echanges-explication">{t.explication}</p>
        <div class="zumrel-champ">
          <label for="phrase-sauvegarde">{t.libellePhrase}</label>
          <input
            id="phrase-sauvegarde"
            type="password"
            autoComplete={exporter ? 'new-password' : 'current-password'}
            placeholder={t.indicationPhrase}
            data-testid="input-phrase-sauvegarde"
            value={phrase}
            disabled={occupe}
            autoFocus
            onInput={(e) => {
              setPhrase(e.currentTarget.value);
              setErreur('');
            }}
          />
        </div>
        <p class="zumrel-error echanges-erreur" role="alert">{erreur}</p>
        {occupe && <p class="echanges-attente" role="status">{attente}</p>}
        <div class="zumrel-dialogue-actions">
          <button type="button" class="zumrel-bouton" disabled={occupe} onClick={annuler}>{t.annuler}</button>
          <button type="submit" class="zumrel-bouton zumrel-bouton-principal" disabled={occupe} data-testid="confirmer-sauvegarde">
            {exporter ? t.chiffrer : t.dechiffrer}
          </button>
        </div>
      </form>
    </div>
  );
}
