// Lets an open dialog answer the application's "Retour" (the header button,
// the phone's back key) before the screens underneath do. Dialogs stack: the
// one opened last answers first, and only it.

const pile: Array<() => void> = [];

/** Registers a handler on top; the returned function removes it, whatever has been pushed since. */
export function intercepterRetour(gestionnaire: () => void): () => void {
  // A wrapper of its own, so that the same handler registered twice is removed once per call.
  const entree = () => gestionnaire();
  pile.push(entree);
  return () => {
    const position = pile.lastIndexOf(entree);
    if (position >= 0) pile.splice(position, 1);
  };
}

/** Runs the handler on top and says whether there was one. */
export function traiterRetourIntercepte(): boolean {
  const dessus = pile[pile.length - 1];
  if (!dessus) return false;
  dessus();
  return true;
}
