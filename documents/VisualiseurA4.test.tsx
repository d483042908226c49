import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { traiterRetourIntercepte } from '../ui/coquille/interceptionRetour';
import type { OptionsDocument, StructureDocument } from './modele';
import { genererPdfBase64 } from './rendu';
import { VisualiseurA4, type ProprietesVisualiseurA4 } from './VisualiseurA4';

const structure: StructureDocument = {
  nomOrganisme: 'Mosquée Al-Nour',
  niveaux: ['Comité de gestion', ''],
  mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
  villeSignature: 'Brazzaville',
  signataireTitre: 'Imam',
  signataireNom: '',
  signataireFonction: 'Le Trésorier',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
};

const lignes = (n: number): string[][] => Array.from({ length: n }, (_, i) => [`Don ${i + 1}`, `${(i + 1) * 1000} FCFA`]);

function proprietes(remplace: Partial<ProprietesVisualiseurA4> = {}): ProprietesVisualiseurA4 {
  return {
    titre: 'État des collectes',
    dateDocument: '01/12/2026',
    structure,
    entetes: ['Donateur', 'Montant'],
    lignes: lignes(40),
    ligneTotaux: ['Total', '820 000 FCFA'],
    alignements: ['left', 'right'],
    mentionSommeEnLettres: 'huit cent vingt mille francs CFA',
    orientation: 'portrait',
    typeDocument: 'liste',
    onChangerOrientation: vi.fn(),
    onImprimer: vi.fn(),
    onTelechargerPdf: vi.fn(),
    onFermer: vi.fn(),
    ...remplace,
  };
}

let racine: HTMLElement;

beforeEach(() => {
  racine = document.createElement('div');
  document.body.append(racine);
});

