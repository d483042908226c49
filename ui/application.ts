// The interface's own identity (the host has its own, see host/identity.hpp).
export const application = {
  nom: 'ZUMREL Minaret Pro',
  version: '2.1.0',
  identifiantPaquet: 'com.zumrel.minaret_app',
} as const;

declare const __ZUMREL_PREFIXE_WHATSAPP__: string;

// WhatsApp's click-to-chat prefix: a build setting, shared with the host's link check.
export const prefixeWhatsApp: string = __ZUMREL_PREFIXE_WHATSAPP__;
