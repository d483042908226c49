// The interface's own identity (the host has its own, see host/identity.hpp).
export const application = {
  nom: 'ZUMREL Minaret Pro',
  version: '2.1.0',
  identifiantPaquet: 'com.zumrel.minaret_app',
} as const;
