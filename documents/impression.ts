// The print variant: the same document as one HTML page with paged-media CSS,
// which the web view's print dialog prints. The description may carry anything
// a restored backup brought, so every value is escaped for where it goes: texts
// and attributes through echapperHtml, images only when accepted, and the
// words that reach CSS (orientation, alignments, densities, frame styles) only
// from their known lists, else their defaults.

import {
  fonctionSignataire,
  geometrie,
  identiteSignataire,
  imagesImprimees,
  ligneFaitA,
  PALETTE,
  TEXTE_SOMME_EN_LETTRES,
  texteChaine,
  texteDatation,
  type AlignementCelluleDocument,
  type DensiteTableau,
  type EncadreSection,
  type OptionsDocument,
  type OrientationPage,
  type PaireFiche,
  type SectionDocument,
} from './modele';
import { estDensite, estHorizontal, estVertical } from '../ui/registres/tableau';

export function echapperHtml(texte: string | null | undefined): string {
  if (texte === null || texte === undefined) return '';
  return String(texte).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const REMPLISSAGE_IMPRESSION: Readonly<Record<DensiteTableau, string>> = {
  compact: '6px 9px',
  normal: '10px 12px',
  confort: '14px 16px',
};

function styleFeuille(orientation: OrientationPage): string {
  const g = geometrie(orientation);
  const colonnes = orientation === 'landscape' ? 3 : 2;
  const p = PALETTE;
  return `
@page { size: A4 ${orientation}; margin: ${g.margeCssMm}mm; }
* { box-sizing: border-box; }
html, body { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0; background: #FFFFFF; color: ${p.texte}; font-family: "Inter", Arial, sans-serif; font-variant-ligatures: none; }
.bande { height: 5px; margin-bottom: 10px; background: linear-gradient(to right, ${p.bleu} 0%, ${p.bleu} 74%, ${p.or} 74%, ${p.or} 100%); }
.entete { display: grid; grid-template-columns: 1fr auto 1fr; gap: 14px; align-items: center; padding-bottom: 12px; border-bottom: 2px solid ${p.bleu}; margin-bottom: 16px; }
.organisme { font-weight: 800; color: ${p.bleu}; font-size: 15px; }
.logo { max-height: 54px; max-width: 110px; object-fit: contain; display: block; }
.mentions { font-size: 11.5px; color: ${p.mentions}; text-align: right; white-space: pre-line; }
h1.titre { text-align: center; font-size: 16px; text-transform: uppercase; color: ${p.bleu}; margin: 0 0 12px; }
.boites { display: grid; grid-template-columns: repeat(${colonnes}, 1fr); gap: 8px 10px; margin-bottom: 12px; }
.boite { border: 0.75pt solid ${p.bordureCadre}; border-radius: 5px; padding: 6px 9px; background: ${p.fondCadre}; break-inside: avoid; page-break-inside: avoid; }
.boite.montant { background: ${p.fondMontant}; }
.boite.pleine { grid-column: 1 / -1; }
.boite .libelle { font-size: 9.5px; font-weight: 700; color: ${p.libelle}; text-transform: uppercase; }
.boite .valeur { font-size: 12px; font-weight: 600; color: ${p.texte}; }
.boite.montant:not(.pleine) .valeur { font-weight: 800; color: ${p.bleu}; text-align: right; }
table.liste { width: 100%; border-collapse: collapse; border: 1pt solid ${p.bordureExterieure}; font-size: ${orientation === 'landscape' ? 11 : 12}px; margin-bottom: 12px; }
table.liste thead { display: table-header-group; }
table.liste tr { break-inside: avoid; page-break-inside: avoid; }
table.liste th { background: ${p.bleu}; color: ${p.blanc}; border: 0.75pt solid ${p.bordureEnteteImpression}; }
table.liste td { border: 0.75pt solid ${p.lignesInterieures}; }
table.liste th, table.liste td { overflow-wrap: anywhere; word-break: break-word; }
table.liste tbody tr.paire td { background: ${p.fondCadre}; }
table.liste tr.totaux td { background: ${p.fondTotaux}; font-weight: 700; }
.section { margin-bottom: 10px; break-inside: avoid; page-break-inside: avoid; }
.section.simple, .section.juridique { border: 0.75pt solid ${p.bordureCadre}; border-radius: 6px; padding: 8px 10px; background: ${p.fondCadre}; }
.section.juridique { border-color: ${p.or}; background: ${p.fondJuridique}; }
.section h2 { font-size: 12.5px; color: ${p.bleu}; margin: 0 0 4px; }
.section p, .section li { font-size: 11.5px; line-height: 1.45; margin: 0 0 4px; }
.section ul { margin: 2px 0 4px; }
.somme { border: 0.75pt solid ${p.bleu}; border-radius: 5px; padding: 8px 10px; background: ${p.fondMontant}; font-size: 11.5px; margin: 6px 0; }
.signature { width: 270px; margin: 20px 0 0 auto; text-align: center; font-size: 12px; break-inside: avoid; page-break-inside: avoid; }
.signature .fonction { font-weight: 700; }
.signature .images { display: flex; justify-content: center; align-items: center; gap: 12px; margin: 8px 0; }
.signature .image-signature { max-height: 66px; max-width: 130px; object-fit: contain; }
.signature .image-cachet { max-height: 76px; max-width: 76px; object-fit: contain; }
.signature .importee { font-size: 10px; font-style: italic; color: ${p.bordureExterieure}; }
.signature .manuscrite { font-size: 11px; color: ${p.bordureExterieure}; margin: 26px 0 34px; }
.signature .signataire { font-weight: 800; color: ${p.bleu}; margin-top: 6px; }
.cloture { margin-top: 18px; border-top: 1px solid ${p.bordureCadre}; padding-top: 8px; display: flex; justify-content: space-between; font-size: 10.5px; color: ${p.pied}; }
`;
}

// The page loads nothing and runs nothing: its images are inline data URLs.
const POLITIQUE_CONTENU = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

const ENCADRES: readonly EncadreSection[] = ['simple', 'juridique'];
const estEncadre = (v: unknown): v is EncadreSection => ENCADRES.includes(v as EncadreSection);

function styleCellule(a: AlignementCelluleDocument | undefined, colonne: unknown, densite: DensiteTableau): string {
  const h = [a?.h, colonne].find(estHorizontal) ?? 'left';
  const v = estVertical(a?.v) ? a.v : 'middle';
  const pad = REMPLISSAGE_IMPRESSION[estDensite(a?.pad) ? a.pad : densite];
  return `text-align: ${h}; vertical-align: ${v}; padding: ${pad};`;
}

function enTete(o: OptionsDocument): string {
  const s = o.structure;
  const logo = imagesImprimees(s).logo;
  const droite = [s.mentionsDroite ?? '', o.reference ? `Réf. : ${o.reference}` : '', `Date : ${o.dateDocument}`]
    .filter((t) => t.trim())
    .map(echapperHtml)
    .join('\n');
  return `<header class="entete">
<div class="organisme">${echapperHtml(s.nomOrganisme)}</div>
<div class="centre">${logo ? `<img class="logo" src="${echapperHtml(logo)}" alt="">` : ''}</div>
<div class="mentions">${droite}</div>
</header>`;
}

function boite(p: PaireFiche): string {
  const classes = ['boite', p.estMontant ? 'montant' : '', p.pleineLargeur ? 'pleine' : ''].filter(Boolean).join(' ');
  return `<div class="${classes}"><div class="libelle">${echapperHtml(p.libelle)}</div><div class="valeur">${echapperHtml(p.valeur)}</div></div>`;
}

function tableau(o: OptionsDocument): string {
  const densite = estDensite(o.densiteTableau) ? o.densiteTableau : 'normal';
  const al = o.alignements ?? [];
  const tete = o.entetes
    .map((t, c) => `<th style="${styleCellule(o.alignementsEntetes?.[c], al[c], densite)}">${echapperHtml(t)}</th>`)
    .join('');
  const corps = o.lignes
    .map((ligne, r) => {
      const cellules = o.entetes
        .map((_, c) => `<td style="${styleCellule(o.alignementsCellules?.[r]?.[c], al[c], densite)}">${echapperHtml(ligne[c])}</td>`)
        .join('');
      return `<tr${r % 2 === 1 ? ' class="paire"' : ''}>${cellules}</tr>`;
    })
    .join('\n');
  const totaux = o.ligneTotaux
    ? `\n<tr class="totaux">${o.entetes
        .map((_, c) => `<td style="${styleCellule(undefined, al[c], densite)}">${echapperHtml(o.ligneTotaux?.[c])}</td>`)
        .join('')}</tr>`
    : '';
  return `<table class="liste"><thead><tr>${tete}</tr></thead><tbody>\n${corps}${totaux}\n</tbody></table>`;
}

function section(s: SectionDocument): string {
  const points = s.points && s.points.length > 0 ? `<ul>${s.points.map((p) => `<li>${echapperHtml(p)}</li>`).join('')}</ul>` : '';
  return `<section class="section${estEncadre(s.encadre) ? ` ${s.encadre}` : ''}"><h2>${echapperHtml(s.titre)}</h2>${s.paragraphes
    .map((p) => `<p>${echapperHtml(p)}</p>`)
    .join('')}${points}</section>`;
}

function signature(o: OptionsDocument): string {
  const s = o.structure;
  const { signature: sig, cachet } = imagesImprimees(s);
  const zone =
    sig || cachet
      ? `<div class="images">${sig ? `<img class="image-signature" src="${echapperHtml(sig)}" alt="">` : ''}${
          cachet ? `<img class="image-cachet" src="${echapperHtml(cachet)}" alt="">` : ''
        }</div><div class="importee">Signature importée</div>`
      : '<div class="manuscrite">Signature et cachet</div>';
  const identite = identiteSignataire(s);
  return `<div class="signature">
<div>${echapperHtml(ligneFaitA(s.villeSignature, o.dateDocument))}</div>
<div class="fonction">${echapperHtml(fonctionSignataire(s.signataireFonction))}</div>
${zone}${identite ? `\n<div class="signataire">${echapperHtml(identite)}</div>` : ''}
</div>`;
}

export function construireVarianteImpression(options: OptionsDocument): string {
  const orientation: OrientationPage = options.orientation === 'landscape' ? 'landscape' : 'portrait';
  const blocs: string[] = ['<div class="bande"></div>', enTete(options)];
  blocs.push(`<h1 class="titre">${echapperHtml(options.titre)}</h1>`);
  if (options.pairesFiche && options.pairesFiche.length > 0) {
    blocs.push(`<div class="boites">${options.pairesFiche.map(boite).join('\n')}</div>`);
  }
  if (options.entetes.length > 0) blocs.push(tableau(options));
  for (const s of options.sections ?? []) blocs.push(section(s));
  if (options.mentionSommeEnLettres && options.mentionSommeEnLettres.trim()) {
    blocs.push(`<div class="somme"><strong>${echapperHtml(TEXTE_SOMME_EN_LETTRES)}</strong> ${echapperHtml(options.mentionSommeEnLettres)}.</div>`);
  }
  if (options.signable) blocs.push(signature(options));
  // Printed once after the content: the print dialog cannot number pages from here.
  const cloture = [texteChaine(options.empreinteJournal), texteDatation(orientation, 1, 1)];
  blocs.push(`<footer class="cloture">${cloture.map((t) => `<span>${echapperHtml(t)}</span>`).join('')}</footer>`);
  return `<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="${POLITIQUE_CONTENU}">
<title>${echapperHtml(options.titre)}</title>
<style>${styleFeuille(orientation)}</style>
</head>
<body>
${blocs.join('\n')}
</body>
</html>
`;
}
