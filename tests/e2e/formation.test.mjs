// The training screen in the real window: practice in training mode leaves the
// real registers untouched, and an evaluation is marked by the host.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demarrerApplication, jusqua } from './harnais.mjs';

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
  assert.match(await texte('carte-formation-module3'), /Réussi.*Note : 16\/20/);
  assert.match(await texte('progression-formation'), /Progression : 1 module\(s\) réussi\(s\) sur 5/);
  await app.capture('formation-1280-clair');
  await dansCarte('module3', 'Corrigé PDF');
  await app.element('visualiseur');
  await app.capture('formation-corrige-1280-clair');
});
