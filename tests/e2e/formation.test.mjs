// The training screen in the real window: practice in training mode leaves the
// real registers untouched, and an evaluation is marked by the host.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { artefacts, demarrerApplication, jusqua } from './harnais.mjs';

let app;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire({ exemples: true });
  await app.redimensionner(1280, 800);
});

after(async () => {
  await app?.arreter();
});

const texte = (id) => app.driver.executeScript('return document.querySelector(`[data-testid="${arguments[0]}"]`)?.textContent ?? null', id);
const dansCarte = async (moduleId, libelle) => {
  const carte = await app.element(`carte-formation-${moduleId}`);
  await app.driver.executeScript(`const b = [...arguments[0].querySelectorAll('button')].find((x) => x.textContent === arguments[1]);
    b.scrollIntoView({ block: 'center' }); b.click();`, carte, libelle);
};

test('practice in training mode makes a record the real list never shows, and it leaves with training mode', async () => {
  await app.cliquerTexte('Formation');
  await app.element('ecran-formation');
  await dansCarte('module2', "S'entraîner en mode formation");
  await app.element('banniere-formation');
  const fiche = await app.dansLaPage(`return window.__ZUMREL_OUTILS_TEST__.donnees.enregistrerFiche('sermons_vendredi',
    { code_sermon: 'KHT-ESSAI', theme_khutbah: 'Sermon d\\'essai' }, true);`);
  assert.ok(fiche.ok, fiche.message);
  await app.cliquerTexte('Revenir au mode opérationnel');
  await jusqua(async () => (await texte('banniere-formation')) === null, { message: 'mode formation quitté' });
  await app.cliquerTexte('Sermons du vendredi (Jumu\'ah) & Prêches');
  await app.element('ecran-module');
  assert.equal((await texte('ecran-module')).includes('KHT-ESSAI'), false);
  await app.cliquerTexte('Formation');
  await jusqua(async () => (await texte('carte-formation-module2'))?.includes("Fiches d'entraînement créées : 1"), { message: 'compte' });
});

test('four right answers out of five give 16/20 and "Réussi"; the answer key opens in the viewer', async () => {
  await dansCarte('module3', "Passer l'évaluation (/20)");
  await app.element('formulaire-evaluation');
  await app.cliquerTexte('Corriger et noter (/20)');
  await jusqua(async () => (await texte('message-formation'))?.startsWith('Répondez à l\'ensemble des 5 questions'), { message: 'incomplète' });
  await app.driver.executeScript(`const f = document.querySelector('[data-testid=formulaire-evaluation]');
    [0, 1, 1, 0, 0].forEach((j, i) => f.querySelectorAll('fieldset')[i].querySelectorAll('input')[j].click());`);
  await app.capture('formation-evaluation-1280-clair');
  await app.cliquerTexte('Corriger et noter (/20)');
  await jusqua(async () => (await texte('message-formation'))?.startsWith(
    'Évaluation réussie pour « École coranique (Madrasa) & Élèves » : 16/20 (4/5 bonnes réponses).'), { message: '16/20' });
  // The cards follow once the marks are read again.
  await jusqua(async () => /Réussi.*Note : 16\/20/.test(await texte('carte-formation-module3')), { message: 'carte du module 3' });
  assert.match(await texte('progression-formation'), /Progression : 1 module\(s\) réussi\(s\) sur 5/);
  await app.capture('formation-1280-clair');
  await dansCarte('module3', 'Corrigé PDF');
  await app.element('visualiseur');
  await app.capture('formation-corrige-1280-clair');
});

const TOUTES_JUSTES = [0, 1, 1, 0, 1];

async function passerEvaluation(moduleId, reponses) {
  await dansCarte(moduleId, "Passer l'évaluation (/20)");
  await app.element('formulaire-evaluation');
  await app.driver.executeScript(`const f = document.querySelector('[data-testid=formulaire-evaluation]');
    arguments[0].forEach((j, i) => f.querySelectorAll('fieldset')[i].querySelectorAll('input')[j].click());`, reponses);
  await app.cliquerTexte('Corriger et noter (/20)');
  await jusqua(async () => (await texte('formulaire-evaluation')) === null, { message: `évaluation de ${moduleId} corrigée` });
}

// Saves the document of the open viewer and returns the saved file's path.
async function enregistrerDuVisualiseur() {
  await app.driver.executeScript('document.querySelector("[data-testid=visualiseur-enregistrer]").click()');
  const statut = await jusqua(async () => {
    const t = await texte('visualiseur-statut');
    return t?.startsWith('Fichier enregistré dans : ') ? t : null;
  }, { delai: 30000, message: 'titre PDF enregistré' });
  return statut.slice('Fichier enregistré dans : '.length);
}

// The print engine's fonts join "fi" and "ff" into ligatures, which NFKC splits again.
const texteDuPdf = (chemin) => execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).normalize('NFKC').replace(/\s+/g, ' ');

function pageEnImage(chemin, nom) {
  mkdirSync(artefacts, { recursive: true });
  execFileSync('pdftoppm', ['-r', '80', '-png', '-singlefile', chemin, join(artefacts, nom)]);
}

async function fermerVisualiseur() {
  await app.driver.executeScript('document.querySelector("[data-testid=visualiseur-retour]").click()');
  await jusqua(async () => (await texte('visualiseur')) === null, { message: 'visualiseur fermé' });
}