afterEach(() => {
  act(() => render(null, racine));
  racine.remove();
  delete window.__ZUMREL_HOST__;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function ouvrir(p: ProprietesVisualiseurA4) {
  act(() => render(<VisualiseurA4 {...p} />, racine));
}

const parTestId = <T extends HTMLElement = HTMLElement>(id: string) => racine.querySelector<T>(`[data-testid="${id}"]`);
const bouton = (id: string) => parTestId<HTMLButtonElement>(id)!;
const texte = (id: string) => parTestId(id)?.textContent ?? null;
const cliquer = (id: string) => act(() => bouton(id).click());
const lignesAffichees = () => racine.querySelectorAll('[data-testid="apercu-tableau"] tbody tr:not(.apercu-totaux)');
const pied = () => racine.querySelector('.apercu-pied')!.textContent;
const appuyer = (touche: string) => act(() => {
  document.dispatchEvent(new KeyboardEvent('keydown', { key: touche, bubbles: true }));
});
const attendre = () => act(async () => {
  await new Promise((r) => setTimeout(r, 0));
});

// An operation the test finishes by hand, to see the status while it runs.
function enAttente<T>() {
  let finir!: (v: T) => void;
  const promesse = new Promise<T>((r) => {
    finir = r;
  });
  return { promesse, finir };
}

describe('preview pages of a long list', () => {
  test('40 rows in portrait: 18, 18 and 4 rows; totals, amount in words and signature on the third page only', () => {
    ouvrir(proprietes());
    expect(texte('visualiseur-page')).toBe('Page 1 sur 3');
    expect(lignesAffichees()).toHaveLength(18);
    expect(parTestId('apercu-totaux')).toBeNull();
    expect(parTestId('apercu-signature')).toBeNull();
    expect(racine.querySelector('.apercu-somme')).toBeNull();
    expect(pied()).toContain('A4 Portrait · Page 1 sur 3');

    cliquer('visualiseur-suivante');
    expect(texte('visualiseur-page')).toBe('Page 2 sur 3');
    expect(lignesAffichees()[0].textContent).toContain('Don 19');
    expect(parTestId('apercu-totaux')).toBeNull();

    cliquer('visualiseur-suivante');
    expect(texte('visualiseur-page')).toBe('Page 3 sur 3');
    expect(lignesAffichees()).toHaveLength(4);
    expect(texte('apercu-totaux')).toBe('Total820 000 FCFA');
    expect(parTestId('apercu-signature')).not.toBeNull();
    expect(racine.querySelector('.apercu-somme')!.textContent).toBe(
      'Arrêté le présent document à la somme de : huit cent vingt mille francs CFA.',
    );
    expect(pied()).toContain('A4 Portrait · Page 3 sur 3');
  });

  test('"Préc." is disabled on the first page and "Suiv." on the last', () => {
    ouvrir(proprietes({ orientation: 'landscape' }));
    const etats = () => [bouton('visualiseur-precedente').disabled, bouton('visualiseur-suivante').disabled];
    expect(texte('visualiseur-page')).toBe('Page 1 sur 4');
    expect(etats()).toEqual([true, false]);
    cliquer('visualiseur-suivante');
    expect(etats()).toEqual([false, false]);
    cliquer('visualiseur-suivante');
    cliquer('visualiseur-suivante');
    expect(texte('visualiseur-page')).toBe('Page 4 sur 4');
    expect(etats()).toEqual([false, true]);
    cliquer('visualiseur-precedente');
    expect(texte('visualiseur-page')).toBe('Page 3 sur 4');
  });

  test('a single page has both page buttons disabled', () => {
    ouvrir(proprietes({ lignes: lignes(3) }));
    expect(texte('visualiseur-page')).toBe('Page 1 sur 1');
    expect([bouton('visualiseur-precedente').disabled, bouton('visualiseur-suivante').disabled]).toEqual([true, true]);
    expect(parTestId('apercu-totaux')).not.toBeNull();
  });

  test('totals cells follow their column, else the first on the left and the others on the right', () => {
    ouvrir(proprietes({ lignes: lignes(2), entetes: ['A', 'B', 'C'], alignements: ['center'], ligneTotaux: ['T', '1', '2'] }));
    const cellules = [...parTestId('apercu-totaux')!.querySelectorAll('td')];
    expect(cellules.map((c) => c.style.textAlign)).toEqual(['center', 'right', 'right']);
  });

  test('a record sheet of 10 boxes is one page whatever its length', () => {
    const pairesFiche = Array.from({ length: 10 }, (_, i) => ({
      libelle: `Champ ${i}`, valeur: `Valeur ${i}`, estMontant: i === 0, pleineLargeur: i === 9,
    }));
    ouvrir(proprietes({ pairesFiche, entetes: [], lignes: [], ligneTotaux: undefined, typeDocument: 'fiche' }));
    expect(texte('visualiseur-page')).toBe('Page 1 sur 1');
    expect(racine.querySelectorAll('.apercu-boite')).toHaveLength(10);
    expect(racine.querySelector('.apercu-boite-libelle')!.textContent).toBe('CHAMP 0');
    expect(racine.querySelectorAll('.apercu-boite-montant')).toHaveLength(1);
    expect(racine.querySelectorAll('.apercu-boite-pleine')).toHaveLength(1);
    expect(parTestId('apercu-signature')).not.toBeNull();
  });

  test('a new orientation or title starts again on page 1, fitted to the width', () => {
    ouvrir(proprietes());
    cliquer('visualiseur-ajuster-page');
    cliquer('visualiseur-suivante');
    cliquer('visualiseur-suivante');
    expect(bouton('visualiseur-largeur').getAttribute('aria-pressed')).toBe('false');
    ouvrir(proprietes({ orientation: 'landscape' }));
    expect(texte('visualiseur-page')).toBe('Page 1 sur 4');
    expect(bouton('visualiseur-largeur').getAttribute('aria-pressed')).toBe('true');
    cliquer('visualiseur-suivante');
    ouvrir(proprietes({ orientation: 'landscape', titre: 'Autre état' }));
    expect(texte('visualiseur-page')).toBe('Page 1 sur 4');
  });
});

describe('sheet drawn on screen', () => {
  test('header, title, subtitle fallback and footer of a list', () => {
    ouvrir(proprietes({ reference: 'REF-12' }));
    const feuille = parTestId('visualiseur-feuille')!;
    expect([feuille.style.width, feuille.style.minHeight]).toEqual(['794px', '1123px']);
    expect(racine.querySelector('.apercu-organisme')!.textContent).toBe('Mosquée Al-Nour');
    expect([...racine.querySelectorAll('.apercu-niveau')].map((n) => n.textContent)).toEqual(['Comité de gestion']);
    expect(racine.querySelector('.apercu-entete-droite')!.textContent).toBe(
      'République du Congo\nDevise : FCFA (XAF)\nRéf. : REF-12\nDate : 01/12/2026\nFormat : A4 Portrait',
    );
    expect(racine.querySelector('.apercu-titre')!.textContent).toBe('ÉTAT DES COLLECTES');
    expect(racine.querySelector('.apercu-sous-titre')!.textContent).toBe('Format Portrait (A4 vertical) (210 × 297 mm) · 2 colonnes');
    expect(racine.querySelector('.apercu-pied span')!.textContent).toBe('Mosquée Al-Nour');
    expect(racine.querySelector('.apercu-pied strong')!.textContent).toBe('A4 Portrait · Page 1 sur 3');
  });

  test('the footer anchors the journal chain after the organisation name', () => {
    ouvrir(proprietes({ empreinteJournal: 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855' }));
    expect(racine.querySelector('.apercu-pied span')!.textContent).toBe('Mosquée Al-Nour · Chaîne : e3b0c44298fc…');
    expect(racine.querySelector('.apercu-pied strong')!.textContent).toBe('A4 Portrait · Page 1 sur 3');
  });

  test('a landscape sheet is 1123 px wide and its header says so', () => {
    ouvrir(proprietes({ orientation: 'landscape', sousTitre: 'Caisse — Document officiel' }));
    const feuille = parTestId('visualiseur-feuille')!;
    expect([feuille.style.width, feuille.style.minHeight]).toEqual(['1123px', '794px']);
    expect(racine.querySelector('.apercu-entete-droite')!.textContent).toContain('Format : A4 Paysage');
    expect(racine.querySelector('.apercu-sous-titre')!.textContent).toBe('Caisse — Document officiel');
  });

  test('without a date the header and the signature use today', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 10, 20, 12, 0, 0));
    ouvrir(proprietes({ dateDocument: undefined, lignes: lignes(1) }));
    expect(racine.querySelector('.apercu-entete-droite')!.textContent).toContain('Date : 20/11/2026');
    expect(racine.querySelector('.apercu-fait-a')!.textContent).toBe('Fait à Brazzaville, le 20/11/2026');
  });

  test.each<[string, Partial<StructureDocument>, string | null, string]>([
    ['no name: no name line, room for a handwritten signature', {}, null, 'Signature et cachet'],
    ['a name: title and name', { signataireNom: 'Moussa Ba' }, 'Imam Moussa Ba', 'Signature et cachet'],
    ['a stamp only', { signataireNom: 'Moussa Ba', apposerCachet: true, cachetDataUrl: 'data:image/png;base64,AA==' }, 'Imam Moussa Ba', 'Signature importée'],
  ])('signature block, %s', (_nom, changements, identite, zone) => {
    ouvrir(proprietes({ lignes: lignes(1), structure: { ...structure, ...changements } }));
    const bloc = parTestId('apercu-signature')!;
    expect(bloc.querySelector('.apercu-fonction')!.textContent).toBe('Le Trésorier');
    expect(bloc.querySelector('.apercu-signataire')?.textContent ?? null).toBe(identite);
    expect(bloc.textContent).toContain(zone);
  });

  test('an unsignable document has no signature block', () => {
    ouvrir(proprietes({ lignes: lignes(1), signable: false }));
    expect(parTestId('apercu-signature')).toBeNull();
  });

  test('an official title shows the learner and its dates and stays one page', () => {
    ouvrir(proprietes({
      titre: 'Certificat officiel de réussite de module',
      reference: 'CERT-MNR-MODULE2',
      entetes: [],
      lignes: [],
      ligneTotaux: undefined,
      mentionSommeEnLettres: undefined,
      structure: { ...structure, nomOrganisme: 'ZUMREL', niveaux: ['Le slogan'] },
      modeOfficielZumrel: { apprenant: 'Awa Ndiaye', corpsTexte: 'ZUMREL certifie que Awa Ndiaye a réussi.', dateReussite: '28/11/2026' },
    }));
    expect(racine.querySelector('.apercu-apprenant')!.textContent).toBe('Awa Ndiaye');
    expect(racine.querySelector('.apercu-entete-droite')!.textContent).toBe(
      'Réf. : CERT-MNR-MODULE2\nRéussite : 28/11/2026\nDélivré le : 01/12/2026',
    );
    expect(racine.querySelector('.apercu-pour')!.textContent).toBe('POUR ZUMREL');
    expect(racine.querySelector('.apercu-pied span')!.textContent).toBe('ZUMREL — Le slogan');
    expect(texte('visualiseur-page')).toBe('Page 1 sur 1');
  });
});

describe('fit and zoom', () => {
  // happy-dom lays nothing out: the stage and the sheet get the sizes a 600 × 700 px stage would have.
  function mesures(hauteurFeuille: number) {
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === 'visualiseur-scene' ? 600 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === 'visualiseur-scene' ? 700 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === 'visualiseur-feuille' ? hauteurFeuille : 0;
    });
  }
  const cadre = () => racine.querySelector<HTMLElement>('.visualiseur-cadre')!;

  test('opens fitted to the width, the frame taking the scaled size of the sheet', () => {
    mesures(400);
    ouvrir(proprietes());
    expect(texte('visualiseur-zoom')).toBe('73 %');
    expect(parTestId('visualiseur-feuille')!.style.transform).toBe('scale(0.7305)');
    expect([cadre().style.width, cadre().style.height]).toEqual(['581px', '821px']);
    expect(bouton('visualiseur-largeur').getAttribute('aria-pressed')).toBe('true');
  });

  test('"Page" fits the taller content in the stage height', () => {
    mesures(1500);
    ouvrir(proprietes());
    cliquer('visualiseur-ajuster-page');
    expect(texte('visualiseur-zoom')).toBe('45 %'); // 680 ÷ 1500
    expect(cadre().style.height).toBe(`${Math.ceil(1500 * 0.4533)}px`);
    expect(bouton('visualiseur-ajuster-page').getAttribute('aria-pressed')).toBe('true');
    expect(bouton('visualiseur-largeur').getAttribute('aria-pressed')).toBe('false');
  });

  test('"+" and "−" switch to manual zoom by steps of 0.12; "Largeur" fits again', () => {
    mesures(400);
    ouvrir(proprietes());
    cliquer('visualiseur-zoom-plus');
    expect(texte('visualiseur-zoom')).toBe('85 %');
    expect(bouton('visualiseur-largeur').getAttribute('aria-pressed')).toBe('false');
    expect(bouton('visualiseur-ajuster-page').getAttribute('aria-pressed')).toBe('false');
    cliquer('visualiseur-zoom-moins');
    cliquer('visualiseur-zoom-moins');
    expect(texte('visualiseur-zoom')).toBe('61 %');
    cliquer('visualiseur-largeur');
    expect(texte('visualiseur-zoom')).toBe('73 %');
  });

  test('a resized window fits the sheet again', () => {
    mesures(400);
    ouvrir(proprietes());
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === 'visualiseur-scene' ? 2000 : 0;
    });
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(texte('visualiseur-zoom')).toBe('100 %');
  });

  test('"Plein écran" reads "Réduire" while active', () => {
    ouvrir(proprietes());
    cliquer('visualiseur-plein-ecran');
    expect(texte('visualiseur-plein-ecran')).toBe('Réduire');
    expect(racine.querySelector('.visualiseur-plein-ecran')).not.toBeNull();
    cliquer('visualiseur-plein-ecran');
    expect(texte('visualiseur-plein-ecran')).toBe('Plein écran');
  });
});

