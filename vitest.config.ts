import { defineConfig } from 'vitest/config';

export default defineConfig({
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  test: {
    // End-to-end tests under tests/ run with their own runner.
    include: ['{ui,core,security,exchange,documents,qr}/**/*.test.{ts,tsx}'],
    environment: 'happy-dom',
  },
});
