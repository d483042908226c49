import { describe, expect, test } from 'vitest';
import { libelleRole, permissionsDuRole } from './roles';

describe('roles', () => {
  test.each([
    ['proprietaire', 'Propriétaire', [true, true, true, true, true]],
    ['gestionnaire', 'Gestionnaire', [true, true, false, false, true]],
    ['operateur', 'Opérateur', [true, false, false, false, false]],
    ['lecteur', 'Lecteur', [false, false, false, false, false]],
    ['administrateur', 'Lecteur', [false, false, false, false, false]],
    [undefined, 'Lecteur', [false, false, false, false, false]],
    ['constructor', 'Lecteur', [false, false, false, false, false]],
  ])('%s is labelled %s with its flags', (role, libelle, drapeaux) => {
    const p = permissionsDuRole(role);
    expect(libelleRole(role)).toBe(libelle);
    expect([p.peutEcrire, p.peutSupprimer, p.peutGererEquipe, p.peutGererParametres, p.peutVoirAudit]).toEqual(drapeaux);
  });
});
