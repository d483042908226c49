// A collaborator's join screen: the invitation code (taken from the link when
// there is one), then the sign-in, with the first access's personal password
// and PIN. Hashes are computed here, in a worker where the browser gives no
// Web Crypto, so that only hashes travel on the Wi-Fi.
import { useRef, useState } from 'preact/hooks';
import { hacherIdentifiant, nouveauSelHex, texteAuthentificationSecurisee } from '../../security/empreinte';
import { application } from '../hote/application';
import { libelleAppareil, lireSel, rejoindre, seConnecter, type DecisionSecondaire } from './clientWifi';
import type { Compte } from '../hote/donnees';
import { texteAttenteAutre } from './fileAttente';
import { ecrireDernierAcces, type DernierAcces } from './sessionWifi';
import { chiffresSeulement } from '../equipe/equipe';
import { toucheListeOnglets } from '../coquille/onglets';
import { useMessageEnVue } from '../coquille/messageEnVue';
import { stockageLocal } from '../../security/reglesAssistant';
import { identifiantCanonique } from '../../security/connexion';
import './rejoindre.css';

export const textesRejoindre = {
  titreInvitation: 'Rejoindre l\'équipe',
  titreConnexion: 'Connexion collaborateur',
  reseauParDefaut: 'Réseau Wi-Fi local de l\'équipe',
  ongletInvitation: 'Code d\'invitation (15 min)',
  ongletDirect: 'Connexion directe',
  texteCode: 'Saisissez le code d\'invitation à 6 chiffres (valable 15 minutes) communiqué par le Propriétaire de l\'appareil maître.',
  champCode: 'Code d\'invitation à 6 chiffres *',
  verifier: 'Valider le code d\'invitation',
  verification: 'Vérification en cours...',
  codeIncomplet: 'Saisissez le code d\'invitation à 6 chiffres fourni par le Propriétaire.',
  codeRefuse: 'Code d\'invitation refusé par l\'appareil maître.',
  injoignable: 'Impossible de joindre l\'appareil maître sur le réseau Wi-Fi local.',
  identifiantVide: 'Saisissez votre identifiant collaborateur.',
  pinIncomplet: 'Saisissez votre code PIN à 6 chiffres.',
  compteIntrouvable: 'Compte collaborateur introuvable sur l\'appareil maître.',
  premierAccesDetecte:
    'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
  mdpVide: 'Saisissez votre mot de passe.',
  mdpCourt: 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.',
  mdpConfirmation: 'La confirmation du nouveau mot de passe ne correspond pas.',
  mdpIdentique: 'Choisissez un mot de passe différent du mot de passe initial.',
  pinNouveau: 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.',
  pinConfirmation: 'La confirmation du nouveau PIN ne correspond pas.',
  pinIdentique: 'Choisissez un PIN personnel différent du PIN initial.',
  connexionRefusee: 'Connexion refusée par l\'appareil maître.',
  communication: 'Erreur de communication avec l\'appareil maître sur le Wi-Fi local.',
  seConnecter: 'Se connecter à l\'équipe',
  enregistrer: 'Enregistrer mes accès et ouvrir l\'application',
  attente: texteAuthentificationSecurisee,
  hachage: 'Vérification sécurisée du PIN…',
  codeDejaUtilise: 'Cette invitation a déjà servi sur ce navigateur : connectez-vous directement avec votre identifiant, votre mot de passe et votre PIN personnels.',
  conseilHorsLigne: 'Gardez ensuite cette page ouverte : si l\'appareil maître devient injoignable, ne la rechargez pas et ne la fermez pas, vos saisies y restent et partiront à son retour.',
} as const;

// The join answer of an invitation already used.
const messageInvitationUtilisee = 'Cette invitation a déjà été utilisée.';

// The account as the join or the salt route described it.
interface CompteRejoint {
  identifiant: string;
  nom: string;
  sel: string;
  aMotDePasse: boolean;
  premierAcces: boolean;
  code: string;
}

// The first-access checks, in their order: the message of the first that fails, or null.
export function refusPremierAcces(s: { mdp: string; nouveauMdp: string; confirmationMdp: string; pin: string; nouveauPin: string; confirmationPin: string; aMotDePasse: boolean }): string | null {
  if ([...s.nouveauMdp].length < 6) return textesRejoindre.mdpCourt;
  if (s.nouveauMdp !== s.confirmationMdp) return textesRejoindre.mdpConfirmation;
  if (s.aMotDePasse && s.nouveauMdp === s.mdp) return textesRejoindre.mdpIdentique;
  if (!/^\d{6}$/.test(s.nouveauPin)) return textesRejoindre.pinNouveau;
  if (s.nouveauPin !== s.confirmationPin) return textesRejoindre.pinConfirmation;
  if (s.nouveauPin === s.pin) return textesRejoindre.pinIdentique;
  return null;
}

