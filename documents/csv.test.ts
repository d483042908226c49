import { describe, expect, test, vi } from 'vitest';
import { moduleParId } from '../core/catalogue';
import type { FicheModule } from '../ui/hote/donnees';
import { base64EnOctets, type ResultatEnregistrement } from '../ui/hote/fichiers';
import {
  MESSAGE_CSV_BINAIRE, MESSAGE_CSV_ILLISIBLE, MESSAGE_CSV_VIDE, TYPE_MEDIA_CSV, analyserCsv, champsDesEntetes, construireCsv, decouperLigneCsv,
  exporterCsv, importerCsv, lireCsv, nomFichierCsv, nombreCsv, protegerCellule, texteCellule, type ValeursImportees,
} from './csv';

const module1 = moduleParId('module1')!;
const module4 = moduleParId('module4')!;

// 1 December 2026, local morning; references end in the last four digits of its clock.
const instant = new Date(2026, 11, 1, 9, 30, 0, 0);
const reference = (prefixe: string, decalage = 0) =>
  `${prefixe}-2026-${String((instant.getTime() + decalage) % 10000).padStart(4, '0')}`;

const enFichier = (texte: string) => new Blob([texte], { type: 'text/csv' });

// The write of all the lines answers: stored (true), refused by the store (false), or a thrown error.
type Reponse = boolean | Error;

function ecrivain(reponse: Reponse = true) {
  const ecrites: ValeursImportees[] = [];
  const ecrireLot = vi.fn(async (lignes: ValeursImportees[]) => {
    if (reponse instanceof Error) throw reponse;
    if (!reponse) return { ok: false as const };
    ecrites.push(...lignes);
    return { ok: true as const, fiches: lignes.map((v, i) => ({ ...v, id: `f${i}` }) as unknown as FicheModule) };
  });
  return { ecrireLot, ecrites };
}

const importer = (module = module1, texte: string | Uint8Array, reponse?: Reponse) => {
  const e = ecrivain(reponse);
  return importerCsv(module, new Blob([texte as BlobPart]), { peutEcrire: true, maintenant: instant, ecrireLot: e.ecrireLot })
    .then((resultat) => ({ ...resultat, ...e }));
};

describe('splitting a line', () => {
  test.each<[string, string, string, string[]]>([
    ['plain cells', 'a;b;c', ';', ['a', 'b', 'c']],
    ['cells are trimmed', '  a ; b  ;c ', ';', ['a', 'b', 'c']],
    ['empty cells and a trailing delimiter', ';x;;', ';', ['', 'x', '', '']],
    ['a quoted delimiter stays in the cell', '"a;b";c', ';', ['a;b', 'c']],
    ['two quotes inside quotes make one', '"il dit ""salam""";x', ';', ['il dit "salam"', 'x']],
    ['a quote inside a value is an ordinary character', 'ab"c;d"e;f', ';', ['ab"c', 'd"e', 'f']],
    ['a quote opens a value after leading spaces only', '  "a;b" ;c', ';', ['a;b', 'c']],
    ['characters after the closing quote stay in the cell', '"a;b"c;d', ';', ['a;bc', 'd']],
    ['the other delimiter is an ordinary character', 'a;b,c', ',', ['a;b', 'c']],
    ['comma-delimited', 'Réf. prière,Date,Statut', ',', ['Réf. prière', 'Date', 'Statut']],
    ['an empty line is one empty cell', '', ';', ['']],
    ['an unclosed quote runs to the end of the line', '"a;b', ';', ['a;b']],
  ])('%s', (_nom, ligne, delimiteur, attendu) => {
    expect(decouperLigneCsv(ligne, delimiteur)).toEqual(attendu);
  });
});

