// The home screen on the owner's device: installed-version notice, greeting
// and session facts, sample loading while the registers are empty, key
// figures and one entry per module.
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { modules } from '../../core/catalogue';
// The ".js" suffix is on purpose: esbuild matches names without regard to case
// and tries ".tsx" before ".ts", so a bare "./accueil" would resolve to this
// very file; TypeScript, esbuild and Vitest all map "accueil.js" to accueil.ts.
import {
  exemplesProposes, faitsSession, messageEchecExemples, motEnregistrements, nomEtRole, paysEtDevise, compteModule,
  titreAccueil, titreNoticeVersion, totalEnregistrements,
} from './accueil.js';
import { application } from '../hote/application';
import type { ContexteShell } from '../coquille/contexteShell';
import { accesDonneesHote } from '../hote/donnees';
import { Icone } from '../coquille/Icone';
import { messageErreur } from '../hote/hote';
import type { FicheModule } from '../hote/donnees';
import { aujourdhui } from '../../core/dates';
import { useRapportA4 } from '../../documents/OutilsDocuments';
import { construireRapportSynthese, libelleAppareil } from '../../documents/rapports';
import { acquitterNoticeVersion, noticeVersionInstallee } from '../coquille/preferences';
import './accueil.css';

export interface ProprietesAccueil {
  shell: ContexteShell;
  // Given once the module screen exists; until then the entries are plain cards.
  onOuvrirModule?: (id: string) => void;
}

const idsModules = modules.map((m) => m.id);

