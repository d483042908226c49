// A certificate or the diploma in the A4 viewer's official-title mode, with its
// own print page and PDF, saved under its own name. Each opening starts in
// portrait; a switch lasts while the viewer stays open.
import { useState } from 'preact/hooks';
import { enregistrerFichier } from '../ui/hote/fichiers';
import { messageErreur } from '../ui/hote/hote';
import type { Orientation } from './orientation';
import { genererPdfTitreOfficiel } from './rendu';
import { imprimerHtml } from './sortie';
import {
  construireImpressionTitreOfficiel, corpsApercuTitreOfficiel, nomFichierTitreOfficiel, structureEmetteur, titreDocumentOfficiel,
  type EntreeTitreOfficiel,
} from './titreOfficiel';
import { VisualiseurA4 } from './VisualiseurA4';

export const STATUTS_TITRE = {
  impression: 'Impression du titre officiel prête.',
  enregistre: 'Titre PDF enregistré.',
  ouvert: 'Titre PDF ouvert.',
} as const;

export function VisualiseurTitreOfficiel({ entree, onFermer }: { entree: Omit<EntreeTitreOfficiel, 'orientation'>; onFermer(): void }) {
  const [orientation, setOrientation] = useState<Orientation>('portrait');
  const [statut, setStatut] = useState<string | undefined>(undefined);
  const titre: EntreeTitreOfficiel = { ...entree, orientation };
  const nom = nomFichierTitreOfficiel(entree.sorte, entree.emetteur.nom, entree.reference);

  const enregistrer = async (ouvrirApres: boolean) => {
    try {
      const { base64 } = await genererPdfTitreOfficiel(titre);
      const resultat = await enregistrerFichier(nom, 'application/pdf', base64, ouvrirApres);
      setStatut(resultat.message || (ouvrirApres ? STATUTS_TITRE.ouvert : STATUTS_TITRE.enregistre));
    } catch (raison) {
      setStatut(`Erreur export PDF : ${messageErreur(raison)}`);
    }
  };

  const imprimer = async () => {
    try {
      const resultat = await imprimerHtml(construireImpressionTitreOfficiel(titre), orientation);
      setStatut(resultat.message || STATUTS_TITRE.impression);
    } catch (raison) {
      setStatut(`Erreur impression : ${messageErreur(raison)}`);
    }
  };

  return (
    <VisualiseurA4
      titre={titreDocumentOfficiel(entree.sorte, entree.emetteur.nom)}
      reference={entree.reference}
      dateDocument={entree.dateDelivrance}
      structure={structureEmetteur(entree.emetteur)}
      entetes={[]}
      lignes={[]}
      alignements={[]}
      signable
      orientation={orientation}
      typeDocument="fiche"
      modeOfficielZumrel={{ apprenant: entree.apprenant, corpsTexte: corpsApercuTitreOfficiel(titre), dateReussite: entree.dateReussite }}
      statutOperation={statut}
      genererPdfBase64={() => genererPdfTitreOfficiel(titre)}
      nomFichierPdf={nom}
      onChangerOrientation={setOrientation}
      onImprimer={imprimer}
      onTelechargerPdf={() => enregistrer(false)}
      onOuvrirExterne={() => enregistrer(true)}
      onFermer={onFermer}
    />
  );
}
