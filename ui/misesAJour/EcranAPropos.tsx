// The About screen ("apropos"): the application, its purpose and its publisher.
import { application } from '../hote/application';
import { emetteur } from '../hote/emetteur';
import './misesAJour.css';

export const finaliteApplication =
  "Gérez hors ligne votre mosquée de quartier et son comité de gestion : organisation des 5 prières quotidiennes (imams et muezzins), sermons du vendredi (Jumu'ah), école coranique (Madrasa) et suivi des élèves, collectes, Zakat et Sadaqa avec reçus A4 signables, et caisse transparente d'entretien et de solidarité.";

/** `onMisesAJour` is given on the owner's device only, where the updates screen exists. */
export function EcranAPropos({ onMisesAJour }: { onMisesAJour?: () => void }) {
  return (
    <div class="maj-ecran" data-testid="ecran-a-propos">
      <section class="zumrel-carte maj-carte">
        <div class="apropos-entete">
          <img class="apropos-icone" src="icones/128x128.png" width={58} height={58} alt="" />
          <span class="apropos-logo"><img src={emetteur.logo} height={40} alt={emetteur.nom} /></span>
          <div class="apropos-titres">
            <h2 class="maj-titre">{`À propos — ${application.nom}`}</h2>
            <span>{`Version publique ${application.version}`}</span>
          </div>
          {onMisesAJour && (
            <button type="button" class="zumrel-bouton zumrel-bouton-principal" data-testid="btn-apropos-mises-a-jour" onClick={onMisesAJour}>
              Mises à jour & Nouveautés
            </button>
          )}
        </div>
        <p>{finaliteApplication}</p>
        <p class="apropos-faits">
          <span><strong>Version publique :</strong> {application.version}</span>
          <span><strong>Assistance officielle ZUMREL (WhatsApp) :</strong> {emetteur.contactSupport}</span>
          <span><strong>Portail officiel :</strong> {emetteur.portail}</span>
        </p>
        <hr />
        <div class="apropos-editeur" data-testid="carte-editeur">
          <span class="apropos-editeur-titre">Éditeur officiel</span>
          <em>{emetteur.slogan}</em>
          <div class="apropos-signature">
            <span class="apropos-pour">POUR ZUMREL</span>
            <strong>{emetteur.signataire.titre}</strong>
            <div class="apropos-images">
              <img src={emetteur.signature} height={82} alt="Signature" />
              <img src={emetteur.cachet} width={98} height={98} alt="Cachet" />
            </div>
            <span class="apropos-trait" aria-hidden="true" />
            <strong class="apropos-signataire">{emetteur.signataire.nom}</strong>
          </div>
        </div>
      </section>
    </div>
  );
}
