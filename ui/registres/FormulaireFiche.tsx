// The record form: one generic form, built from a module's fields, that
// creates a record (from generated values and the module's draft) or edits
// one, recomputes computed fields live, checks every field before saving and
// hands the values to the module screen's record write. Its layout comes from
// dispositionFormulaire.ts; its date boxes are ChampDate.
import type { JSX } from 'preact';
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { appliquerChampsCalcules } from '../../core/catalogue';
import type { DefinitionModule, ValeurChamp } from '../../core/catalogueTypes';
import { presenterChamp } from '../../core/fields';
import { stockageLocal } from '../../security/reglesAssistant';
import { messagesRefus } from '../../security/roles';
import { versionDe, type FicheModule, type IssueEcriture } from '../hote/donnees';
import { LARGEUR_MIN_TABLETTE, disposerFormulaire } from './dispositionFormulaire';
import { Icone } from '../coquille/Icone';
import './formulaireFiche.css';
import { messageErreur } from '../hote/hote';
import {
  chargerBrouillon, cleBrouillon, ecrireBrouillon, effacerBrouillon, titreFormulaire, validerFormulaire, valeursAEcrire,
  valeursEdition, valeursNouvelleFiche, type ValeursFormulaire,
} from './valeursFormulaire';
import { saisies } from './SaisiesChamp';

export type ResultatEcriture = IssueEcriture;

export interface ProprietesFormulaire {
  module: DefinitionModule;
  fiche: FicheModule | null; // null: new record
  devise: string;
  formation: boolean;
  peutEcrire: boolean;
  largeur: number;
  enregistrer(valeurs: Record<string, unknown>, versionDepart: number | null): Promise<ResultatEcriture>;
  onTermine(resultat: { fiche?: FicheModule; message?: string }): void;
  /** Shows a save failure or a refusal in the module screen's banner (null clears it). */
  onMessage(message: string | null): void;
  onNonEnregistre(nonEnregistre: boolean): void;
  onEntrainement?(): void;
  refRetour: { current: (() => boolean) | null };
}

export const TEXTES_DIALOGUE = {
  titre: 'Modifications non enregistrées',
  texte:
    'Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos modifications ?',
  continuer: 'Continuer la saisie',
  abandonner: 'Abandonner',
  enregistrer: 'Enregistrer',
} as const;

export const MESSAGE_ECHEC_ECRITURE = 'Enregistrement non appliqué.';
export const MESSAGE_CREATION = 'Enregistrement créé avec succès.';
export const MESSAGE_MODIFICATION = 'Modifications enregistrées.';

/** A new form, or another record, starts from a fresh state. */
export function FormulaireFiche(p: ProprietesFormulaire): JSX.Element {
  return <Formulaire key={`${p.module.id}|${p.fiche?.id ?? ''}|${p.formation}`} {...p} />;
}

