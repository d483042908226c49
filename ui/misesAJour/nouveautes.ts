// What each version brought, compiled into the application so that it reads
// without Internet, and how the updates screen filters and counts it.

export type CategorieChangement = 'Nouveautés' | 'Améliorations' | 'Corrections';
export type FiltreNouveautes = 'Tout' | CategorieChangement;

export interface Changement {
  categorie: CategorieChangement;
  texte: string;
}

export interface VersionNouveautes {
  version: string;
  date: string;
  resume: string;
  changements: Changement[];
}

export const filtresNouveautes: readonly FiltreNouveautes[] = ['Tout', 'Nouveautés', 'Améliorations', 'Corrections'];

export const journalNouveautes: { garantie: string; versions: VersionNouveautes[] } = {
  garantie: 'Installer une nouvelle version conserve tous vos enregistrements, vos comptes et vos réglages.',
  versions: [
    {
      version: '2.1.0',
      date: '01/12/2026',
      resume: 'Nouvelle mise à jour confort et clarté pour ZUMREL Minaret Pro : formulaires plus rapides sur téléphone, aperçu A4 partout et mises à jour en un clic.',
      changements: [
        {
          categorie: 'Nouveautés',
          texte: 'Écran « Mises à jour & Nouveautés » intégré : vérifiez et installez une nouvelle version officielle sans perdre aucun enregistrement.',
        },
        {
          categorie: 'Nouveautés',
          texte: "Aperçu sur feuille A4, impression directe et enregistrement en document PDF propre depuis l'Accueil, vos 5 modules, la Formation (sujets, corrigés, certificats, diplôme) et le guide d'aide.",
        },
        {
          categorie: 'Améliorations',
          texte: "Icône métier nette sur l'écran de votre téléphone et de votre ordinateur, formulaires sur deux ou trois colonnes côte à côte et montants écrits clairement avec espaces de milliers.",
        },
        {
          categorie: 'Améliorations',
          texte: 'Tableaux lisibles sur petit écran sans couper les numéros ni les immatriculations, et mode sombre conservé même après verrouillage.',
        },
        {
          categorie: 'Corrections',
          texte: "Le bouton Retour du téléphone ferme proprement l'écran ouvert sans jamais vous faire quitter l'application par surprise.",
        },
      ],
    },
    {
      version: '1.0.0',
      date: '30/11/2026',
      resume: 'Première version complète hors ligne : vos cinq registres de la mosquée, sans Internet, sur votre ordinateur.',
      changements: [
        {
          categorie: 'Nouveautés',
          texte: 'Ouverture immédiate des cinq espaces de travail : prières quotidiennes & imams, sermons du vendredi, école coranique, collectes & dons, caisse & travaux.',
        },
      ],
    },
  ],
};

export interface VersionAffichee extends VersionNouveautes {
  actuelle: boolean;
}

/** The versions to show under `filtre`, newest first, the newest named as the running one; a version with nothing kept is left out. */
export function versionsAffichees(
  versions: readonly VersionNouveautes[], versionCourante: string, filtre: FiltreNouveautes,
): VersionAffichee[] {
  return versions
    .map((v, i) => ({
      ...v,
      version: i === 0 ? versionCourante : v.version,
      actuelle: i === 0,
      changements: filtre === 'Tout' ? v.changements : v.changements.filter((c) => c.categorie === filtre),
    }))
    .filter((v) => v.changements.length > 0);
}

export function libellePoints(nombre: number): string {
  return `${nombre} ${nombre > 1 ? 'points' : 'point'}`;
}
