import { describe, expect, test } from 'vitest';
import {
  chargerBrouillon,
  cleBrouillonAssistant,
  construireStructure,
  enregistrerBrouillon,
  lireBrouillon,
  supprimerBrouillon,
  texteBrouillon,
  validerAssistant,
  valeursInitialesAssistant,
  type StockageBrouillon,
  type ValeursAssistant,
} from './reglesAssistant';

const initiales = valeursInitialesAssistant();
const avec = (v: Partial<ValeursAssistant>): ValeursAssistant => ({ ...initiales, ...v });

function stockageMemoire(): StockageBrouillon & { donnees: Map<string, string> } {
  const donnees = new Map<string, string>();
  return {
    donnees,
    getItem: (cle) => donnees.get(cle) ?? null,
    setItem: (cle, valeur) => void donnees.set(cle, valeur),
    removeItem: (cle) => void donnees.delete(cle),
  };
}

const stockageEnPanne: StockageBrouillon = {
  getItem: () => {
    throw new Error('SecurityError');
  },
  setItem: () => {
    throw new Error('QuotaExceededError');
  },
  removeItem: () => {
    throw new Error('SecurityError');
  },
};

describe('set-up assistant values', () => {
  test('start on step 1 with the owner identifier, the Congo and the director as signatory function', () => {
    expect(initiales).toEqual({
      etape: 1,
      identifiant: 'proprietaire',
      nomOrganisme: '',
      paysCode: 'CG',
      villeSignature: 'Brazzaville',
      signataireNom: '',
      signataireFonction: 'Le Directeur',
    });
  });
});

describe('organisation identity built at creation', () => {
  test('submitting the initial values gives the default identity with the typed function', () => {
    const s = construireStructure(initiales);
    expect(s).toEqual({
      nomOrganisme: 'Mon Entreprise',
      niveaux: [],
      paysCode: 'CG',
      devise: 'FCFA',
      mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
      villeSignature: 'Brazzaville',
      signataireTitre: '',
      signataireNom: '',
      signataireFonction: 'Le Directeur',
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    });
    expect(Object.keys(s)).toEqual([
      'nomOrganisme', 'niveaux', 'paysCode', 'devise', 'mentionsDroite', 'villeSignature',
      'signataireTitre', 'signataireNom', 'signataireFonction', 'afficherLogo', 'apposerSignature', 'apposerCachet',
    ]);
  });

  test.each([
    ['an emptied function', { signataireFonction: '' }, { signataireFonction: 'Le Responsable' }],
    ['a blank function', { signataireFonction: '   ' }, { signataireFonction: 'Le Responsable' }],
    ['a blank name', { nomOrganisme: '  ' }, { nomOrganisme: 'Mon Entreprise' }],
    ['an emptied city', { villeSignature: '' }, { villeSignature: 'Brazzaville' }],
    [
      'values with blanks around them',
      { nomOrganisme: '  Mosquée An-Nour ', villeSignature: ' Pointe-Noire ', signataireNom: ' Imam Diallo ', signataireFonction: ' Trésorier ' },
      { nomOrganisme: 'Mosquée An-Nour', villeSignature: 'Pointe-Noire', signataireNom: 'Imam Diallo', signataireFonction: 'Trésorier' },
    ],
    [
      'the Democratic Republic of the Congo',
      { paysCode: 'CD' },
      { paysCode: 'CD', devise: 'CDF', mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)' },
    ],
    ['Senegal', { paysCode: 'SN' }, { paysCode: 'SN', devise: 'FCFA', mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)' }],
    ['an unknown country code', { paysCode: 'FR' }, { paysCode: 'CG', devise: 'FCFA', mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)' }],
  ])('%s', (_cas, saisie: Partial<ValeursAssistant>, attendu) => {
    expect(construireStructure(avec(saisie))).toMatchObject(attendu);
  });
});

describe('checks before creation', () => {
  test.each([
    ['proprietaire', '123456', null],
    ['  Tresorier  ', '000000', null],
    ['', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['   ', '12', "L'identifiant Propriétaire est obligatoire."],
    ['proprietaire', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['proprietaire', '', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['proprietaire', '12345a', 'Le code PIN doit comporter exactement 6 chiffres.'],
  ])('identifier %j with PIN %j gives %j', (identifiant, pin, erreur) => {
    expect(validerAssistant(identifiant, pin)).toEqual(erreur === null ? { valide: true } : { valide: false, erreur });
  });
});

describe('assistant draft', () => {
  const complet = {
    etape: 2,
    identifiant: 'Imam',
    nomOrganisme: 'Mosquée du quartier',
    paysCode: 'BJ',
    villeSignature: 'Cotonou',
    signataireNom: 'A. Bello',
    signataireFonction: '',
  };

  test.each([
    ['no draft', null, initiales],
    ['an empty text', '', initiales],
    ['malformed JSON', '{"etape":2,', initiales],
    ['JSON null', 'null', initiales],
    ['a list', '[2,"x"]', initiales],
    ['a number', '2', initiales],
    ['a complete draft', JSON.stringify(complet), complet],
    ['a partial draft', '{"nomOrganisme":"Zawiya"}', avec({ nomOrganisme: 'Zawiya' })],
    [
      'members of the wrong type',
      '{"etape":"2","identifiant":7,"nomOrganisme":null,"paysCode":["CM"],"villeSignature":false,"signataireNom":{},"signataireFonction":"Imam"}',
      avec({ signataireFonction: 'Imam' }),
    ],
    ['a step that does not exist', '{"etape":3,"identifiant":"x"}', avec({ identifiant: 'x' })],
    ['a fractional step', '{"etape":1.5}', initiales],
  ])('%s', (_cas, texte, attendu) => {
    expect(lireBrouillon(texte)).toEqual(attendu);
  });

  test('the written draft holds the seven values and nothing else, never a PIN', () => {
    const valeurs = { ...avec({ etape: 2, identifiant: 'imam' }), pin: '123456' } as ValeursAssistant;
    const ecrit = JSON.parse(texteBrouillon(valeurs));
    expect(Object.keys(ecrit).sort()).toEqual(
      ['etape', 'identifiant', 'nomOrganisme', 'paysCode', 'signataireFonction', 'signataireNom', 'villeSignature'],
    );
    expect(texteBrouillon(valeurs)).not.toContain('123456');
  });

  test('a written draft reads back, and is gone once removed', () => {
    const stockage = stockageMemoire();
    const valeurs = avec({ etape: 2, nomOrganisme: 'Mosquée Al-Fath', paysCode: 'TG' });
    enregistrerBrouillon(stockage, valeurs);
    expect([...stockage.donnees.keys()]).toEqual([cleBrouillonAssistant]);
    expect(chargerBrouillon(stockage)).toEqual(valeurs);
    supprimerBrouillon(stockage);
    expect(stockage.donnees.size).toBe(0);
    expect(chargerBrouillon(stockage)).toEqual(initiales);
  });

  test('storage failures are ignored and leave the initial values', () => {
    expect(chargerBrouillon(stockageEnPanne)).toEqual(initiales);
    expect(chargerBrouillon(null)).toEqual(initiales);
    expect(() => enregistrerBrouillon(stockageEnPanne, initiales)).not.toThrow();
    expect(() => supprimerBrouillon(stockageEnPanne)).not.toThrow();
  });
});
