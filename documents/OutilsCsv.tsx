// The module screen's CSV tools: "Importer CSV" and "CSV". The buttons go
// where the screen lays out its tools (inline, or the phone drawer); the
// hidden file chooser is placed apart, always mounted, because the drawer
// closes, and would take the chooser with it, while the user is still picking.
import type { ComponentChildren } from 'preact';
import { useRef, useState } from 'preact/hooks';
import type { DefinitionModule } from '../core/catalogueTypes';
import { messagesRefus } from '../security/roles';
import type { FicheModule } from '../ui/hote/donnees';
import { messageErreur } from '../ui/hote/hote';
import { exporterCsv, importerCsv, type EcritureLot, type ValeursImportees } from './csv';

export interface ProprietesOutilsCsv {
  module: DefinitionModule;
  /** The working list, in its on-screen order: what "CSV" exports. */
  liste: readonly FicheModule[];
  peutEcrire: boolean;
  /** The screen's write of every imported line at once: all stored, or none. */
  ecrireLot(lignes: ValeursImportees[]): Promise<EcritureLot>;
  /** The records stored by an import, in file order. */
  onImporte(fiches: readonly FicheModule[]): void;
  onMessage(message: string): void;
  /** Any tool closes the phone drawer. */
  onOutil(): void;
}

export interface OutilsCsv {
  boutons: ComponentChildren;
  selecteur: ComponentChildren;
}

export function useOutilsCsv(p: ProprietesOutilsCsv): OutilsCsv {
  const choix = useRef<HTMLInputElement>(null);
  const [occupe, setOccupe] = useState(false);

  const choisir = () => {
    p.onOutil();
    if (!p.peutEcrire) return p.onMessage(messagesRefus.importCsv);
    choix.current?.click();
  };

  const importer = async (champ: HTMLInputElement) => {
    const fichier = champ.files?.[0];
    // Emptied before reading, so choosing the same file again fires a change.
    champ.value = '';
    if (!fichier) return;
    setOccupe(true);
    try {
      const resultat = await importerCsv(p.module, fichier, {
        peutEcrire: p.peutEcrire, maintenant: new Date(), ecrireLot: p.ecrireLot, onProgression: p.onMessage,
      });
      if (resultat.fiches.length) p.onImporte(resultat.fiches);
      p.onMessage(resultat.message);
    } catch (raison) {
      p.onMessage(messageErreur(raison));
    } finally {
      setOccupe(false);
    }
  };

  const exporter = async () => {
    p.onOutil();
    setOccupe(true);
    try {
      p.onMessage(await exporterCsv(p.module, p.liste, new Date()));
    } catch (raison) {
      p.onMessage(messageErreur(raison));
    } finally {
      setOccupe(false);
    }
  };

  return {
    boutons: (
      <>
        {p.peutEcrire && (
          <button type="button" class="zumrel-bouton" data-testid="btn-importer-csv" disabled={occupe} onClick={choisir}>
            Importer CSV
          </button>
        )}
        <button type="button" class="zumrel-bouton" data-testid="btn-exporter-csv" disabled={occupe || p.liste.length === 0}
          onClick={() => void exporter()}>
          CSV
        </button>
      </>
    ),
    selecteur: p.peutEcrire && (
      <input ref={choix} type="file" accept=".csv,text/csv" hidden data-testid="fichier-csv"
        onChange={(e) => void importer(e.currentTarget)} />
    ),
  };
}
