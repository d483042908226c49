// QR Code (model 2) drawn offline as an SVG image, for invitation links shown
// on the team screen and scanned by a phone. Only what a link needs: the text's
// UTF-8 bytes in byte mode, error-correction level L, versions 1 to 8, always
// mask pattern 0. Pure: the same text always gives the same picture.
//
// A text longer than version 8 holds (192 bytes) is refused with a French
// message instead of being cut: a cut link would send the phone somewhere else.

export const capaciteMaximaleQr = 192;

/** What one version holds at level L. Its blocks all have the same length. */
interface VersionQr {
  readonly numero: number;
  readonly motsDonnees: number;
  readonly blocs: number;
  readonly motsCorrectionParBloc: number;
  readonly centresAlignement: readonly number[];
}

const versionsNiveauL: readonly VersionQr[] = [
  { numero: 1, motsDonnees: 19, blocs: 1, motsCorrectionParBloc: 7, centresAlignement: [] },
  { numero: 2, motsDonnees: 34, blocs: 1, motsCorrectionParBloc: 10, centresAlignement: [6, 18] },
  { numero: 3, motsDonnees: 55, blocs: 1, motsCorrectionParBloc: 15, centresAlignement: [6, 22] },
  { numero: 4, motsDonnees: 80, blocs: 1, motsCorrectionParBloc: 20, centresAlignement: [6, 26] },
  { numero: 5, motsDonnees: 108, blocs: 1, motsCorrectionParBloc: 26, centresAlignement: [6, 30] },
  { numero: 6, motsDonnees: 136, blocs: 2, motsCorrectionParBloc: 18, centresAlignement: [6, 34] },
  { numero: 7, motsDonnees: 156, blocs: 2, motsCorrectionParBloc: 20, centresAlignement: [6, 22, 38] },
  { numero: 8, motsDonnees: 194, blocs: 2, motsCorrectionParBloc: 24, centresAlignement: [6, 24, 42] },
];

// The mode indicator (4 bits) and the byte count (8 bits) take a codeword and a
// half; two codewords are kept for them, which also leaves room for the terminator.
const motsEntete = 2;

// Format word of level L with mask 0, already protected and masked (15 bits).
const formatNiveauLMasque0 = 30660;

// Version words (18 bits), present from version 7 on.
const motsVersion: Readonly<Record<number, number>> = { 7: 31892, 8: 34236 };

const zoneCalme = 4;
const couleurFond = '#FFFFFF';
const couleurModules = '#111318';
const prefixeUrlDonnees = 'data:image/svg+xml;charset=utf-8,';

// ----- The text -----

function octetsUtf8(texte: string): Uint8Array {
  return new TextEncoder().encode(texte);
}

function messageTropLong(nombreOctets: number): string {
  return `Lien trop long pour un QR Code : ${capaciteMaximaleQr} octets au plus, celui-ci en compte ${nombreOctets}.`;
}

/** Whether the text fits in a QR Code of this encoder; if not, the message to show. */
export function verifierTexteQr(texte: string): { ok: true } | { ok: false; message: string } {
  const nombreOctets = octetsUtf8(texte).length;
  return nombreOctets <= capaciteMaximaleQr ? { ok: true } : { ok: false, message: messageTropLong(nombreOctets) };
}

function octetsAdmis(texte: string): Uint8Array {
  const octets = octetsUtf8(texte);
  if (octets.length > capaciteMaximaleQr) throw new Error(messageTropLong(octets.length));
  return octets;
}

function choisirVersion(nombreOctets: number): VersionQr {
  // Always found: the caller has refused anything above version 8's capacity.
  return versionsNiveauL.find((version) => version.motsDonnees >= nombreOctets + motsEntete)!;
}

// ----- Codewords -----

function ajouterBits(bits: number[], valeur: number, nombre: number): void {
  for (let i = nombre - 1; i >= 0; i--) bits.push((valeur >> i) & 1);
}

/** Byte mode header, the bytes, terminator, padding to the version's data codeword count. */
function motsDeDonnees(octets: Uint8Array, version: VersionQr): number[] {
  const bits: number[] = [];
  ajouterBits(bits, 0b0100, 4);
  ajouterBits(bits, octets.length, 8);
  for (const octet of octets) ajouterBits(bits, octet, 8);
  ajouterBits(bits, 0, 4);
  ajouterBits(bits, 0, (8 - (bits.length % 8)) % 8);
  const mots: number[] = [];
  for (let debut = 0; debut < bits.length; debut += 8) {
    mots.push(bits.slice(debut, debut + 8).reduce((mot, bit) => (mot << 1) | bit, 0));
  }
  for (let alterne = 0; mots.length < version.motsDonnees; alterne ^= 1) mots.push(alterne ? 17 : 236);
  return mots;
}

