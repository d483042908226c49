import { describe, expect, test } from 'vitest';
import { estPinComplet, filtrerChiffresPin } from './pin';

describe('PIN entry', () => {
  test.each([
    ['12a3b4', '1234'],
    ['12 34-56', '123456'],
    ['1234567', '123456'],
    ['abc', ''],
    ['١٢٣٤٥٦', ''],
    ['０１２', ''],
    ['', ''],
  ])('typing %j keeps %j', (saisie, attendu) => {
    expect(filtrerChiffresPin(saisie)).toBe(attendu);
  });

  test.each([
    ['123456', true],
    ['000000', true],
    ['12345', false],
    ['1234567', false],
    ['12345a', false],
    ['', false],
  ])('%j is a complete PIN: %s', (pin, attendu) => {
    expect(estPinComplet(pin)).toBe(attendu);
  });
});
