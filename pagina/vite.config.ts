import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: '/',
  build: {
    target: 'es2022',
    // Every asset stays a file of its own: the program serves them by path and the
    // content policy is written for that.
    assetsInlineLimit: 0,
    modulePreload: false,
    rollupOptions: {
      output: {
        assetFileNames: (asset) => {
          const nombre = asset.names?.[0] ?? '';
          if (nombre.endsWith('.woff2')) return 'assets/instrument-sans-[hash][extname]';
          return 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: { name: 'formatos', include: ['pruebas/*.test.ts'], environment: 'node' },
      },
      {
        extends: true,
        test: {
          name: 'navegador',
          include: ['pruebas/navegador/*.test.ts'],
          environment: 'node',
          testTimeout: 30_000,
          hookTimeout: 60_000,
          fileParallelism: false,
        },
      },
    ],
  },
});
