// Writes a screenshot of every screen at its view's window size into capturas/ (kept out
// of the repository), from the sample snapshots. Builds the page first: `npm run capturas`.
import { mkdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { abrirChromium } from './chromium.mjs';
import { muestras, tamanos } from './muestras.mjs';
import { servirDist } from './servidor.mjs';

const dist = process.env.LUMBARO_PAGINA_DIST || fileURLToPath(new URL('../dist', import.meta.url));
const destino = fileURLToPath(new URL('../capturas/', import.meta.url));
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
const { contexto, cerrar } = await abrirChromium();
try {
  const extras = [
    { ...muestras.find((m) => m.nombre === 'ajustes'), nombre: 'ajustes-confirmar', clic: 'desconectar' },
    { ...muestras.find((m) => m.nombre === 'ajustes'), nombre: 'licencias', clic: 'licencias' },
    { ...muestras.find((m) => m.nombre === 'ajustes'), nombre: 'ajustes-desconectando', clic: ['desconectar', 'desconectar-si'] },
    {
      ...muestras.find((m) => m.nombre === 'bienvenida'),
      nombre: 'bienvenida-sin-guardar',
      clic: 'empezar',
      fallas: { empezar: 'No pude guardar tu elección (No queda espacio en el dispositivo): vale hasta que cierres Lumbaro.' },
    },
  ];
  for (const m of [...muestras, ...extras]) {
    const page = await contexto.newPage();
    await page.setViewportSize(tamanos[m.vista]);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addInitScript(puente, { vista: m.vista, foto: m.foto, miniatura: `data:image/jpeg;base64,${cuadro}`, fallas: m.fallas });
    await page.goto(`${servidor.origen}/index.html`);
    await page.locator('.tb').waitFor();
    for (const clic of [m.clic ?? []].flat()) await page.locator(`[data-accion="${clic}"]`).first().click();
    if (m.fallas) await page.getByRole('alert').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.waitForFunction(() => [...document.images].every((i) => i.complete));
    await page.screenshot({ path: `${destino}${m.nombre}.png` });
    await page.close();
  }
  console.log(`capturas.mjs: ${muestras.length + extras.length} capturas en ${destino}`);
} finally {
  await cerrar();
  await servidor.cerrar();
}
