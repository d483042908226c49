// Roles and the five permission flags they grant. Any other or missing role
// is read as "lecteur": the least it can do is read.

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

export interface Permissions {
  peutEcrire: boolean;
  peutSupprimer: boolean;
  peutGererEquipe: boolean;
  peutGererParametres: boolean;
  peutVoirAudit: boolean;
}

const tablePermissions: Record<Role, Permissions> = {
  proprietaire: { peutEcrire: true, peutSupprimer: true, peutGererEquipe: true, peutGererParametres: true, peutVoirAudit: true },
  gestionnaire: { peutEcrire: true, peutSupprimer: true, peutGererEquipe: false, peutGererParametres: false, peutVoirAudit: true },
  operateur: { peutEcrire: true, peutSupprimer: false, peutGererEquipe: false, peutGererParametres: false, peutVoirAudit: false },
  lecteur: { peutEcrire: false, peutSupprimer: false, peutGererEquipe: false, peutGererParametres: false, peutVoirAudit: false },
};

const libelles: Record<Role, string> = {
  proprietaire: 'Propriétaire',
  gestionnaire: 'Gestionnaire',
  operateur: 'Opérateur',
  lecteur: 'Lecteur',
};

function roleConnu(role: unknown): Role {
  return typeof role === 'string' && Object.prototype.hasOwnProperty.call(tablePermissions, role) ? (role as Role) : 'lecteur';
}

export function permissionsDuRole(role: unknown): Permissions {
  return { ...tablePermissions[roleConnu(role)] };
}

export function libelleRole(role: unknown): string {
  return libelles[roleConnu(role)];
}

export const messagesRefus = {
  creation: 'Rôle Lecteur : la création d\'enregistrements n\'est pas autorisée.',
  modification: 'Rôle Lecteur : la modification n\'est pas autorisée.',
  enregistrement: 'Rôle Lecteur : enregistrement refusé (lecture seule).',
  importCsv: 'Rôle Lecteur : import CSV refusé.',
  suppression: 'Votre rôle ne permet pas la suppression d\'enregistrements.',
} as const;
