// Writes a screenshot of every screen at its view's window size into capturas/ (kept out
// of the repository), from the sample snapshots. Builds the page first: `npm run capturas`.
// `--forzados=dark|light` draws them under a contrast theme, `--zoom=2` at that text size
// (the same window, so a viewport that many times smaller), `--destino=dir` writes elsewhere.
import { mkdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { abrirChromium } from './chromium.mjs';
import { extras, muestras, tamanos } from './muestras.mjs';
import { servirDist } from './servidor.mjs';

const dist = process.env.LUMBARO_PAGINA_DIST || fileURLToPath(new URL('../dist', import.meta.url));
const { values: opciones } = parseArgs({ options: { forzados: { type: 'string' }, zoom: { type: 'string' }, destino: { type: 'string' } } });
const zoom = Number(opciones.zoom ?? 1);
const destino = opciones.destino ? `${resolve(opciones.destino)}/` : fileURLToPath(new URL('../capturas/', import.meta.url));
const cuadro = readFileSync(new URL('../src/recursos/cuadro.jpg', import.meta.url)).toString('base64');
mkdirSync(destino, { recursive: true });

function puente(respuestas) {
  window.lumbaroPuente = {
    invocar: (comando) =>
      respuestas.fallas?.[comando] ? Promise.reject(new Error(respuestas.fallas[comando])) : Promise.resolve(respuestas[comando] ?? null),
    escuchar: () => () => {},
    arrastrar: () => {},
  };
}

const servidor = await servirDist(dist);
const { contexto, cerrar } = await abrirChromium(zoom);
try {
  for (const m of [...muestras, ...extras]) {
    const page = await contexto.newPage();
    const t = tamanos[m.vista];
    await page.setViewportSize({ width: Math.round(t.width / zoom), height: Math.round(t.height / zoom) });
    await page.emulateMedia({
      reducedMotion: 'reduce',
      ...(opciones.forzados && { forcedColors: 'active', colorScheme: opciones.forzados }),
    });
    await page.addInitScript(puente, { vista: m.vista, foto: m.foto, miniatura: `data:image/jpeg;base64,${cuadro}`, fallas: m.fallas });
    await page.goto(`${servidor.origen}/index.html`);
    await page.locator('.tb').waitFor();
    for (const clic of m.clic ?? []) await page.locator(`[data-accion="${clic}"]`).first().click({ force: true });
    if (m.fallas) await page.getByRole('alert').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.waitForFunction(() => [...document.images].every((i) => i.complete));
    // The whole page at a large text size, so what scrolls shows too.
    await page.screenshot({ path: `${destino}${m.nombre}.png`, fullPage: zoom > 1 });
    await page.close();
  }
  console.log(`capturas.mjs: ${muestras.length + extras.length} capturas en ${destino}`);
} finally {
  await cerrar();
  await servidor.cerrar();
}
