// Text contrast on every screen of the real window, in both themes: each
// visible text (text nodes, field values and placeholders, button labels) is
// measured against the background it is drawn on, and must reach WCAG AA:
// 4.5:1, or 3:1 for large text (24 px, or 18.66 px bold). Disabled controls
// are exempt, as WCAG allows.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { demarrerApplication, jusqua } from './harnais.mjs';

let app;

before(async () => {
  app = await demarrerApplication();
});

after(async () => {
  await app?.arreter();
});

const themes = ['clair', 'sombre'];
const idsModules = ['module1', 'module2', 'module3', 'module4', 'module5'];

// Runs in the page, serialised: the texts below their threshold, and how many
// texts were measured. Backgrounds are found by walking up the ancestors and
// compositing their background colours (alpha and opacity included) down to
// the first opaque one; a gradient counts as each of its colour stops and as
// what shows through it, the worst case winning. An image under a text cannot
// be measured: the screen fails with it.
function textesSousLeSeuil() {
  const PAS_DE_FOND = [0, 0, 0, 0];
  const enRgba = (css) => {
    if (css === 'transparent') return PAS_DE_FOND;
    let m = /^rgba?\(([^)]*)\)$/.exec(css);
    if (m) {
      const [r, g, b, a = 1] = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
      return [r, g, b, a];
    }
    m = /^color\(srgb ([^)]*)\)$/.exec(css);
    if (m) {
      const [r, g, b, a = 1] = m[1].split(/[\s/]+/).filter(Boolean).map(Number);
      return [r * 255, g * 255, b * 255, a];
    }
    throw new Error(`Couleur non reconnue : ${css}`);
  };
  const texteCouleur = ([r, g, b]) => `rgb(${Math.round(r)}, ${Math.round(g)}, ${Math.round(b)})`;
  // `haut` (with its alpha, times `opacite`) painted over the opaque `bas`.
  const composer = (haut, bas, opacite = 1) => {
    const a = haut[3] * opacite;
    return [0, 1, 2].map((i) => haut[i] * a + bas[i] * (1 - a)).concat(1);
  };
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const rapport = (a, b) => {
    const [claire, sombre] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (claire + 0.05) / (sombre + 0.05);
  };

  const opacites = new Map();
  const opaciteCumulee = (el) => {
    if (!el) return 1;
    if (!opacites.has(el)) opacites.set(el, Number(getComputedStyle(el).opacity) * opaciteCumulee(el.parentElement));
    return opacites.get(el);
  };

  // The possible opaque backgrounds behind `el`'s content.
  const fondsSous = (el) => {
    const couches = []; // top first; each is a list of possible colours
    for (let e = el; e; e = e.parentElement) {
      const style = getComputedStyle(e);
      const opacite = opaciteCumulee(e);
      if (style.backgroundImage !== 'none') {
        if (/url\(/.test(style.backgroundImage)) throw new Error(`Fond en image sous un texte : ${e.className}`);
        const arrets = (style.backgroundImage.match(/rgba?\([^)]*\)|color\([^)]*\)/g) ?? []).map(enRgba);
        couches.push(arrets.map((c) => [...c.slice(0, 3), c[3] * opacite]).concat([PAS_DE_FOND]));
      }
      const couleur = enRgba(style.backgroundColor);
      const effective = [...couleur.slice(0, 3), couleur[3] * opacite];
      couches.push([effective]);
      if (effective[3] >= 1) break;
    }
    let fonds = [[255, 255, 255, 1]];
    for (const couche of couches.reverse()) {
      fonds = couche.flatMap((c) => fonds.map((f) => composer(c, f)));
    }
    return fonds;
  };

  const visible = (el, rects) => {
    if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) return false;
    if (![...rects].some((r) => r.width > 0 && r.height > 0)) return false;
    // Text kept for screen readers only sits in a clipped box of one pixel.
    for (let e = el; e; e = e.parentElement) {
      const style = getComputedStyle(e);
      const boite = e.getBoundingClientRect();
      if (style.overflow !== 'visible' && (boite.width <= 1 || boite.height <= 1)) return false;
    }
    return true;
  };

  const inactif = (el) => {
    const controle = el.closest('button, input, select, textarea, [aria-disabled]');
    return !!controle && (controle.matches(':disabled') || controle.getAttribute('aria-disabled') === 'true');
  };

  // The colour of a field's placeholder: the last style rule for it that
  // matches the field (resolved where the field is), else the engine's own grey.
  const couleurIndicatif = (champ) => {
    let valeur = null;
    const parcourir = (regles) => {
      for (const regle of regles) {
        if (regle.cssRules) parcourir(regle.cssRules);
        if (!regle.selectorText || !regle.style?.color) continue;
        const parties = regle.selectorText.split(',').filter((s) => /::placeholder/.test(s));
        if (parties.some((s) => champ.matches(s.replace(/::placeholder/g, '').trim() || '*'))) valeur = regle.style.color;
      }
    };
    for (const feuille of document.styleSheets) parcourir(feuille.cssRules);
    if (valeur === null) return 'rgb(169, 169, 169)'; // WebKitGTK's own: darkgray, in both themes
    const sonde = document.createElement('span');
    sonde.style.color = valeur;
    champ.parentElement.append(sonde);
    const calculee = getComputedStyle(sonde).color;
    sonde.remove();
    return calculee;
  };

  const mesures = [];
  const mesurer = (el, texte, couleurTexte, rects) => {
    if (!texte.trim() || inactif(el) || !visible(el, rects)) return;
    const style = getComputedStyle(el);
    const echelle = el.offsetWidth > 0 ? el.getBoundingClientRect().width / el.offsetWidth : 1;
    const taille = parseFloat(style.fontSize) * echelle;
    const gras = Number(style.fontWeight) >= 700;
    const seuil = taille >= 24 || (gras && taille >= 18.66) ? 3 : 4.5;
    const couleur = enRgba(couleurTexte);
    let pire = null;
    for (const fond of fondsSous(el)) {
      const vu = composer(couleur, fond, opaciteCumulee(el));
      const r = rapport(vu, fond);
      if (!pire || r < pire.ratio) pire = { ratio: r, couleur: texteCouleur(vu), fond: texteCouleur(fond) };
    }
    mesures.push({
      element: `${el.tagName.toLowerCase()}${el.classList.length ? `.${[...el.classList].join('.')}` : ''}`,
      texte: texte.trim().replace(/\s+/g, ' ').slice(0, 70),
      ...pire,
      seuil,
    });
  };

  // An element's own text: its text children, read together ("Supprimer (1)").
  const ignores = 'script, style, noscript, template, select, textarea, svg';
  const textesPropres = new Map();
  const parcours = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let noeud = parcours.nextNode(); noeud; noeud = parcours.nextNode()) {
    const el = noeud.parentElement;
    if (!el || el.closest(ignores)) continue;
    const plage = document.createRange();
    plage.selectNodeContents(noeud);
    const propre = textesPropres.get(el) ?? { texte: '', rects: [] };
    propre.texte += noeud.data;
    propre.rects.push(...plage.getClientRects());
    textesPropres.set(el, propre);
  }
  for (const [el, { texte, rects }] of textesPropres) mesurer(el, texte, getComputedStyle(el).color, rects);
  const sansTexte = ['checkbox', 'radio', 'range', 'file', 'color', 'hidden', 'image'];
  for (const champ of document.body.querySelectorAll('input, textarea, select')) {
    if (champ instanceof HTMLInputElement && sansTexte.includes(champ.type)) continue;
    const rects = champ.getClientRects();
    if (champ instanceof HTMLSelectElement) {
      mesurer(champ, champ.selectedOptions[0]?.text ?? '', getComputedStyle(champ).color, rects);
    } else if (champ.value) {
      mesurer(champ, champ.value, getComputedStyle(champ).color, rects);
    } else if (champ.placeholder) {
      mesurer(champ, champ.placeholder, couleurIndicatif(champ), rects);
    }
  }

  const vus = new Set();
  const manquements = mesures.filter((m) => {
    const cle = `${m.element}|${m.texte}|${m.couleur}|${m.fond}`;
    if (m.ratio >= m.seuil || vus.has(cle)) return false;
    vus.add(cle);
    return true;
  });
  return { mesures: mesures.length, manquements: manquements.map((m) => ({ ...m, ratio: Math.floor(m.ratio * 100) / 100 })) };
}