describe('lines of a file', () => {
  const cellules = (texte: string, delimiteur = ';') => lireCsv(texte, delimiteur).lignes.map((l) => l.cellules);

  test('LF and CR LF both end a line, blank lines dropped, each line numbered where it starts', () => {
    const lecture = lireCsv('a;b\r\n1;2\n\n  \r\n3;4\r\n', ';');
    expect(lecture).toEqual({
      lignes: [{ numero: 1, cellules: ['a', 'b'] }, { numero: 2, cellules: ['1', '2'] }, { numero: 5, cellules: ['3', '4'] }],
      guillemetOuvert: null,
    });
  });

  test('a line break inside quotes belongs to the value', () => {
    expect(cellules('a;b\r\n"un\r\ndeux";x\r\n"trois\nquatre";y'))
      .toEqual([['a', 'b'], ['un\r\ndeux', 'x'], ['trois\nquatre', 'y']]);
  });

  test('stray quotes inside values leave every line whole', () => {
    const texte = 'Réf. prière;Imam officiant\nP1;Imam 5" Diallo\nP2;Oustaz Ba\nP3;Imam Sow\nZ 2";Imam Kane\nP5;Imam Diop';
    expect(cellules(texte)).toEqual([
      ['Réf. prière', 'Imam officiant'], ['P1', 'Imam 5" Diallo'], ['P2', 'Oustaz Ba'], ['P3', 'Imam Sow'],
      ['Z 2"', 'Imam Kane'], ['P5', 'Imam Diop'],
    ]);
  });

  test('a quoted value still open at the end names the line where it opened', () => {
    const lecture = lireCsv('a;b\nP1;x\n\nP4;04/01/2026;"Imam D\nP5;y', ';');
    expect(lecture.guillemetOuvert).toBe(4);
  });
});

describe('writing cells', () => {
  test.each<[unknown, string]>([
    [8500, '8500'],
    [10.5, '10.5'],
    [0, '0'],
    ['20/11/2026', '20/11/2026'],
    [undefined, ''],
    [null, ''],
    ['', ''],
  ])('the stored value %j is written %j', (valeur, texte) => {
    expect(texteCellule(valeur)).toBe(texte);
  });

  test.each<[string, string]>([
    ['Fajr (Aube)', 'Fajr (Aube)'],
    ['salle 1; salle 2', '"salle 1; salle 2"'],
    ['le "Dars"', '"le ""Dars"""'],
    ['ligne 1\nligne 2', '"ligne 1\nligne 2"'],
    ['ligne 1\r\nligne 2', '"ligne 1\r\nligne 2"'],
    ['retour\r', '"retour\r"'],
    ['virgule, point.', 'virgule, point.'],
  ])('%j is written %j', (texte, attendu) => {
    expect(protegerCellule(texte)).toBe(attendu);
  });
});

describe('building the export', () => {
  const fiche = {
    id: 'f1', code_priere: 'PRI-2026-0042', date_priere: '20/11/2026', nom_priere: 'Fajr (Aube)',
    fideles_presents: 95, montant_verse: 10.5, statut: 'Accomplie',
  };

  test('byte-order mark, labels of every field in catalogue order, stored values, CR LF and no final line end', () => {
    const texte = construireCsv(module1, [fiche, { id: 'f2', montant_verse: 8500 }]);
    expect(texte).toBe(
      '\uFEFFRéf. prière;Date;Prière obligatoire / spéciale;Heure Iqama;Imam officiant;Muezzin de service;'
      + 'Fidèles estimés;Sadaqa tronc du jour;Statut;'
      + 'Rappel spirituel (Dars), annonces aux fidèles et vérifications salle / ablutions\r\n'
      + 'PRI-2026-0042;20/11/2026;Fajr (Aube);;;;95;10.5;Accomplie;\r\n'
      + ';;;;;;;8500;;',
    );
  });

  test('an empty list gives the heading line alone', () => {
    expect(construireCsv(module4, [])).toBe(`\uFEFF${module4.champs.map((c) => c.libelle).join(';')}`);
  });

  test('file name: module id and the local date', () => {
    expect(nomFichierCsv(module4, instant)).toBe('module4-01-12-2026.csv');
    expect(nomFichierCsv(module1, new Date(2027, 0, 9, 23, 59))).toBe('module1-09-01-2027.csv');
  });
});

