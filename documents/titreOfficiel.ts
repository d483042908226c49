// The training certificate and the end-of-training diploma: the only documents
// with a layout of their own, issued in the publisher's name with its identity
// (logo, signatory, signature and stamp), not the organisation's. Three
// renderings of one description: the PDF page, the print variant and what
// the A4 viewer draws.

import { echapperHtml } from './impression';
import { estImageAcceptee, ligneFaitA, PALETTE, type OrientationPage, type StructureDocument } from './modele';
import { bande, type DefinitionPdf, type NoeudPdf } from './miseEnPage';

export type SorteTitre = 'certificat' | 'diplome';

/** The publisher as its titles present it; the images are PNG data URLs, left out when absent. */
export interface EmetteurTitre {
  nom: string;
  slogan: string;
  contactSupport: string;
  signataireNom: string;
  signataireTitre: string;
  villeSignature: string;
  logo?: string;
  signature?: string;
  cachet?: string;
}

export interface EntreeTitreOfficiel {
  sorte: SorteTitre;
  apprenant: string;
  /** A certificate's module name and mark. */
  module?: string;
  note?: number;
  reference: string;
  /** JJ/MM/AAAA */
  dateReussite: string;
  /** JJ/MM/AAAA */
  dateDelivrance: string;
  orientation?: OrientationPage;
  /** "ZUMREL Minaret Pro" */
  application: string;
  version: string;
  emetteur: EmetteurTitre;
}

/** The training's pass mark, out of 20. */
export const noteDeReussite = 14;

export const titreDocumentOfficiel = (sorte: SorteTitre, emetteur: string): string =>
  sorte === 'diplome' ? `DIPLÔME OFFICIEL ${emetteur} DE FIN DE FORMATION` : 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE';

/** The PDF's body text. */
export function corpsTitreOfficiel(e: EntreeTitreOfficiel): string {
  const emetteur = e.emetteur.nom;
  return e.sorte === 'diplome'
    ? `${emetteur} certifie que ${e.apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${e.application} (v${e.version}).`
    : `${emetteur} certifie que ${e.apprenant} a réussi avec succès le module « ${e.module ?? ''} » de la formation officielle à l'utilisation de ${e.application}, avec la note vérifiée de ${e.note ?? 0}/20 (seuil requis : ${noteDeReussite}/20).`;
}

/** The viewer's shorter body text. */
export function corpsApercuTitreOfficiel(e: EntreeTitreOfficiel): string {
  const emetteur = e.emetteur.nom;
  return e.sorte === 'diplome'
    ? `${emetteur} certifie que ${e.apprenant} a réussi l'intégralité des 5 modules de formation officielle à l'utilisation de ${e.application}.`
    : `${emetteur} certifie que ${e.apprenant} a réussi le module « ${e.module ?? ''} » de ${e.application} avec la note vérifiée de ${e.note ?? 0}/20.`;
}

// The print variant's: a certificate's ends with the mark, without the pass mark.
function corpsImpressionTitreOfficiel(e: EntreeTitreOfficiel): string {
  return e.sorte === 'diplome'
    ? corpsTitreOfficiel(e)
    : `${e.emetteur.nom} certifie que ${e.apprenant} a réussi avec succès le module « ${e.module ?? ''} » de la formation officielle à l'utilisation de ${e.application}, avec la note vérifiée de ${e.note ?? 0}/20.`;
}

/** "Certificat-ZUMREL-<reference>.pdf", "Diplome-ZUMREL-<reference>.pdf". */
export const nomFichierTitreOfficiel = (sorte: SorteTitre, emetteur: string, reference: string): string =>
  `${sorte === 'diplome' ? 'Diplome' : 'Certificat'}-${emetteur}-${reference}.pdf`;

