// Every control invokes the right command with the right arguments; redraws keep focus;
// the thumbnail is asked for once per path.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { foto, muestras, pcAlta, tamanos, trabajo } from '../../scripts/muestras.mjs';
import { abrirEntorno, abrirPagina, esperarHasta, type Entorno, type Pagina } from './apoyo';

let entorno: Entorno;
beforeAll(async () => {
  entorno = await abrirEntorno();
});
afterAll(async () => {
  await entorno?.cerrar();
});

const abrir = (vista: string, f: unknown, extra: { respuestas?: Record<string, unknown>; retener?: string[] } = {}) =>
  abrirPagina(entorno, { vista, foto: f, tamano: tamanos[vista as keyof typeof tamanos], ...extra });

// Lets the page finish what the last step set going, so that what has not happened will not.
// Its own work runs in promise chains (it sets no timers), all run before the next task; a
// picture it inserted has finished loading or failing before that.
async function asentar(p: Pagina) {
  await p.page.evaluate(async () => {
    await Promise.all(Array.from(document.images, (i) => i.decode().catch(() => {})));
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  });
}

async function ordenesTras(p: Pagina, n: number) {
  await esperarHasta(async () => (await p.ordenes()).length >= n);
  return p.ordenes();
}

const bienvenida = foto({ habilitado: false, primeraVez: true, iniciarConWindows: false });
const conectar = foto({ estado: { estado: 'esperando_alta' } });
const errorSinTexto = foto({ faltaAlta: true });
const lista = foto({ estado: { estado: 'listo', pc: pcAlta } });
const listaSinPlaca = foto({ estado: { estado: 'listo', pc: { deviceId: null } } });
const ventanita = foto({ estado: { estado: 'listo', pc: pcAlta } });
const enPausa = foto({ pausado: true, estado: { estado: 'en_pausa' } });

describe('action table', () => {
  it.each<[string, string, unknown, string, { comando: string; argumentos: unknown }]>([
    ['minimizar', 'primera', bienvenida, '[data-accion="minimizar"]', { comando: 'minimizar', argumentos: {} }],
    ['cerrar', 'ventanita', ventanita, '[data-accion="cerrar"]', { comando: 'ocultar_ventana', argumentos: {} }],
    ['Ahora no', 'primera', errorSinTexto, 'text=Ahora no', { comando: 'ocultar_ventana', argumentos: {} }],
    ['empezar', 'primera', bienvenida, 'text=Empezar', { comando: 'empezar', argumentos: { iniciarConWindows: true } }],
    ['alta', 'primera', conectar, 'text=Abrir el navegador de nuevo', { comando: 'abrir_alta', argumentos: {} }],
    ['panel link', 'primera', conectar, 'a[data-accion="panel"]', { comando: 'abrir_panel', argumentos: { ruta: '/' } }],
    ['panel button', 'ventanita', ventanita, 'text=Abrir Lumbaro', { comando: 'abrir_panel', argumentos: { ruta: '/' } }],
    ['conectar on error', 'primera', errorSinTexto, '.pie >> text=Conectar', { comando: 'conectar', argumentos: {} }],
    ['conectar on ventanita', 'ventanita', errorSinTexto, '.cu [data-accion="conectar"]', { comando: 'conectar', argumentos: {} }],
    ['listo', 'primera', lista, 'text=Listo', { comando: 'listo', argumentos: {} }],
    ['pausar', 'ventanita', ventanita, '[data-accion="pausar"]', { comando: 'pausar', argumentos: { si: true } }],
    ['reanudar', 'ventanita', enPausa, '[data-accion="pausar"]', { comando: 'pausar', argumentos: { si: false } }],
    ['ajustes', 'ventanita', ventanita, '[aria-label="Ajustes"]', { comando: 'ver', argumentos: { vista: 'ajustes' } }],
    ['volver', 'ajustes', ventanita, '[aria-label="Volver"]', { comando: 'ver', argumentos: { vista: 'ventanita' } }],
    ['calidad media', 'ajustes', ventanita, '[data-foco="cal-media"]', { comando: 'guardar_ajuste', argumentos: { clave: 'calidad', valor: 'media' } }],
    ['solo con cargador', 'ajustes', ventanita, '.fila-sw >> nth=0', { comando: 'guardar_ajuste', argumentos: { clave: 'soloConCargador', valor: false } }],
    ['pantalla completa', 'ajustes', ventanita, '.fila-sw >> nth=1', { comando: 'guardar_ajuste', argumentos: { clave: 'pararConPantallaCompleta', valor: false } }],
    ['iniciar con Windows', 'ajustes', ventanita, '.fila-sw >> nth=2', { comando: 'iniciar_con_windows', argumentos: { si: false } }],
  ])('%s', async (_, vista, f, selector, esperada) => {
    const p = await abrir(vista, f);
    const url = p.page.url();
    await p.page.click(selector);
    expect(await ordenesTras(p, 1)).toEqual([esperada]);
    expect(p.page.url()).toBe(url);
    await p.page.close();
  });

  it('picking the quality already chosen sends nothing', async () => {
    const p = await abrir('ajustes', ventanita);
    await p.page.click('[data-foco="cal-alta"]');
    await p.page.click('[data-accion="licencias"]');
    await p.page.locator('.licencias').waitFor();
    expect(await p.ordenes()).toEqual([]);
    await p.page.close();
  });

  it('a setting the program refuses goes back to what the snapshot says', async () => {
    const p = await abrir('ajustes', ventanita, { respuestas: { guardar_ajuste: { falla: 'no se pudo guardar' } } });
    const sw = p.page.locator('[data-foco="sw-soloConCargador"]');
    await p.page.click('.fila-sw >> nth=0');
    await ordenesTras(p, 1);
    await expect.poll(() => sw.isChecked()).toBe(true);
    await p.page.click('[data-foco="cal-media"]');
    await ordenesTras(p, 2);
    await expect.poll(() => p.page.locator('[data-foco="cal-alta"]').isChecked()).toBe(true);
    await p.page.close();
  });
});

