// The WhatsApp summary of one record: a bold title line, then one "- label :
// value" line per amount field and per field holding a value, handed to
// WhatsApp through its click-to-chat link.
import type { DefinitionChamp, DefinitionModule } from '../core/catalogueTypes';
import { estChampDistance, estChampMontant, formaterValeur } from '../core/fields';
import { prefixeWhatsApp } from '../ui/hote/application';
import { ouvrirLienExterne } from '../ui/hote/fichiers';
import { texteStocke } from '../core/formatage';

export const messageRecapWhatsApp = 'WhatsApp ouvert avec le récapitulatif de la fiche.';

const motsDeLiaison = ['au', 'aux', 'de', 'du', 'des', "d'", "l'", 'la', 'le', 'les', 'et', 'ou', 'en', 'à', 'pour', 'par', 'sur', 'avec'];
const separateursFinaux = /[\s/&,:;\-–—…]+$|\.{3}$/;

// The label without its parenthesised parts, its trailing separators and one
// trailing link word, so that "Nom du donateur (ou Fidèle anonyme)" reads "Nom du donateur".
export function libellePartage(champ: DefinitionChamp): string {
  if (estChampDistance(champ)) return 'Kilométrage';
  let texte = champ.libelle.replace(/\([^)]*\)/g, ' ').replace(/\s+/g, ' ').trim();
  const sansSeparateurs = () => {
    let avant;
    do {
      avant = texte;
      texte = texte.replace(separateursFinaux, '').trimEnd();
    } while (texte !== avant);
  };
  sansSeparateurs();
  const mots = texte.split(' ');
  const dernier = mots[mots.length - 1]?.toLowerCase() ?? '';
  if (mots.length > 1 && motsDeLiaison.includes(dernier)) {
    texte = mots.slice(0, -1).join(' ');
    sansSeparateurs();
  }
  return texte || champ.libelle;
}

const nonVide = (valeur: unknown) => texteStocke(valeur).trim() !== '';

export function texteRecapWhatsApp(
  module: DefinitionModule,
  fiche: Readonly<Record<string, unknown>>,
  nomOrganisme: string,
  devise: string,
): string {
  const lignes = [`*${nomOrganisme} — ${module.objetCentral}*`];
  for (const champ of module.champs) {
    if (!estChampMontant(champ.cle, champ.type) && !nonVide(fiche[champ.cle])) continue;
    lignes.push(`- ${libellePartage(champ)} : ${formaterValeur(champ, fiche[champ.cle], devise)}`);
  }
  return lignes.join('\n');
}

// No recipient: WhatsApp lets the user choose the conversation.
export function lienRecapWhatsApp(texte: string): string {
  return `${prefixeWhatsApp}?text=${encodeURIComponent(texte)}`;
}

export async function partagerRecapWhatsApp(
  module: DefinitionModule,
  fiche: Readonly<Record<string, unknown>>,
  nomOrganisme: string,
  devise: string,
): Promise<boolean> {
  return ouvrirLienExterne(lienRecapWhatsApp(texteRecapWhatsApp(module, fiche, nomOrganisme, devise)));
}