const ligneWhatsApp = (contact: string): string => `WhatsApp officiel : ${contact}`;
const lignePied = (em: EmetteurTitre): string => `${em.nom} — ${em.slogan} · ${em.contactSupport}`;
// An image from elsewhere than the application's own files is never drawn.
const image = (valeur: string | undefined): string | undefined => (estImageAcceptee(valeur) ? valeur : undefined);

// ---- The PDF page --------------------------------------------------------------------------

export const LARGEUR_CONTENU_TITRE: Readonly<Record<OrientationPage, number>> = { portrait: 523, landscape: 770 };

function enteteTitre(e: EntreeTitreOfficiel): NoeudPdf {
  const em = e.emetteur;
  const logo = image(em.logo);
  return {
    columns: [
      {
        width: '*',
        stack: [
          { text: em.nom, fontSize: 16, bold: true, color: PALETTE.bleu },
          { text: em.slogan, fontSize: 8.5, italics: true, color: PALETTE.libelle },
          { text: ligneWhatsApp(em.contactSupport), fontSize: 8.5, color: PALETTE.mentions, margin: [0, 3, 0, 0] },
        ],
      },
      logo ? { width: 130, image: logo, fit: [120, 60], alignment: 'center' } : { width: 130, text: '' },
      {
        width: '*',
        alignment: 'right',
        stack: [
          { text: `Réf. : ${e.reference}`, fontSize: 9, bold: true },
          { text: `Réussite : ${e.dateReussite}`, fontSize: 8.5, color: PALETTE.mentions },
          { text: `Délivré le : ${e.dateDelivrance}`, fontSize: 8.5, color: PALETTE.mentions },
        ],
      },
    ],
    margin: [0, 0, 0, 12],
  };
}

function doubleFilet(largeur: number): NoeudPdf {
  return {
    canvas: [
      { type: 'line', x1: 0, y1: 0, x2: largeur, y2: 0, lineWidth: 1.8, lineColor: PALETTE.bleu },
      { type: 'line', x1: 0, y1: 3, x2: largeur, y2: 3, lineWidth: 0.9, lineColor: PALETTE.or },
    ],
    margin: [0, 0, 0, 20],
  };
}

function tableauTitre(e: EntreeTitreOfficiel): NoeudPdf {
  const logiciel = `${e.application} (v${e.version})`;
  const parcours = e.sorte === 'diplome'
    ? ['Parcours validé', 'Intégralité des 5 modules métier']
    : ['Module validé', `${e.module ?? ''} — Note ${e.note ?? 0}/20`];
  const lignes = [
    ['Application métier', logiciel],
    parcours,
    ['Date de réussite / Date de délivrance', `${e.dateReussite} / ${e.dateDelivrance}`],
  ];
  return {
    table: {
      widths: ['*', '*'],
      body: lignes.map(([gauche, droite]) => [
        { text: gauche, bold: true, fillColor: PALETTE.fondCadre },
        { text: droite },
      ]),
    },
    layout: {
      hLineWidth: () => 0.75,
      vLineWidth: () => 0.75,
      hLineColor: () => PALETTE.lignesInterieures,
      vLineColor: () => PALETTE.lignesInterieures,
      paddingLeft: () => 8,
      paddingRight: () => 8,
      paddingTop: () => 6,
      paddingBottom: () => 6,
    },
    margin: [20, 0, 20, 20],
  };
}

