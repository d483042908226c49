// The encrypted backup dialog: a passphrase, then the host encrypts every record
// into a file, or decrypts a chosen file and replaces the registers with it. The
// passphrase lives in this dialog only and is forgotten when it closes.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Structure } from './identite';
import { accesDonneesHote, type BilanRestauration } from '../ui/hote/donnees';
import { messageErreur } from '../ui/hote/hote';
import { messageFichierEnregistre } from '../ui/hote/fichiers';
import { intercepterRetour } from '../ui/coquille/interceptionRetour';
import { messageSauvegardeCreee, phraseAcceptee, refusNouvellePhrase, televerserChoisi, texteLecture, textesSauvegarde as t } from './echanges';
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

interface ProprietesChampPhrase {
  id: string;
  visible: boolean;
  /** A passphrase being chosen (an export), not one typed to read a file. */
  nouvelle: boolean;
  valeur: string;
  occupe: boolean;
  premier?: boolean;
  onChange(valeur: string): void;
}

// One box for a passphrase, its characters shown or hidden; the same element either way, so
// that switching keeps the focus and the caret.
function ChampPhrase(c: ProprietesChampPhrase) {
  const commun = {
    id: c.id,
    autoComplete: c.nouvelle ? 'new-password' : 'current-password',
    placeholder: c.premier ? t.indicationPhrase : undefined,
    'data-testid': `input-${c.id}`,
    value: c.valeur,
    disabled: c.occupe,
    autoFocus: c.premier,
    onInput: (e: Event) => c.onChange((e.currentTarget as HTMLInputElement).value),
  };
  return c.visible ? <input type="text" spellcheck={false} {...commun} /> : <input type="password" {...commun} />;
}

export function DialogueSauvegarde(p: Proprietes) {
  const [phrase, setPhrase] = useState('');
  // A new passphrase is typed twice: a typo would make the file impossible to restore.
  const [confirmation, setConfirmation] = useState('');
  const [visible, setVisible] = useState(false);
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
    const refus = exporter ? refusNouvellePhrase(phrase, confirmation) : phraseAcceptee(phrase) ? null : t.phraseTropCourte;
    if (refus) {
      setErreur(refus);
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
          <ChampPhrase
            id="phrase-sauvegarde"
            visible={visible}
            nouvelle={exporter}
            valeur={phrase}
            occupe={occupe}
            premier
            onChange={(v) => {
              setPhrase(v);
              setErreur('');
            }}
          />
        </div>
        {exporter && (
          <div class="zumrel-champ">
            <label for="phrase-sauvegarde-confirmation">{t.libelleConfirmation}</label>
            <ChampPhrase
              id="phrase-sauvegarde-confirmation"
              visible={visible}
              nouvelle
              valeur={confirmation}
              occupe={occupe}
              onChange={(v) => {
                setConfirmation(v);
                setErreur('');
              }}
            />
          </div>
        )}
        <label class="echanges-afficher-phrase">
          <input type="checkbox" checked={visible} disabled={occupe} data-testid="afficher-phrase-sauvegarde"
            onChange={(e) => setVisible(e.currentTarget.checked)} />
          {t.afficherPhrase}
        </label>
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
