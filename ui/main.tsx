import { render } from 'preact';
import { App } from './App';
import { outilsVeille } from './coquille/veille';
import { annoncerInterruption } from './coquille/AvisInterruption';
import { accesDonneesHote } from './hote/donnees';
import { detecterPlateforme } from './hote/hote';
import * as fichiers from './hote/fichiers';
import { avancerHorloge } from './coquille/veille';
import { moduleParId } from '../core/catalogue';
import { construireDocumentModule } from '../documents/documentsModule';
import { garderEcrivainPret, genererPdfBase64 } from '../documents/rendu';
import './styles.css';

declare const __ZUMREL_AUTOMATISATION__: boolean;

document.documentElement.dataset.zumrelPlateforme = detecterPlateforme();
// Test builds only: the end-to-end tests call the page's own helpers and move
// its clock forward to reach the automatic lock without waiting.
if (__ZUMREL_AUTOMATISATION__) {
  (window as unknown as Record<string, unknown>).__ZUMREL_OUTILS_TEST__ = {
    fichiers,
    // The data access in use: the host's, or on a collaborator's phone the mirrored data.
    get donnees() {
      return accesDonneesHote;
    },
    avancerHorloge,
    verifierVeille: () => outilsVeille.verifier?.(),
    veilleActive: () => outilsVeille.verifier !== null,
    // The PDF benchmark builds list reports of any size in the real web view.
    documents: { moduleParId, construireDocumentModule, genererPdfBase64, garderEcrivainPret },
  };
}
const racine = document.getElementById('app');
if (racine) render(<App />, racine);
annoncerInterruption();
