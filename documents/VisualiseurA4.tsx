// The A4 viewer: a full-window dialog that draws the document itself on a
// true-proportion sheet (no PDF is rendered to open it), with orientation,
// zoom, fit, preview pages and the caller's print, save, open and share
// operations. Escape and the application's "Retour" close its menu first,
// then the viewer.
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Ref } from 'preact';
import { messageErreur } from '../ui/hote/hote';
import { partagerFichier } from '../ui/hote/fichiers';
import { Icone } from '../ui/coquille/Icone';
import { intercepterRetour } from '../ui/coquille/interceptionRetour';
import { REMPLISSAGE_DENSITE, styleAlignement, type AlignementHorizontal } from '../ui/registres/tableau';
import { aujourdhui } from '../core/dates';
import {
  alignementTotal, hauteurContenuFeuille, nomFichierPartage, pagesApercu, sousTitreApercu, STATUT_PARTAGE_IMPOSSIBLE,
  STATUT_PREPARATION_PARTAGE, statutEnregistrement, statutImpression, tailleFeuille, texteEcriturePdf, texteFormatEntete,
  texteIndicateurPage, texteZoom, zoomAjuste, zoomMoins, zoomPlus, type ModeAjustement, type PageApercu,
} from './apercu';
import { majuscules, rangeesBoites } from './miseEnPage';
import {
  fonctionSignataire, identiteSignataire, imagesImprimees, ligneFaitA, PALETTE, TEXTE_SOMME_EN_LETTRES, texteChaine, texteDatation,
  type AlignementCelluleDocument, type OptionsDocument, type OrientationPage, type PaireFiche, type SectionDocument,
} from './modele';
import type { Orientation, TypeDocumentImprime } from './orientation';
import { garderEcrivainPret, suivreEcriturePdf, type EtatPdf } from './rendu';
import { SelecteurOrientation } from './SelecteurOrientation';
import './visualiseur.css';

/** What a training certificate or diploma adds to its sheet. */
export interface TitreOfficielApercu {
  apprenant: string;
  corpsTexte: string;
  /** JJ/MM/AAAA */
  dateReussite: string;
}

type OperationAppelant = () => Promise<unknown> | void;

export interface ProprietesVisualiseurA4 extends Omit<OptionsDocument, 'signable' | 'dateDocument'> {
  /** JJ/MM/AAAA; today when absent. */
  dateDocument?: string;
  /** True unless the caller says otherwise. */
  signable?: boolean;
  /** Which remembered orientation a switch updates (the caller's business). */
  typeDocument: TypeDocumentImprime;
  modeOfficielZumrel?: TitreOfficielApercu;
  /** Used by "Partager" when the caller has no share of its own. */
  genererPdfBase64?: () => Promise<{ ok: boolean; base64: string }>;
  /** Name of the copy "Partager" saves. */
  nomFichierPdf?: string;
  onChangerOrientation(o: Orientation): void;
  onImprimer: OperationAppelant;
  onTelechargerPdf: OperationAppelant;
  onOuvrirExterne?: OperationAppelant;
  onPartager?: OperationAppelant;
  onFermer(): void;
  /** The caller's message after an operation. */
  statutOperation?: string;
}

export const TEXTES_VISUALISEUR = {
  retour: 'Retour',
  fermer: 'Fermer',
  zoomMoins: '−',
  zoomPlus: '+',
  largeur: 'Largeur',
  page: 'Page',
  pleinEcran: 'Plein écran',
  reduire: 'Réduire',
  imprimer: 'Imprimer',
  enregistrer: 'Enregistrer PDF',
  partager: 'Partager',
  plusActions: '⋯',
  ouvrirExterne: 'Ouvrir dans lecteur externe',
  precedente: 'Préc.',
  suivante: 'Suiv.',
  decerneA: 'Décerné à',
  signatureImportee: 'Signature importée',
  signatureManuscrite: 'Signature et cachet',
} as const;