// GF(256) built on x⁸ + x⁴ + x³ + x² + 1: products go through exponent and
// logarithm tables instead of bit-by-bit multiplication.
const polynomeCorps = 285;
const { exposants, logarithmes } = tablesCorps();

function tablesCorps(): { exposants: Uint8Array; logarithmes: Uint8Array } {
  const exposants = new Uint8Array(255);
  const logarithmes = new Uint8Array(256);
  let valeur = 1;
  for (let puissance = 0; puissance < 255; puissance++) {
    exposants[puissance] = valeur;
    logarithmes[valeur] = puissance;
    valeur <<= 1;
    if (valeur & 0x100) valeur ^= polynomeCorps;
  }
  return { exposants, logarithmes };
}

function multiplierCorps(a: number, b: number): number {
  if (a === 0 || b === 0) return 0;
  return exposants[(logarithmes[a] + logarithmes[b]) % 255];
}

/** (x − α⁰)(x − α¹)…(x − α^(degre−1)), coefficients from the highest degree (always 1). */
function polynomeGenerateur(degre: number): number[] {
  let coefficients = [1];
  for (let i = 0; i < degre; i++) {
    const racine = exposants[i];
    // Times (x + αⁱ): subtraction and addition are the same in GF(256).
    coefficients = [...coefficients, 0].map((coefficient, rang) =>
      coefficient ^ (rang > 0 ? multiplierCorps(racine, coefficients[rang - 1]) : 0));
  }
  return coefficients;
}

/** Error-correction codewords of one block: the remainder of data × x^degree by the generator. */
function motsCorrection(donnees: readonly number[], generateur: readonly number[]): number[] {
  const reste = new Array<number>(generateur.length - 1).fill(0);
  for (const mot of donnees) {
    const facteur = mot ^ reste.shift()!;
    reste.push(0);
    for (let rang = 0; rang < reste.length; rang++) reste[rang] ^= multiplierCorps(generateur[rang + 1], facteur);
  }
  return reste;
}

function colonneParColonne(blocs: readonly number[][]): number[] {
  return blocs[0].flatMap((_, rang) => blocs.map((bloc) => bloc[rang]));
}

/** The blocks' data codewords interleaved, then their error-correction codewords the same way. */
function motsDuSymbole(donnees: readonly number[], version: VersionQr): number[] {
  const longueurBloc = donnees.length / version.blocs;
  const blocs = Array.from({ length: version.blocs }, (_, i) => donnees.slice(i * longueurBloc, (i + 1) * longueurBloc));
  const generateur = polynomeGenerateur(version.motsCorrectionParBloc);
  return [...colonneParColonne(blocs), ...colonneParColonne(blocs.map((bloc) => motsCorrection(bloc, generateur)))];
}

// ----- The matrix -----

/** Modules (true = dark) and which of them belong to a pattern rather than to the data. */
interface Matrice {
  readonly cote: number;
  readonly sombre: boolean[][];
  readonly motif: boolean[][];
}

function nouvelleMatrice(cote: number): Matrice {
  const grille = () => Array.from({ length: cote }, () => new Array<boolean>(cote).fill(false));
  return { cote, sombre: grille(), motif: grille() };
}

function poserMotif(matrice: Matrice, ligne: number, colonne: number, sombre: boolean): void {
  matrice.sombre[ligne][colonne] = sombre;
  matrice.motif[ligne][colonne] = true;
}

/** A 7 × 7 finder pattern whose top-left corner is given, with its light separator around. */
function poserRepere(matrice: Matrice, haut: number, gauche: number): void {
  for (let dl = -1; dl <= 7; dl++) {
    for (let dc = -1; dc <= 7; dc++) {
      const ligne = haut + dl;
      const colonne = gauche + dc;
      if (ligne < 0 || colonne < 0 || ligne >= matrice.cote || colonne >= matrice.cote) continue;
      // Rings around the centre: 0 and 1 dark, 2 light, 3 dark, 4 is the separator.
      const anneau = Math.max(Math.abs(dl - 3), Math.abs(dc - 3));
      poserMotif(matrice, ligne, colonne, anneau !== 2 && anneau !== 4);
    }
  }
}

function poserSynchronisation(matrice: Matrice): void {
  for (let i = 8; i < matrice.cote - 8; i++) {
    poserMotif(matrice, 6, i, i % 2 === 0);
    poserMotif(matrice, i, 6, i % 2 === 0);
  }
}

function poserAlignements(matrice: Matrice, centres: readonly number[]): void {
  const dernier = centres[centres.length - 1];
  for (const ligne of centres) {
    for (const colonne of centres) {
      const surUnRepere = (ligne === 6 && (colonne === 6 || colonne === dernier)) || (ligne === dernier && colonne === 6);
      if (surUnRepere) continue;
      for (let dl = -2; dl <= 2; dl++) {
        for (let dc = -2; dc <= 2; dc++) {
          poserMotif(matrice, ligne + dl, colonne + dc, Math.max(Math.abs(dl), Math.abs(dc)) !== 1);
        }
      }
    }
  }
}

