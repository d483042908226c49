// The document tools of the screens: a module's record sheets, list reports and
// blank forms (viewer, direct print, save, open, share, with the remembered
// orientation of each type), and the application reports of the home and
// journal screens (viewer and direct print, orientation kept while open).
import { useMemo, useState } from 'preact/hooks';
import type { DefinitionModule } from '../core/catalogueTypes';
import { aujourdhui } from '../core/dates';
import type { Structure } from '../exchange/identite';
import type { FicheModule } from '../ui/hote/donnees';
import { messageErreur } from '../ui/hote/hote';
import type { PreferencesTableau } from '../ui/registres/tableau';
import { construireDocumentModule, construireFicheVierge } from './documentsModule';
import type { OptionsDocument } from './modele';
import {
  libelleOrientation, lireOrientations, memoriserOrientation, type Orientation, type Orientations, type TypeDocumentImprime,
} from './orientation';
import { messageRecapWhatsApp, partagerRecapWhatsApp } from './recapWhatsApp';
import { genererPdfBase64 } from './rendu';
import { enregistrerPdf, imprimerDocument } from './sortie';
import { VisualiseurA4 } from './VisualiseurA4';

// ---- Messages ---------------------------------------------------------------

/** What a module screen says after a save or an open: the save's message with the orientation. */
export async function enregistrerAvecMessage(options: OptionsDocument, nom: string, ouvrirApres: boolean): Promise<string> {
  const libelle = libelleOrientation(options.orientation ?? 'portrait');
  try {
    const resultat = await enregistrerPdf(options, nom, ouvrirApres);
    if (resultat.message) return `${resultat.message} (${libelle})`;
    return resultat.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.";
  } catch (raison) {
    return `Erreur export PDF : ${messageErreur(raison)}`;
  }
}

/** The same for a direct print. */
export async function imprimerAvecMessage(options: OptionsDocument): Promise<string> {
  const libelle = libelleOrientation(options.orientation ?? 'portrait');
  try {
    const resultat = await imprimerDocument(options);
    if (resultat.message) return `${resultat.message} (${libelle})`;
    return resultat.ok ? `Impression prête (${libelle}).` : 'Impression impossible.';
  } catch (raison) {
    return `Erreur impression : ${messageErreur(raison)}`;
  }
}

export const nomPdfModule = (moduleId: string, type: TypeDocumentImprime, o: Orientation, ms: number): string =>
  type === 'vierge' ? `fiche-vierge-${moduleId}-${o}-${ms}.pdf` : `${moduleId}-${o}-${ms}.pdf`;

export const nomPartageModule = (moduleId: string, type: TypeDocumentImprime, o: Orientation): string =>
  type === 'vierge' ? `fiche-vierge-${moduleId}-${o}.pdf` : `${moduleId}-${o}.pdf`;

// ---- Module documents --------------------------------------------------------

export interface ProprietesDocumentsModule {
  module: DefinitionModule;
  structure: Structure;
  preferences: PreferencesTableau;
  /** The audit journal's newest digest (null while empty), read when a document is asked for. */
  lireTeteJournal(): Promise<string | null>;
  /** Messages when no viewer is open: the screen's information banner. */
  onMessage(message: string): void;
}

interface DemandeDocument {
  type: TypeDocumentImprime;
  fiches: readonly FicheModule[];
  titre?: string;
}

export interface DocumentsModule {
  orientations: Orientations;
  changerOrientation(type: TypeDocumentImprime, o: Orientation): void;
  ouvrir(demande: DemandeDocument): void;
  imprimer(demande: DemandeDocument): Promise<void>;
  visualiseur: preact.ComponentChildren;
}

