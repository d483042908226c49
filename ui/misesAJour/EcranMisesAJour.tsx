// The updates screen ("mises_a_jour"): the installed version, the check and the
// installation of a signed new version on request only, and the journal of what
// each version brought, readable without Internet.
import { useEffect, useState } from 'preact/hooks';
import { application } from '../hote/application';
import type { ContexteShell } from '../coquille/contexteShell';
import type { ManifesteMaj } from './misesAJour';
import { empreinteManifeste } from './misesAJour';
import { filtresNouveautes, type FiltreNouveautes, journalNouveautes, libellePoints, versionsAffichees } from './nouveautes';
import { derniereVerificationMaj } from '../coquille/preferences';
import { installerMiseAJour, type ProgressionMaj, verifierMiseAJour } from './verificationMaj';
import { toucheListeOnglets } from '../coquille/onglets';
import './misesAJour.css';

const deuxChiffres = (n: number) => String(n).padStart(2, '0');
const dateLocale = (ms: number) => {
  const d = new Date(ms);
  return `${deuxChiffres(d.getDate())}/${deuxChiffres(d.getMonth() + 1)}/${d.getFullYear()}`;
};
const megaOctets = (n: number) => (Math.round(n * 10) / 10).toFixed(1).replace('.', ',');

export function EcranMisesAJour({ shell }: { shell: ContexteShell }) {
  const [derniere, setDerniere] = useState(() => derniereVerificationMaj());
  const [verification, setVerification] = useState(false);
  const [installation, setInstallation] = useState(false);
  const [statut, setStatut] = useState('');
  const [erreur, setErreur] = useState('');
  const [manifeste, setManifeste] = useState<ManifesteMaj | null>(null);
  const [progression, setProgression] = useState<ProgressionMaj | null>(null);
  const [filtre, setFiltre] = useState<FiltreNouveautes>('Tout');
  const occupe = verification || installation;

  // Opening this screen answers the reminder for the rest of the run.
  useEffect(() => shell.effacerRappelMiseAJour(), []);

  async function verifier() {
    shell.effacerRappelMiseAJour();
    setVerification(true);
    setStatut('Vérification ponctuelle auprès de ZUMREL en cours…');
    setErreur('');
    setManifeste(null);
    const resultat = await verifierMiseAJour();
    setVerification(false);
    setDerniere(derniereVerificationMaj());
    if (!resultat.ok) {
      setStatut('');
      setErreur(resultat.message);
      return;
    }
    setStatut(resultat.message);
    setManifeste(resultat.miseAJourDisponible && resultat.manifeste ? resultat.manifeste : null);
  }

  async function installer(offert: ManifesteMaj) {
    setInstallation(true);
    setErreur('');
    const resultat = await installerMiseAJour(offert, setProgression);
    setInstallation(false);
    if (resultat.ok) setStatut(resultat.message);
    else setErreur(resultat.message);
  }

  const version = manifeste ? String(manifeste.latest_version ?? '') : '';
  const taille = manifeste && typeof manifeste.size_bytes === 'number' && manifeste.size_bytes > 0 ? manifeste.size_bytes : null;
  const affichees = versionsAffichees(journalNouveautes.versions, application.version, filtre);

  return (
    <div class="maj-ecran" data-testid="ecran-mises-a-jour">
      <section class="zumrel-carte maj-carte">
        <h2 class="maj-titre">Mises à jour & Nouveautés</h2>
        <p class="maj-ligne" data-testid="ligne-version-installee">
          Version installée : <strong>{application.version}</strong>
          {derniere !== null ? ` · Dernière vérification : ${dateLocale(derniere)}` : ' · 100 % hors ligne par défaut'}
        </p>
        <button type="button" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-verifier-maj" disabled={occupe}
          onClick={() => void verifier()}>
          {verification ? 'Vérification…' : 'Vérifier les mises à jour'}
        </button>
        <p class="maj-garantie">
          {journalNouveautes.garantie} Aucune connexion Internet automatique n'est jamais lancée sans votre accord.
        </p>
        <p class="maj-statut" data-testid="statut-verification-maj" role="status">{statut}</p>
        {erreur && (
          <div class="maj-erreur" data-testid="erreur-maj" role="alert">
            <span>{erreur}</span>
            <button type="button" class="zumrel-bouton" data-testid="btn-reessayer-maj" disabled={occupe}
              onClick={() => void (manifeste ? installer(manifeste) : verifier())}>
              Réessayer
            </button>
          </div>
        )}
        {manifeste && (
          <div class="maj-disponible" data-testid="carte-maj-disponible">
            <strong>{`Nouvelle version ${version} prête à installer`}</strong>
            <span class="maj-empreinte">
              {`Empreinte vérifiée : ${empreinteManifeste(manifeste).slice(0, 16)}…`}
              {taille !== null && ` · Taille : ${megaOctets(taille / 1_048_576)} Mo`}
            </span>
            <button type="button" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-installer-maj" disabled={installation}
              onClick={() => void installer(manifeste)}>
              {installation ? 'Téléchargement sécurisé…' : `Télécharger et installer v${version}`}
            </button>
          </div>
        )}
        {progression && (
          <div class="maj-progression" data-testid="barre-progression-maj">
            <span>{progression.etape}</span>
            <span>
              {`${progression.pourcentage} %`}
              {progression.recusMo !== undefined &&
                ` (${megaOctets(progression.recusMo)} Mo${progression.attendusMo !== undefined ? ` / ${megaOctets(progression.attendusMo)} Mo` : ''})`}
            </span>
            <div class="maj-barre" aria-hidden="true">
              <div class="maj-barre-remplie" style={{ width: `${Math.min(100, Math.max(2, progression.pourcentage))}%` }} />
            </div>
          </div>
        )}
      </section>

      <section class="zumrel-carte maj-carte">
        <h2 class="maj-titre">Journal des nouveautés (consultable sans Internet)</h2>
        <div class="maj-onglets" role="tablist" aria-label="Filtrer les nouveautés" onKeyDown={toucheListeOnglets}>
          {filtresNouveautes.map((f) => (
            <button key={f} type="button" role="tab" aria-selected={filtre === f} class={`maj-onglet${filtre === f ? ' maj-onglet-actif' : ''}`}
              data-testid={`filtre-nouveautes-${f}`} onClick={() => setFiltre(f)}>
              {f}
            </button>
          ))}
        </div>
        {affichees.map((v) => (
          <details key={v.version + v.date} class="maj-version" open={v.actuelle} data-testid={`version-${v.version}`}>
            <summary>
              <span>{`Version ${v.version} — ${v.date}`}{v.actuelle && ' (Version actuelle)'}</span>
              <span class={`maj-badge-points${v.actuelle ? ' maj-badge-actuelle' : ''}`}>{libellePoints(v.changements.length)}</span>
            </summary>
            <p>{v.resume}</p>
            <ul>
              {v.changements.map((c) => (
                <li key={c.texte}>
                  <span class={`maj-categorie maj-categorie-${c.categorie === 'Nouveautés' ? 'nouveaute' : c.categorie === 'Corrections' ? 'correction' : 'amelioration'}`}>
                    {c.categorie}
                  </span>{' '}
                  {c.texte}
                </li>
              ))}
            </ul>
          </details>
        ))}
      </section>
    </div>
  );
}
