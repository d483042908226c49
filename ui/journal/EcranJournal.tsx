// The audit journal screen ("journal"): the 80 newest entries, read once per
// opening, a chain check on demand, and each entry's digest one press away
// from the clipboard.
import { useEffect, useRef, useState } from 'preact/hooks';
import { accesDonneesHote, type EntreeJournal } from '../hote/donnees';
import { Icone } from '../coquille/Icone';
import {
  dureeCopieMs, empreinteCourte, entetesJournal, horodatageAffiche, messageErreur, messageVerification, titreCopieEmpreinte,
  titreJournal,
} from './journal';
import './journal.css';
import { aujourdhui } from '../../core/dates';
import { useRapportA4 } from '../../documents/OutilsDocuments';
import { construireRapportJournal } from '../../documents/rapports';
import type { Structure } from '../../exchange/identite';

// No copy icon ships in the icons folder: two offset sheets, in the text colour.
function IconeCopie() {
  return (
    <svg class="journal-icone-copie" width="14" height="14" viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      <rect x="5.5" y="5.5" width="8" height="9" rx="1.5" fill="none" stroke="currentColor" stroke-width="1.5" />
      <path d="M3.5 10.5h-0.5a1.5 1.5 0 0 1-1.5-1.5v-6.5a1.5 1.5 0 0 1 1.5-1.5h5.5a1.5 1.5 0 0 1 1.5 1.5v0.5"
        fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" />
    </svg>
  );
}

export function EcranJournal({ structure }: { structure: Structure }) {
  const [entrees, setEntrees] = useState<EntreeJournal[] | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);
  const [verification, setVerification] = useState<{ texte: string; intacte: boolean } | null>(null);
  const [verifie, setVerifie] = useState(false);
  const [copiee, setCopiee] = useState<string | null>(null);
  const minuterie = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [messageImpression, setMessageImpression] = useState<string | null>(null);
  const rapport = useRapportA4({
    base: 'Journal-Audit-SHA256-mnr',
    orientationInitiale: 'landscape',
    construire: (orientation) =>
      construireRapportJournal({
        entrees: entrees ?? [],
        messageVerification: verification?.texte ?? null,
        orientation,
        structure,
        aujourdhui: aujourdhui(new Date()),
      }),
  });
  const sansEntree = !entrees || entrees.length === 0;

  // Read once per opening: the list must not shift under the reader's eyes.
  useEffect(() => {
    let actif = true;
    accesDonneesHote.lireJournalRecent().then(
      (liste) => { if (actif) setEntrees(liste); },
      (raison) => {
        if (!actif) return;
        setEntrees([]);
        setErreur(messageErreur(raison));
      },
    );
    return () => {
      actif = false;
      clearTimeout(minuterie.current);
    };
  }, []);

  async function verifier() {
    setVerifie(true);
    try {
      const resultat = await accesDonneesHote.verifierJournal();
      setVerification({ texte: messageVerification(resultat), intacte: resultat.intacte });
    } catch (raison) {
      setErreur(messageErreur(raison));
    } finally {
      setVerifie(false);
    }
  }

  async function copier(entree: EntreeJournal) {
    try {
      await navigator.clipboard.writeText(entree.hash_courant);
    } catch (raison) {
      setErreur(`Impossible de copier l'empreinte : ${messageErreur(raison)}`);
      return;
    }
    clearTimeout(minuterie.current);
    setCopiee(entree.id);
    minuterie.current = setTimeout(() => setCopiee(null), dureeCopieMs);
  }

  return (
    <section class="journal" data-testid="ecran-journal" aria-labelledby="journal-titre">
      <header class="journal-entete">
        <h2 id="journal-titre" class="journal-titre">
          <Icone nom="journal" taille={22} />
          <span>{titreJournal}</span>
        </h2>
        <div class="journal-actions">
          <button type="button" class="zumrel-bouton zumrel-bouton-principal" disabled={verifie} onClick={() => void verifier()}>
            Vérifier l'intégrité SHA-256
          </button>
          <button type="button" class="zumrel-bouton" data-testid="btn-apercu-journal" disabled={sansEntree}
            onClick={() => {
              setMessageImpression(null);
              rapport.ouvrir();
            }}>
            Aperçu & PDF A4
          </button>
          <button type="button" class="zumrel-bouton" data-testid="btn-imprimer-journal" disabled={sansEntree}
            onClick={async () => setMessageImpression(await rapport.imprimer())}>
            Imprimer
          </button>
        </div>
      </header>

      <div aria-live="polite" class="journal-annonces">
        {verification && (
          <p
            data-testid="message-journal"
            class={`zumrel-message journal-verification${verification.intacte ? '' : ' journal-anomalie'}`}>
            {verification.texte}
          </p>
        )}
        {erreur && <p class="zumrel-error">{erreur}</p>}
        {messageImpression && <p class="zumrel-message" data-testid="message-impression-journal">{messageImpression}</p>}
        {copiee && <span class="journal-masque">Copié</span>}
      </div>

      {entrees === null ? (
        <p class="journal-vide">Chargement du journal...</p>
      ) : entrees.length === 0 ? (
        <p class="journal-vide">Aucune entrée dans le journal.</p>
      ) : (
        <div class="journal-defilement">
          <table class="journal-table">
            <thead>
              <tr>
                {entetesJournal.map((entete) => <th key={entete} scope="col">{entete}</th>)}
              </tr>
            </thead>
            <tbody>
              {entrees.map((e) => (
                <tr key={e.id}>
                  <td data-libelle={entetesJournal[0]} class="journal-horodatage">{horodatageAffiche(e.horodatage)}</td>
                  <td data-libelle={entetesJournal[1]}>{e.utilisateur}</td>
                  <td data-libelle={entetesJournal[2]} class="journal-action">{e.action}</td>
                  <td data-libelle={entetesJournal[3]} class="journal-cible">{e.cible}</td>
                  <td data-libelle={entetesJournal[4]}>
                    <button
                      type="button"
                      class="journal-empreinte"
                      title={titreCopieEmpreinte(e.hash_courant)}
                      onClick={() => void copier(e)}
                    >
                      <code>{empreinteCourte(e.hash_courant)}</code>
                      {copiee === e.id ? <span class="journal-copie">Copié</span> : <IconeCopie />}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {rapport.visualiseur}
    </section>
  );
}
