// The small view: what the computer is doing for the service, at a glance.
import { duracionAproximada, motivoPausa, nombreCalidad, nombrePlaca, pastillaEstado, tarjetaTiempo } from './formatos';
import { barraAvance, barraTitulo, pastilla, signos } from './marco';
import { direccionDeDatosSinEscapar, html, type Marcado } from './plantilla';
import type { Estado, Foto } from './tipos';

const textosFase: Record<string, string> = {
  bajando: 'Bajando el clip',
  preparando: 'Preparando la placa',
  subiendo: 'Guardando el recorte',
  analizando: 'Mirando dónde va el texto',
};

export function textoFase(fase: unknown): string {
  return (typeof fase === 'string' && textosFase[fase]) || 'Recortando a la persona';
}

export function tituloAnalisis(clips: number): string {
  return clips > 1 ? `Analizando ${clips} clips` : 'Analizando un clip';
}

export type VistaTrabajo = {
  fase: string;
  titulo: string;
  proyecto: string | null;
  falta: string | null;
  clip: string;
  detalle: string;
  avance: string;
};

const conValor = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x) && x !== 0;
const texto = (x: unknown): string | null => (typeof x === 'string' && x !== '' ? x : null);

export function vistaTrabajo(estado: Estado | null | undefined): VistaTrabajo {
  const t = estado?.trabajo ?? {};
  const v = t.video ?? {};
  const r = t.msPorCuadro;
  const msPorCuadro = conValor(r) ? `${r} ms por cuadro` : null;
  const falta = typeof t.faltaS === 'number' ? duracionAproximada(t.faltaS) : null;
  if (t.fase === 'analizando') {
    const an = t.analisis ?? {};
    const clips = typeof an.clips === 'number' ? an.clips : 1;
    return {
      fase: 'Mirando dónde va el texto',
      titulo: tituloAnalisis(clips),
      proyecto: texto(v.titulo) ?? texto(v.proyecto),
      falta,
      clip: clips > 1 ? `Clip ${an.clip ?? ''} de ${clips}` : 'Este clip',
      detalle: [msPorCuadro, an.paso === 'caras' ? 'las caras' : 'la figura'].filter(Boolean).join(' · '),
      avance: 'Lo analizado de estos clips',
    };
  }
  let clip = 'Este clip';
  if (conValor(v.clip) && conValor(v.clips)) clip = `Clip ${v.clip} de ${v.clips}`;
  else if (conValor(t.cuadros)) clip = `Cuadro ${t.cuadro ?? 0} de ${t.cuadros}`;
  const calidad =
    typeof t.modelo === 'string' ? nombreCalidad(t.modelo === 'modnet' ? 'media' : 'alta') : null;
  return {
    fase: t.fase === 'recortando' ? 'Recortando a la persona' : textoFase(t.fase),
    titulo: texto(v.titulo) ?? 'Un clip de tu video',
    proyecto: texto(v.proyecto),
    falta,
    clip,
    detalle: [msPorCuadro, calidad].filter(Boolean).join(' · '),
    avance: 'Lo recortado de este clip',
  };
}

function tarjetaTrabajo(foto: Foto, miniatura: string | null): Marcado {
  const imagen = miniatura === null ? null : direccionDeDatosSinEscapar(miniatura);
  const e = foto.estado;
  const t = e?.trabajo ?? {};
  const w = vistaTrabajo(e);
  const avance = typeof e?.avance === 'number' ? e.avance : 0;
  return html`<div class="trabajo"><div class="mini">${
    imagen &&
    html`<img src="${imagen}" alt="El clip que se está recortando" draggable="false">`
  }${conValor(t.cuadro) && html`<span class="cuadro num">cuadro ${t.cuadro}</span>`}</div><div class="datos"><span class="t3">${w.fase}</span><b class="titulo">${w.titulo}</b>${
    w.proyecto && html`<span class="t3">${w.proyecto}</span>`
  }<div class="falta">${
    w.falta
      ? html`<span class="grande num">${w.falta}</span> <span class="t3">faltan</span>`
      : html`<span class="t3">calculando cuánto falta…</span>`
  }</div></div></div>${barraAvance(avance, w.avance)}<div class="pie-trabajo num"><b>${w.clip}</b><span class="t3">${w.detalle}</span></div>`;
}

