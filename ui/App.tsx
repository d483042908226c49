// The boot: on the owner's device (accounts, session, identity, counts) the set-up
// assistant, the lock screen or the workspace; on a collaborator's phone, its application.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { lireStructure, type Structure } from '../exchange/identite';
import { Assistant } from '../security/Assistant';
import { EcranConnexion } from '../security/EcranConnexion';
import { application } from './hote/application';
import { accesDonneesDeLHote, accesDonneesHote, utiliserAccesDonnees, type Compte } from './hote/donnees';
import { deciderModeSecondaire, modeSecondairePossible } from './appareil/clientWifi';
import { lireEtatWifi } from './equipe/equipe';
import { ecouterDonneesDistantes, messageErreur, pontHote } from './hote/hote';
import { appliquerAffichageFormulaire, appliquerTheme, ecrireAffichageFormulaire, ecrireTheme, lireAffichageFormulaire, lireTheme, rappelMiseAJourDu } from './coquille/preferences';
import './coquille/shell.css';
import { Cadre } from './coquille/Cadre';
import { EspaceTravail } from './coquille/EspaceTravail';
import { AppCollaborateur } from './appareil/AppCollaborateur';
import { useGabarit } from './coquille/gabarit';
import { SessionWifi } from './appareil/sessionWifi';
import { etatWifiParDefaut, type AffichageFormulaire, type EtatServeurWifi, type Theme } from './coquille/contexteShell';

const cleSession = 'zumrel-session-uid';
const raisonDemarrage = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';

function lireSession(): string | null {
  try {
    return sessionStorage.getItem(cleSession);
  } catch {
    return null; // Storage refused: the device simply starts locked.
  }
}

function ecrireSession(id: string | null): void {
  try {
    if (id) sessionStorage.setItem(cleSession, id);
    else sessionStorage.removeItem(cleSession);
  } catch {
    // Without session storage a reload asks for the PIN again, which is safe.
  }
}

type Demarrage =
  | { etape: 'chargement' }
  | { etape: 'echec'; message: string }
  | { etape: 'navigateur' }
  | { etape: 'pret' };