describe('welcome tick box', () => {
  it('starts unticked when not the first run and start with Windows is off', async () => {
    const p = await abrir('primera', foto({ habilitado: false, primeraVez: false, iniciarConWindows: false }));
    expect(await p.page.locator('[data-accion="inicio"]').isChecked()).toBe(false);
    await p.page.click('text=Empezar');
    expect(await ordenesTras(p, 1)).toEqual([{ comando: 'empezar', argumentos: { iniciarConWindows: false } }]);
    await p.page.close();
  });

  it('keeps the user choice when a later snapshot arrives', async () => {
    const p = await abrir('primera', bienvenida);
    const caja = p.page.locator('[data-accion="inicio"]');
    expect(await caja.isChecked()).toBe(true);
    await p.page.click('label.ck');
    await expect.poll(() => caja.isChecked()).toBe(false);
    await p.emitir('foto', foto({ habilitado: false, primeraVez: true, iniciarConWindows: true }));
    expect(await caja.isChecked()).toBe(false);
    await p.page.click('text=Empezar');
    expect(await ordenesTras(p, 1)).toEqual([{ comando: 'empezar', argumentos: { iniciarConWindows: false } }]);
    await p.page.close();
  });
});

describe('follow-ups', () => {
  it.each<[string, string, unknown, string[], Record<string, unknown>, { comando: string; argumentos: unknown }[]]>([
    ['medir on lista', 'primera', listaSinPlaca, ['text=Volver a medir'], {}, [
      { comando: 'volver_a_medir', argumentos: {} },
      { comando: 'ver', argumentos: { vista: 'primera' } },
    ]],
    ['medir on ajustes', 'ajustes', ventanita, ['text=Volver a medir'], {}, [
      { comando: 'volver_a_medir', argumentos: {} },
      { comando: 'ver', argumentos: { vista: 'primera' } },
    ]],
    ['medir that fails', 'ajustes', ventanita, ['text=Volver a medir'], { volver_a_medir: { falla: 'x' } }, [
      { comando: 'volver_a_medir', argumentos: {} },
    ]],
    ['desconectar', 'ajustes', ventanita, ['text=Desconectar esta PC', '[data-accion="desconectar-si"]'], {}, [
      { comando: 'desconectar', argumentos: {} },
    ]],
    ['desconectar that fails', 'ajustes', ventanita, ['text=Desconectar esta PC', '[data-accion="desconectar-si"]'], { desconectar: { falla: 'x' } }, [
      { comando: 'desconectar', argumentos: {} },
    ]],
  ])('%s', async (_, vista, f, clics, respuestas, esperadas) => {
    const p = await abrir(vista, f, { respuestas });
    for (const c of clics) await p.page.click(c);
    await ordenesTras(p, esperadas.length);
    await asentar(p);
    expect(await p.ordenes()).toEqual(esperadas);
    await p.page.close();
  });

  it('confirming clears the confirmation before the command answers', async () => {
    const p = await abrir('ajustes', ventanita, { retener: ['desconectar'] });
    await p.page.click('text=Desconectar esta PC');
    const alerta = p.page.getByRole('alert');
    expect(await alerta.innerText()).toContain(
      '¿Desconectar «ESCRITORIO-ANA»? Deja de recortar tus clips. Para quitarla también de tu cuenta, hazlo en «Tu computadora».',
    );
    await p.page.click('[data-accion="desconectar-si"]');
    await ordenesTras(p, 1);
    expect(await alerta.count()).toBe(0);
    expect(await p.ordenes()).toEqual([{ comando: 'desconectar', argumentos: {} }]);
    await p.page.close();
  });

  it('while the program stops the worker the settings say so, and the snapshot that says it is unlinked shows the first run', async () => {
    const p = await abrir('ajustes', ventanita);
    await p.page.click('text=Desconectar esta PC');
    await p.page.click('[data-accion="desconectar-si"]');
    await ordenesTras(p, 1);
    const estado = p.page.getByRole('status');
    expect(await estado.innerText()).toContain('Desconectando «ESCRITORIO-ANA»…');
    expect(await p.page.locator('text=Desconectar esta PC').count()).toBe(0);
    // A snapshot from before the stop ended changes nothing.
    await p.emitir('foto', ventanita);
    expect(await estado.count()).toBe(1);
    await p.emitir('foto', { ...(ventanita as object), faltaAlta: true });
    await ordenesTras(p, 2);
    expect(await p.ordenes()).toEqual([
      { comando: 'desconectar', argumentos: {} },
      { comando: 'ver', argumentos: { vista: 'primera' } },
    ]);
    await p.page.close();
  });

  it('a first-run choice that could not be kept says why, above the screen', async () => {
    const p = await abrir('primera', { ...(ventanita as object), habilitado: false }, {
      respuestas: { empezar: { falla: 'No pude guardar tu elección (No space left on device): vale hasta que cierres Lumbaro.' } },
    });
    await p.page.click('[data-accion="empezar"]');
    const alerta = p.page.getByRole('alert');
    await alerta.waitFor();
    expect(await alerta.innerText()).toContain('vale hasta que cierres Lumbaro');
    await p.page.close();
  });

  it('cancel, and a change of view, close the confirmation and the licences', async () => {
    const p = await abrir('ajustes', ventanita);
    await p.page.click('text=Desconectar esta PC');
    await p.page.click('text=Cancelar');
    expect(await p.page.getByRole('alert').count()).toBe(0);
    await p.page.click('text=Desconectar esta PC');
    await p.emitir('vista', 'ventanita');
    await p.emitir('vista', 'ajustes');
    expect(await p.page.getByRole('alert').count()).toBe(0);
    expect(await p.page.locator('text=Desconectar esta PC').count()).toBe(1);
    await p.page.click('text=Ver las licencias');
    await p.page.locator('.licencias').waitFor();
    await p.page.click('.pie >> text=Volver a los ajustes');
    await p.page.locator('text=Cuándo trabaja').waitFor();
    await p.page.click('text=Ver las licencias');
    await p.emitir('vista', 'ajustes');
    await p.page.locator('text=Cuándo trabaja').waitFor();
    expect(await p.ordenes()).toEqual([]);
    await p.page.close();
  });
});

