// Debian's chromium, headless, driven by playwright-core; no browser is ever downloaded.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const rutaChromium = process.env.LUMBARO_CHROMIUM || '/usr/bin/chromium';

/**
 * Starts chromium with a fresh profile; `cerrar` ends it and removes the profile. `escala`
 * is the device's pixels per CSS pixel.
 */
export async function abrirChromium(escala = 1) {
  const perfil = mkdtempSync(join(tmpdir(), 'lumbaro-chromium-'));
  const contexto = await chromium.launchPersistentContext(perfil, {
    executablePath: rutaChromium,
    headless: true,
    deviceScaleFactor: escala,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    contexto,
    async cerrar() {
      await contexto.close();
      rmSync(perfil, { recursive: true, force: true });
    },
  };
}
