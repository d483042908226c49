// The help centre's texts: the getting-started cards, each module's tab made
// from its catalogue definition, and the A4 user guide. Everything is compiled
// in: the help works without any network.
import type { DefinitionModule } from '../../core/catalogueTypes';
import type { OptionsDocument, SectionDocument, StructureDocument } from '../../documents/modele';
import type { Orientation } from '../../documents/orientation';
import { application } from '../hote/application';

export const nomFichierGuide = 'Guide-Aide-mnr.pdf';

/** A piece of on-screen text; `{ gras }` is shown in bold. */
export type Segment = string | { gras: string };

export interface CarteAide {
  titre: string;
  texte: Segment[];
}

export const titreAide = `Aide interactive hors ligne — ${application.nom}`;
export const introductionAide = 'Guide pas-à-pas disponible sans Internet · Assistance WhatsApp : ';

/** The three cards of the "Prise en main" tab, titles numbered. */
export const cartesPriseEnMain: readonly CarteAide[] = [
  {
    titre: '1. Travail 100 % hors ligne et données locales',
    texte: [
      "Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.",
    ],
  },
  {
    titre: '2. Mises à jour ponctuelles et journal des nouveautés',
    texte: [
      'Dans ', { gras: 'Mises à jour & Nouveautés' },
      ', consultez à tout moment sans Internet ce que chaque version apporte en français simple. Lorsque vous cliquez sur ',
      { gras: 'Vérifier les mises à jour' }, ', toutes vos données sont intégralement conservées.',
    ],
  },
  {
    titre: '3. Sauvegardes chiffrées et sécurité',
    texte: [
      'Dans ', { gras: 'Paramètres' },
      ', exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans la barre supérieure.',
    ],
  },
];

/** The first tab on a collaborator's phone or tablet: the records live on the committee's computer. */
export const cartesCollaborateur: readonly CarteAide[] = [
  {
    titre: "1. Vous travaillez sur les registres de l'ordinateur du comité",
    texte: [
      "Sur cet appareil, vous consultez et saisissez les registres de l'", { gras: 'appareil maître' },
      " (l'ordinateur du comité) à travers le Wi-Fi local. Chaque fiche enregistrée part vers lui : c'est là que les données sont gardées.",
    ],
  },
  {
    titre: '2. Sans Wi-Fi, vos saisies attendent ici',
    texte: [
      "Si l'appareil maître n'est plus joignable, continuez à saisir : vos fiches portent le badge ", { gras: "En attente d'envoi" },
      " et partent d'elles-mêmes à son retour. ", { gras: 'Ne rechargez pas et ne fermez pas la page' },
      " tant que vous êtes hors ligne : elle ne pourrait se rouvrir qu'au retour de l'appareil maître.",
    ],
  },
  {
    titre: '3. Votre accès personnel',
    texte: [
      'Votre identifiant, votre mot de passe et votre PIN sont à vous seul. Le Propriétaire peut retirer votre accès depuis ',
      "l'appareil maître ; les sauvegardes et les mises à jour se font là-bas.",
    ],
  },
];

/** The "Équipe & Wi-Fi" tab, on both kinds of device: what each word of team work means. */
export const cartesEquipe: readonly CarteAide[] = [
  {
    titre: 'Invitations',
    texte: [
      "Le Propriétaire crée chaque collaborateur dans l'écran ", { gras: 'Équipe & Wi-Fi' }, ', active le ',
      { gras: 'partage Wi-Fi' },
      ", puis envoie le lien ou le QR Code d'invitation (valable 15 minutes). Au premier accès, le collaborateur choisit son propre mot de passe et son PIN.",
    ],
  },
  {
    titre: 'Travailler hors ligne',
    texte: [
      "Un téléphone qui perd le Wi-Fi garde ses saisies et les envoie au retour de la connexion. Le badge ",
      { gras: "En attente d'envoi" }, " marque les fiches pas encore reçues par l'appareil maître, et la bannière compte les opérations en attente. ",
      { gras: 'Ne rechargez pas la page hors ligne' }, " : elle ne pourrait se rouvrir qu'au retour de l'appareil maître.",
    ],
  },
  {
    titre: 'Conflits',
    texte: [
      "Quand deux appareils modifient la même fiche, rien n'est écrasé : une fenêtre montre les deux versions côte à côte. Choisissez ",
      { gras: 'Garder ma version locale' }, ' ou ', { gras: 'Prendre la version distante' }, ', au besoin pour tous les conflits restants. ',
      { gras: 'Reporter' }, " garde les conflits pour plus tard : l'écran Équipe & Wi-Fi les compte et les rouvre.",
    ],
  },
  {
    titre: 'Paquets de synchronisation',
    texte: [
      'Sans Wi-Fi commun, un ', { gras: 'paquet de synchronisation (.json)' },
      " exporté sur un appareil et importé sur l'autre fait passer les fiches ; les fiches modifiées des deux côtés deviennent des conflits à arbitrer.",
    ],
  },
];

const texteSegments = (segments: readonly Segment[]): string => segments.map((s) => (typeof s === 'string' ? s : s.gras)).join('');

/** The tab's short name: `nomCourt`, else `nom`. */
export const libelleOngletModule = (m: DefinitionModule): string => m.nomCourt || m.nom;

