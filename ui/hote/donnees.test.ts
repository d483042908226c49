// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { finSurCaractere } from './donnees';

describe('a file handed to the host in pieces', () => {
  it('never cuts a character in two, whatever the size of the pieces', async () => {
    const texte = 'Mosquée « Al-Nour » 🕌 : 5 000 F€, ok\n'.repeat(3);
    const fichier = new Blob([texte]);
    for (let taille = 1; taille <= 9; taille += 1) {
      const morceaux: string[] = [];
      for (let debut = 0; debut < fichier.size;) {
        let fin = await finSurCaractere(fichier, debut + taille);
        // A piece smaller than one character still holds that whole character.
        if (fin <= debut) fin = await finSurCaractere(fichier, debut + 4);
        morceaux.push(await fichier.slice(debut, fin).text());
        debut = fin;
      }
      expect(morceaux.join(''), `morceaux de ${taille} octets`).toBe(texte);
    }
  });
});
