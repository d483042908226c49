import { render } from 'preact';
import { application } from './application';
import { detecterPlateforme } from './hote';
import './styles.css';

// Shown until start-up has finished.
export function Chargement() {
  return (
    <p class="zumrel-chargement" data-testid="chargement">
      Chargement de {application.nom}...
    </p>
  );
}

document.documentElement.dataset.zumrelPlateforme = detecterPlateforme();
const racine = document.getElementById('app');
if (racine) render(<Chargement />, racine);