function Formulaire(p: ProprietesFormulaire) {
  const { module } = p;
  const stockage = useRef(stockageLocal()).current;
  const cleDraft = cleBrouillon(module.id, p.formation);
  const idEdite = useRef<string | null>(p.fiche ? p.fiche.id : null);
  const versionInitiale = useRef<number | null>(p.fiche ? versionDe(p.fiche) : null);
  const edition = p.fiche !== null;

  const [valeurs, setValeurs] = useState<ValeursFormulaire>(() =>
    p.fiche
      ? valeursEdition(module, p.fiche)
      : valeursNouvelleFiche(module, chargerBrouillon(stockage, module, p.formation), new Date()),
  );
  const valeursCourantes = useRef(valeurs);
  const [erreurs, setErreurs] = useState<Record<string, string>>({});
  const [dialogue, setDialogue] = useState(false);
  const [occupe, setOccupe] = useState(false);
  const nonEnregistre = useRef(false);
  const enCours = useRef(false);
  const monte = useRef(true);
  const fermetures = useRef(new Map<string, { current: (() => boolean) | null }>()).current;
  const racine = useRef<HTMLFormElement>(null);
  const prefixeId = useId();

  const signalerNonEnregistre = (etat: boolean) => {
    nonEnregistre.current = etat;
    p.onNonEnregistre(etat);
  };

  useEffect(() => {
    signalerNonEnregistre(false);
    return () => {
      monte.current = false;
    };
  }, []);

  const changer = (cle: string, valeur: ValeurChamp) => {
    const suivantes = { ...valeursCourantes.current, [cle]: valeur };
    valeursCourantes.current = suivantes;
    setValeurs(suivantes);
    if (idEdite.current === null) ecrireBrouillon(stockage, cleDraft, suivantes);
    if (!nonEnregistre.current) signalerNonEnregistre(true);
  };

  const quitter = (force: boolean) => {
    if (nonEnregistre.current && !force) {
      setDialogue(true);
      return;
    }
    signalerNonEnregistre(false);
    idEdite.current = null;
    p.onTermine({});
  };

  const enregistrer = async () => {
    if (enCours.current) return;
    if (!p.peutEcrire) {
      p.onMessage(messagesRefus.enregistrement);
      return;
    }
    const courantes = valeursCourantes.current;
    const trouvees = validerFormulaire(module, courantes);
    setErreurs(trouvees);
    if (Object.keys(trouvees).length > 0) {
      setDialogue(false);
      requestAnimationFrame(() => racine.current?.querySelector('.zumrel-champ-erreur')?.scrollIntoView?.({ block: 'center' }));
      return;
    }
    const nouvelle = idEdite.current === null;
    enCours.current = true;
    setOccupe(true);
    p.onMessage(null);
    let resultat: ResultatEcriture;
    try {
      resultat = await p.enregistrer(valeursAEcrire(module, courantes, idEdite.current), nouvelle ? null : versionInitiale.current);
    } catch (raison) {
      resultat = { ok: false, message: messageErreur(raison) };
    }
    enCours.current = false;
    if (!monte.current) return;
    setOccupe(false);
    setDialogue(false);
    if (!resultat.ok) {
      const texte = resultat.message || MESSAGE_ECHEC_ECRITURE;
      if (resultat.conflit) {
        // The conflict dialog takes over: the form closes as saved.
        signalerNonEnregistre(false);
        idEdite.current = null;
        p.onTermine({ message: texte });
        return;
      }
      p.onMessage(texte);
      return;
    }
    if (nouvelle) effacerBrouillon(stockage, cleDraft);
    signalerNonEnregistre(false);
    idEdite.current = null;
    p.onTermine({ fiche: resultat.fiche, message: resultat.message || (nouvelle ? MESSAGE_CREATION : MESSAGE_MODIFICATION) });
  };

  // The shell's "go back": an open calendar first, then the dialog, else leave.
  const retour = () => {
    for (const fermeture of fermetures.values()) {
      if (fermeture.current?.()) return true;
    }
    if (dialogue) {
      setDialogue(false);
      return true;
    }
    quitter(false);
    return true;
  };
  const retourCourant = useRef(retour);
  retourCourant.current = retour;
  useEffect(() => {
    const ref = p.refRetour;
    const gerer = () => retourCourant.current();
    ref.current = gerer;
    return () => {
      if (ref.current === gerer) ref.current = null;
    };
  }, [p.refRetour]);

  useEffect(() => {
    if (!dialogue) return undefined;
    racine.current?.querySelector<HTMLButtonElement>('[data-testid="dialogue-continuer"]')?.focus();
    const surTouche = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setDialogue(false);
    };
    document.addEventListener('keydown', surTouche);
    return () => document.removeEventListener('keydown', surTouche);
  }, [dialogue]);

  const calculees = appliquerChampsCalcules(module, valeurs);
  const telephone = p.largeur < LARGEUR_MIN_TABLETTE;
  const rangees = disposerFormulaire(module.champs, p.largeur, p.devise);
  const champs = new Map(module.champs.map((c) => [c.cle, c]));

  const fermetureDe = (cle: string) => {
    let ref = fermetures.get(cle);
    if (!ref) {
      ref = { current: null };
      fermetures.set(cle, ref);
    }
    return ref;
  };

  const rendreChamp = (cle: string, pourcentage: number) => {
    const champ = champs.get(cle)!;
    const presentation = presenterChamp(champ, p.devise);
    const saisie = saisies[champ.type];
    const id = `${prefixeId}-${cle}`;
    const erreur = erreurs[cle] ?? '';
    const aide = telephone ? undefined : presentation.aide;
    return (
      <div
        key={cle}
        class={`zumrel-champ zumrel-formulaire-champ zumrel-formulaire-${champ.type}`}
        style={{ flexGrow: pourcentage, flexBasis: 0 }}
        data-testid={`cadre-${cle}`}
        data-pourcentage={pourcentage}
      >
        <div class="zumrel-formulaire-libelle">
          <label for={id} title={presentation.infobulle}>
            <span class="zumrel-formulaire-libelle-texte">{presentation.libelleCourt}</span>
            {champ.obligatoire && <span class="zumrel-formulaire-requis"> *</span>}
          </label>
          <span class="zumrel-formulaire-marque-aide" title={presentation.aide} aria-label={presentation.aide} role="img">
            ?
          </span>
        </div>
        {saisie.rendre({
          champ,
          presentation,
          id,
          valeur: valeurs[cle],
          valeurCalculee: calculees[cle],
          devise: p.devise,
          erreur,
          aide,
          refFermeture: fermetureDe(cle),
          onChange: (v) => changer(cle, v),
        })}
        {!saisie.messagesInclus && aide && <div class="zumrel-champ-aide">{aide}</div>}
        {!saisie.messagesInclus && erreur && (
          <div class="zumrel-champ-erreur" role="alert" data-testid={`erreur-${cle}`}>
            {erreur}
          </div>
        )}
      </div>
    );
  };

  return (
    <form
      ref={racine}
      class="zumrel-formulaire-fiche"
      data-testid="formulaire-fiche"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        void enregistrer();
      }}
    >
      <div class="zumrel-formulaire-entete">
        <h2 data-testid="titre-formulaire">{titreFormulaire(module, edition)}</h2>
        {!edition && !p.formation && p.onEntrainement && (
          <button
            type="button"
            class="zumrel-bouton zumrel-formulaire-entrainement"
            data-testid="bouton-entrainement-formulaire"
            onClick={() => p.onEntrainement?.()}
          >
            <Icone nom="formation" taille={18} />
            S'entraîner sur ce formulaire
          </button>
        )}
      </div>

      <div class={`zumrel-formulaire-grille${telephone ? ' zumrel-formulaire-telephone' : ''}`}>
        {rangees.map((rangee, i) => (
          <div key={i} class="zumrel-formulaire-rangee">
            {rangee.map((c) => rendreChamp(c.cle, c.pourcentage))}
          </div>
        ))}
      </div>

      <div class="zumrel-formulaire-actions">
        <button type="button" class="zumrel-bouton" data-testid="bouton-annuler-formulaire" onClick={() => quitter(false)}>
          Annuler
        </button>
        <button
          type="submit"
          class="zumrel-bouton zumrel-bouton-principal"
          data-testid="bouton-enregistrer-formulaire"
          disabled={occupe}
        >
          {edition ? 'Mettre à jour' : 'Enregistrer'}
        </button>
      </div>

      {dialogue && (
        <div class="zumrel-formulaire-voile">
          <div
            class="zumrel-carte zumrel-formulaire-dialogue"
            role="alertdialog"
            aria-modal="true"
            aria-labelledby={`${prefixeId}-dialogue-titre`}
            aria-describedby={`${prefixeId}-dialogue-texte`}
            data-testid="dialogue-non-enregistre"
          >
            <h3 id={`${prefixeId}-dialogue-titre`}>{TEXTES_DIALOGUE.titre}</h3>
            <p id={`${prefixeId}-dialogue-texte`}>{TEXTES_DIALOGUE.texte}</p>
            <div class="zumrel-formulaire-dialogue-boutons">
              <button type="button" class="zumrel-bouton" data-testid="dialogue-continuer" onClick={() => setDialogue(false)}>
                {TEXTES_DIALOGUE.continuer}
              </button>
              <button
                type="button"
                class="zumrel-bouton zumrel-bouton-danger"
                data-testid="dialogue-abandonner"
                onClick={() => quitter(true)}
              >
                {TEXTES_DIALOGUE.abandonner}
              </button>
              <button
                type="button"
                class="zumrel-bouton zumrel-bouton-principal"
                data-testid="dialogue-enregistrer"
                disabled={occupe}
                onClick={() => void enregistrer()}
              >
                {TEXTES_DIALOGUE.enregistrer}
              </button>
            </div>
          </div>
        </div>
      )}
    </form>
  );
}
