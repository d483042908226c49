// Layout of the five module lists in the real window, with long amounts,
// references and names: at 1280 and 1024 px the wide table fits its frame
// with its Actions column, at 360 px the phone table stays on the screen with
// finger-sized targets; amounts, references, dates and statuses stay on one
// line; every cell lines up with its row; the calendar's year reads whole.
// Each list is photographed in both themes into tests/e2e/artefacts.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { By } from 'selenium-webdriver';
import { demarrerApplication, jusqua } from './harnais.mjs';

let app;

// Two long records per module beside the three samples: the widest values a committee really types.
const modules = [
  {
    id: 'module1', table: 'prieres_quotidiennes', nom: 'Organisation des 5 prières & Imams',
    fiches: [
      { code_priere: 'PRI-MNR-301', date_priere: '14/03/2026', nom_priere: 'Tarawih (Ramadan)', heure_iqama: '20:30',
        imam_officiant: 'Imam Abdoulaye Mamadou Diallo-Kouyaté', muezzin_service: 'Ousmane Sow', fideles_presents: 1250,
        montant_verse: 318500, statut: 'Spéciale Ramadan' },
      { code_priere: 'PRI-MNR-302', date_priere: '15/03/2026', nom_priere: 'Salat al-Aïd', heure_iqama: '08:00',
        imam_officiant: 'Cheikh Mouhammad Al-Amine Traoré', muezzin_service: 'Bilal Kané', fideles_presents: 2400,
        montant_verse: 1250000, statut: 'Imam suppléant' },
    ],
  },
  {
    id: 'module2', table: 'sermons_vendredi', nom: "Sermons du vendredi (Jumu'ah) & Prêches",
    fiches: [
      { code_sermon: 'SER-MNR-303', date_vendredi: '13/03/2026', khatib_predicateur: 'Cheikh Mouhammad Al-Amine Traoré',
        langue_preche: 'Arabe & Bambara / Dioula', theme_khutbah: "La patience et la gratitude dans l'épreuve",
        fideles_estimes: 900, montant_attendu: 1500000, montant_verse: 1250000, reste_a_payer: 250000,
        statut: 'Prononcé & archivé' },
      { code_sermon: 'SER-MNR-304', date_vendredi: '20/03/2026', khatib_predicateur: 'Imam Abdoulaye Mamadou Diallo-Kouyaté',
        langue_preche: 'Arabe & Lingala / Kituba', theme_khutbah: 'Les droits du voisin et la fraternité du quartier',
        fideles_estimes: 750, montant_attendu: 400000, montant_verse: 318500, reste_a_payer: 81500, statut: 'À confirmer' },
    ],
  },
  {
    id: 'module3', table: 'ecole_coranique', nom: 'École coranique (Madrasa) & Élèves',
    fiches: [
      { code_eleve: 'ECO-MNR-305', date_inscription: '02/03/2026', nom_complet: 'Aïssatou Bintou Ndiaye-Koulibaly',
        parent_tuteur: 'Mamadou Ndiaye', telephone: '+242 06 512 34 56', oustaz_enseignant: 'Oustaz Ibrahima Cissé',
        niveau_coranique: 'Hifz avancé (31 à 60 Hizb)', hizb_memorises: 42, montant_attendu: 0, montant_verse: 0,
        reste_a_payer: 0, statut: 'Exempté social (Orphelin)' },
      { code_eleve: 'ECO-MNR-306', date_inscription: '03/03/2026', nom_complet: 'Abdourahmane Seydou Mbemba-Loubaki',
        parent_tuteur: 'Fatoumata Mbemba', telephone: '+242 05 631 22 10', oustaz_enseignant: 'Oustaz Moussa Bâ',
        niveau_coranique: 'Initiation & Alphabet (Nourania)', hizb_memorises: 3, montant_attendu: 25000, montant_verse: 12500,
        reste_a_payer: 12500, statut: 'Contribution en retard' },
    ],
  },
  {
    id: 'module4', table: 'collectes_mosquee', nom: 'Collectes, Zakat, Sadaqa & Dons',
    fiches: [
      { reference_recu: 'REC-MNR-307', date_collecte: '06/03/2026', donateur_fidele: 'El Hadji Mamadou Lamine Sissoko',
        telephone: '+242 06 512 34 56', nature_collecte: 'Parrainage Madrasa / Corans', mode_paiement: 'Espèces (Tronc / Enveloppe)',
        montant_attendu: 1250000, montant_verse: 1250000, reste_a_payer: 0, statut: 'Encaissé & Reçu remis' },
      { reference_recu: 'REC-MNR-308', date_collecte: '07/03/2026', donateur_fidele: 'Famille Abdou Karim Moukouri-Nganga',
        telephone: '+242 05 631 22 10', nature_collecte: 'Iftar & Solidarité Ramadan', mode_paiement: 'MTN Mobile Money',
        montant_attendu: 500000, montant_verse: 318500, reste_a_payer: 181500, statut: 'Promesse enregistrée' },
    ],
  },
  {
    id: 'module5', table: 'caisse_mosquee', nom: "Caisse, Travaux & Dépenses d'entretien",
    fiches: [
      { reference_mvt: 'CAI-MNR-305', date_mvt: '09/03/2026', type_mouvement: 'Sortie',
        rubrique_caisse: 'Aide sociale (Orphelins, Veuves, Malades)', designation: 'Sacs de riz et huile pour les veuves du quartier',
        beneficiaire_tiers: 'Association des veuves de Moungali', mode_paiement: 'Compte bancaire mosquée', montant_mvt: 318500,
        statut: 'En attente de visa' },
      { reference_mvt: 'CAI-MNR-304', date_mvt: '10/03/2026', type_mouvement: 'Entrée',
        rubrique_caisse: 'Versement collectes mosquée', designation: 'Versement des collectes du mois de Ramadan',
        beneficiaire_tiers: 'Trésorier du comité', mode_paiement: 'Espèces caisse', montant_mvt: 1250000,
        statut: 'Validé par le comité' },
    ],
  },
];

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
  for (const m of modules) {
    for (const fiche of m.fiches) {
      const { ok, message } = await app.dansLaPage(
        "await window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche(a[0], a[1], false);", m.table, fiche);
      assert.ok(ok, message);
    }
  }
});

