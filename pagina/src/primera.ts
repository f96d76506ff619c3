// The first-run view: one of five screens, chosen from the snapshot.
import cuadro from './recursos/cuadro.jpg';
import {
  comparacionPlacas,
  filaEscalon,
  horaLocal,
  nombrePlaca,
  placasReales,
  redondear,
  tarjetaTiempo,
} from './formatos';
import { barraAvance, barraTitulo, signos } from './marco';
import { html, type Marcado } from './plantilla';
import { textoInicio } from './sistema';
import type { Foto } from './tipos';

const origen = import.meta.env.VITE_ORIGEN || 'https://lumbaro.app';

/** The host name of a web origin, without its port, as the linking screen shows it. */
export function hostDe(direccion: string): string {
  try {
    return new URL(direccion).hostname;
  } catch {
    return direccion;
  }
}

export type PantallaPrimera = 'bienvenida' | 'error' | 'conectar' | 'probando' | 'lista';

export function pantallaPrimera(foto: Foto): PantallaPrimera {
  if (!foto.habilitado) return 'bienvenida';
  if (foto.faltaAlta) return 'error';
  const e = foto.estado;
  const palabra = e?.estado;
  if (palabra === 'esperando_alta') return 'conectar';
  if (!e || !palabra || palabra === 'arrancando' || palabra === 'midiendo' || !e.pc) return 'probando';
  return 'lista';
}

// A screen's content and footer; the footer's buttons are described by the live region, so the
// one focused when the view opens says the state too.
// A content with no control of its own takes the focus itself, so that the keys can scroll it.
type Pantalla = { contenido: Marcado; pie: Marcado; enfocable?: boolean };
const marco = (contenido: Marcado, pie: Marcado, enfocable = false): Pantalla => ({ contenido, pie, enfocable });

/** Each screen's heading, also what the live region says when the screen changes. */
export function tituloPrimera(foto: Foto): string {
  switch (pantallaPrimera(foto)) {
    case 'bienvenida':
      return 'El cartel, detrás de la persona.';
    case 'conectar':
      return `Conecta «${foto.nombre}» con tu cuenta`;
    case 'error': {
      const texto = foto.estado?.error;
      return typeof texto === 'string' && texto !== ''
        ? `No pudimos conectar «${foto.nombre}»`
        : `«${foto.nombre}» no está conectada a tu cuenta`;
    }
    case 'probando':
      return 'Probando tu computadora…';
    case 'lista': {
      const pc = foto.estado?.pc;
      return !pc || pc.deviceId === null || pc.deviceId === undefined
        ? `«${foto.nombre}» no encontró una placa que sirva.`
        : `«${foto.nombre}» ya recorta tus clips.`;
    }
  }
}

function bienvenida(foto: Foto, inicioMarcado: boolean): Pantalla {
  return marco(
    html`<div class="bienvenida"><div class="col"><h1 class="h">${tituloPrimera(foto)}</h1><p class="t2">Lumbaro usa la placa de video de esta computadora para recortar a la persona de tus clips. Trabaja en segundo plano y siempre te dice qué está haciendo.</p><label class="ck"><input type="checkbox" data-accion="inicio" data-foco="inicio"${inicioMarcado && html` checked`}><span class="caja" aria-hidden="true">${signos.tilde}</span><span>${textoInicio()}</span></label></div><img class="muestra" src="${cuadro}" width="160" height="284" alt="Un clip con el cartel detrás de la persona" draggable="false"></div>`,
    html`<span class="t3 libre">Solo trabaja en los videos de tus proyectos. No guarda contraseñas ni ve tus archivos.</span><button type="button" class="eb prim" data-accion="empezar" data-foco="empezar" aria-describedby="anuncio">Empezar</button>`,
  );
}

function conectar(foto: Foto, ahora: Date): Pantalla {
  return marco(
    html`<h1 class="h chica">${tituloPrimera(foto)}</h1><p class="t2">Abrimos Lumbaro en tu navegador. Vas a ver esto: toca «Conectar» y vuelve. Esta ventana sigue sola.</p><div class="tarjeta-web" aria-hidden="true"><b>Conectar «${foto.nombre}» a tu cuenta</b><span class="gris">Hoy, ${horaLocal(ahora)} · desde esta red</span><span class="falso">Conectar</span></div><div class="espera"><span class="giro" aria-hidden="true"></span><span>Esperando que confirmes en el navegador…</span></div>`,
    html`<span class="t3 libre">¿No tienes cuenta? Créala en <a href="#" data-accion="panel" data-foco="panel">${hostDe(origen)}</a></span><button type="button" class="eb" data-accion="alta" data-foco="alta" aria-describedby="anuncio">Abrir el navegador de nuevo</button>`,
  );
}