export function useDocumentsModule(p: ProprietesDocumentsModule): DocumentsModule {
  const [orientations, setOrientations] = useState<Orientations>(() => lireOrientations());
  // The request in the viewer, with the journal head read when it was made.
  const [ouverte, setOuverte] = useState<(DemandeDocument & { empreinteJournal?: string }) | null>(null);
  const [statut, setStatut] = useState<string | undefined>(undefined);

  const construire = (d: DemandeDocument, o: Orientation, empreinteJournal: string | undefined): OptionsDocument => {
    const date = aujourdhui(new Date());
    if (d.type === 'vierge') return construireFicheVierge(p.module, p.structure, o, date, empreinteJournal);
    return construireDocumentModule({
      module: p.module, fiches: d.fiches, titre: d.titre, orientation: o, type: d.type,
      structure: p.structure, preferences: p.preferences, aujourdhui: date, empreinteJournal,
    });
  };

  const orientationOuverte = ouverte ? orientations[ouverte.type] : 'portrait';
  const options = useMemo(
    () => (ouverte ? construire(ouverte, orientationOuverte, ouverte.empreinteJournal) : null),
    [ouverte, orientationOuverte, p.module, p.structure, p.preferences],
  );

  const changerOrientation = (type: TypeDocumentImprime, o: Orientation) => setOrientations(memoriserOrientation(type, o));

  const lireEmpreinte = async (): Promise<string | undefined> => (await p.lireTeteJournal()) ?? undefined;

  const ouvrir = (d: DemandeDocument) => {
    setStatut(undefined);
    lireEmpreinte().then(
      (empreinteJournal) => setOuverte({ ...d, empreinteJournal }),
      (raison) => p.onMessage(messageErreur(raison)),
    );
  };

  const imprimer = async (d: DemandeDocument) => {
    let empreinte: string | undefined;
    try {
      empreinte = await lireEmpreinte();
    } catch (raison) {
      p.onMessage(`Erreur impression : ${messageErreur(raison)}`);
      return;
    }
    p.onMessage(await imprimerAvecMessage(construire(d, orientations[d.type], empreinte)));
  };

  let visualiseur: preact.ComponentChildren = null;
  if (ouverte && options) {
    const o = orientationOuverte;
    const fiche = ouverte.type === 'fiche' ? ouverte.fiches[0] : undefined;
    visualiseur = (
      <VisualiseurA4
        {...options}
        typeDocument={ouverte.type}
        statutOperation={statut}
        genererPdfBase64={() => genererPdfBase64(options)}
        nomFichierPdf={nomPartageModule(p.module.id, ouverte.type, o)}
        onChangerOrientation={(suivante) => changerOrientation(ouverte.type, suivante)}
        onImprimer={async () => setStatut(await imprimerAvecMessage(options))}
        onTelechargerPdf={async () =>
          setStatut(await enregistrerAvecMessage(options, nomPdfModule(p.module.id, ouverte.type, o, Date.now()), false))}
        onOuvrirExterne={async () =>
          setStatut(await enregistrerAvecMessage(options, nomPdfModule(p.module.id, ouverte.type, o, Date.now()), true))}
        onPartager={fiche
          ? async () => {
            if (await partagerRecapWhatsApp(p.module, fiche, p.structure.nomOrganisme, p.structure.devise)) {
              setStatut(messageRecapWhatsApp);
            }
          }
          : undefined}
        onFermer={() => setOuverte(null)}
      />
    );
  }

  return { orientations, changerOrientation, ouvrir, imprimer, visualiseur };
}

// ---- Application reports -----------------------------------------------------

export interface ProprietesRapportA4 {
  /** The report in the given orientation, built when asked. */
  construire(o: Orientation): OptionsDocument;
  /** Start of the saved file's name, before "-<orientation>.pdf". */
  base: string;
  /** The saved file's whole name, when it does not follow the base and the orientation. */
  nomFichier?: string;
  /** Where a viewer opens and a direct print prints. */
  orientationInitiale: Orientation;
  /**
   * An orientation chosen in the viewer is kept for the next openings and
   * direct prints while the screen stays mounted; otherwise each opening starts
   * again from `orientationInitiale`.
   */
  garderOrientation?: boolean;
  /** The status after a save or an open that gave no message of its own. */
  textes?: TextesRapportA4;
}

export interface TextesRapportA4 {
  /** "PDF enregistré." unless given. */
  enregistre?: string;
  /** "PDF ouvert." unless given. */
  ouvert?: string;
}

export interface RapportA4 {
  ouvrir(): void;
  imprimer(): Promise<string>;
  visualiseur: preact.ComponentChildren;
}

// Reports never touch the remembered orientations: a switch lasts while the
// viewer is open, or while the screen is, with `garderOrientation`.
export function useRapportA4(p: ProprietesRapportA4): RapportA4 {
  const [ouvert, setOuvert] = useState(false);
  const [orientation, setOrientation] = useState<Orientation>(p.orientationInitiale);
  const [statut, setStatut] = useState<string | undefined>(undefined);
  const orientationDeDepart = p.garderOrientation ? orientation : p.orientationInitiale;

  const sauver = async (options: OptionsDocument, ouvrirApres: boolean) => {
    const nom = p.nomFichier ?? `${p.base}-${options.orientation ?? 'portrait'}.pdf`;
    try {
      const resultat = await enregistrerPdf(options, nom, ouvrirApres);
      const reussite = ouvrirApres ? p.textes?.ouvert ?? 'PDF ouvert.' : p.textes?.enregistre ?? 'PDF enregistré.';
      setStatut(resultat.message || (resultat.ok ? reussite : "Échec de l'export PDF."));
    } catch (raison) {
      setStatut(`Erreur export PDF : ${messageErreur(raison)}`);
    }
  };

  const imprimerOptions = async (options: OptionsDocument): Promise<string> => {
    try {
      const resultat = await imprimerDocument(options);
      return resultat.message || (resultat.ok ? 'Impression prête.' : 'Impression impossible.');
    } catch (raison) {
      return `Erreur impression : ${messageErreur(raison)}`;
    }
  };

  let visualiseur: preact.ComponentChildren = null;
  if (ouvert) {
    const options = p.construire(orientation);
    visualiseur = (
      <VisualiseurA4
        {...options}
        typeDocument="liste"
        statutOperation={statut}
        genererPdfBase64={() => genererPdfBase64(options)}
        nomFichierPdf={p.nomFichier ?? `${p.base}-${orientation}.pdf`}
        onChangerOrientation={setOrientation}
        onImprimer={async () => setStatut(await imprimerOptions(options))}
        onTelechargerPdf={() => sauver(options, false)}
        onOuvrirExterne={() => sauver(options, true)}
        onFermer={() => setOuvert(false)}
      />
    );
  }

  return {
    ouvrir: () => {
      setStatut(undefined);
      setOrientation(orientationDeDepart);
      setOuvert(true);
    },
    imprimer: () => imprimerOptions(p.construire(orientationDeDepart)),
    visualiseur,
  };
}
