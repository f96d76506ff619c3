// The settings view and, inside it, the licences page.
import { comparacionPlacas, fechaMedicion, nombrePlaca, opcionCalidad, redondear, resumenEscalera } from './formatos';
import { licencias } from './licencias';
import { barraTitulo } from './marco';
import { html, type Marcado } from './plantilla';
import { textoInicio } from './sistema';
import type { Foto } from './tipos';

/** A setting the program could not save, shown next to its control until the next change. */
export type ErrorAjuste = { clave: string; texto: string };

const idError = (clave: string) => `error-${clave}`;

function describir(clave: string, error: ErrorAjuste | null): Marcado | null {
  return error?.clave === clave ? html` aria-describedby="${idError(clave)}"` : null;
}

function avisoAjuste(clave: string, error: ErrorAjuste | null): Marcado | null {
  return error?.clave === clave ? html`<p class="err chico" id="${idError(clave)}" role="alert">${error.texto}</p>` : null;
}

function tarjetaCalidad(foto: Foto, calidad: 'alta' | 'media', actual: 'alta' | 'media', error: ErrorAjuste | null): Marcado {
  const o = opcionCalidad(foto.estado?.pc, calidad);
  const elegida = calidad === actual;
  return html`<label class="opcion${elegida && ' elegida'}"><input type="radio" name="calidad" value="${calidad}" data-accion="calidad" data-foco="cal-${calidad}"${
    elegida && html` checked`
  }${describir('calidad', error)}><b>${o.nombre}</b><span class="cifra-opcion num">${o.cifra}</span><span class="t3">${o.texto}</span></label>`;
}

function interruptor(etiqueta: string, clave: string, encendido: boolean, error: ErrorAjuste | null = null): Marcado {
  return html`<label class="fila-sw"><span>${etiqueta}</span><input type="checkbox" role="switch" class="sw" data-accion="sw" data-clave="${clave}" data-foco="sw-${clave}"${
    encendido && html` checked`
  }${describir(clave, error)}><span class="pista" aria-hidden="true"></span></label>${avisoAjuste(clave, error)}`;
}

function seccionPlaca(foto: Foto, confirmando: boolean, ahora: Date, desconectando: boolean): Marcado {
  const pc = foto.estado?.pc;
  let placa: Marcado;
  const palabra = foto.estado?.estado;
  if (!pc || pc.deviceId === null || pc.deviceId === undefined)
    // Until the worker has said how it is, nothing says that no adapter serves.
    placa =
      !palabra || palabra === 'arrancando'
        ? html``
        : palabra === 'midiendo'
          ? html`<p>Todavía la está midiendo…</p>`
          : html`<p>Ninguna placa que sirva.</p>`;
  else {
    const ms = (pc.placas ?? []).find((p) => p.deviceId === pc.deviceId)?.ms;
    const comparacion = comparacionPlacas(pc, foto.placas);
    const resumen = resumenEscalera(pc);
    // The figure and the date make one sentence; either may be missing, and with neither
    // the line keeps only the comparison.
    const medida = [typeof ms === 'number' && ms !== 0 ? `${redondear(ms)} ms por cuadro en la prueba` : '', fechaMedicion(pc.medido, ahora)]
      .filter((t) => t !== '')
      .join(', ');
    const linea = [medida && `${medida}.`, comparacion].filter(Boolean).join(' ');
    placa = html`<p>${nombrePlaca(foto.placas, pc.deviceId, true)}</p>${linea && html`<p class="t3 num">${linea}</p>`}${
      resumen && html`<p class="t3">${resumen}</p>`
    }`;
  }
  const desconectar = desconectando
    ? html`<p class="espera" role="status" tabindex="-1" data-foco="desconectando"><span class="giro" aria-hidden="true"></span><span>Desconectando «${foto.nombre}»…</span></p>`
    : confirmando
    ? html`<div class="confirmar" role="alert"><p>¿Desconectar «${foto.nombre}»? Deja de recortar tus clips. Para quitarla también de tu cuenta, hazlo en «Tu computadora».</p><div class="botones"><button type="button" class="eb peligro" data-accion="desconectar-si" data-foco="desc-si">Desconectar</button><button type="button" class="eb lin" data-accion="desconectar-no" data-foco="desconectar-no">Cancelar</button></div></div>`
    : html`<button type="button" class="eb rojo" data-accion="desconectar" data-foco="desc">Desconectar esta PC</button>`;
  return html`<section><h2>La placa</h2>${placa}<div class="botones"><button type="button" class="eb" data-accion="medir" data-foco="medir">Volver a medir</button>${desconectar}</div></section>`;
}

export function vistaAjustes(
  foto: Foto,
  confirmando: boolean,
  ahora: Date,
  desconectando = false,
  error: ErrorAjuste | null = null,
): Marcado {
  const a = foto.ajustes ?? {};
  const actual = a.calidad === 'media' ? 'media' : 'alta';
  return html`${barraTitulo(null, { etiqueta: 'Volver', accion: 'volver', foco: 'volver' })}<main class="cu ajustes"><h1 class="h chica">Ajustes de «${foto.nombre}»</h1><section class="primera-sec"><h2>Calidad</h2><div class="opciones" role="radiogroup" aria-label="Calidad">${tarjetaCalidad(
    foto,
    'alta',
    actual,
    error,
  )}${tarjetaCalidad(foto, 'media', actual, error)}</div>${avisoAjuste('calidad', error)}</section><section><h2>Cuándo trabaja</h2>${interruptor(
    'Solo con el cargador enchufado',
    'soloConCargador',
    a.soloConCargador !== false,
    error,
  )}${interruptor(
    'Parar si juegas o miras algo a pantalla completa',
    'pararConPantallaCompleta',
    a.pararConPantallaCompleta !== false,
    error,
  )}${interruptor(textoInicio(), 'inicio', foto.iniciarConWindows === true)}</section>${seccionPlaca(
    foto,
    confirmando,
    ahora,
    desconectando,
  )}<section><h2>Licencias</h2><p class="t3">Lo que usa Lumbaro para recortar y para mirar los clips, y las licencias con que se reparte.</p><div class="botones"><button type="button" class="eb lin" data-accion="licencias" data-foco="licencias">Ver las licencias</button></div></section></main><footer class="pie"><span class="t3 libre">Los cambios se guardan solos.</span><span class="t3">Lumbaro ${foto.version}</span></footer>`;
}

export function vistaLicencias(): Marcado {
  return html`${barraTitulo(null, { etiqueta: 'Volver a los ajustes', accion: 'licencias-no', foco: 'licencias-no' })}<main class="cu ajustes licencias" tabindex="0" data-foco="contenido" aria-label="Licencias"><h1 class="h chica">Licencias</h1><p class="t2">${licencias.introduccion}</p>${licencias.secciones.map(
    (s) =>
      html`<section><h2>${s.titulo}</h2><pre class="licencia">${s.nota && html`${s.nota}\n\n`}<span lang="en">${s.texto}</span></pre></section>`,
  )}</main><footer class="pie"><button type="button" class="eb" data-accion="licencias-no" data-foco="licencias-no-pie">Volver a los ajustes</button></footer>`;
}