/** The two places of format bit i (0 = least significant): around the top-left finder, then along the other two. */
function placesFormat(cote: number, i: number): [number, number][] {
  const hautGauche: [number, number] = i < 6 ? [i, 8] : i < 8 ? [i + 1, 8] : i === 8 ? [8, 7] : [8, 14 - i];
  const autres: [number, number] = i < 8 ? [8, cote - 1 - i] : [cote - 15 + i, 8];
  return [hautGauche, autres];
}

function poserFormat(matrice: Matrice, mot: number): void {
  for (let i = 0; i < 15; i++) {
    for (const [ligne, colonne] of placesFormat(matrice.cote, i)) poserMotif(matrice, ligne, colonne, ((mot >> i) & 1) === 1);
  }
}

function poserVersion(matrice: Matrice, mot: number): void {
  for (let i = 0; i < 18; i++) {
    const sombre = ((mot >> i) & 1) === 1;
    const a = Math.floor(i / 3);
    const b = matrice.cote - 11 + (i % 3);
    poserMotif(matrice, a, b, sombre);
    poserMotif(matrice, b, a, sombre);
  }
}

function poserMotifs(matrice: Matrice, version: VersionQr): void {
  const cote = matrice.cote;
  poserRepere(matrice, 0, 0);
  poserRepere(matrice, 0, cote - 7);
  poserRepere(matrice, cote - 7, 0);
  poserSynchronisation(matrice);
  poserAlignements(matrice, version.centresAlignement);
  // The format areas are kept from the data now and written once the mask is applied.
  poserFormat(matrice, 0);
  poserMotif(matrice, cote - 8, 8, true);
  const motVersion = motsVersion[version.numero];
  if (motVersion !== undefined) poserVersion(matrice, motVersion);
}

/**
 * Codeword bits, most significant first, in two-column strips from the right
 * edge, up then down in turn; pattern modules are stepped over and positions
 * left after the last bit stay light.
 */
function placerMots(matrice: Matrice, mots: readonly number[]): void {
  const cote = matrice.cote;
  const totalBits = mots.length * 8;
  let rangBit = 0;
  let versLeHaut = true;
  for (let droite = cote - 1; droite > 0; droite -= 2) {
    // Column 6 is the vertical timing pattern: strips left of it start one column further left.
    if (droite === 6) droite = 5;
    for (let pas = 0; pas < cote; pas++) {
      const ligne = versLeHaut ? cote - 1 - pas : pas;
      for (const colonne of [droite, droite - 1]) {
        if (matrice.motif[ligne][colonne]) continue;
        matrice.sombre[ligne][colonne] = rangBit < totalBits && ((mots[rangBit >> 3] >> (7 - (rangBit & 7))) & 1) === 1;
        rangBit++;
      }
    }
    versLeHaut = !versLeHaut;
  }
}

/** Mask pattern 0: data modules whose row + column is even are inverted. */
function appliquerMasque0(matrice: Matrice): void {
  matrice.sombre.forEach((rangee, ligne) => rangee.forEach((sombre, colonne) => {
    if (!matrice.motif[ligne][colonne] && (ligne + colonne) % 2 === 0) rangee[colonne] = !sombre;
  }));
}

/** The modules of the text's QR Code (true = dark), row by row, without the quiet zone. */
export function matriceQr(texte: string): boolean[][] {
  const octets = octetsAdmis(texte);
  const version = choisirVersion(octets.length);
  const matrice = nouvelleMatrice(17 + 4 * version.numero);
  poserMotifs(matrice, version);
  placerMots(matrice, motsDuSymbole(motsDeDonnees(octets, version), version));
  appliquerMasque0(matrice);
  poserFormat(matrice, formatNiveauLMasque0);
  return matrice.sombre;
}

// ----- The picture -----

function dessinerSvg(modules: readonly boolean[][], taille: number): string {
  const cote = modules.length + 2 * zoneCalme;
  let trace = '';
  modules.forEach((rangee, ligne) => rangee.forEach((sombre, colonne) => {
    if (sombre) trace += `M${colonne + zoneCalme},${ligne + zoneCalme}h1v1h-1z`;
  }));
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${cote} ${cote}" width="${taille}" height="${taille}">`
    + `<rect width="100%" height="100%" fill="${couleurFond}"/>`
    + `<path d="${trace}" fill="${couleurModules}"/></svg>`;
}

/** The text's QR Code as an SVG data URL of `taille` × `taille` pixels, with a 4-module quiet zone. */
export function fabriquerImageQr(texte: string, taille = 220): string {
  return prefixeUrlDonnees + encodeURIComponent(dessinerSvg(matriceQr(texte), taille));
}
