// The one screen that serves every module: its list with search, status
// filter, sorting, key figures and selection; the record sheet; the record
// form; deletion with its confirmation. Everything module-specific comes from
// the module's definition.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { DefinitionChamp, DefinitionModule } from '../../core/catalogueTypes';
import { formaterMontant } from '../../core/formatage';
import { useOutilsCsv } from '../../documents/OutilsCsv';
import { useDocumentsModule } from '../../documents/OutilsDocuments';
import { SelecteurOrientation } from '../../documents/SelecteurOrientation';
import { titreSelection } from '../../documents/documentsModule';
import { messagesRefus } from '../../security/roles';
import { BarreAlignement } from './BarreAlignement';
import { BarreTiroir } from '../coquille/BarreTiroir';
import type { ContexteShell } from '../coquille/contexteShell';
import { accesDonneesHote, type FicheModule } from '../hote/donnees';
import { FormulaireFiche, type ResultatEcriture } from './FormulaireFiche';
import { Icone } from '../coquille/Icone';
import { avecChangementsDistants, avecFichesEnregistrees, changementsComplets, cliquerEntete, compteurListe, filtrerListe, indicateursListe, libelleFiche, listeRetriee, listeTriee, preparerRecherche, sansFiches, tousLesStatuts, trierParModification, type ControlesListe } from './listeTravail';
import { cibleInitiale, ecrirePreferencesTableau, libelleBoutonAlignement, lirePreferencesTableau, type CibleAlignement, type PreferencesTableau } from './tableau';
import './ecranModule.css';
import { ecouterDonneesDistantes, evenementConflitResolu, messageErreur, type DetailConflitResolu } from '../hote/hote';
import { AvisModification, useAvisModification } from './AvisModification';
import { cleFiche } from '../appareil/fileAttente';
import { messageRecapWhatsApp, partagerRecapWhatsApp } from '../../documents/recapWhatsApp';
import { TableEtroite, TableLarge } from './TablesModule';
import { FicheDetaillee } from './FicheDetaillee';
import { DialogueSuppression, type Confirmation } from './DialogueSuppression';

export type VueModule = 'liste' | 'formulaire' | 'fiche';

export interface ProprietesEcranModule {
  shell: ContexteShell;
  module: DefinitionModule;
  formation: boolean;
  onVue(vue: VueModule): void;
  onNonEnregistre(nonEnregistre: boolean): void;
  onDonneesChangees(): void;
  /** Absent where training records cannot be kept. */
  onEntrainement?(): void;
  refRetour: { current: (() => boolean) | null };
}

interface MemoireVue extends ControlesListe {
  defilement: number;
}

// Search, filter, sort and scroll of each module, for the rest of the run.
const memoiresVues = new Map<string, MemoireVue>();

function memoireInitiale(module: DefinitionModule): MemoireVue {
  return memoiresVues.get(module.id) ?? {
    recherche: '', statut: tousLesStatuts, colonne: module.triDefaut.colonne, sens: module.triDefaut.sens, defilement: 0,
  };
}

function useLargeur(): number {
  const [largeur, setLargeur] = useState(innerWidth);
  useEffect(() => {
    const mesurer = () => setLargeur(innerWidth);
    addEventListener('resize', mesurer);
    return () => removeEventListener('resize', mesurer);
  }, []);
  return largeur;
}