describe('keys and dragging', () => {
  it('Escape hides the window except in primera, and an Escape it acts on is taken', async () => {
    const p = await abrir('primera', bienvenida);
    // Seen after the page's own listener: a key acted on but not taken is handed back by the
    // engine to a window that is hidden by then, and the next key pressed is lost.
    const tomada = () => p.page.evaluate(() => (window as any).__tomada as boolean | undefined);
    await p.page.evaluate(() =>
      window.addEventListener('keydown', (ev) => ((window as any).__tomada = ev.defaultPrevented)),
    );
    await p.page.keyboard.press('Escape');
    expect(await tomada()).toBe(false);
    await p.emitir('vista', 'ventanita');
    await p.page.locator('.pill').waitFor();
    expect(await p.ordenes()).toEqual([]);
    await p.page.keyboard.press('Escape');
    expect(await ordenesTras(p, 1)).toEqual([{ comando: 'ocultar_ventana', argumentos: {} }]);
    expect(await tomada()).toBe(true);
    await p.page.close();
  });

  it('pressing on the bar or the logo drags; the pill and the buttons do not', async () => {
    const p = await abrir('ventanita', ventanita);
    const arrastres = () => p.page.evaluate(() => (window as any).__prueba.arrastres as number);
    const apretar = async (selector: string, x?: number, boton: 'left' | 'right' = 'left') => {
      const caja = (await p.page.locator(selector).boundingBox())!;
      await p.page.mouse.move(x ?? caja.x + caja.width / 2, caja.y + caja.height / 2);
      await p.page.mouse.down({ button: boton });
      await p.page.mouse.up({ button: boton });
    };
    await apretar('.pill');
    await apretar('[aria-label="Minimizar"]');
    await apretar('.logo', undefined, 'right');
    expect(await arrastres()).toBe(0);
    await apretar('.logo');
    expect(await arrastres()).toBe(1);
    await apretar('.tb', 150);
    expect(await arrastres()).toBe(2);
    await p.page.close();
  });
});

