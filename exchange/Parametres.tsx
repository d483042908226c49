// The settings screen ("parametres"): organisation identity, document visuals,
// default print orientations, form display sizes, example records and encrypted
// backups (sync packages are on the team screen). Identity
// edits are used by the interface at once; the host stores them only when the
// identity is saved.
import { useEffect, useRef, useState } from 'preact/hooks';
import { CarteOrientation } from '../documents/CarteOrientation';
import type { ContexteShell } from '../ui/coquille/contexteShell';
import { accesDonneesHote, type BilanRestauration } from '../ui/hote/donnees';
import { prendreFichier } from '../ui/hote/fichiers';
import { toucheListeOnglets } from '../ui/coquille/onglets';
import { useMessageEnVue } from '../ui/coquille/messageEnVue';
import { DialogueSauvegarde, type EtatDialogueSauvegarde } from './DialogueSauvegarde';
import { SauvegardeAutomatique } from './SauvegardeAutomatique';
import {
  messageSauvegardeRestauree, textesSauvegarde,
} from './echanges';
import { changerPays, libellePays, lireStructure, pays, paysParCode, type Structure } from './identite';
import {
  affichageParDefaut, avecDrapeau, avecVisuelImporte, bornesEcart, bornesHauteur, dataUrlImageAcceptee, libelleCurseur,
  libelleRetablir, messageErreur, messagesParametres, ongletApresChoix, onglets, retourAuManuscrit, sectionAffichee,
  texteApercu, toutAfficherPropose, typesImageAcceptes, visuels, type Onglet, type OngletChoisi, type Visuel,
} from './parametres.js'; // the extension keeps esbuild, which tries .tsx first and ignores case, off this very file
import './parametres.css';

interface Message {
  texte: string;
  erreur: boolean;
}

function lireCommeDataUrl(fichier: File): Promise<unknown> {
  return new Promise((resoudre, rejeter) => {
    const lecteur = new FileReader();
    lecteur.onload = () => resoudre(lecteur.result);
    lecteur.onerror = () => rejeter(lecteur.error ?? new Error(messagesParametres.imageIllisible));
    lecteur.readAsDataURL(fichier);
  });
}

const idSection = (cle: Onglet) => `param-section-${cle}`;
const idOnglet = (cle: Onglet) => `param-onglet-${cle}`;

