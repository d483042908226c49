// The bar on top of every drawer and sheet: "Retour", its title, "Fermer"; both buttons close it.
import type { ComponentChildren } from 'preact';

export function BarreTiroir({ titre, onFermer }: { titre: ComponentChildren; onFermer(): void }) {
  return (
    <div class="zumrel-tiroir-barre">
      <button type="button" class="zumrel-bouton-texte" onClick={onFermer}>Retour</button>
      <strong>{titre}</strong>
      <button type="button" class="zumrel-bouton-texte" onClick={onFermer}>Fermer</button>
    </div>
  );
}
