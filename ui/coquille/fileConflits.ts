import { accesDonneesHote, type ConflitSync } from '../hote/donnees';
import { useCallback, useRef, useState } from 'preact/hooks';
import { messageConflitResolu } from '../../exchange/echanges';
import { evenementConflitResolu, type DetailConflitResolu } from '../hote/hote';

// The conflict queue, in memory only and in arrival order: the dialog shows its first entry.
// A record that moved on again while the person chose comes back as the first entry.
export function useFileConflits(recompter: () => Promise<void>) {
  const [conflits, setConflits] = useState<readonly ConflitSync[]>([]);
  const annonce = useRef<(texte: string) => void>(() => {});
  const ajouter = useCallback((nouveaux: readonly ConflitSync[], annoncer: (texte: string) => void) => {
    if (nouveaux.length === 0) return;
    annonce.current = annoncer;
    setConflits((file) => [...file, ...nouveaux]);
  }, []);
  const resoudre = useCallback(async (conflit: ConflitSync, choix: 'local' | 'distant') => {
    const suite = await accesDonneesHote.resoudreConflit(conflit, choix);
    setConflits((file) => (suite ? [suite, ...file.slice(1)] : file.slice(1)));
    if (suite) return true;
    annonce.current(messageConflitResolu(conflit, choix));
    dispatchEvent(new CustomEvent<DetailConflitResolu>(evenementConflitResolu, { detail: { table: conflit.table, id: conflit.id, choix } }));
    await recompter();
    return false;
  }, [recompter]);
  const reporter = useCallback(() => setConflits([]), []);
  return { conflits, ajouter, resoudre, reporter };
}
