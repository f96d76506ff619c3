// What each screen shows, loaded from the built page under the program's content policy.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ahoraMuestras, foto, muestras, pcAlta, tamanos, trabajo } from '../../scripts/muestras.mjs';
import { abrirEntorno, abrirPagina, dirDist, type Entorno } from './apoyo';

let entorno: Entorno;
beforeAll(async () => {
  entorno = await abrirEntorno();
});
afterAll(async () => {
  await entorno?.cerrar();
});

const hostEsperado = new URL(process.env.VITE_ORIGEN || 'https://lumbaro.app').hostname;

async function textoDe(vista: string, f: unknown) {
  const p = await abrirPagina(entorno, {
    vista,
    foto: f,
    tamano: tamanos[vista as keyof typeof tamanos],
    ahora: ahoraMuestras,
  });
  const texto = await p.page.locator('body').innerText();
  return { p, texto: texto.replace(/\s+/g, ' ') };
}

describe('the built files', () => {
  it('has the document, a script, a style sheet, the logo, the picture and the typeface', () => {
    const index = readFileSync(join(dirDist, 'index.html'), 'utf8');
    expect(index).toMatch(/<html lang="es">/);
    expect(index).toMatch(/<title>Lumbaro<\/title>/);
    const assets = readdirSync(join(dirDist, 'assets'));
    const patrones = [/^cuadro-[\w-]{8}\.jpg$/, /^index-[\w-]{8}\.css$/, /^index-[\w-]{8}\.js$/, /^instrument-sans-[\w-]{8}\.woff2$/, /^logo-[\w-]{8}\.svg$/];
    expect(assets).toHaveLength(5);
    const [cuadro, , , , logoSvg] = patrones.map((patron) => {
      const hallados = assets.filter((a) => patron.test(a));
      expect(hallados, String(patron)).toHaveLength(1);
      return hallados[0];
    });
    for (const a of assets.filter((n) => /\.(js|css)$/.test(n))) expect(index).toContain(`/assets/${a}`);

    const logo = readFileSync(join(dirDist, 'assets', logoSvg), 'utf8');
    expect(logo).toContain('viewBox="0 0 146 58"');
    expect(logo).not.toMatch(/<text|font-family/);

    // Width and height from the JPEG's start-of-frame segment.
    const jpg = readFileSync(join(dirDist, 'assets', cuadro));
    let i = 2;
    while (i < jpg.length && !(jpg[i] === 0xff && jpg[i + 1] >= 0xc0 && jpg[i + 1] <= 0xc2)) i += 2 + jpg.readUInt16BE(i + 2);
    expect([jpg.readUInt16BE(i + 7), jpg.readUInt16BE(i + 5)]).toEqual([360, 640]);
  });
});

