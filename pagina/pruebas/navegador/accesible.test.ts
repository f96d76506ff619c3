// What a person with a contrast theme, large text, a screen reader or only a keyboard meets:
// an audit by axe-core over every sample state, and the checks it cannot make itself.
import axe from 'axe-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { extras, foto, muestras, pcAlta, tamanos, trabajo } from '../../scripts/muestras.mjs';
import { abrirEntorno, abrirPagina, esperarHasta, leerPixeles, type Entorno, type Pagina } from './apoyo';

let entorno: Entorno;
beforeAll(async () => {
  entorno = await abrirEntorno();
});
afterAll(async () => {
  await entorno?.cerrar();
});

type Muestra = { nombre: string; vista: string; foto: unknown; clic?: string[]; fallas?: Record<string, string>; retener?: string[] };
type Vista = keyof typeof tamanos;

const estados = [...muestras, ...extras] as Muestra[];

/** Opens a sample state: its snapshot, then the presses that lead to it. */
async function abrirEstado(m: Muestra, opciones: { zoom?: number } = {}): Promise<Pagina> {
  const t = tamanos[m.vista as Vista];
  const zoom = opciones.zoom ?? 1;
  const respuestas = Object.fromEntries(Object.entries(m.fallas ?? {}).map(([c, falla]) => [c, { falla }]));
  const p = await abrirPagina(entorno, {
    vista: m.vista,
    foto: m.foto,
    tamano: { width: Math.round(t.width / zoom), height: Math.round(t.height / zoom) },
    respuestas,
    retener: m.retener,
  });
  await p.page.emulateMedia({ reducedMotion: 'reduce' });
  // Forced: a switch's drawn track lies over its input, and a press there is what a person does.
  for (const accion of m.clic ?? []) await p.page.locator(`[data-accion="${accion}"]`).first().click({ force: true });
  if (m.fallas) await p.page.getByRole('alert').waitFor();
  await p.page.evaluate(() => document.fonts.ready);
  return p;
}

