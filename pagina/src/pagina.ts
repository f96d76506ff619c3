// The page's life: start-up, the one redraw path, and the controls, all driven by the
// snapshot and the view name the program sends through the bridge.
import { vistaAjustes, vistaLicencias } from './ajustes';
import { estadoInicial, type EstadoPagina } from './estado';
import { injertar } from './injerto';
import { moverPagina } from './movimiento';
import { tituloPrimera, vistaPrimera } from './primera';
import { html, type Marcado } from './plantilla';
import { ponerSistema } from './sistema';
import type { Foto, Puente } from './tipos';
import { resumenVentanita, vistaVentanita } from './ventanita';

function marcadoDeLaVista(e: EstadoPagina, foto: Foto, ahora: Date): Marcado {
  if (e.vista === 'ventanita') return vistaVentanita(foto, e.miniatura.url);
  if (e.vista === 'ajustes')
    return e.viendoLicencias
      ? vistaLicencias()
      : vistaAjustes(foto, e.confirmandoDesconexion, ahora, e.desconectando, e.errorAjuste);
  return vistaPrimera(foto, e.inicioMarcado, ahora, e.aviso);
}

/**
 * Every view starts with the same live region, kept across redraws and views: a screen reader
 * hears it when its words change, once per change of state. The settings keep the small
 * view's words, so going there and back says nothing. New words come as a new element: of a
 * live region WebKitGTK reports only the children added, not a text changed in place.
 */
export function marcadoDeVista(e: EstadoPagina, ahora: Date): Marcado | null {
  if (!e.foto) return null;
  const anuncio = e.vista === 'primera' ? tituloPrimera(e.foto) : resumenVentanita(e.foto);
  return html`<div class="anuncio" id="anuncio" aria-live="polite" aria-atomic="true"><div data-clave="${anuncio}">${anuncio}</div></div>${marcadoDeLaVista(
    e,
    e.foto,
    ahora,
  )}`;
}