describe('exporting', () => {
  const fiches = [{ id: 'a', montant_verse: 1 }, { id: 'b', montant_verse: 2 }];

  test('saves UTF-8 bytes with the mark, as text/csv, without opening, and counts the lines', async () => {
    const enregistrer = vi.fn(async (): Promise<ResultatEnregistrement> =>
      ({ ok: true, chemin: '/docs/module1-01-12-2026.csv', message: 'Fichier enregistré dans : /docs/module1-01-12-2026.csv' }));
    const message = await exporterCsv(module1, fiches, instant, enregistrer);
    expect(message).toBe('2 ligne(s) CSV exportée(s). Fichier enregistré dans : /docs/module1-01-12-2026.csv');
    expect(enregistrer).toHaveBeenCalledTimes(1);
    const [nom, type, base64, ouvrirApres] = enregistrer.mock.calls[0] as unknown as [string, string, string, boolean];
    expect([nom, type, ouvrirApres]).toEqual(['module1-01-12-2026.csv', TYPE_MEDIA_CSV, false]);
    expect(TYPE_MEDIA_CSV).toBe('text/csv;charset=utf-8');
    const octets = base64EnOctets(base64);
    expect([...octets.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder('utf-8', { ignoreBOM: true }).decode(octets)).toBe(construireCsv(module1, fiches));
  });

  test('a failed save gives its own message alone', async () => {
    const message = await exporterCsv(module1, fiches, instant,
      async () => ({ ok: false, message: "Échec d'enregistrement Windows : disque plein" }));
    expect(message).toBe("Échec d'enregistrement Windows : disque plein");
  });
});

describe('round trip', () => {
  test('values holding a semicolon, a double quote and line breaks read back unchanged', async () => {
    const fiche = {
      id: 'x', code_priere: 'PRI-2026-0001', date_priere: '01/12/2026', nom_priere: 'Maghrib (Coucher)',
      heure_iqama: '18:05', imam_officiant: 'Oustaz "Bilal" Diop', muezzin_service: 'Awa; Moussa',
      fideles_presents: 135, montant_verse: 8500.25, statut: 'Accomplie',
      observations: 'Dars : la patience.\r\nAnnonce ; "Iftar" samedi.\nSalle vérifiée',
    };
    let base64 = '';
    await exporterCsv(module1, [fiche], instant, async (_n, _t, contenu) => {
      base64 = contenu;
      return { ok: true, message: 'ok' };
    });
    const e = ecrivain();
    const resultat = await importerCsv(module1, new Blob([base64EnOctets(base64) as BlobPart]),
      { peutEcrire: true, maintenant: instant, ecrireLot: e.ecrireLot });
    expect(resultat.message).toBe('1 ligne(s) importée(s) depuis le fichier CSV.');
    expect(resultat.fiches).toHaveLength(1);
    const { id: _id, ...valeurs } = fiche;
    expect(e.ecrites).toEqual([{ est_exemple: false, ...valeurs }]);
  });
});

describe('formulas', () => {
  const piegees = [
    '=HYPERLINK("https://evil.example/","Reçu")', "+cmd|' /C calc'!A0", '-2+3', '@SUM(A1:A9)', '\tTabulation',
    '\rRetour', "'Salam' dit l'imam", "''deux apostrophes", 'Imam = guide',
  ];

  test('a text that a spreadsheet would run is written after an apostrophe; numbers stay numbers', () => {
    const fiche = { code_priere: '=1+1', imam_officiant: '@Imam', fideles_presents: -5, montant_verse: -1500 };
    const lignes = construireCsv(module1, [fiche]).split('\r\n');
    const cellules = decouperLigneCsv(lignes[1], ';');
    expect(cellules[0]).toBe("'=1+1");
    expect(cellules[4]).toBe("'@Imam");
    expect(cellules[6]).toBe('-5');
    expect(cellules[7]).toBe('-1500');
  });

  test.each(piegees)('%j reads back exactly', async (valeur) => {
    let base64 = '';
    await exporterCsv(module1, [{ code_priere: 'PRI-1', imam_officiant: valeur, observations: valeur }], instant, async (_n, _t, contenu) => {
      base64 = contenu;
      return { ok: true, message: 'ok' };
    });
    const e = ecrivain();
    await importerCsv(module1, new Blob([base64EnOctets(base64) as BlobPart]), { peutEcrire: true, maintenant: instant, ecrireLot: e.ecrireLot });
    expect(e.ecrites[0]).toMatchObject({ imam_officiant: valeur, observations: valeur });
  });
});

describe('reading an import', () => {
  test('comma-delimited headings map the three columns by label', async () => {
    const analyse = await analyserCsv(module1, 'Réf. prière,Date,Statut\nPRI-1,02/12/2026,Planifiée', instant);
    expect(analyse).toEqual({
      ok: true,
      lignes: [{ est_exemple: false, code_priere: 'PRI-1', date_priere: '02/12/2026', statut: 'Planifiée' }],
    });
  });

  test('headings match a key or a label whatever their case; unknown ones are ignored', () => {
    expect(champsDesEntetes(module1, ['CODE_PRIERE', 'date', 'Autre', 'STATUT', 'fidèles estimés']).map((c) => c?.cle ?? null))
      .toEqual(['code_priere', 'date_priere', null, 'statut', 'fideles_presents']);
  });

  test.each<[string, number]>([
    ['1 500,50', 1500.5],
    ['1\u00a0500', 1500],
    ['8500', 8500],
    ['10.5', 10.5],
    ['-20', -20],
    ['abc', 0],
    ['', 0],
    ['12abc', 0],
    ['Infinity', 0],
  ])('the amount cell %j reads %d', (cellule, nombre) => {
    expect(nombreCsv(cellule)).toBe(nombre);
  });

  test('module4 amounts: "1 500,50", abc and an empty cell; the balance is computed, the receipt reference generated', async () => {
    const texte = 'reference_recu;MONTANT_ATTENDU;Montant reçu;Solde promesse;Nature de la contribution\r\n'
      + ';1 500,50;abc;999;Zakat\r\n'
      + 'REC-9;2000;;;Autre nature\r\n'
      + 'REC-8;3000';
    const analyse = await analyserCsv(module4, texte, instant);
    expect(analyse.ok).toBe(true);
    if (!analyse.ok) return;
    expect(analyse.lignes).toEqual([
      {
        est_exemple: false, reference_recu: reference('REC'), date_collecte: '01/12/2026',
        montant_attendu: 1500.5, montant_verse: 0, reste_a_payer: 1500.5, nature_collecte: 'Zakat',
      },
      {
        est_exemple: false, reference_recu: 'REC-9', date_collecte: '01/12/2026',
        montant_attendu: 2000, montant_verse: 0, reste_a_payer: 2000, nature_collecte: 'Autre nature',
      },
      // A short line leaves its missing columns absent.
      { est_exemple: false, reference_recu: 'REC-8', date_collecte: '01/12/2026', montant_attendu: 3000, reste_a_payer: 3000 },
    ]);
  });

  test('a line without reste_a_payer gets it from montant_attendu and montant_verse', async () => {
    const analyse = await analyserCsv(module4, 'N° reçu;Engagement / Prévu;Montant reçu\nREC-1;5000;3500', instant);
    expect(analyse.ok && analyse.lignes[0].reste_a_payer).toBe(1500);
  });

  test('generated references follow each other, one per line', async () => {
    const analyse = await analyserCsv(module1, 'statut\nA\nB\nC', instant);
    expect(analyse.ok && analyse.lignes.map((l) => l.code_priere)).toEqual([0, 1, 2].map((d) => reference('PRI', d)));
  });

  test('column order is free and option values are taken as they come', async () => {
    const analyse = await analyserCsv(module1, 'Statut;Réf. prière\nInconnu;PRI-7', instant);
    expect(analyse.ok && analyse.lignes[0]).toMatchObject({ statut: 'Inconnu', code_priere: 'PRI-7' });
  });
});

describe('importing', () => {
  test.each<[string, string]>([
    ['an empty file', ''],
    ['a byte-order mark alone', '\uFEFF'],
    ['a heading only', 'Réf. prière;Date'],
    ['a heading followed only by blank lines', 'Réf. prière;Date\r\n\r\n   \r\n\t\n'],
  ])('%s: nothing to import', async (_nom, texte) => {
    const resultat = await importer(module1, texte);
    expect(resultat.message).toBe(MESSAGE_CSV_VIDE);
    expect(resultat.message).toBe('Le fichier CSV ne contient aucune donnée à importer.');
    expect(resultat.fiches).toEqual([]);
    expect(resultat.ecrireLot).not.toHaveBeenCalled();
  });

  test('a reader is refused and the file is not read', async () => {
    const fichier = enFichier('a;b\n1;2');
    const lecture = vi.spyOn(fichier, 'arrayBuffer');
    const { ecrireLot } = ecrivain();
    const resultat = await importerCsv(module1, fichier, { peutEcrire: false, maintenant: instant, ecrireLot });
    expect(resultat).toEqual({ message: 'Rôle Lecteur : import CSV refusé.', fiches: [] });
    expect(lecture).not.toHaveBeenCalled();
    expect(ecrireLot).not.toHaveBeenCalled();
  });

  test('every line is written in one operation, in file order, with progress lines before the work', async () => {
    const progression: string[] = [];
    const e = ecrivain();
    const resultat = await importerCsv(module1, enFichier('Réf. prière;Statut\nA;x\nB;y\nC;z'),
      { peutEcrire: true, maintenant: instant, ecrireLot: e.ecrireLot, onProgression: (t) => progression.push(t) });
    expect(e.ecrireLot).toHaveBeenCalledTimes(1);
    expect(e.ecrites.map((v) => v.code_priere)).toEqual(['A', 'B', 'C']);
    expect(resultat.message).toBe('3 ligne(s) importée(s) depuis le fichier CSV.');
    expect(progression).toEqual(['Lecture du fichier CSV…', 'Enregistrement de 3 ligne(s) importée(s)…']);
  });

  test.each<[string, Reponse]>([
    ['refused by the store', false],
    ['failing', new Error('base verrouillée')],
  ])('a write %s imports nothing and gives the reading message', async (_nom, reponse) => {
    const resultat = await importer(module1, 'Réf. prière\nA\nB\nC', reponse);
    expect(resultat.ecrireLot).toHaveBeenCalledTimes(1);
    expect(resultat).toMatchObject({ message: MESSAGE_CSV_ILLISIBLE, fiches: [] });
  });

  test('a file that cannot be read gives the reading message', async () => {
    const fichier = enFichier('x');
    vi.spyOn(fichier, 'arrayBuffer').mockRejectedValue(new Error('NotReadableError'));
    const { ecrireLot } = ecrivain();
    expect(await importerCsv(module1, fichier, { peutEcrire: true, maintenant: instant, ecrireLot }))
      .toEqual({ message: MESSAGE_CSV_ILLISIBLE, fiches: [] });
  });

  test('bytes that are not UTF-8 are read as Windows-1252, as older French spreadsheets write them', async () => {
    const windows1252 = (texte: string) => Uint8Array.from([...texte], (c) => (c === '€' ? 0x80 : c.charCodeAt(0)));
    const resultat = await importer(module1, windows1252('Réf. prière;Imam officiant;Montant versé (FCFA)\r\nP1;Imam Élhadj Tall;5 000 €'));
    expect(resultat.fiches).toHaveLength(1);
    expect(resultat.ecrites[0]).toMatchObject({ code_priere: 'P1', imam_officiant: 'Imam Élhadj Tall' });
  });

  test('a file with stray quotes inside values imports every line', async () => {
    const texte = 'Réf. prière;Imam officiant\nP1;Imam 5" Diallo\nP2;Oustaz Ba\nP3;Imam Sow\nZ 2";Imam Kane\nP5;Imam Diop';
    const resultat = await importer(module1, texte);
    expect(resultat.message).toBe('5 ligne(s) importée(s) depuis le fichier CSV.');
    expect(resultat.ecrites.map((v) => [v.code_priere, v.imam_officiant])).toEqual([
      ['P1', 'Imam 5" Diallo'], ['P2', 'Oustaz Ba'], ['P3', 'Imam Sow'], ['Z 2"', 'Imam Kane'], ['P5', 'Imam Diop'],
    ]);
  });

  const aleatoire = (taille: number, graine: number) => {
    const octets = new Uint8Array(taille);
    for (let i = 0, x = graine; i < taille; i += 1) {
      x = (x * 1103515245 + 12345) >>> 0;
      octets[i] = x >>> 24;
    }
    return octets;
  };

  test.each<[string, string | Uint8Array, string]>([
    ['200 KB of random bytes', aleatoire(200 * 1024, 7), MESSAGE_CSV_BINAIRE],
    ['a NUL byte in a text', new Uint8Array([...new TextEncoder().encode('Réf. prière\nP1'), 0, 0x41]), MESSAGE_CSV_BINAIRE],
    ['headings that name no column of the module', 'Nom;Prénom;Âge\nDiallo;Awa;31\nBa;Ali;40',
      'Aucun en-tête de la première ligne ne correspond à une colonne de Organisation des 5 prières & Imams. '
      + "Aucune ligne n'a été importée."],
    ['a quoted value left open at the end', 'Réf. prière;Date;Imam officiant\nP1;01/01/2026;A\nP2;02/01/2026;B\n\nP4;04/01/2026;"Imam D\nP5;05/01/2026;C',
      "Guillemet ouvert à la ligne 5 et jamais refermé : le fichier CSV est incomplet. Aucune ligne n'a été importée."],
  ])('%s is refused and nothing is written', async (_nom, contenu, message) => {
    const resultat = await importer(module1, contenu);
    expect(resultat).toMatchObject({ message, fiches: [] });
    expect(resultat.ecrireLot).not.toHaveBeenCalled();
  });
});
