import { accesDonneesHote, type ConflitSync } from '../hote/donnees';
import { useCallback, useRef, useState } from 'preact/hooks';
import { messageConflitResolu } from '../../exchange/echanges';
import { evenementConflitResolu, type DetailConflitResolu } from '../hote/hote';

// The conflict queue, in memory only and in arrival order: the dialog shows its first entry.
// A record that moved on again while the person chose comes back as the first entry.
// "Reporter" hides the dialog and keeps the queue: the team screen counts what waits and
// opens it again; new conflicts open it at once.
export function useFileConflits(recompter: () => Promise<void>) {
  const [conflits, setConflits] = useState<readonly ConflitSync[]>([]);
  const [reportes, setReportes] = useState(false);
  const annonce = useRef<(texte: string) => void>(() => {});
  const ajouter = useCallback((nouveaux: readonly ConflitSync[], annoncer: (texte: string) => void) => {
    if (nouveaux.length === 0) return;
    annonce.current = annoncer;
    // The same record brought again (a package imported twice) takes its former place's turn.
    const memeFiche = (a: ConflitSync) => nouveaux.some((n) => n.table === a.table && n.id === a.id);
    setConflits((file) => [...file.filter((c) => !memeFiche(c)), ...nouveaux]);
    setReportes(false);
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
  const reporter = useCallback(() => setReportes(true), []);
  const reprendre = useCallback(() => setReportes(false), []);
  return { conflits, reportes, ajouter, resoudre, reporter, reprendre };
}