function blocSignatureTitre(e: EntreeTitreOfficiel): NoeudPdf {
  const em = e.emetteur;
  const signature = image(em.signature);
  const cachet = image(em.cachet);
  const images: NoeudPdf[] = [];
  if (signature) images.push({ width: 118, image: signature, fit: [118, 76] });
  if (cachet) images.push({ width: 94, image: cachet, fit: [94, 94] });
  return {
    columns: [
      { width: '*', text: '' },
      {
        width: 270,
        unbreakable: true,
        stack: [
          { text: ligneFaitA(em.villeSignature, e.dateDelivrance), fontSize: 9, color: PALETTE.libelle, alignment: 'center' },
          { text: `POUR ${em.nom.toLocaleUpperCase('fr')}`, fontSize: 8.5, bold: true, color: PALETTE.bleu, alignment: 'center' },
          { text: em.signataireTitre, fontSize: 12, bold: true, alignment: 'center', margin: [0, 2, 0, 4] },
          // The images side by side, 10 pt apart, centred in the column.
          { columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }], columnGap: 10 },
          { canvas: [{ type: 'line', x1: 20, y1: 4, x2: 250, y2: 4, lineWidth: 1.2, lineColor: PALETTE.or }], margin: [0, 0, 0, 4] },
          { text: em.signataireNom, fontSize: 11.5, bold: true, color: PALETTE.bleu, alignment: 'center' },
        ],
      },
    ],
  };
}

/** The PDF page description of a certificate or of the diploma. */
export function construireTitreOfficiel(e: EntreeTitreOfficiel): DefinitionPdf {
  const orientation = e.orientation ?? 'portrait';
  const largeur = LARGEUR_CONTENU_TITRE[orientation];
  const texteTitre = titreDocumentOfficiel(e.sorte, e.emetteur.nom);
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [36, 32, 36, 40],
    defaultStyle: { font: 'Roboto', fontSize: 10, color: PALETTE.texte },
    styles: { titre: { fontSize: 17, bold: true, color: PALETTE.bleu } },
    content: [
      bande(largeur, 8, 14),
      enteteTitre(e),
      doubleFilet(largeur),
      { text: texteTitre, style: 'titre', alignment: 'center', margin: [0, 0, 0, 10] },
      { text: 'Décerné à', fontSize: 11, color: PALETTE.pied, alignment: 'center', margin: [0, 0, 0, 4] },
      { text: e.apprenant, fontSize: 20, bold: true, alignment: 'center', margin: [0, 0, 0, 14] },
      { text: corpsTitreOfficiel(e), fontSize: 11.5, lineHeight: 1.5, alignment: 'center', margin: [20, 0, 20, 18] },
      tableauTitre(e),
      blocSignatureTitre(e),
    ],
    footer: (page, total) => ({
      columns: [
        { text: lignePied(e.emetteur) },
        { text: `Réf. ${e.reference} · Page ${page} sur ${total}`, alignment: 'right' },
      ],
      fontSize: 7.5,
      color: PALETTE.pied,
      margin: [36, 8, 36, 14],
    }),
  };
}

// ---- The print variant ---------------------------------------------------------------------

