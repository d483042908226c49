// The shell: boots the interface on the owner's device (accounts, session,
// identity, counts), shows the set-up assistant, the lock screen or the
// workspace, and hosts every screen under one header with its menus.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { Parametres } from '../exchange/Parametres';
import { lireStructure, type Structure } from '../exchange/identite';
import { Assistant } from '../security/Assistant';
import { EcranConnexion } from '../security/EcranConnexion';
import { permissionsDuRole } from '../security/roles';
import { Accueil } from './Accueil';
import { application } from './application';
import { accesDonneesHote, type Compte } from './donnees';
import { EcranJournal } from './EcranJournal';
import { ecranOffert, ecrans, type CleEcran } from './ecrans';
import { evenementVisibilite, pontHote, type DetailVisibilite } from './hote';
import { Icone } from './Icone';
import { allerA, navigationInitiale, revenir, type EtatNavigation } from './navigation';
import {
  appliquerAffichageFormulaire, appliquerTheme, classeAppareil, ecrireAffichageFormulaire, ecrireTheme,
  estTelephoneLike, lireAffichageFormulaire, lireTheme, rappelMiseAJourDu,
} from './preferences';
import type { AffichageFormulaire, ClasseAppareil, ContexteShell, Theme } from './contexteShell';
import { arrierePlanDepasse, inactiviteDepassee, maintenant, periodeVerificationMs, raisonArrierePlan, raisonInactivite } from './veille';
import './shell.css';

