import { describe, expect, it } from 'vitest';
import { libelleAppareil, modeSecondairePossible } from './clientWifi';

describe('device label', () => {
  it.each([
    ['Mozilla/5.0 (Linux; ANDROID 13; SM-A135F) AppleWebKit/537.36 Chrome/120 Mobile', 'Téléphone / Tablette Android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_1)', 'Ordinateur Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Navigateur collaborateur'],
  ])('%s reads as %s', (agent, libelle) => {
    expect(libelleAppareil(agent)).toBe(libelle);
  });
});

describe('whether a page may be a collaborator\'s device', () => {
  it.each([
    ['http://192.168.1.23:47820/', true, false, true],
    ['http://192.168.1.23:47820/', false, false, false],
    ['zumrel://app/', true, true, false],
    ['zumrel://app/?invite=042137', false, true, true],
    ['http://192.168.1.23:47820/rejoindre-equipe', false, false, true],
    ['http://exemple.lan/page', false, false, false],
  ])('%s (marker %s, in the host %s): %s', (adresse, marqueur, hote, attendu) => {
    expect(modeSecondairePossible(new URL(adresse), marqueur, hote)).toBe(attendu);
  });
});
