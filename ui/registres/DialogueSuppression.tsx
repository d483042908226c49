// The confirmation asked before records are deleted.

export interface Confirmation {
  ids: string[];
  sujet: string;
}

export function DialogueSuppression(p: { demande: Confirmation; onAnnuler(): void; onConfirmer(d: Confirmation): void }) {
  return (
    <div class="zumrel-fond-dialogue">
      <div class="zumrel-carte zumrel-dialogue" role="alertdialog" aria-modal="true" aria-labelledby="titre-suppression">
        <h2 id="titre-suppression">Confirmer la suppression</h2>
        <p>
          Voulez-vous supprimer définitivement <strong>{p.demande.sujet}</strong> ? Cette opération est enregistrée dans le
          journal d'audit SHA-256.
        </p>
        <div class="zumrel-dialogue-actions">
          <button type="button" class="zumrel-bouton" onClick={p.onAnnuler}>Annuler</button>
          <button type="button" class="zumrel-bouton zumrel-bouton-danger" onClick={() => p.onConfirmer(p.demande)}>
            Confirmer la suppression
          </button>
        </div>
      </div>
    </div>
  );
}
