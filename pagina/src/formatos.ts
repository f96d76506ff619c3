// Numbers and words of the snapshot turned into the Spanish texts the screens show.
// Pure functions: they read only their arguments (fechaMedicion also the clock, which a
// caller may pass in) and never throw.

import type { Escalon, Foto, Pc, Placa, Tono } from './tipos';

/** Nearest whole number with halves going up; toPrecision drops float noise such as 28.499999. */
export function redondear(x: number): number {
  return Math.floor(Number(x.toPrecision(12)) + 0.5);
}

function presente(x: unknown): x is number {
  return typeof x === 'number' && Number.isFinite(x);
}

export function duracionAproximada(s: unknown): string {
  if (typeof s !== 'number' || !Number.isFinite(s) || s < 0) return '';
  if (s < 10) return `~${Math.max(1, redondear(s))} s`;
  if (s < 55) return `~${redondear(s / 5) * 5} s`;
  const m = redondear(s / 60);
  if (m < 60) return `~${Math.max(1, m)} min`;
  let h = Math.floor(m / 60);
  let r = redondear((m % 60) / 10) * 10;
  if (r === 60) {
    h += 1;
    r = 0;
  }
  return r > 0 ? `~${h} h ${r} min` : `~${h} h`;
}

/** A clip is 4 seconds of video, 100 frames. */
export function segundosPorClip(msPorCuadro: number): number {
  return (msPorCuadro * 100) / 1000;
}

export type TarjetaTiempo = { grande: string; linea1: string; linea2: string; calidad: string };

export function tarjetaTiempo(pc: Pc | null | undefined): TarjetaTiempo {
  const q = pc?.calidad;
  const ms = pc?.msPorCuadro;
  const t = q === 'alta' || q === 'media' ? ms?.[q] : undefined;
  let calidad: string;
  if (q === 'media') {
    const a = ms?.alta;
    calidad = 'Rápida';
    if (presente(a) && a !== 0)
      calidad += `. Con Alta serían ${duracionAproximada(6 * segundosPorClip(a))} por video.`;
  } else {
    calidad = 'Alta: recorta también lo que tiene en la mano';
  }
  if (!presente(t))
    return {
      grande: '—',
      linea1: 'Todavía no sabemos cuánto tarda.',
      linea2: 'Lo dice después del primer clip.',
      calidad,
    };
  return {
    grande: duracionAproximada(segundosPorClip(t)),
    linea1: `por cada clip de 4 s${q === 'media' ? ', en Rápida' : ''}.`,
    linea2: `Un video de 6 clips, ${duracionAproximada(6 * segundosPorClip(t))}.`,
    calidad,
  };
}

export function nombreCalidad(calidad: unknown): string {
  return calidad === 'media' ? 'Rápida' : 'Alta';
}

export function limpiarNombrePlaca(nombre: unknown): string {
  if (typeof nombre !== 'string') return '';
  return nombre
    .replace(/\((R|TM|C)\)/gi, '')
    .replace(/\s+/g, ' ')
    .trim();
}

export function nombrePlaca(
  placas: readonly Placa[] | null | undefined,
  indice: number | null | undefined,
  conMemoria = false,
): string {
  const placa = (placas ?? []).find((p) => p.indice === indice);
  if (!placa) return indice === null || indice === undefined ? 'Ninguna' : `La placa ${indice + 1}`;
  let texto = limpiarNombrePlaca(placa.nombre);
  if (conMemoria && presente(placa.memoriaMb) && placa.memoriaMb >= 1024)
    texto += ` (${redondear(placa.memoriaMb / 1024)} GB)`;
  return texto;
}

export function placasReales(placas: readonly Placa[] | null | undefined): Placa[] {
  return (placas ?? []).filter((p) => p.software === false);
}

const marcas: Record<string, string> = { nvidia: 'NVIDIA', intel: 'Intel', amd: 'AMD' };

export function marcaPlaca(nombre: string | null | undefined): string {
  if (!nombre) return 'la otra placa';
  const limpio = limpiarNombrePlaca(nombre);
  const m = /^(NVIDIA|Intel|AMD|Radeon|Qualcomm|Apple)(?![\p{L}\p{N}_])/iu.exec(limpio);
  if (!m) return limpio;
  const palabra = m[1];
  if (palabra === 'Radeon') return 'la AMD';
  return `la ${marcas[palabra.toLowerCase()] ?? palabra}`;
}

