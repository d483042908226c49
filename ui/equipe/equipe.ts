// The team screen's rules and texts: the creation form's checks and initial
// values, the invitation message and its WhatsApp link, the messages of each
// operation, and the Wi-Fi sharing status as the host reports it.
import { paysParCode, type Structure } from '../../exchange/identite';
import { identifiantCanonique } from '../../security/connexion';
import { application, prefixeWhatsApp } from '../hote/application';
import { etatWifiParDefaut, type EtatServeurWifi } from '../coquille/contexteShell';
import type { Compte, Invitation, SessionWifi } from '../hote/donnees';
import { invoquer } from '../hote/hote';

export const textesEquipe = {
  titreEcran: 'Équipe & Wi-Fi local',
  titrePartage: 'Partage Wi-Fi local multi-appareils',
  textePartage:
    'Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent via leur navigateur ou QR Code sur le même réseau Wi-Fi.',
  pdf: 'Aperçu & PDF A4',
  imprimer: 'Imprimer',
  arrete: 'Serveur Wi-Fi arrêté',
  activer: 'Activer le partage Wi-Fi local',
  arreter: 'Arrêter le partage Wi-Fi',
  aucunAppareil:
    'Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui son QR Code ou son lien d\'invitation (15 min).',
  revoquerAppareil: 'Révoquer cet appareil',
  titreCreation: 'Créer un collaborateur & générer son invitation (15 min)',
  creer: 'Créer collaborateur & invitation 15 min',
  codeInvitation: 'Code d\'invitation 15 minutes :',
  lienExact: 'Lien exact : ',
  copierLien: 'Copier le lien',
  copierInvitation: 'Copier l\'invitation',
  envoyerWhatsApp: 'Envoyer sur WhatsApp',
  scanner: 'Scanner pour rejoindre',
  titreVerification: 'Vérifier un code d\'invitation (15 minutes)',
  placeholderCode: 'Code à 6 chiffres',
  validerCode: 'Valider l\'invitation',
  lienCopie: 'Lien d\'invitation exact copié dans le presse-papiers.',
  invitationCopiee: 'Message d\'invitation copié dans le presse-papiers.',
  formulaireIncomplet:
    'Saisissez le nom complet, l\'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.',
  identifiantExistant: 'Cet identifiant existe déjà sur cet appareil.',
  codeIncomplet: 'Saisissez le code d\'invitation à 6 chiffres.',
  arretePartage: 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.',
  partageAbsent: 'Activez d\'abord le partage Wi-Fi pour envoyer ce lien.',
  titreArret: 'Arrêter le partage Wi-Fi ?',
  titreRevocation: 'Révoquer cet appareil ?',
  reprendreConflits: 'Reprendre les conflits',
  nomWifiParDefaut: 'Wi-Fi Équipe',
} as const;

export const portPartage = 47820;

export interface FormulaireCollaborateur {
  nom: string;
  identifiant: string;
  pin: string;
  motDePasse: string;
  whatsapp: string;
  role: 'gestionnaire' | 'operateur' | 'lecteur';
  nomWifi: string;
}

// The dialling code of the identity's country, then a space.
export function formulaireInitial(structure: Structure | null): FormulaireCollaborateur {
  const indicatif = paysParCode(structure?.paysCode).indicatif;
  return { nom: '', identifiant: '', pin: '', motDePasse: '', whatsapp: `${indicatif} `, role: 'operateur', nomWifi: textesEquipe.nomWifiParDefaut };
}

// The form's own check, before the host checks it again; null when it may be sent.
export function refusFormulaire(f: FormulaireCollaborateur, comptes: readonly Compte[]): string | null {
  if (!f.nom.trim() || !f.identifiant.trim() || [...f.motDePasse].length < 6 || !/^\d{6}$/.test(f.pin)) {
    return textesEquipe.formulaireIncomplet;
  }
  const identifiant = identifiantCanonique(f.identifiant);
  if (comptes.some((c) => identifiantCanonique(c.identifiant) === identifiant)) return textesEquipe.identifiantExistant;
  return null;
}

// Digits only, six at most: what the PIN and code entries keep of what is typed.
export const chiffresSeulement = (texte: string): string => texte.replace(/\D/g, '').slice(0, 6);

// HH:MM, local time.
export function heureLocale(iso: string): string {
  const date = new Date(iso);
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
}