describe('content policy', () => {
  it('loads every screen from its own files only, with no violation and no error', async () => {
    for (const m of muestras) {
      const antes = entorno.pedidos.length;
      const p = await abrirPagina(entorno, {
        vista: m.vista,
        foto: m.foto,
        tamano: tamanos[m.vista as keyof typeof tamanos],
        respuestas: { miniatura: 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==' },
      });
      await p.page.evaluate(() => document.fonts.ready);
      const estado = await p.page.evaluate(() => ({
        fuente: document.fonts.check('15px "Instrument Sans"') && [...document.fonts].some((f) => f.status === 'loaded'),
        imagenes: [...document.images].filter((i) => !i.src.startsWith('data:')).every((i) => i.complete && i.naturalWidth > 0),
      }));
      expect(estado, m.nombre).toEqual({ fuente: true, imagenes: true });
      expect(await p.violaciones(), m.nombre).toEqual([]);
      expect(p.errores, m.nombre).toEqual([]);
      for (const ruta of entorno.pedidos.slice(antes)) expect(ruta).toMatch(/^\/(index\.html|assets\/[\w.-]+)$/);
      await p.page.close();
    }
  });

  it('refuses a remote picture, so the policy in the test is really in force', async () => {
    const p = await abrirPagina(entorno, { vista: 'primera', foto: foto() });
    await p.page.evaluate(() => {
      const img = document.createElement('img');
      img.src = 'https://example.invalid/x.png';
      document.body.append(img);
    });
    await expect.poll(() => p.violaciones()).toEqual(['img-src https://example.invalid/x.png']);
    await p.page.close();
  });

  it('draws nothing before the first snapshot', async () => {
    const p = await abrirPagina(entorno, { vista: 'primera', foto: null });
    await p.page.waitForFunction(() => (window as any).__prueba.llamadas.length >= 2);
    expect(await p.page.evaluate(() => document.body.innerHTML.trim())).toBe('');
    await p.emitir('foto', foto({ habilitado: false }));
    await p.page.locator('text=Empezar').waitFor();
    await p.page.close();
  });
});

type Caso = { nombre: string; vista: string; foto: unknown; textos: (string | RegExp)[]; no?: string[] };

const casos: Caso[] = [
  {
    nombre: 'bienvenida',
    vista: 'primera',
    foto: foto({ habilitado: false, faltaAlta: true, estado: { estado: 'esperando_alta' } }),
    textos: [
      'El cartel, detrás de la persona.',
      'Lumbaro usa la placa de video de esta computadora para recortar a la persona de tus clips. Trabaja en segundo plano y siempre te dice qué está haciendo.',
      'Iniciar con Windows',
      'Solo trabaja en los videos de tus proyectos. No guarda contraseñas ni ve tus archivos.',
      'Empezar',
    ],
  },
  {
    nombre: 'conectar',
    vista: 'primera',
    foto: foto({ estado: { estado: 'esperando_alta' } }),
    textos: [
      'Conecta «ESCRITORIO-ANA» con tu cuenta',
      'Abrimos Lumbaro en tu navegador. Vas a ver esto: toca «Conectar» y vuelve. Esta ventana sigue sola.',
      'Conectar «ESCRITORIO-ANA» a tu cuenta',
      /Hoy, \d\d:\d\d · desde esta red/,
      'Esperando que confirmes en el navegador…',
      `¿No tienes cuenta? Créala en ${hostEsperado}`,
      'Abrir el navegador de nuevo',
    ],
  },
  {
    nombre: 'error with a text, while the worker waits for the link',
    vista: 'primera',
    foto: foto({ faltaAlta: true, estado: { estado: 'esperando_alta', error: 'El enlace venció.' } }),
    textos: [
      'No pudimos conectar «ESCRITORIO-ANA»',
      'El enlace venció.',
      'Pide uno nuevo: se abre el navegador otra vez. Si no tienes sesión en Lumbaro, entra primero y vuelve a esa pestaña.',
      'Ahora no',
      'Probar de nuevo',
    ],
  },
  {
    nombre: 'error without a text, first run',
    vista: 'primera',
    foto: foto({ faltaAlta: true, primeraVez: true }),
    textos: [
      '«ESCRITORIO-ANA» no está conectada a tu cuenta',
      'Mientras no la conectes, no recorta tus clips. Al conectarla se abre el navegador para que confirmes con tu cuenta de Lumbaro.',
      'Conectar',
    ],
    no: ['Ahora no', 'Probar de nuevo'],
  },
  {
    nombre: 'probando, adapters',
    vista: 'primera',
    foto: muestras.find((m) => m.nombre === 'probando-placas')!.foto,
    textos: [
      'Probando tu computadora…',
      'Medimos cada placa recortando unos cuadros de prueba, para usar la más rápida.',
      'NVIDIA GeForce RTX 3060 20 ms por cuadro, en la prueba · lista',
      'Intel UHD Graphics 770 midiendo… recorta unos cuadros de prueba',
      'Tarda un par de minutos. Puede que el ventilador suene un momento.',
    ],
    no: ['Microsoft Basic Render Driver'],
  },
  {
    nombre: 'probando, a state word "listo" without pc',
    vista: 'primera',
    foto: foto({ estado: { estado: 'listo' }, placas: [{ indice: 0, nombre: 'llvmpipe', memoriaMb: 2048, software: true }] }),
    textos: ['Probando tu computadora…', 'Medimos cada placa'],
    no: ['llvmpipe'],
  },
  {
    nombre: 'probando, only a software adapter: the measured ones are listed',
    vista: 'primera',
    foto: foto({
      estado: { estado: 'midiendo', medicion: { fase: 'calidad', deviceId: 0, placas: [{ deviceId: 0, listo: true }, { deviceId: 3 }] } },
      placas: [{ indice: 0, nombre: 'llvmpipe', memoriaMb: 2048, software: true }],
    }),
    textos: ['llvmpipe no sirve no pudo recortar', 'La placa 4 midiendo…', 'Ahora mide la calidad Alta en llvmpipe…'],
  },
  {
    nombre: 'probando, empty ladder in fase escalera shows adapters',
    vista: 'primera',
    foto: foto({ estado: { estado: 'midiendo', medicion: { fase: 'escalera', escalera: [] } } }),
    textos: ['NVIDIA GeForce RTX 3060 en espera', 'Intel UHD Graphics 770 en espera'],
    no: ['Ahora prueba cada calidad'],
  },
  {
    nombre: 'probando, no measurement yet',
    vista: 'primera',
    foto: foto({ estado: { estado: 'arrancando' } }),
    textos: ['NVIDIA GeForce RTX 3060 …', 'Intel UHD Graphics 770 …'],
  },
  {
    nombre: 'probando, downloading',
    vista: 'primera',
    foto: muestras.find((m) => m.nombre === 'probando-bajando')!.foto,
    textos: ['Lo que necesita para recortar 37 %', 'se baja una sola vez'],
  },
  {
    nombre: 'probando, ladder',
    vista: 'primera',
    foto: muestras.find((m) => m.nombre === 'probando-escalera')!.foto,
    textos: [
      'Ahora prueba cada calidad en NVIDIA GeForce RTX 3060: usa la mejor que recorte bien y a tiempo.',
      'Alta, el recorte más fino 37 % Bajando 230 MB, una sola vez.',
      'Alta, el recorte fino 42 ms por cuadro · ~4 s por clip de 4 s · la que usa',
      'Rápida midiendo… Recorta un cuadro de prueba y lo compara con el bueno.',
      'Ahora mide cuánto tarda en mirar dónde va el texto de un clip… 50 %',
    ],
  },
  {
    nombre: 'lista',
    vista: 'primera',
    foto: muestras.find((m) => m.nombre === 'lista')!.foto,
    textos: [
      '«ESCRITORIO-ANA» ya recorta tus clips.',
      '~4 s por cada clip de 4 s. Un video de 6 clips, ~25 s.',
      'Placa NVIDIA GeForce RTX 3060 (12 GB)',
      'Calidad Alta: recorta también lo que tiene en la mano',
      'Usa la NVIDIA: es unas 5 veces más rápida que la Intel.',
      'Lumbaro queda al lado de la hora.',
      'Listo',
    ],
    no: ['Puedes cambiarla en Ajustes'],
  },
  {
    nombre: 'lista, quality media',
    vista: 'primera',
    foto: muestras.find((m) => m.nombre === 'lista-media')!.foto,
    textos: [
      'por cada clip de 4 s, en Rápida.',
      'Calidad Rápida. Con Alta serían ~3 min por video.',
      'Lo que la persona tiene en la mano puede salir con el borde peor. Puedes cambiarla en Ajustes.',
    ],
    no: ['veces más rápida'],
  },
  {
    nombre: 'lista, no usable adapter',
    vista: 'primera',
    foto: muestras.find((m) => m.nombre === 'lista-sin-placa')!.foto,
    textos: [
      '«ESCRITORIO-ANA» no encontró una placa que sirva.',
      'Para recortar a la persona hace falta una placa de video con DirectX 12. Si tu computadora tiene una, actualiza su controlador y vuelve a medir.',
      'Los videos salen igual, sin el texto detrás de la persona.',
      'Volver a medir',
      'Listo',
    ],
  },
  {
    nombre: 'ventanita working, with faltaAlta',
    vista: 'ventanita',
    foto: foto({ faltaAlta: true, estado: { estado: 'trabajando', avance: 0.5, trabajo } }),
    textos: ['Falta conectar', 'Recortando a la persona', 'Receta de alfajores', 'Cocina en casa', '~40 s faltan', 'cuadro 17', 'Clip 3 de 6', '41.6 ms por cuadro · Alta', 'Abrir Lumbaro'],
    no: ['Pausar', 'Reanudar'],
  },
  {
    nombre: 'ventanita working, frames only, no time left',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'trabajando', trabajo: { fase: 'subiendo', cuadro: 17, cuadros: 100, modelo: 'modnet' } } }),
    textos: ['Trabajando', 'Guardando el recorte', 'Un clip de tu video', 'calculando cuánto falta…', 'Cuadro 17 de 100', 'Rápida', 'Pausar'],
  },
  {
    nombre: 'ventanita analysing one clip',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'trabajando', trabajo: { fase: 'analizando', analisis: { clips: 1 }, video: { proyecto: 'Cocina' } } } }),
    textos: ['Mirando dónde va el texto', 'Analizando un clip', 'Cocina', 'Este clip', 'la figura'],
  },
  {
    nombre: 'ventanita esperando_alta',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'esperando_alta' } }),
    textos: ['Falta conectar «ESCRITORIO-ANA»', 'Para recortar tus clips, esta computadora tiene que estar conectada a tu cuenta.', 'Conectar'],
    no: ['Pausar'],
  },
  {
    nombre: 'ventanita en_pausa',
    vista: 'ventanita',
    foto: foto({ pausado: true, estado: { estado: 'en_pausa', pausa: 'sin_cargador' } }),
    textos: ['En pausa', 'Parada porque la computadora está sin el cargador. Sigue cuando lo enchufes.', 'Reanudar'],
    no: ['Pausar'],
  },
  {
    nombre: 'ventanita sin_conexion',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'sin_conexion' } }),
    textos: ['Sin conexión', 'No llega a Lumbaro. Lo intenta de nuevo sola; los videos te esperan.'],
  },
  {
    nombre: 'ventanita sin_gpu',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'sin_gpu' } }),
    textos: ['Sin placa', 'No encontró una placa que sirva', 'Los videos salen igual, sin el texto detrás de la persona.'],
  },
  {
    nombre: 'ventanita error',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'error', error: 'Falló el modelo.' } }),
    textos: ['Algo falló', 'Falló el modelo.', 'Lo intenta de nuevo sola.'],
  },
  {
    nombre: 'ventanita midiendo',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'midiendo' } }),
    textos: ['Probando', 'Probando tu computadora…', 'Mide la placa de video para saber cuánto tarda.'],
  },
  {
    nombre: 'ventanita listo',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'listo', pc: pcAlta } }),
    textos: ['Lista', 'Ningún clip esperando. Cuando un video tuyo lleve el texto detrás de la persona, lo recorta aquí.', 'Placa NVIDIA GeForce RTX 3060 Un clip ~4 s · Alta'],
    no: ['12 GB'],
  },
  {
    nombre: 'ventanita listo without pc',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'listo' } }),
    textos: ['Lista', 'Ningún clip esperando.'],
    no: ['Placa', 'Un clip'],
  },
  {
    nombre: 'ventanita starting',
    vista: 'ventanita',
    foto: foto({ estado: { estado: 'detenido' } }),
    textos: ['Arrancando', 'Arrancando…'],
  },
  {
    nombre: 'ajustes',
    vista: 'ajustes',
    foto: muestras.find((m) => m.nombre === 'ajustes')!.foto,
    textos: [
      'Ajustes de «ESCRITORIO-ANA»',
      'Calidad Alta ~4 s por clip de 4 s. Recorta también lo que tiene en la mano. Rápida ~1 s por clip de 4 s. Ese borde puede salir peor.',
      'Cuándo trabaja Solo con el cargador enchufado Parar si juegas o miras algo a pantalla completa Iniciar con Windows',
      'La placa NVIDIA GeForce RTX 3060 (12 GB)',
      '20 ms por cuadro en la prueba, medido hoy a las 09:05. Usa la NVIDIA: es unas 5 veces más rápida que la Intel.',
      'Alta usa el recorte fino (42 ms por cuadro). El más fino no: tardaría demasiado.',
      'Volver a medir',
      'Desconectar esta PC',
      'Licencias Lo que usa Lumbaro para recortar y para mirar los clips, y las licencias con que se reparte. Ver las licencias',
      'Los cambios se guardan solos.',
      'Lumbaro 0.6.0',
    ],
  },
  {
    nombre: 'ajustes without a measurement date',
    vista: 'ajustes',
    foto: foto({ estado: { estado: 'listo', pc: { ...pcAlta, medido: undefined } } }),
    textos: ['(12 GB) 20 ms por cuadro en la prueba. Usa la NVIDIA: es unas 5 veces más rápida que la Intel. Alta usa'],
    no: [',.', ', .'],
  },
  {
    nombre: 'ajustes with a date that is not one and no figures',
    vista: 'ajustes',
    foto: foto({ estado: { estado: 'listo', pc: { ...pcAlta, medido: 'ayer', placas: [{ deviceId: 0 }] } } }),
    textos: ['La placa NVIDIA GeForce RTX 3060 (12 GB) Alta usa el recorte fino (42 ms por cuadro).'],
  },
  {
    nombre: 'ajustes with a date and no figures',
    vista: 'ajustes',
    foto: foto({ estado: { estado: 'listo', pc: { ...pcAlta, medido: '2026-03-02T18:30:00Z', placas: [{ deviceId: 0 }] } } }),
    textos: [/\(12 GB\) medido el \d+\/3\. Alta usa/],
  },
  {
    nombre: 'ajustes without an adapter',
    vista: 'ajustes',
    foto: foto({ estado: { estado: 'sin_gpu', pc: { deviceId: null } } }),
    textos: ['La placa Ninguna placa que sirva.', 'Volver a medir'],
  },
  {
    nombre: 'ajustes before the worker has said anything',
    vista: 'ajustes',
    foto: foto({ estado: null }),
    textos: ['La placa Volver a medir'],
    no: ['Ninguna placa', 'midiendo'],
  },
  {
    nombre: 'ajustes while the worker measures for the first time',
    vista: 'ajustes',
    foto: foto({ estado: { estado: 'midiendo' } }),
    textos: ['La placa Todavía la está midiendo… Volver a medir'],
    no: ['Ninguna placa'],
  },
];