let apprenant;

test("a passed module's certificate: the viewer in the publisher's name, and a PDF with the learner, the module, the mark and the publisher", async () => {
  await fermerVisualiseur();
  apprenant = /Apprenant : (.*) · Progression/.exec(await texte('progression-formation'))[1];
  await dansCarte('module3', 'Certificat officiel');
  await app.element('visualiseur');
  await jusqua(async () => (await texte('visualiseur'))?.includes(
    `ZUMREL certifie que ${apprenant} a réussi le module « École coranique (Madrasa) & Élèves » de ZUMREL Minaret Pro avec la note vérifiée de 16/20.`),
  { message: 'texte du certificat' });
  const feuille = await texte('visualiseur-feuille');
  for (const attendu of ['CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE', 'Décerné à', 'POUR ZUMREL', 'WhatsApp officiel : ', 'Réf. : CERT-MNR-MODULE3-']) {
    assert.ok(feuille.includes(attendu), `« ${attendu} » absent de la feuille`);
  }
  const images = await app.driver.executeScript(`return [...document.querySelectorAll('[data-testid=visualiseur-feuille] img')]
    .map((i) => i.complete && i.naturalWidth > 0)`);
  assert.deepEqual(images, [true, true, true], 'logo, signature et cachet affichés');
  await app.capture('formation-certificat-1280-clair');

  const chemin = await enregistrerDuVisualiseur();
  assert.match(chemin, /Certificat-ZUMREL-CERT-MNR-MODULE3-\d{4}\.pdf$/);
  const pdf = texteDuPdf(chemin);
  for (const attendu of [apprenant, '« École coranique (Madrasa) & Élèves »', 'note vérifiée de 16/20', 'Note 16/20',
    'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE', 'POUR ZUMREL', 'Aminata Ngoma']) {
    assert.ok(pdf.includes(attendu), `« ${attendu} » absent du PDF :\n${pdf}`);
  }
  pageEnImage(chemin, 'formation-certificat-pdf');

  // The print page: the title, the learner and the mark without the pass mark, no table.
  const impression = app.installation.impression;
  rmSync(impression, { force: true });
  await app.driver.executeScript('document.querySelector("[data-testid=visualiseur-imprimer]").click()');
  await jusqua(async () => (await texte('visualiseur-statut'))?.startsWith("Aperçu d'impression A4 envoyé vers l'imprimante."), { message: 'impression' });
  await jusqua(() => existsSync(impression) && readFileSync(impression).subarray(-64).toString('latin1').includes('%%EOF'),
    { delai: 30000, pas: 300, message: 'impression complète' });
  const imprime = texteDuPdf(impression);
  for (const attendu of ['CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE', apprenant, 'note vérifiée de 16/20.', 'POUR ZUMREL', 'Aminata Ngoma']) {
    assert.ok(imprime.includes(attendu), `« ${attendu} » absent de l'impression :\n${imprime}`);
  }
  assert.equal(imprime.includes('Application métier'), false);
  await fermerVisualiseur();
});

test('five modules passed offer the diploma, still there after a restart; each opening has its own number', async () => {
  for (const id of ['module1', 'module2', 'module4']) await passerEvaluation(id, TOUTES_JUSTES);
  assert.equal(await texte('carte-diplome'), null, 'pas de diplôme à quatre modules');
  await passerEvaluation('module5', [0, 1, 1, 0, 0]);
  await jusqua(async () => (await texte('carte-diplome'))?.includes('Diplôme officiel ZUMREL de fin de formation acquis'),
    { message: 'carte du diplôme' });
  assert.match(await texte('progression-formation'), /Progression : 5 module\(s\) réussi\(s\) sur 5/);

  await app.redemarrer();
  await app.element('ecran-connexion', 20000);
  for (const chiffre of '123456') await app.cliquerTexte(chiffre);
  await app.cliquerTexte('OK');
  await app.element('ecran-accueil', 20000);
  await app.cliquerTexte('Formation');
  await app.element('carte-diplome');
  assert.match(await texte('carte-formation-module5'), /Réussi.*Note : 16\/20/);
  await app.capture('formation-diplome-1280-clair');

  const references = [];
  for (let i = 0; i < 2; i += 1) {
    await app.cliquerTexte('Ouvrir le diplôme officiel ZUMREL');
    await app.element('visualiseur');
    await jusqua(async () => (await texte('visualiseur-feuille'))?.includes('DIPLÔME OFFICIEL ZUMREL DE FIN DE FORMATION'), { message: 'diplôme' });
    references.push(/Réf\. : (DIPL-MNR-\d{4})/.exec(await texte('visualiseur-feuille'))[1]);
    if (i === 0) {
      const chemin = await enregistrerDuVisualiseur();
      assert.ok(chemin.endsWith(`Diplome-ZUMREL-${references[0]}.pdf`), chemin);
      const pdf = texteDuPdf(chemin);
      for (const attendu of ['DIPLÔME OFFICIEL ZUMREL DE FIN DE FORMATION', apprenant, "l'ensemble des 5 modules", 'Intégralité des 5 modules métier']) {
        assert.ok(pdf.includes(attendu), `« ${attendu} » absent du PDF :\n${pdf}`);
      }
      pageEnImage(chemin, 'formation-diplome-pdf');
    }
    await fermerVisualiseur();
  }
  assert.notEqual(references[0], references[1]);
});
