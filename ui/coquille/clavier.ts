import { useEffect, useState } from 'preact/hooks';

// Phones: the on-screen keyboard counts as open while the visible viewport is
// below 78 % of the window or a text box, text area or drop-down has focus.
export function useClavierOuvert(): boolean {
  const [ouvert, setOuvert] = useState(false);
  useEffect(() => {
    const champTexte = (e: Element | null) => {
      if (!e) return false;
      if (e instanceof HTMLTextAreaElement || e instanceof HTMLSelectElement) return true;
      return e instanceof HTMLInputElement && !['checkbox', 'radio', 'range', 'file', 'button', 'submit'].includes(e.type);
    };
    const evaluer = () => {
      const hauteur = visualViewport?.height ?? innerHeight;
      setOuvert(hauteur < innerHeight * 0.78 || champTexte(document.activeElement));
    };
    let attente: ReturnType<typeof setTimeout> | undefined;
    const perte = () => {
      clearTimeout(attente);
      attente = setTimeout(evaluer, 40);
    };
    addEventListener('focusin', evaluer);
    addEventListener('focusout', perte);
    visualViewport?.addEventListener('resize', evaluer);
    return () => {
      clearTimeout(attente);
      removeEventListener('focusin', evaluer);
      removeEventListener('focusout', perte);
      visualViewport?.removeEventListener('resize', evaluer);
    };
  }, []);
  return ouvert;
}