describe('screens', () => {
  it.each(casos.map((c) => [c.nombre, c] as const))('%s', async (_, c) => {
    const { p, texto } = await textoDe(c.vista, c.foto);
    for (const t of c.textos) {
      if (typeof t === 'string') expect(texto).toContain(t);
      else expect(texto).toMatch(t);
    }
    for (const t of c.no ?? []) expect(texto).not.toContain(t);
    await p.page.close();
  });

  it('sets the switches and the quality card from the snapshot', async () => {
    const sinAjuste = foto({ ajustes: { calidad: 'media', pararConPantallaCompleta: false }, iniciarConWindows: false });
    const p = await abrirPagina(entorno, { vista: 'ajustes', foto: sinAjuste, tamano: tamanos.ajustes });
    const estado = await p.page.evaluate(() =>
      [...document.querySelectorAll<HTMLInputElement>('input')].map((i) => `${i.dataset.foco}:${i.checked}`),
    );
    expect(estado).toEqual([
      'cal-alta:false',
      'cal-media:true',
      'sw-soloConCargador:true',
      'sw-pararConPantallaCompleta:false',
      'sw-inicio:false',
    ]);
    expect(await p.page.locator('.opcion.elegida input').getAttribute('value')).toBe('media');
    await p.page.close();
  });

  it('names what the start-at-login box starts with, as the bridge says the system is', async () => {
    const filas = [
      { sistema: undefined, texto: 'Iniciar con Windows', no: 'sesión' },
      { sistema: 'windows', texto: 'Iniciar con Windows', no: 'sesión' },
      { sistema: 'linux', texto: 'Iniciar con la sesión', no: 'Windows' },
    ];
    for (const f of filas)
      for (const [vista, muestra] of [['primera', foto({ habilitado: false, faltaAlta: true, estado: { estado: 'esperando_alta' } })], ['ajustes', foto()]] as const) {
        const p = await abrirPagina(entorno, { vista, foto: muestra, tamano: tamanos[vista], sistema: f.sistema });
        const texto = await p.page.locator('body').innerText();
        expect(texto, `${f.sistema} ${vista}`).toContain(f.texto);
        expect(texto, `${f.sistema} ${vista}`).not.toContain(f.no);
        await p.page.close();
      }
  });

  it('shows the licences with the four texts', async () => {
    const p = await abrirPagina(entorno, { vista: 'ajustes', foto: foto(), tamano: tamanos.ajustes });
    await p.page.click('[data-accion="licencias"]');
    const titulos = await p.page.locator('.licencias section h2').allInnerTexts();
    expect(titulos).toEqual(['BEN3', 'DINOv3 License', 'BEN2', 'YuNet']);
    const bloques = await p.page.locator('pre.licencia').allInnerTexts();
    expect(bloques[0]).toMatch(/ben3-768[\s\S]*DINOv3 License[\s\S]*MIT License\s+Copyright \(c\) 2025 Prama LLC\s+Permission is hereby granted/);
    expect(bloques[1]).toMatch(/^# DINOv3 License/);
    expect(bloques[2]).toMatch(/ben2-640-fp16\.onnx[\s\S]*model_fp16\.onnx[\s\S]*Copyright \(c\) 2025 Prama LLC/);
    expect(bloques[3]).toMatch(/face_detection_yunet_2026may\.onnx[\s\S]*Copyright \(c\) 2020 Shiqi Yu/);
    expect(await p.page.locator('pre.licencia').first().evaluate((e) => getComputedStyle(e).userSelect)).toBe('text');
    expect(await p.page.locator('body').evaluate((e) => getComputedStyle(e).userSelect)).toBe('none');
    expect(await p.page.locator('.tb [data-accion="licencias-no"]').getAttribute('aria-label')).toBe('Volver a los ajustes');
    await p.page.close();
  });
});

describe('escaping', () => {
  const raro = `<b>Ana</b> & "Tom's" <img src=x onerror="window.__roto=1">`;
  it.each([
    ['computer name on conectar', 'primera', foto({ nombre: raro, estado: { estado: 'esperando_alta' } })],
    ['computer name on ajustes', 'ajustes', foto({ nombre: raro })],
    ['error text', 'primera', foto({ faltaAlta: true, estado: { error: raro } })],
    ['video title and project', 'ventanita', foto({ estado: { estado: 'trabajando', trabajo: { video: { titulo: raro, proyecto: raro } } } })],
    ['adapter name', 'ajustes', foto({ placas: [{ indice: 0, nombre: raro, memoriaMb: 0, software: false }], estado: { pc: { deviceId: 0 } } })],
  ])('%s is shown literally', async (_, vista, f) => {
    const { p, texto } = await textoDe(vista, f);
    expect(texto).toContain(raro.replace(/\s+/g, ' '));
    const inyectado = await p.page.evaluate(() => ({
      negritas: [...document.querySelectorAll('b')].filter((b) => b.textContent === 'Ana').length,
      imagenes: document.querySelectorAll('img[src="x"]').length,
      roto: (window as any).__roto ?? null,
    }));
    expect(inyectado).toEqual({ negritas: 0, imagenes: 0, roto: null });
    await p.page.close();
  });
});

describe('look', () => {
  it('announces progress bars with their label and percentage', async () => {
    const p = await abrirPagina(entorno, { vista: 'ventanita', foto: foto({ estado: { estado: 'trabajando', avance: 1.7, trabajo } }), tamano: tamanos.ventanita });
    const barra = p.page.getByRole('progressbar', { name: 'Lo recortado de este clip' });
    expect(await barra.getAttribute('aria-valuenow')).toBe('100');
    await p.emitir('foto', foto({ estado: { estado: 'trabajando', avance: 0.374, trabajo } }));
    await expect.poll(() => barra.getAttribute('aria-valuenow')).toBe('37');
    expect(await p.page.locator('.trazo .relleno').getAttribute('style')).toBe('width:37%');
    await p.emitir('foto', foto({ estado: { estado: 'trabajando', avance: -0.2, trabajo } }));
    await expect.poll(() => barra.getAttribute('aria-valuenow')).toBe('0');
    expect(await p.page.locator('.trazo .relleno').count()).toBe(0);
    await p.emitir('foto', foto({ estado: { estado: 'midiendo' } }));
    const moviendo = p.page.getByRole('progressbar', { name: 'Probando' });
    await moviendo.waitFor();
    expect(await moviendo.getAttribute('aria-valuenow')).toBeNull();
    await p.page.close();
  });

  it('fills even the thin bars by at least 10 px', async () => {
    const f = foto({
      estado: {
        estado: 'midiendo',
        medicion: { fase: 'escalera', deviceId: 0, escalera: [{ modelo: 'ben3-768', mb: 230, paso: 'bajando', bajado: 0.01 }] },
      },
    });
    const p = await abrirPagina(entorno, { vista: 'primera', foto: f });
    const anchos = await p.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('.trazo .relleno')].map((r) => [r.parentElement!.className, r.getBoundingClientRect().width]),
    );
    expect(anchos).toEqual([['trazo fino', 10]]);
    await p.page.close();
  });

  it('rings the title bar buttons 3 px outside, cut only where the window ends', async () => {
    const p = await abrirPagina(entorno, { vista: 'ventanita', foto: foto(), tamano: tamanos.ventanita });
    // Pixels of the window as shown, decoded by the browser in a page of its own.
    const lector = await entorno.contexto.newPage();
    const pixeles = async (pagina = p.page) => {
      const png = (await pagina.screenshot()).toString('base64');
      return lector.evaluate(async (b64) => {
        const img = new Image();
        img.src = `data:image/png;base64,${b64}`;
        await img.decode();
        const c = new OffscreenCanvas(img.width, img.height);
        const x = c.getContext('2d')!;
        x.drawImage(img, 0, 0);
        return { ancho: img.width, datos: [...x.getImageData(0, 0, img.width, img.height).data] };
      }, png);
    };
    const blanco = (px: { ancho: number; datos: number[] }, x: number, y: number) => {
      const i = (Math.round(y) * px.ancho + Math.round(x)) * 4;
      return px.datos[i] > 240 && px.datos[i + 1] > 240 && px.datos[i + 2] > 240;
    };
    await p.page.keyboard.press('Shift');
    for (const nombre of ['Minimizar', 'Cerrar (sigue en la bandeja)']) {
      const boton = p.page.getByRole('button', { name: nombre, exact: true });
      await boton.focus();
      const caja = (await boton.boundingBox())!;
      const px = await pixeles();
      const medio = { x: caja.x + caja.width / 2, y: caja.y + caja.height / 2 };
      // Left and bottom have room: a gap of 3 px, then 2 px of white.
      expect([blanco(px, caja.x - 1, medio.y), blanco(px, caja.x - 4, medio.y), blanco(px, caja.x - 6, medio.y)], nombre).toEqual([false, true, false]);
      expect([blanco(px, medio.x, caja.y + caja.height), blanco(px, medio.x, caja.y + caja.height + 3)], nombre).toEqual([false, true]);
      // The window's top edge cuts the ring: it runs along the edge instead.
      expect(blanco(px, medio.x, 0), nombre).toBe(true);
      expect(blanco(px, medio.x, 3), nombre).toBe(false);
    }
    // The close button ends at the window's right edge: its ring runs along that edge.
    const px = await pixeles();
    const cierre = (await p.page.getByRole('button', { name: 'Cerrar (sigue en la bandeja)' }).boundingBox())!;
    expect(cierre.x + cierre.width).toBe(tamanos.ventanita.width);
    expect(blanco(px, tamanos.ventanita.width - 1, cierre.y + cierre.height / 2)).toBe(true);
    await p.page.close();
    // The back button near the top left corner keeps its whole ring inside the window.
    const a = await abrirPagina(entorno, { vista: 'ajustes', foto: foto(), tamano: tamanos.ajustes });
    await a.page.keyboard.press('Shift');
    const atras = a.page.getByRole('button', { name: 'Volver', exact: true });
    await atras.focus();
    const caja = (await atras.boundingBox())!;
    const pxa = await pixeles(a.page);
    const medio = { x: caja.x + caja.width / 2, y: caja.y + caja.height / 2 };
    expect([caja.x, caja.y].every((v) => v >= 3), JSON.stringify(caja)).toBe(true);
    expect([blanco(pxa, medio.x, caja.y - 2), blanco(pxa, caja.x - 2, medio.y)]).toEqual([true, true]);
    await lector.close();
    await a.page.close();
  });

  it('labels the icon buttons and marks alerts', async () => {
    const p = await abrirPagina(entorno, { vista: 'ventanita', foto: foto({ estado: { estado: 'error', error: 'x' } }), tamano: tamanos.ventanita });
    for (const nombre of ['Minimizar', 'Cerrar (sigue en la bandeja)', 'Ajustes'])
      expect(await p.page.getByRole('button', { name: nombre, exact: true }).count()).toBe(1);
    expect(await p.page.getByRole('alert').innerText()).toBe('x');
    expect(await p.page.getByRole('img', { name: 'lumbaro' }).count()).toBe(1);
    await p.page.close();
  });

  it('stops the spinner, the moving bars and the transitions when asked for reduced motion', async () => {
    const conectar = foto({ estado: { estado: 'esperando_alta' } });
    const animaciones = async (reducir: 'reduce' | 'no-preference') => {
      const p = await abrirPagina(entorno, { vista: 'primera', foto: conectar });
      await p.page.emulateMedia({ reducedMotion: reducir });
      const giro = () => p.page.evaluate(() => getComputedStyle(document.querySelector('.giro')!).transform);
      // The media change reaches the page at its next rendering step, not within emulateMedia.
      await p.page.waitForFunction((r) => matchMedia('(prefers-reduced-motion: reduce)').matches === r, reducir === 'reduce');
      await p.page.evaluate(() => new Promise((listo) => requestAnimationFrame(() => requestAnimationFrame(listo))));
      const antes = await giro();
      // Still after half a second when reduced; otherwise it turns within a few steps, given
      // as long as a loaded machine needs.
      if (reducir === 'reduce') await p.page.waitForTimeout(500);
      else
        await p.page
          .waitForFunction((a) => getComputedStyle(document.querySelector('.giro')!).transform !== a, antes, { timeout: 10000 })
          .catch(() => undefined);
      const r = {
        giro: antes === (await giro()) ? `quieto ${antes}` : 'gira',
        boton: await p.page.evaluate(() => getComputedStyle(document.querySelector('.eb')!).transitionDuration.split(',')[0].trim()),
      };
      await p.page.close();
      return r;
    };
    expect(await animaciones('no-preference')).toEqual({ giro: 'gira', boton: '0.16s' });
    expect(await animaciones('reduce')).toEqual({ giro: 'quieto none', boton: '0s' });
  });

  // The window's web view has no compositor: every change of a moving spot is a repaint sent
  // to the window as a bitmap, and a running CSS animation keeps the engine rendering at the
  // screen's rate even between its steps.
  it('moves the bar, the sweep and the spinner a few times a second, with no endless CSS animation', async () => {
    const movidos = new Set<string>();
    for (const nombre of ['conectar', 'probando-placas', 'ventanita-arrancando']) {
      const m = muestras.find((x) => x.nombre === nombre)!;
      const p = await abrirPagina(entorno, { vista: m.vista, foto: m.foto, tamano: tamanos[m.vista as keyof typeof tamanos] });
      const r = await p.page.evaluate(async () => {
        const sinFin = [...document.styleSheets]
          .flatMap((h) => [...h.cssRules])
          .filter((c) => c instanceof CSSStyleRule && c.style.animationIterationCount.includes('infinite'))
          .map((c) => (c as CSSStyleRule).selectorText);
        const cambios: Record<string, number> = {};
        const ultimo = new Map<Element, string>();
        const inicio = performance.now();
        let enRitmo: Record<string, number> | null = null;
        // The first 1.5 s give the rate; a machine too loaded to move twice in them gets up to
        // 10 s to show that everything moves at all.
        const seMueveTodo = () => ultimo.size > 0 && [...ultimo.keys()].every((el) => (cambios[el.className] ?? 0) >= 2);
        while (performance.now() < inicio + 10000) {
          for (const el of document.querySelectorAll<HTMLElement>('.trazo.mueve .relleno, .barrido, .giro')) {
            const t = el.style.transform;
            if (ultimo.has(el) && ultimo.get(el) !== t) cambios[el.className] = (cambios[el.className] ?? 0) + 1;
            ultimo.set(el, t);
          }
          if (!enRitmo && performance.now() >= inicio + 1500) enRitmo = { ...cambios };
          if (enRitmo && seMueveTodo()) break;
          await new Promise((ok) => setTimeout(ok, 10));
        }
        const quietos = [...ultimo.keys()].filter((el) => (cambios[el.className] ?? 0) < 2).map((el) => el.className);
        return { sinFin, cambios, ritmo: enRitmo ?? cambios, quietos };
      });
      expect(r.sinFin).toEqual([]);
      expect(r.quietos, nombre).toEqual([]);
      for (const clase of Object.keys(r.cambios)) movidos.add(clase);
      for (const [clase, n] of Object.entries(r.ritmo)) {
        // 1.5 s at five changes a second, or half that when two kinds take turns: never the
        // screen's rate. A loaded machine only lowers the count.
        expect(n, `${nombre} ${clase}`).toBeLessThanOrEqual(8);
      }
      await p.page.close();
    }
    expect([...movidos].sort()).toEqual(['barrido', 'giro', 'relleno']);
  });

  it('rings the focus after keyboard use only', async () => {
    const p = await abrirPagina(entorno, { vista: 'primera', foto: foto({ habilitado: false }) });
    const contorno = () =>
      p.page.evaluate(() => {
        const e = document.activeElement!;
        const c = getComputedStyle(e);
        const anillo = c.outlineStyle === 'none' ? 'none' : `${c.outlineStyle} ${c.outlineWidth} ${c.outlineOffset}`;
        return `${e.getAttribute('data-foco')} ${anillo}`;
      });
    // The start-up draw puts the focus on the footer's primary button, without a ring.
    expect(await contorno()).toBe('empezar none');
    await p.page.keyboard.press('Tab');
    await p.page.keyboard.press('Shift+Tab');
    expect(await contorno()).toBe('empezar solid 2px 3px');
    await p.page.mouse.click(300, 200);
    await p.page.focus('[data-foco="empezar"]');
    expect(await contorno()).toBe('empezar none');
    await p.page.close();
  });

  it('marks the document with the view and uses the dark colours', async () => {
    const p = await abrirPagina(entorno, { vista: 'ajustes', foto: foto(), tamano: tamanos.ajustes });
    const r = await p.page.evaluate(() => ({
      vista: document.documentElement.dataset.vista,
      fondo: getComputedStyle(document.body).backgroundColor,
      texto: getComputedStyle(document.body).color,
      fuente: getComputedStyle(document.body).fontFamily,
      barra: document.querySelector('.tb')!.getBoundingClientRect().height,
    }));
    expect(r).toEqual({ vista: 'ajustes', fondo: 'rgb(20, 20, 20)', texto: 'rgb(242, 242, 242)', fuente: '"Instrument Sans", "Segoe UI", sans-serif', barra: 44 });
    await p.page.close();
  });
});
