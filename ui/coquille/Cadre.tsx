import type { ComponentChildren } from 'preact';
import { application } from '../hote/application';

// Set-up, sign-in and start-up failures sit under a bare header: logo and name only.
export function Cadre({ children }: { children: ComponentChildren }) {
  return (
    <div class="zumrel-cadre">
      <header class="zumrel-entete zumrel-entete-nue">
        <img class="zumrel-logo" src="icones/32x32.png" alt="" />
        <span class="zumrel-nom-application">{application.nom}</span>
      </header>
      <main class="zumrel-cadre-contenu">{children}</main>
    </div>
  );
}
