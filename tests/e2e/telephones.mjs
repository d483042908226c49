// Collaborators' phones for the journeys: Debian's Chromium on an insecure origin, as a
// phone's page on the Wi-Fi is (mosquee.lan mapped to 127.0.0.1), joined with the code of
// its invitation and its first access personalised.
import { chromium } from 'playwright-core';

export function lancerChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--host-resolver-rules=MAP mosquee.lan 127.0.0.1'],
  });
}

// A new collaborator created on the owner's window (`invoquer` calls its host), then signed in on a
// new phone through the join screen: { nom, page, contexte, id }.
export async function nouveauTelephone(navigateur, invoquer, port, { nom, identifiant, role = 'gestionnaire', largeur = 360 }) {
  const { invitation } = await invoquer('creer_collaborateur', {
    nom_complet: nom, identifiant, pin: '246810', mot_de_passe: 'secret1', telephone_whatsapp: '', role, base: 'zumrel://app',
  });
  const contexte = await navigateur.newContext({
    viewport: { width: largeur, height: 740 }, hasTouch: true, isMobile: largeur < 640,
    userAgent: 'Mozilla/5.0 (Linux; Android 13; SM-A135F) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36',
  });
  const page = await contexte.newPage();
  await page.goto(`http://mosquee.lan:${port}/rejoindre-equipe?invite=${invitation.code}`);
  const id = (t) => page.getByTestId(t);
  await id('btn-verifier-invitation-wifi').tap();
  await id('form-connexion-collaborateur').waitFor();
  await id('wifi-login-mdp').fill('secret1');
  await id('wifi-login-pin').fill('246810');
  await id('wifi-new-mdp').fill('perso99');
  await id('wifi-new-mdp-confirm').fill('perso99');
  await id('wifi-new-pin').fill('864200');
  await id('wifi-new-pin-confirm').fill('864200');
  await id('btn-connexion-collaborateur-wifi').tap();
  await id('banniere-wifi-secondaire').waitFor({ timeout: 30000 });
  return { nom: identifiant, page, contexte, id };
}