function error(foto: Foto): Pantalla {
  const texto = foto.estado?.error;
  const conTexto = typeof texto === 'string' && texto !== '';
  const contenido = conTexto
    ? html`<h1 class="h chica">${tituloPrimera(foto)}</h1><div class="err" role="alert">${texto}</div><p class="t2">Pide uno nuevo: se abre el navegador otra vez. Si no tienes sesión en Lumbaro, entra primero y vuelve a esa pestaña.</p>`
    : html`<h1 class="h chica">${tituloPrimera(foto)}</h1><p class="t2">Mientras no la conectes, no recorta tus clips. Al conectarla se abre el navegador para que confirmes con tu cuenta de Lumbaro.</p>`;
  return marco(
    contenido,
    html`<span class="libre"></span>${
      !foto.primeraVez && html`<button type="button" class="eb lin" data-accion="cerrar" data-foco="ahora-no" aria-describedby="anuncio">Ahora no</button>`
    }<button type="button" class="eb prim" data-accion="conectar" data-foco="conectar" aria-describedby="anuncio">${conTexto ? 'Probar de nuevo' : 'Conectar'}</button>`,
  );
}

type Fila = { nombre: string; cifra: string; tono: 'chicle' | 'gris'; avance: number | null; linea: string | null };

function fila(f: Fila): Marcado {
  return html`<div class="medida"><div class="arriba"><b>${f.nombre}</b><span class="cifra ${f.tono}">${f.cifra}</span></div>${barraAvance(
    f.avance,
    f.nombre,
    { fina: true },
  )}${f.linea && html`<span class="t3">${f.linea}</span>`}</div>`;
}

const porCiento = (x: number) => `${redondear(x * 100)} %`;
const explicacionPlacas = 'Medimos cada placa recortando unos cuadros de prueba, para usar la más rápida.';
const lineaCaras = 'Ahora mide cuánto tarda en mirar dónde va el texto de un clip…';

function filasMedicion(foto: Foto): Marcado {
  const m = foto.estado?.medicion ?? null;
  const escalera = m?.escalera ?? [];
  if (m && escalera.length > 0 && (m.fase === 'escalera' || m.fase === 'caras')) {
    const placa = nombrePlaca(foto.placas, m.deviceId);
    const bajado = typeof m.bajado === 'number' ? ` ${porCiento(m.bajado)}` : '';
    return html`<p class="t3">Ahora prueba cada calidad en ${placa}: usa la mejor que recorte bien y a tiempo.</p>${escalera.map(
      (e) => fila(filaEscalon(e)),
    )}${m.fase === 'caras' && html`<p class="t3">${lineaCaras}${bajado}</p>`}`;
  }
  if (m?.fase === 'bajando') {
    const bajado = typeof m.bajado === 'number' ? m.bajado : 0;
    return html`<p class="t3">${explicacionPlacas}</p><div class="medida"><div class="arriba"><b>Lo que necesita para recortar</b><span class="cifra chicle">${porCiento(
      bajado,
    )}</span></div>${barraAvance(bajado, 'Bajando', { fina: true })}<span class="t3">se baja una sola vez</span></div>`;
  }
  const reales = placasReales(foto.placas).map((p) => p.indice);
  const indices = reales.length > 0 ? reales : (m?.placas ?? []).map((p) => p.deviceId);
  const filas = indices.map((indice) => {
    const nombre = nombrePlaca(foto.placas, indice);
    const medida = (m?.placas ?? []).find((p) => p.deviceId === indice);
    if (medida?.listo && typeof medida.ms === 'number')
      return fila({
        nombre,
        cifra: `${redondear(medida.ms)} ms`,
        tono: 'chicle',
        avance: 1,
        linea: 'por cuadro, en la prueba · lista',
      });
    if (medida?.listo) return fila({ nombre, cifra: 'no sirve', tono: 'gris', avance: 0, linea: 'no pudo recortar' });
    if (medida)
      return fila({ nombre, cifra: 'midiendo…', tono: 'gris', avance: null, linea: 'recorta unos cuadros de prueba' });
    return fila({ nombre, cifra: m ? 'en espera' : '…', tono: 'gris', avance: 0, linea: null });
  });
  let cola: Marcado | null = null;
  if (m?.fase === 'calidad')
    cola = html`<p class="t3">Ahora mide la calidad Alta en ${nombrePlaca(foto.placas, m.deviceId)}…</p>`;
  else if (m?.fase === 'caras') cola = html`<p class="t3">${lineaCaras}</p>`;
  return html`<p class="t3">${explicacionPlacas}</p>${filas}${cola}`;
}

