// Exercises the bridge from the page side and reports each check through the "informe" command.
const puente = window.lumbaroPuente;
const informar = (nombre, ok, detalle = null) =>
  puente.invocar('informe', { nombre, ok, detalle }).catch(() => {});
const esperar = (pred, ms = 3000) => new Promise((listo) => {
  const fin = Date.now() + ms;
  const mirar = () => (pred() || Date.now() > fin ? listo(pred()) : setTimeout(mirar, 10));
  mirar();
});
const rechazo = async (promesa) => {
  try { await promesa; return null; } catch (e) { return e; }
};

const violaciones = [];
document.addEventListener('securitypolicyviolation', (e) => violaciones.push(e.effectiveDirective));

puente.escuchar('vista', (v) => informar('vista', true, v));

async function probar() {
  const r = await puente.invocar('eco', { a: 1, b: 'ñ "comillas" </script>' });
  informar('ida_y_vuelta', r.a === 1 && r.b === 'ñ "comillas" </script>', r);

  for (const [nombre, comando, args] of [
    ['desconocido', 'no_existe', {}],
    ['tipo_incorrecto', 'tipado', { texto: 'x', si: 'no', valor: null }],
    ['falta', 'tipado', { si: true, valor: 1 }],
    ['fallo_del_cuerpo', 'fallar', {}],
  ]) {
    const e = await rechazo(puente.invocar(comando, args));
    informar(nombre, e instanceof Error, e ? e.message : null);
  }
  const opcional = await rechazo(puente.invocar('tipado', { texto: 'x', si: true, ruta: null, valor: null }));
  informar('opcional_nulo', opcional === null, opcional ? opcional.message : null);

  const primero = [], segundo = [];
  puente.escuchar('foto', (f) => primero.push(f.n));
  const dejar = puente.escuchar('foto', (f) => segundo.push(f.n));
  await puente.invocar('emitir', { evento: 'foto', carga: { n: 7, texto: "a'b\"c\\" } });
  await esperar(() => primero.length && segundo.length);
  dejar();
  await puente.invocar('emitir', { evento: 'foto', carga: { n: 8 } });
  await esperar(() => primero.length >= 2);
  informar('evento_dos_oyentes', true, { primero, segundo });

  // The content policy: nothing from the network.
  const img = document.createElement('img');
  img.src = 'https://example.com/x.png';
  document.body.append(img);
  const guion = document.createElement('script');
  guion.src = 'https://example.com/x.js';
  document.head.append(guion);
  fetch('https://example.com/').catch(() => {});
  await esperar(() => ['img-src', 'script-src', 'connect-src'].every((d) => violaciones.some((v) => v.startsWith(d))));
  informar('politica', true, violaciones);

  informar('listo', true);
  // A link never takes the window elsewhere. Its target needs no network, so a followed link
  // would replace this page at once, which says so on its way out.
  window.addEventListener('pagehide', () => informar('sigue_aqui', false, 'se fue'));
  const enlace = document.createElement('a');
  enlace.href = 'about:blank';
  document.body.append(enlace);
  enlace.click();
  setTimeout(() => informar('sigue_aqui', location.href.startsWith('lumbaro://app/'), location.href), 2000);
}

// The program says whether this page draws at all; one that does not keeps its body empty. A
// host without the command (the benchmark's floor) gets the drawn page.
async function empezar() {
  if (!(await puente.invocar('dibujar', {}).then((r) => r !== false, () => true))) {
    informar('sin_dibujo', true);
    return;
  }
  const parrafo = document.createElement('p');
  parrafo.textContent = 'prueba del puente';
  document.body.append(parrafo);
  await probar();
}

empezar().catch((e) => informar('error', false, String(e)));