// One list per test: every screen is measured, then the test fails once with all of them.
let manquements = [];

async function mesurer(ecran) {
  await app.dansLaPage(`
    await Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished));
    await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));`);
  const resultat = await app.dansLaPage(`return (${textesSousLeSeuil})();`);
  assert.ok(resultat.ok, `${ecran} : ${resultat.message}`);
  assert.ok(resultat.valeur.mesures > 0, `${ecran} : aucun texte mesuré`);
  for (const m of resultat.valeur.manquements) manquements.push({ ecran, ...m });
}

function verifierManquements() {
  const liste = manquements;
  manquements = [];
  assert.equal(liste.length, 0, `Contraste insuffisant :\n${liste.map((m) =>
    `- ${m.ecran} — ${m.element} « ${m.texte} » : ${m.couleur} sur ${m.fond}, ${m.ratio}:1 (seuil ${m.seuil}:1)`).join('\n')}`);
}

const element = (id, delai) => app.element(id, delai);
const cliquer = async (id) => (await element(id)).click();
const cliquerTexte = (libelle) => app.cliquerTexte(libelle);
const present = async (id) => (await app.driver.findElements(By.css(`[data-testid="${id}"]`))).length > 0;
const attendreAbsent = (id) => jusqua(async () => !(await present(id)), { message: `${id} fermé` });

