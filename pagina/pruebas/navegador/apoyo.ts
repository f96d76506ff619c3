// Loads the built page in chromium, served with the program's content policy, with a
// fake bridge defined before the page's scripts run.
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { abrirChromium } from '../../scripts/chromium.mjs';
import { servirDist } from '../../scripts/servidor.mjs';

export const dirDist = resolve(process.env.LUMBARO_PAGINA_DIST || fileURLToPath(new URL('../../dist', import.meta.url)));

export type Llamada = { comando: string; argumentos: Record<string, unknown> };

type Inicio = { respuestas: Record<string, unknown>; retener?: string[]; sistema?: string };

/** Runs in the page before its scripts: the bridge, recording every call. */
function puenteFalso(inicio: Inicio) {
  const oyentes: Record<string, Set<(c: unknown) => void>> = { foto: new Set(), vista: new Set(), teclado: new Set() };
  const prueba = {
    llamadas: [] as { comando: string; argumentos: unknown }[],
    respuestas: { ...inicio.respuestas } as Record<string, unknown>,
    retener: new Set(inicio.retener ?? []),
    pendientes: [] as { comando: string; ok: (v: unknown) => void; mal: (e: Error) => void }[],
    arrastres: 0,
    violaciones: [] as string[],
    emitir(evento: string, carga: unknown) {
      for (const f of [...oyentes[evento]]) f(structuredClone(carga));
    },
  };
  (window as unknown as { __prueba: typeof prueba }).__prueba = prueba;
  document.addEventListener('securitypolicyviolation', (ev) =>
    prueba.violaciones.push(`${ev.violatedDirective} ${ev.blockedURI}`),
  );
  window.lumbaroPuente = {
    ...(inicio.sistema ? { sistema: inicio.sistema as 'linux' | 'windows' } : {}),
    invocar(comando: string, argumentos: Record<string, unknown>) {
      prueba.llamadas.push({ comando, argumentos: structuredClone(argumentos) });
      if (prueba.retener.has(comando))
        return new Promise((ok, mal) => prueba.pendientes.push({ comando, ok, mal }));
      const r = prueba.respuestas[comando];
      if (r && typeof r === 'object' && 'falla' in r) return Promise.reject(new Error(String((r as { falla: string }).falla)));
      return Promise.resolve(r === undefined ? null : structuredClone(r));
    },
    escuchar(evento: 'foto' | 'vista' | 'teclado', f: (c: unknown) => void) {
      oyentes[evento].add(f);
      return () => oyentes[evento].delete(f);
    },
    arrastrar() {
      prueba.arrastres++;
    },
  };
}

export type Entorno = { contexto: BrowserContext; origen: string; pedidos: string[]; cerrar(): Promise<void> };

export async function abrirEntorno(): Promise<Entorno> {
  if (!existsSync(join(dirDist, 'index.html')))
    throw new Error(`no hay página construida en ${dirDist}: corre "npm run build" antes`);
  const servidor = await servirDist(dirDist);
  const navegador = await abrirChromium();
  return {
    contexto: navegador.contexto,
    origen: servidor.origen,
    pedidos: servidor.pedidos,
    async cerrar() {
      await navegador.cerrar();
      await servidor.cerrar();
    },
  };
}

export type Pagina = {
  page: Page;
  llamadas(): Promise<Llamada[]>;
  /** Calls other than the start-up queries `vista` and `foto`. */
  ordenes(): Promise<Llamada[]>;
  emitir(evento: 'foto' | 'vista' | 'teclado', carga: unknown): Promise<void>;
  responder(comando: string, respuesta: unknown): Promise<void>;
  violaciones(): Promise<string[]>;
  errores: string[];
};

export async function abrirPagina(
  entorno: Entorno,
  opciones: {
    vista: string;
    foto: unknown;
    tamano?: { width: number; height: number };
    respuestas?: Record<string, unknown>;
    retener?: string[];
    // The page's clock, for texts that depend on the day; timers keep running.
    ahora?: Date;
    // What the bridge says the program runs on (absent: as on Windows).
    sistema?: string;
  },
): Promise<Pagina> {
  const page = await entorno.contexto.newPage();
  if (opciones.ahora) await page.clock.setFixedTime(opciones.ahora);
  const errores: string[] = [];
  page.on('pageerror', (e) => errores.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errores.push(m.text());
  });
  await page.setViewportSize(opciones.tamano ?? { width: 600, height: 460 });
  await page.addInitScript(puenteFalso, {
    respuestas: { vista: opciones.vista, foto: opciones.foto, ...opciones.respuestas },
    retener: opciones.retener,
    sistema: opciones.sistema,
  });
  await page.goto(`${entorno.origen}/index.html`);
  if (opciones.foto) await page.locator('.tb').waitFor();
  const llamadas = () => page.evaluate(() => (window as any).__prueba.llamadas as Llamada[]);
  return {
    page,
    llamadas,
    async ordenes() {
      return (await llamadas()).filter((l) => l.comando !== 'vista' && l.comando !== 'foto');
    },
    emitir: (evento, carga) => page.evaluate(([e, c]) => (window as any).__prueba.emitir(e, c), [evento, carga] as const),
    async responder(comando, respuesta) {
      await page.evaluate(([c, r]) => void ((window as any).__prueba.respuestas[c as string] = r), [comando, respuesta] as const);
    },
    violaciones: () => page.evaluate(() => (window as any).__prueba.violaciones as string[]),
    errores,
  };
}

/** Polls until `pred` holds or the time is up. */
export async function esperarHasta(pred: () => Promise<boolean> | boolean, plazo = 5000): Promise<void> {
  const fin = Date.now() + plazo;
  for (;;) {
    if (await pred()) return;
    if (Date.now() > fin) throw new Error('esperarHasta: se acabó el plazo');
    await new Promise((r) => setTimeout(r, 20));
  }
}

export type Pixeles = { ancho: number; alto: number; en(x: number, y: number): [number, number, number] };

/** A screenshot's pixels, decoded by the browser in a page of its own. */
export async function leerPixeles(entorno: Entorno, png: Buffer): Promise<Pixeles> {
  const lector = await entorno.contexto.newPage();
  const { ancho, alto, datos } = await lector.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const x = c.getContext('2d')!;
    x.drawImage(img, 0, 0);
    return { ancho: img.width, alto: img.height, datos: [...x.getImageData(0, 0, img.width, img.height).data] };
  }, png.toString('base64'));
  await lector.close();
  return {
    ancho,
    alto,
    en(x, y) {
      const i = (Math.round(y) * ancho + Math.round(x)) * 4;
      return [datos[i], datos[i + 1], datos[i + 2]];
    },
  };
}