export function Parametres({ shell }: { shell: ContexteShell }) {
  const [onglet, setOnglet] = useState<OngletChoisi>(null);
  const [message, setMessage] = useState<Message | null>(null);
  // Whichever card a message comes from, it is shown at the top of the screen, brought into view.
  const refMessage = useRef<HTMLDivElement>(null);
  useMessageEnVue(refMessage, message);
  const [occupe, setOccupe] = useState(false);

  // The form keeps its own copy so typing never waits for the shell to render
  // again; the ref is what asynchronous saves (file reads) take, so that they
  // store the identity as held when they finish, unsaved text edits included.
  // Only a change made elsewhere resyncs the form: the shell renders after a
  // few keystrokes, with identities this form sent earlier, and taking one of
  // those back would drop what was typed since.
  const [structure, setStructure] = useState<Structure>(shell.structure);
  const courante = useRef<Structure>(shell.structure);
  const envoyees = useRef(new WeakSet<Structure>());
  useEffect(() => {
    if (shell.structure !== courante.current && !envoyees.current.has(shell.structure)) {
      courante.current = shell.structure;
      setStructure(shell.structure);
    }
  }, [shell.structure]);

  const [sauvegarde, setSauvegarde] = useState<EtatDialogueSauvegarde | null>(null);
  const choixSauvegarde = useRef<HTMLInputElement>(null);
  const fichiers = useRef<Partial<Record<Visuel['cle'], HTMLInputElement | null>>>({});

  function utiliser(s: Structure) {
    envoyees.current.add(s);
    courante.current = s;
    setStructure(s);
    shell.utiliserStructure(s);
  }

  function modifier<K extends keyof Structure>(membre: K, valeur: Structure[K]) {
    utiliser({ ...courante.current, [membre]: valeur });
  }

  async function enregistrer(s: Structure, confirmation: string = messagesParametres.identiteEnregistree) {
    utiliser(s);
    try {
      await accesDonneesHote.enregistrerIdentite(s);
      setMessage({ texte: confirmation, erreur: false });
    } catch (raison) {
      setMessage({ texte: messageErreur(raison), erreur: true });
    }
  }

  async function importerImage(visuel: Visuel, champ: HTMLInputElement) {
    const fichier = champ.files?.[0];
    // Reset so that choosing the same file again still fires a change.
    champ.value = '';
    if (!fichier) return;
    let resultat: unknown;
    try {
      resultat = await lireCommeDataUrl(fichier);
    } catch {
      resultat = null; // reported just below with the same message as an unusable file
    }
    if (!dataUrlImageAcceptee(resultat)) {
      setMessage({ texte: messagesParametres.imageIllisible, erreur: true });
      return;
    }
    await enregistrer(avecVisuelImporte(courante.current, visuel, resultat), messagesParametres.visuelImporte);
  }

  async function exemples(operation: 'generer' | 'effacer') {
    setOccupe(true);
    try {
      const nombre = operation === 'generer'
        ? await accesDonneesHote.genererExemples()
        : await accesDonneesHote.effacerExemples();
      await shell.recompter();
      setMessage({
        texte: operation === 'generer' ? messagesParametres.exemplesCrees(nombre) : messagesParametres.exemplesSupprimes(nombre),
        erreur: false,
      });
    } catch (raison) {
      setMessage({ texte: messageErreur(raison), erreur: true });
    } finally {
      setOccupe(false);
    }
  }

  // The owner's window has the system's chooser, and the host reads the file itself.
  async function choisirRestauration() {
    const choisir = accesDonneesHote.choisirFichierSauvegarde;
    if (!choisir) {
      choixSauvegarde.current?.click();
      return;
    }
    try {
      const jeton = await choisir(textesSauvegarde.titreRestauration);
      if (jeton) setSauvegarde({ mode: 'restauration', fichier: jeton });
    } catch (raison) {
      setMessage({ texte: messageErreur(raison), erreur: true });
    }
  }

  function choisirSauvegarde(champ: HTMLInputElement) {
    const fichier = prendreFichier(champ);
    if (fichier) setSauvegarde({ mode: 'restauration', fichier });
  }

  async function restauree(bilan: BilanRestauration) {
    setSauvegarde(null);
    if (bilan.structure) utiliser(lireStructure(bilan.structure));
    await shell.recompter();
    setMessage({ texte: messageSauvegardeRestauree(bilan), erreur: false });
  }

  const telephone = shell.telephoneLike;
  const affichage = shell.affichageFormulaire;
  const styleApercu = {
    '--zumrel-hauteur-champ': `${affichage.hauteurChampPx}px`,
    '--zumrel-espacement-libelle': `${affichage.espacementLibellePx}px`,
  };

  return (
    <div class="parametres" data-testid="ecran-parametres">
      <div class="parametres-onglets">
        <div role="tablist" aria-label="Rubriques des paramètres" class="parametres-liste-onglets" onKeyDown={toucheListeOnglets}>
          {onglets.map((o) => (
            <button
              key={o.cle}
              type="button"
              role="tab"
              id={idOnglet(o.cle)}
              class="parametres-onglet"
              data-testid={`param-tab-${o.cle}`}
              aria-selected={onglet === o.cle}
              aria-controls={idSection(o.cle)}
              onClick={() => setOnglet(ongletApresChoix(onglet, o.cle))}
            >
              {o.libelle}
            </button>
          ))}
        </div>
        {toutAfficherPropose(onglet) && (
          <button type="button" class="parametres-onglet parametres-tous" data-testid="param-tab-tous" onClick={() => setOnglet(null)}>
            Tout afficher
          </button>
        )}
      </div>

      <div aria-live="polite">
        {message && (
          <div ref={refMessage} data-testid="message-parametres"
            class={`zumrel-message zumrel-message-en-vue parametres-message${message.erreur ? ' parametres-message-erreur' : ''}`}>
            <span>{message.texte}</span>
            <button type="button" class="zumrel-bouton parametres-fermer" onClick={() => setMessage(null)}>
              Fermer
            </button>
          </div>
        )}
      </div>

      <section
        id={idSection('identite')}
        role="tabpanel"
        aria-labelledby={idOnglet('identite')}
        class="zumrel-carte parametres-section"
        hidden={!sectionAffichee(onglet, 'identite')}
      >
        <h2>Identité de votre entreprise et documents A4</h2>
        <form
          class="parametres-identite"
          onSubmit={(e) => {
            e.preventDefault();
            void enregistrer(courante.current);
          }}
        >
          <ChampIdentite id="param-nom-org" testId libelle="Entreprise *" membre="nomOrganisme" autoComplete="organization"
            structure={structure} modifier={modifier} />
          <div class="zumrel-champ">
            <label for="param-pays">Pays &amp; devise</label>
            <select
              id="param-pays"
              value={paysParCode(structure.paysCode).code}
              onChange={(e) => utiliser(changerPays(courante.current, paysParCode(e.currentTarget.value)))}
            >
              {pays.map((p) => (
                <option key={p.code} value={p.code}>{libellePays(p)}</option>
              ))}
            </select>
          </div>
          <ChampIdentite id="param-ville" libelle="Ville signature" membre="villeSignature" structure={structure} modifier={modifier} />
          <ChampIdentite id="param-fonction" libelle="Fonction" membre="signataireFonction" structure={structure} modifier={modifier} />
          <ChampIdentite id="param-signataire" libelle="Signataire" membre="signataireNom" autoComplete="name"
            structure={structure} modifier={modifier} />
          <div class="zumrel-champ parametres-pleine-largeur">
            <label for="param-mentions">Mentions en-tête A4</label>
            <textarea
              id="param-mentions"
              rows={3}
              value={structure.mentionsDroite}
              onInput={(e) => modifier('mentionsDroite', e.currentTarget.value)}
            />
          </div>
          <div class="parametres-actions parametres-pleine-largeur">
            <button type="submit" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-sauver-structure">
              Enregistrer l'identité
            </button>
          </div>
        </form>
      </section>

      <section
        id={idSection('visuels')}
        role="tabpanel"
        aria-labelledby={idOnglet('visuels')}
        class="zumrel-carte parametres-section"
        hidden={!sectionAffichee(onglet, 'visuels')}
      >
        <h2>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
        <ul class="parametres-visuels">
          {visuels.map((v) => {
            const image = structure[v.membre];
            const idCase = `param-case-${v.cle}`;
            return (
              <li key={v.cle} class="parametres-visuel">
                <button type="button" class="zumrel-bouton" onClick={() => fichiers.current[v.cle]?.click()}>
                  {v.bouton}
                </button>
                <input
                  ref={(champ) => { fichiers.current[v.cle] = champ; }}
                  type="file"
                  accept={typesImageAcceptes}
                  hidden
                  onChange={(e) => void importerImage(v, e.currentTarget)}
                />
                <label class="parametres-case" for={idCase}>
                  <input
                    id={idCase}
                    type="checkbox"
                    checked={structure[v.drapeau]}
                    onChange={(e) => void enregistrer(avecDrapeau(courante.current, v, e.currentTarget.checked))}
                  />
                  <span>{v.caseACocher}</span>
                </label>
                <span
                  class={`parametres-apercu-visuel${image ? '' : ' parametres-apercu-vide'}`}
                  style={{ maxWidth: `${v.largeurMaxPx}px` }}
                >
                  {image ? <img src={image} alt={v.apercu} style={{ maxWidth: `${v.largeurMaxPx}px` }} /> : null}
                </span>
              </li>
            );
          })}
        </ul>
        <div class="parametres-actions">
          <button
            type="button"
            class="zumrel-bouton"
            onClick={() => void enregistrer(retourAuManuscrit(courante.current), messagesParametres.retourManuscrit)}
          >
            Retour au manuscrit
          </button>
        </div>
      </section>

      {/* Mounted with the screen, so each opening reads the orientations afresh. */}
      <CarteOrientation
        id={idSection('orientation')}
        role="tabpanel"
        aria-labelledby={idOnglet('orientation')}
        class="parametres-section"
        hidden={!sectionAffichee(onglet, 'orientation')}
        onMessage={(texte) => setMessage({ texte, erreur: false })}
      />

      <section
        id={idSection('affichage')}
        role="tabpanel"
        aria-labelledby={idOnglet('affichage')}
        class="zumrel-carte parametres-section"
        hidden={!sectionAffichee(onglet, 'affichage')}
      >
        <h2>Affichage des formulaires, sauvegardes chiffrées et mises à jour</h2>
        <div class="parametres-curseurs">
          <div class="parametres-curseur zumrel-curseur">
            <label for="param-hauteur">{libelleCurseur('Hauteur (', affichage.hauteurChampPx, telephone)}</label>
            <input
              id="param-hauteur"
              data-testid="slider-hauteur-champs"
              type="range"
              min={bornesHauteur.min}
              max={bornesHauteur.max}
              step={1}
              value={affichage.hauteurChampPx}
              onInput={(e) => shell.changerAffichageFormulaire({ ...affichage, hauteurChampPx: Number(e.currentTarget.value) })}
            />
          </div>
          <div class="parametres-curseur zumrel-curseur">
            <label for="param-ecart">{libelleCurseur('Écart libellé (', affichage.espacementLibellePx, telephone)}</label>
            <input
              id="param-ecart"
              data-testid="slider-espacement-libelle"
              type="range"
              min={bornesEcart.min}
              max={bornesEcart.max}
              step={1}
              value={affichage.espacementLibellePx}
              onInput={(e) => shell.changerAffichageFormulaire({ ...affichage, espacementLibellePx: Number(e.currentTarget.value) })}
            />
          </div>
        </div>

        <div class="parametres-apercu" style={styleApercu}>
          <p class="parametres-apercu-titre">Aperçu immédiat (mémorisé pour votre compte)</p>
          <div class="zumrel-champ">
            <label for="param-exemple">Exemple de libellé</label>
            <input id="param-exemple" type="text" readOnly value={texteApercu(telephone)} />
          </div>
        </div>

        <div class="parametres-actions">
          <button
            type="button"
            class="zumrel-bouton"
            data-testid="btn-reset-reglages-form"
            onClick={() => shell.changerAffichageFormulaire(affichageParDefaut(telephone))}
          >
            {libelleRetablir(telephone)}
          </button>
          <button
            type="button"
            class="zumrel-bouton"
            data-testid="btn-generer-exemples"
            disabled={occupe}
            onClick={() => void exemples('generer')}
          >
            Générer des exemples
          </button>
          <button
            type="button"
            class="zumrel-bouton zumrel-bouton-danger"
            data-testid="btn-effacer-exemples"
            disabled={occupe}
            onClick={() => void exemples('effacer')}
          >
            Effacer les exemples
          </button>
        </div>

        <div class="parametres-actions">
          <button type="button" class="zumrel-bouton" data-testid="btn-exporter-sauvegarde" disabled={occupe}
            onClick={() => setSauvegarde({ mode: 'export' })}>
            {textesSauvegarde.boutonExporter}
          </button>
          <button type="button" class="zumrel-bouton" data-testid="btn-restaurer-sauvegarde" disabled={occupe}
            onClick={() => void choisirRestauration()}>
            {textesSauvegarde.boutonRestaurer}
          </button>
          <input ref={choixSauvegarde} type="file" accept="application/json,.json" hidden data-testid="fichier-sauvegarde"
            onChange={(e) => choisirSauvegarde(e.currentTarget)} />
        </div>

        <SauvegardeAutomatique onMessage={(texte, erreur) => setMessage({ texte, erreur })} />
      </section>

      {sauvegarde && (
        <DialogueSauvegarde
          etat={sauvegarde}
          structure={() => courante.current}
          onAnnuler={() => setSauvegarde(null)}
          onExportee={(texte) => {
            setSauvegarde(null);
            setMessage({ texte, erreur: false });
          }}
          onRestauree={(bilan) => void restauree(bilan)}
        />
      )}
    </div>
  );
}

type MembreTexte = 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom';

// One text field of the organisation identity, labelled and bound to its member.
function ChampIdentite(p: {
  id: string;
  libelle: string;
  membre: MembreTexte;
  autoComplete?: string;
  /** The field also carries its id as test id. */
  testId?: boolean;
  structure: Structure;
  modifier(membre: MembreTexte, valeur: string): void;
}) {
  return (
    <div class="zumrel-champ">
      <label for={p.id}>{p.libelle}</label>
      <input
        id={p.id}
        data-testid={p.testId ? p.id : undefined}
        type="text"
        autoComplete={p.autoComplete}
        value={p.structure[p.membre]}
        onInput={(e) => p.modifier(p.membre, e.currentTarget.value)}
      />
    </div>
  );
}