// No rule is left out: every WCAG 2.1 A and AA rule of axe-core applies to every state.
describe('axe-core', () => {
  it('finds no WCAG 2.1 A or AA violation in any sample state', async () => {
    const halladas: Record<string, string[]> = {};
    for (const m of estados) {
      const p = await abrirEstado(m);
      await p.page.evaluate(axe.source);
      const violaciones = await p.page.evaluate(async () => {
        const r = await (window as any).axe.run(document, {
          runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
        });
        return (r.violations as { id: string; nodes: { target: string[] }[] }[]).map(
          (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`,
        );
      });
      if (violaciones.length > 0) halladas[m.nombre] = violaciones;
      await p.page.close();
    }
    expect(halladas).toEqual({});
  }, 120_000);
});

// Pixels of one element's box and a little around it, as the page shows them.
async function recorte(p: Pagina, selector: string, margen = 0) {
  await p.page.locator(selector).first().scrollIntoViewIfNeeded();
  const caja = (await p.page.locator(selector).first().boundingBox())!;
  const png = await p.page.screenshot({
    clip: { x: caja.x - margen, y: caja.y - margen, width: caja.width + 2 * margen, height: caja.height + 2 * margen },
  });
  return { caja, png };
}

describe('forced colours', () => {
  const paletas = ['dark', 'light'] as const;
  const ajustes = (a: Record<string, unknown>) => foto({ ajustes: { calidad: 'alta', soloConCargador: true, pararConPantallaCompleta: true, ...a }, estado: { estado: 'listo', pc: pcAlta } });
  const trabajando = (avance: number) => foto({ estado: { estado: 'trabajando', avance, trabajo: { ...trabajo, miniatura: undefined } } });
  const bajando = (bajado: number) => foto({ primeraVez: true, estado: { estado: 'midiendo', medicion: { fase: 'bajando', bajado } } });
  const bienvenida = (iniciarConWindows: boolean) => foto({ habilitado: false, primeraVez: false, iniciarConWindows });

  // Each state against its opposite: the element's pixels must differ.
  it.each<[string, Vista, unknown, unknown, string]>([
    ['the bar, half against empty', 'ventanita', trabajando(0.5), trabajando(0), '.trazo'],
    ['the thin bar', 'primera', bajando(0.5), bajando(0), '.trazo.fino'],
    ['a switch, on against off', 'ajustes', ajustes({}), ajustes({ soloConCargador: false }), '.fila-sw .pista'],
    ['the quality card, chosen against not', 'ajustes', ajustes({}), ajustes({ calidad: 'media' }), '.opcion'],
    ['the tick box, ticked against not', 'primera', bienvenida(true), bienvenida(false), '.ck .caja'],
  ])('%s', async (_, vista, uno, otro, selector) => {
    for (const paleta of paletas) {
      const fotos: Buffer[] = [];
      for (const f of [uno, otro]) {
        const p = await abrirPagina(entorno, { vista, foto: f, tamano: tamanos[vista] });
        await p.page.emulateMedia({ forcedColors: 'active', colorScheme: paleta, reducedMotion: 'reduce' });
        fotos.push((await recorte(p, selector)).png);
        await p.page.close();
      }
      expect(fotos[0].equals(fotos[1]), paleta).toBe(false);
    }
  });

  // A control must be told from the text around it: its edge, or the pill's dot, is drawn
  // in a colour other than the background's.
  it.each<[string, Vista, unknown, string, 'borde' | 'centro']>([
    ['primary button', 'ventanita', trabajando(0.5), '.pie .eb.prim', 'borde'],
    ['normal button', 'ventanita', trabajando(0.5), '.pie .eb:not(.prim)', 'borde'],
    ['icon button', 'ventanita', trabajando(0.5), '.pie .ib', 'borde'],
    ['plain button', 'ajustes', ajustes({}), '.eb.lin', 'borde'],
    ['red-text button', 'ajustes', ajustes({}), '.eb.rojo', 'borde'],
    ['back button', 'ajustes', ajustes({}), '.tb .atras', 'borde'],
    ['window button', 'ajustes', ajustes({}), '.tb .ctl button', 'borde'],
    ["the pill's dot", 'ventanita', trabajando(0.5), '.pill .punto', 'centro'],
    ['the unticked box', 'primera', bienvenida(false), '.ck .caja', 'borde'],
    ['a switch when off', 'ajustes', ajustes({ soloConCargador: false }), '.fila-sw .pista', 'borde'],
    ['a quality card not chosen', 'ajustes', ajustes({}), '.opcion:not(.elegida)', 'borde'],
  ])('%s', async (_, vista, f, selector, donde) => {
    for (const paleta of paletas) {
      const p = await abrirPagina(entorno, { vista, foto: f, tamano: tamanos[vista] });
      await p.page.emulateMedia({ forcedColors: 'active', colorScheme: paleta, reducedMotion: 'reduce' });
      const { caja, png } = await recorte(p, selector, 4);
      const px = await leerPixeles(entorno, png);
      const fondo = px.en(1, 1);
      const medio = Math.round(caja.height / 2) + 4;
      const puntos = donde === 'borde' ? [4, 5].map((x) => px.en(x, medio)) : [px.en(Math.round(caja.width / 2) + 4, medio)];
      const distinto = puntos.some((c) => Math.max(...c.map((v, i) => Math.abs(v - fondo[i]))) > 80);
      expect(distinto, `${paleta}: ${JSON.stringify({ fondo, puntos })}`).toBe(true);
      await p.page.close();
    }
  });
});

describe('more contrast', () => {
  const luz = (c: number[]) => {
    const [r, g, b] = c.map((v) => {
      const x = v / 255;
      return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const razon = (a: number[], b: number[]) => (Math.max(luz(a), luz(b)) + 0.05) / (Math.min(luz(a), luz(b)) + 0.05);

  // The faint edges stay as they are by default and reach 3:1 when more contrast is asked for.
  it.each<[string, Vista, unknown, string]>([
    ['the unticked box', 'primera', foto({ habilitado: false, primeraVez: false, iniciarConWindows: false }), '.ck .caja'],
    ['the switch when off', 'ajustes', foto({ ajustes: { soloConCargador: false }, estado: { estado: 'listo', pc: pcAlta } }), '.fila-sw .pista'],
  ])('%s', async (_, vista, f, selector) => {
    const razones: number[] = [];
    for (const contrast of ['no-preference', 'more'] as const) {
      const p = await abrirPagina(entorno, { vista, foto: f, tamano: tamanos[vista] });
      await p.page.emulateMedia({ contrast, reducedMotion: 'reduce' });
      const { caja, png } = await recorte(p, selector, 4);
      const px = await leerPixeles(entorno, png);
      const medio = Math.round(caja.height / 2) + 4;
      razones.push(Math.max(razon(px.en(4, medio), px.en(1, 1)), razon(px.en(5, medio), px.en(1, 1))));
      await p.page.close();
    }
    expect(razones[0]).toBeLessThan(3);
    expect(razones[1]).toBeGreaterThanOrEqual(3);
  });

  it("the scroll bar's thumb", async () => {
    const p = await abrirPagina(entorno, { vista: 'ajustes', foto: foto(), tamano: tamanos.ajustes });
    const pulgar = async () => {
      const c = await p.page.evaluate(() => getComputedStyle(document.querySelector('.cu')!).scrollbarColor);
      const [r, g, b] = c.match(/\d+/g)!.slice(0, 3).map(Number);
      return razon([r, g, b], [20, 20, 20]);
    };
    expect(await pulgar()).toBeLessThan(3);
    await p.page.emulateMedia({ contrast: 'more' });
    expect(await pulgar()).toBeGreaterThanOrEqual(3);
    await p.page.close();
  });
});

describe('200 % text in the fixed window sizes', () => {
  // Every control, one after the other, brought into view the way a person can: only
  // containers that scroll for the user may have moved, and then it is inside the window,
  // whole, and on top.
  it('every control of every state is inside the window or reachable by scrolling', async () => {
    const fuera: Record<string, string[]> = {};
    for (const m of estados) {
      const p = await abrirEstado(m, { zoom: 2 });
      const malos = await p.page.evaluate(() => {
        const r: string[] = [];
        const desplazables = () => [document.scrollingElement!, ...document.querySelectorAll('*')] as Element[];
        const controles = [...document.querySelectorAll<HTMLElement>('button, a, input')];
        // A view that drew nothing would pass the loop below unseen.
        if (controles.length === 0) r.push('no control at all');
        for (const c of controles) {
          for (const d of desplazables()) d.scrollTop = d.scrollLeft = 0;
          const blanco = (c instanceof HTMLInputElement && c.closest('label')) || c;
          blanco.scrollIntoView({ block: 'nearest', inline: 'nearest' });
          const nombre = c.getAttribute('data-foco') ?? c.outerHTML.slice(0, 40);
          const movidos = desplazables().filter((d) => d.scrollTop !== 0 || d.scrollLeft !== 0);
          const raiz = document.scrollingElement!;
          const aMano = (d: Element) => {
            if (d === raiz) return getComputedStyle(document.documentElement).overflowY !== 'hidden' && getComputedStyle(document.body).overflowY !== 'hidden';
            const o = getComputedStyle(d);
            return ['auto', 'scroll'].includes(o.overflowY) || ['auto', 'scroll'].includes(o.overflowX);
          };
          if (movidos.some((d) => !aMano(d))) r.push(`${nombre}: moved a container the user cannot scroll`);
          const b = blanco.getBoundingClientRect();
          if (b.left < -0.5 || b.top < -0.5 || b.right > innerWidth + 0.5 || b.bottom > innerHeight + 0.5)
            r.push(`${nombre}: cut by the window`);
          const arriba = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
          if (!arriba || !(blanco.contains(arriba) || arriba.contains(blanco))) r.push(`${nombre}: covered`);
        }
        return r;
      });
      if (malos.length > 0) fuera[m.nombre] = malos;
      await p.page.close();
    }
    expect(fuera).toEqual({});
  }, 120_000);
});

// The words of the live region each time they change.
async function oirAnuncios(p: Pagina) {
  await p.page.evaluate(() => {
    const w = window as any;
    w.__anuncios = [];
    const region = document.querySelector('[aria-live="polite"]')!;
    new MutationObserver(() => w.__anuncios.push(region.textContent)).observe(region, { childList: true, characterData: true, subtree: true });
  });
  return () => p.page.evaluate(() => (window as any).__anuncios as string[]);
}

describe('screen readers', () => {
  it('hear each change of state once, politely, and never the progress', async () => {
    const trabajando = (avance: number) => foto({ estado: { estado: 'trabajando', avance, trabajo: { ...trabajo, miniatura: undefined } } });
    const p = await abrirPagina(entorno, { vista: 'ventanita', foto: foto({ estado: { estado: 'listo', pc: pcAlta } }), tamano: tamanos.ventanita });
    const anuncios = await oirAnuncios(p);
    const pasos = [
      trabajando(0.1),
      trabajando(0.2),
      trabajando(0.3),
      foto({ pausado: true, estado: { estado: 'en_pausa', pausa: 'sin_cargador' } }),
      foto({ pausado: true, estado: { estado: 'en_pausa', pausa: 'sin_cargador' } }),
      foto({ estado: { estado: 'sin_conexion' } }),
      foto({ estado: { estado: 'error', error: 'x' } }),
      foto({ faltaAlta: true }),
    ];
    for (const f of pasos) {
      await p.emitir('foto', f);
      await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    }
    // A visit to the settings is no change of state.
    await p.emitir('vista', 'ajustes');
    await p.emitir('vista', 'ventanita');
    await esperarHasta(async () => (await anuncios()).length >= 5);
    expect(await anuncios()).toEqual([
      'Recortando a la persona: Receta de alfajores',
      'En pausa. Parada porque la computadora está sin el cargador. Sigue cuando lo enchufes.',
      'Sin conexión',
      'Algo falló',
      'Falta conectar «ESCRITORIO-ANA»',
    ]);
    expect(await p.page.locator('[aria-live="polite"]').getAttribute('aria-atomic')).toBe('true');
    await p.page.close();
  });

  // WebKitGTK tells a screen reader of a live region's added children, never of a text
  // changed in place: each change of words must come as a new element in the region.
  it('hear new words as a new element in the region, not as a text changed in place', async () => {
    const p = await abrirPagina(entorno, { vista: 'ventanita', foto: foto({ estado: { estado: 'listo', pc: pcAlta } }), tamano: tamanos.ventanita });
    await p.page.evaluate(() => {
      const w = window as any;
      w.__cambios = [];
      const region = document.getElementById('anuncio')!;
      new MutationObserver((registros) =>
        w.__cambios.push({
          texto: region.textContent,
          enSuLugar: registros.some((r) => r.type === 'characterData'),
          nuevos: registros.flatMap((r) => (r.target === region ? [...r.addedNodes] : [])).filter((n) => n instanceof Element).length,
        }),
      ).observe(region, { childList: true, characterData: true, subtree: true });
    });
    for (const f of [
      foto({ estado: { estado: 'trabajando', avance: 0.1, trabajo: { ...trabajo, miniatura: undefined } } }),
      foto({ estado: { estado: 'sin_conexion' } }),
      foto({ pausado: true, estado: { estado: 'en_pausa', pausa: 'sin_cargador' } }),
    ]) {
      await p.emitir('foto', f);
      await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    }
    const cambios = () => p.page.evaluate(() => (window as any).__cambios as { texto: string; enSuLugar: boolean; nuevos: number }[]);
    await esperarHasta(async () => (await cambios()).length >= 3);
    expect((await cambios()).map((c) => [c.texto.slice(0, 12), c.enSuLugar, c.nuevos])).toEqual([
      ['Recortando a', false, 1],
      ['Sin conexión', false, 1],
      ['En pausa. Pa', false, 1],
    ]);
    await p.page.close();
  });

  it('hear a new first-run screen by its heading', async () => {
    const p = await abrirPagina(entorno, { vista: 'primera', foto: foto({ primeraVez: true, estado: { estado: 'esperando_alta' } }) });
    const anuncios = await oirAnuncios(p);
    await p.emitir('foto', foto({ primeraVez: true, estado: { estado: 'midiendo' } }));
    await esperarHasta(async () => (await anuncios()).length >= 1);
    expect(await anuncios()).toEqual(['Probando tu computadora…']);
    await p.page.close();
  });

  // What a screen reader says for the focused control: its name, then its description.
  it.each<[string, Vista, unknown, string]>([
    ['the small view in pause', 'ventanita', foto({ pausado: true, estado: { estado: 'en_pausa', pausa: 'panel' } }), 'Reanudar|En pausa. La pausaste desde tu cuenta. Sigue cuando la reanudes en Lumbaro.'],
    ['the small view offline', 'ventanita', foto({ estado: { estado: 'sin_conexion' } }), 'Pausar|Sin conexión'],
    ['the linking screen', 'primera', foto({ faltaAlta: true }), 'Conectar|«ESCRITORIO-ANA» no está conectada a tu cuenta'],
  ])('know the state from the control focused when %s opens', async (_, vista, f, esperado) => {
    const p = await abrirPagina(entorno, { vista, foto: f, tamano: tamanos[vista] });
    const dicho = await p.page.evaluate(() => {
      const e = document.activeElement as HTMLElement;
      const descripcion = (e.getAttribute('aria-describedby') ?? '')
        .split(' ')
        .map((id) => document.getElementById(id)?.textContent ?? '')
        .join(' ');
      return `${e.innerText.trim()}|${descripcion}`;
    });
    expect(dicho).toBe(esperado);
    await p.page.close();
  });
});

describe('keyboard', () => {
  const ajustes = foto({ estado: { estado: 'listo', pc: pcAlta } });
  const foco = (p: Pagina) => p.page.evaluate(() => document.activeElement?.getAttribute('data-foco') ?? document.activeElement?.tagName);
  const anillo = (p: Pagina) => p.page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle);

  // Each action pressed with Enter; then where the focus is, and where Tab takes it next.
  it.each<[string, string[], Record<string, unknown>, string[], string, string]>([
    ['"Desconectar esta PC" gives it to "Cancelar"', ['desc'], {}, [], 'desconectar-no', 'licencias'],
    ['"Cancelar" gives it back to "Desconectar esta PC"', ['desc', 'desconectar-no'], {}, [], 'desc', 'licencias'],
    ['"Desconectar" gives it to the words that say it is disconnecting', ['desc', 'desc-si'], {}, ['desconectar'], 'desconectando', 'licencias'],
    ['a refused "Desconectar" gives it to "Desconectar esta PC"', ['desc', 'desc-si'], { desconectar: { falla: 'x' } }, [], 'desc', 'licencias'],
    ['"Ver las licencias" gives it to the back button', ['licencias'], {}, [], 'licencias-no', 'minimizar'],
    ['the title bar\'s "Volver a los ajustes" gives it to "Ver las licencias"', ['licencias', 'licencias-no'], {}, [], 'licencias', 'volver'],
    ['the footer\'s "Volver a los ajustes" gives it to "Ver las licencias"', ['licencias', 'licencias-no-pie'], {}, [], 'licencias', 'volver'],
  ])('%s', async (_, teclas, respuestas, retener, esperado, siguiente) => {
    const p = await abrirPagina(entorno, { vista: 'ajustes', foto: ajustes, tamano: tamanos.ajustes, respuestas, retener });
    for (const clave of teclas) {
      await p.page.focus(`[data-foco="${clave}"]`);
      await p.page.keyboard.press('Enter');
    }
    if (teclas.at(-1) === 'desc-si' && !retener.length) await esperarHasta(async () => (await p.ordenes()).length >= 1);
    await esperarHasta(async () => (await foco(p)) === esperado).catch(() => {});
    expect(await foco(p)).toBe(esperado);
    expect(await anillo(p)).toBe('solid');
    await p.page.keyboard.press('Tab');
    expect(await foco(p)).toBe(siguiente);
    await p.page.close();
  });

  // The program changes the view or the screen (the gear, the tray's "Ajustes", "Empezar"):
  // the focus moves on, never left on the page itself nor handed to the window's own buttons.
  const muestra = (nombre: string) => estados.find((m) => m.nombre === nombre)!;
  it.each<[string, string, string | null, 'vista' | 'foto', unknown, string]>([
    ['the gear pressed with Enter', 'ventanita-trabajando', 'ajustes', 'vista', 'ajustes', 'volver'],
    ['the tray\'s "Ajustes" while nothing is focused', 'ventanita-trabajando', null, 'vista', 'ajustes', 'volver'],
    ['"Empezar" pressed with Enter, then the measuring screen', 'bienvenida', 'empezar', 'foto', muestra('probando-placas').foto, 'contenido'],
    ['"Conectar" pressed, then the linking screen', 'error-sin-texto', 'conectar', 'foto', muestra('conectar').foto, 'panel'],
  ])('a new view or screen takes the focus: %s', async (_, desde, tecla, evento, carga, esperado) => {
    const m = muestra(desde);
    const p = await abrirPagina(entorno, { vista: m.vista, foto: m.foto, tamano: tamanos[m.vista as Vista] });
    if (tecla) {
      await p.page.focus(`[data-foco="${tecla}"]`);
      await p.page.keyboard.press('Enter');
      await esperarHasta(async () => (await p.ordenes()).length >= 1);
    } else {
      await p.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    }
    await p.emitir(evento, carga);
    await esperarHasta(async () => (await foco(p)) === esperado).catch(() => {});
    expect(await foco(p)).toBe(esperado);
    expect(await anillo(p)).toBe(tecla ? 'solid' : 'none');
    await p.page.close();
  });

  // Past the last control the engine hands the focus to the window, where nothing is focused:
  // a key press a screen reader says nothing for. Each way round, every stop is a control.
  it.each(['bienvenida', 'conectar', 'probando-escalera', 'ventanita-trabajando', 'ventanita-falta-alta', 'ajustes', 'licencias'])(
    'Tab and Shift+Tab go round %s without leaving the page',
    async (nombre) => {
      const p = await abrirEstado(estados.find((m) => m.nombre === nombre)!);
      const quien = () => p.page.evaluate(() => {
        const a = document.activeElement as HTMLElement | null;
        return !a || a === document.body ? 'BODY' : a.getAttribute('data-foco') ?? a.getAttribute('aria-label') ?? a.tagName;
      });
      for (const tecla of ['Tab', 'Shift+Tab']) {
        await p.page.keyboard.press(tecla);
        const vuelta = [await quien()];
        for (let i = 0; i < 30 && (vuelta.length < 2 || vuelta.at(-1) !== vuelta[0]); i++) {
          await p.page.keyboard.press(tecla);
          vuelta.push(await quien());
        }
        expect(vuelta, tecla).not.toContain('BODY');
        expect(vuelta.at(-1), `${tecla}: ${vuelta.join(' → ')}`).toBe(vuelta[0]);
        expect(vuelta.length, tecla).toBeGreaterThan(2);
      }
      await p.page.close();
    },
  );

  it('Escape first cancels the confirmation, then leaves the licences, then hides the window', async () => {
    const p = await abrirPagina(entorno, { vista: 'ajustes', foto: ajustes, tamano: tamanos.ajustes });
    await p.page.click('text=Desconectar esta PC');
    await p.page.keyboard.press('Escape');
    expect(await p.page.locator('.confirmar').count()).toBe(0);
    expect(await foco(p)).toBe('desc');
    await p.page.click('text=Ver las licencias');
    await p.page.keyboard.press('Escape');
    expect(await p.page.locator('.licencias').count()).toBe(0);
    expect(await foco(p)).toBe('licencias');
    expect(await p.ordenes()).toEqual([]);
    await p.page.keyboard.press('Escape');
    await esperarHasta(async () => (await p.ordenes()).length >= 1);
    expect(await p.ordenes()).toEqual([{ comando: 'ocultar_ventana', argumentos: {} }]);
    await p.page.close();
  });

  // After a pointer has used the page, the program opens the view again from the keyboard.
  it.each<[string, Vista, boolean, string]>([
    ['with the focus kept', 'ventanita', false, 'pausar'],
    ['with nothing focused', 'ventanita', true, 'pausar'],
    ['with nothing focused in the settings', 'ajustes', true, 'volver'],
  ])('a view opened from the keyboard rings its focused control at once, %s', async (_, vista, soltar, esperado) => {
    const p = await abrirPagina(entorno, { vista, foto: ajustes, tamano: tamanos[vista] });
    await p.page.mouse.click(5, 5);
    if (soltar) await p.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    expect(await p.page.evaluate(() => document.activeElement === document.body || getComputedStyle(document.activeElement!).outlineStyle === 'none')).toBe(true);
    await p.emitir('vista', vista);
    await p.emitir('teclado', true);
    expect(await foco(p)).toBe(esperado);
    expect(await anillo(p)).toBe('solid');
    await p.page.close();
  });
});

describe('a setting the program could not save', () => {
  it('says why next to its control, until it is saved', async () => {
    const p = await abrirPagina(entorno, {
      vista: 'ajustes',
      foto: foto({ estado: { estado: 'listo', pc: pcAlta } }),
      tamano: tamanos.ajustes,
      respuestas: { guardar_ajuste: { falla: 'No pude guardar el ajuste (disco lleno).' } },
    });
    await p.page.click('.fila-sw >> nth=1');
    const alerta = p.page.getByRole('alert');
    await alerta.waitFor();
    const r = await p.page.evaluate(() => {
      const a = document.querySelector('[role="alert"]')!;
      const sw = document.querySelector('[data-foco="sw-pararConPantallaCompleta"]')!;
      return {
        texto: a.textContent,
        junto: a.previousElementSibling?.contains(sw) ?? false,
        describe: sw.getAttribute('aria-describedby') === a.id,
      };
    });
    expect(r).toEqual({ texto: 'No pude guardar el ajuste (disco lleno).', junto: true, describe: true });
    await p.responder('guardar_ajuste', null);
    await p.page.click('.fila-sw >> nth=1');
    await esperarHasta(async () => (await alerta.count()) === 0);
    await p.page.close();
  });
});

describe('smaller things', () => {
  it('the licences are marked as English, the notes before them are not', async () => {
    const p = await abrirPagina(entorno, { vista: 'ajustes', foto: foto(), tamano: tamanos.ajustes });
    await p.page.click('text=Ver las licencias');
    const r = await p.page.evaluate(() =>
      [...document.querySelectorAll('pre.licencia')].map((pre) => {
        const en = pre.querySelector('[lang="en"]')!;
        return [pre.closest('[lang]')!.getAttribute('lang'), /^(MIT License|# DINOv3)/.test(en.textContent!.trim()), en.textContent!.includes('Lumbaro')];
      }),
    );
    expect(r).toEqual(Array(4).fill(['es', true, false]));
    await p.page.close();
  });

  it('an error without a text draws no empty box', async () => {
    const p = await abrirPagina(entorno, { vista: 'ventanita', foto: foto({ estado: { estado: 'error' } }), tamano: tamanos.ventanita });
    expect(await p.page.locator('.err').count()).toBe(0);
    await p.emitir('foto', foto({ estado: { estado: 'error', error: 'x' } }));
    await p.page.locator('.err').waitFor();
    await p.page.close();
  });

  it('a choice that could not be kept sits above the footer, in the flow, not over the screen', async () => {
    const m = extras.find((x) => x.nombre === 'bienvenida-sin-guardar')!;
    const p = await abrirEstado(m as Muestra);
    const r = await p.page.evaluate(() => {
      const a = document.querySelector('.aviso')!;
      const cu = document.querySelector('.cu')!.getBoundingClientRect();
      const pie = document.querySelector('.pie')!.getBoundingClientRect();
      const b = a.getBoundingClientRect();
      return { posicion: getComputedStyle(a).position, bajoElContenido: b.top >= cu.bottom - 0.5, sobreElPie: b.bottom <= pie.top + 0.5 };
    });
    expect(r).toEqual({ posicion: 'static', bajoElContenido: true, sobreElPie: true });
    await p.page.close();
  });
});