function contenido(foto: Foto, miniatura: string | null): Marcado {
  const e = foto.estado;
  const palabra = e?.estado;
  if (palabra === 'trabajando') return tarjetaTrabajo(foto, miniatura);
  if (foto.faltaAlta || palabra === 'esperando_alta')
    return html`<h2 class="h2">Falta conectar «${foto.nombre}»</h2><p class="t2">Para recortar tus clips, esta computadora tiene que estar conectada a tu cuenta.</p><div><button type="button" class="eb prim" data-accion="conectar" data-foco="conectar" aria-describedby="anuncio">Conectar</button></div>`;
  switch (palabra) {
    case 'en_pausa':
      return html`<h2 class="h2">En pausa</h2><p class="t2">${motivoPausa(e?.pausa)}</p>`;
    case 'sin_conexion':
      return html`<h2 class="h2">Sin conexión</h2><p class="t2">No llega a Lumbaro. Lo intenta de nuevo sola; los videos te esperan.</p>`;
    case 'sin_gpu':
      return html`<h2 class="h2">No encontró una placa que sirva</h2><p class="t2">Los videos salen igual, sin el texto detrás de la persona.</p>`;
    case 'error':
      return html`<h2 class="h2">Algo falló</h2>${
        texto(e?.error) && html`<div class="err" role="alert">${e?.error}</div>`
      }<p class="t3">Lo intenta de nuevo sola.</p>`;
    case 'midiendo':
      return html`<h2 class="h2">Probando tu computadora…</h2><p class="t2">Mide la placa de video para saber cuánto tarda.</p>${barraAvance(null, 'Probando')}`;
    case 'listo': {
      const pc = e?.pc;
      return html`<h2 class="h2">Lista</h2><p class="t2">Ningún clip esperando. Cuando un video tuyo lleve el texto detrás de la persona, lo recorta aquí.</p>${
        pc &&
        html`<dl class="filas"><div><dt>Placa</dt><dd>${nombrePlaca(foto.placas, pc.deviceId)}</dd></div><div><dt>Un clip</dt><dd>${tarjetaTiempo(pc).grande} · ${
          pc.calidad === 'media' ? 'Rápida' : 'Alta'
        }</dd></div></dl>`
      }`;
    }
  }
  return html`<h2 class="h2">Arrancando…</h2>${barraAvance(null, 'Arrancando')}`;
}

/**
 * The state in a few words, for the live region: it changes with the state word, the pause's
 * reason or the clip and its phase, never with the progress.
 */
export function resumenVentanita(foto: Foto): string {
  const e = foto.estado;
  const palabra = e?.estado;
  if (palabra === 'trabajando') {
    const w = vistaTrabajo(e);
    return `${w.fase}: ${w.titulo}`;
  }
  if (foto.faltaAlta || palabra === 'esperando_alta') return `Falta conectar «${foto.nombre}»`;
  switch (palabra) {
    case 'en_pausa':
      return `En pausa. ${motivoPausa(e?.pausa)}`;
    case 'sin_conexion':
      return 'Sin conexión';
    case 'sin_gpu':
      return 'No encontró una placa que sirva';
    case 'error':
      return 'Algo falló';
    case 'midiendo':
      return 'Probando tu computadora…';
    case 'listo':
      return 'Lista';
  }
  return 'Arrancando…';
}

export function vistaVentanita(foto: Foto, miniatura: string | null): Marcado {
  const palabra = foto.estado?.estado;
  const conPausa = !foto.faltaAlta && palabra !== 'esperando_alta';
  const pausa = foto.pausado
    ? html`${signos.reanudar}<span>Reanudar</span>`
    : html`${signos.pausar}<span>Pausar</span>`;
  return html`${barraTitulo(pastilla(pastillaEstado(foto)))}<main class="cu ventanita">${contenido(foto, miniatura)}</main><footer class="pie">${
    conPausa && html`<button type="button" class="eb prim" data-accion="pausar" data-foco="pausar" aria-describedby="anuncio">${pausa}</button>`
  }<button type="button" class="eb" data-accion="panel" data-foco="panel" aria-describedby="anuncio">Abrir Lumbaro</button><button type="button" class="ib" data-accion="ajustes" data-foco="ajustes" aria-describedby="anuncio" aria-label="Ajustes" title="Ajustes">${signos.ajustes}</button></footer>`;
}
