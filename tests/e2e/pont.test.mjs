// The command bridge of the real application: secure context and content
// policy, the page's save, share and link helpers through the host, argument
// checking, and slow commands that leave the page running.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readdirSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { demarrerApplication, jusqua } from './harnais.mjs';

const politiqueAttendue =
  "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; img-src 'self' data: blob:; " +
  "font-src 'self' data:; connect-src 'self' https://zumrel.com https://www.zumrel.com zumrel: " +
  'http://127.0.0.1:* http://localhost:*';

let app;
let documents;

before(async () => {
  app = await demarrerApplication();
  documents = join(app.installation.userprofile, 'Documents', 'ZUMREL Minaret Pro');
});

after(async () => {
  await app?.arreter();
});

const enregistrer = (nom, base64, ouvrirApres = false) =>
  app.dansLaPage(
    'return window.__ZUMREL_OUTILS_TEST__.fichiers.enregistrerFichier(a[0], "application/pdf", a[1], a[2]);',
    nom, base64, ouvrirApres,
  ).then((r) => r.valeur);

const invoquer = (commande, args) =>
  app.dansLaPage('return window.__ZUMREL_HOST__.invoke(a[0], a[1]);', commande, args);

test('the page is a secure context served with the content policy', async () => {
  const { valeur } = await app.dansLaPage(`
    const reponse = await fetch(location.href);
    return { securise: window.isSecureContext, origine: location.protocol,
             politique: reponse.headers.get('content-security-policy') };`);
  assert.deepEqual(valeur, { securise: true, origine: 'zumrel:', politique: politiqueAttendue });
});

test('the content policy lets the page call local HTTP but not load images from it', async () => {
  const demandes = [];
  const serveur = createServer((requete, reponse) => {
    demandes.push(requete.url);
    reponse.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain' });
    reponse.end('bonjour');
  });
  await new Promise((ok) => serveur.listen(0, '127.0.0.1', ok));
  const port = serveur.address().port;
  try {
    const { valeur } = await app.dansLaPage(`
      const refus = new Promise((ok) => document.addEventListener('securitypolicyviolation',
        (e) => ok(e.effectiveDirective), { once: true }));
      const image = new Image();
      image.src = 'http://127.0.0.1:' + a[0] + '/image.png';
      const texte = await (await fetch('http://127.0.0.1:' + a[0] + '/donnees')).text();
      return { texte, refus: await refus };`, port);
    assert.deepEqual(valeur, { texte: 'bonjour', refus: 'img-src' });
    assert.deepEqual(demandes, ['/donnees']);
  } finally {
    serveur.close();
  }
});

