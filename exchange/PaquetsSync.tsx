// The sync package buttons: export this device's package to Documents, import
// another device's package (records changed on both sides go to the conflict
// dialog). Each operation reports through the screen's message line.
import { useRef, useState } from 'preact/hooks';
import type { ContexteShell } from '../ui/coquille/contexteShell';
import { accesDonneesHote } from '../ui/hote/donnees';
import { messageFichierEnregistre, prendreFichier } from '../ui/hote/fichiers';
import { messageErreur } from '../ui/hote/hote';
import { messagePaquetExporte, messageSynchronisation, televerserChoisi, texteLecture, textesSauvegarde } from './echanges';

export function PaquetsSync({ shell, onMessage }: { shell: ContexteShell; onMessage(texte: string, erreur: boolean): void }) {
  const [occupe, setOccupe] = useState(false);
  const choix = useRef<HTMLInputElement>(null);

  async function exporter() {
    setOccupe(true);
    try {
      const { chemin, tombstones } = await accesDonneesHote.exporterPaquetSync();
      onMessage(messagePaquetExporte(tombstones, messageFichierEnregistre(chemin)), false);
    } catch (raison) {
      onMessage(messageErreur(raison), true);
    } finally {
      setOccupe(false);
    }
  }

  async function importer(champ: HTMLInputElement) {
    const fichier = prendreFichier(champ);
    if (!fichier) return;
    setOccupe(true);
    try {
      const jeton = await televerserChoisi(fichier, (fraction) => onMessage(texteLecture(fraction), false));
      const bilan = await accesDonneesHote.importerPaquetSync(jeton);
      await shell.recompter();
      onMessage(messageSynchronisation(bilan), false);
      shell.ajouterConflits(bilan.conflits, (texte) => onMessage(texte, false));
    } catch (raison) {
      onMessage(messageErreur(raison), true);
    } finally {
      setOccupe(false);
    }
  }

  return (
    <>
      <button type="button" class="zumrel-bouton" data-testid="btn-exporter-paquet" disabled={occupe} onClick={() => void exporter()}>
        {textesSauvegarde.boutonExporterPaquet}
      </button>
      <button type="button" class="zumrel-bouton" data-testid="btn-importer-paquet" disabled={occupe}
        onClick={() => choix.current?.click()}>
        {textesSauvegarde.boutonImporterPaquet}
      </button>
      <input ref={choix} type="file" accept="application/json" hidden data-testid="fichier-paquet"
        onChange={(e) => void importer(e.currentTarget)} />
    </>
  );
}