after(async () => {
  await app?.arreter();
});

async function redimensionner(largeur, hauteur) {
  await app.redimensionner(largeur, hauteur);
  // The shell redraws for its new device class once the window has its width.
  const classe = largeur < 640 ? 'zumrel-telephone' : 'zumrel-bureau';
  await jusqua(() => app.driver.executeScript(
    'return innerWidth === arguments[0] && document.querySelector("[data-testid=espace-travail]").classList.contains(arguments[1])',
    largeur, classe), { message: `${largeur} px` });
}

// The header button on wider screens, the modules drawer's entry on phones.
async function choisirTheme(theme) {
  if ((await app.driver.executeScript('return document.documentElement.dataset.theme')) === theme) return;
  const boutons = await app.driver.findElements(By.css('[data-testid=bouton-theme]'));
  if (boutons.length) {
    await boutons[0].click();
  } else {
    await (await app.element('bouton-tiroir-modules')).click();
    await app.cliquerTexte(theme === 'sombre' ? 'Mode sombre' : 'Mode clair');
  }
  await jusqua(async () => (await app.driver.executeScript('return document.documentElement.dataset.theme')) === theme, {
    message: `thème ${theme}`,
  });
}

async function ouvrirModule(m, table) {
  if ((await app.driver.findElements(By.css('[data-testid=bouton-tiroir-modules]'))).length) {
    await (await app.element('bouton-tiroir-modules')).click();
    await app.element('tiroir-modules');
  }
  // An entry redrawn between being found and being clicked is looked up again.
  await jusqua(() => app.cliquerTexte(m.nom).then(() => true, (e) => {
    if (e.name === 'StaleElementReferenceError') return false;
    throw e;
  }), { message: `entrée ${m.nom}` });
  await jusqua(() => app.driver.executeScript(
    `return document.querySelector('.ecran-module-titre')?.textContent === arguments[0]
      && document.querySelectorAll('[data-testid=' + arguments[1] + '] tbody tr[data-ligne]').length === 5`, m.nom, table),
  { message: `liste de ${m.id}` });
}