/** The certificate or diploma as one HTML page for the printer. */
export function construireImpressionTitreOfficiel(e: EntreeTitreOfficiel): string {
  const orientation = e.orientation === 'landscape' ? 'landscape' : 'portrait';
  const em = e.emetteur;
  const p = PALETTE;
  const img = (valeur: string | undefined, classe: string) => {
    const source = image(valeur);
    return source ? `<img class="${classe}" src="${echapperHtml(source)}" alt="">` : '';
  };
  return `<!DOCTYPE html>
<html lang="fr"><head><meta charset="utf-8"><title>${echapperHtml(titreDocumentOfficiel(e.sorte, em.nom))}</title>
<style>
@page { size: A4 ${orientation}; margin: 12mm; }
* { box-sizing: border-box; }
html, body { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0; background: #FFFFFF; color: ${p.texte}; font-family: "Inter", Arial, sans-serif; text-align: center; }
.bande { height: 6px; margin-bottom: 12px; background: linear-gradient(to right, ${p.bleu} 0%, ${p.bleu} 74%, ${p.or} 74%, ${p.or} 100%); }
.entete { display: grid; grid-template-columns: 1fr auto 1fr; gap: 14px; align-items: center; padding-bottom: 10px; border-bottom: 2px solid ${p.bleu}; margin-bottom: 22px; text-align: left; }
.emetteur { font-weight: 800; color: ${p.bleu}; font-size: 16px; }
.slogan { font-size: 11px; font-style: italic; color: ${p.libelle}; }
.contact { font-size: 11px; color: ${p.mentions}; margin-top: 3px; }
.logo { max-height: 60px; max-width: 120px; object-fit: contain; display: block; }
.droite { text-align: right; font-size: 11px; color: ${p.mentions}; }
.droite .reference { font-weight: 700; color: ${p.texte}; }
h1 { font-size: 18px; color: ${p.bleu}; margin: 8px 0 14px; }
.apprenant { font-size: 20px; font-weight: 800; margin-bottom: 12px; }
.corps { font-size: 13px; line-height: 1.5; max-width: 620px; margin: 0 auto 26px; }
.signature { width: 300px; margin: 0 0 0 auto; border: 1px solid ${p.bordureCadre}; border-radius: 8px; padding: 10px; break-inside: avoid; page-break-inside: avoid; }
.signature .fait { font-size: 11px; color: ${p.libelle}; }
.signature .pour { font-size: 11px; font-weight: 700; color: ${p.bleu}; }
.signature .titre { font-size: 14px; font-weight: 700; }
.signature .images { display: flex; justify-content: center; align-items: center; gap: 10px; margin: 6px 0; }
.signature .image-signature { height: 68px; object-fit: contain; }
.signature .image-cachet { height: 82px; object-fit: contain; }
.signature .filet { height: 1.2pt; background: ${p.or}; margin: 4px 20px; }
.signature .nom { font-size: 14px; font-weight: 700; color: ${p.bleu}; }
</style></head>
<body>
<div class="bande"></div>
<div class="entete">
  <div><div class="emetteur">${echapperHtml(em.nom)}</div><div class="slogan">${echapperHtml(em.slogan)}</div><div class="contact">${echapperHtml(ligneWhatsApp(em.contactSupport))}</div></div>
  <div>${img(em.logo, 'logo')}</div>
  <div class="droite"><div class="reference">${echapperHtml(`Réf. : ${e.reference}`)}</div><div>${echapperHtml(`Réussite : ${e.dateReussite}`)}</div><div>${echapperHtml(`Délivré le : ${e.dateDelivrance}`)}</div></div>
</div>
<h1>${echapperHtml(titreDocumentOfficiel(e.sorte, em.nom))}</h1>
<div class="apprenant">${echapperHtml(e.apprenant)}</div>
<p class="corps">${echapperHtml(corpsImpressionTitreOfficiel(e))}</p>
<div class="signature">
  <div class="fait">${echapperHtml(ligneFaitA(em.villeSignature, e.dateDelivrance))}</div>
  <div class="pour">${echapperHtml(`POUR ${em.nom.toLocaleUpperCase('fr')}`)}</div>
  <div class="titre">${echapperHtml(em.signataireTitre)}</div>
  <div class="images">${img(em.signature, 'image-signature')}${img(em.cachet, 'image-cachet')}</div>
  <div class="filet"></div>
  <div class="nom">${echapperHtml(em.signataireNom)}</div>
</div>
</body></html>`;
}

// ---- What the viewer draws -----------------------------------------------------------------

/** The publisher as the viewer's sheet shows it: name, slogan and contact on the left, its images. */
export function structureEmetteur(em: EmetteurTitre): StructureDocument {
  return {
    nomOrganisme: em.nom,
    niveaux: [em.slogan, ligneWhatsApp(em.contactSupport)],
    mentionsDroite: '',
    villeSignature: em.villeSignature,
    signataireTitre: em.signataireTitre,
    signataireNom: em.signataireNom,
    signataireFonction: '',
    afficherLogo: !!image(em.logo),
    logoDataUrl: image(em.logo) ?? '',
    apposerSignature: !!image(em.signature),
    signatureDataUrl: image(em.signature) ?? '',
    apposerCachet: !!image(em.cachet),
    cachetDataUrl: image(em.cachet) ?? '',
  };
}
