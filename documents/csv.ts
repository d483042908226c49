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
import { nombreOuZero, texteStocke } from '../core/formatage';
import { messagesRefus } from '../security/roles';
import type { FicheModule } from '../ui/hote/donnees';
import { enregistrerFichier, texteEnBase64, type ResultatEnregistrement } from '../ui/hote/fichiers';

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
  return texteStocke(valeur);
}

/** One cell, quoted only when the spreadsheet would otherwise cut or merge it. */
export function protegerCellule(texte: string): string {
  return A_PROTEGER.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

// A spreadsheet runs a text cell that begins with =, +, -, @, a tab or a
// carriage return as a formula (=HYPERLINK(…), +cmd|…). Such a text is written
// after an apostrophe, which spreadsheets show as plain text; a text that
// begins with an apostrophe gets one more, so that the importer, which removes
// one, reads every text back exactly.
const DEBUT_DE_FORMULE = /^[=+\-@\t\r']/;

export function neutraliserFormule(texte: string): string {
  return DEBUT_DE_FORMULE.test(texte) ? `'${texte}` : texte;
}

export function retirerNeutralisation(texte: string): string {
  return texte.startsWith("'") ? texte.slice(1) : texte;
}

const estNumerique = (champ: DefinitionChamp) => TYPES_NUMERIQUES.has(champ.type) || champ.type === 'calcule';

/** A field's stored value as written in its cell: numbers as they are, texts never as formulas. */
function celluleExportee(champ: DefinitionChamp, valeur: unknown): string {
  const texte = texteCellule(valeur);
  return estNumerique(champ) ? texte : neutraliserFormule(texte);
}

/** The whole file as text: byte-order mark, headings, one line per record. */
export function construireCsv(module: DefinitionModule, fiches: readonly Readonly<Record<string, unknown>>[]): string {
  const ligne = (cellules: string[]) => cellules.map(protegerCellule).join(';');
  const lignes = [
    ligne(module.champs.map((c) => c.libelle)),
    ...fiches.map((fiche) => ligne(module.champs.map((c) => celluleExportee(c, fiche[c.cle])))),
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

export interface LigneCsv {
  /** Where the line starts in the file, from 1 (blank lines included). */
  numero: number;
  cellules: string[];
}

export interface LectureCsv {
  lignes: LigneCsv[];
  /** The line where a quoted value opened and never closed, or null. */
  guillemetOuvert: number | null;
}

/**
 * The file's lines split into cells, blank lines dropped. A double quote opens
 * a quoted value only as the first character of a value (spaces before it
 * aside); anywhere else it is an ordinary character, as in `Imam 5" Diallo`.
 * Inside quotes "" is one quote, a lone quote closes the value, and the
 * delimiter and line breaks belong to the value, so what the exporter writes
 * reads back. Cells are trimmed.
 */
export function lireCsv(texte: string, delimiteur: string): LectureCsv {
  const lignes: LigneCsv[] = [];
  let cellules: string[] = [];
  let cellule = '';
  let commencee = false; // the current value has a character other than a space, or an opening quote
  let contenu = false; // the current line holds something other than white space
  let entreGuillemets = false;
  let numero = 1;
  let debutLigne = 1;
  let ouverture = 0;
  const fermerCellule = () => {
    cellules.push(cellule.trim());
    cellule = '';
    commencee = false;
  };
  const fermerLigne = () => {
    fermerCellule();
    if (contenu) lignes.push({ numero: debutLigne, cellules });
    cellules = [];
    contenu = false;
  };
  for (let i = 0; i < texte.length; i += 1) {
    const c = texte[i];
    if (entreGuillemets) {
      if (c === '"' && texte[i + 1] === '"') {
        cellule += '"';
        i += 1;
      } else if (c === '"') entreGuillemets = false;
      else {
        if (c === '\n') numero += 1;
        cellule += c;
      }
    } else if (c === '\n') {
      fermerLigne();
      numero += 1;
      debutLigne = numero;
    } else if (c === delimiteur) {
      contenu = true;
      fermerCellule();
    } else if (c === '"' && !commencee) {
      entreGuillemets = true;
      commencee = true;
      contenu = true;
      ouverture = numero;
      cellule = '';
    } else {
      if (!/\s/.test(c)) {
        commencee = true;
        contenu = true;
      }
      cellule += c;
    }
  }
  fermerLigne();
  return { lignes, guillemetOuvert: entreGuillemets ? ouverture : null };
}

/** Cells of one line, by the same rules as a whole file. */
export function decouperLigneCsv(ligne: string, delimiteur: string): string[] {
  return lireCsv(ligne, delimiteur).lignes[0]?.cellules ?? [''];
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
  return nombreOuZero(cellule);
}

export type ValeursImportees = Record<string, unknown>;
export type AnalyseCsv = { ok: true; lignes: ValeursImportees[] } | { ok: false; message: string };

const estVide = (valeur: unknown) => valeur === undefined || valeur === null || valeur === '';

/** ";" when the first line that is not blank holds one, else ",". */
function delimiteurCsv(texte: string): string {
  const premiere = /^[^\n]*\S[^\n]*$/m.exec(texte)?.[0] ?? '';
  return premiere.includes(';') ? ';' : ',';
}

export const messageGuillemetOuvert = (ligne: number) =>
  `Guillemet ouvert à la ligne ${ligne} et jamais refermé : le fichier CSV est incomplet. Aucune ligne n'a été importée.`;

export const messageEntetesInconnus = (module: DefinitionModule) =>
  `Aucun en-tête de la première ligne ne correspond à une colonne de ${module.nom}. Aucune ligne n'a été importée.`;

/**
 * The values of a new record for each data line, in file order: mapped cells,
 * then computed fields, then automatic values for what is still empty. Each
 * line's reference is generated one millisecond after the previous one, so a
 * file imported at once does not give every record the same reference.
 * A file cut inside a quoted value, or whose headings name no column of the
 * module, gives no line at all: reading it would write records that say
 * nothing, or merge the lines after the quote into one value.
 */
export async function analyserCsv(
  module: DefinitionModule,
  texte: string,
  maintenant: Date,
  /** Awaited between slices of lines, so that a long file leaves the page drawing. */
  pause: () => Promise<void> = async () => {},
): Promise<AnalyseCsv> {
  const source = texte.startsWith(BOM) ? texte.slice(1) : texte;
  const delimiteur = delimiteurCsv(source);
  const lecture = lireCsv(source, delimiteur);
  if (lecture.guillemetOuvert !== null) return { ok: false, message: messageGuillemetOuvert(lecture.guillemetOuvert) };
  const [entetes, ...donnees] = lecture.lignes;
  if (!entetes || donnees.length === 0) return { ok: false, message: MESSAGE_CSV_VIDE };
  const champs = champsDesEntetes(module, entetes.cellules);
  if (champs.every((champ) => champ === null)) return { ok: false, message: messageEntetesInconnus(module) };
  const lignes: ValeursImportees[] = [];
  for (const [index, { cellules }] of donnees.entries()) {
    if (index > 0 && index % LIGNES_PAR_TRANCHE === 0) await pause();
    lignes.push(valeursDeLigne(module, champs, cellules, new Date(maintenant.getTime() + index), maintenant));
  }
  return { ok: true, lignes };
}

const LIGNES_PAR_TRANCHE = 1000;

function valeursDeLigne(
  module: DefinitionModule,
  champs: readonly (DefinitionChamp | null)[],
  cellules: readonly string[],
  instantReference: Date,
  maintenant: Date,
): ValeursImportees {
  const lues: ValeursImportees = { est_exemple: false };
  champs.forEach((champ, colonne) => {
    if (!champ || colonne >= cellules.length) return;
    const cellule = cellules[colonne];
    lues[champ.cle] = TYPES_NUMERIQUES.has(champ.type) ? nombreCsv(cellule) : retirerNeutralisation(cellule);
  });
  const valeurs = appliquerChampsCalcules(module, lues);
  for (const champ of module.champs) {
    if (!champ.auto || !estVide(valeurs[champ.cle])) continue;
    valeurs[champ.cle] = genererValeurAuto(champ, champ.auto.generateur === 'reference' ? instantReference : maintenant);
  }
  return valeurs;
}

export const MESSAGE_CSV_BINAIRE =
  "Ce fichier n'est pas un fichier CSV : il contient des données binaires. Aucune ligne n'a été importée.";

export type DecodageCsv = { ok: true; texte: string } | { ok: false; message: string };

/**
 * The file's text: UTF-8 when the bytes are valid UTF-8, else Windows-1252,
 * the encoding of older spreadsheet exports in French. A NUL byte never
 * appears in a text export: such a file is a program, an image or an archive.
 */
export function decoderCsv(octets: Uint8Array): DecodageCsv {
  if (octets.includes(0)) return { ok: false, message: MESSAGE_CSV_BINAIRE };
  try {
    return { ok: true, texte: new TextDecoder('utf-8', { fatal: true }).decode(octets) };
  } catch {
    return { ok: true, texte: new TextDecoder('windows-1252').decode(octets) };
  }
}

export function messageImportCsv(nombre: number): string {
  return `${nombre} ligne(s) importée(s) depuis le fichier CSV.`;
}

/** What the module screen's write of all the lines answers: every line stored, or none. */
export type EcritureLot = { ok: true; fiches: readonly FicheModule[] } | { ok: false };

export interface OptionsImportCsv {
  peutEcrire: boolean;
  maintenant: Date;
  /** Writes every line in one operation: all are stored, or none. */
  ecrireLot(lignes: ValeursImportees[]): Promise<EcritureLot>;
  /** The line to show while the work goes on. */
  onProgression?(texte: string): void;
}

export interface ResultatImportCsv {
  message: string;
  /** The stored records, in file order; none when the import failed. */
  fiches: readonly FicheModule[];
}

export const progressionLectureCsv = 'Lecture du fichier CSV…';
export const progressionEcritureCsv = (nombre: number) =>
  `Enregistrement de ${nombre} ligne(s) importée(s)…`;

// One frame for the progress line to be drawn before the next long step.
const laisserDessiner = () => new Promise<void>((ok) => setTimeout(ok, 0));

/** Reads the chosen file and writes one new record per data line, in file order, in one operation. */
export async function importerCsv(
  module: DefinitionModule,
  fichier: Blob,
  options: OptionsImportCsv,
): Promise<ResultatImportCsv> {
  const sansEcriture = (message: string) => ({ message, fiches: [] });
  if (!options.peutEcrire) return sansEcriture(messagesRefus.importCsv);
  try {
    options.onProgression?.(progressionLectureCsv);
    await laisserDessiner();
    const decodage = decoderCsv(new Uint8Array(await fichier.arrayBuffer()));
    if (!decodage.ok) return sansEcriture(decodage.message);
    const analyse = await analyserCsv(module, decodage.texte, options.maintenant, laisserDessiner);
    if (!analyse.ok) return sansEcriture(analyse.message);
    options.onProgression?.(progressionEcritureCsv(analyse.lignes.length));
    const ecriture = await options.ecrireLot(analyse.lignes);
    if (!ecriture.ok) return sansEcriture(MESSAGE_CSV_ILLISIBLE);
    return { message: messageImportCsv(ecriture.fiches.length), fiches: ecriture.fiches };
  } catch {
    return sansEcriture(MESSAGE_CSV_ILLISIBLE);
  }
}
