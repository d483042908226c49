// Encrypted backups, sync packages and the conflict dialog: the texts the owner
// reads and the small rules the screens apply. The files themselves are made,
// read and merged by the host.
import { moduleParTable } from '../core/catalogue';
import { formaterValeur } from '../core/fields';
import {
  accesDonneesHote, versionDe, type BilanRestauration, type BilanSync, type ConflitSync, type EtatSauvegardeAutomatique,
} from '../ui/hote/donnees';

export const textesSauvegarde = {
  nomAccessible: 'Sauvegarde chiffrée AES-256-GCM',
  titreExport: 'Exporter une sauvegarde chiffrée',
  titreRestauration: 'Restaurer une sauvegarde chiffrée',
  explication: 'Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.',
  libellePhrase: 'Phrase secrète *',
  libelleConfirmation: 'Confirmez la phrase secrète *',
  afficherPhrase: 'Afficher la phrase secrète',
  indicationPhrase: '6 caractères minimum',
  annuler: 'Annuler',
  chiffrer: 'Chiffrer et enregistrer',
  dechiffrer: 'Déchiffrer et restaurer',
  phraseTropCourte: 'La phrase secrète doit contenir au moins 6 caractères.',
  echec: 'Échec de la sauvegarde.',
  boutonExporter: 'Exporter sauvegarde AES-256-GCM',
  boutonRestaurer: 'Restaurer sauvegarde',
  boutonExporterPaquet: 'Exporter paquet sync (.json)',
  boutonImporterPaquet: 'Importer paquet sync (.json)',
} as const;

export const longueurPhraseMinimale = 6;

// Beyond this a file is neither a backup nor a package of ours (50 000 records make a
// backup of about 270 MB): it is not handed over, and the host refuses the empty token.
export const tailleFichierMaximale = 1024 * 1024 * 1024;

/** "Fichier trop volumineux : 1 300 Mo, au-delà de la limite de 1 073,7 Mo. Rien n'a été lu." */
export function messageFichierTropVolumineux(octets: number): string {
  return `Fichier trop volumineux : ${texteTaille(octets)}, au-delà de la limite de ${texteTaille(tailleFichierMaximale)}. Rien n'a été lu.`;
}

/** The token of a chosen file handed to the host, with its progress; a file over the limit is not read. */
export async function televerserChoisi(fichier: File, progression: (fraction: number) => void): Promise<string> {
  if (fichier.size > tailleFichierMaximale) throw new Error(messageFichierTropVolumineux(fichier.size));
  return accesDonneesHote.televerser(fichier, progression);
}

export function texteLecture(fraction: number): string {
  return `Lecture du fichier : ${Math.round(fraction * 100)} %`;
}

export function phraseAcceptee(phrase: string): boolean {
  return phrase.length >= longueurPhraseMinimale;
}

export function messageSauvegardeCreee(messageEnregistrement: string): string {
  return `Sauvegarde chiffrée AES-256-GCM créée. ${messageEnregistrement}`;
}

export function messageSauvegardeRestauree(bilan: BilanRestauration): string {
  return `Sauvegarde restaurée : ${bilan.tables} module(s), ${bilan.lignes} fiche(s).`;
}

export function messagePaquetExporte(tombstones: number, messageEnregistrement: string): string {
  return `Paquet de synchronisation exporté (incluant ${tombstones} suppression(s)). ${messageEnregistrement}`;
}

export function messageSynchronisation(bilan: BilanSync): string {
  return `Synchronisation : ${bilan.ajoutes} ajouté(s), ${bilan.mis_a_jour} mis à jour, ${bilan.supprimes} supprimé(s), ` +
    `${bilan.conflits.length} conflit(s) à arbitrer.`;
}

// The conflict dialog.

