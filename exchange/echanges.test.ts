import { describe, expect, it } from 'vitest';
import type { ConflitSync, FicheModule } from '../ui/hote/donnees';
import {
  enTetesConflit, ligneEtatSauvegardeAuto, lignesComparaison, messageConflitResolu, messageSynchronisation, phraseAcceptee,
  refusNouvellePhrase, sousTitreConflit, televerserChoisi, texteInstant, titreConflits,
} from './echanges';

const fiche = (valeurs: Record<string, unknown>) => valeurs as unknown as FicheModule;

const conflit: ConflitSync = {
  table: 'prieres_quotidiennes',
  id: '3f2a9c1e-77b0-4c1d-9e2f-0a1b2c3d4e5f',
  local: fiche({ id: 'x', code_priere: 'PRI-1', imam_officiant: 'Imam Diallo', version_enregistrement: 3,
    op_uuid: 'a', modifie_le: '2026-12-01', est_exemple: false, observations: null }),
  distant: fiche({ id: 'x', code_priere: 'PRI-1', imam_officiant: 'Imam Traoré', version_enregistrement: 3,
    op_uuid: 'b', modifie_le: '2026-12-02', salle: 'Annexe' }),
  source: 'paquet',
};

describe('conflict dialog', () => {
  it('lists the local members, then the received ones, without system members, and marks the differences', () => {
    expect(lignesComparaison(conflit)).toEqual([
      { cle: 'code_priere', libelle: 'Réf. prière', local: 'PRI-1', distant: 'PRI-1', differente: false },
      { cle: 'imam_officiant', libelle: 'Imam officiant', local: 'Imam Diallo', distant: 'Imam Traoré', differente: true },
      { cle: 'observations',
        libelle: 'Rappel spirituel (Dars), annonces aux fidèles et vérifications salle / ablutions', local: '—', distant: '—', differente: false },
      { cle: 'salle', libelle: 'salle', local: '—', distant: 'Annexe', differente: true },
    ]);
  });

  it('names the module, the record, the versions and what is left', () => {
    expect(titreConflits(1)).toBe('Conflit de synchronisation (1 restant)');
    expect(titreConflits(3)).toBe('Conflit de synchronisation (3 restants)');
    expect(sousTitreConflit(conflit)).toBe('Module : Organisation des 5 prières & Imams · Fiche 3f2a9c1e-77b · ');
    expect(sousTitreConflit({ ...conflit, table: 'autre_table' })).toBe('Module : autre_table · Fiche 3f2a9c1e-77b · ');
    expect(enTetesConflit({ ...conflit, distant: fiche({ id: 'x' }) }))
      .toEqual(['Champ', 'Ma version locale (v3)', 'Version distante / Maître (v1)']);
    expect(messageConflitResolu(conflit, 'local')).toBe('Conflit résolu sur 3f2a9c1e-7 (version locale conservée).');
    expect(messageConflitResolu(conflit, 'distant')).toBe('Conflit résolu sur 3f2a9c1e-7 (version distante appliquée).');
  });
});

describe('backups and packages', () => {
  it('refuses a passphrase of five characters, counted as typed', () => {
    expect(phraseAcceptee('12345')).toBe(false);
    expect(phraseAcceptee('123456')).toBe(true);
    expect(phraseAcceptee('')).toBe(false);
  });

  it('refuses a file over 1 GiB before reading it, saying its size and the limit', async () => {
    const fichier = { size: 1_300_000_000 } as File;
    await expect(televerserChoisi(fichier, () => {})).rejects.toThrow(
      /^Fichier trop volumineux : 1\s300 Mo, au-delà de la limite de 1\s073,7 Mo\. Rien n'a été lu\.$/);
  });

  it('reports what a package brought', () => {
    expect(messageSynchronisation({ ajoutes: 2, mis_a_jour: 1, supprimes: 0, conflits: [conflit] }))
      .toBe('Synchronisation : 2 ajouté(s), 1 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.');
  });
});

describe('automatic backups', () => {
  const derniere = { instant: '2026-12-13T17:52:00.000Z', fichier: '/media/CLE/mnr-sauvegarde-1.zumrel.json', taille: 12_345_678 };
  const base = { active: true, dossier: '/media/CLE', dossier_par_defaut: '/home/a/Documents/ZUMREL Minaret Pro/sauvegardes' };

  it('says when the last backup was written, or why the last one failed, and since when nothing was written', () => {
    const quand = texteInstant(derniere.instant);
    expect(ligneEtatSauvegardeAuto({ ...base, derniere, echec: null })).toEqual({
      texte: `Dernière sauvegarde automatique le ${quand} : /media/CLE/mnr-sauvegarde-1.zumrel.json (12,3 Mo).`,
      erreur: false,
    });
    const absente = { instant: '2026-12-14T08:00:00.000Z', cause: 'dossier_absent' as const, message: 'x' };
    expect(ligneEtatSauvegardeAuto({ ...base, derniere, echec: absente }))
      .toEqual({ texte: `Clé USB absente : dernière sauvegarde automatique le ${quand}.`, erreur: true });
    expect(ligneEtatSauvegardeAuto({ ...base, derniere: null, echec: absente }).texte)
      .toBe('Clé USB absente : aucune sauvegarde automatique réussie pour l\'instant.');
    expect(ligneEtatSauvegardeAuto({ ...base, derniere: null, echec: null }).texte)
      .toBe('Aucune sauvegarde automatique écrite pour l\'instant.');
  });

  it('asks for the same passphrase twice, of 6 characters or more', () => {
    expect(refusNouvellePhrase('12345', '12345')).toBe('La phrase secrète doit contenir au moins 6 caractères.');
    expect(refusNouvellePhrase('phrase secrète', 'phrase secrete')).toBe('Les deux phrases secrètes ne sont pas identiques.');
    expect(refusNouvellePhrase('phrase secrète', 'phrase secrète')).toBeNull();
    expect(texteInstant('2026-12-13T17:52:00.000Z')).toMatch(/^\d{2}\/12\/2026 à \d{2}:52$/);
  });
});