describe('redraw', () => {
  it('an identical snapshot leaves the screen alone, focus included', async () => {
    const p = await abrir('primera', conectar);
    await p.page.keyboard.press('Tab');
    await p.page.focus('[data-accion="alta"]');
    await p.page.evaluate(() => ((document.querySelector('.giro') as any).__marca = 1));
    await p.emitir('foto', conectar);
    await p.emitir('foto', conectar);
    const r = await p.page.evaluate(() => ({
      marca: (document.querySelector('.giro') as any).__marca ?? null,
      foco: document.activeElement?.getAttribute('data-foco'),
    }));
    expect(r).toEqual({ marca: 1, foco: 'alta' });
    await p.page.close();
  });

  it('a changed snapshot redraws and gives the focus back by its key, else to the footer button', async () => {
    const p = await abrir('ajustes', ventanita);
    await p.page.focus('[data-foco="sw-soloConCargador"]');
    await p.emitir('foto', foto({ ajustes: { soloConCargador: false }, estado: ventanita.estado }));
    await esperarHasta(async () => !(await p.page.locator('[data-foco="sw-soloConCargador"]').isChecked()));
    expect(await p.page.evaluate(() => document.activeElement?.getAttribute('data-foco'))).toBe('sw-soloConCargador');

    // The focused control goes away: the footer's primary button takes the focus.
    const v = await abrir('ventanita', errorSinTexto);
    await v.page.focus('.cu [data-accion="conectar"]');
    await v.emitir('foto', foto({ estado: { estado: 'sin_conexion' } }));
    await v.page.locator('text=Sin conexión').first().waitFor();
    expect(await v.page.evaluate(() => document.activeElement?.getAttribute('data-foco'))).toBe('pausar');
    await p.page.close();
    await v.page.close();
  });

  it('every control on every screen has a focus key of its own', async () => {
    const claves = (p: Pagina) =>
      p.page.evaluate(() => {
        const controles = [...document.querySelectorAll<HTMLElement>('button, a, input, [data-accion]')];
        const todas = controles.map((c) => c.getAttribute('data-foco'));
        return {
          sinClave: controles.filter((c) => !c.getAttribute('data-foco')).map((c) => c.outerHTML.slice(0, 60)),
          repetidas: todas.filter((c, i) => todas.indexOf(c) !== i),
        };
      });
    const limpio = { sinClave: [], repetidas: [] };
    for (const m of [...muestras, { nombre: 'error con Ahora no', vista: 'primera', foto: errorSinTexto }]) {
      const p = await abrir(m.vista, m.foto);
      expect(await claves(p), m.nombre).toEqual(limpio);
      if (m.vista === 'ajustes') {
        await p.page.click('text=Desconectar esta PC');
        await p.page.locator('.confirmar').waitFor();
        expect(await claves(p), `${m.nombre}, confirming`).toEqual(limpio);
        await p.page.click('text=Cancelar');
        await p.page.click('text=Ver las licencias');
        await p.page.locator('.licencias').waitFor();
        expect(await claves(p), `${m.nombre}, licences`).toEqual(limpio);
      }
      await p.page.close();
    }
  });

  it('a keyboard user keeps the focus on "Ajustes" while the work goes on, and Enter opens the settings', async () => {
    const trabajando = (cuadro: number) =>
      foto({ estado: { estado: 'trabajando', avance: cuadro / 100, trabajo: { ...trabajo, cuadro, miniatura: undefined } } });
    const p = await abrir('ventanita', trabajando(10));
    const enfocado = () => p.page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? null);
    for (let i = 0; i < 10 && (await enfocado()) !== 'Ajustes'; i++) await p.page.keyboard.press('Tab');
    expect(await enfocado()).toBe('Ajustes');
    for (const cuadro of [20, 30, 40]) {
      await p.emitir('foto', trabajando(cuadro));
      await p.page.locator(`text=cuadro ${cuadro}`).waitFor();
      expect(await enfocado()).toBe('Ajustes');
    }
    await p.page.keyboard.press('Enter');
    expect(await ordenesTras(p, 1)).toEqual([{ comando: 'ver', argumentos: { vista: 'ajustes' } }]);
    await p.page.close();
  });
});

