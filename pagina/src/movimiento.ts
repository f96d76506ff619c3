// The moving bar, the sweep over the sample clip and the spinner are moved from here, five
// times a second, instead of by endless CSS animations. The program's web view has no
// compositor: each change is a repaint sent to the window as a bitmap, and while any CSS
// animation runs the engine renders at the screen's rate even when its steps change the
// picture a few times a second. A timer touches the page only when something moves.

export const pasoMs = 200;

type Movil = { selector: string; transformar: (paso: number) => string };

// A slide there and back, in `pasos` steps each way, slow at both ends like ease-in-out.
const vaiven = (pasos: number, recorrido: (x: number) => string) => (paso: number) => {
  const i = paso % (2 * pasos);
  const x = (i <= pasos ? i : 2 * pasos - i) / pasos;
  return recorrido(0.5 - Math.cos(Math.PI * x) / 2);
};

const moviles: Movil[] = [
  // A fill 34 % wide, from the left edge to 66 %: 66 / 34 of its own width, 1.6 s each way.
  { selector: '.trazo.mueve .relleno', transformar: vaiven(8, (x) => `translateX(${(x * 19412) / 100}%)`) },
  // A line from 8 % to 92 % of the 176 px frame, 2.4 s each way.
  { selector: '.barrido', transformar: vaiven(12, (x) => `translateX(${(x * 14784) / 100}px)`) },
  { selector: '.giro', transformar: (paso) => `rotate(${(paso % 6) * 60}deg)` },
];

export type Movimiento = { actualizar(): void };

/** Call `actualizar` after each redraw; it also follows reduced motion and the page being hidden. */
export function moverPagina(doc: Document = document, ventana: Window = window): Movimiento {
  const reducir = ventana.matchMedia('(prefers-reduced-motion: reduce)');
  let reloj: ReturnType<typeof setTimeout> | null = null;

  const elementos = () => moviles.map((m) => ({ m, els: [...doc.querySelectorAll<HTMLElement>(m.selector)] }));

  // Steps follow the clock, not the redraws: a redraw does not restart the motion. Each timer
  // is set for just past the next step, so every wake-up changes the picture. Two kinds on one
  // screen (the sweep and a bar) take turns: a repaint of both spots at once costs about as
  // much as two.
  function mover(todos = false) {
    const ahora = ventana.performance.now();
    const paso = Math.floor(ahora / pasoMs);
    const presentes = elementos().filter((x) => x.els.length > 0);
    for (const [i, { m, els }] of presentes.entries())
      if (todos || paso % presentes.length === i) for (const el of els) el.style.transform = m.transformar(paso);
    reloj = setTimeout(mover, (paso + 1) * pasoMs - ahora + 1);
  }

  function actualizar() {
    const hay = elementos().some((x) => x.els.length > 0);
    const quieto = !hay || reducir.matches || doc.hidden;
    if (reloj !== null) clearTimeout(reloj);
    reloj = null;
    if (reducir.matches) for (const { els } of elementos()) for (const el of els) el.style.removeProperty('transform');
    if (!quieto) mover(true);
  }

  reducir.addEventListener('change', actualizar);
  doc.addEventListener('visibilitychange', actualizar);
  return { actualizar };
}
