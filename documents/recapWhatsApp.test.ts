import { describe, expect, test } from 'vitest';
import { appliquerChampsCalcules, moduleParId } from '../core/catalogue';
import type { DefinitionChamp, DefinitionModule } from '../core/catalogueTypes';
import { libellePartage, lienRecapWhatsApp, texteRecapWhatsApp } from './recapWhatsApp';

const module4 = moduleParId('module4') as DefinitionModule;

describe('share labels', () => {
  const champ = (libelle: string, cle = 'x', type: DefinitionChamp['type'] = 'texte'): DefinitionChamp => ({ cle, libelle, type });
  test.each([
    ['Nom du donateur (ou Fidèle anonyme)', 'Nom du donateur'],
    ['Collectes, Zakat, Sadaqa & Dons', 'Collectes, Zakat, Sadaqa & Dons'],
    ['Engagement / Prévu', 'Engagement / Prévu'],
    ['Trésorier / Prestataire / ', 'Trésorier / Prestataire'],
    ['Sourates / Hadiths cités, annonces du comité et', 'Sourates / Hadiths cités, annonces du comité'],
    ['Affectation du don pour', 'Affectation du don'],
    ['Date : ...', 'Date'],
    ['(calculé)', '(calculé)'],
  ])('%s gives %s', (libelle, attendu) => {
    expect(libellePartage(champ(libelle))).toBe(attendu);
  });

  test('a distance field is shared as "Kilométrage"', () => {
    expect(libellePartage(champ('Distance parcourue (km)', 'km_parcourus', 'entier'))).toBe('Kilométrage');
  });
});

describe('summary of a donation', () => {
  const fiche = appliquerChampsCalcules(module4, { ...module4.exemples[2] });

  test('a bold title, then amounts always and other fields only when filled', () => {
    const lignes = texteRecapWhatsApp(module4, fiche, 'Mosquée Al-Nour', 'FCFA').split('\n');
    expect(lignes[0]).toBe('*Mosquée Al-Nour — Don / Collecte*');
    expect(lignes).toContain('- Montant reçu : 45 000 FCFA');
    expect(lignes).toContain('- Solde promesse : 0 FCFA');
    expect(lignes).toContain('- Nom du donateur : ' + String(fiche.donateur_fidele));
    // The telephone of this donation is empty: no line for it.
    expect(lignes.some((l) => l.startsWith('- Téléphone donateur'))).toBe(false);
  });

  test('the link carries the whole text, percent-encoded', () => {
    const texte = '*Mosquée — Reçu*\n- Montant : 1 500 FCFA';
    const lien = lienRecapWhatsApp(texte);
    expect(lien.startsWith('https://wa.me/?text=')).toBe(true);
    expect(decodeURIComponent(lien.slice('https://wa.me/?text='.length))).toBe(texte);
  });
});