export function Accueil({ shell, onOuvrirModule }: ProprietesAccueil) {
  const telephone = shell.classe === 'telephone';
  const faits = faitsSession(shell.structure, shell.compte);
  const idTitreAcces = useId();

  // Read once per visit: the rule also records the version it has now seen.
  const [notice, setNotice] = useState(() => noticeVersionInstallee(application.version));
  const [idAppareil, setIdAppareil] = useState<string | null>(null);
  const [erreurIdAppareil, setErreurIdAppareil] = useState<string | null>(null);
  const [occupe, setOccupe] = useState(false);
  const [erreur, setErreur] = useState<string | null>(null);

  // The samples take a while: the screen may be left before they are done.
  const monte = useRef(true);
  useEffect(() => () => {
    monte.current = false;
  }, []);

  const collaborateur = shell.enLigneWifi !== null;
  useEffect(() => {
    if (collaborateur) return undefined;
    let actif = true;
    accesDonneesHote.identifiantAppareil().then(
      (id) => {
        if (actif) setIdAppareil(id);
      },
      (e: unknown) => {
        if (actif) setErreurIdAppareil(typeof e === 'string' ? e : e instanceof Error ? e.message : 'Identifiant indisponible.');
      },
    );
    return () => {
      actif = false;
    };
  }, []);

  const [fichesRapport, setFichesRapport] = useState<Record<string, FicheModule[]>>({});
  const [preparation, setPreparation] = useState(false);
  const synthese = useRapportA4({
    base: 'Synthese-mnr',
    orientationInitiale: 'portrait',
    construire: (orientation) =>
      construireRapportSynthese({
        fichesParModule: fichesRapport,
        structure: shell.structure,
        appareil: libelleAppareil(false, idAppareil),
        orientation,
        aujourdhui: aujourdhui(new Date()),
      }),
  });

  // The report reads every register at the moment it is asked for.
  async function ouvrirSynthese() {
    if (preparation) return;
    setPreparation(true);
    setErreur(null);
    try {
      const lues = await Promise.all(modules.map((m) => accesDonneesHote.lireTableModule(m.table)));
      if (!monte.current) return;
      setFichesRapport(Object.fromEntries(modules.map((m, i) => [m.id, lues[i]])));
      synthese.ouvrir();
    } catch (e) {
      if (monte.current) setErreur(`Rapport de synthèse indisponible : ${messageErreur(e)}`);
    } finally {
      if (monte.current) setPreparation(false);
    }
  }

  function fermerNotice() {
    acquitterNoticeVersion(application.version);
    setNotice(false);
  }

  async function chargerExemples() {
    if (occupe) return;
    setOccupe(true);
    setErreur(null);
    try {
      await accesDonneesHote.genererExemples();
      await shell.recompter();
    } catch (e) {
      if (monte.current) setErreur(messageEchecExemples(e));
    } finally {
      if (monte.current) setOccupe(false);
    }
  }

  const total = totalEnregistrements(shell.comptesFiches, idsModules);
  // Samples are made in the master device's own database.
  const proposerExemples = !collaborateur && exemplesProposes(shell.comptesFiches, idsModules, shell.permissions.peutEcrire);

  return (
    <div class={`zumrel-accueil${telephone ? ' zumrel-accueil-telephone' : ''}`} data-testid="ecran-accueil">
      {notice && (
        <section class="zumrel-carte zumrel-accueil-notice" data-testid="notice-version" aria-live="polite">
          <span class="zumrel-accueil-notice-icone">
            <Icone nom="info" taille={22} />
          </span>
          <div class="zumrel-accueil-notice-texte">
            <p class="zumrel-accueil-notice-titre">{titreNoticeVersion(application.version)}</p>
            <p>Vos données sont intactes et l'application fonctionne entièrement hors ligne.</p>
          </div>
          <div class="zumrel-accueil-notice-actions">
            <button type="button" class="zumrel-bouton" data-testid="btn-fermer-notice-version" onClick={fermerNotice}>
              Fermer
            </button>
          </div>
        </section>
      )}

      <header class="zumrel-accueil-entete">
        <h1 class="zumrel-accueil-titre">{titreAccueil(shell.structure.nomOrganisme)}</h1>
        {telephone ? (
          <ul class="zumrel-accueil-puces" data-testid="session-accueil">
            <li class="zumrel-accueil-puce">{paysEtDevise(faits)}</li>
            <li class="zumrel-accueil-puce">{nomEtRole(faits)}</li>
          </ul>
        ) : (
          <p class="zumrel-accueil-session" data-testid="session-accueil">
            {paysEtDevise(faits)} · Session : <strong>{faits.nomComplet}</strong> ({faits.role})
          </p>
        )}
      </header>

      <div class="zumrel-accueil-actions">
        <button
          type="button"
          class="zumrel-bouton"
          data-testid="btn-rapport-synthese"
          disabled={preparation}
          aria-busy={preparation}
          onClick={ouvrirSynthese}
        >
          <Icone nom="imprimer" taille={18} /> Rapport PDF / Imprimer la synthèse
        </button>
      </div>

      {proposerExemples && (
        <div class="zumrel-accueil-actions">
          <button
            type="button"
            class="zumrel-bouton zumrel-bouton-principal"
            data-testid="btn-charger-exemples"
            disabled={occupe}
            aria-busy={occupe}
            onClick={chargerExemples}
          >
            {occupe && <span class="zumrel-accueil-attente" aria-hidden="true" />}
            Charger des exemples (5 modules)
          </button>
          {occupe && (
            <span class="zumrel-accueil-etat" role="status">
              Création des exemples en cours…
            </span>
          )}
        </div>
      )}
      {erreur && (
        <p class="zumrel-error" role="alert" data-testid="message-accueil">
          {erreur}
        </p>
      )}

      <ul class="zumrel-accueil-chiffres" aria-label="Chiffres clés">
        <li class="zumrel-carte zumrel-accueil-chiffre">
          <span class="zumrel-libelle">Total enregistrements</span>
          <strong class="zumrel-accueil-valeur" data-testid="chiffre-total-enregistrements">{total}</strong>
        </li>
        <li class="zumrel-carte zumrel-accueil-chiffre">
          <span class="zumrel-libelle">Modules intégrés</span>
          <strong class="zumrel-accueil-valeur" data-testid="chiffre-modules-integres">{modules.length}</strong>
        </li>
        {collaborateur ? (
          <li class="zumrel-carte zumrel-accueil-chiffre">
            <span class="zumrel-libelle">Mode collaborateur</span>
            <strong class="zumrel-accueil-valeur" data-testid="chiffre-mode-collaborateur">
              {shell.enLigneWifi ? 'Wi-Fi synchronisé' : 'Hors ligne'}
            </strong>
          </li>
        ) : (
          <li class="zumrel-carte zumrel-accueil-chiffre">
            <span class="zumrel-libelle">ID court appareil</span>
            <strong class="zumrel-accueil-valeur zumrel-accueil-valeur-id" data-testid="chiffre-id-appareil">
              {idAppareil ?? '—'}
            </strong>
            {erreurIdAppareil && <span class="zumrel-accueil-note">{erreurIdAppareil}</span>}
          </li>
        )}
      </ul>

      <section class="zumrel-accueil-acces" aria-labelledby={idTitreAcces}>
        <h2 class="zumrel-accueil-sous-titre" id={idTitreAcces}>
          Accès rapide aux cinq modules
        </h2>
        <ul class="zumrel-accueil-modules">
          {modules.map((m) => {
            const nombre = compteModule(shell.comptesFiches, m.id);
            const contenu = (
              <>
                <span class="zumrel-accueil-module-icone">
                  <Icone nom={m.icone} taille={22} />
                </span>
                <span class="zumrel-accueil-module-nom">{telephone ? m.nomCourt : m.nom}</span>
                <span class="zumrel-accueil-badge" data-testid={`compte-module-${m.id}`}>
                  {nombre}
                </span>
                <span class="zumrel-accueil-masque"> {motEnregistrements(nombre)}</span>
              </>
            );
            return (
              <li key={m.id}>
                {onOuvrirModule ? (
                  <button
                    type="button"
                    class="zumrel-accueil-module zumrel-accueil-module-bouton"
                    data-testid={`acces-module-${m.id}`}
                    title={telephone ? m.nom : undefined}
                    onClick={() => onOuvrirModule(m.id)}
                  >
                    {contenu}
                  </button>
                ) : (
                  <div class="zumrel-accueil-module" data-testid={`acces-module-${m.id}`}>
                    {contenu}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      </section>
      {synthese.visualiseur}
    </div>
  );
}
