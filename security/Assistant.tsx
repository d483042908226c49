// The set-up assistant: shown once, on a device without any account, to
// create the owner account and the first organisation identity.
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import type { TargetedEvent } from 'preact';
import { libellePays, pays, paysParCode } from '../exchange/identite';
import { application } from '../ui/hote/application';
import { accesDonneesHote, type Compte } from '../ui/hote/donnees';
import {
  chargerBrouillon,
  construireStructure,
  enregistrerBrouillon,
  stockageLocal,
  supprimerBrouillon,
  validerAssistant,
  type ChampTexteAssistant,
  type EtapeAssistant,
  type ValeursAssistant,
} from './reglesAssistant';
import { filtrerChiffresPin } from './pin';
import './assistant.css';
import { messageErreur } from '../ui/hote/hote';

export interface AssistantProps {
  // The owner is created and its session opened in the host; the shell then reads the identity from there.
  onCree: (compte: Compte) => void;
}


export function Assistant({ onCree }: AssistantProps) {
  const stockage = useRef(stockageLocal()).current;
  const [valeurs, setValeurs] = useState<ValeursAssistant>(() => chargerBrouillon(stockage));
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);
  const enCours = useRef(false);
  const monte = useRef(true);
  const premierRendu = useRef(true);
  const id = useId();

  useEffect(
    () => () => {
      monte.current = false;
    },
    [],
  );

  // Rewritten on every change, not at opening: the draft read is already there.
  useEffect(() => {
    if (premierRendu.current) {
      premierRendu.current = false;
      return;
    }
    enregistrerBrouillon(stockage, valeurs);
  }, [valeurs]);

  const changer = (cle: ChampTexteAssistant) => (e: TargetedEvent<HTMLInputElement | HTMLSelectElement>) => {
    const valeur = e.currentTarget.value;
    setValeurs((v) => ({ ...v, [cle]: valeur }));
  };
  const allerA = (etape: EtapeAssistant) => setValeurs((v) => ({ ...v, etape }));

  const saisirPin = (e: TargetedEvent<HTMLInputElement>) => {
    const chiffres = filtrerChiffresPin(e.currentTarget.value);
    // Write back at once: a dropped letter leaves the state unchanged, so no re-render would remove it.
    e.currentTarget.value = chiffres;
    setPin(chiffres);
  };

  async function creer(e: TargetedEvent<HTMLFormElement>) {
    e.preventDefault();
    if (enCours.current) return;
    const validation = validerAssistant(valeurs.identifiant, pin);
    if (!validation.valide) {
      setErreur(validation.erreur);
      // Both checks concern step 1: show the field at fault (a draft resumed on step 2 has no PIN yet).
      allerA(1);
      return;
    }
    setErreur('');
    const structure = construireStructure(valeurs);
    enCours.current = true;
    setOccupe(true);
    try {
      const compte = await accesDonneesHote.creerCompteProprietaire(valeurs.identifiant.trim(), pin, structure);
      supprimerBrouillon(stockage);
      onCree(compte);
    } catch (raison) {
      if (monte.current) setErreur(messageErreur(raison));
    } finally {
      enCours.current = false;
      if (monte.current) setOccupe(false);
    }
  }

  const etape = valeurs.etape;
  return (
    <div class="zumrel-assistant">
      <form class="zumrel-carte zumrel-assistant-carte" onSubmit={creer} noValidate aria-busy={occupe}>
        <header class="zumrel-assistant-entete">
          <img class="zumrel-assistant-logo" src="icones/128x128.png" width={48} height={48} alt="" />
          <div>
            <h1 class="zumrel-assistant-titre">{application.nom}</h1>
            <p class="zumrel-assistant-sous-titre">Initialisation de l'appareil maître</p>
          </div>
        </header>

        <ol class="zumrel-assistant-etapes">
          <li class={etape === 1 ? 'zumrel-assistant-etape-active' : undefined} aria-current={etape === 1 ? 'step' : undefined}>
            <span aria-hidden="true">1</span> Compte Propriétaire
          </li>
          <li class={etape === 2 ? 'zumrel-assistant-etape-active' : undefined} aria-current={etape === 2 ? 'step' : undefined}>
            <span aria-hidden="true">2</span> Votre structure
          </li>
        </ol>

        <fieldset class="zumrel-assistant-champs" disabled={occupe}>
          {etape === 1 ? (
            <div class="zumrel-assistant-pile">
              <div class="zumrel-champ">
                <label for={`${id}-identifiant`}>Identifiant du Propriétaire *</label>
                <input
                  id={`${id}-identifiant`}
                  data-testid="champ-identifiant"
                  type="text"
                  autoComplete="username"
                  autoCapitalize="none"
                  spellcheck={false}
                  value={valeurs.identifiant}
                  onInput={changer('identifiant')}
                />
              </div>
              <div class="zumrel-champ">
                <label for={`${id}-pin`}>Code PIN personnel (6 chiffres) *</label>
                <input
                  id={`${id}-pin`}
                  data-testid="champ-pin"
                  class="zumrel-assistant-pin"
                  type="password"
                  inputMode="numeric"
                  pattern="[0-9]*"
                  maxLength={6}
                  autoComplete="new-password"
                  value={pin}
                  onInput={saisirPin}
                />
              </div>
              <div class="zumrel-champ">
                <label for={`${id}-pays`}>Pays et devise (CFA / RDC hors ligne) *</label>
                <select
                  id={`${id}-pays`}
                  data-testid="champ-pays"
                  value={paysParCode(valeurs.paysCode).code}
                  onChange={changer('paysCode')}
                >
                  {pays.map((p) => (
                    <option key={p.code} value={p.code}>
                      {libellePays(p)}
                    </option>
                  ))}
                </select>
              </div>
            </div>
          ) : (
            <div class="zumrel-assistant-pile">
              <div class="zumrel-assistant-ligne zumrel-assistant-ligne-65">
                <div class="zumrel-champ">
                  <label for={`${id}-nom`}>Nom de votre structure</label>
                  <input id={`${id}-nom`} type="text" autoComplete="organization" value={valeurs.nomOrganisme} onInput={changer('nomOrganisme')} />
                </div>
                <div class="zumrel-champ">
                  <label for={`${id}-ville`}>Ville de signature</label>
                  <input id={`${id}-ville`} type="text" value={valeurs.villeSignature} onInput={changer('villeSignature')} />
                </div>
              </div>
              <div class="zumrel-assistant-ligne zumrel-assistant-ligne-60">
                <div class="zumrel-champ">
                  <label for={`${id}-signataire`}>Nom complet du signataire</label>
                  <input id={`${id}-signataire`} type="text" autoComplete="name" value={valeurs.signataireNom} onInput={changer('signataireNom')} />
                </div>
                <div class="zumrel-champ">
                  <label for={`${id}-fonction`}>Fonction du signataire</label>
                  <input id={`${id}-fonction`} type="text" value={valeurs.signataireFonction} onInput={changer('signataireFonction')} />
                </div>
              </div>
            </div>
          )}

          <p class="zumrel-error zumrel-assistant-erreur" role="alert">
            {erreur}
          </p>

          <div class="zumrel-assistant-actions">
            {etape === 1 ? (
              <button type="button" class="zumrel-bouton" onClick={() => allerA(2)}>
                Configurer ma structure
              </button>
            ) : (
              <button type="button" class="zumrel-bouton" onClick={() => allerA(1)}>
                Précédent
              </button>
            )}
            <button type="submit" class="zumrel-bouton zumrel-bouton-principal" data-testid="bouton-creer-proprietaire" disabled={occupe}>
              {occupe ? 'Création sécurisée…' : 'Créer le compte et démarrer'}
            </button>
          </div>
        </fieldset>
      </form>
    </div>
  );
}
