import { render } from 'preact';
import { application } from './application';
import { detecterPlateforme } from './hote';
import * as fichiers from './fichiers';
import { accesDonneesHote } from './donnees';
import './styles.css';

declare const __ZUMREL_AUTOMATISATION__: boolean;

// Shown until start-up has finished.
export function Chargement() {
  return (
    <p class="zumrel-chargement" data-testid="chargement">
      Chargement de {application.nom}...
    </p>
  );
}

document.documentElement.dataset.zumrelPlateforme = detecterPlateforme();
// Test builds only: the end-to-end tests call the page's own helpers.
if (__ZUMREL_AUTOMATISATION__) {
  (window as unknown as Record<string, unknown>).__ZUMREL_OUTILS_TEST__ = { fichiers, donnees: accesDonneesHote };
}
const racine = document.getElementById('app');
if (racine) render(<Chargement />, racine);
