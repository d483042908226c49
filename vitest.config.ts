import { defineConfig } from 'vitest/config';

export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  test: {
    // End-to-end tests under tests/ run with their own runner.
    include: ['{ui,core,security,exchange,documents,qr}/**/*.test.{ts,tsx}'],
    environment: 'happy-dom',
  },
});
