// Pieces every view shares: the title bar, the progress bar and the small signs.
import logo from './recursos/logo.svg';
import { html, type Marcado } from './plantilla';
import { redondear, type Pastilla } from './formatos';

const svg = (cuerpo: Marcado, ancho = 16, alto = 16) =>
  html`<svg width="${ancho}" height="${alto}" viewBox="0 0 16 16" aria-hidden="true" focusable="false">${cuerpo}</svg>`;

export const signos = {
  menos: svg(html`<path d="M3 8h10" stroke="currentColor" stroke-width="1.4" fill="none"/>`),
  cruz: svg(html`<path d="M3.5 3.5l9 9M12.5 3.5l-9 9" stroke="currentColor" stroke-width="1.4" fill="none"/>`),
  reanudar: svg(html`<path d="M5 3.2v9.6L13 8z" fill="currentColor"/>`),
  pausar: svg(html`<path d="M4.5 3h2.5v10H4.5zM9 3h2.5v10H9z" fill="currentColor"/>`),
  ajustes: svg(
    html`<g stroke="currentColor" stroke-width="1.5" fill="none" stroke-linecap="round"><path d="M2 4.5h12M2 11.5h12"/><circle cx="10.5" cy="4.5" r="1.9" fill="#2a2a2e"/><circle cx="5.5" cy="11.5" r="1.9" fill="#2a2a2e"/></g>`,
    18,
    18,
  ),
  volver: svg(html`<path d="M10 3L5 8l5 5" stroke="currentColor" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round"/>`),
  tilde: svg(html`<path d="M3.5 8.5l3 3 6-7" stroke="currentColor" stroke-width="2" fill="none" stroke-linecap="round" stroke-linejoin="round"/>`, 14, 14),
};

export function pastilla(p: Pastilla): Marcado {
  return html`<span class="pill ${p.tono}"><span class="punto" aria-hidden="true"></span>${p.texto}</span>`;
}

export type BotonVolver = { etiqueta: string; accion: string; foco: string };

/** The 44 px bar: optional back button, logo, optional pill, window buttons. */
export function barraTitulo(extra?: Marcado | null, volver?: BotonVolver): Marcado {
  return html`<header class="tb">${
    volver &&
    html`<button type="button" class="atras" data-accion="${volver.accion}" data-foco="${volver.foco}" aria-label="${volver.etiqueta}" title="${volver.etiqueta}">${signos.volver}</button>`
  }<img class="logo" src="${logo}" width="71" height="28" alt="lumbaro" draggable="false">${extra}<div class="ctl"><button type="button" data-accion="minimizar" data-foco="minimizar" aria-label="Minimizar" title="Minimizar">${signos.menos}</button><button type="button" class="cerrar" data-accion="cerrar" data-foco="cerrar" aria-label="Cerrar (sigue en la bandeja)" title="Cerrar (sigue en la bandeja)">${signos.cruz}</button></div></header>`;
}

/** A value of null draws the moving bar. */
export function barraAvance(valor: number | null, etiqueta: string, opciones: { fina?: boolean } = {}): Marcado {
  const clase = opciones.fina ? 'trazo fino' : 'trazo';
  if (valor === null)
    return html`<div class="${clase} mueve" role="progressbar" aria-label="${etiqueta}"><div class="relleno"></div></div>`;
  const v = Number.isFinite(valor) ? Math.min(1, Math.max(0, valor)) : 0;
  const pct = redondear(v * 100);
  return html`<div class="${clase}" role="progressbar" aria-label="${etiqueta}" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${pct}">${
    pct > 0 && html`<div class="relleno" style="width:${pct}%"></div>`
  }</div>`;
}
