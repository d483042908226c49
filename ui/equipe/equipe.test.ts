import { describe, expect, it } from 'vitest';
import { structureParDefaut } from '../../exchange/identite';
import type { Compte, Invitation, SessionWifi } from '../hote/donnees';
import {
  chiffresSeulement, formulaireInitial, heureLocale, lienWhatsAppInvitation, messageInvitation, refusFormulaire, surBase,
  texteArretPartage, texteRevocation, textesEquipe, type FormulaireCollaborateur,
} from './equipe';

const invitation: Invitation = {
  code: '042137', collaborateur_id: 'c1', identifiant: 'amina', nom_complet: 'Amina Koné', telephone_whatsapp: '+242 06 123 45 67',
  lien_local: 'http://192.168.1.23:47820/rejoindre-equipe?invite=042137',
  cree_le: new Date(2026, 11, 1, 14, 3, 20).toISOString(), expire_le: new Date(2026, 11, 1, 14, 18, 20).toISOString(),
  expire_le_ms: new Date(2026, 11, 1, 14, 18, 20).getTime(), statut: 'active',
};

describe('team creation form', () => {
  const valide: FormulaireCollaborateur = { ...formulaireInitial(null), nom: 'Amina Koné', identifiant: ' Amina ', pin: '246810', motDePasse: 'secret' };
  const comptes = [{ identifiant: 'moussa' } as Compte];

  it('starts with the country\'s dialling code, the operator role and the default Wi-Fi name', () => {
    expect(formulaireInitial(null)).toMatchObject({ whatsapp: '+242 ', role: 'operateur', nomWifi: 'Wi-Fi Équipe', nom: '' });
    expect(formulaireInitial({ ...structureParDefaut(), paysCode: 'SN' }).whatsapp).toBe('+221 ');
  });

  it.each([
    [{ motDePasse: 'court' }, textesEquipe.formulaireIncomplet],
    [{ pin: '12345' }, textesEquipe.formulaireIncomplet],
    [{ nom: '  ' }, textesEquipe.formulaireIncomplet],
    [{ identifiant: ' MOUSSA ' }, textesEquipe.identifiantExistant],
    [{}, null],
  ])('refuses %o with the screen\'s message', (changement, attendu) => {
    expect(refusFormulaire({ ...valide, ...changement }, comptes)).toBe(attendu);
  });

  it('keeps digits only, six at most, in the PIN and code entries', () => {
    expect(chiffresSeulement('12a3 45-678')).toBe('123456');
  });
});

describe('invitation message', () => {
  it('is the nineteen lines with the local expiry time, the advice to keep the page open and the inviting account', () => {
    const lignes = messageInvitation(invitation, '', 'proprietaire').split('\n');
    expect(lignes).toHaveLength(19);
    expect(lignes[2]).toBe('Bonjour *Amina Koné*,');
    expect(lignes[4]).toBe('Votre accès collaborateur à *ZUMREL Minaret Pro* est prêt.');
    expect(lignes[7]).toBe("Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.");
    expect(lignes[10]).toBe(invitation.lien_local);
    expect(lignes[11]).toBe("Code d'invitation : *042137*");
    expect(lignes[12]).toBe("Valable jusqu'à *14:18*, soit 15 minutes après sa génération.");
    expect(lignes[16]).toBe("Gardez ensuite la page ouverte : si l'appareil maître devient injoignable, ne la rechargez pas et ne la fermez pas. Vos saisies y restent et partiront à son retour.");
    expect(lignes[18]).toBe('Si votre invitation a expiré, demandez-en une nouvelle à proprietaire.');
    expect(messageInvitation(invitation, 'Wi-Fi Mosquée', 'x').split('\n')[7]).toMatch(/^Connectez votre appareil à Wi-Fi Mosquée\. /);
    expect(heureLocale(invitation.expire_le)).toBe('14:18');
  });

  it('goes to the number\'s digits on WhatsApp, or to a conversation the owner chooses', () => {
    expect(lienWhatsAppInvitation('+242 06 123 45 67', 'Bonjour *A* & co')).toBe('https://wa.me/242061234567?text=Bonjour%20*A*%20%26%20co');
    expect(lienWhatsAppInvitation('aucun', 'x')).toBe('https://wa.me/?text=x');
  });

  it('moves its link onto the server\'s address', () => {
    expect(surBase({ ...invitation, lien_local: 'zumrel://app/rejoindre-equipe?invite=042137' }, 'http://10.0.0.5:47821/').lien_local)
      .toBe('http://10.0.0.5:47821/rejoindre-equipe?invite=042137');
  });
});

describe('questions before devices are cut off', () => {
  const session = { identifiant: 'amina', device_label: 'Téléphone Amina' } as SessionWifi;

  it.each([
    [0, "Aucun appareil n'est connecté en ce moment."],
    [1, "1 appareil connecté perdra l'accès aux registres."],
    [3, "3 appareils connectés perdront l'accès aux registres."],
  ])('stopping with %i device(s) says so, and that their unsent changes stay on them', (connectes, debut) => {
    expect(texteArretPartage(connectes)).toBe(`${debut} Les modifications qu'ils n'ont pas encore envoyées restent sur ces ` +
      'appareils, prêtes à partir quand le partage sera réactivé.');
  });

  it.each([
    [1, "Aucun autre appareil n'est connecté."],
    [2, '1 autre appareil reste connecté.'],
    [4, '3 autres appareils restent connectés.'],
  ])('revoking one device of %i names it and counts the others', (connectes, fin) => {
    expect(texteRevocation(session, connectes)).toBe("« amina (Téléphone Amina) » perdra l'accès aux registres tout de suite. " +
      `Les modifications qu'il n'a pas encore envoyées restent sur cet appareil et ne seront pas reçues ici. ${fin}`);
  });
});
