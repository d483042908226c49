// CSV transfers of a module's records, shaped for a spreadsheet in a French
// locale. Building and reading the text are pure; the save operation and the
// record write are handed in, so the screen decides where bytes and records go.
//
// An exported file (CR LF between lines, none after the last):
//
//   \uFEFFRéf. prière;Date;…;Statut;Rappel spirituel (Dars), …
//   PRI-2026-0042;20/11/2026;…;Accomplie;"Annonce : ""Iftar"" ; salle 2
//   ablutions vérifiées"
//
// Headings are the fields' labels in catalogue order; values are the stored
// ones (8500, 10.5, JJ/MM/AAAA); a value holding ';', '"', CR or LF is quoted
// with its quotes doubled. The importer reads that back, quoted line breaks
// included.

import { appliquerChampsCalcules, genererValeurAuto } from '../core/catalogue';
import type { DefinitionChamp, DefinitionModule } from '../core/catalogueTypes';
import { aujourdhui } from '../core/dates';
import { versNombre } from '../core/formatage';
import { messagesRefus } from '../security/roles';
import { enregistrerFichier, texteEnBase64, type ResultatEnregistrement } from '../ui/fichiers';

export const TYPE_MEDIA_CSV = 'text/csv;charset=utf-8';
export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_ILLISIBLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";