export function comparacionPlacas(pc: Pc | null | undefined, placas: readonly Placa[] | null | undefined): string | null {
  if (!pc || pc.deviceId === null || pc.deviceId === undefined) return null;
  // An adapter at 0 ms or less was not measured: it cannot be compared with.
  const medidas = (pc.placas ?? []).filter((e) => presente(e?.ms) && e.ms > 0);
  if (medidas.length < 2) return null;
  const c = medidas.find((e) => e.deviceId === pc.deviceId);
  if (!c) return null;
  let o: (typeof medidas)[number] | undefined;
  for (const e of medidas) if (e !== c && (!o || (e.ms as number) > (o.ms as number))) o = e;
  if (!o) return null;
  const nombre = (e: typeof c) =>
    marcaPlaca(e.nombre || (placas ?? []).find((p) => p.indice === e.deviceId)?.nombre);
  const k = (o.ms as number) / (c.ms as number);
  if (k < 1.5) return `Usa ${nombre(c)}, la más rápida de las dos.`;
  return `Usa ${nombre(c)}: es unas ${redondear(k)} veces más rápida que ${nombre(o)}.`;
}

export type Pastilla = { texto: string; tono: Tono };

export function pastillaEstado(foto: Pick<Foto, 'faltaAlta' | 'estado'>): Pastilla {
  const palabra = foto.estado?.estado;
  if (foto.faltaAlta || palabra === 'esperando_alta') return { texto: 'Falta conectar', tono: 'ambar' };
  switch (palabra) {
    case 'trabajando':
      return { texto: 'Trabajando', tono: 'verde' };
    case 'listo':
      return { texto: 'Lista', tono: 'chicle' };
    case 'en_pausa':
      return { texto: 'En pausa', tono: 'gris' };
    case 'sin_conexion':
      return { texto: 'Sin conexión', tono: 'gris' };
    case 'midiendo':
      return { texto: 'Probando', tono: 'chicle' };
    case 'sin_gpu':
      return { texto: 'Sin placa', tono: 'ambar' };
    case 'error':
      return { texto: 'Algo falló', tono: 'ambar' };
    default:
      return { texto: 'Arrancando', tono: 'gris' };
  }
}

export function motivoPausa(pausa: unknown): string {
  switch (pausa) {
    case 'pantalla_completa':
      return 'Parada mientras juegas o miras algo a pantalla completa. Sigue cuando la cierres.';
    case 'sin_cargador':
      return 'Parada porque la computadora está sin el cargador. Sigue cuando lo enchufes.';
    case 'panel':
      return 'La pausaste desde tu cuenta. Sigue cuando la reanudes en Lumbaro.';
    default:
      return 'No recorta clips hasta que la reanudes.';
  }
}

export function nombreModelo(modelo: unknown): string {
  if (modelo === 'ben3-768') return 'Alta, el recorte más fino';
  if (modelo === 'ben2-base') return 'Alta, el recorte fino';
  return 'Rápida';
}

/** `avance` null means the bar moves without a value. */
export type FilaEscalon = { nombre: string; cifra: string; tono: 'chicle' | 'gris'; linea: string; avance: number | null };