// The palette as custom properties of the sheet, so that its style sheet
// uses the very colours of the PDF: --apercu-bleu, --apercu-fond-montant…
const VARIABLES_PALETTE: Record<string, string> = Object.fromEntries(
  Object.entries(PALETTE).map(([nom, couleur]) => [`--apercu-${nom.replace(/[A-Z]/g, (m) => `-${m.toLowerCase()}`)}`, couleur]),
);

const nonVide = (t: string | undefined): t is string => !!t && t.trim() !== '';

// ---- The sheet ----------------------------------------------------------------------------

type DocumentFeuille = ProprietesVisualiseurA4 & { dateDocument: string; orientation: OrientationPage };

function EnteteFeuille({ d }: { d: DocumentFeuille }) {
  const s = d.structure;
  const { logo } = imagesImprimees(s);
  const officiel = d.modeOfficielZumrel;
  const reference = nonVide(d.reference) ? `Réf. : ${d.reference}` : '';
  const droite = officiel
    ? [reference, `Réussite : ${officiel.dateReussite}`, `Délivré le : ${d.dateDocument}`]
    : [s.mentionsDroite ?? '', reference, `Date : ${d.dateDocument}`, texteFormatEntete(d.orientation)];
  return (
    <div class="apercu-entete">
      <div class="apercu-entete-gauche">
        <div class="apercu-organisme">{s.nomOrganisme}</div>
        {(s.niveaux ?? []).filter(nonVide).map((n, i) => (
          <div key={i} class="apercu-niveau">{n}</div>
        ))}
      </div>
      <div class="apercu-entete-centre">{logo && <img class="apercu-logo" src={logo} alt="" />}</div>
      <div class="apercu-entete-droite">{droite.filter(nonVide).join('\n')}</div>
    </div>
  );
}

function TitreOfficiel({ titre }: { titre: TitreOfficielApercu }) {
  return (
    <div class="apercu-officiel">
      <div class="apercu-decerne">{TEXTES_VISUALISEUR.decerneA}</div>
      <div class="apercu-apprenant">{titre.apprenant}</div>
      <p class="apercu-corps-officiel">{titre.corpsTexte}</p>
    </div>
  );
}

function Boite({ paire }: { paire: PaireFiche }) {
  const montant = paire.estMontant && !paire.pleineLargeur;
  return (
    <div class={`apercu-boite${montant ? ' apercu-boite-montant' : ''}${paire.pleineLargeur ? ' apercu-boite-pleine' : ''}`}>
      <div class="apercu-boite-libelle">{majuscules(paire.libelle)}</div>
      <div class="apercu-boite-valeur">{paire.valeur}</div>
    </div>
  );
}

function GrilleBoites({ paires, orientation }: { paires: PaireFiche[]; orientation: OrientationPage }) {
  const parRangee = orientation === 'landscape' ? 3 : 2;
  return (
    <div class="apercu-boites">
      {rangeesBoites(paires, parRangee).map((r, i) => (
        <div key={i} class="apercu-rangee" style={{ gridTemplateColumns: `repeat(${r.pleineLargeur ? 1 : parRangee}, minmax(0, 1fr))` }}>
          {r.pleineLargeur
            ? <Boite paire={r.paire} />
            : r.paires.map((p, j) => (p ? <Boite key={j} paire={p} /> : <div key={j} aria-hidden="true" />))}
        </div>
      ))}
    </div>
  );
}

function styleCellule(a: AlignementCelluleDocument | undefined, colonne: AlignementHorizontal | undefined, d: DocumentFeuille) {
  return styleAlignement({ h: a?.h ?? colonne ?? 'left', v: a?.v ?? 'middle', pad: a?.pad ?? d.densiteTableau ?? 'normal' });
}

