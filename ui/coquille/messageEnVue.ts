import { useLayoutEffect } from 'preact/hooks';

/**
 * A message answers where the person is looking: each time `cle` changes to a
 * message, its element is brought into view if it is not, below the sticky
 * header (the class zumrel-message-en-vue keeps that room above it).
 */
export function useMessageEnVue(ref: { current: HTMLElement | null }, cle: unknown): void {
  useLayoutEffect(() => {
    if (cle) ref.current?.scrollIntoView({ block: 'nearest' });
  }, [cle]);
}
