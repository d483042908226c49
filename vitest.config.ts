import { defineConfig } from 'vitest/config';

export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  // Build settings the bundle receives from tools/build-ui.mjs.
  define: { __ZUMREL_PREFIXE_WHATSAPP__: JSON.stringify('https://wa.me/') },
  test: {
    // End-to-end tests under tests/ run with their own runner.
    include: ['{ui,core,security,exchange,documents,qr}/**/*.test.{ts,tsx}'],
    environment: 'happy-dom',
  },
});