describe('closing', () => {
  test('the dialog is modal and named by the document title', () => {
    ouvrir(proprietes());
    const dialogue = parTestId('visualiseur')!;
    expect([dialogue.getAttribute('role'), dialogue.getAttribute('aria-modal')]).toEqual(['dialog', 'true']);
    expect(document.getElementById(dialogue.getAttribute('aria-labelledby')!)!.textContent).toBe('État des collectes');
  });

  test('"Retour" and "Fermer" close the viewer', () => {
    const p = proprietes();
    ouvrir(p);
    cliquer('visualiseur-retour');
    cliquer('visualiseur-fermer');
    expect(p.onFermer).toHaveBeenCalledTimes(2);
    expect(texte('visualiseur-retour')).toBe('Retour');
  });

  test('Escape closes the menu first, then the viewer', () => {
    const p = proprietes({ onOuvrirExterne: vi.fn() });
    ouvrir(p);
    cliquer('visualiseur-plus');
    expect(parTestId('visualiseur-menu')).not.toBeNull();
    appuyer('Escape');
    expect(parTestId('visualiseur-menu')).toBeNull();
    expect(p.onFermer).not.toHaveBeenCalled();
    appuyer('Enter');
    expect(p.onFermer).not.toHaveBeenCalled();
    appuyer('Escape');
    expect(p.onFermer).toHaveBeenCalledTimes(1);
  });

  test("the application's Back closes the menu, then the viewer, and is released when the viewer goes", () => {
    const p = proprietes({ onOuvrirExterne: vi.fn() });
    ouvrir(p);
    cliquer('visualiseur-plus');
    let traite = false;
    act(() => {
      traite = traiterRetourIntercepte();
    });
    expect(traite).toBe(true);
    expect(parTestId('visualiseur-menu')).toBeNull();
    expect(p.onFermer).not.toHaveBeenCalled();
    act(() => {
      traite = traiterRetourIntercepte();
    });
    expect(p.onFermer).toHaveBeenCalledTimes(1);
    act(() => render(null, racine));
    expect(traiterRetourIntercepte()).toBe(false);
  });
});