export const textesConflit = {
  nomAccessible: 'Résolution de conflit de synchronisation',
  reporter: 'Reporter',
  explication: 'Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et choisissez ' +
    "la version à conserver : aucune donnée n'est écrasée silencieusement.",
  champ: 'Champ',
  prendreDistant: 'Prendre la version distante',
  garderLocal: 'Garder ma version locale',
  badge: { wifi: 'Conflit Wi-Fi (HTTP 409)', paquet: 'Conflit paquet local (.json)', local: 'Modifiée pendant votre saisie' },
  seulementDifferences: 'Seulement les champs qui diffèrent',
  aucuneDifference: 'Les deux versions ont les mêmes valeurs ; seules leurs dates de modification diffèrent.',
  encoreModifiee: 'Cette fiche vient encore d\'être modifiée pendant votre choix : comparez de nouveau les deux versions.',
} as const;

/** "Version distante enregistrée par « amina » à 14:03." when the journal named its author. */
export function auteurConflit(conflit: ConflitSync): string {
  if (!conflit.modifiePar) return '';
  const instant = conflit.modifieA ? new Date(conflit.modifieA) : null;
  const quand = instant && !Number.isNaN(instant.getTime()) ? ` ${momentLocal(instant, new Date())}` : '';
  return `Version distante enregistrée par « ${conflit.modifiePar} »${quand}.`;
}

/** "à 14:03" today, "le 12/12/2026 à 14:03" another day, in this device's time. */
export function momentLocal(instant: Date, maintenant: Date): string {
  const deux = (n: number) => String(n).padStart(2, '0');
  const heure = `à ${deux(instant.getHours())}:${deux(instant.getMinutes())}`;
  return instant.toDateString() === maintenant.toDateString()
    ? heure
    : `le ${deux(instant.getDate())}/${deux(instant.getMonth() + 1)}/${instant.getFullYear()} ${heure}`;
}

// Written by every save: never compared, never shown.
const membresSysteme = new Set(['id', 'op_uuid', 'cree_le', 'modifie_le', 'version_enregistrement', 'est_exemple', 'est_formation']);

export function titreConflits(restants: number): string {
  return `Conflit de synchronisation (${restants} restant${restants > 1 ? 's' : ''})`;
}

export function sousTitreConflit(conflit: ConflitSync): string {
  const module = moduleParTable(conflit.table);
  return `Module : ${module?.nom ?? conflit.table} · Fiche ${conflit.id.slice(0, 12)} · `;
}

export function enTetesConflit(conflit: ConflitSync): [string, string, string] {
  return [
    textesConflit.champ,
    `Ma version locale (v${versionDe(conflit.local)})`,
    conflit.source === 'local'
      ? `Version enregistrée entre-temps (v${versionDe(conflit.distant)})`
      : `Version distante / Maître (v${versionDe(conflit.distant)})`,
  ];
}

function texteValeur(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '—';
  if (typeof valeur === 'object') return JSON.stringify(valeur);
  return String(valeur);
}

export interface LigneComparaison {
  cle: string;
  libelle: string;
  local: string;
  distant: string;
  differente: boolean;
}

/**
 * One row per member of the local record, then per member only the received one has; the
 * values of the module's fields written as everywhere else (amounts with their currency).
 */
export function lignesComparaison(conflit: ConflitSync, devise?: string): LigneComparaison[] {
  const module = moduleParTable(conflit.table);
  const cles = [...new Set([...Object.keys(conflit.local), ...Object.keys(conflit.distant)])]
    .filter((cle) => !membresSysteme.has(cle));
  return cles.map((cle) => {
    const champ = module?.champs.find((c) => c.cle === cle);
    const [brutLocal, brutDistant] = [texteValeur(conflit.local[cle]), texteValeur(conflit.distant[cle])];
    const ecrire = (valeur: unknown, brut: string) =>
      champ && (typeof valeur === 'string' || typeof valeur === 'number') ? formaterValeur(champ, valeur, devise) : brut;
    return {
      cle, libelle: champ?.libelle ?? cle, local: ecrire(conflit.local[cle], brutLocal), distant: ecrire(conflit.distant[cle], brutDistant),
      differente: brutLocal !== brutDistant,
    };
  });
}

