import { describe, expect, it, test } from 'vitest';
import type { Compte } from '../ui/hote/donnees';
import {
  appliquerTouche,
  champCompteEnListe,
  compteInitial,
  comptesProposes,
  libelleCompte,
  ligneStatut,
  okActif,
  sousTitreConnexion,
  identifiantCanonique,
  tailleNomAjustee,
  verifierSaisie,
  type ToucheClavier,
} from './connexion';

function compte(identifiant: string, role: string, actif = true): Compte {
  return {
    id: `id-${identifiant}`,
    identifiant,
    nom_affiche: identifiant,
    nom_complet: `Nom de ${identifiant}`,
    role,
    actif,
    cree_le: '2026-01-01T00:00:00.000Z',
  };
}

const proprietaire = compte('Tresorier', 'proprietaire');
const zara = compte('zara', 'lecteur');
const emile = compte('émile', 'operateur');
const fatou = compte('fatou', 'gestionnaire');
const revoque = compte('ancien', 'operateur', false);

describe('accounts offered on the lock screen', () => {
  test('active accounts only, the owner first, the others in locale order of their identifier', () => {
    const ordre = comptesProposes([zara, revoque, fatou, proprietaire, emile]).map((c) => c.identifiant);
    // Code-unit order would put "émile" after "zara".
    expect(ordre).toEqual(['Tresorier', 'émile', 'fatou', 'zara']);
  });

  test.each([
    ['no account', [], false, ''],
    ['only the owner', [proprietaire], false, 'Tresorier'],
    ['the owner and a revoked collaborator', [revoque, proprietaire], false, 'Tresorier'],
    ['the owner and two active collaborators', [zara, proprietaire, fatou], true, 'Tresorier'],
    ['no active account', [revoque, compte('autre', 'lecteur', false)], false, 'ancien'],
  ])('%s: drop-down %s, starting on %j', (_cas, comptes: Compte[], enListe, initial) => {
    expect(champCompteEnListe(comptes)).toBe(enListe);
    expect(compteInitial(comptes)).toBe(initial);
  });

  test('an entry reads as the full name then the identifier in parentheses', () => {
    expect(libelleCompte(fatou)).toBe('Nom de fatou (fatou)');
  });

  test.each([
    ['', 'Session verrouillée — Déverrouillage local par PIN'],
    ['Session verrouillée manuellement.', 'Session verrouillée manuellement.'],
  ])('lock reason %j gives subtitle %j', (raison, attendu) => {
    expect(sousTitreConnexion(raison)).toBe(attendu);
  });
});

describe('status line under the dots', () => {
  test.each([
    [true, true, 6, 'Vérification sécurisée…'],
    [false, true, 0, 'Code PIN erroné — saisissez vos 6 chiffres'],
    [false, true, 3, 'Code PIN erroné — saisissez vos 6 chiffres'],
    [false, false, 0, 'Saisissez vos 6 chiffres'],
    [false, false, 1, 'Saisie en cours : 1 / 6 chiffres'],
    [false, false, 5, 'Saisie en cours : 5 / 6 chiffres'],
    [false, false, 6, '6 / 6 chiffres saisis — prêt à déverrouiller'],
  ])('running %s, wrong PIN %s, %i digits: %j', (verification, pinErrone, chiffres, attendu) => {
    expect(ligneStatut({ verification, pinErrone, chiffres })).toBe(attendu);
  });
});

describe('on-screen keypad', () => {
  test.each<[string, ToucheClavier, boolean, string]>([
    ['', '7', false, '7'],
    ['12345', '0', false, '123450'],
    ['123456', '9', false, '123456'],
    ['123', 'effacer', false, '12'],
    ['', 'effacer', false, ''],
    ['123', '4', true, '123'],
    ['123', 'effacer', true, '123'],
  ])('%j then %j (running %s) gives %j', (pin, touche, verification, attendu) => {
    expect(appliquerTouche(pin, touche, verification)).toBe(attendu);
  });

  test.each([
    ['12345', false, false],
    ['123456', false, true],
    ['123456', true, false],
    ['', false, false],
  ])('"OK" with %j (running %s) is enabled: %s', (pin, verification, attendu) => {
    expect(okActif(pin, verification)).toBe(attendu);
  });
});

describe('checks made before the PIN is compared', () => {
  const comptes = [proprietaire, fatou, revoque];
  test.each([
    ['', '123456', 'Sélectionnez ou saisissez votre identifiant.'],
    ['   ', '12', 'Sélectionnez ou saisissez votre identifiant.'],
    ['tresorier', '12345', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['inconnu', '12345', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['inconnu', '123456', 'Identifiant introuvable sur cet appareil.'],
    ['ANCIEN', '000000', 'Ce compte a été révoqué par le Propriétaire.'],
  ])('%j with PIN %j is refused with %j', (entree, pin, erreur) => {
    expect(verifierSaisie(entree, pin, comptes)).toEqual({ ok: false, erreur });
  });

  test.each(['Tresorier', '  TRESORIER ', 'tresorier'])('%j finds the owner in any letter case', (entree) => {
    expect(verifierSaisie(entree, '123456', comptes)).toEqual({ ok: true, compte: proprietaire });
  });
});

describe('display name size', () => {
  test.each([
    [300, 200, 20],
    [300, 300, 20],
    [0, 250, 20],
    [200, 250, 16],
    [100, 250, 13.5],
  ])('%i px available for a name %i px wide at 20 px: %d px', (dispo, largeur, attendu) => {
    expect(tailleNomAjustee(dispo, largeur)).toBe(attendu);
  });
});

describe('identifiers typed on a phone keyboard', () => {
  it('find the account whatever the composition and letter case of their accents', () => {
    const decompose = 'A\u0069\u0308cha';
    expect(decompose).not.toBe('Aïcha');
    expect(identifiantCanonique(`  ${decompose} `)).toBe('aïcha');
    const compte = { id: 'c1', identifiant: 'aïcha', nom_affiche: 'Aïcha', nom_complet: 'Aïcha', role: 'operateur', actif: true, cree_le: '' };
    expect(verifierSaisie(decompose, '123456', [compte])).toEqual({ ok: true, compte });
  });
});