async function themeCourant() {
  return app.driver.executeScript('return document.documentElement.dataset.theme');
}

// Reloads the interface once `script` has written to its storage, and waits for `pret`.
async function recharger(script, pret, message) {
  await app.driver.executeScript(script);
  await app.driver.navigate().refresh();
  await jusqua(async () => {
    try {
      return await pret();
    } catch {
      return false; // still loading
    }
  }, { delai: 20000, message });
}

// Before any account the theme comes from storage; afterwards from the header's button.
async function themeAvantCompte(nom) {
  await recharger(`localStorage.setItem("zumrel-theme", "${nom}")`,
    async () => (await themeCourant()) === nom && (await present('champ-identifiant')), `assistant en thème ${nom}`);
}

async function choisirTheme(nom) {
  if ((await themeCourant()) !== nom) await cliquer('bouton-theme');
  await jusqua(async () => (await themeCourant()) === nom, { message: `thème ${nom}` });
}

const largeurFenetre = (largeur, hauteur) => app.redimensionner(largeur, hauteur);

async function accueil() {
  await cliquerTexte('Accueil');
  await element('ecran-accueil');
}

async function fermerVisualiseur() {
  await cliquer('visualiseur-fermer');
  await attendreAbsent('visualiseur');
}

// The calendar of the form's first date field.
async function ouvrirCalendrier() {
  const bouton = await app.driver.findElement(By.css('[data-testid=formulaire-fiche] [data-testid^=bouton-calendrier-]'));
  await bouton.click();
  await jusqua(async () => (await app.driver.findElements(By.css('.zumrel-calendrier'))).length > 0, { message: 'calendrier' });
}

async function fermerCalendrier() {
  await app.driver.findElement(By.xpath('//*[contains(@class, "zumrel-calendrier")]//button[normalize-space(.)="Fermer"]')).click();
}

test('the set-up assistant and the empty dashboard, in both themes', async () => {
  for (const theme of themes) {
    await themeAvantCompte(theme);
    await mesurer(`assistant, étape 1 (${theme})`);
    await cliquer('bouton-creer-proprietaire');
    await jusqua(async () => (await app.driver.findElement(By.css('.zumrel-assistant-erreur')).getText()) !== '', {
      message: "erreur de l'assistant",
    });
    await mesurer(`assistant, étape 1 avec erreur (${theme})`);
    await cliquerTexte('Configurer ma structure');
    await mesurer(`assistant, étape 2 (${theme})`);
    await cliquerTexte('Précédent');
    // The assistant keeps its step in a draft, written just after the screen changes: the next
    // reload must find step 1 there.
    await jusqua(async () => app.driver.executeScript(
      'return JSON.parse(localStorage.getItem("zumrel-assistant-draft-v1") || "{}").etape === 1'), {
      message: "brouillon de l'assistant à l'étape 1",
    });
  }
  await app.preparerProprietaire();
  for (const theme of themes) {
    await choisirTheme(theme);
    await element('btn-charger-exemples');
    await mesurer(`tableau de bord vide (${theme})`);
  }
  await cliquer('btn-charger-exemples');
  await jusqua(async () => (await (await element('compte-module-module5')).getText()) === '3', { message: 'exemples' });
  verifierManquements();
});

