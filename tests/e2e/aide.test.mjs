// The help centre in the real window: its tabs made from the catalogue, the way
// to a module, the training and the updates, the A4 user guide saved as a PDF
// with a section per module, and every tab within a 360 px window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { artefacts, demarrerApplication, jusqua, racineProjet } from './harnais.mjs';

const { modules } = JSON.parse(readFileSync(join(racineProjet, 'core', 'catalogue.json'), 'utf8'));
let app;

before(async () => {
  app = await demarrerApplication();
  await app.preparerProprietaire();
  await app.redimensionner(1280, 800);
});

after(async () => {
  await app?.arreter();
});

const texte = (id) => app.driver.executeScript('return document.querySelector(`[data-testid="${arguments[0]}"]`)?.textContent ?? null', id);
const cliquer = (id) => app.driver.executeScript(`const b = document.querySelector('[data-testid="' + arguments[0] + '"]');
  b.scrollIntoView({ block: 'center' }); b.click();`, id);

test("a module's tab lists its required fields and opens it; the owner's help leads to the updates", async () => {
  await app.cliquerTexte('Aide');
  await app.element('ecran-aide');
  assert.equal(await app.driver.executeScript('return document.querySelector("[data-testid=onglet-aide-prise-en-main]").getAttribute("aria-selected")'), 'true');
  await app.capture('aide-1280-clair');
  const module4 = modules.find((m) => m.id === 'module4');
  await cliquer('onglet-aide-module4');
  const requis = module4.champs.filter((c) => c.obligatoire).map((c) => c.libelle).join(', ');
  await jusqua(async () => (await texte('panneau-aide'))?.includes(`Renseignez les champs obligatoires : ${requis}.`), { message: 'champs de module4' });
  assert.ok((await texte('panneau-aide')).includes(`Module : ${module4.nom}`));
  await app.capture('aide-module4-1280-clair');
  await cliquer('btn-aide-ouvrir-module4');
  await app.element('ecran-module');
  await app.cliquerTexte('Aide');
  await cliquer('btn-aide-mises-a-jour');
  await app.element('ecran-mises-a-jour');
});

test('the user guide is saved as a PDF with the general sections and, per module, its document and first six fields', async () => {
  await app.cliquerTexte('Aide');
  await cliquer('btn-guide-aide');
  await app.element('visualiseur');
  await cliquer('visualiseur-enregistrer');
  const statut = await jusqua(async () => {
    const t = await texte('visualiseur-statut');
    return t?.startsWith('Fichier enregistré dans : ') ? t : null;
  }, { delai: 30000, message: 'guide enregistré' });
  const chemin = statut.slice('Fichier enregistré dans : '.length);
  assert.match(chemin, /Guide-Aide-mnr\.pdf$/);
  const pdf = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  const attendus = [
    "GUIDE D'UTILISATION HORS LIGNE — ZUMREL MINARET PRO",
    '1. Travail 100 % hors ligne et données sur votre appareil',
    '2. Mises à jour ponctuelles sans perte de données',
    '3. Sauvegardes chiffrées et verrouillage par code PIN',
    '4. Équipe & Wi-Fi local',
    "Travailler hors ligne : Un téléphone qui perd le Wi-Fi garde ses saisies",
  ];
  for (const m of modules) {
    attendus.push(`Module : ${m.nom} (${m.objetCentral})`, `Document officiel associé : ${m.documents[0]?.nom ?? 'Pièce A4'}.`,
      `Champs principaux : ${m.champs.slice(0, 6).map((c) => c.libelle).join(', ')}.`);
  }
  for (const attendu of attendus) assert.ok(pdf.includes(attendu), `« ${attendu} » absent du guide :\n${pdf}`);
  mkdirSync(artefacts, { recursive: true });
  execFileSync('pdftoppm', ['-r', '60', '-png', '-f', '1', '-l', '1', '-singlefile', chemin, join(artefacts, 'aide-guide-pdf')]);
  await cliquer('visualiseur-retour');
});

test('at 360 px every tab of the help renders without a horizontal scroll', async () => {
  await app.redimensionner(360, 740);
  const onglets = ['prise-en-main', 'equipe-wifi', ...modules.map((m) => m.id)];
  for (const onglet of onglets) {
    await cliquer(`onglet-aide-${onglet}`);
    await jusqua(async () => app.driver.executeScript(
      'return document.querySelector(`[data-testid="onglet-aide-${arguments[0]}"]`).getAttribute("aria-selected") === "true"', onglet),
    { message: `onglet ${onglet}` });
    const { page, fenetre } = await app.driver.executeScript(
      'return { page: document.documentElement.scrollWidth, fenetre: innerWidth }');
    assert.ok(page <= fenetre, `onglet ${onglet} : ${page} px de large pour ${fenetre} px`);
  }
  await app.driver.executeScript('scrollTo(0, 0)');
  await app.capture('aide-360-clair');
});

test('at 1024 px in the dark theme the help and the training screens stay within the window', async () => {
  await app.redimensionner(1024, 768);
  await cliquer('bouton-theme');
  await jusqua(async () => app.driver.executeScript('return document.documentElement.dataset.theme === "sombre"'), { message: 'thème sombre' });
  for (const [entree, ecran] of [['Aide', 'ecran-aide'], ['Formation', 'ecran-formation']]) {
    await app.cliquerTexte(entree);
    await app.element(ecran);
    const { page, fenetre } = await app.driver.executeScript(
      'return { page: document.documentElement.scrollWidth, fenetre: innerWidth }');
    assert.ok(page <= fenetre, `${ecran} : ${page} px de large pour ${fenetre} px`);
    await app.capture(`${ecran.replace('ecran-', '')}-1024-sombre`);
  }
});