function TableauFeuille({ d, page, avecTotaux }: { d: DocumentFeuille; page: PageApercu; avecTotaux: boolean }) {
  const alignements = d.alignements ?? [];
  return (
    <table class="apercu-tableau" data-testid="apercu-tableau">
      <thead>
        <tr>
          {d.entetes.map((t, c) => (
            <th key={c} style={styleCellule(d.alignementsEntetes?.[c], alignements[c], d)}>{t}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {page.lignes.map((ligne, i) => {
          const r = page.debut + i;
          return (
            <tr key={r} class={r % 2 === 1 ? 'apercu-ligne-paire' : undefined}>
              {d.entetes.map((_, c) => (
                <td key={c} style={styleCellule(d.alignementsCellules?.[r]?.[c], alignements[c], d)}>{ligne[c] ?? ''}</td>
              ))}
            </tr>
          );
        })}
        {avecTotaux && d.ligneTotaux && (
          <tr class="apercu-totaux" data-testid="apercu-totaux">
            {d.entetes.map((_, c) => (
              <td key={c} style={{ textAlign: alignementTotal(c, alignements), padding: REMPLISSAGE_DENSITE[d.densiteTableau ?? 'normal'] }}>
                {d.ligneTotaux?.[c] ?? ''}
              </td>
            ))}
          </tr>
        )}
      </tbody>
    </table>
  );
}

function Section({ section }: { section: SectionDocument }) {
  return (
    <section class={`apercu-section${section.encadre ? ` apercu-section-${section.encadre}` : ''}`}>
      <div class="apercu-section-titre">{section.titre}</div>
      {section.paragraphes.map((p, i) => <p key={i}>{p}</p>)}
      {section.points && section.points.length > 0 && (
        <ul>{section.points.map((p, i) => <li key={i}>{p}</li>)}</ul>
      )}
    </section>
  );
}

function ImagesSignature({ d }: { d: DocumentFeuille }) {
  const { signature, cachet } = imagesImprimees(d.structure);
  if (!signature && !cachet) return null;
  return (
    <div class="apercu-images">
      {signature && <img class="apercu-image-signature" src={signature} alt="" />}
      {cachet && <img class="apercu-image-cachet" src={cachet} alt="" />}
    </div>
  );
}

function BlocSignature({ d }: { d: DocumentFeuille }) {
  const s = d.structure;
  const { signature, cachet } = imagesImprimees(s);
  return (
    <div class="apercu-signature" data-testid="apercu-signature">
      <div class="apercu-fait-a">{ligneFaitA(s.villeSignature, d.dateDocument)}</div>
      <div class="apercu-fonction">{fonctionSignataire(s.signataireFonction)}</div>
      {signature || cachet ? (
        <>
          <ImagesSignature d={d} />
          <div class="apercu-importee">{TEXTES_VISUALISEUR.signatureImportee}</div>
        </>
      ) : (
        <div class="apercu-manuscrite">{TEXTES_VISUALISEUR.signatureManuscrite}</div>
      )}
      {nonVide(s.signataireNom) && <div class="apercu-signataire">{identiteSignataire(s)}</div>}
    </div>
  );
}

// The issuer's block of a certificate: "POUR <issuer>", the signatory's title,
// the images and a gold line over the name.
function BlocSignatureOfficielle({ d }: { d: DocumentFeuille }) {
  const s = d.structure;
  return (
    <div class="apercu-signature apercu-signature-officielle" data-testid="apercu-signature">
      <div class="apercu-fait-a">{ligneFaitA(s.villeSignature, d.dateDocument)}</div>
      <div class="apercu-pour">{`POUR ${majuscules(s.nomOrganisme)}`}</div>
      {nonVide(s.signataireTitre) && <div class="apercu-fonction">{s.signataireTitre}</div>}
      <ImagesSignature d={d} />
      <div class="apercu-filet-or" />
      {nonVide(s.signataireNom) && <div class="apercu-signataire">{s.signataireNom}</div>}
    </div>
  );
}

// A certificate's footer names the issuer and its slogan, its first hierarchy line;
// a document built with the journal's head adds the start of that digest.
function textePiedGauche(d: DocumentFeuille): string {
  const s = d.structure;
  const slogan = (s.niveaux ?? []).find(nonVide);
  const emetteur = d.modeOfficielZumrel && slogan ? `${s.nomOrganisme} — ${slogan}` : s.nomOrganisme;
  const chaine = texteChaine(d.empreinteJournal);
  return chaine ? `${emetteur} · ${chaine}` : emetteur;
}

interface ProprietesFeuille {
  d: DocumentFeuille;
  pages: PageApercu[];
  indexPage: number;
  zoom: number;
  refFeuille: Ref<HTMLDivElement>;
}

function FeuilleA4({ d, pages, indexPage, zoom, refFeuille }: ProprietesFeuille) {
  const taille = tailleFeuille(d.orientation);
  const dernierePage = indexPage === pages.length - 1;
  return (
    <div
      ref={refFeuille}
      class={`apercu-feuille apercu-${d.orientation}`}
      data-testid="visualiseur-feuille"
      style={{
        ...VARIABLES_PALETTE,
        width: `${taille.largeur}px`,
        minHeight: `${taille.hauteur}px`,
        transform: `scale(${zoom})`,
      }}
    >
      <div class="apercu-contenu">
        <div class="apercu-bande" />
        <EnteteFeuille d={d} />
        <div class="apercu-double-filet" />
        <div class="apercu-titre">{majuscules(d.titre)}</div>
        <div class="apercu-sous-titre">{sousTitreApercu(d)}</div>
        {d.modeOfficielZumrel && <TitreOfficiel titre={d.modeOfficielZumrel} />}
        {d.pairesFiche && d.pairesFiche.length > 0 && <GrilleBoites paires={d.pairesFiche} orientation={d.orientation} />}
        {d.entetes.length > 0 && <TableauFeuille d={d} page={pages[indexPage]} avecTotaux={dernierePage} />}
        {(d.sections ?? []).map((s, i) => <Section key={i} section={s} />)}
        {dernierePage && nonVide(d.mentionSommeEnLettres) && (
          <div class="apercu-somme">
            <strong class="apercu-somme-debut">{TEXTE_SOMME_EN_LETTRES}</strong> <strong>{`${d.mentionSommeEnLettres}.`}</strong>
          </div>
        )}
        {dernierePage && d.signable !== false &&
          (d.modeOfficielZumrel ? <BlocSignatureOfficielle d={d} /> : <BlocSignature d={d} />)}
      </div>
      <div class="apercu-pied">
        <span>{textePiedGauche(d)}</span>
        <strong>{texteDatation(d.orientation, indexPage + 1, pages.length)}</strong>
      </div>
    </div>
  );
}

// ---- The dialog ---------------------------------------------------------------------------

// How far the PDF is: its step, and a bar that fills while the pages are written. No moving bar
// before: an animation would redraw the window on every frame while the worker needs the processor.
function LigneEcriturePdf({ etat }: { etat: EtatPdf }) {
  const texte = texteEcriturePdf(etat);
  return (
    <div class="visualiseur-ecriture-pdf" role="status" data-testid="visualiseur-ecriture-pdf">
      {etat.etape === 'ecriture' && <progress max={100} value={Math.round(etat.part * 100)} aria-hidden="true" />}
      <span>{texte}</span>
    </div>
  );
}

export function VisualiseurA4(p: ProprietesVisualiseurA4) {
  const orientation: OrientationPage = p.orientation ?? 'portrait';
  const taille = tailleFeuille(orientation);
  const pages = useMemo(
    () => pagesApercu({ ...p, orientation }),
    [p.lignes, p.pairesFiche, p.sections, p.modeOfficielZumrel, orientation],
  );
  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ModeAjustement>('width');
  const [pleinEcran, setPleinEcran] = useState(false);
  const [page, setPage] = useState(0);
  const [hauteurContenu, setHauteurContenu] = useState(taille.hauteur);
  const [statutLocal, setStatutLocal] = useState('');
  const [menuOuvert, setMenuOuvert] = useState(false);
  // A PDF being written, whoever asked for it: the page stays free meanwhile, so the viewer shows how far it is.
  const [ecriturePdf, setEcriturePdf] = useState<EtatPdf | null>(null);
  useEffect(() => suivreEcriturePdf(setEcriturePdf), []);
  // Whatever is asked of the viewer next, the writer is loaded while the person reads.
  useEffect(() => garderEcrivainPret(), []);
  const idTitre = `visualiseur-titre-${useId()}`;
  const refDialogue = useRef<HTMLDivElement>(null);
  const refScene = useRef<HTMLDivElement>(null);
  const refFeuille = useRef<HTMLDivElement>(null);
  const refZoneMenu = useRef<HTMLDivElement>(null);
  const indexPage = Math.min(page, pages.length - 1);

  // ---- Fit: measured after every render, and again when the stage or the sheet is resized.
  const ajuster = () => {
    const scene = refScene.current;
    const feuille = refFeuille.current;
    if (!scene || !feuille) return;
    const hauteur = hauteurContenuFeuille(orientation, feuille.offsetHeight);
    setHauteurContenu(hauteur);
    setZoom((z) => zoomAjuste(mode, scene.clientWidth, scene.clientHeight, taille.largeur, hauteur, z));
  };
  const refAjuster = useRef(ajuster);
  refAjuster.current = ajuster;
  useLayoutEffect(() => refAjuster.current());
  useEffect(() => {
    const surRedimension = () => refAjuster.current();
    addEventListener('resize', surRedimension);
    const observateur = typeof ResizeObserver === 'function' ? new ResizeObserver(surRedimension) : null;
    if (refScene.current) observateur?.observe(refScene.current);
    if (refFeuille.current) observateur?.observe(refFeuille.current);
    return () => {
      removeEventListener('resize', surRedimension);
      observateur?.disconnect();
    };
  }, []);

  // Another orientation or another document starts again from its first page, fitted to the width.
  useLayoutEffect(() => {
    setPage(0);
    setMode('width');
  }, [orientation, p.titre]);

  // ---- Escape and "Retour": the menu first, then the viewer.
  const refMenuOuvert = useRef(menuOuvert);
  refMenuOuvert.current = menuOuvert;
  const refFermer = useRef(p.onFermer);
  refFermer.current = p.onFermer;
  useEffect(() => {
    const reculer = () => {
      if (refMenuOuvert.current) {
        refMenuOuvert.current = false;
        setMenuOuvert(false);
      } else {
        refFermer.current();
      }
    };
    const surTouche = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      e.preventDefault();
      reculer();
    };
    document.addEventListener('keydown', surTouche);
    const liberer = intercepterRetour(reculer);
    return () => {
      document.removeEventListener('keydown', surTouche);
      liberer();
    };
  }, []);

  // A press outside the menu closes it.
  useEffect(() => {
    if (!menuOuvert) return undefined;
    const surPression = (e: Event) => {
      if (!refZoneMenu.current?.contains(e.target as Node)) setMenuOuvert(false);
    };
    document.addEventListener('pointerdown', surPression);
    return () => document.removeEventListener('pointerdown', surPression);
  }, [menuOuvert]);

  // Keyboard focus moves into the dialog and goes back where it was on closing.
  useEffect(() => {
    const precedent = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    refDialogue.current?.focus({ preventScroll: true });
    return () => precedent?.focus({ preventScroll: true });
  }, []);

  // ---- Operations. A status is cleared only if no later one has replaced it.
  const effacerStatut = (texte: string) => setStatutLocal((s) => (s === texte ? '' : s));

  const executer = async (statut: string, operation: OperationAppelant) => {
    setMenuOuvert(false);
    setStatutLocal(statut);
    try {
      await operation();
      effacerStatut(statut);
    } catch (raison) {
      setStatutLocal(messageErreur(raison));
    }
  };

  const executerSansStatut = async (operation: OperationAppelant) => {
    setMenuOuvert(false);
    try {
      await operation();
    } catch (raison) {
      setStatutLocal(messageErreur(raison));
    }
  };

  const partager = async (): Promise<void> => {
    if (p.onPartager) {
      await executerSansStatut(p.onPartager);
      return;
    }
    const generer = p.genererPdfBase64;
    if (!generer) return;
    setMenuOuvert(false);
    setStatutLocal(STATUT_PREPARATION_PARTAGE);
    try {
      const pdf = await generer();
      if (!pdf.ok) {
        // No PDF to hand over: the ordinary save takes its place.
        effacerStatut(STATUT_PREPARATION_PARTAGE);
        await p.onTelechargerPdf();
        return;
      }
      const nom = nomFichierPartage(p.nomFichierPdf, orientation);
      const resultat = await partagerFichier(nom, 'application/pdf', pdf.base64, p.titre);
      setStatutLocal(resultat.message);
    } catch {
      setStatutLocal(STATUT_PARTAGE_IMPOSSIBLE);
    }
  };

  // From the page in state, so that two quick presses move two pages.
  const changerPage = (pas: number) =>
    setPage((i) => Math.max(0, Math.min(pages.length - 1, Math.min(i, pages.length - 1) + pas)));

  const changerZoom = (calcul: (z: number) => number) => {
    setMode('manual');
    setZoom(calcul);
  };

  const documentAffiche: DocumentFeuille = {
    ...p,
    orientation,
    dateDocument: nonVide(p.dateDocument) ? p.dateDocument : aujourdhui(new Date()),
  };
  const statut = statutLocal || p.statutOperation || '';
  const partageOffert = !!(p.onPartager || p.genererPdfBase64);

  return (
    <div class={`visualiseur-fond${pleinEcran ? ' visualiseur-plein-ecran' : ''}`}>
      <div
        ref={refDialogue}
        class="visualiseur"
        role="dialog"
        aria-modal="true"
        aria-labelledby={idTitre}
        tabIndex={-1}
        data-testid="visualiseur"
      >
        <div class="visualiseur-barre zumrel-non-imprimable">
          <div class="visualiseur-groupe visualiseur-groupe-titre">
            <button type="button" class="zumrel-bouton-texte" data-testid="visualiseur-retour" onClick={p.onFermer}>
              <Icone nom="chevron-gauche" taille={18} />
              {TEXTES_VISUALISEUR.retour}
            </button>
            <h2 id={idTitre} class="visualiseur-titre">{p.titre}</h2>
          </div>
          <SelecteurOrientation orientation={orientation} typeDocument={p.typeDocument} compact onChange={p.onChangerOrientation} />
          <div class="visualiseur-groupe visualiseur-groupe-zoom" role="group" aria-label="Zoom">
            <button type="button" class="zumrel-bouton visualiseur-bouton-zoom" aria-label="Zoom arrière"
              data-testid="visualiseur-zoom-moins" onClick={() => changerZoom(zoomMoins)}>
              {TEXTES_VISUALISEUR.zoomMoins}
            </button>
            <span class="visualiseur-zoom" data-testid="visualiseur-zoom">{texteZoom(zoom)}</span>
            <button type="button" class="zumrel-bouton visualiseur-bouton-zoom" aria-label="Zoom avant"
              data-testid="visualiseur-zoom-plus" onClick={() => changerZoom(zoomPlus)}>
              {TEXTES_VISUALISEUR.zoomPlus}
            </button>
          </div>
          <div class="visualiseur-groupe visualiseur-groupe-ajustement">
            <button type="button" class="zumrel-bouton visualiseur-bouton-mode" aria-pressed={mode === 'width'}
              data-testid="visualiseur-largeur" onClick={() => setMode('width')}>
              {TEXTES_VISUALISEUR.largeur}
            </button>
            <button type="button" class="zumrel-bouton visualiseur-bouton-mode" aria-pressed={mode === 'page'}
              data-testid="visualiseur-ajuster-page" onClick={() => setMode('page')}>
              {TEXTES_VISUALISEUR.page}
            </button>
            <button type="button" class="zumrel-bouton" aria-pressed={pleinEcran} data-testid="visualiseur-plein-ecran"
              onClick={() => setPleinEcran((v) => !v)}>
              {pleinEcran ? TEXTES_VISUALISEUR.reduire : TEXTES_VISUALISEUR.pleinEcran}
            </button>
          </div>
          <div class="visualiseur-groupe visualiseur-actions">
            <button type="button" class="zumrel-bouton" data-testid="visualiseur-imprimer"
              onClick={() => void executer(statutImpression(orientation), p.onImprimer)}>
              <Icone nom="imprimer" taille={18} />
              {TEXTES_VISUALISEUR.imprimer}
            </button>
            <button type="button" class="zumrel-bouton zumrel-bouton-principal" data-testid="visualiseur-enregistrer"
              onClick={() => void executer(statutEnregistrement(orientation), p.onTelechargerPdf)}>
              {TEXTES_VISUALISEUR.enregistrer}
            </button>
            {partageOffert && (
              <button type="button" class="zumrel-bouton" data-testid="visualiseur-partager" onClick={() => void partager()}>
                {TEXTES_VISUALISEUR.partager}
              </button>
            )}
            {p.onOuvrirExterne && (
              <div class="visualiseur-zone-menu" ref={refZoneMenu}>
                <button type="button" class="zumrel-bouton" aria-label="Autres actions" aria-haspopup="menu"
                  aria-expanded={menuOuvert} data-testid="visualiseur-plus" onClick={() => setMenuOuvert((v) => !v)}>
                  {TEXTES_VISUALISEUR.plusActions}
                </button>
                {menuOuvert && (
                  <div class="visualiseur-menu zumrel-non-imprimable" role="menu" data-testid="visualiseur-menu">
                    <button type="button" role="menuitem" class="visualiseur-entree-menu" data-testid="visualiseur-ouvrir-externe"
                      onClick={() => p.onOuvrirExterne && void executerSansStatut(p.onOuvrirExterne)}>
                      {TEXTES_VISUALISEUR.ouvrirExterne}
                    </button>
                  </div>
                )}
              </div>
            )}
          </div>
          <button type="button" class="zumrel-bouton visualiseur-fermer" data-testid="visualiseur-fermer" onClick={p.onFermer}>
            <Icone nom="fermer" taille={18} />
            {TEXTES_VISUALISEUR.fermer}
          </button>
        </div>

        <div class="visualiseur-scene" ref={refScene} data-testid="visualiseur-scene">
          <div
            class="visualiseur-cadre"
            style={{ width: `${Math.ceil(taille.largeur * zoom)}px`, height: `${Math.ceil(hauteurContenu * zoom)}px` }}
          >
            <FeuilleA4 d={documentAffiche} pages={pages} indexPage={indexPage} zoom={zoom} refFeuille={refFeuille} />
          </div>
        </div>

        <div class="visualiseur-pied zumrel-non-imprimable">
          <div class="visualiseur-pagination">
            <button type="button" class="zumrel-bouton" data-testid="visualiseur-precedente" disabled={indexPage === 0}
              onClick={() => changerPage(-1)}>
              {TEXTES_VISUALISEUR.precedente}
            </button>
            <span class="visualiseur-indicateur" data-testid="visualiseur-page">{texteIndicateurPage(indexPage + 1, pages.length)}</span>
            <button type="button" class="zumrel-bouton" data-testid="visualiseur-suivante" disabled={indexPage === pages.length - 1}
              onClick={() => changerPage(1)}>
              {TEXTES_VISUALISEUR.suivante}
            </button>
          </div>
          {ecriturePdf && <LigneEcriturePdf etat={ecriturePdf} />}
          <p class="visualiseur-statut" role="status" data-testid="visualiseur-statut">{statut}</p>
        </div>
      </div>
    </div>
  );
}
