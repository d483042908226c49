// The lock screen of the master device: any active account opens a session
// with its six-digit PIN, typed or tapped on the on-screen keypad.
import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { TargetedEvent } from 'preact';
import { application } from '../ui/hote/application';
import { accesDonneesHote, type Compte } from '../ui/hote/donnees';
import { Icone } from '../ui/coquille/Icone';
import {
  appliquerTouche,
  compteInitial,
  comptesProposes,
  libelleCompte,
  ligneStatut,
  messagesConnexion,
  okActif,
  sousTitreConnexion,
  tailleNomAjustee,
  touchesChiffres,
  verifierSaisie,
  type ToucheClavier,
} from './connexion';
import { filtrerChiffresPin, longueurPin } from './pin';
import './connexion.css';
import { messageErreur } from '../ui/hote/hote';

export interface EcranConnexionProps {
  comptes: Compte[];
  raison: string;
  onOuvert: (compte: Compte) => void;
}


// A mouse or trackpad: the PIN field can take the focus without raising a phone's keyboard over the keypad.
function pointeurFin(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(pointer: fine)').matches;
}

export function EcranConnexion({ comptes, raison, onOuvert }: EcranConnexionProps) {
  const proposes = comptesProposes(comptes);
  const enListe = proposes.length > 1;
  const [entree, setEntree] = useState(() => compteInitial(comptes));
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState('');
  const [pinErrone, setPinErrone] = useState(false);
  const [verification, setVerification] = useState(false);
  // The state above lags one render behind; these refs stop a second verification at once.
  const enCours = useRef(false);
  const monte = useRef(true);
  const nomRef = useRef<HTMLHeadingElement>(null);
  const pinRef = useRef<HTMLInputElement>(null);
  const id = useId();

  useEffect(() => {
    if (pointeurFin()) pinRef.current?.focus();
    return () => {
      monte.current = false;
    };
  }, []);

  // After the team changes, a chosen account that is no longer offered gives way to the first one.
  useEffect(() => {
    if (enListe && !proposes.some((c) => c.identifiant === entree)) setEntree(proposes[0].identifiant);
  }, [comptes]);

  useLayoutEffect(() => {
    const nom = nomRef.current;
    if (!nom) return undefined;
    const ajuster = () => {
      nom.style.fontSize = '20px';
      nom.style.fontSize = `${tailleNomAjustee(nom.clientWidth, nom.scrollWidth)}px`;
    };
    ajuster();
    void document.fonts?.ready.then(() => monte.current && ajuster());
    window.addEventListener('resize', ajuster);
    return () => window.removeEventListener('resize', ajuster);
  }, []);

  const effacerErreur = () => {
    setErreur('');
    setPinErrone(false);
  };

  const choisirCompte = (e: TargetedEvent<HTMLInputElement | HTMLSelectElement>) => {
    setEntree(e.currentTarget.value);
    setErreur('');
  };

  const saisirPin = (e: TargetedEvent<HTMLInputElement>) => {
    const chiffres = filtrerChiffresPin(e.currentTarget.value);
    // Write back at once: a dropped letter leaves the state unchanged, so no re-render would remove it.
    e.currentTarget.value = chiffres;
    setPin(chiffres);
    effacerErreur();
  };

  const toucher = (touche: ToucheClavier) => {
    if (enCours.current) return;
    setPin((p) => appliquerTouche(p, touche, false));
    effacerErreur();
  };

  async function verifier() {
    if (enCours.current) return;
    setPinErrone(false);
    const saisie = verifierSaisie(entree, pin, comptes);
    if (!saisie.ok) {
      setErreur(saisie.erreur);
      return;
    }
    enCours.current = true;
    setVerification(true);
    try {
      const correct = await accesDonneesHote.verifierCodePin(saisie.compte.id, pin);
      if (!monte.current) return;
      if (correct) {
        setErreur('');
        onOuvert(saisie.compte);
      } else {
        setPinErrone(true);
        setErreur(messagesConnexion.pinIncorrect);
        setPin('');
      }
    } catch (raisonHote) {
      if (monte.current) setErreur(messageErreur(raisonHote));
    } finally {
      enCours.current = false;
      if (monte.current) setVerification(false);
    }
  }

  const soumettre = (e: TargetedEvent<HTMLFormElement>) => {
    e.preventDefault();
    void verifier();
  };

  return (
    <div class="zumrel-connexion">
      <form class="zumrel-carte zumrel-connexion-carte" data-testid="ecran-connexion" onSubmit={soumettre} noValidate aria-busy={verification}>
        <div class="zumrel-connexion-entete">
          <img
            class="zumrel-connexion-logo"
            data-testid="logo-unique-connexion"
            src="icones/128x128.png"
            width={58}
            height={58}
            alt=""
          />
          <h1 class="zumrel-connexion-nom" ref={nomRef}>
            {application.nom}
          </h1>
          <p class="zumrel-connexion-sous-titre">{sousTitreConnexion(raison)}</p>
        </div>

        <div class="zumrel-champ">
          <label for={`${id}-compte`}>Compte *</label>
          {enListe ? (
            <select id={`${id}-compte`} data-testid="login-identifiant" value={entree} onChange={choisirCompte}>
              {proposes.map((c) => (
                <option key={c.id} value={c.identifiant}>
                  {libelleCompte(c)}
                </option>
              ))}
            </select>
          ) : (
            <input
              id={`${id}-compte`}
              data-testid="login-identifiant"
              type="text"
              autoComplete="username"
              autoCapitalize="none"
              spellcheck={false}
              value={entree}
              onInput={choisirCompte}
            />
          )}
        </div>

        <div class={`zumrel-champ${pinErrone ? ' zumrel-connexion-pin-errone' : ''}`}>
          <label for={`${id}-pin`}>Code PIN (6 chiffres) *</label>
          <input
            id={`${id}-pin`}
            ref={pinRef}
            data-testid="login-pin"
            class="zumrel-connexion-pin"
            type="password"
            inputMode="numeric"
            pattern="[0-9]*"
            maxLength={longueurPin}
            autoComplete="current-password"
            placeholder="••••••"
            aria-invalid={pinErrone}
            readOnly={verification}
            value={pin}
            onInput={saisirPin}
          />
        </div>

        <div class={`zumrel-connexion-points${pinErrone ? ' zumrel-connexion-points-errone' : ''}`} aria-hidden="true">
          {Array.from({ length: longueurPin }, (_, i) => (
            <span key={i} class={i < pin.length ? 'zumrel-connexion-point-plein' : undefined} />
          ))}
        </div>
        <p class="zumrel-connexion-statut" aria-live="polite">
          {ligneStatut({ verification, pinErrone, chiffres: pin.length })}
        </p>

        <div class="zumrel-connexion-clavier" data-testid="clavier-pin-tactile" role="group" aria-label="Clavier numérique PIN">
          {touchesChiffres.map((t) => (
            <button key={t} type="button" class="zumrel-bouton" onClick={() => toucher(t)}>
              {t}
            </button>
          ))}
          <button type="button" class="zumrel-bouton zumrel-connexion-effacer" aria-label="Effacer le dernier chiffre" onClick={() => toucher('effacer')}>
            Effacer
          </button>
          <button type="button" class="zumrel-bouton" onClick={() => toucher('0')}>
            0
          </button>
          <button
            type="button"
            class="zumrel-bouton zumrel-bouton-principal"
            disabled={!okActif(pin, verification)}
            onClick={() => void verifier()}
          >
            OK
          </button>
        </div>

        <p class="zumrel-error zumrel-connexion-erreur" role="alert">
          {erreur}
        </p>

        <button
          type="submit"
          class="zumrel-bouton zumrel-bouton-principal zumrel-connexion-deverrouiller"
          data-testid="bouton-deverrouiller"
          disabled={verification}
        >
          <Icone nom="cadenas" taille={18} />
          {verification ? 'Vérification...' : "Déverrouiller l'application"}
        </button>
      </form>
    </div>
  );
}