for (const theme of themes) {
  test(`every desktop screen, dialog and document view in the ${theme} theme`, async () => {
    await choisirTheme(theme);
    // The notice shown after an update, over the dashboard.
    await recharger('localStorage.setItem("zumrel-last-seen-app-version", "1.0.0")', () => present('notice-version'),
      'avis de version');
    await mesurer(`tableau de bord avec l'avis de version (${theme})`);
    await cliquer('btn-fermer-notice-version');
    await cliquer('btn-rapport-synthese');
    await element('visualiseur', 20000);
    await mesurer(`visualiseur, synthèse (${theme})`);
    await cliquer('visualiseur-plus');
    await element('visualiseur-menu');
    await mesurer(`visualiseur, menu (${theme})`);
    await fermerVisualiseur();

    for (const id of idsModules) {
      await accueil();
      await cliquer(`acces-module-${id}`);
      await element('table-large');
      await mesurer(`${id}, liste (${theme})`);
      await (await app.bouton('Ouvrir')).click();
      await element('fiche-detaillee');
      await mesurer(`${id}, fiche (${theme})`);
      if (id === 'module1') {
        await cliquerTexte('WhatsApp');
        await element('message-module');
        await mesurer(`${id}, fiche avec message (${theme})`);
        await cliquerTexte('Supprimer');
        await app.attendreTexte('Confirmer la suppression');
        await mesurer(`${id}, confirmation de suppression (${theme})`);
        await cliquerTexte('Annuler');
        await cliquer('btn-apercu-fiche');
        await element('visualiseur', 20000);
        await mesurer(`${id}, visualiseur de la fiche (${theme})`);
        await fermerVisualiseur();
      }
      await cliquerTexte('Retour');
      await element('table-large');
      await cliquer('btn-nouvel-element');
      await element('formulaire-fiche');
      await ouvrirCalendrier();
      await mesurer(`${id}, formulaire, calendrier ouvert (${theme})`);
      await fermerCalendrier();
      if (id !== 'module1') {
        await cliquer('bouton-annuler-formulaire');
        await element('table-large');
        continue;
      }
      await cliquer('bouton-enregistrer-formulaire');
      await element('erreur-heure_iqama');
      await mesurer(`${id}, formulaire avec erreurs (${theme})`);
      await (await element('champ-imam_officiant')).sendKeys('Imam Moussa Traoré');
      await cliquer('bouton-annuler-formulaire');
      await element('dialogue-non-enregistre');
      await mesurer(`${id}, modifications non enregistrées du formulaire (${theme})`);
      await cliquer('dialogue-continuer');
      await cliquerTexte('Audit');
      await app.attendreTexte('Modifications non enregistrées');
      await mesurer(`${id}, modifications non enregistrées à la navigation (${theme})`);
      await cliquerTexte('Continuer la saisie');
      await cliquer('bouton-entrainement-formulaire');
      await element('banniere-formation');
      await mesurer(`${id}, mode formation (${theme})`);
      await app.capture(`banniere-formation-${theme}`);
      await cliquerTexte('Revenir au mode opérationnel');
      await attendreAbsent('banniere-formation');
      await element('table-large');
      await app.driver.findElement(By.css('[data-testid=table-large] tbody input[type=checkbox]')).click();
      await element('barre-selection');
      await mesurer(`${id}, liste avec sélection (${theme})`);
      await cliquer('btn-alignement');
      await app.driver.findElement(By.css('[data-testid=table-large] th:nth-child(2)')).click();
      await mesurer(`${id}, mode alignement (${theme})`);
      await cliquer('btn-alignement');
      const recherche = await app.driver.findElement(By.css('[data-testid=ecran-module] input[type=search]'));
      await recherche.sendKeys('introuvable');
      await app.attendreTexte('Aucun résultat ne correspond à votre recherche ou à vos filtres.');
      await mesurer(`${id}, recherche sans résultat (${theme})`);
      await cliquerTexte('Effacer les filtres');
      await mesurer(`${id}, recherche vide (${theme})`);
    }

    await cliquerTexte('Audit');
    await element('ecran-journal');
    await mesurer(`journal (${theme})`);
    await cliquerTexte("Vérifier l'intégrité SHA-256");
    await element('message-journal');
    await mesurer(`journal vérifié (${theme})`);
    await cliquer('btn-apercu-journal');
    await element('visualiseur', 20000);
    await mesurer(`visualiseur du journal (${theme})`);
    await fermerVisualiseur();

    await app.driver.findElement(By.css('[aria-label="Paramètres"]')).click();
    await element('ecran-parametres');
    await mesurer(`paramètres (${theme})`);
    await cliquer('btn-sauver-structure');
    await element('message-parametres');
    await mesurer(`paramètres enregistrés (${theme})`);
    await cliquer('param-tab-affichage');
    await mesurer(`paramètres, onglet Affichage (${theme})`);

    await cliquer('bouton-verrouiller');
    await element('ecran-connexion');
    await mesurer(`verrouillage (${theme})`);
    for (const chiffre of '654321') await cliquerTexte(chiffre);
    await cliquerTexte("Déverrouiller l'application");
    await app.attendreTexte('Code PIN incorrect. Veuillez réessayer.');
    await mesurer(`verrouillage, code erroné (${theme})`);
    await (await element('login-pin')).sendKeys('123456', Key.ENTER);
    await element('ecran-accueil', 20000);
    verifierManquements();
  });
}