export function App() {
  const [demarrage, setDemarrage] = useState<Demarrage>({ etape: 'chargement' });
  const [secondaire, setSecondaire] = useState<SessionWifi | null>(null);
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [compte, setCompte] = useState<Compte | null>(null);
  const [verrou, setVerrou] = useState<string | null>(null);
  const [structure, setStructure] = useState<Structure>(() => lireStructure(null));
  const [comptesFiches, setComptesFiches] = useState<Record<string, number>>({});
  const [theme, setTheme] = useState<Theme>(() => lireTheme());
  const gabarit = useGabarit();
  const [affichage, setAffichage] = useState<AffichageFormulaire>(() => lireAffichageFormulaire(gabarit.telephoneLike));
  const [rappel] = useState(() => rappelMiseAJourDu(Date.now()));
  const [partage, setPartage] = useState<{ invitations: unknown[]; etatWifi: EtatServeurWifi }>({
    invitations: [], etatWifi: etatWifiParDefaut,
  });

  const recompter = useCallback(async () => {
    setComptesFiches(await accesDonneesHote.compterFiches());
  }, []);
  useEffect(() => ecouterDonneesDistantes(() => void recompter().catch(() => undefined)), [recompter]);

  // What the workspace shows once a session is open: the host serves it to a signed-in account only.
  const chargerEspace = useCallback(async () => {
    setStructure(lireStructure(await accesDonneesHote.lireParametre('structure')));
    const invitations = await accesDonneesHote.lireMeta('invitations_equipe');
    setPartage({ invitations: Array.isArray(invitations) ? invitations : [], etatWifi: await lireEtatWifi() });
    await recompter();
  }, [recompter]);

  const demarrer = useCallback(async () => {
    setDemarrage({ etape: 'chargement' });
    const marqueur = !!document.querySelector('meta[name="zumrel-wifi-host"]');
    const adresse = new URL(location.href);
    const decision = modeSecondairePossible(adresse, marqueur, !!pontHote())
      ? await deciderModeSecondaire(adresse, marqueur, !!pontHote())
      : null;
    if (decision?.secondaire) {
      // A collaborator's phone: no database of its own, the master device's data instead.
      const session = new SessionWifi(decision);
      utiliserAccesDonnees(session.accesDonnees(accesDonneesDeLHote));
      await session.reprendre();
      setSecondaire(session);
      setDemarrage({ etape: 'pret' });
      return;
    }
    if (!pontHote()) {
      setDemarrage({ etape: 'navigateur' });
      return;
    }
    try {
      const lus = await accesDonneesHote.lireComptes();
      setComptes(lus);
      if (lus.length > 0) {
        // A reload keeps the session the host still holds for the marked account; a new start finds none.
        const session = lireSession();
        const hote = await accesDonneesHote.sessionCourante();
        const ouvert = hote?.compteId === session ? lus.find((c) => c.id === session && c.actif === true) : undefined;
        setCompte(ouvert ?? lus[0]);
        setVerrou(ouvert ? null : raisonDemarrage);
        if (ouvert) await chargerEspace();
        else {
          ecrireSession(null);
          await accesDonneesHote.fermerSession();
        }
      }
      setDemarrage({ etape: 'pret' });
    } catch (raison) {
      setDemarrage({ etape: 'echec', message: messageErreur(raison) });
    }
  }, [chargerEspace]);

  useEffect(() => {
    appliquerTheme(theme);
    void demarrer();
  }, []);

  // The account's own preferences apply as soon as it is known.
  useEffect(() => {
    const themeCompte = lireTheme(compte?.id);
    setTheme(themeCompte);
    appliquerTheme(themeCompte);
  }, [compte?.id, verrou]);

  useEffect(() => {
    const lu = lireAffichageFormulaire(gabarit.telephoneLike, compte?.id);
    setAffichage(lu);
    appliquerAffichageFormulaire(lu);
  }, [compte?.id, gabarit.telephoneLike]);

  // The host opened the session (correct PIN, or the owner just created): the workspace reads its data, then shows.
  const ouvrirSession = useCallback(async (ouvert: Compte) => {
    ecrireSession(ouvert.id);
    try {
      await chargerEspace();
    } catch (raison) {
      setDemarrage({ etape: 'echec', message: messageErreur(raison) });
      return;
    }
    setCompte(ouvert);
    setVerrou(null);
  }, [chargerEspace]);

  const verrouiller = useCallback((raison: string) => {
    ecrireSession(null);
    setVerrou(raison);
    void accesDonneesHote.fermerSession();
  }, []);

  if (demarrage.etape === 'chargement') {
    return <p class="zumrel-chargement" data-testid="chargement">Chargement de {application.nom}...</p>;
  }
  if (demarrage.etape === 'navigateur') return <PageNavigateur />;
  if (secondaire) {
    return (
      <AppCollaborateur session={secondaire} gabarit={gabarit} theme={theme} affichage={affichage} rappel={rappel}
        basculerTheme={() => {
          const suivant: Theme = theme === 'clair' ? 'sombre' : 'clair';
          setTheme(suivant);
          appliquerTheme(suivant);
        }} />
    );
  }
  if (demarrage.etape === 'echec') {
    return (
      <Cadre>
        <div class="zumrel-carte zumrel-carte-centrale" role="alert">
          <h1 class="zumrel-titre-carte">Démarrage impossible</h1>
          <p>{demarrage.message}</p>
          <button type="button" class="zumrel-bouton zumrel-bouton-principal" onClick={() => void demarrer()}>
            Réessayer
          </button>
        </div>
      </Cadre>
    );
  }
  if (!compte) {
    return (
      <Cadre>
        <Assistant
          onCree={(cree) => {
            setComptes([cree]);
            void ouvrirSession(cree);
          }}
        />
      </Cadre>
    );
  }
  if (verrou !== null) {
    return (
      <Cadre>
        <EcranConnexion comptes={comptes} raison={verrou} onOuvert={ouvrirSession} />
      </Cadre>
    );
  }
  return (
    <EspaceTravail
      key={compte.id}
      compte={compte}
      structure={structure}
      comptesFiches={comptesFiches}
      gabarit={gabarit}
      theme={theme}
      affichage={affichage}
      rappel={rappel}
      partage={partage}
      utiliserEtatWifi={(etatWifi) => setPartage((avant) => ({ ...avant, etatWifi }))}
      recompter={recompter}
      utiliserStructure={setStructure}
      changerAffichage={(a) => {
        setAffichage(a);
        appliquerAffichageFormulaire(a);
        ecrireAffichageFormulaire(a, gabarit.telephoneLike, compte.id);
      }}
      basculerTheme={() => {
        const suivant: Theme = theme === 'clair' ? 'sombre' : 'clair';
        setTheme(suivant);
        appliquerTheme(suivant);
        ecrireTheme(suivant, compte.id);
      }}
      verrouiller={verrouiller}
    />
  );
}

function PageNavigateur() {
  return (
    <Cadre>
      <div class="zumrel-carte zumrel-carte-centrale" data-testid="page-navigateur">
        <h1 class="zumrel-titre-carte">{application.nom}</h1>
        <p>
          Les registres de la mosquée s'ouvrent dans l'application {application.nom} installée sur l'ordinateur du
          comité.
        </p>
        <p>Pour rejoindre l'équipe depuis ce téléphone ou cet ordinateur, ouvrez le lien d'invitation reçu du Propriétaire.</p>
      </div>
    </Cadre>
  );
}