describe('actions', () => {
  test('orientation buttons report the choice', () => {
    const p = proprietes();
    ouvrir(p);
    cliquer('orientation-liste-landscape');
    expect(p.onChangerOrientation).toHaveBeenCalledWith('landscape');
  });

  test('"Imprimer" shows its status while the print runs, then the caller\'s status', async () => {
    const impression = enAttente<void>();
    const p = proprietes({ orientation: 'landscape', onImprimer: vi.fn(() => impression.promesse), statutOperation: 'Impression prête.' });
    ouvrir(p);
    expect(texte('visualiseur-statut')).toBe('Impression prête.');
    cliquer('visualiseur-imprimer');
    expect(texte('visualiseur-statut')).toBe("Préparation de l'impression A4 Paysage…");
    expect(p.onImprimer).toHaveBeenCalledTimes(1);
    impression.finir();
    await attendre();
    expect(texte('visualiseur-statut')).toBe('Impression prête.');
  });

  test('"Enregistrer PDF" shows its status, closes the menu and runs the save', async () => {
    const enregistrement = enAttente<void>();
    const p = proprietes({ onTelechargerPdf: vi.fn(() => enregistrement.promesse), onOuvrirExterne: vi.fn() });
    ouvrir(p);
    cliquer('visualiseur-plus');
    cliquer('visualiseur-enregistrer');
    expect(parTestId('visualiseur-menu')).toBeNull();
    expect(texte('visualiseur-statut')).toBe('Enregistrement du PDF A4 Portrait…');
    enregistrement.finir();
    await attendre();
    expect(texte('visualiseur-statut')).toBe('');
  });

  test('"⋯" offers "Ouvrir dans lecteur externe" only when the caller can open, and the entry closes the menu', () => {
    ouvrir(proprietes());
    expect(parTestId('visualiseur-plus')).toBeNull();
    const p = proprietes({ onOuvrirExterne: vi.fn() });
    ouvrir(p);
    cliquer('visualiseur-plus');
    expect(texte('visualiseur-ouvrir-externe')).toBe('Ouvrir dans lecteur externe');
    cliquer('visualiseur-ouvrir-externe');
    expect(p.onOuvrirExterne).toHaveBeenCalledTimes(1);
    expect(parTestId('visualiseur-menu')).toBeNull();
  });

  test('"Partager" is offered only with a share of the caller or a PDF to produce', () => {
    ouvrir(proprietes());
    expect(parTestId('visualiseur-partager')).toBeNull();
    ouvrir(proprietes({ genererPdfBase64: async () => ({ ok: true, base64: '' }) }));
    expect(texte('visualiseur-partager')).toBe('Partager');
  });

  test("the caller's share runs instead of the saved copy", async () => {
    const generer = vi.fn(async () => ({ ok: true, base64: 'SGVsbG8=' }));
    const onPartager = vi.fn();
    ouvrir(proprietes({ onPartager, genererPdfBase64: generer }));
    cliquer('visualiseur-partager');
    await attendre();
    expect(onPartager).toHaveBeenCalledTimes(1);
    expect(generer).not.toHaveBeenCalled();
  });
});