const BOM = '\uFEFF';
const FIN_DE_LIGNE = '\r\n';
const A_PROTEGER = /[;"\r\n]/;
// `decimal` is not a catalogue type today; a file may still be read for one.
const TYPES_NUMERIQUES: ReadonlySet<string> = new Set(['entier', 'decimal', 'montant']);

// ---------------------------------------------------------------------------
// Export

/** A stored value as written in a cell: no display formatting, absent as ''. */
export function texteCellule(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? String(valeur) : '';
  return String(valeur);
}

/** One cell, quoted only when the spreadsheet would otherwise cut or merge it. */
export function protegerCellule(texte: string): string {
  return A_PROTEGER.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

/** The whole file as text: byte-order mark, headings, one line per record. */
export function construireCsv(module: DefinitionModule, fiches: readonly Readonly<Record<string, unknown>>[]): string {
  const ligne = (cellules: string[]) => cellules.map(protegerCellule).join(';');
  const lignes = [
    ligne(module.champs.map((c) => c.libelle)),
    ...fiches.map((fiche) => ligne(module.champs.map((c) => texteCellule(fiche[c.cle])))),
  ];
  return BOM + lignes.join(FIN_DE_LIGNE);
}

/** module4-01-12-2026.csv */
export function nomFichierCsv(module: DefinitionModule, maintenant: Date): string {
  return `${module.id}-${aujourdhui(maintenant).replace(/\//g, '-')}.csv`;
}

export type EnregistrerFichier = (
  nomFichier: string, typeMedia: string, contenuBase64: string, ouvrirApres: boolean,
) => Promise<ResultatEnregistrement>;

export function messageExportCsv(nombre: number, sauvegarde: ResultatEnregistrement): string {
  return sauvegarde.ok ? `${nombre} ligne(s) CSV exportée(s). ${sauvegarde.message}` : sauvegarde.message;
}

/** Saves the records as a CSV file (not opened afterwards); the message to show. */
export async function exporterCsv(
  module: DefinitionModule,
  fiches: readonly Readonly<Record<string, unknown>>[],
  maintenant: Date,
  enregistrer: EnregistrerFichier = enregistrerFichier,
): Promise<string> {
  const contenu = texteEnBase64(construireCsv(module, fiches));
  const sauvegarde = await enregistrer(nomFichierCsv(module, maintenant), TYPE_MEDIA_CSV, contenu, false);
  return messageExportCsv(fiches.length, sauvegarde);
}

// ---------------------------------------------------------------------------
// Import

/**
 * Cells of one line. A double quote anywhere opens a quoted stretch (and is
 * dropped); inside it "" is one quote and a lone quote closes it; the
 * delimiter only separates outside quotes. Cells are trimmed.
 */
export function decouperLigneCsv(ligne: string, delimiteur: string): string[] {
  const cellules: string[] = [];
  let cellule = '';
  let entreGuillemets = false;
  for (let i = 0; i < ligne.length; i += 1) {
    const c = ligne[i];
    if (entreGuillemets) {
      if (c !== '"') cellule += c;
      else if (ligne[i + 1] === '"') {
        cellule += '"';
        i += 1;
      } else entreGuillemets = false;
    } else if (c === '"') entreGuillemets = true;
    else if (c === delimiteur) {
      cellules.push(cellule.trim());
      cellule = '';
    } else cellule += c;
  }
  cellules.push(cellule.trim());
  return cellules;
}

/**
 * The file's lines, without its byte-order mark and blank lines. A line break
 * inside quotes belongs to the value, so what the exporter writes reads back.
 * A quote never closed before the end of the file is taken as a stray one:
 * its line stands alone and the lines after it are read as usual.
 */
export function lignesCsv(texte: string): string[] {
  const source = texte.startsWith(BOM) ? texte.slice(1) : texte;
  const lignes: string[] = [];
  const garder = (debut: number, fin: number) => lignes.push(source.slice(debut, fin).replace(/\r$/, ''));
  let debut = 0;
  let entreGuillemets = false;
  let i = 0;
  while (i < source.length) {
    const c = source[i];
    if (c === '"') entreGuillemets = !entreGuillemets;
    else if (c === '\n' && !entreGuillemets) {
      garder(debut, i);
      debut = i + 1;
    }
    i += 1;
    if (i === source.length && entreGuillemets) {
      // Happens at most once: the lines after the stray quote hold an even count.
      const fin = source.indexOf('\n', debut);
      if (fin === -1) break;
      garder(debut, fin);
      debut = fin + 1;
      i = debut;
      entreGuillemets = false;
    }
  }
  if (debut < source.length) garder(debut, source.length);
  return lignes.filter((l) => l.trim() !== '');
}

/** For each heading, the first field whose key or label it names, ignoring case. */
export function champsDesEntetes(module: DefinitionModule, entetes: readonly string[]): (DefinitionChamp | null)[] {
  return entetes.map((entete) => {
    const cherche = entete.toLowerCase();
    return module.champs.find((c) => c.cle.toLowerCase() === cherche || c.libelle.toLowerCase() === cherche) ?? null;
  });
}

/** "1 500,50" reads 1500.5; anything that is not a finite number, '' included, reads 0. */
export function nombreCsv(cellule: string): number {
  return versNombre(cellule) ?? 0;
}

export type ValeursImportees = Record<string, unknown>;
export type AnalyseCsv = { ok: true; lignes: ValeursImportees[] } | { ok: false; message: string };

const estVide = (valeur: unknown) => valeur === undefined || valeur === null || valeur === '';

/**
 * The values of a new record for each data line, in file order: mapped cells,
 * then computed fields, then automatic values for what is still empty. Each
 * line's reference is generated one millisecond after the previous one, so a
 * file imported at once does not give every record the same reference.
 */
export function analyserCsv(module: DefinitionModule, texte: string, maintenant: Date): AnalyseCsv {
  const lignes = lignesCsv(texte);
  if (lignes.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };
  const delimiteur = lignes[0].includes(';') ? ';' : ',';
  const champs = champsDesEntetes(module, decouperLigneCsv(lignes[0], delimiteur));
  const resultat = lignes.slice(1).map((ligne, index) => {
    const cellules = decouperLigneCsv(ligne, delimiteur);
    const lues: ValeursImportees = { est_exemple: false };
    champs.forEach((champ, colonne) => {
      if (!champ || colonne >= cellules.length) return;
      const cellule = cellules[colonne];
      lues[champ.cle] = TYPES_NUMERIQUES.has(champ.type) ? nombreCsv(cellule) : cellule;
    });
    const valeurs = appliquerChampsCalcules(module, lues);
    const decale = new Date(maintenant.getTime() + index);
    for (const champ of module.champs) {
      if (!champ.auto || !estVide(valeurs[champ.cle])) continue;
      valeurs[champ.cle] = genererValeurAuto(champ, champ.auto.generateur === 'reference' ? decale : maintenant);
    }
    return valeurs;
  });
  return { ok: true, lignes: resultat };
}

export function messageImportCsv(nombre: number): string {
  return `${nombre} ligne(s) importée(s) depuis le fichier CSV.`;
}

export interface OptionsImportCsv {
  peutEcrire: boolean;
  maintenant: Date;
  /** The module screen's record write; a refusal answers ok false and the import goes on. */
  ecrire(valeurs: ValeursImportees): Promise<{ ok: boolean }>;
}

export interface ResultatImportCsv {
  message: string;
  /** Records written; they stay written when the import stops on an error. */
  importees: number;
}

/** Reads the chosen file as UTF-8 and writes one new record per data line, in order. */
export async function importerCsv(
  module: DefinitionModule,
  fichier: Blob,
  options: OptionsImportCsv,
): Promise<ResultatImportCsv> {
  if (!options.peutEcrire) return { message: messagesRefus.importCsv, importees: 0 };
  let importees = 0;
  try {
    // Undecodable bytes become U+FFFD rather than stopping the import.
    const analyse = analyserCsv(module, new TextDecoder('utf-8').decode(await fichier.arrayBuffer()), options.maintenant);
    if (!analyse.ok) return { message: analyse.message, importees: 0 };
    for (const valeurs of analyse.lignes) {
      if ((await options.ecrire(valeurs)).ok) importees += 1;
    }
  } catch {
    // The lines written so far stay; the count goes back to the screen for its reload.
    return { message: MESSAGE_CSV_ILLISIBLE, importees };
  }
  return { message: messageImportCsv(importees), importees };
}
