// The interface's own identity (the host has its own, see host/identity.hpp).
export const application = {
  nom: 'ZUMREL Minaret Pro',
  version: '2.1.0',
  identifiantPaquet: 'com.zumrel.minaret_app',
} as const;

declare const __ZUMREL_PREFIXE_WHATSAPP__: string;

// WhatsApp's click-to-chat prefix: a build setting, shared with the host's link check.
export const prefixeWhatsApp: string = __ZUMREL_PREFIXE_WHATSAPP__;

declare const __ZUMREL_SITE_EDITEUR__: string;
declare const __ZUMREL_SITE_MAJ__: string;
declare const __ZUMREL_CLES_MAJ__: string[];
declare const __ZUMREL_PLATEFORME_MAJ__: string;
declare const __ZUMREL_DELAI_MANIFESTE_MS__: number;

// Where updates are asked for (the maker's site; a local server in test builds) and the maker's
// public keys that sign them: build settings.
export const siteMisesAJour: string = __ZUMREL_SITE_MAJ__;
export const clesMisesAJour: readonly string[] = __ZUMREL_CLES_MAJ__;
// How long the page waits for a manifest (short in test builds, whose site is on this machine).
export const delaiManifesteMs: number = __ZUMREL_DELAI_MANIFESTE_MS__;
// The platform named to the maker's site, whose installer the host can check and start.
export const plateformeMisesAJour: string = __ZUMREL_PLATEFORME_MAJ__;
// The maker's public web site, as the host's link check knows it.
export const siteEditeur: string = __ZUMREL_SITE_EDITEUR__;