test('the save helper writes into Documents, cleaning the file name', async () => {
  const resultat = await enregistrer('reçu 12/2026.pdf', 'SGVsbG8=');
  const chemin = join(documents, 're_u 12_2026.pdf');
  assert.deepEqual(resultat, { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` });
  assert.equal(await readFile(chemin, 'utf8'), 'Hello');
});

test('a file name made only of dots is saved under the default name', async () => {
  const { valeur } = await app.dansLaPage(
    'const f = window.__ZUMREL_OUTILS_TEST__.fichiers; return f.enregistrerFichier("....", "application/pdf", f.texteEnBase64("reçu n° 1"), false);',
  );
  assert.equal(valeur.chemin, join(documents, 'document-zumrel.pdf'));
  assert.equal(await readFile(valeur.chemin, 'utf8'), 'reçu n° 1');
});

test('content with a character outside base64 fails and writes nothing', async () => {
  const avant = readdirSync(documents);
  const resultat = await enregistrer('dollar.pdf', 'SGVs$bG8=');
  assert.deepEqual(resultat, { ok: false, message: "Échec d'enregistrement Windows : Caractère base64 invalide" });
  assert.deepEqual(readdirSync(documents), avant);
});

test('saving with open-after hands the file to the default program; sharing does not', async () => {
  const ouvert = await enregistrer('recu-ouvert.pdf', 'SGVsbG8=', true);
  assert.equal(ouvert.ok, true);
  const partage = await app.dansLaPage(
    'return window.__ZUMREL_OUTILS_TEST__.fichiers.partagerFichier("recu-partage.pdf", "application/pdf", "SGVsbG8=", "Reçu");',
  );
  const cheminPartage = join(documents, 'recu-partage.pdf');
  assert.deepEqual(partage.valeur, { ok: true, chemin: cheminPartage, message: `Fichier prêt à partager : ${cheminPartage}` });
  const ouverts = await jusqua(async () => {
    const liste = await app.installation.lireOuverts();
    return liste.length ? liste : null;
  }, { message: 'ouverture du fichier' });
  assert.deepEqual(ouverts, [join(documents, 'recu-ouvert.pdf')]);
});

test('the host opens WhatsApp links and refuses every other link', async () => {
  const refus =
    "Ouverture refusée : seule l'ouverture volontaire de WhatsApp ou des pages officielles de l'éditeur ZUMREL est autorisée.";
  for (const url of ['https://example.org/', 'http://wa.me/242061234567', 'file:///etc/passwd']) {
    assert.deepEqual(await invoquer('ouvrir_url_externe', { url }), { ok: false, message: refus }, url);
  }
  const lien = 'https://wa.me/242061234567?text=Salam';
  assert.deepEqual(await invoquer('ouvrir_url_externe', { url: lien }), { ok: true, valeur: null });
  await jusqua(async () => (await app.installation.lireOuverts()).includes(lien), { message: 'ouverture du lien' });
  const { valeur } = await app.dansLaPage(
    'return window.__ZUMREL_OUTILS_TEST__.fichiers.ouvrirLienExterne("http://wa.me/242061234567");',
  );
  assert.equal(valeur, false);
});

test('a missing or mistyped argument is refused before the command runs', async () => {
  const cas = [
    [{ dossierApp: 'Essai', nomFichier: 'a.pdf', ouvrirApres: false },
      'Commande enregistrer_fichier_local : argument manquant « contenuBase64 ».'],
    [{ dossierApp: 'Essai', nomFichier: 'a.pdf', contenuBase64: 'QQ==', ouvrirApres: 'oui' },
      "Commande enregistrer_fichier_local : l'argument « ouvrirApres » doit être un booléen (true ou false)."],
    [{ dossierApp: 'Essai', nomFichier: 7, contenuBase64: 'QQ==', ouvrirApres: false },
      "Commande enregistrer_fichier_local : l'argument « nomFichier » doit être un texte."],
  ];
  for (const [args, message] of cas) {
    assert.deepEqual(await invoquer('enregistrer_fichier_local', args), { ok: false, message });
  }
  assert.equal(existsSync(join(app.installation.userprofile, 'Documents', 'Essai')), false);
  assert.deepEqual(await invoquer('supprimer_tout', {}), { ok: false, message: 'Commande inconnue : supprimer_tout.' });
});

test('the Wi-Fi server status before any start is the default one', async () => {
  const { valeur } = await invoquer('etat_serveur_wifi', {});
  assert.deepEqual(JSON.parse(valeur), {
    actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], revision: 0,
  });
});

test('a slow command leaves the page running and quick commands answering', async () => {
  // Under Xvfb the first frames wait for the software renderer to warm up: measure once frames flow.
  await app.dansLaPage(`await new Promise((ok) => {
    let n = 0;
    const suivante = () => (++n >= 10 ? ok() : requestAnimationFrame(suivante));
    requestAnimationFrame(suivante);
  });`);
  const { valeur } = await app.dansLaPage(`
    const ordre = [];
    let images = 0;
    let enCours = true;
    const compter = () => { images += 1; if (enCours) requestAnimationFrame(compter); };
    requestAnimationFrame(compter);
    const lente = window.__ZUMREL_HOST__.invoke('test_commande_lente', {}).then((r) => ordre.push('lente:' + r));
    await new Promise((ok) => setTimeout(ok, 300));
    await window.__ZUMREL_HOST__.invoke('etat_serveur_wifi', {}).then(() => ordre.push('rapide'));
    await lente;
    const imagesPendant = images;
    enCours = false;
    return { ordre, imagesPendant };`);
  assert.deepEqual(valeur.ordre, ['rapide', 'lente:termine']);
  // A frozen main thread would draw no frame at all during the two seconds of
  // the slow command; a free one draws about a hundred.
  assert.ok(valeur.imagesPendant >= 20, `images pendant la commande lente : ${valeur.imagesPendant}`);
});

test('pages outside the interface open in their own window, without the bridge and without a referrer', async () => {
  const rapports = [];
  const demandes = [];
  const serveur = createServer((requete, reponse) => {
    demandes.push({ url: requete.url, referer: requete.headers.referer ?? null });
    if (requete.url.startsWith('/rapport')) {
      rapports.push(new URL(requete.url, 'http://127.0.0.1').searchParams.get('pont'));
      reponse.end();
      return;
    }
    reponse.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    reponse.end(`<!doctype html><title>Page externe</title><script>
      const pont = Boolean(window.__ZUMREL_HOST__ || (window.webkit && window.webkit.messageHandlers &&
        window.webkit.messageHandlers.zumrel));
      fetch('/rapport?pont=' + pont);
    </script>`);
  });
  await new Promise((ok) => serveur.listen(0, '127.0.0.1', ok));
  const adresse = `http://127.0.0.1:${serveur.address().port}`;
  try {
    // Like the interface's own links: opened from a click.
    await app.dansLaPage(`
      const bouton = document.createElement('button');
      bouton.id = 'essai-ouvrir';
      bouton.textContent = 'Ouvrir';
      bouton.onclick = () => { window.open(a[0] + '/ouverte', '_blank', 'noopener,noreferrer'); bouton.remove(); };
      document.body.append(bouton);`, adresse);
    await app.driver.findElement(By.id('essai-ouvrir')).click();
    await app.dansLaPage('location.href = a[0] + "/naviguee";', adresse);
    await jusqua(() => rapports.length === 2, { message: 'deux pages externes chargées' });
    assert.deepEqual(rapports, ['false', 'false']);
    assert.deepEqual(
      demandes.filter((d) => !d.url.startsWith('/rapport')).map((d) => d.url).sort(),
      ['/naviguee', '/ouverte'],
    );
    assert.ok(demandes.every((d) => d.referer === null || d.referer.startsWith(adresse)), JSON.stringify(demandes));
    const { valeur } = await app.dansLaPage('return location.href');
    assert.equal(valeur, 'zumrel://app/index.html');
  } finally {
    serveur.close();
  }
});

test('every call settles: what JSON cannot carry is refused in French', async () => {
  // Each case builds its argument in the page; the call must answer within two seconds.
  const cas = [
    ['une fonction', '{ nomFichier: () => "a.pdf" }', "l'argument « nomFichier » ne peut pas être transmis (une fonction)"],
    ['un symbole', '{ nomFichier: Symbol("a") }', "l'argument « nomFichier » ne peut pas être transmis (un symbole)"],
    ['un élément de la page', '{ nomFichier: { fichier: document.body } }',
      "l'argument « nomFichier » ne peut pas être transmis (un élément de la page)"],
    ['un BigInt', '{ port: 10n }', "l'argument « port » ne peut pas être transmis (un grand entier BigInt)"],
    ['un nombre non fini', '{ port: [1, NaN] }', "l'argument « port » ne peut pas être transmis (un nombre non fini)"],
    ['un objet circulaire', '(() => { const o = { a: {} }; o.a.retour = o; return { donnees: o }; })()',
      "l'argument « donnees » ne peut pas être transmis (une référence circulaire)"],
    ['65 niveaux', 'imbriquer(64)', "l'argument « donnees » ne peut pas être transmis (plus de 64 niveaux d'imbrication)"],
    ['40 000 niveaux', 'imbriquer(40000)',
      "l'argument « donnees » ne peut pas être transmis (plus de 64 niveaux d'imbrication)"],
    ['des arguments qui sont une fonction', '() => 1', 'les arguments ne peuvent pas être transmis (une fonction)'],
  ];
  for (const [nom, argument, motif] of cas) {
    const { valeur } = await app.dansLaPage(`
      // The arguments object is level 1: { donnees: n arrays } reaches level n + 1.
      const imbriquer = (n) => { let v = 1; for (let i = 0; i < n; i++) v = [v]; return { donnees: v }; };
      const appel = window.__ZUMREL_HOST__.invoke('enregistrer_fichier_local', ${argument}).then(
        (v) => ({ ok: true, valeur: v }), (e) => ({ ok: false, message: e instanceof Error ? e.message : String(e) }));
      const delai = new Promise((ok) => setTimeout(() => ok('sans réponse'), 2000));
      return Promise.race([appel, delai]);`);
    assert.deepEqual(valeur, { ok: false, message: `Commande enregistrer_fichier_local : ${motif}.` }, nom);
  }
  // Plain JSON at the limit passes; undefined members are dropped as JSON drops them.
  const { valeur } = await app.dansLaPage(`
    let v = 1;
    for (let i = 0; i < 63; i++) v = [v];
    return window.__ZUMREL_HOST__.invoke('etat_serveur_wifi', { donnees: v, absent: undefined, liste: [null, 'a', 1.5, false] });`);
  assert.equal(JSON.parse(valeur).actif, false);
});

test('the host refuses over-deep arguments from a page that posts to its channel directly', async () => {
  const { valeur } = await app.dansLaPage(`
    const canal = window.webkit.messageHandlers.zumrel;
    const imbriquer = (n) => { let v = 1; for (let i = 0; i < n; i++) v = [v]; return { donnees: v }; };
    const envoyer = (n) => canal.postMessage({ commande: 'etat_serveur_wifi', arguments: imbriquer(n) })
      .then(() => 'accepté', (e) => e.message);
    return [await envoyer(63), await envoyer(64), await envoyer(1000)];`);
  const refus = "Appel natif refusé : les arguments dépassent 64 niveaux d'imbrication.";
  assert.deepEqual(valeur, ['accepté', refus, refus]);
});