const cleSession = 'zumrel-session-uid';
const raisonDemarrage = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
const raisonManuelle = 'Session verrouillée manuellement.';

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
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [compte, setCompte] = useState<Compte | null>(null);
  const [verrou, setVerrou] = useState<string | null>(null);
  const [structure, setStructure] = useState<Structure>(() => lireStructure(null));
  const [comptesFiches, setComptesFiches] = useState<Record<string, number>>({});
  const [theme, setTheme] = useState<Theme>(() => lireTheme());
  const gabarit = useGabarit();
  const [affichage, setAffichage] = useState<AffichageFormulaire>(() => lireAffichageFormulaire(gabarit.telephoneLike));
  const [rappel] = useState(() => rappelMiseAJourDu(Date.now()));

  const recompter = useCallback(async () => {
    setComptesFiches(await accesDonneesHote.compterFiches());
  }, []);

  const demarrer = useCallback(async () => {
    setDemarrage({ etape: 'chargement' });
    if (!pontHote()) {
      setDemarrage({ etape: 'navigateur' });
      return;
    }
    try {
      const lus = await accesDonneesHote.lireComptes();
      setComptes(lus);
      if (lus.length > 0) {
        const session = lireSession();
        const ouvert = lus.find((c) => c.id === session && c.actif === true);
        setCompte(ouvert ?? lus[0]);
        setVerrou(ouvert ? null : raisonDemarrage);
        if (!ouvert) ecrireSession(null);
      }
      setStructure(lireStructure(await accesDonneesHote.lireParametre('structure')));
      await recompter();
      setDemarrage({ etape: 'pret' });
    } catch (raison) {
      setDemarrage({ etape: 'echec', message: raison instanceof Error ? raison.message : String(raison) });
    }
  }, [recompter]);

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

  const ouvrirSession = useCallback((ouvert: Compte) => {
    ecrireSession(ouvert.id);
    setCompte(ouvert);
    setVerrou(null);
  }, []);

  const verrouiller = useCallback((raison: string) => {
    ecrireSession(null);
    setVerrou(raison);
  }, []);

  if (demarrage.etape === 'chargement') {
    return <p class="zumrel-chargement" data-testid="chargement">Chargement de {application.nom}...</p>;
  }
  if (demarrage.etape === 'navigateur') return <PageNavigateur />;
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
          onCree={(cree, nouvelle) => {
            setComptes([cree]);
            setStructure(lireStructure(nouvelle));
            ouvrirSession(cree);
            void recompter();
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

interface ProprietesEspace {
  compte: Compte;
  structure: Structure;
  comptesFiches: Record<string, number>;
  gabarit: Gabarit;
  theme: Theme;
  affichage: AffichageFormulaire;
  rappel: boolean;
  recompter(): Promise<void>;
  utiliserStructure(s: Structure): void;
  changerAffichage(a: AffichageFormulaire): void;
  basculerTheme(): void;
  verrouiller(raison: string): void;
}

function EspaceTravail(p: ProprietesEspace) {
  const permissions = useMemo(() => permissionsDuRole(p.compte.role), [p.compte.role]);
  const [navigation, setNavigation] = useState<EtatNavigation>(navigationInitiale);
  const [tiroir, setTiroir] = useState(false);
  const [menuReplie, setMenuReplie] = useState(false);
  const { classe } = p.gabarit;
  const ecran = ecrans[navigation.courant.ecran];

  const ouvrirEcran = useCallback(
    (cle: CleEcran, reinitialiser = false) => {
      if (!ecranOffert(cle, permissions, false)) return;
      setNavigation((etat) => allerA(etat, { ecran: cle }, reinitialiser));
      setTiroir(false);
      scrollTo(0, 0);
      if (cle === 'accueil') void p.recompter();
    },
    [permissions, p.recompter],
  );

  const retour = useCallback(() => {
    if (tiroir) {
      setTiroir(false);
      return;
    }
    setNavigation((etat) => {
      const apres = revenir(etat);
      if (apres.courant.ecran === 'accueil' && etat.courant.ecran !== 'accueil') void p.recompter();
      return apres;
    });
    scrollTo(0, 0);
  }, [tiroir, p.recompter]);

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

  useVeille(p.verrouiller);

  const shell: ContexteShell = {
    compte: p.compte,
    permissions,
    structure: p.structure,
    comptesFiches: p.comptesFiches,
    classe,
    telephoneLike: p.gabarit.telephoneLike,
    theme: p.theme,
    affichageFormulaire: p.affichage,
    rappelMiseAJour: p.rappel,
    ouvrirEcran,
    recompter: p.recompter,
    utiliserStructure: p.utiliserStructure,
    changerAffichageFormulaire: p.changerAffichage,
    basculerTheme: p.basculerTheme,
  };

  const verrouillerManuellement = () => {
    setTiroir(false);
    p.verrouiller(raisonManuelle);
  };

  const entreesOutils: { cle: CleEcran; libelle: string; icone: string }[] = [
    { cle: 'parametres', libelle: 'Paramètres', icone: 'parametres' },
    { cle: 'journal', libelle: 'Journal SHA-256', icone: 'journal' },
  ];
  const autreTheme = p.theme === 'clair' ? 'sombre' : 'clair';

  return (
    <div class={`zumrel-espace zumrel-${classe}${menuReplie ? ' zumrel-menu-replie' : ''}`} data-testid="espace-travail">
      <header class="zumrel-entete">
        <div class="zumrel-entete-gauche">
          {classe === 'tablette' && navigation.courant.ecran !== 'accueil' && (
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
              onClick={() => setTiroir((ouvert) => !ouvert)}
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
          {classe !== 'telephone' && permissions.peutGererParametres && (
            <button
              type="button"
              class="zumrel-bouton-icone"
              aria-label="Paramètres"
              title="Paramètres"
              onClick={() => ouvrirEcran('parametres')}
            >
              <Icone nom="parametres" />
            </button>
          )}
          <button
            type="button"
            class="zumrel-bouton-verrou"
            title={`Verrouiller (${p.compte.identifiant})`}
            aria-label="Verrouiller la session"
            data-testid="bouton-verrouiller"
            onClick={verrouillerManuellement}
          >
            <Icone nom="cadenas" taille={18} />
            <span class="zumrel-texte-verrou">Verrouiller la session</span>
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
            <button type="button" class="zumrel-bouton-texte" onClick={() => ouvrirEcran('accueil', true)}>
              Accueil
            </button>
          ) : (
            <span />
          )}
        </nav>
      )}

      <div class="zumrel-corps">
        {classe !== 'telephone' && !(classe === 'bureau' && menuReplie) && (
          <nav class="zumrel-barre-laterale" aria-label="Menu principal">
            <EntreeMenu icone="accueil" libelle="Accueil" actif={navigation.courant.ecran === 'accueil'}
              onClick={() => ouvrirEcran('accueil', true)} />
            {permissions.peutVoirAudit && (
              <EntreeMenu icone="journal" libelle="Audit" actif={navigation.courant.ecran === 'journal'}
                onClick={() => ouvrirEcran('journal')} />
            )}
          </nav>
        )}
        <main class="zumrel-contenu" data-testid={`contenu-${navigation.courant.ecran}`}>
          {navigation.courant.ecran === 'accueil' && <Accueil shell={shell} />}
          {navigation.courant.ecran === 'parametres' && <Parametres shell={shell} />}
          {navigation.courant.ecran === 'journal' && <EcranJournal />}
        </main>
      </div>

      {tiroir && classe !== 'bureau' && (
        <div class="zumrel-tiroir" role="dialog" aria-label="Modules" data-testid="tiroir-modules">
          <div class="zumrel-tiroir-barre">
            <button type="button" class="zumrel-bouton-texte" onClick={() => setTiroir(false)}>Retour</button>
            <strong>Modules</strong>
            <button type="button" class="zumrel-bouton-texte" onClick={() => setTiroir(false)}>Fermer</button>
          </div>
          <SectionTiroir titre="Navigation">
            <EntreeMenu icone="accueil" libelle="Tableau de bord" onClick={() => ouvrirEcran('accueil', true)} />
          </SectionTiroir>
          <SectionTiroir titre="Compte, Outils & Administration">
            {entreesOutils
              .filter((e) => ecranOffert(e.cle, permissions, false))
              .map((e) => (
                <EntreeMenu key={e.cle} icone={e.icone} libelle={e.libelle} actif={navigation.courant.ecran === e.cle}
                  onClick={() => ouvrirEcran(e.cle)} />
              ))}
          </SectionTiroir>
          <SectionTiroir titre="Session & Affichage">
            <EntreeMenu
              icone={autreTheme === 'sombre' ? 'mode-sombre' : 'mode-clair'}
              libelle={autreTheme === 'sombre' ? 'Mode sombre' : 'Mode clair'}
              onClick={() => {
                p.basculerTheme();
                setTiroir(false);
              }}
            />
            <EntreeMenu icone="cadenas" libelle="Verrouiller la session" danger onClick={verrouillerManuellement} />
          </SectionTiroir>
        </div>
      )}
    </div>
  );
}

