import { defineConfig } from 'vitest/config';

export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  // Build settings the bundle receives from tools/build-ui.mjs.
  define: {
    __ZUMREL_PREFIXE_WHATSAPP__: JSON.stringify('https://wa.me/'),
    __ZUMREL_SITE_EDITEUR__: JSON.stringify('https://zumrel.com'),
    __ZUMREL_SITE_MAJ__: JSON.stringify('https://zumrel.com'),
    __ZUMREL_CLES_MAJ__: JSON.stringify([]),
    __ZUMREL_DELAI_MANIFESTE_MS__: '12000',
    __ZUMREL_PLATEFORME_MAJ__: JSON.stringify('linux'),
    // Neither Node nor happy-dom has workers: the tests write their PDFs in their own thread.
    __ZUMREL_ECRITURE_PDF_SANS_TRAVAILLEUR__: 'true',
  },
  test: {
    // End-to-end tests under tests/ run with their own runner.
    include: ['{ui,core,security,exchange,documents,qr}/**/*.test.{ts,tsx}'],
    environment: 'happy-dom',
  },
});