describe('thumbnail', () => {
  const trabajando = (miniatura: string | undefined, cuadro = 10) =>
    foto({ estado: { estado: 'trabajando', avance: 0.3, trabajo: { ...trabajo, cuadro, miniatura } } });
  const contarMiniaturas = async (p: Pagina) => (await p.ordenes()).filter((l) => l.comando === 'miniatura').length;
  const resolver = (p: Pagina, i: number, valor: unknown) =>
    p.page.evaluate(([i, v]) => (window as any).__prueba.pendientes.filter((x: any) => x.comando === 'miniatura')[i as number].ok(v), [i, valor] as const);
  const src = (p: Pagina) => p.page.evaluate(() => document.querySelector<HTMLImageElement>('.mini img')?.getAttribute('src') ?? null);
  const A = 'data:image/jpeg;base64,QUFB';
  const C = 'data:image/jpeg;base64,Q0ND';

  it('is asked once per path, and a late answer is dropped', async () => {
    const p = await abrir('ventanita', trabajando('/t/a.jpg'), { retener: ['miniatura'] });
    await esperarHasta(async () => (await contarMiniaturas(p)) === 1);
    await p.emitir('foto', trabajando('/t/a.jpg', 11));
    await p.emitir('foto', trabajando('/t/a.jpg', 12));
    await resolver(p, 0, A);
    await esperarHasta(async () => (await src(p)) === A);
    expect(await contarMiniaturas(p)).toBe(1);

    // Coming back to the view keeps the picture without asking again.
    await p.emitir('vista', 'ajustes');
    await p.emitir('vista', 'ventanita');
    expect(await src(p)).toBe(A);

    await p.emitir('foto', trabajando('/t/b.jpg'));
    await esperarHasta(async () => (await contarMiniaturas(p)) === 2);
    expect(await src(p)).toBeNull();
    await p.emitir('foto', trabajando('/t/c.jpg'));
    await esperarHasta(async () => (await contarMiniaturas(p)) === 3);
    // b's answer comes after the path moved on to c: c's frame stays empty until c's own.
    await resolver(p, 1, 'data:image/jpeg;base64,QkJC');
    await asentar(p);
    expect(await src(p)).toBeNull();
    await resolver(p, 2, C);
    await esperarHasta(async () => (await src(p)) === C);
    expect(await p.page.locator('.mini img').getAttribute('alt')).toBe('El clip que se está recortando');
    await p.page.close();
  });

  it('takes only a JPEG data address, and draws the empty frame for anything else', async () => {
    const p = await abrir('ventanita', trabajando('/t/0.jpg'), { retener: ['miniatura'] });
    const respuestas = [
      'data:image/jpeg;base64,QUFB" onerror="window.__roto=1',
      'data:image/svg+xml;base64,PHN2Zz4=',
      'https://ejemplo.com/a.jpg',
      'javascript:window.__roto=1',
      '" ><img src=x onerror="window.__roto=1">',
    ];
    for (const [i, respuesta] of respuestas.entries()) {
      if (i > 0) await p.emitir('foto', trabajando(`/t/${i}.jpg`));
      await esperarHasta(async () => (await contarMiniaturas(p)) === i + 1);
      await resolver(p, i, respuesta);
      await asentar(p);
      const r = await p.page.evaluate(() => ({
        imagenes: document.querySelectorAll('img:not(.logo)').length,
        marco: document.querySelectorAll('.mini').length,
        roto: (window as any).__roto ?? null,
      }));
      expect(r, respuesta).toEqual({ imagenes: 0, marco: 1, roto: null });
    }
    // A good one after them is shown.
    await p.emitir('foto', trabajando('/t/bien.jpg'));
    await esperarHasta(async () => (await contarMiniaturas(p)) === respuestas.length + 1);
    await resolver(p, respuestas.length, A);
    await esperarHasta(async () => (await src(p)) === A);
    await p.page.close();
  });

  it('survives a redraw that changes only the progress, which ends as a page drawn afresh', async () => {
    const p = await abrir('ventanita', trabajando('/t/a.jpg'), { retener: ['miniatura'] });
    await esperarHasta(async () => (await contarMiniaturas(p)) === 1);
    await resolver(p, 0, A);
    await esperarHasta(async () => (await src(p)) === A);
    await p.page.evaluate(() => ((document.querySelector('.mini img') as any).__marca = 1));
    const siguiente = foto({ estado: { estado: 'trabajando', avance: 0.6, trabajo: { ...trabajo, cuadro: 11, miniatura: '/t/a.jpg' } } });
    await p.emitir('foto', siguiente);
    await p.page.locator('text=cuadro 11').waitFor();
    expect(await p.page.evaluate(() => (document.querySelector('.mini img') as any).__marca ?? null)).toBe(1);

    const fresca = await abrir('ventanita', siguiente, { retener: ['miniatura'] });
    await esperarHasta(async () => (await contarMiniaturas(fresca)) === 1);
    await resolver(fresca, 0, A);
    await esperarHasta(async () => (await src(fresca)) === A);
    const cuerpo = (q: Pagina) => q.page.evaluate(() => document.body.innerHTML);
    expect(await cuerpo(p)).toBe(await cuerpo(fresca));
    await fresca.page.close();
    await p.page.close();
  });

  it('a failed answer leaves the frame empty and is not retried for the same path', async () => {
    const p = await abrir('ventanita', trabajando('/t/a.jpg'), { respuestas: { miniatura: { falla: 'no' } } });
    await esperarHasta(async () => (await contarMiniaturas(p)) === 1);
    await p.emitir('foto', trabajando('/t/a.jpg', 30));
    await p.page.locator('text=cuadro 30').waitFor();
    expect(await contarMiniaturas(p)).toBe(1);
    expect(await src(p)).toBeNull();
    await p.emitir('foto', trabajando(undefined));
    await asentar(p);
    expect(await contarMiniaturas(p)).toBe(1);
    await p.page.close();
  });
});
