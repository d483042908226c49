// The team screen ("equipe"): the local Wi-Fi sharing with its connected
// devices, the creation of collaborators with their 15-minute invitation (code,
// link, message, QR code), the owner's check of a code, the accounts with their
// revocation, the team's access report and the sync packages.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useRapportA4 } from '../../documents/OutilsDocuments';
import { construireRapportEquipe } from '../../documents/rapports';
import { PaquetsSync } from '../../exchange/PaquetsSync';
import { fabriquerImageQr, verifierTexteQr } from '../../qr/qr';
import { libelleRole } from '../../security/roles';
import { identifiantCanonique } from '../../security/connexion';
import { aujourdhui } from '../../core/dates';
import type { ContexteShell, EtatServeurWifi } from '../coquille/contexteShell';
import { accesDonneesHote, type Compte, type Invitation, type SessionWifi } from '../hote/donnees';
import {
  arreterPartage, chiffresSeulement, cibleAppareil, demarrerPartage, formulaireInitial, heureSecondes, lienWhatsAppInvitation,
  lireEtatWifi, messageInvitation, messagesEquipe, premierAcces, refusFormulaire, revoquerAppareil, statutCompte, surBase,
  texteArretPartage, texteConflitsReportes, texteRevocation, textesEquipe, type FormulaireCollaborateur,
} from './equipe';
import { DialogueConfirmation, type DemandeConfirmation } from '../coquille/DialogueConfirmation';
import { useMessageEnVue } from '../coquille/messageEnVue';
import { ouvrirLienExterne } from '../hote/fichiers';
import { ecouterDonneesDistantes, messageErreur } from '../hote/hote';
import './equipe.css';
import '../registres/tableau.css';

// Where on the screen a message answers: beside the control that caused it.
type Zone = 'partage' | 'creation' | 'invitation' | 'verification' | 'comptes' | 'paquets';

interface Message {
  texte: string;
  erreur: boolean;
  zone: Zone;
}

function LigneMessage({ message, zone }: { message: Message | null; zone: Zone }) {
  const ref = useRef<HTMLParagraphElement>(null);
  const ici = message?.zone === zone ? message : null;
  useMessageEnVue(ref, ici);
  if (!ici) return null;
  return (
    <p ref={ref} data-testid="message-equipe" role="status" aria-live="polite"
      class={`equipe-message zumrel-message-en-vue${ici.erreur ? ' equipe-message-erreur' : ''}`}>
      {ici.texte}
    </p>
  );
}

// Kept while the application runs, so that the team screen shows it again when reopened.
let invitationGardee: Invitation | null = null;

// While sharing is on, the devices and the accounts (personalised at first access) are read again this often.
const periodeLectureMs = 3000;