export function arrancarPagina(puente: Puente, doc: Document = document) {
  ponerSistema(puente.sistema);
  const e = estadoInicial();
  const movimiento = moverPagina(doc, doc.defaultView ?? window);

  // A failed command is not shown: the page keeps showing the last snapshot.
  const invocar = (comando: string, argumentos: Record<string, unknown> = {}) => puente.invocar(comando, argumentos);
  const invocarCallado = (comando: string, argumentos: Record<string, unknown> = {}) => {
    invocar(comando, argumentos).catch(() => {});
  };

  const conClave = (clave: string | null) =>
    clave ? doc.body.querySelector<HTMLElement>(`[data-foco="${CSS.escape(clave)}"]`) : null;

  /** `enfocar` names the control an action hands the focus to; else it stays by its key. */
  function pintar(enfocar: string | null = null) {
    const m = marcadoDeVista(e, new Date());
    if (!m || m.marcado === e.ultimoPintado) {
      if (enfocar) conClave(enfocar)?.focus();
      return;
    }
    e.ultimoPintado = m.marcado;
    const activo = doc.activeElement as HTMLElement | null;
    const foco = activo?.getAttribute('data-foco') || null;
    const antes = doc.documentElement.dataset.vista;
    doc.documentElement.dataset.vista = e.vista;
    injertar(doc.body, m.marcado);
    movimiento.actualizar();
    // A new view, or a focused control that went away, hands the focus on: left on the page
    // itself, a screen reader says nothing and Tab starts over. A content that takes the focus
    // is read by its heading; never the window's own buttons, which a second Enter would press.
    const perdido = (antes !== undefined && antes !== e.vista) || (foco !== null && !conClave(foco));
    const destino =
      conClave(enfocar) ||
      conClave(foco) ||
      doc.body.querySelector<HTMLElement>('.pie .prim[data-foco]') ||
      (perdido
        ? conClave('contenido') || doc.body.querySelector<HTMLElement>('[data-foco]:not(.ctl [data-foco])')
        : null);
    if (destino) destino.focus();
    else if (activo?.isConnected && activo !== doc.body) activo.blur();
  }

  async function pedirMiniatura() {
    const p = e.foto?.estado?.trabajo?.miniatura;
    const ruta = typeof p === 'string' ? p : '';
    if (ruta === e.miniatura.ruta) return;
    const par = { ruta, url: null as string | null };
    e.miniatura = par;
    if (ruta !== '') {
      // A new clip shows an empty frame until its own picture has arrived.
      pintar();
      let url: string | null = null;
      try {
        const r = await invocar('miniatura');
        url = typeof r === 'string' ? r : null;
      } catch {
        url = null;
      }
      if (e.miniatura !== par) return;
      e.miniatura.url = url;
    }
    pintar();
  }

  // The first run's choices: a failure (the disk is full) says why; the choice holds for now.
  function invocarAvisando(comando: string, argumentos: Record<string, unknown> = {}) {
    invocar(comando, argumentos).then(
      () => {
        e.aviso = null;
        pintar();
      },
      (error: unknown) => {
        e.aviso = error instanceof Error ? error.message : String(error);
        pintar();
      },
    );
  }

  async function enSerie(primero: () => Promise<unknown>, despues: () => Promise<unknown>) {
    try {
      await primero();
    } catch {
      return;
    }
    await despues().catch(() => {});
  }

  const acciones: Record<string, () => void> = {
    minimizar: () => invocarCallado('minimizar'),
    cerrar: () => invocarCallado('ocultar_ventana'),
    empezar: () => invocarAvisando('empezar', { iniciarConWindows: e.inicioMarcado }),
    listo: () => invocarAvisando('listo'),
    alta: () => invocarCallado('abrir_alta'),
    panel: () => invocarCallado('abrir_panel', { ruta: '/' }),
    conectar: () => invocarCallado('conectar'),
    pausar: () => {
      if (e.foto) invocarCallado('pausar', { si: !e.foto.pausado });
    },
    ajustes: () => invocarCallado('ver', { vista: 'ajustes' }),
    volver: () => {
      e.confirmandoDesconexion = false;
      invocarCallado('ver', { vista: 'ventanita' });
    },
    licencias: () => {
      e.viendoLicencias = true;
      pintar('licencias-no');
    },
    'licencias-no': () => {
      e.viendoLicencias = false;
      pintar('licencias');
    },
    medir: () => {
      void enSerie(
        () => invocar('volver_a_medir'),
        () => invocar('ver', { vista: 'primera' }),
      );
    },
    // The safe answer takes the focus, so a second Enter does not disconnect.
    desconectar: () => {
      e.confirmandoDesconexion = true;
      pintar('desconectar-no');
      doc.body.querySelector('.confirmar')?.scrollIntoView({ block: 'nearest' });
    },
    'desconectar-no': () => {
      e.confirmandoDesconexion = false;
      pintar('desc');
    },
    'desconectar-si': () => {
      // The program stops the worker meanwhile; the snapshot that says the computer is no
      // longer linked ends the wait.
      e.confirmandoDesconexion = false;
      e.desconectando = true;
      pintar('desconectando');
      doc.body.querySelector('.espera[role="status"]')?.scrollIntoView({ block: 'nearest' });
      invocar('desconectar').catch(() => {
        e.desconectando = false;
        pintar('desc');
      });
    },
  };

  // An input shows what the program confirmed, not what was clicked: once the command has
  // settled, inputs still on screen go back to their drawn state; a snapshot carrying the
  // change has redrawn them already.
  function volverAlDibujo(input: HTMLInputElement) {
    const grupo = input.type === 'radio' ? doc.querySelectorAll<HTMLInputElement>(`input[name="${input.name}"]`) : [input];
    for (const i of grupo) if (i.isConnected) i.checked = i.defaultChecked;
  }

  // The one command whose failure is shown: next to its control, until that setting is saved.
  function guardarAjuste(clave: string, valor: unknown) {
    return invocar('guardar_ajuste', { clave, valor }).then(
      () => {
        if (e.errorAjuste?.clave !== clave) return;
        e.errorAjuste = null;
        pintar();
      },
      (error: unknown) => {
        e.errorAjuste = { clave, texto: error instanceof Error ? error.message : String(error) };
        pintar();
      },
    );
  }

  function alCambiar(ev: Event) {
    const input = ev.target as HTMLInputElement;
    if (!(input instanceof HTMLInputElement)) return;
    const accion = input.dataset.accion;
    let pedido: Promise<unknown> | null = null;
    if (accion === 'inicio') {
      e.inicioMarcado = input.checked;
      pintar();
    } else if (accion === 'calidad') {
      if (input.checked) pedido = guardarAjuste('calidad', input.value);
    } else if (accion === 'sw') {
      const clave = input.dataset.clave ?? '';
      pedido =
        clave === 'inicio'
          ? invocar('iniciar_con_windows', { si: input.checked })
          : guardarAjuste(clave, input.checked);
    }
    pedido?.catch(() => {}).finally(() => volverAlDibujo(input));
  }

  function alHacerClic(ev: MouseEvent) {
    const objetivo = ev.target as Element | null;
    if (!objetivo || !(objetivo instanceof Element)) return;
    if (objetivo.closest('a')) ev.preventDefault();
    const el = objetivo.closest<HTMLElement>('[data-accion]');
    if (!el || el instanceof HTMLInputElement) return;
    acciones[el.dataset.accion ?? '']?.();
  }

  // The controls Tab stops at, in order: of a radio group only the chosen one.
  function paradas(): HTMLElement[] {
    const todos = doc.body.querySelectorAll<HTMLElement>('a[href], button, input, [tabindex]');
    return [...todos].filter((el) => {
      if (el.tabIndex < 0 || (el as HTMLButtonElement).disabled || !el.getClientRects().length) return false;
      if (!(el instanceof HTMLInputElement) || el.type !== 'radio' || el.checked) return true;
      return !doc.body.querySelector(`input[type="radio"][name="${CSS.escape(el.name)}"]:checked`);
    });
  }

  // Tab goes round inside the window: past the last control the engine would hand the focus to
  // the window itself, a stop where nothing is focused and a screen reader says nothing.
  function rodear(ev: KeyboardEvent) {
    const lista = paradas();
    const [primera, ultima] = [lista[0], lista.at(-1)];
    const activo = doc.activeElement;
    const destino = ev.shiftKey ? (activo === primera ? ultima : null) : activo === ultima ? primera : null;
    if (!destino) return;
    ev.preventDefault();
    destino.focus();
  }

  // Escape first closes what is open inside the settings, then hides the window.
  function alPulsarTecla(ev: KeyboardEvent) {
    if (ev.key !== 'Escape') {
      doc.documentElement.dataset.teclado = '';
      if (ev.key === 'Tab' && !ev.altKey && !ev.ctrlKey && !ev.metaKey) rodear(ev);
      return;
    }
    // Taken: a key the page leaves untaken goes back to the window, hidden by then, and the
    // engine would hand on the next key pressed after it shows again instead of the page.
    if (e.vista === 'ajustes' && e.confirmandoDesconexion) acciones['desconectar-no']();
    else if (e.vista === 'ajustes' && e.viendoLicencias) acciones['licencias-no']();
    else if (e.vista !== 'primera') invocarCallado('ocultar_ventana');
    else return;
    ev.preventDefault();
  }

  // Pressing on the bar itself or on the logo moves the window; the pill and the buttons do not.
  function alApretar(ev: MouseEvent) {
    delete doc.documentElement.dataset.teclado;
    if (ev.button !== 0) return;
    const objetivo = ev.target as Element | null;
    if (!(objetivo instanceof Element)) return;
    if (objetivo.classList.contains('tb') || objetivo.classList.contains('logo')) {
      ev.preventDefault();
      puente.arrastrar();
    }
  }

  const raiz = doc.documentElement;
  raiz.addEventListener('click', alHacerClic);
  raiz.addEventListener('change', alCambiar);
  raiz.addEventListener('keydown', alPulsarTecla);
  raiz.addEventListener('mousedown', alApretar);

  puente.escuchar('foto', (carga) => {
    e.foto = carga as Foto;
    if (e.desconectando && e.foto.faltaAlta) {
      e.desconectando = false;
      invocarCallado('ver', { vista: 'primera' });
    }
    pintar();
    void pedirMiniatura();
  });
  puente.escuchar('vista', (carga) => {
    if (String(carga) !== e.vista) e.aviso = null;
    e.vista = String(carga);
    e.confirmandoDesconexion = false;
    e.viendoLicencias = false;
    e.errorAjuste = null;
    pintar();
  });
  // The program says so after a view it opened from the keyboard (a tray key press, a second
  // launch): the ring shows at once on the control that has the focus, or on the first one.
  puente.escuchar('teclado', () => {
    doc.documentElement.dataset.teclado = '';
    const activo = doc.activeElement;
    if (activo && activo !== doc.body && activo.isConnected) return;
    (doc.body.querySelector<HTMLElement>('.pie .prim[data-foco]') ?? doc.body.querySelector<HTMLElement>('[data-foco]'))?.focus();
  });

  return (async () => {
    try {
      e.vista = String(await invocar('vista'));
    } catch {
      // keeps "primera"
    }
    try {
      e.foto = (await invocar('foto')) as Foto;
    } catch {
      // nothing is drawn until a snapshot arrives
    }
    if (e.foto) e.inicioMarcado = e.foto.primeraVez ? true : e.foto.iniciarConWindows;
    pintar();
    await pedirMiniatura();
  })();
}