/** "Appliquer ce choix aux 3 conflits restants", for the conflicts after the one shown. */
export function texteAppliquerAuxRestants(restants: number): string {
  return restants === 1 ? 'Appliquer ce choix au conflit restant' : `Appliquer ce choix aux ${restants} conflits restants`;
}

export function messageConflitResolu(conflit: ConflitSync, choix: 'local' | 'distant'): string {
  const issue = choix === 'local' ? 'version locale conservée' : 'version distante appliquée';
  return `Conflit résolu sur ${conflit.id.slice(0, 10)} (${issue}).`;
}

// Automatic backups.

export const textesSauvegardeAuto = {
  titre: 'Sauvegarde automatique',
  explication: 'Une sauvegarde chiffrée est écrite au premier démarrage de chaque jour et après chaque série de 50 ' +
    'modifications de fiches ; les 14 plus récentes sont gardées. La phrase secrète n\'est enregistrée nulle part : ' +
    'notez-la, elle seule permet de restaurer ces fichiers.',
  phrase: 'Phrase secrète *',
  confirmation: textesSauvegarde.libelleConfirmation,
  dossier: 'Dossier des sauvegardes (une clé USB, par exemple)',
  choisirDossier: 'Choisir…',
  titreChoix: 'Dossier des sauvegardes automatiques',
  activer: 'Activer la sauvegarde automatique',
  desactiver: 'Désactiver la sauvegarde automatique',
  phrasesDifferentes: 'Les deux phrases secrètes ne sont pas identiques.',
  activee: 'Sauvegarde automatique activée : une première sauvegarde est en cours d\'écriture.',
  desactivee: 'Sauvegarde automatique désactivée.',
} as const;

/** "13/12/2026 à 18:52", in the device's time. */
export function texteInstant(iso: string): string {
  const d = new Date(iso);
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()} à ${deux(d.getHours())}:${deux(d.getMinutes())}`;
}

export function texteTaille(octets: number): string {
  const mo = octets / 1e6;
  return mo >= 1 ? `${mo.toLocaleString('fr-FR', { maximumFractionDigits: 1 })} Mo` : `${Math.max(1, Math.round(octets / 1e3))} ko`;
}

/** The refusal of the two passphrases typed, or null. */
/** Why a new passphrase, typed twice, cannot be used; null when it can. */
export function refusNouvellePhrase(phrase: string, confirmation: string): string | null {
  if (!phraseAcceptee(phrase)) return textesSauvegarde.phraseTropCourte;
  if (phrase !== confirmation) return textesSauvegardeAuto.phrasesDifferentes;
  return null;
}

/** The status line of the settings: the last backup, or the last failure in plain words. */
export function ligneEtatSauvegardeAuto(etat: EtatSauvegardeAutomatique): { texte: string; erreur: boolean } {
  const derniere = etat.derniere
    ? `dernière sauvegarde automatique le ${texteInstant(etat.derniere.instant)}`
    : 'aucune sauvegarde automatique réussie pour l\'instant';
  if (etat.echec) {
    const debut = etat.echec.cause === 'dossier_absent'
      ? 'Clé USB absente'
      : `Échec de la sauvegarde automatique du ${texteInstant(etat.echec.instant)} (${etat.echec.message})`;
    return { texte: `${debut} : ${derniere}.`, erreur: true };
  }
  if (etat.derniere) {
    return {
      texte: `Dernière sauvegarde automatique le ${texteInstant(etat.derniere.instant)} : ${etat.derniere.fichier} ` +
        `(${texteTaille(etat.derniere.taille)}).`,
      erreur: false,
    };
  }
  return { texte: 'Aucune sauvegarde automatique écrite pour l\'instant.', erreur: false };
}