export function EcranEquipe({ shell }: { shell: ContexteShell }) {
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [etat, setEtat] = useState<EtatServeurWifi>(shell.etatWifi);
  const [formulaire, setFormulaire] = useState<FormulaireCollaborateur>(() => formulaireInitial(shell.structure));
  const [invitation, setInvitation] = useState<Invitation | null>(invitationGardee);
  const [code, setCode] = useState('');
  const [message, setMessage] = useState<Message | null>(null);
  const [occupe, setOccupe] = useState(false);
  const [confirmation, setConfirmation] = useState<DemandeConfirmation | null>(null);
  // Conflicts just put off: the reminder at the top of the screen comes into view.
  const refReportes = useRef<HTMLDivElement>(null);
  useMessageEnVue(refReportes, shell.conflitsReportes);
  const rapport = useRapportA4({
    base: 'Equipe-WiFi-mnr',
    orientationInitiale: 'portrait',
    construire: (orientation) => construireRapportEquipe({
      comptes, urlBase: etat.actif ? etat.url_base : '', orientation, structure: shell.structure, aujourdhui: aujourdhui(new Date()),
    }),
  });

  const dire = (zone: Zone, texte: string, erreur = false) => setMessage({ texte, erreur, zone });
  const afficherInvitation = (i: Invitation | null) => {
    invitationGardee = i;
    setInvitation(i);
  };
  const utiliserEtat = (e: EtatServeurWifi) => {
    setEtat(e);
    shell.utiliserEtatWifi(e);
  };
  const relireComptes = async () => setComptes(await accesDonneesHote.lireComptes());

  useEffect(() => {
    relireComptes().catch((raison) => dire('comptes', messageErreur(raison), true));
    void lireEtatWifi().then(utiliserEtat);
  }, []);

  useEffect(() => {
    if (!etat.actif) return undefined;
    const minuterie = setInterval(() => {
      void lireEtatWifi().then(utiliserEtat);
      relireComptes().catch(() => undefined);
    }, periodeLectureMs);
    return () => clearInterval(minuterie);
  }, [etat.actif]);
  useEffect(() => ecouterDonneesDistantes(() => void relireComptes().catch(() => undefined)), []);

  // Links start with the server's address while it shares, else with the window's own.
  const base = () => (etat.actif && etat.url_base ? etat.url_base : location.origin);

  async function agir(zone: Zone, operation: () => Promise<void>) {
    setOccupe(true);
    try {
      await operation();
    } catch (raison) {
      dire(zone, messageErreur(raison), true);
    } finally {
      setOccupe(false);
    }
  }

  const creer = () => agir('creation', async () => {
    const refus = refusFormulaire(formulaire, comptes);
    if (refus) {
      dire('creation', refus, true);
      return;
    }
    const cree = await accesDonneesHote.creerCollaborateur({
      nom_complet: formulaire.nom, identifiant: identifiantCanonique(formulaire.identifiant), pin: formulaire.pin,
      mot_de_passe: formulaire.motDePasse, telephone_whatsapp: formulaire.whatsapp, role: formulaire.role,
    }, base());
    afficherInvitation(cree.invitation);
    setFormulaire((f) => ({ ...f, nom: '', identifiant: '', pin: '', motDePasse: '' }));
    await relireComptes();
    dire('invitation', messagesEquipe.cree(cree.invitation.code));
  });

  const inviter = (compte: Compte) => agir('comptes', async () => {
    const nouvelle = await accesDonneesHote.inviterCollaborateur(compte.id, base());
    afficherInvitation(nouvelle);
    dire('invitation', messagesEquipe.reinvite(compte.nom_complet, nouvelle.code));
  });

  const valider = () => agir('verification', async () => {
    if (code.length !== 6) {
      dire('verification', textesEquipe.codeIncomplet, true);
      return;
    }
    const validee = await accesDonneesHote.validerInvitation(code);
    setCode('');
    dire('verification', messagesEquipe.valide(validee));
  });

  const basculer = (compte: Compte) => agir('comptes', async () => {
    const change = await accesDonneesHote.basculerCollaborateur(compte.id);
    await relireComptes();
    if (etat.actif) utiliserEtat(await lireEtatWifi());
    dire('comptes', messagesEquipe.bascule(change));
  });

  const basculerPartage = () => agir('partage', async () => {
    try {
      if (etat.actif) {
        await arreterPartage();
        utiliserEtat(await lireEtatWifi());
        dire('partage', textesEquipe.arretePartage);
        return;
      }
      const actif = await demarrerPartage();
      utiliserEtat(actif);
      if (invitation) afficherInvitation(surBase(invitation, actif.url_base));
      dire('partage', messagesEquipe.partageActif(actif.url_base));
    } catch (raison) {
      dire('partage', messagesEquipe.echecBascule(messageErreur(raison)), true);
    }
  });

  // Stopping cuts every device off: asked first, with how many are connected.
  const demanderBasculePartage = () => {
    if (!etat.actif) {
      void basculerPartage();
      return;
    }
    setConfirmation({
      titre: textesEquipe.titreArret, texte: texteArretPartage(etat.sessions.length), action: textesEquipe.arreter,
      onConfirmer: () => void basculerPartage(),
    });
  };

  const revoquer = (session: SessionWifi) => agir('partage', async () => {
    await revoquerAppareil(session);
    utiliserEtat({ ...etat, sessions: etat.sessions.filter((s) => s.token !== session.token) });
    dire('partage', messagesEquipe.appareilRevoque(session));
  });

  const demanderRevocation = (session: SessionWifi) => setConfirmation({
    titre: textesEquipe.titreRevocation, texte: texteRevocation(session, etat.sessions.length), action: textesEquipe.revoquerAppareil,
    onConfirmer: () => void revoquer(session),
  });

  const copier = (texte: string, confirmation: string) => agir('invitation', async () => {
    await navigator.clipboard.writeText(texte);
    dire('invitation', confirmation);
  });

  const texteInvitation = invitation ? messageInvitation(invitation, formulaire.nomWifi, shell.compte.nom_complet) : '';
  const qr = invitation ? verifierTexteQr(invitation.lien_local) : null;
  const champ = (cle: keyof FormulaireCollaborateur, valeur: string) => setFormulaire((f) => ({ ...f, [cle]: valeur }));

  return (
    <div class="equipe" data-testid="ecran-equipe">
      {shell.conflitsReportes > 0 && (
        <div ref={refReportes} class="zumrel-message zumrel-message-en-vue equipe-conflits-reportes" role="status"
          data-testid="conflits-reportes">
          <span>{texteConflitsReportes(shell.conflitsReportes)}</span>
          <button type="button" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-reprendre-conflits"
            onClick={shell.reprendreConflits}>{textesEquipe.reprendreConflits}</button>
        </div>
      )}
      <section class="zumrel-carte equipe-carte">
        <h2>{textesEquipe.titrePartage}</h2>
        <p class="equipe-texte">{textesEquipe.textePartage}</p>
        <div class="equipe-actions">
          <button type="button" class="zumrel-bouton" data-testid="btn-pdf-equipe" onClick={rapport.ouvrir}>{textesEquipe.pdf}</button>
          <button type="button" class="zumrel-bouton" data-testid="btn-imprimer-equipe"
            onClick={async () => dire('partage', await rapport.imprimer())}>{textesEquipe.imprimer}</button>
        </div>
        <div class="equipe-partage">
          <span data-testid="badge-serveur-wifi"
            class={`zumrel-badge-statut ${etat.actif ? 'zumrel-badge-statut-vert' : 'zumrel-badge-statut-gris'}`}>
            {etat.actif ? `Actif · ${etat.url_base}` : textesEquipe.arrete}
          </span>
          <button type="button" data-testid="btn-toggle-wifi" disabled={occupe}
            class={`zumrel-bouton ${etat.actif ? 'zumrel-bouton-danger' : 'zumrel-bouton-principal'}`}
            onClick={demanderBasculePartage}>
            {etat.actif ? textesEquipe.arreter : textesEquipe.activer}
          </button>
        </div>
        <LigneMessage message={message} zone="partage" />
        {etat.actif && (
          <div class="equipe-appareils">
            <h3>{`Appareils secondaires connectés (${etat.sessions.length})`}</h3>
            {etat.sessions.length === 0 ? (
              <p class="equipe-texte">{textesEquipe.aucunAppareil}</p>
            ) : (
              <table class="equipe-table">
                <thead><tr><th>Collaborateur</th><th>Rôle</th><th>Appareil</th><th>Dernière activité</th><th>Action</th></tr></thead>
                <tbody>
                  {etat.sessions.map((s) => (
                    <tr key={s.token}>
                      <td data-libelle="Collaborateur">{`${s.nom_complet} (${s.identifiant})`}</td>
                      <td data-libelle="Rôle">{libelleRole(s.role)}</td>
                      <td data-libelle="Appareil">{s.device_label}</td>
                      <td data-libelle="Dernière activité">{heureSecondes(s.derniere_activite_ms)}</td>
                      <td data-libelle="Action">
                        <button type="button" class="zumrel-bouton zumrel-bouton-danger" disabled={occupe}
                          aria-label={`${textesEquipe.revoquerAppareil} : ${cibleAppareil(s)}`}
                          onClick={() => demanderRevocation(s)}>{textesEquipe.revoquerAppareil}</button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </div>
        )}
      </section>

      <section class="zumrel-carte equipe-carte">
        <h2>{textesEquipe.titreCreation}</h2>
        <form class="equipe-formulaire" onSubmit={(e) => {
          e.preventDefault();
          void creer();
        }}>
          <div class="zumrel-champ">
            <label for="collab-nom">Nom complet *</label>
            <input id="collab-nom" data-testid="collab-nom" autoComplete="off" value={formulaire.nom}
              onInput={(e) => champ('nom', e.currentTarget.value)} />
          </div>
          <div class="zumrel-champ">
            <label for="collab-id">Identifiant *</label>
            <input id="collab-id" data-testid="collab-id" autoComplete="off" autoCapitalize="none" value={formulaire.identifiant}
              onInput={(e) => champ('identifiant', e.currentTarget.value)} />
          </div>
          <div class="zumrel-champ">
            <label for="collab-pin">PIN (6 chiffres) *</label>
            <input id="collab-pin" data-testid="collab-pin" type="password" inputMode="numeric" autoComplete="new-password"
              maxLength={6} value={formulaire.pin}
              onInput={(e) => {
                const chiffres = chiffresSeulement(e.currentTarget.value);
                e.currentTarget.value = chiffres;
                champ('pin', chiffres);
              }} />
          </div>
          <div class="zumrel-champ">
            <label for="collab-mdp">Mot de passe *</label>
            <input id="collab-mdp" data-testid="collab-mdp" type="password" autoComplete="new-password"
              placeholder="6 caractères min." value={formulaire.motDePasse}
              onInput={(e) => champ('motDePasse', e.currentTarget.value)} />
          </div>
          <div class="zumrel-champ">
            <label for="collab-whatsapp">N° WhatsApp</label>
            <input id="collab-whatsapp" type="tel" inputMode="tel" autoComplete="off" value={formulaire.whatsapp}
              onInput={(e) => champ('whatsapp', e.currentTarget.value)} />
          </div>
          <div class="zumrel-champ">
            <label for="collab-role">Rôle</label>
            <select id="collab-role" data-testid="collab-role" value={formulaire.role}
              onChange={(e) => champ('role', e.currentTarget.value)}>
              {(['gestionnaire', 'operateur', 'lecteur'] as const).map((r) => <option key={r} value={r}>{libelleRole(r)}</option>)}
            </select>
          </div>
          <div class="zumrel-champ">
            <label for="collab-wifi">Nom Wi-Fi</label>
            <input id="collab-wifi" autoComplete="off" value={formulaire.nomWifi} onInput={(e) => champ('nomWifi', e.currentTarget.value)} />
          </div>
          <div class="equipe-actions equipe-pleine-largeur">
            <button type="submit" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-creer-collab" disabled={occupe}>
              {textesEquipe.creer}
            </button>
          </div>
        </form>
        <LigneMessage message={message} zone="creation" />

        {invitation && (
          <div class="equipe-invitation" data-testid="bloc-invitation">
            <div class="equipe-invitation-texte">
              <p>
                {textesEquipe.codeInvitation}{' '}
                <strong class="equipe-code" data-testid="code-invitation-genere">{invitation.code}</strong>
              </p>
              {etat.actif ? (
                <>
                  <p class="equipe-lien">
                    {textesEquipe.lienExact}
                    <span data-testid="lien-invitation-genere">{invitation.lien_local}</span>
                  </p>
                  <pre class="equipe-message-invitation">{texteInvitation}</pre>
                </>
              ) : (
                // A link on the window's own address opens on no phone: nothing to send before sharing is on.
                <p class="equipe-invitation-attente" id="invitation-sans-partage" data-testid="invitation-sans-partage">
                  {textesEquipe.partageAbsent}
                </p>
              )}
              <div class="equipe-actions">
                <button type="button" class="zumrel-bouton" disabled={!etat.actif} aria-describedby={etat.actif ? undefined : 'invitation-sans-partage'}
                  data-testid="btn-copier-lien" onClick={() => void copier(invitation.lien_local, textesEquipe.lienCopie)}>
                  {textesEquipe.copierLien}
                </button>
                <button type="button" class="zumrel-bouton" disabled={!etat.actif} aria-describedby={etat.actif ? undefined : 'invitation-sans-partage'}
                  data-testid="btn-copier-invitation" onClick={() => void copier(texteInvitation, textesEquipe.invitationCopiee)}>
                  {textesEquipe.copierInvitation}
                </button>
                <button type="button" class="zumrel-bouton zumrel-bouton-principal" disabled={!etat.actif}
                  aria-describedby={etat.actif ? undefined : 'invitation-sans-partage'} data-testid="btn-whatsapp-invitation"
                  onClick={() => void agir('invitation', async () => {
                    await ouvrirLienExterne(lienWhatsAppInvitation(invitation.telephone_whatsapp, texteInvitation));
                  })}>
                  {textesEquipe.envoyerWhatsApp}
                </button>
              </div>
              <LigneMessage message={message} zone="invitation" />
            </div>
            <figure class="equipe-qr">
              {!etat.actif ? (
                <p class="equipe-invitation-attente" data-testid="qr-sans-partage">{textesEquipe.partageAbsent}</p>
              ) : qr?.ok ? (
                <img data-testid="qr-invitation-wifi" src={fabriquerImageQr(invitation.lien_local, 200)} width={176} height={176}
                  alt={`QR Code du lien ${invitation.lien_local}`} />
              ) : (
                <p class="equipe-message-erreur" role="alert">{qr && !qr.ok ? qr.message : ''}</p>
              )}
              {etat.actif && <figcaption>{textesEquipe.scanner}</figcaption>}
            </figure>
          </div>
        )}

        <form class="equipe-verification" onSubmit={(e) => {
          e.preventDefault();
          void valider();
        }}>
          <h3>{textesEquipe.titreVerification}</h3>
          <div class="equipe-actions">
            <input data-testid="input-rejoindre-code" inputMode="numeric" autoComplete="off" maxLength={6}
              aria-label={textesEquipe.titreVerification} placeholder={textesEquipe.placeholderCode} value={code}
              onInput={(e) => {
                const chiffres = chiffresSeulement(e.currentTarget.value);
                e.currentTarget.value = chiffres;
                setCode(chiffres);
              }} />
            <button type="submit" class="zumrel-bouton" data-testid="btn-valider-code" disabled={occupe}>{textesEquipe.validerCode}</button>
          </div>
          <LigneMessage message={message} zone="verification" />
        </form>

        <table class="equipe-table equipe-comptes">
          <thead><tr><th>Identifiant</th><th>Nom</th><th>Rôle</th><th>Premier accès</th><th>Statut</th><th>Actions</th></tr></thead>
          <tbody>
            {comptes.map((c) => {
              const acces = premierAcces(c);
              return (
                <tr key={c.id}>
                  <td data-libelle="Identifiant">{c.identifiant}</td>
                  <td data-libelle="Nom">{c.nom_complet}</td>
                  <td data-libelle="Rôle">{libelleRole(c.role)}</td>
                  <td data-libelle="Premier accès">
                    {acces.classe === 'aucun' ? acces.texte : (
                      <span class={`zumrel-badge-statut zumrel-badge-statut-${acces.classe}`}>{acces.texte}</span>
                    )}
                  </td>
                  <td data-libelle="Statut">
                    <span class={`zumrel-badge-statut zumrel-badge-statut-${c.actif ? 'vert' : 'rouge'}`}>{statutCompte(c)}</span>
                  </td>
                  <td data-libelle="Actions">
                    {c.role === 'proprietaire' ? 'Maître' : (
                      <div class="equipe-actions">
                        {c.actif && (
                          <button type="button" class="zumrel-bouton" disabled={occupe} onClick={() => void inviter(c)}>
                            Inviter (15 min)
                          </button>
                        )}
                        <button type="button" class={`zumrel-bouton${c.actif ? ' zumrel-bouton-danger' : ''}`} disabled={occupe}
                          onClick={() => void basculer(c)}>
                          {c.actif ? 'Révoquer' : 'Réactiver'}
                        </button>
                      </div>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <LigneMessage message={message} zone="comptes" />

        <div class="equipe-actions">
          <PaquetsSync shell={shell} onMessage={(texte, erreur) => dire('paquets', texte, erreur)} />
        </div>
        <LigneMessage message={message} zone="paquets" />
      </section>
      {rapport.visualiseur}
      {confirmation && <DialogueConfirmation demande={confirmation} onFermer={() => setConfirmation(null)} />}
    </div>
  );
}