// Everything that is wrong with the table's layout, measured in the page:
// cut or wrapped values, cells off their row or past their frame, and on
// phones targets smaller than a finger or past the screen's edge.
const MESURER_TABLE = `
  const [idTable, cibles] = a;
  const conteneur = document.querySelector('[data-testid=' + idTable + ']');
  const table = conteneur.querySelector('table');
  const problemes = [];
  const cadre = conteneur.getBoundingClientRect();
  const droite = Math.min(cadre.right, innerWidth);
  if (cadre.left < 0 || cadre.right > innerWidth + 0.5) problemes.push('cadre hors écran : ' + cadre.left + '..' + cadre.right);
  if (conteneur.scrollWidth > conteneur.clientWidth) {
    problemes.push('tableau coupé : ' + conteneur.scrollWidth + ' px pour ' + conteneur.clientWidth);
  }
  if (document.documentElement.scrollWidth > innerWidth) problemes.push('page plus large que l’écran');
  const etiquettes = '.ecran-module-exemple, .ecran-module-ex';
  const insecable = /^(?:[A-Z]{3}-[A-Z0-9]+-\\d+|\\d\\d\\/\\d\\d\\/\\d{4}|[\\d\\s\\u00a0\\u202f]+ FCFA)$/;
  const lignesDe = (noeuds) => {
    const hauts = new Set();
    for (const n of noeuds) {
      const r = document.createRange();
      r.selectNodeContents(n);
      for (const b of r.getClientRects()) if (b.width > 0) hauts.add(Math.round(b.top));
    }
    return hauts.size;
  };
  for (const ligne of table.rows) {
    const l = ligne.getBoundingClientRect();
    for (const cellule of ligne.cells) {
      const nom = ligne.rowIndex + ':' + cellule.cellIndex + ' « ' + cellule.textContent.trim().slice(0, 24) + ' »';
      const c = cellule.getBoundingClientRect();
      if (c.right > droite + 0.5) problemes.push(nom + ' dépasse le cadre (' + Math.round(c.right) + ' > ' + Math.round(droite) + ')');
      if (Math.abs(c.top - l.top) > 1 || Math.abs(c.bottom - l.bottom) > 1) {
        problemes.push(nom + ' décalée de sa ligne (haut ' + Math.round(c.top - l.top) + ' px, bas ' + Math.round(c.bottom - l.bottom) + ' px)');
      }
      for (const e of [cellule, ...cellule.querySelectorAll('*')]) {
        if (!(e instanceof HTMLElement) || getComputedStyle(e).display === 'inline') continue;
        if (e.scrollWidth > e.clientWidth + 1) problemes.push(nom + ' coupée dans ' + e.tagName.toLowerCase());
      }
      const textes = [];
      const parcours = document.createTreeWalker(cellule, NodeFilter.SHOW_TEXT);
      while (parcours.nextNode()) if (!parcours.currentNode.parentElement.closest(etiquettes)) textes.push(parcours.currentNode);
      const valeur = textes.map((t) => t.textContent).join('').trim();
      if (ligne.parentElement.tagName === 'TBODY' && (insecable.test(valeur) || cellule.querySelector('.zumrel-badge-statut'))) {
        const n = lignesDe(textes.filter((t) => t.textContent.trim()));
        if (n !== 1) problemes.push(nom + ' sur ' + n + ' lignes');
      }
    }
  }
  if (cibles) {
    for (const e of conteneur.querySelectorAll('input[type=checkbox], button')) {
      const cible = e.closest('label') ?? e;
      cible.scrollIntoView({ block: 'center' });
      const r = cible.getBoundingClientRect();
      const nom = (e.getAttribute('aria-label') ?? e.textContent) + ' (ligne ' + e.closest('tr').rowIndex + ')';
      if (r.width < 44 || r.height < 44) problemes.push(nom + ' : cible de ' + Math.round(r.width) + ' x ' + Math.round(r.height));
      if (r.left < -0.5 || r.right > innerWidth + 0.5) {
        problemes.push(nom + ' hors écran : ' + Math.round(r.left) + '..' + Math.round(r.right));
      }
      // A press at each edge's middle reaches the target (rounded corners aside).
      const x = (r.left + r.right) / 2;
      const y = (r.top + r.bottom) / 2;
      const bords = [[r.left + 1, y], [r.right - 1, y], [x, r.top + 1], [x, r.bottom - 1]];
      if (!bords.every(([bx, by]) => cible.contains(document.elementFromPoint(bx, by)))) problemes.push(nom + ' : bords non cliquables');
    }
    scrollTo(0, 0);
  }
  return problemes;`;