export function heureSecondes(ms: number): string {
  const date = new Date(ms);
  return [date.getHours(), date.getMinutes(), date.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
}

export function messageInvitation(invitation: Invitation, nomWifi: string, invitant: string): string {
  return [
    '*ZUMREL | Invitation à rejoindre l\'équipe*',
    '',
    `Bonjour *${invitation.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${application.nom}* est prêt.`,
    '',
    '*1. Rejoignez le Wi-Fi de l\'équipe*',
    `Connectez votre appareil à ${nomWifi.trim() || 'le réseau Wi-Fi de l\'équipe'}. L'appareil maître doit être allumé et le partage local actif.`,
    '',
    '*2. Ouvrez votre invitation*',
    invitation.lien_local,
    `Code d'invitation : *${invitation.code}*`,
    `Valable jusqu'à *${heureLocale(invitation.expire_le)}*, soit 15 minutes après sa génération.`,
    '',
    '*3. Connectez-vous à votre compte*',
    `Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *${invitation.identifiant}*, votre mot de passe et votre PIN personnel à six chiffres.`,
    // A page served by the master device cannot reload while it is off: the browser shows its own error.
    'Gardez ensuite la page ouverte : si l\'appareil maître devient injoignable, ne la rechargez pas et ne la fermez pas. Vos saisies y restent et partiront à son retour.',
    '',
    `Si votre invitation a expiré, demandez-en une nouvelle à ${invitant}.`,
  ].join('\n');
}

// The recipient's digits as the path; without any, WhatsApp lets the owner choose the conversation.
export function lienWhatsAppInvitation(telephone: string, message: string): string {
  return `${prefixeWhatsApp}${telephone.replace(/\D/g, '')}?text=${encodeURIComponent(message)}`;
}

// The invitation's link on another base address (the displayed copy only).
export function surBase(invitation: Invitation, base: string): Invitation {
  return { ...invitation, lien_local: `${base.replace(/\/+$/, '')}/rejoindre-equipe?invite=${invitation.code}` };
}

export const messagesEquipe = {
  cree: (code: string) => `Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`,
  reinvite: (nom: string, code: string) => `Nouvelle invitation 15 minutes générée pour ${nom} : code ${code}.`,
  valide: (i: Invitation) =>
    `Invitation ${i.code} vérifiée et validée pour ${i.nom_complet} (${i.identifiant}). Ce collaborateur peut se connecter.`,
  bascule: (c: Compte) => (c.actif ? `Compte ${c.identifiant} réactivé.` : `Accès de ${c.identifiant} révoqué immédiatement.`),
  partageActif: (base: string) =>
    `Partage Wi-Fi local actif sur ${base}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`,
  echecBascule: (raison: string) => `Impossible de basculer le serveur Wi-Fi local : ${raison}`,
  appareilRevoque: (s: SessionWifi) => `Appareil « ${cibleAppareil(s)} » déconnecté et révoqué immédiatement.`,
};

export const cibleAppareil = (s: SessionWifi): string => `${s.identifiant} (${s.device_label})`;

/** The team screen's reminder of the conflicts put off with "Reporter". */
export function texteConflitsReportes(nombre: number): string {
  return nombre === 1 ? '1 conflit reporté attend votre choix.' : `${nombre} conflits reportés attendent votre choix.`;
}

/** What stopping the sharing does to the devices connected now. */
export function texteArretPartage(connectes: number): string {
  const appareils = connectes === 0 ? 'Aucun appareil n\'est connecté en ce moment.'
    : connectes === 1 ? '1 appareil connecté perdra l\'accès aux registres.'
      : `${connectes} appareils connectés perdront l'accès aux registres.`;
  return `${appareils} Les modifications qu'ils n'ont pas encore envoyées restent sur ces appareils, prêtes à partir ` +
    'quand le partage sera réactivé.';
}

/** What revoking one device does. */
export function texteRevocation(s: SessionWifi, connectes: number): string {
  const autres = connectes - 1;
  const reste = autres === 0 ? 'Aucun autre appareil n\'est connecté.'
    : autres === 1 ? '1 autre appareil reste connecté.' : `${autres} autres appareils restent connectés.`;
  return `« ${cibleAppareil(s)} » perdra l'accès aux registres tout de suite. Les modifications qu'il n'a pas encore envoyées ` +
    `restent sur cet appareil et ne seront pas reçues ici. ${reste}`;
}

// "—" for the owner, then whether the collaborator still has to personalise the access.
export function premierAcces(c: Compte): { texte: string; classe: 'aucun' | 'orange' | 'vert' } {
  if (c.role === 'proprietaire') return { texte: '—', classe: 'aucun' };
  return c.premier_acces === true ? { texte: 'À personnaliser', classe: 'orange' } : { texte: 'Personnalisé', classe: 'vert' };
}

export const statutCompte = (c: Compte): string => (c.actif ? 'Actif' : 'Révoqué');

// A failing status call gives the default status: sharing is then simply off.
export async function lireEtatWifi(): Promise<EtatServeurWifi> {
  try {
    return { ...etatWifiParDefaut, ...JSON.parse((await invoquer('etat_serveur_wifi')) ?? '{}') };
  } catch {
    return etatWifiParDefaut;
  }
}

export async function demarrerPartage(): Promise<EtatServeurWifi> {
  return { ...etatWifiParDefaut, ...JSON.parse((await invoquer('demarrer_serveur_wifi', { port: portPartage })) ?? '{}') };
}

export async function arreterPartage(): Promise<void> {
  await invoquer('arreter_serveur_wifi', {});
}

export async function revoquerAppareil(session: SessionWifi): Promise<void> {
  await invoquer('revoquer_session_wifi', { token: session.token });
}
