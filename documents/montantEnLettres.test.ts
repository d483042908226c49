import { describe, expect, test } from 'vitest';
import { montantEnLettres, nombreEnLettres, nomDevise } from './montantEnLettres';

describe('amount with its currency in words', () => {
  test.each([
    [0, 'FCFA', 'Zéro franc CFA'],
    [1, 'FCFA', 'Un franc CFA'],
    [2, 'FCFA', 'Deux francs CFA'],
    [71, 'FCFA', 'Soixante et onze francs CFA'],
    [80, 'FCFA', 'Quatre-vingts francs CFA'],
    [81, 'FCFA', 'Quatre-vingt-un francs CFA'],
    [91, 'FCFA', 'Quatre-vingt-onze francs CFA'],
    [101, 'FCFA', 'Cent un francs CFA'],
    [200, 'FCFA', 'Deux cents francs CFA'],
    [201, 'FCFA', 'Deux cent un francs CFA'],
    [1001, 'FCFA', 'Mille un francs CFA'],
    [1980, 'FCFA', 'Mille neuf cent quatre-vingts francs CFA'],
    [80000, 'FCFA', 'Quatre-vingt mille francs CFA'],
    [318500, 'FCFA', 'Trois cent dix-huit mille cinq cents francs CFA'],
    [2000000, 'FCFA', 'Deux millions francs CFA'],
    [80000000, 'FCFA', 'Quatre-vingts millions francs CFA'],
    [1200000000, 'FCFA', 'Un milliard deux cents millions francs CFA'],
    [64000, 'CDF', 'Soixante-quatre mille francs congolais'],
    [1, 'EUR', 'Un euro'],
    [2, '$', 'Deux dollars américains'],
    [1234.5, 'FCFA', 'Mille deux cent trente-cinq francs CFA'],
  ])('%j %s reads %j', (montant, code, attendu) => {
    expect(montantEnLettres(montant, code)).toBe(attendu);
  });

  test('rounds halves up before choosing singular or plural, and keeps the sign', () => {
    expect(montantEnLettres(1.4, 'FCFA')).toBe('Un franc CFA');
    expect(montantEnLettres(1.5, 'FCFA')).toBe('Deux francs CFA');
    expect(montantEnLettres(0.4, 'FCFA')).toBe('Zéro franc CFA');
    expect(montantEnLettres(-0.5, 'FCFA')).toBe('Zéro franc CFA');
    expect(montantEnLettres(-1.5, 'FCFA')).toBe('Moins un franc CFA');
    expect(montantEnLettres(-2, 'EUR')).toBe('Moins deux euros');
  });

  test('an absent currency code is the CFA franc', () => {
    expect(montantEnLettres(318500)).toBe('Trois cent dix-huit mille cinq cents francs CFA');
    expect(montantEnLettres(1, null)).toBe('Un franc CFA');
  });
});

describe('whole numbers in words', () => {
  test.each([
    [0, 'zéro'],
    [1, 'un'],
    [16, 'seize'],
    [17, 'dix-sept'],
    [21, 'vingt et un'],
    [22, 'vingt-deux'],
    [30, 'trente'],
    [61, 'soixante et un'],
    [70, 'soixante-dix'],
    [71, 'soixante et onze'],
    [72, 'soixante-douze'],
    [79, 'soixante-dix-neuf'],
    [80, 'quatre-vingts'],
    [81, 'quatre-vingt-un'],
    [90, 'quatre-vingt-dix'],
    [91, 'quatre-vingt-onze'],
    [99, 'quatre-vingt-dix-neuf'],
    [100, 'cent'],
    [180, 'cent quatre-vingts'],
    [200, 'deux cents'],
    [201, 'deux cent un'],
    [280, 'deux cent quatre-vingts'],
    [1000, 'mille'],
    [1001, 'mille un'],
    [21000, 'vingt et un mille'],
    [80000, 'quatre-vingt mille'],
    [200000, 'deux cent mille'],
    [280000, 'deux cent quatre-vingt mille'],
    [318500, 'trois cent dix-huit mille cinq cents'],
    [1000000, 'un million'],
    [1000001, 'un million un'],
    [2000000, 'deux millions'],
    [1000000000, 'un milliard'],
    [2000000000, 'deux milliards'],
    [1001001001, 'un milliard un million mille un'],
    [80080080080, 'quatre-vingts milliards quatre-vingts millions quatre-vingt mille quatre-vingts'],
    [
      999999999999,
      'neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions ' +
        'neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf',
    ],
    [1000000000000, 'mille milliards'],
  ])('%j is %j', (nombre, attendu) => {
    expect(nombreEnLettres(nombre)).toBe(attendu);
  });

  test('a negative number is prefixed with "moins" and a fraction is dropped, not rounded', () => {
    expect(nombreEnLettres(-21)).toBe('moins vingt et un');
    expect(nombreEnLettres(-1234.9)).toBe('moins mille deux cent trente-quatre');
    expect(nombreEnLettres(-0.9)).toBe('zéro');
  });

  test('a missing or non-numeric value reads as zero; numeric text reads as its number', () => {
    for (const valeur of [undefined, null, Number.NaN, Number.POSITIVE_INFINITY, 'abc', {}]) {
      expect(nombreEnLettres(valeur)).toBe('zéro');
    }
    expect(nombreEnLettres('12 500')).toBe('douze mille cinq cents');
  });
});

describe('currency names', () => {
  test.each([
    [undefined, 'franc CFA', 'francs CFA'],
    ['FCFA', 'franc CFA', 'francs CFA'],
    ['XAF', 'franc CFA', 'francs CFA'],
    ['XOF', 'franc CFA', 'francs CFA'],
    ['GNF', 'franc CFA', 'francs CFA'],
    [' cdf ', 'franc congolais', 'francs congolais'],
    ['EUR', 'euro', 'euros'],
    ['€', 'euro', 'euros'],
    ['usd', 'dollar américain', 'dollars américains'],
    ['$', 'dollar américain', 'dollars américains'],
  ])('%j is %j, plural %j', (code, singulier, pluriel) => {
    expect(nomDevise(code, false)).toBe(singulier);
    expect(nomDevise(code, true)).toBe(pluriel);
  });
});