export function EcranModule(p: ProprietesEcranModule) {
  const { module, shell, formation } = p;
  const { peutEcrire, peutSupprimer } = shell.permissions;
  const devise = shell.structure.devise;
  const largeur = useLargeur();
  const etroit = largeur < 640;

  const [fiches, setFiches] = useState<FicheModule[] | null>(null);
  const [vue, setVueLocale] = useState<VueModule>('liste');
  const [courante, setCourante] = useState<FicheModule | null>(null);
  const [edition, setEdition] = useState<{ fiche: FicheModule | null } | null>(null);
  const [controles, setControles] = useState<ControlesListe>(() => memoireInitiale(module));
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [message, setMessage] = useState<string | null>(null);
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [actionsLigne, setActionsLigne] = useState<FicheModule | null>(null);
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const [alignement, setAlignement] = useState(false);
  const [cible, setCible] = useState<CibleAlignement | null>(null);
  const [preferences, setPreferences] = useState<PreferencesTableau>(() => lirePreferencesTableau(module.id));
  const defilement = useRef(memoireInitiale(module).defilement);
  const retourFormulaire = useRef<(() => boolean) | null>(null);

  const setVue = useCallback((v: VueModule) => {
    setVueLocale(v);
    p.onVue(v);
  }, [p.onVue]);

  const charger = useCallback(async (): Promise<FicheModule[]> => {
    try {
      const lues = await accesDonneesHote.lireTableModule(module.table);
      const chargees = trierParModification(lues.filter((f) => (f.est_formation === true) === formation));
      setFiches(chargees);
      // A record gone from the table (deleted, or replaced by a restore) leaves the selection.
      const presentes = new Set(chargees.map((f) => f.id));
      setSelection((avant) => ([...avant].every((id) => presentes.has(id)) ? avant : new Set([...avant].filter((id) => presentes.has(id)))));
      return chargees;
    } catch (raison) {
      setFiches([]);
      setMessage(messageErreur(raison));
      return [];
    }
  }, [module.table, formation]);

  useEffect(() => {
    void charger();
  }, [charger]);
  // Collaborators' phones write into the same database: their changes show at once, row by row
  // (the table is read again only when a change does not say what it stored).
  const chargees = useRef(false);
  chargees.current = fiches !== null;
  useEffect(() => ecouterDonneesDistantes((changements) => {
    if (!chargees.current || !changementsComplets(changements)) {
      void charger();
      return;
    }
    setFiches((avant) => avant && avecChangementsDistants(avant, changements, formation));
    const retirees = new Set(changements.filter((c) => c.type === 'delete').map((c) => c.id));
    if (retirees.size > 0) setSelection((avant) => new Set([...avant].filter((id) => !retirees.has(id))));
  }, module.table), [charger, module.table, formation]);
  // A conflict of this table settled in the dialog: the list reads what is now stored, and
  // taking the other version shows it.
  const ouvrirFicheRef = useRef<(fiche: FicheModule) => void>(() => {});
  useEffect(() => {
    const surResolu = (e: Event) => {
      const detail = (e as CustomEvent<DetailConflitResolu>).detail;
      if (detail.table !== module.table) return;
      void charger().then((lues) => {
        const stockee = lues.find((f) => f.id === detail.id);
        if (detail.choix === 'distant' && stockee) ouvrirFicheRef.current(stockee);
      });
    };
    addEventListener(evenementConflitResolu, surResolu);
    return () => removeEventListener(evenementConflitResolu, surResolu);
  }, [charger, module.table]);

  useEffect(() => (fiches ? preparerRecherche(fiches) : undefined), [fiches]);
  // Sorted once per change of the records or of the sort; a keystroke only filters. A few records
  // changed by another device are put in at their places rather than everything sorted again.
  const triPrecedent = useRef<{ module: DefinitionModule; fiches: FicheModule[]; colonne: string | null; sens: string; triees: readonly FicheModule[] } | null>(null);
  const triees = useMemo(() => {
    if (!fiches) return [];
    const p = triPrecedent.current;
    const memeTri = p && p.module === module && p.colonne === controles.colonne && p.sens === controles.sens;
    const resultat = memeTri
      ? listeRetriee(module, p.fiches, p.triees, fiches, controles.colonne, controles.sens)
      : listeTriee(module, fiches, controles.colonne, controles.sens);
    triPrecedent.current = { module, fiches, colonne: controles.colonne, sens: controles.sens, triees: resultat };
    return resultat;
  }, [module, fiches, controles.colonne, controles.sens]);
  const liste = useMemo(
    () => filtrerListe(triees, controles.statut, controles.recherche),
    [triees, controles.statut, controles.recherche],
  );
  const indicateurs = useMemo(() => indicateursListe(module, liste), [module, liste]);
  const texteIndicateur = (i: (typeof indicateurs)[number]) => (i.estMontant ? formaterMontant(i.valeur, devise) : String(i.valeur));
  const cartesIndicateurs = (
    <div class="ecran-module-indicateurs">
      {indicateurs.map((i) => (
        <div key={i.libelle} class="zumrel-carte ecran-module-indicateur">
          <span class="ecran-module-indicateur-libelle">{i.libelle}</span>
          <strong>{texteIndicateur(i)}</strong>
        </div>
      ))}
    </div>
  );

  const memoriser = () => {
    defilement.current = scrollY;
    memoiresVues.set(module.id, { ...controles, defilement: scrollY });
  };
  useEffect(() => {
    memoiresVues.set(module.id, { ...controles, defilement: defilement.current });
  }, [controles]);

  // Coming back to the list puts it where it was, without animation.
  useEffect(() => {
    if (vue === 'liste' && fiches) scrollTo({ top: defilement.current, behavior: 'instant' as ScrollBehavior });
  }, [vue, fiches !== null]);

  const ouvrirFiche = (fiche: FicheModule) => {
    if (vue === 'liste') memoriser();
    setActionsLigne(null);
    setEdition(null);
    setCourante(fiche);
    setVue('fiche');
    scrollTo(0, 0);
  };
  ouvrirFicheRef.current = ouvrirFiche;

  // Another device's change of the record open in the form or the sheet.
  const ouverte = vue === 'formulaire' ? edition?.fiche ?? null : vue === 'fiche' ? courante : null;
  const [avis, fermerAvis] = useAvisModification(module.table, ouverte?.id ?? null);
  const avisModification = (onAfficher?: (nouvelle: FicheModule) => void) => avis && ouverte && (
    <AvisModification module={module} avis={avis} ancienne={ouverte} nouvelle={fiches?.find((f) => f.id === avis.id)}
      onAfficher={onAfficher} onFermer={fermerAvis} />
  );
  const attente = (id: string) => shell.enAttente.has(cleFiche(module.table, id));

  const ouvrirFormulaire = (fiche: FicheModule | null) => {
    if (!peutEcrire) {
      setMessage(fiche ? messagesRefus.modification : messagesRefus.creation);
      return;
    }
    memoriser();
    setActionsLigne(null);
    setMessage(null);
    setEdition({ fiche });
    setVue('formulaire');
    scrollTo(0, 0);
  };

  const revenirALaListe = () => {
    setEdition(null);
    setCourante(null);
    p.onNonEnregistre(false);
    setVue('liste');
  };

  // An edit carries the version its form started from: a record written elsewhere meanwhile is
  // not overwritten, the conflict dialog shows both versions instead.
  const enregistrer = async (valeurs: Record<string, unknown>, versionDepart: number | null): Promise<ResultatEcriture> => {
    if (!peutEcrire) return { ok: false, message: messagesRefus.enregistrement };
    const issue = await accesDonneesHote.ecrireFiche(module.table, valeurs, formation, versionDepart);
    if (issue.aArbitrer) shell.ajouterConflits([issue.aArbitrer], setMessage);
    return issue;
  };

  // What was stored takes its place in the loaded records: the table is not read again.
  const prendreEnCompte = (enregistrees: readonly FicheModule[]) => {
    setFiches((avant) => avecFichesEnregistrees(avant ?? [], enregistrees));
    p.onDonneesChangees();
  };

  const csv = useOutilsCsv({
    module,
    liste,
    peutEcrire,
    ecrireLot: async (lignes) => {
      try {
        return { ok: true, fiches: await accesDonneesHote.importerFiches(module.table, lignes, formation) };
      } catch {
        return { ok: false };
      }
    },
    onImporte: prendreEnCompte,
    onMessage: setMessage,
    onOutil: () => setOutilsOuverts(false),
  });

  const documents = useDocumentsModule({
    module, structure: shell.structure, preferences, lireTeteJournal: accesDonneesHote.lireTeteJournal, onMessage: setMessage,
  });
  // The selection survives filtering: what the bar prints and deletes is every
  // selected record, visible or not, in the working list's sort order.
  const fichesSelectionnees = useMemo(() => triees.filter((f) => selection.has(f.id)), [triees, selection]);
  const selectionEnListe = { type: 'liste' as const, fiches: fichesSelectionnees, titre: titreSelection(module, fichesSelectionnees.length) };
  const ficheSeule = (fiche: FicheModule) => ({ type: 'fiche' as const, fiches: [fiche] });

  const demanderSuppression = (ids: string[], sujet: string) => {
    setActionsLigne(null);
    if (!peutSupprimer) {
      setMessage(messagesRefus.suppression);
      return;
    }
    setConfirmation({ ids, sujet });
  };

  const supprimer = async (demande: Confirmation) => {
    try {
      const nombre = await accesDonneesHote.supprimerFiches(module.table, demande.ids);
      const supprimees = new Set(demande.ids);
      setConfirmation(null);
      setSelection((avant) => new Set([...avant].filter((id) => !supprimees.has(id))));
      if (courante && supprimees.has(courante.id)) revenirALaListe();
      setFiches((avant) => sansFiches(avant ?? [], supprimees));
      p.onDonneesChangees();
      setMessage(`${nombre} élément(s) supprimé(s) définitivement.`);
    } catch (raison) {
      setConfirmation(null);
      setMessage(messageErreur(raison));
    }
  };

  // The shell's "go back": close what is open, else leave the form or sheet.
  p.refRetour.current = () => {
    if (actionsLigne) return setActionsLigne(null), true;
    if (confirmation) return setConfirmation(null), true;
    if (outilsOuverts) return setOutilsOuverts(false), true;
    if (vue === 'formulaire') {
      if (retourFormulaire.current?.()) return true;
      revenirALaListe();
      return true;
    }
    if (vue === 'fiche') return revenirALaListe(), true;
    return false;
  };

  // The screen's information line, above the list, the form or the record view.
  const banniere = message && (
    <div class="zumrel-message ecran-module-message" role="status" data-testid="message-module">
      <span>{message}</span>
      <button type="button" class="zumrel-bouton" onClick={() => setMessage(null)}>Fermer</button>
    </div>
  );

  if (vue === 'formulaire' && edition) {
    return (
      <>
        {banniere}
        {avisModification()}
        <FormulaireFiche
          module={module}
          fiche={edition.fiche}
          devise={devise}
          formation={formation}
          peutEcrire={peutEcrire}
          largeur={largeur}
          enregistrer={enregistrer}
          onTermine={(resultat) => {
            revenirALaListe();
            if (resultat.message) setMessage(resultat.message);
            if (resultat.fiche) prendreEnCompte([resultat.fiche]);
          }}
          onMessage={setMessage}
          onNonEnregistre={p.onNonEnregistre}
          onEntrainement={formation ? undefined : p.onEntrainement}
          refRetour={retourFormulaire}
        />
      </>
    );
  }

  if (vue === 'fiche' && courante) {
    return (
      <>
        {banniere}
        {avisModification((nouvelle) => {
          setCourante(nouvelle);
          fermerAvis();
        })}
        <FicheDetaillee
          module={module}
          fiche={courante}
          enAttente={attente(courante.id)}
          devise={devise}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          onRetour={revenirALaListe}
          onModifier={() => ouvrirFormulaire(courante)}
          onSupprimer={() => demanderSuppression([courante.id], `cette fiche (${module.objetCentral})`)}
          onWhatsApp={async () => {
            if (await partagerRecapWhatsApp(module, courante, shell.structure.nomOrganisme, devise)) {
              setMessage(messageRecapWhatsApp);
            }
          }}
          onApercu={() => documents.ouvrir(ficheSeule(courante))}
          onImprimer={() => void documents.imprimer(ficheSeule(courante))}
          orientation={
            <SelecteurOrientation orientation={documents.orientations.fiche} typeDocument="fiche" compact
              onChange={(o) => documents.changerOrientation('fiche', o)} />
          }
        />
        {documents.visualiseur}
        {confirmation && (
          <DialogueSuppression demande={confirmation} onAnnuler={() => setConfirmation(null)} onConfirmer={supprimer} />
        )}
      </>
    );
  }

  const statut = module.champs.find((c) => c.type === 'statut');
  const colonnesLarges = module.colonnes.slice(0, 6).map((cle) => module.champs.find((c) => c.cle === cle) as DefinitionChamp);
  const tableEtroite = etroit && !alignement;

  // What both tables take from the screen.
  const communTables = {
    module, liste, devise, controles, selection, onSelection: setSelection, onOuvrir: ouvrirFiche, enAttente: attente,
    onTri: (cle: string) => setControles(cliquerEntete(controles, cle)),
  };

  const ouvrirListe = () => {
    setOutilsOuverts(false);
    documents.ouvrir({ type: 'liste', fiches: liste });
  };

  const outils = (
    <>
      {csv.boutons}
      <SelecteurOrientation orientation={documents.orientations.liste} typeDocument="liste" compact
        onChange={(o) => {
          setOutilsOuverts(false);
          documents.changerOrientation('liste', o);
        }} />
      <button
        type="button"
        class={`zumrel-bouton${alignement ? ' zumrel-bouton-principal' : ''}`}
        data-testid="btn-alignement"
        onClick={() => {
          setOutilsOuverts(false);
          setCible(alignement ? null : cibleInitiale(module, liste.map((f) => f.id)));
          setAlignement((a) => !a);
        }}
      >
        {libelleBoutonAlignement(preferences)}
      </button>
      <button type="button" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-pdf-liste"
        disabled={liste.length === 0} onClick={ouvrirListe}>
        PDF / Imprimer la liste
      </button>
      <button type="button" class="zumrel-bouton" data-testid="btn-fiche-vierge"
        onClick={() => {
          setOutilsOuverts(false);
          documents.ouvrir({ type: 'vierge', fiches: [] });
        }}>
        Fiche vierge papier
      </button>
    </>
  );

  return (
    <div class="ecran-module" data-testid="ecran-module">
      <div class="ecran-module-entete">
        <div>
          <h1 class="ecran-module-titre">{module.nom}</h1>
          {fiches && <p class="ecran-module-compteur" data-testid="compteur-liste">{compteurListe(liste, peutEcrire)}</p>}
        </div>
        {etroit ? (
          <div class="ecran-module-outils-telephone">
            <button type="button" class="zumrel-bouton" aria-expanded={outilsOuverts} onClick={() => setOutilsOuverts((o) => !o)}>
              {outilsOuverts ? 'Outils ▴' : 'Outils ▾'}
            </button>
            <button type="button" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-pdf-liste-court"
              aria-label="PDF / Imprimer la liste" disabled={liste.length === 0} onClick={ouvrirListe}>
              PDF
            </button>
          </div>
        ) : (
          <div class="ecran-module-outils">{outils}</div>
        )}
      </div>
      {etroit && outilsOuverts && <div class="ecran-module-tiroir-outils">{outils}</div>}
      {csv.selecteur}

      {banniere}

      {alignement && (
        <BarreAlignement
          module={module}
          preferences={preferences}
          cible={cible}
          idsListe={liste.map((f) => f.id)}
          onChange={(suivantes) => setPreferences(ecrirePreferencesTableau(module.id, suivantes))}
          onCible={setCible}
          onFermer={() => {
            setAlignement(false);
            setCible(null);
          }}
        />
      )}

      {shell.classe === 'telephone' && indicateurs.length > 1 ? (
        // On a phone the key figures fold into one line, so that the list keeps the screen.
        <details class="zumrel-carte ecran-module-indicateurs-plies" data-testid="indicateurs-plies">
          <summary>
            <span class="ecran-module-indicateur-libelle">{indicateurs[0].libelle}</span>
            <strong>{texteIndicateur(indicateurs[0])}</strong>
            <span class="ecran-module-indicateurs-autres">{`+ ${indicateurs.length - 1} chiffre${indicateurs.length > 2 ? 's' : ''}`}</span>
          </summary>
          {cartesIndicateurs}
        </details>
      ) : cartesIndicateurs}

      <div class="ecran-module-barre">
        <input
          type="search"
          class="ecran-module-recherche"
          placeholder="Rechercher…"
          aria-label="Rechercher"
          value={controles.recherche}
          onInput={(e) => setControles({ ...controles, recherche: e.currentTarget.value })}
        />
        <select
          aria-label="Filtrer par statut"
          value={controles.statut}
          onChange={(e) => setControles({ ...controles, statut: e.currentTarget.value })}
        >
          <option value={tousLesStatuts}>Tous</option>
          {(statut?.options ?? []).map((o) => <option key={o} value={o}>{o}</option>)}
        </select>
        {peutEcrire && (
          <button type="button" class="ecran-module-ajout" aria-label={`Nouveau — ${module.objetCentral}`}
            data-testid="btn-nouvel-element" onClick={() => ouvrirFormulaire(null)}>
            <Icone nom="bouton-plus" />
          </button>
        )}
      </div>

      {fichesSelectionnees.length > 0 && (
        <div class="ecran-module-selection" data-testid="barre-selection">
          <button type="button" class="zumrel-bouton" data-testid="btn-pdf-selection"
            onClick={() => documents.ouvrir(selectionEnListe)}>
            PDF / Imprimer la sélection ({fichesSelectionnees.length})
          </button>
          <button type="button" class="zumrel-bouton" data-testid="btn-imprimer-selection"
            onClick={() => void documents.imprimer(selectionEnListe)}>
            Imprimer
          </button>
          {peutSupprimer && (
            <button type="button" class="zumrel-bouton zumrel-bouton-danger"
              onClick={() => demanderSuppression(fichesSelectionnees.map((f) => f.id), `${fichesSelectionnees.length} élément(s) sélectionné(s)`)}>
              Supprimer ({fichesSelectionnees.length})
            </button>
          )}
        </div>
      )}

      {fiches === null ? (
        <p class="ecran-module-vide">Chargement des données locales...</p>
      ) : fiches.length === 0 ? (
        <div class="ecran-module-vide">
          <p>Aucun élément enregistré dans {module.nom}.</p>
          {peutEcrire && (
            <button type="button" class="zumrel-bouton zumrel-bouton-principal" onClick={() => ouvrirFormulaire(null)}>
              Créer le premier élément
            </button>
          )}
        </div>
      ) : (
        <>
          {liste.length === 0 && (
            <div class="ecran-module-vide">
              <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
              <button type="button" class="zumrel-bouton"
                onClick={() => setControles({ ...controles, recherche: '', statut: tousLesStatuts })}>
                Effacer les filtres
              </button>
            </div>
          )}
          {tableEtroite ? <TableEtroite {...communTables} onActions={setActionsLigne} /> : (
            <TableLarge
              {...communTables}
              colonnes={colonnesLarges}
              preferences={preferences}
              alignement={alignement}
              cible={cible}
              peutEcrire={peutEcrire}
              onCible={setCible}
              onAlignement={(nouvelle) => {
                setAlignement(true);
                setCible(nouvelle);
              }}
              onModifier={ouvrirFormulaire}
            />
          )}
        </>
      )}

      {actionsLigne && (
        <div class="zumrel-feuille" role="dialog" aria-label={libelleFiche(module, actionsLigne)} data-testid="actions-ligne">
          <BarreTiroir titre={libelleFiche(module, actionsLigne)} onFermer={() => setActionsLigne(null)} />
          <button type="button" class="zumrel-entree-menu" onClick={() => ouvrirFiche(actionsLigne)}>Ouvrir la fiche détaillée</button>
          {peutEcrire && (
            <button type="button" class="zumrel-entree-menu" onClick={() => ouvrirFormulaire(actionsLigne)}>
              Modifier l'enregistrement
            </button>
          )}
          <button type="button" class="zumrel-entree-menu" onClick={() => {
            setActionsLigne(null);
            documents.ouvrir(ficheSeule(actionsLigne));
          }}>
            Aperçu & PDF A4
          </button>
          <button type="button" class="zumrel-entree-menu" onClick={() => {
            setActionsLigne(null);
            void documents.imprimer(ficheSeule(actionsLigne));
          }}>
            Imprimer A4
          </button>
          {peutSupprimer && (
            <button type="button" class="zumrel-entree-menu zumrel-entree-danger"
              onClick={() => demanderSuppression([actionsLigne.id], libelleFiche(module, actionsLigne))}>
              Supprimer
            </button>
          )}
        </div>
      )}

      {confirmation && (
        <DialogueSuppression demande={confirmation} onAnnuler={() => setConfirmation(null)} onConfirmer={supprimer} />
      )}
      {documents.visualiseur}
    </div>
  );
}
