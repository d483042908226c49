// The screens of the workspace. A screen appears here only once it is built,
// so that no menu entry ever leads nowhere.
import type { Permissions } from '../../security/roles';

export type CleEcran = 'accueil' | 'module' | 'parametres' | 'mises_a_jour' | 'equipe' | 'journal' | 'formation' | 'aide' | 'apropos';

export interface DefinitionEcran {
  cle: CleEcran;
  titre: string;
  barreContexte: boolean; // phones: the bar under the header with "Retour" and the title
  barreBas: boolean; // phones: the bottom bar
  boutonAccueil: boolean; // phones: "Accueil" in the context bar
  permission?: keyof Permissions;
  appareilMaitreSeulement: boolean;
}

export const ecrans: Record<CleEcran, DefinitionEcran> = {
  accueil: {
    cle: 'accueil', titre: 'Tableau de bord', barreContexte: false, barreBas: true, boutonAccueil: false,
    appareilMaitreSeulement: false,
  },
  // The module screen has its own bars; its bottom bar shows only in the list view.
  module: {
    cle: 'module', titre: 'Module métier', barreContexte: false, barreBas: true, boutonAccueil: false,
    appareilMaitreSeulement: false,
  },
  parametres: {
    cle: 'parametres', titre: 'Paramètres', barreContexte: true, barreBas: false, boutonAccueil: true,
    permission: 'peutGererParametres', appareilMaitreSeulement: true,
  },
  mises_a_jour: {
    cle: 'mises_a_jour', titre: 'Mises à jour & Nouveautés', barreContexte: true, barreBas: false, boutonAccueil: true,
    appareilMaitreSeulement: true,
  },
  equipe: {
    cle: 'equipe', titre: 'Équipe & Wi-Fi local', barreContexte: true, barreBas: false, boutonAccueil: true,
    permission: 'peutGererEquipe', appareilMaitreSeulement: true,
  },
  journal: {
    cle: 'journal', titre: "Journal d'audit SHA-256", barreContexte: true, barreBas: false, boutonAccueil: true,
    permission: 'peutVoirAudit', appareilMaitreSeulement: true,
  },
  formation: {
    cle: 'formation', titre: 'Formation hors ligne', barreContexte: true, barreBas: false, boutonAccueil: true,
    appareilMaitreSeulement: false,
  },
  aide: {
    cle: 'aide', titre: 'Aide interactive', barreContexte: true, barreBas: false, boutonAccueil: true,
    appareilMaitreSeulement: false,
  },
  apropos: {
    cle: 'apropos', titre: 'À propos', barreContexte: true, barreBas: false, boutonAccueil: true,
    appareilMaitreSeulement: false,
  },
};

// Whether the account may open the screen on this device.
export function ecranOffert(cle: CleEcran, permissions: Permissions, appareilCollaborateur: boolean): boolean {
  const ecran = ecrans[cle];
  if (ecran.appareilMaitreSeulement && appareilCollaborateur) return false;
  return !ecran.permission || permissions[ecran.permission];
}