/** The name of the module's first declared document, or the stand-in when it declares none. */
const premierDocument = (m: DefinitionModule, sinon: string): string => m.documents[0]?.nom ?? sinon;

/** The document named on a module's tab. */
export const documentOngletModule = (m: DefinitionModule): string => premierDocument(m, 'Document A4');

/** The required fields' labels in catalogue order, or the first four labels when none is required. */
export function champsOngletModule(m: DefinitionModule): string {
  const obligatoires = m.champs.filter((c) => c.obligatoire);
  return (obligatoires.length > 0 ? obligatoires : m.champs.slice(0, 4)).map((c) => c.libelle).join(', ');
}

export interface ContenuOngletModule {
  titre: string;
  objet: Segment[];
  etapes: Segment[][];
  bouton: string;
}

export function contenuOngletModule(m: DefinitionModule): ContenuOngletModule {
  return {
    titre: `Module : ${m.nom}`,
    objet: ['Objet géré : ', { gras: m.objetCentral }, ' · Document associé : ', { gras: documentOngletModule(m) }, '.'],
    etapes: [
      ['Touchez le bouton carré « + » en haut à droite de la liste pour ouvrir le formulaire de création.'],
      ['Renseignez les champs obligatoires : ', { gras: champsOngletModule(m) }, '.'],
      [
        "Ouvrez n'importe quelle ligne pour consulter la fiche complète, modifier, partager sur WhatsApp, afficher ",
        { gras: 'Aperçu & PDF A4' }, ' ou ', { gras: 'Imprimer' }, '.',
      ],
      [
        'Utilisez ', { gras: 'Fiche vierge' },
        ' en tête de liste pour imprimer un relevé papier à remplir sur le terrain puis reporter sans doublon, ou ',
        { gras: 'CSV' }, ' pour exporter / importer vos tableaux.',
      ],
    ],
    bouton: `Ouvrir ${m.nom}`,
  };
}

// ---- The A4 user guide ------------------------------------------------------

const sectionsGenerales: readonly SectionDocument[] = [
  {
    titre: '1. Travail 100 % hors ligne et données sur votre appareil',
    paragraphes: [
      `Toutes vos données dans ${application.nom} sont enregistrées directement sur votre téléphone ou votre ordinateur.`,
      "Aucune connexion Internet n'est demandée pour saisir vos fiches, rechercher, filtrer, calculer, imprimer ou enregistrer vos documents PDF et CSV.",
    ],
    encadre: 'simple',
  },
  {
    titre: '2. Mises à jour ponctuelles sans perte de données',
    paragraphes: [
      'Aucune mise à jour ne se lance toute seule en arrière-plan. Ouvrez « Mises à jour & Nouveautés » quand vous le souhaitez pour lire le journal des améliorations en français clair ou vérifier si une nouvelle version certifiée est disponible.',
      "Avant l'installation de chaque mise à jour, une sauvegarde locale est créée automatiquement pour protéger l'ensemble de vos enregistrements.",
    ],
    encadre: 'simple',
  },
  {
    titre: '3. Sauvegardes chiffrées et verrouillage par code PIN',
    paragraphes: [
      'Dans Paramètres, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre session en un geste avec le bouton cadenas en haut à droite.',
    ],
    encadre: 'simple',
  },
  {
    titre: '4. Équipe & Wi-Fi local',
    paragraphes: ["Les collaborateurs travaillent depuis leur téléphone sur les registres de l'ordinateur du comité, à travers le Wi-Fi local."],
    points: cartesEquipe.map((carte) => `${carte.titre} : ${texteSegments(carte.texte)}`),
    encadre: 'simple',
  },
];

/** A module's page of the guide: its document, its first six fields and the three everyday gestures. */
export function sectionGuideModule(m: DefinitionModule): SectionDocument {
  return {
    titre: `Module : ${m.nom} (${m.objetCentral})`,
    paragraphes: [
      `Document officiel associé : ${premierDocument(m, 'Pièce A4')}.`,
      `Champs principaux : ${m.champs.slice(0, 6).map((c) => c.libelle).join(', ')}.`,
    ],
    points: [
      'Appuyez sur « + » pour créer un nouvel enregistrement.',
      'Ouvrez une ligne pour consulter la fiche complète, partager sur WhatsApp, afficher « Aperçu & PDF A4 » ou « Imprimer ».',
      'Utilisez « Fiche vierge » en tête de liste pour imprimer un relevé papier de terrain.',
    ],
  };
}

export interface EntreeGuideAide {
  modules: readonly DefinitionModule[];
  structure: StructureDocument;
  orientation: Orientation;
  /** JJ/MM/AAAA */
  aujourdhui: string;
}

/** The user guide as an A4 document: three general sections, then one per module in catalogue order. */
export function construireGuideAide(e: EntreeGuideAide): OptionsDocument {
  return {
    titre: `Guide d'utilisation hors ligne — ${application.nom}`,
    sousTitre: `Manuel pratique pas-à-pas · Version ${application.version}`,
    reference: 'AIDE-MNR',
    dateDocument: e.aujourdhui,
    structure: e.structure,
    entetes: [],
    lignes: [],
    alignements: [],
    sections: [...sectionsGenerales, ...e.modules.map(sectionGuideModule)],
    signable: false,
    orientation: e.orientation,
  };
}