const cas = [
  { largeur: 1280, hauteur: 800, table: 'table-large', cibles: false },
  { largeur: 1024, hauteur: 768, table: 'table-large', cibles: false },
  { largeur: 360, hauteur: 740, table: 'table-etroite', cibles: true },
];

for (const { largeur, hauteur, table, cibles } of cas) {
  test(`at ${largeur} px every list keeps its columns whole, its values on one line and its cells on their rows`, async () => {
    await redimensionner(largeur, hauteur);
    const problemes = {};
    for (const theme of ['clair', 'sombre']) {
      await choisirTheme(theme);
      for (const m of modules) {
        await ouvrirModule(m, table);
        await app.capture(`liste-${m.id}-${largeur}-${theme}`);
        const { ok, valeur, message } = await app.dansLaPage(MESURER_TABLE, table, cibles);
        assert.ok(ok, message);
        if (valeur.length) problemes[`${m.id} ${theme}`] = valeur;
      }
    }
    await choisirTheme('clair');
    assert.deepEqual(problemes, {});
  });
}

test("at 360 px the calendar's month and year boxes show their whole text, on the screen", async () => {
  await redimensionner(360, 740);
  await ouvrirModule(modules[4], 'table-etroite');
  await (await app.element('btn-nouvel-element')).click();
  await (await app.element('bouton-calendrier-date_mvt')).click();
  await app.element('calendrier-date_mvt');
  await app.capture('calendrier-360-clair');
  const { valeur } = await app.dansLaPage(`
    const calendrier = document.querySelector('[data-testid=calendrier-date_mvt]');
    const r = calendrier.getBoundingClientRect();
    const boites = [...calendrier.querySelectorAll('select')].map((s) => {
      const largeur = s.getBoundingClientRect().width;
      // The width the engine gives the box to show its longest choice whole.
      s.style.width = 'max-content';
      s.style.maxWidth = 'none';
      const voulue = s.getBoundingClientRect().width;
      s.style.width = '';
      s.style.maxWidth = '';
      return { boite: s.getAttribute('aria-label'), assez: largeur >= voulue - 0.5, largeur, voulue };
    });
    return { gauche: r.left, droite: r.right, boites };`);
  assert.ok(valeur.gauche >= 0 && valeur.droite <= 360, JSON.stringify(valeur));
  assert.deepEqual(valeur.boites.map((b) => [b.boite, b.assez]), [['Mois', true], ['Année', true]], JSON.stringify(valeur.boites));
  await (await app.element('bouton-annuler-formulaire')).click();
  await app.element('table-etroite');
});
