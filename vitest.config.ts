import { defineConfig } from 'vitest/config';

export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  // Build settings the bundle receives from tools/build-ui.mjs.
  define: {
    __ZUMREL_PREFIXE_WHATSAPP__: JSON.stringify('https://wa.me/'),
    // Neither Node nor happy-dom has workers: the tests write their PDFs in their own thread.
    __ZUMREL_ECRITURE_PDF_SANS_TRAVAILLEUR__: 'true',
  },
  test: {
    // End-to-end tests under tests/ run with their own runner.
    include: ['{ui,core,security,exchange,documents,qr}/**/*.test.{ts,tsx}'],
    environment: 'happy-dom',
  },
});