export function EcranRejoindre(p: {
  decision: DecisionSecondaire;
  message: string;
  /** Changes that wait on this browser, by author. */
  attentes: { auteur: string; nombre: number }[];
  /** The account and code this browser signed in with last. */
  dernierAcces: DernierAcces | null;
  onConnecte(jeton: string, compte: Compte, structure: unknown): void;
}) {
  const codeDuLien = chiffresSeulement(p.decision.codeInvitation);
  // A link whose code this browser already used (a session that expired): straight to the direct sign-in.
  const dejaUtilise = p.dernierAcces !== null && codeDuLien !== '' && p.dernierAcces.code === codeDuLien;
  const [onglet, setOnglet] = useState<'invitation' | 'connexion'>(dejaUtilise ? 'connexion' : 'invitation');
  const [code, setCode] = useState(codeDuLien);
  const [info, setInfo] = useState(dejaUtilise ? textesRejoindre.codeDejaUtilise : '');
  const [erreur, setErreur] = useState(p.message);
  const refErreur = useRef<HTMLParagraphElement>(null);
  useMessageEnVue(refErreur, erreur);
  const [attente, setAttente] = useState<string | null>(null);
  const [compte, setCompte] = useState<CompteRejoint | null>(null);
  const [identifiant, setIdentifiant] = useState(dejaUtilise ? p.dernierAcces?.identifiant ?? '' : '');
  const [mdp, setMdp] = useState('');
  const [pin, setPin] = useState('');
  const [nouveauMdp, setNouveauMdp] = useState('');
  const [confirmationMdp, setConfirmationMdp] = useState('');
  const [nouveauPin, setNouveauPin] = useState('');
  const [confirmationPin, setConfirmationPin] = useState('');
  const appareil = libelleAppareil(navigator.userAgent);
  const premierAcces = compte?.premierAcces === true;
  const aMotDePasse = compte ? compte.aMotDePasse : true;

  const commencer = () => {
    setInfo('');
    setErreur('');
  };

  // The direct sign-in forgets what a join found, and offers the identifier this browser used last.
  const ouvrirConnexionDirecte = (suggere = p.dernierAcces?.identifiant ?? '') => {
    setCompte(null);
    if (!identifiant) setIdentifiant(suggere);
    setOnglet('connexion');
  };

  async function valider() {
    commencer();
    if (!/^\d{6}$/.test(code)) {
      setErreur(textesRejoindre.codeIncomplet);
      return;
    }
    setAttente(textesRejoindre.verification);
    const reponse = await rejoindre(code, appareil);
    setAttente(null);
    if (!reponse) {
      setErreur(textesRejoindre.injoignable);
      return;
    }
    const c = reponse.corps ?? {};
    if (c.erreur === messageInvitationUtilisee && p.dernierAcces) {
      ouvrirConnexionDirecte(p.dernierAcces.identifiant);
      setInfo(textesRejoindre.codeDejaUtilise);
      return;
    }
    if (c.ok !== true || typeof c.identifiant !== 'string' || typeof c.sel_hex !== 'string') {
      setErreur(typeof c.erreur === 'string' ? c.erreur : textesRejoindre.codeRefuse);
      return;
    }
    const nom = typeof c.nom_complet === 'string' && c.nom_complet ? c.nom_complet : c.identifiant;
    setCompte({ identifiant: c.identifiant, nom, sel: c.sel_hex, aMotDePasse: c.a_mot_de_passe === true, premierAcces: c.premier_acces === true, code });
    setIdentifiant(c.identifiant);
    setInfo(c.premier_acces === true
      ? `Invitation validée pour ${nom}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
      : `Invitation validée pour ${nom}. Saisissez vos identifiants.`);
    setOnglet('connexion');
  }

  async function connecter() {
    commencer();
    const id = identifiantCanonique(identifiant);
    if (!id) {
      setErreur(textesRejoindre.identifiantVide);
      return;
    }
    if (!/^\d{6}$/.test(pin)) {
      setErreur(textesRejoindre.pinIncomplet);
      return;
    }
    let connu = compte;
    if (!connu?.sel) {
      setAttente(textesRejoindre.attente);
      const reponse = await lireSel(id);
      setAttente(null);
      const c = reponse?.corps ?? {};
      if (!reponse || c.ok !== true || typeof c.sel_hex !== 'string') {
        setErreur(reponse ? (typeof c.erreur === 'string' ? c.erreur : textesRejoindre.compteIntrouvable) : textesRejoindre.communication);
        return;
      }
      connu = { identifiant: id, nom: connu?.nom ?? id, sel: c.sel_hex, aMotDePasse: c.a_mot_de_passe === true, premierAcces: c.premier_acces === true, code: connu?.code ?? '' };
      setCompte(connu);
      if (connu.premierAcces && (!nouveauMdp || !nouveauPin)) {
        setErreur(textesRejoindre.premierAccesDetecte);
        return;
      }
    }
    if (connu.aMotDePasse && !mdp) {
      setErreur(textesRejoindre.mdpVide);
      return;
    }
    if (connu.premierAcces) {
      const refus = refusPremierAcces({ mdp, nouveauMdp, confirmationMdp, pin, nouveauPin, confirmationPin, aMotDePasse: connu.aMotDePasse });
      if (refus) {
        setErreur(refus);
        return;
      }
    }
    try {
      setAttente(textesRejoindre.hachage);
      // Each hash in its own worker: a phone with several cores computes them side by side.
      const sel = nouveauSelHex();
      const [pinHache, mdpHache, nouveauPinHache, nouveauMdpHache] = await Promise.all([
        hacherIdentifiant(pin, connu.sel),
        connu.aMotDePasse ? hacherIdentifiant(mdp, connu.sel) : Promise.resolve(''),
        connu.premierAcces ? hacherIdentifiant(nouveauPin, sel) : Promise.resolve(''),
        connu.premierAcces ? hacherIdentifiant(nouveauMdp, sel) : Promise.resolve(''),
      ]);
      const corps: Record<string, string> = {
        identifiant: id, pin_hash_hex: pinHache, mot_de_passe_hash_hex: mdpHache, code_invite: connu.code, device_label: appareil,
      };
      if (connu.premierAcces) {
        corps.nouveau_sel_hex = sel;
        corps.nouveau_pin_hash_hex = nouveauPinHache;
        corps.nouveau_mdp_hash_hex = nouveauMdpHache;
      }
      setAttente(textesRejoindre.attente);
      const reponse = await seConnecter(corps);
      const c = reponse?.corps ?? {};
      if (!reponse) {
        setErreur(textesRejoindre.communication);
        return;
      }
      if (c.ok !== true || typeof c.token !== 'string' || !c.compte) {
        setErreur(typeof c.erreur === 'string' ? c.erreur : textesRejoindre.connexionRefusee);
        return;
      }
      ecrireDernierAcces(stockageLocal(), { identifiant: id, code: connu.code });
      p.onConnecte(c.token, c.compte as Compte, c.structure);
    } finally {
      setAttente(null);
    }
  }

  // Digits only, six at most, whatever is typed or pasted.
  const champPin = (changer: (v: string) => void) => (e: Event) => {
    const champ = e.currentTarget as HTMLInputElement;
    champ.value = chiffresSeulement(champ.value);
    changer(champ.value);
  };

  // A refusal answers just above the button that was pressed, brought into view.
  const ligneErreur = (
    <p ref={refErreur} class="rejoindre-erreur zumrel-message-en-vue" data-testid="erreur-rejoindre" role="alert">{erreur}</p>
  );

  return (
    <div class="rejoindre" data-testid="ecran-rejoindre-equipe">
      <header class="rejoindre-entete">
        <img src="icones/32x32.png" alt="" width={40} height={40} />
        <div>
          <h1>{onglet === 'invitation' ? textesRejoindre.titreInvitation : textesRejoindre.titreConnexion}</h1>
          <p>{`${application.nom} · ${p.decision.info?.structure_nom || textesRejoindre.reseauParDefaut}`}</p>
        </div>
      </header>
      <div class="rejoindre-onglets" role="tablist" onKeyDown={toucheListeOnglets}>
        <button type="button" role="tab" aria-selected={onglet === 'invitation'} data-testid="onglet-rejoindre-invite"
          onClick={() => setOnglet('invitation')}>{textesRejoindre.ongletInvitation}</button>
        <button type="button" role="tab" aria-selected={onglet === 'connexion'} data-testid="onglet-connexion-directe"
          onClick={() => ouvrirConnexionDirecte()}>{textesRejoindre.ongletDirect}</button>
      </div>
      {p.attentes.length > 0 && (
        <div class="rejoindre-attente" data-testid="file-attente-rejoindre">
          {p.attentes.map((a) => <p key={a.auteur}>{texteAttenteAutre(a)}</p>)}
        </div>
      )}
      <p class="rejoindre-info" data-testid="info-rejoindre" role="status">{info}</p>
      {/* Keyed: a field of one form reused for the other would keep its limits (a code's six
          digits, or none at all once Preact clears them to 0), and the identifier would take no text. */}
      {onglet === 'invitation' ? (
        <form key="code" class="rejoindre-formulaire" data-testid="form-rejoindre-code" onSubmit={(e) => {
          e.preventDefault();
          void valider();
        }}>
          <p>{textesRejoindre.texteCode}</p>
          <p class="rejoindre-conseil" data-testid="conseil-page-ouverte">{textesRejoindre.conseilHorsLigne}</p>
          <div class="zumrel-champ">
            <label for="wifi-input-code">{textesRejoindre.champCode}</label>
            <input id="wifi-input-code" data-testid="wifi-input-code" inputMode="numeric" placeholder="000000" maxLength={6}
              autoComplete="one-time-code" value={code} onInput={champPin(setCode)} />
          </div>
          {ligneErreur}
          <button type="submit" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-verifier-invitation-wifi"
            disabled={attente !== null}>{attente ?? textesRejoindre.verifier}</button>
        </form>
      ) : (
        <form key="connexion" class="rejoindre-formulaire" data-testid="form-connexion-collaborateur" onSubmit={(e) => {
          e.preventDefault();
          void connecter();
        }}>
          {compte?.nom && <p>{`Collaborateur : ${compte.nom}`}</p>}
          <div class="zumrel-champ">
            <label for="wifi-login-identifiant">Identifiant collaborateur *</label>
            <input id="wifi-login-identifiant" data-testid="wifi-login-identifiant" autoCapitalize="none" autoComplete="username"
              readOnly={!!compte?.code} value={identifiant}
              onInput={(e) => {
                setIdentifiant(e.currentTarget.value);
                setCompte(null);
              }} />
          </div>
          {aMotDePasse && (
            <div class="zumrel-champ">
              <label for="wifi-login-mdp">{premierAcces ? 'Mot de passe initial (remis par le Propriétaire) *' : 'Mot de passe personnel *'}</label>
              <input id="wifi-login-mdp" data-testid="wifi-login-mdp" type="password" autoComplete="current-password" value={mdp}
                onInput={(e) => setMdp(e.currentTarget.value)} />
            </div>
          )}
          <div class="zumrel-champ">
            <label for="wifi-login-pin">{premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *'}</label>
            <input id="wifi-login-pin" data-testid="wifi-login-pin" type="password" inputMode="numeric" maxLength={6} placeholder="••••••"
              value={pin} onInput={champPin(setPin)} />
          </div>
          {premierAcces && (
            <fieldset class="rejoindre-premier-acces" data-testid="bloc-personnalisation-premier-acces">
              <legend>Premier accès — Personnalisation obligatoire</legend>
              <div class="zumrel-champ">
                <label for="wifi-new-mdp">Nouveau mot de passe personnel (6+ car.) *</label>
                <input id="wifi-new-mdp" data-testid="wifi-new-mdp" type="password" autoComplete="new-password" value={nouveauMdp}
                  onInput={(e) => setNouveauMdp(e.currentTarget.value)} />
              </div>
              <div class="zumrel-champ">
                <label for="wifi-new-mdp-confirm">Confirmer le nouveau mot de passe *</label>
                <input id="wifi-new-mdp-confirm" data-testid="wifi-new-mdp-confirm" type="password" autoComplete="new-password"
                  value={confirmationMdp} onInput={(e) => setConfirmationMdp(e.currentTarget.value)} />
              </div>
              <div class="zumrel-champ">
                <label for="wifi-new-pin">Nouveau PIN (6 chiffres) *</label>
                <input id="wifi-new-pin" data-testid="wifi-new-pin" type="password" inputMode="numeric" maxLength={6}
                  value={nouveauPin} onInput={champPin(setNouveauPin)} />
              </div>
              <div class="zumrel-champ">
                <label for="wifi-new-pin-confirm">Confirmer le nouveau PIN *</label>
                <input id="wifi-new-pin-confirm" data-testid="wifi-new-pin-confirm" type="password" inputMode="numeric" maxLength={6}
                  value={confirmationPin} onInput={champPin(setConfirmationPin)} />
              </div>
            </fieldset>
          )}
          {ligneErreur}
          <button type="submit" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-connexion-collaborateur-wifi"
            disabled={attente !== null}>
            {attente ?? (premierAcces ? textesRejoindre.enregistrer : textesRejoindre.seConnecter)}
          </button>
        </form>
      )}
    </div>
  );
}
