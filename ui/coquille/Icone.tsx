// An icon of the interface's icones folder, drawn in the current text colour.
export function Icone({ nom, taille = 20, titre }: { nom: string; taille?: number; titre?: string }) {
  return (
    <span
      class="zumrel-icone"
      role={titre ? 'img' : undefined}
      aria-label={titre}
      aria-hidden={titre ? undefined : true}
      style={{ width: `${taille}px`, height: `${taille}px`, maskImage: `url(icones/${nom}.svg)`, WebkitMaskImage: `url(icones/${nom}.svg)` }}
    />
  );
}
