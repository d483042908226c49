// The workspace: one header with its menus and drawers, the screens, the settings, the conflict
// dialog and the idle watcher, on the owner's device and on a collaborator's phone alike.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { DialogueConflits } from '../../exchange/DialogueConflits';
import { Parametres } from '../../exchange/Parametres';
import type { Structure } from '../../exchange/identite';
import { permissionsDuRole } from '../../security/roles';
import { modules, moduleParId } from '../../core/catalogue';
import { Accueil } from '../accueil/Accueil';
import { application } from '../hote/application';
import { EcranAPropos } from '../misesAJour/EcranAPropos';
import { EcranAide } from '../aide/EcranAide';
import { EcranFormation } from '../formation/EcranFormation';
import { EcranJournal } from '../journal/EcranJournal';
import { EcranMisesAJour } from '../misesAJour/EcranMisesAJour';
import { EcranModule, type VueModule } from '../registres/EcranModule';
import { ecranOffert, ecrans, type CleEcran } from './ecrans';
import { EcranEquipe } from '../equipe/EcranEquipe';
import { BarreTiroir } from './BarreTiroir';
import { Icone } from './Icone';
import type { AffichageFormulaire, ContexteShell, EtatServeurWifi, Theme } from './contexteShell';
import { traiterRetourIntercepte } from './interceptionRetour';
import './shell.css';
import { useClavierOuvert } from './clavier';
import { useFileConflits } from './fileConflits';
import type { Gabarit } from './gabarit';
import { useVeille, veilleAppareilMaitre, veilleCollaborateur } from './veille';
import { allerA, revenir, type Emplacement, type EtatNavigation } from './navigation';
import type { Compte } from '../hote/donnees';
import type { SessionWifi } from '../appareil/sessionWifi';

export interface ProprietesEspace {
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

export function EspaceTravail(p: ProprietesEspace) {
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
    conflitsReportes: file.reportes ? file.conflits.length : 0,
    reprendreConflits: file.reprendre,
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
              onMisesAJour={collaborateur ? undefined : () => ouvrirEcran('mises_a_jour')} collaborateur={collaborateur} />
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

      {file.conflits.length > 0 && !file.reportes && (
        <DialogueConflits conflits={file.conflits} resoudre={file.resoudre} reporter={file.reporter} devise={p.structure.devise} />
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