export function filaEscalon(fila: Escalon): FilaEscalon {
  const nombre = nombreModelo(fila.modelo);
  const mb = fila.mb;
  const lineaTamano = presente(mb) && mb > 0 ? `Baja ${mb} MB, una sola vez.` : 'Ya está en esta computadora.';
  const porClip = presente(fila.segundosClip) ? `${duracionAproximada(fila.segundosClip)} por clip de 4 s` : null;
  const cifraMs = presente(fila.ms) ? `${redondear(fila.ms)} ms` : '—';
  switch (fila.paso) {
    case 'esperando':
      return { nombre, cifra: 'en espera', tono: 'gris', linea: lineaTamano, avance: 0 };
    case 'bajando': {
      const bajado = presente(fila.bajado) ? fila.bajado : 0;
      return {
        nombre,
        cifra: `${redondear(bajado * 100)} %`,
        tono: 'chicle',
        linea: `Bajando ${mb ?? 0} MB, una sola vez.`,
        avance: bajado,
      };
    }
    case 'midiendo':
      return {
        nombre,
        cifra: 'midiendo…',
        tono: 'gris',
        linea: 'Recorta un cuadro de prueba y lo compara con el bueno.',
        avance: null,
      };
    case 'sin_bajar':
      return {
        nombre,
        cifra: 'sin bajar',
        tono: 'gris',
        linea: 'No se pudo bajar. Lo intenta la próxima vez que arranque.',
        avance: 0,
      };
  }
  if (fila.pasa === true) {
    const partes = ['por cuadro', porClip, fila.usa === true ? 'la que usa' : null].filter(Boolean);
    return { nombre, cifra: cifraMs, tono: 'chicle', linea: partes.join(' · '), avance: 1 };
  }
  const gris = (cifra: string, linea: string): FilaEscalon => ({ nombre, cifra, tono: 'gris', linea, avance: 0 });
  switch (fila.motivo) {
    case 'placa_lenta':
      return gris('sin probar', 'Esta placa es lenta para este recorte: no lo baja.');
    case 'lento':
      return gris(cifraMs, porClip ? `Tardaría ${porClip}: demasiado.` : 'Tardaría demasiado.');
    case 'no_corre':
      return gris('no entra', 'No pudo correr en esta placa.');
    default:
      return gris('no sirve', 'En esta placa no recorta bien.');
  }
}

const razonesMasFino: Record<string, string> = {
  placa_lenta: 'esta placa es lenta para él',
  lento: 'tardaría demasiado',
  no_corre: 'no entra en esta placa',
  nan: 'en esta placa no recorta bien',
  referencia: 'en esta placa no recorta bien',
};

export function resumenEscalera(pc: Pc | null | undefined): string | null {
  if (!pc || !pc.escalera) return null;
  const escalera = pc.escalera;
  const ms = (modelo: string) => {
    const v = escalera[modelo]?.ms;
    return presente(v) ? ` (${redondear(v)} ms por cuadro)` : '';
  };
  if (pc.alta === 'ben3-768') return `Alta usa el recorte más fino${ms('ben3-768')}.`;
  if (pc.alta === 'ben2-base') {
    let texto = `Alta usa el recorte fino${ms('ben2-base')}.`;
    const fino = escalera['ben3-768'];
    if (fino && fino.pasa !== true && fino.motivo)
      texto += ` El más fino no: ${razonesMasFino[fino.motivo] ?? 'no pasó la prueba'}.`;
    return texto;
  }
  return 'Ningún recorte de Alta anda en esta placa: usa Rápida.';
}

export type OpcionCalidad = { nombre: string; cifra: string; texto: string };

export function opcionCalidad(pc: Pc | null | undefined, calidad: 'alta' | 'media'): OpcionCalidad {
  const ms = pc?.msPorCuadro?.[calidad];
  return {
    nombre: nombreCalidad(calidad),
    cifra: presente(ms) ? duracionAproximada(segundosPorClip(ms)) : '—',
    texto:
      calidad === 'alta'
        ? 'por clip de 4 s. Recorta también lo que tiene en la mano.'
        : 'por clip de 4 s. Ese borde puede salir peor.',
  };
}

const dosCifras = (n: number) => String(n).padStart(2, '0');

/** Local time as "HH:MM". */
export function horaLocal(fecha: Date): string {
  return `${dosCifras(fecha.getHours())}:${dosCifras(fecha.getMinutes())}`;
}

export function fechaMedicion(medido: unknown, ahora: Date = new Date()): string {
  if (typeof medido !== 'string' || medido === '') return '';
  const d = new Date(medido);
  if (Number.isNaN(d.getTime())) return '';
  const mismoDia =
    d.getFullYear() === ahora.getFullYear() && d.getMonth() === ahora.getMonth() && d.getDate() === ahora.getDate();
  if (mismoDia) return `medido hoy a las ${horaLocal(d)}`;
  return `medido el ${d.getDate()}/${d.getMonth() + 1}`;
}