function SectionTiroir({ titre, children }: { titre: string; children: ComponentChildren }) {
  return (
    <section class="zumrel-tiroir-section">
      <h2>{titre}</h2>
      {children}
    </section>
  );
}

function EntreeMenu(props: { icone: string; libelle: string; actif?: boolean; danger?: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      class={`zumrel-entree-menu${props.actif ? ' zumrel-entree-active' : ''}${props.danger ? ' zumrel-entree-danger' : ''}`}
      aria-current={props.actif ? 'page' : undefined}
      onClick={props.onClick}
    >
      <Icone nom={props.icone} />
      <span>{props.libelle}</span>
    </button>
  );
}

// Locks the owner's device after 15 minutes without activity, checked every
// 15 seconds, or on coming back after 15 minutes hidden.
function useVeille(verrouiller: (raison: string) => void) {
  useEffect(() => {
    let derniereActivite = maintenant();
    let debutArrierePlan: number | null = null;
    const activite = () => {
      derniereActivite = maintenant();
    };
    const verifier = () => {
      if (inactiviteDepassee(maintenant(), derniereActivite)) verrouiller(raisonInactivite);
    };
    const visibilite = (visible: boolean) => {
      if (!visible) {
        debutArrierePlan ??= maintenant();
        return;
      }
      if (arrierePlanDepasse(maintenant(), debutArrierePlan)) verrouiller(raisonArrierePlan);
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
  }, [verrouiller]);
}

// Test builds run the idle check at once instead of waiting for the next period.
export const outilsVeille: { verifier: (() => void) | null } = { verifier: null };