describe('a PDF being written', () => {
  test('shows its progress line under the sheet until it is written, whoever asked for it', async () => {
    const p = proprietes();
    ouvrir(p);
    expect(parTestId('visualiseur-ecriture-pdf')).toBeNull();
    let ecrit = false;
    const document_: OptionsDocument = {
      titre: p.titre, dateDocument: '01/12/2026', structure, entetes: p.entetes, lignes: p.lignes, alignements: p.alignements, signable: true,
    };
    const pdf = genererPdfBase64(document_).then((r) => {
      ecrit = true;
      return r;
    });
    await attendre();
    expect(ecrit).toBe(false);
    expect(texte('visualiseur-ecriture-pdf')).toMatch(/^(Préparation du PDF|Chargement du module PDF|Mise en page du PDF)…$/);
    expect(atob((await pdf).base64).startsWith('%PDF-')).toBe(true);
    await attendre();
    expect(parTestId('visualiseur-ecriture-pdf')).toBeNull();
  }, 30000);
});

describe('sharing a saved copy in the desktop host', () => {
  function hote(reponse: (args: Record<string, unknown>) => Promise<string | null>) {
    const invoke = vi.fn(async (_commande: string, args: Record<string, unknown> = {}) => reponse(args));
    window.__ZUMREL_HOST__ = { invoke };
    return invoke;
  }

  test('saves the PDF under nomFichierPdf without opening it and reports its path', async () => {
    const invoke = hote(async (args) => `/home/imam/Documents/ZUMREL Minaret Pro/${args.nomFichier}`);
    const pdf = enAttente<{ ok: boolean; base64: string }>();
    ouvrir(proprietes({ genererPdfBase64: () => pdf.promesse, nomFichierPdf: 'module3-landscape.pdf' }));
    cliquer('visualiseur-partager');
    expect(texte('visualiseur-statut')).toBe('Préparation du partage PDF…');
    pdf.finir({ ok: true, base64: 'SGVsbG8=' });
    await attendre();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0][0]).toBe('enregistrer_fichier_local');
    expect(invoke.mock.calls[0][1]).toMatchObject({ nomFichier: 'module3-landscape.pdf', contenuBase64: 'SGVsbG8=', ouvrirApres: false });
    expect(texte('visualiseur-statut')).toBe('Fichier prêt à partager : /home/imam/Documents/ZUMREL Minaret Pro/module3-landscape.pdf');
  });

  test('without a file name the copy is document-zumrel-<orientation>.pdf', async () => {
    const invoke = hote(async (args) => `/tmp/${args.nomFichier}`);
    ouvrir(proprietes({ orientation: 'landscape', genererPdfBase64: async () => ({ ok: true, base64: 'SGVsbG8=' }) }));
    cliquer('visualiseur-partager');
    await attendre();
    expect(invoke.mock.calls[0][1]).toMatchObject({ nomFichier: 'document-zumrel-landscape.pdf' });
    expect(texte('visualiseur-statut')).toBe('Fichier prêt à partager : /tmp/document-zumrel-landscape.pdf');
  });

  test('a refused save shows the save failure', async () => {
    hote(async () => {
      throw new Error('disque plein');
    });
    ouvrir(proprietes({ genererPdfBase64: async () => ({ ok: true, base64: 'SGVsbG8=' }) }));
    cliquer('visualiseur-partager');
    await attendre();
    expect(texte('visualiseur-statut')).toBe("Échec d'enregistrement Windows : disque plein");
  });

  test('a PDF that cannot be produced falls back to the ordinary save', async () => {
    const invoke = hote(async () => '/tmp/x.pdf');
    const p = proprietes({ genererPdfBase64: async () => ({ ok: false, base64: '' }), statutOperation: 'Export PDF terminé (Portrait (A4 vertical)).' });
    ouvrir(p);
    cliquer('visualiseur-partager');
    await attendre();
    expect(p.onTelechargerPdf).toHaveBeenCalledTimes(1);
    expect(invoke).not.toHaveBeenCalled();
    expect(texte('visualiseur-statut')).toBe('Export PDF terminé (Portrait (A4 vertical)).');
  });

  test('a rendering error ends with "Partage PDF impossible."', async () => {
    const invoke = hote(async () => '/tmp/x.pdf');
    ouvrir(proprietes({ genererPdfBase64: async () => Promise.reject(new Error('image illisible')) }));
    cliquer('visualiseur-partager');
    await attendre();
    expect(invoke).not.toHaveBeenCalled();
    expect(texte('visualiseur-statut')).toBe('Partage PDF impossible.');
  });
});
