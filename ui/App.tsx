// The shell: boots the interface on the owner's device (accounts, session,
// identity, counts), shows the set-up assistant, the lock screen or the
// workspace, and hosts every screen under one header with its menus.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { DialogueConflits } from '../exchange/DialogueConflits';
import { messageConflitResolu } from '../exchange/echanges';
import { Parametres } from '../exchange/Parametres';
import { lireStructure, type Structure } from '../exchange/identite';
import { Assistant } from '../security/Assistant';
import { EcranConnexion } from '../security/EcranConnexion';
import { stockageLocal } from '../security/reglesAssistant';
import { permissionsDuRole } from '../security/roles';
import { modules, moduleParId } from '../core/catalogue';
import { Accueil } from './accueil/Accueil';
import { application } from './hote/application';
import { accesDonneesDeLHote, accesDonneesHote, utiliserAccesDonnees, type Compte, type ConflitSync } from './hote/donnees';
import { deciderModeSecondaire, modeSecondairePossible } from './appareil/clientWifi';
import { EcranRejoindre } from './appareil/EcranRejoindre';
import { lireDernierAcces, periodeRejeuMs, SessionWifi, type EtatSessionWifi } from './appareil/sessionWifi';
import { attentesAutres, texteAttenteAutre } from './appareil/fileAttente';
import { heureLocale } from './equipe/equipe';
import { libelleRole } from '../security/roles';
import './appareil/rejoindre.css';
import { EcranAPropos } from './misesAJour/EcranAPropos';
import { EcranAide } from './aide/EcranAide';
import { EcranFormation } from './formation/EcranFormation';
import { EcranJournal } from './journal/EcranJournal';
import { EcranMisesAJour } from './misesAJour/EcranMisesAJour';
import { EcranModule, type VueModule } from './registres/EcranModule';
import { ecranOffert, ecrans, type CleEcran } from './coquille/ecrans';
import { EcranEquipe } from './equipe/EcranEquipe';
import { lireEtatWifi } from './equipe/equipe';
import {
  ecouterDonneesDistantes, evenementConflitResolu, evenementVisibilite, messageErreur, pontHote, type DetailConflitResolu, type DetailVisibilite,
} from './hote/hote';
import { BarreTiroir } from './coquille/BarreTiroir';
import { Icone } from './coquille/Icone';
import { allerA, revenir, type Emplacement, type EtatNavigation } from './coquille/navigation';
import {
  appliquerAffichageFormulaire, appliquerTheme, classeAppareil, ecrireAffichageFormulaire, ecrireTheme,
  estTelephoneLike, lireAffichageFormulaire, lireTheme, rappelMiseAJourDu,
} from './coquille/preferences';
import {
  etatWifiParDefaut, type AffichageFormulaire, type ClasseAppareil, type ContexteShell, type EtatServeurWifi, type Theme,
} from './coquille/contexteShell';
import { arrierePlanDepasse, inactiviteDepassee, maintenant, periodeVerificationMs, type RegleVeille, veilleAppareilMaitre, veilleCollaborateur } from './coquille/veille';
import { traiterRetourIntercepte } from './coquille/interceptionRetour';
import './coquille/shell.css';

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

interface Gabarit {
  classe: ClasseAppareil;
  telephoneLike: boolean;
}

function mesurerGabarit(): Gabarit {
  const grossier = typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches;
  return { classe: classeAppareil(innerWidth), telephoneLike: estTelephoneLike(innerWidth, innerHeight, grossier) };
}