for (const theme of themes) {
  test(`every phone screen and drawer at 360 px in the ${theme} theme`, async () => {
    await choisirTheme(theme);
    await accueil();
    await largeurFenetre(360, 740);
    try {
      await element('barre-bas');
      await mesurer(`tableau de bord 360 px (${theme})`);
      await cliquer('bouton-tiroir-modules');
      await element('tiroir-modules');
      await mesurer(`tiroir Modules 360 px (${theme})`);
      await cliquerTexte('Fermer');
      await attendreAbsent('tiroir-modules');
      await cliquerTexte('Plus');
      await element('tiroir-plus');
      await mesurer(`tiroir Plus 360 px (${theme})`);
      await cliquerTexte('Collectes, Zakat, Sadaqa & Dons');
      await element('table-etroite');
      await mesurer(`liste 360 px (${theme})`);
      await cliquerTexte('Outils ▾');
      await mesurer(`outils de la liste 360 px (${theme})`);
      await cliquerTexte('Outils ▴');
      // The row's "⋮" sits at the edge of the scrolling table: clicked where it is.
      await app.driver.executeScript('document.querySelector("[data-testid=table-etroite] button[aria-label=Actions]").click()');
      await element('actions-ligne');
      await mesurer(`actions d'une ligne 360 px (${theme})`);
      await cliquerTexte('Ouvrir la fiche détaillée');
      await element('fiche-detaillee');
      await mesurer(`fiche 360 px (${theme})`);
      await cliquer('btn-apercu-fiche');
      await element('visualiseur', 20000);
      await mesurer(`visualiseur 360 px (${theme})`);
      await fermerVisualiseur();
      // The sticky header would cover the sheet's "Retour" further down the page.
      await app.driver.executeScript('scrollTo(0, 0)');
      await cliquerTexte('Retour');
      await element('table-etroite');
      await cliquer('btn-nouvel-element');
      await element('formulaire-fiche');
      await ouvrirCalendrier();
      await mesurer(`formulaire 360 px, calendrier ouvert (${theme})`);
      await fermerCalendrier();
      await cliquer('bouton-annuler-formulaire');
      await element('table-etroite');
      await cliquer('bouton-tiroir-modules');
      await cliquerTexte('Journal SHA-256');
      await element('ecran-journal');
      await mesurer(`journal 360 px (${theme})`);
      await cliquer('bouton-tiroir-modules');
      await cliquerTexte('Paramètres');
      await element('ecran-parametres');
      await mesurer(`paramètres 360 px (${theme})`);
      await cliquerTexte('Accueil');
      await element('ecran-accueil');
    } finally {
      await largeurFenetre(1200, 800);
    }
    verifierManquements();
  });
}