function probando(foto: Foto): Pantalla {
  return marco(
    html`<div class="probando"><div class="muestra grande"><img src="${cuadro}" width="176" height="313" alt="Un clip de prueba mientras se recorta" draggable="false"><span class="barrido" aria-hidden="true"></span></div><div class="col"><h1 class="h chica">${tituloPrimera(foto)}</h1>${filasMedicion(
      foto,
    )}</div></div>`,
    html`<span class="t3 libre">Tarda un par de minutos. Puede que el ventilador suene un momento.</span>`,
    true,
  );
}

function lista(foto: Foto): Pantalla {
  const pc = foto.estado?.pc;
  if (!pc || pc.deviceId === null || pc.deviceId === undefined)
    return marco(
      html`<h1 class="h chica">${tituloPrimera(foto)}</h1><p class="t2">Para recortar a la persona hace falta una placa de video con DirectX 12. Si tu computadora tiene una, actualiza su controlador y vuelve a medir.</p><p class="t3">Los videos salen igual, sin el texto detrás de la persona.</p>`,
      html`<button type="button" class="eb" data-accion="medir" data-foco="medir" aria-describedby="anuncio">Volver a medir</button><span class="libre"></span><button type="button" class="eb prim" data-accion="listo" data-foco="listo" aria-describedby="anuncio">Listo</button>`,
    );
  const t = tarjetaTiempo(pc);
  const comparacion = comparacionPlacas(pc, foto.placas);
  return marco(
    html`<h1 class="h chica">${tituloPrimera(foto)}</h1><div class="tiempo"><span class="enorme num">${t.grande}</span><span class="t2 lineas">${t.linea1}<br>${t.linea2}</span></div><dl class="filas"><div><dt>Placa</dt><dd>${nombrePlaca(
      foto.placas,
      pc.deviceId,
      true,
    )}</dd></div><div><dt>Calidad</dt><dd>${t.calidad}</dd></div></dl>${
      pc.calidad === 'media' &&
      html`<p class="t3">Lo que la persona tiene en la mano puede salir con el borde peor. Puedes cambiarla en Ajustes.</p>`
    }${comparacion && html`<p class="t3">${comparacion}</p>`}`,
    html`<span class="t3 libre">Lumbaro queda al lado de la hora.</span><button type="button" class="eb prim" data-accion="listo" data-foco="listo" aria-describedby="anuncio">Listo</button>`,
  );
}

export function vistaPrimera(foto: Foto, inicioMarcado: boolean, ahora: Date, aviso: string | null = null): Marcado {
  const { contenido, pie, enfocable } = pantalla(foto, inicioMarcado, ahora);
  // Above the footer, in the flow: the content scrolls out from under it instead of hiding there.
  return html`${barraTitulo()}<main class="cu"${
    enfocable && html` tabindex="0" data-foco="contenido" aria-label="${tituloPrimera(foto)}"`
  }>${contenido}</main>${
    aviso && html`<div class="err aviso" role="alert">${aviso}</div>`
  }<footer class="pie">${pie}</footer>`;
}

function pantalla(foto: Foto, inicioMarcado: boolean, ahora: Date): Pantalla {
  switch (pantallaPrimera(foto)) {
    case 'bienvenida':
      return bienvenida(foto, inicioMarcado);
    case 'error':
      return error(foto);
    case 'conectar':
      return conectar(foto, ahora);
    case 'probando':
      return probando(foto);
    case 'lista':
      return lista(foto);
  }
}