function useGabarit(): Gabarit {
  const [gabarit, setGabarit] = useState(mesurerGabarit);
  useEffect(() => {
    const mesurer = () => setGabarit((avant) => {
      const apres = mesurerGabarit();
      return apres.classe === avant.classe && apres.telephoneLike === avant.telephoneLike ? avant : apres;
    });
    addEventListener('resize', mesurer);
    return () => removeEventListener('resize', mesurer);
  }, []);
  return gabarit;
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

// Set-up, sign-in and start-up failures sit under a bare header: logo and name only.
function Cadre({ children }: { children: ComponentChildren }) {
  return (
    <div class="zumrel-cadre">
      <header class="zumrel-entete zumrel-entete-nue">
        <img class="zumrel-logo" src="icones/32x32.png" alt="" />
        <span class="zumrel-nom-application">{application.nom}</span>
      </header>
      <main class="zumrel-cadre-contenu">{children}</main>
    </div>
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

// A collaborator's phone: the join screen, or the workspace on the mirrored data under the
// connection banner, with the queue replayed every 4 s.
function AppCollaborateur(p: {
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

interface ProprietesEspace {
  compte: Compte;
  structure: Structure;
  comptesFiches: Record<string, number>;
  gabarit: Gabarit;
  theme: Theme;
  affichage: AffichageFormulaire;
  rappel: boolean;
  partage: { invitations: unknown[]; etatWifi: EtatServeurWifi };
  utiliserEtatWifi(etat: EtatServeurWifi): void;
  recompter(): Promise<void>;
  utiliserStructure(s: Structure): void;
  changerAffichage(a: AffichageFormulaire): void;
  basculerTheme(): void;
  verrouiller(raison: string): void;
  // A collaborator's phone: its session and the connection banner.
  session?: SessionWifi;
  enLigneWifi?: boolean;
  enAttente?: ReadonlySet<string>;
  banniere?: ComponentChildren;
}

const aucuneAttente: ReadonlySet<string> = new Set();

function EspaceTravail(p: ProprietesEspace) {
  const collaborateur = p.session !== undefined;
  const permissions = useMemo(() => permissionsDuRole(p.compte.role), [p.compte.role]);
  const [navigation, setNavigation] = useState<EtatNavigation>(() => ({
    courant: { ecran: 'accueil' },
    historique: [],
  }));
  const [tiroir, setTiroir] = useState(false);
  const [plus, setPlus] = useState(false);
  const [menuReplie, setMenuReplie] = useState(false);
  const [vueModule, setVueModule] = useState<VueModule>('liste');
  const [nonEnregistre, setNonEnregistre] = useState(false);
  // Counts arrivals on a screen: opening the module already shown starts it afresh (list view, no form).
  const [arrivee, setArrivee] = useState(0);
  const [formation, setFormation] = useState(false);
  const [deplacementRetenu, setDeplacementRetenu] = useState<(() => void) | null>(null);
  const file = useFileConflits(p.recompter);
  // A phone's changes refused as version conflicts join the same dialog.
  useEffect(() => p.session?.recevoirConflits((conflits) => file.ajouter(conflits, () => {})), [p.session]);
  const clavierOuvert = useClavierOuvert();
  const retourModule = useRef<(() => boolean) | null>(null);
  const { classe } = p.gabarit;
  const courant = navigation.courant;
  const ecran = ecrans[courant.ecran];
  const moduleCourant = courant.ecran === 'module' ? moduleParId(courant.module ?? '') ?? modules[0] : null;

  const fermerMenus = () => {
    setTiroir(false);
    setPlus(false);
  };

  // A move away from a form with unsaved changes waits for the user's answer.
  const garder = (deplacement: () => void) => {
    if (courant.ecran === 'module' && nonEnregistre) {
      setDeplacementRetenu(() => deplacement);
      return;
    }
    deplacement();
  };

  const arriverSur = (cible: Emplacement, reinitialiser = false) => {
    setNavigation((etat) => allerA(etat, cible, reinitialiser));
    setArrivee((n) => n + 1);
    setVueModule('liste');
    setNonEnregistre(false);
    fermerMenus();
    scrollTo(0, 0);
    if (cible.ecran === 'accueil') void p.recompter();
  };

  const ouvrirEcran = (cle: CleEcran, reinitialiser = false) => {
    if (cle === 'module' || !ecranOffert(cle, permissions, collaborateur)) return;
    garder(() => arriverSur({ ecran: cle }, reinitialiser));
  };

  const ouvrirModule = (id: string) => garder(() => arriverSur({ ecran: 'module', module: id }));

  const retour = () => {
    // An open dialog (the A4 viewer) answers Back first.
    if (traiterRetourIntercepte()) return;
    if (deplacementRetenu) return setDeplacementRetenu(null);
    if (tiroir || plus) return fermerMenus();
    if (courant.ecran === 'module' && retourModule.current?.()) return;
    setNavigation((etat) => {
      const apres = revenir(etat);
      if (apres.courant.ecran === 'accueil' && etat.courant.ecran !== 'accueil') void p.recompter();
      return apres;
    });
    setVueModule('liste');
    scrollTo(0, 0);
  };

  const retourRef = useRef(retour);
  retourRef.current = retour;

  // The web view's own back never leaves the application: a guard state is
  // kept on top of its history and every back becomes the shell's "Retour".
  useEffect(() => {
    history.replaceState({ zumrel: 'base' }, '');
    history.pushState({ zumrel: 'garde' }, '');
    const surRetour = () => {
      retourRef.current();
      history.pushState({ zumrel: 'garde' }, '');
    };
    addEventListener('popstate', surRetour);
    return () => removeEventListener('popstate', surRetour);
  }, []);

  const veille = p.session ? veilleCollaborateur : veilleAppareilMaitre;
  const [rappelVu, setRappelVu] = useState(false);
  const rappelActif = p.rappel && !rappelVu && !collaborateur;
  useVeille(p.verrouiller, veille);

  const shell: ContexteShell = {
    compte: p.compte,
    permissions,
    structure: p.structure,
    comptesFiches: p.comptesFiches,
    classe,
    telephoneLike: p.gabarit.telephoneLike,
    theme: p.theme,
    affichageFormulaire: p.affichage,
    enLigneWifi: p.session ? p.enLigneWifi !== false : null,
    enAttente: p.enAttente ?? aucuneAttente,
    rappelMiseAJour: rappelActif,
    effacerRappelMiseAJour: () => setRappelVu(true),
    entrainerModule: (id) => {
      setFormation(true);
      ouvrirModule(id);
    },
    invitations: p.partage.invitations,
    etatWifi: p.partage.etatWifi,
    utiliserEtatWifi: p.utiliserEtatWifi,
    ouvrirEcran,
    recompter: p.recompter,
    utiliserStructure: p.utiliserStructure,
    changerAffichageFormulaire: p.changerAffichage,
    basculerTheme: p.basculerTheme,
    ajouterConflits: file.ajouter,
  };

  const verrouillerManuellement = () => {
    fermerMenus();
    p.verrouiller(veille.raisonManuelle);
  };

  const estActif = (cle: CleEcran, module?: string) => courant.ecran === cle && (module === undefined || courant.module === module);
  const outilsOfferts: { cle: CleEcran; libelle: string; libellePlus: string; icone: string; pastille?: boolean }[] = [
    { cle: 'parametres' as const, libelle: 'Paramètres', libellePlus: 'Paramètres', icone: 'parametres' },
    {
      cle: 'mises_a_jour' as const, libelle: 'Mises à jour & Nouveautés', libellePlus: 'Mises à jour & Nouveautés', icone: 'rafraichir',
      pastille: rappelActif,
    },
    { cle: 'equipe' as const, libelle: 'Équipe & Wi-Fi', libellePlus: 'Équipe & Wi-Fi', icone: 'equipe' },
    { cle: 'journal' as const, libelle: 'Journal SHA-256', libellePlus: 'Audit SHA-256', icone: 'journal' },
    { cle: 'formation' as const, libelle: 'Formation', libellePlus: 'Formation', icone: 'formation' },
    { cle: 'aide' as const, libelle: 'Aide interactive', libellePlus: 'Aide interactive', icone: 'aide' },
    { cle: 'apropos' as const, libelle: 'À propos', libellePlus: 'À propos', icone: 'info' },
  ].filter((e) => ecranOffert(e.cle, permissions, collaborateur));
  const autreTheme = p.theme === 'clair' ? 'sombre' : 'clair';
  const entreeTheme = (fermer: () => void) => (
    <EntreeMenu
      icone={autreTheme === 'sombre' ? 'mode-sombre' : 'mode-clair'}
      libelle={autreTheme === 'sombre' ? 'Mode sombre' : 'Mode clair'}
      onClick={() => {
        p.basculerTheme();
        fermer();
      }}
    />
  );
  const barreBas = classe === 'telephone' && ecran.barreBas && (courant.ecran !== 'module' || vueModule === 'liste') && !clavierOuvert;

  return (
    <div class={`zumrel-espace zumrel-${classe}${menuReplie ? ' zumrel-menu-replie' : ''}${barreBas ? ' zumrel-avec-barre-bas' : ''}${collaborateur ? ' zumrel-avec-banniere-wifi' : ''}`}
      data-testid="espace-travail">
      {p.banniere}
      {formation && (
        <div class="zumrel-banniere-formation" role="status" data-testid="banniere-formation">
          <span>Mode formation — Données fictives isolées</span>
          <button type="button" class="zumrel-bouton" onClick={() => garder(() => {
            setFormation(false);
            setVueModule('liste');
            setNonEnregistre(false);
          })}>
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <header class="zumrel-entete">
        <div class="zumrel-entete-gauche">
          {classe === 'tablette' && courant.ecran !== 'accueil' && (
            <button type="button" class="zumrel-bouton-icone" aria-label="Retour" title="Retour" onClick={retour}>
              <Icone nom="chevron-gauche" />
            </button>
          )}
          {classe !== 'bureau' && (
            <button
              type="button"
              class="zumrel-bouton-icone zumrel-bouton-modules"
              aria-label="Modules"
              aria-expanded={tiroir}
              data-testid="bouton-tiroir-modules"
              onClick={() => {
                setPlus(false);
                setTiroir((ouvert) => !ouvert);
              }}
            >
              <Icone nom="menu" />
              {classe === 'tablette' && <span>Modules</span>}
            </button>
          )}
          {classe === 'bureau' && (
            <button type="button" class="zumrel-bouton-texte" onClick={() => setMenuReplie((r) => !r)}>
              {menuReplie ? 'Afficher menu' : 'Masquer menu'}
            </button>
          )}
          <img class="zumrel-logo" src="icones/32x32.png" alt="" />
          <span class="zumrel-nom-application" data-testid="titre-application">{application.nom}</span>
        </div>
        <div class="zumrel-entete-droite">
          {classe !== 'telephone' && (
            <button
              type="button"
              class="zumrel-bouton-icone"
              aria-label={autreTheme === 'sombre' ? 'Mode sombre' : 'Mode clair'}
              title={autreTheme === 'sombre' ? 'Mode sombre' : 'Mode clair'}
              data-testid="bouton-theme"
              onClick={p.basculerTheme}
            >
              <Icone nom={autreTheme === 'sombre' ? 'mode-sombre' : 'mode-clair'} />
            </button>
          )}
          {classe !== 'telephone' && permissions.peutGererParametres && !collaborateur && (
            <button type="button" class="zumrel-bouton-icone" aria-label="Paramètres" title="Paramètres"
              onClick={() => ouvrirEcran('parametres')}>
              <Icone nom="parametres" />
            </button>
          )}
          <button
            type="button"
            class="zumrel-bouton-verrou"
            title={collaborateur ? `Déconnexion (${p.compte.identifiant})` : `Verrouiller (${p.compte.identifiant})`}
            aria-label={collaborateur ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}
            data-testid="bouton-verrouiller"
            onClick={verrouillerManuellement}
          >
            <Icone nom="cadenas" taille={18} />
            <span class="zumrel-texte-verrou">{collaborateur ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}</span>
          </button>
        </div>
      </header>

      {classe === 'telephone' && ecran.barreContexte && (
        <nav class="zumrel-barre-contexte" aria-label="Barre de contexte">
          <button type="button" class="zumrel-bouton-texte" onClick={retour}>
            <Icone nom="chevron-gauche" taille={18} /> Retour
          </button>
          <span class="zumrel-titre-contexte">{ecran.titre}</span>
          {ecran.boutonAccueil ? (
            <button type="button" class="zumrel-bouton-texte" onClick={() => ouvrirEcran('accueil', true)}>Accueil</button>
          ) : (
            <span />
          )}
        </nav>
      )}

      <div class="zumrel-corps">
        {classe !== 'telephone' && !(classe === 'bureau' && menuReplie) && (
          <nav class="zumrel-barre-laterale" aria-label="Menu principal">
            <EntreeMenu icone="accueil" libelle="Accueil" actif={estActif('accueil')} onClick={() => ouvrirEcran('accueil', true)} />
            {modules.map((m) => (
              <EntreeMenu key={m.id} icone={m.icone} libelle={classe === 'bureau' ? m.nom : m.nomCourt}
                actif={estActif('module', m.id)} onClick={() => ouvrirModule(m.id)} />
            ))}
            {permissions.peutGererEquipe && !collaborateur && (
              <EntreeMenu icone="equipe" libelle="Équipe" actif={estActif('equipe')} onClick={() => ouvrirEcran('equipe')} />
            )}
            {permissions.peutVoirAudit && !collaborateur && (
              <EntreeMenu icone="journal" libelle="Audit" actif={estActif('journal')} onClick={() => ouvrirEcran('journal')} />
            )}
            <EntreeMenu icone="formation" libelle="Formation" actif={estActif('formation')} onClick={() => ouvrirEcran('formation')} />
            <EntreeMenu icone="aide" libelle="Aide" actif={estActif('aide')} onClick={() => ouvrirEcran('aide')} />
            {!collaborateur && (
              <EntreeMenu icone="rafraichir" libelle={classe === 'bureau' ? 'Mises à jour' : 'MAJ'} actif={estActif('mises_a_jour')}
                pastille={rappelActif} onClick={() => ouvrirEcran('mises_a_jour')} />
            )}
            {/* Without it a desktop, which has no drawers, would have no way to the About screen. */}
            <EntreeMenu icone="info" libelle="À propos" actif={estActif('apropos')} onClick={() => ouvrirEcran('apropos')} />
          </nav>
        )}
        <main class="zumrel-contenu" data-testid={`contenu-${courant.ecran}`}>
          {courant.ecran === 'accueil' && <Accueil shell={shell} onOuvrirModule={ouvrirModule} />}
          {moduleCourant && (
            <EcranModule
              key={`${moduleCourant.id}-${formation}-${arrivee}`}
              shell={shell}
              module={moduleCourant}
              formation={formation}
              onVue={setVueModule}
              onNonEnregistre={setNonEnregistre}
              onDonneesChangees={() => void p.recompter()}
              onEntrainement={() => {
                setFormation(true);
                setNonEnregistre(false);
                setVueModule('liste');
              }}
              refRetour={retourModule}
            />
          )}
          {courant.ecran === 'parametres' && <Parametres shell={shell} />}
          {courant.ecran === 'equipe' && <EcranEquipe shell={shell} />}
          {courant.ecran === 'journal' && <EcranJournal structure={shell.structure} />}
          {courant.ecran === 'mises_a_jour' && <EcranMisesAJour shell={shell} />}
          {courant.ecran === 'formation' && <EcranFormation shell={shell} />}
          {courant.ecran === 'aide' && (
            <EcranAide structure={shell.structure} onOuvrirModule={ouvrirModule} onFormation={() => ouvrirEcran('formation')}
              onMisesAJour={collaborateur ? undefined : () => ouvrirEcran('mises_a_jour')} />
          )}
          {courant.ecran === 'apropos' && (
            <EcranAPropos onMisesAJour={collaborateur ? undefined : () => ouvrirEcran('mises_a_jour')} />
          )}
        </main>
      </div>

      {tiroir && classe !== 'bureau' && (
        <div class="zumrel-tiroir" role="dialog" aria-label="Modules" data-testid="tiroir-modules">
          <BarreTiroir titre="Modules" onFermer={fermerMenus} />
          <SectionTiroir titre="Navigation">
            <EntreeMenu icone="accueil" libelle="Tableau de bord" onClick={() => ouvrirEcran('accueil', true)} />
          </SectionTiroir>
          <SectionTiroir titre="Modules métier">
            {modules.map((m) => (
              <EntreeMenu key={m.id} icone={m.icone} libelle={m.nom} actif={estActif('module', m.id)}
                onClick={() => ouvrirModule(m.id)} />
            ))}
          </SectionTiroir>
          <SectionTiroir titre="Compte, Outils & Administration">
            {outilsOfferts.map((e) => (
              <EntreeMenu key={e.cle} icone={e.icone} libelle={e.libelle} actif={estActif(e.cle)} pastille={e.pastille}
                onClick={() => ouvrirEcran(e.cle)} />
            ))}
          </SectionTiroir>
          <SectionTiroir titre="Session & Affichage">
            {entreeTheme(fermerMenus)}
            <EntreeMenu icone="cadenas" libelle={collaborateur ? 'Déconnexion Wi-Fi' : 'Verrouiller la session'} danger
              onClick={verrouillerManuellement} />
          </SectionTiroir>
        </div>
      )}

      {plus && barreBas && (
        <div class="zumrel-tiroir zumrel-tiroir-plus" role="dialog" aria-label="Plus" data-testid="tiroir-plus">
          <BarreTiroir titre="Plus" onFermer={fermerMenus} />
          <SectionTiroir titre="Autres modules">
            {modules.slice(3).map((m) => (
              <EntreeMenu key={m.id} icone={m.icone} libelle={m.nom} actif={estActif('module', m.id)}
                onClick={() => ouvrirModule(m.id)} />
            ))}
          </SectionTiroir>
          <SectionTiroir titre="Compte, Outils & Administration">
            <EntreeMenu icone="accueil" libelle="Tableau de bord" onClick={() => ouvrirEcran('accueil', true)} />
            {outilsOfferts.map((e) => (
              <EntreeMenu key={e.cle} icone={e.icone} libelle={e.libellePlus} actif={estActif(e.cle)} pastille={e.pastille}
                onClick={() => ouvrirEcran(e.cle)} />
            ))}
          </SectionTiroir>
          <SectionTiroir titre="Affichage & Session">
            {entreeTheme(fermerMenus)}
            <EntreeMenu icone="cadenas" libelle={collaborateur ? 'Déconnexion Wi-Fi' : 'Verrouiller'} danger
              onClick={verrouillerManuellement} />
          </SectionTiroir>
        </div>
      )}

      {barreBas && (
        <nav class="zumrel-barre-bas" aria-label="Barre de navigation" data-testid="barre-bas">
          {modules.slice(0, 3).map((m) => (
            <button key={m.id} type="button" class={`zumrel-cellule-bas${estActif('module', m.id) ? ' zumrel-entree-active' : ''}`}
              onClick={() => ouvrirModule(m.id)}>
              <Icone nom={m.icone} />
              <span>{m.nomCourt}</span>
            </button>
          ))}
          <button type="button" class={`zumrel-cellule-bas${plus ? ' zumrel-entree-active' : ''}`} aria-expanded={plus}
            onClick={() => {
              setTiroir(false);
              setPlus((o) => !o);
            }}>
            <Icone nom="bouton-plus" />
            <span>Plus</span>
          </button>
        </nav>
      )}

      {file.conflits.length > 0 && (
        <DialogueConflits conflits={file.conflits} resoudre={file.resoudre} reporter={file.reporter} />
      )}

      {deplacementRetenu && (
        <div class="zumrel-fond-dialogue">
          <div class="zumrel-carte zumrel-dialogue" role="alertdialog" aria-modal="true" aria-labelledby="titre-non-enregistre">
            <h2 id="titre-non-enregistre">Modifications non enregistrées</h2>
            <p>
              Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou
              quitter sans enregistrer ?
            </p>
            <div class="zumrel-dialogue-actions">
              <button type="button" class="zumrel-bouton" onClick={() => setDeplacementRetenu(null)}>Continuer la saisie</button>
              <button type="button" class="zumrel-bouton zumrel-bouton-danger" onClick={() => {
                const deplacement = deplacementRetenu;
                setDeplacementRetenu(null);
                setNonEnregistre(false);
                deplacement();
              }}>
                Quitter sans enregistrer
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

// The conflict queue, in memory only and in arrival order: the dialog shows its first entry.
// A record that moved on again while the person chose comes back as the first entry.
function useFileConflits(recompter: () => Promise<void>) {
  const [conflits, setConflits] = useState<readonly ConflitSync[]>([]);
  const annonce = useRef<(texte: string) => void>(() => {});
  const ajouter = useCallback((nouveaux: readonly ConflitSync[], annoncer: (texte: string) => void) => {
    if (nouveaux.length === 0) return;
    annonce.current = annoncer;
    setConflits((file) => [...file, ...nouveaux]);
  }, []);
  const resoudre = useCallback(async (conflit: ConflitSync, choix: 'local' | 'distant') => {
    const suite = await accesDonneesHote.resoudreConflit(conflit, choix);
    setConflits((file) => (suite ? [suite, ...file.slice(1)] : file.slice(1)));
    if (suite) return true;
    annonce.current(messageConflitResolu(conflit, choix));
    dispatchEvent(new CustomEvent<DetailConflitResolu>(evenementConflitResolu, { detail: { table: conflit.table, id: conflit.id, choix } }));
    await recompter();
    return false;
  }, [recompter]);
  const reporter = useCallback(() => setConflits([]), []);
  return { conflits, ajouter, resoudre, reporter };
}

// Phones: the on-screen keyboard counts as open while the visible viewport is
// below 78 % of the window or a text box, text area or drop-down has focus.
function useClavierOuvert(): boolean {
  const [ouvert, setOuvert] = useState(false);
  useEffect(() => {
    const champTexte = (e: Element | null) => {
      if (!e) return false;
      if (e instanceof HTMLTextAreaElement || e instanceof HTMLSelectElement) return true;
      return e instanceof HTMLInputElement && !['checkbox', 'radio', 'range', 'file', 'button', 'submit'].includes(e.type);
    };
    const evaluer = () => {
      const hauteur = visualViewport?.height ?? innerHeight;
      setOuvert(hauteur < innerHeight * 0.78 || champTexte(document.activeElement));
    };
    let attente: ReturnType<typeof setTimeout> | undefined;
    const perte = () => {
      clearTimeout(attente);
      attente = setTimeout(evaluer, 40);
    };
    addEventListener('focusin', evaluer);
    addEventListener('focusout', perte);
    visualViewport?.addEventListener('resize', evaluer);
    return () => {
      clearTimeout(attente);
      removeEventListener('focusin', evaluer);
      removeEventListener('focusout', perte);
      visualViewport?.removeEventListener('resize', evaluer);
    };
  }, []);
  return ouvert;
}

function SectionTiroir({ titre, children }: { titre: string; children: ComponentChildren }) {
  return (
    <section class="zumrel-tiroir-section">
      <h2>{titre}</h2>
      {children}
    </section>
  );
}

function EntreeMenu(props: { icone: string; libelle: string; actif?: boolean; danger?: boolean; pastille?: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      class={`zumrel-entree-menu${props.actif ? ' zumrel-entree-active' : ''}${props.danger ? ' zumrel-entree-danger' : ''}`}
      aria-current={props.actif ? 'page' : undefined}
      onClick={props.onClick}
    >
      <Icone nom={props.icone} />
      <span>{props.libelle}</span>
      {props.pastille && <span class="zumrel-pastille-rappel" role="img" aria-label="Vérification des mises à jour conseillée" />}
    </button>
  );
}

// Ends the session after the rule's time without activity, checked every 15
// seconds, or on coming back after that time hidden.
function useVeille(verrouiller: (raison: string) => void, regle: RegleVeille) {
  useEffect(() => {
    let derniereActivite = maintenant();
    let debutArrierePlan: number | null = null;
    const activite = () => {
      derniereActivite = maintenant();
    };
    const verifier = () => {
      if (inactiviteDepassee(maintenant(), derniereActivite, regle.limiteMs)) verrouiller(regle.raisonInactivite);
    };
    const visibilite = (visible: boolean) => {
      if (!visible) {
        debutArrierePlan ??= maintenant();
        return;
      }
      if (arrierePlanDepasse(maintenant(), debutArrierePlan, regle.limiteMs)) verrouiller(regle.raisonArrierePlan);
      debutArrierePlan = null;
    };
    const surHote = (e: Event) => visibilite((e as CustomEvent<DetailVisibilite>).detail.visible);
    const surDocument = () => visibilite(document.visibilityState === 'visible');
    addEventListener('pointerdown', activite, true);
    addEventListener('keydown', activite, true);
    addEventListener(evenementVisibilite, surHote);
    document.addEventListener('visibilitychange', surDocument);
    const minuterie = setInterval(verifier, periodeVerificationMs);
    outilsVeille.verifier = verifier;
    return () => {
      removeEventListener('pointerdown', activite, true);
      removeEventListener('keydown', activite, true);
      removeEventListener(evenementVisibilite, surHote);
      document.removeEventListener('visibilitychange', surDocument);
      clearInterval(minuterie);
      outilsVeille.verifier = null;
    };
  }, [verrouiller, regle]);
}

// Test builds run the idle check at once instead of waiting for the next period.
export const outilsVeille: { verifier: (() => void) | null } = { verifier: null };

