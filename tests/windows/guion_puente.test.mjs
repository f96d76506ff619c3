// The Windows page's bridge script (src/plataforma/windows/guion_puente.inc, with the listeners
// it shares with Linux) run in Node against a stand-in of the web view's message channel and of
// the document: what the page gets, what it sends, and when it says it has drawn.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const src = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');

// The script as the C++ compiler puts it together: the raw string literals in order, with the
// included files in their place.
function guion(ruta) {
  let texto = '';
  const fuente = readFileSync(join(src, ruta), 'utf8');
  const partes = /R"JS\(([\s\S]*?)\)JS"|#include "([^"]+)"/g;
  for (const m of fuente.matchAll(partes)) texto += m[1] ?? guion(m[2]);
  return texto;
}

function pagina({ origen = 'https://lumbaro.localhost', marco = false } = {}) {
  const enviados = [];
  const oyentesCanal = [];
  const observadores = [];
  const lanzados = [];
  let fuentesListas;
  const body = { childElementCount: 0, getBoundingClientRect() {} };
  const window = {
    chrome: {
      webview: {
        addEventListener: (tipo, f) => tipo === 'message' && oyentesCanal.push(f),
        postMessage: (m) => enviados.push(structuredClone(m)),
      },
    },
  };
  window.top = marco ? {} : window;
  const contexto = vm.createContext({
    window,
    location: { origin: origen },
    document: {
      body,
      images: [],
      fonts: { ready: new Promise((r) => { fuentesListas = r; }) },
    },
    MutationObserver: class {
      constructor(f) { this.f = f; observadores.push(this); }
      observe() {}
      disconnect() { this.f = null; }
    },
    // A listener's error is thrown again apart, not swallowed.
    setTimeout: (f) => { try { f(); } catch (e) { lanzados.push(e.message); } },
  });
  vm.runInContext(guion('plataforma/windows/guion_puente.inc'), contexto);
  return {
    window,
    enviados,
    lanzados,
    recibir: (data) => oyentesCanal.forEach((f) => f({ data })),
    dibujar() {
      body.childElementCount = 1;
      observadores.forEach((o) => o.f && o.f());
    },
    cargarFuentes: () => fuentesListas(),
  };
}

const tanda = () => new Promise((r) => setImmediate(r));

test('solo la página propia, y no un marco, recibe el puente', () => {
  assert.ok(pagina().window.lumbaroPuente);
  assert.equal(pagina({ origen: 'https://otro.example' }).window.lumbaroPuente, undefined);
  assert.equal(pagina({ marco: true }).window.lumbaroPuente, undefined);
});

test('cada llamada lleva su número y espera la respuesta con él', async () => {
  const p = pagina();
  const puente = p.window.lumbaroPuente;
  const primera = puente.invocar('ver', { vista: 'ajustes' });
  const segunda = puente.invocar('foto');
  assert.deepEqual(p.enviados, [
    { tipo: 'invocar', id: 1, comando: 'ver', argumentos: '{"vista":"ajustes"}' },
    { tipo: 'invocar', id: 2, comando: 'foto', argumentos: '{}' },
  ]);
  p.recibir({ tipo: 'respuesta', id: 7, ok: true, valor: 'ajena' });
  p.recibir({ tipo: 'respuesta', id: 2, ok: false, error: 'clave desconocida' });
  p.recibir({ tipo: 'respuesta', id: 1, ok: true, valor: { a: 1 } });
  assert.deepEqual(await primera, { a: 1 });
  await assert.rejects(segunda, { message: 'clave desconocida' });
  puente.arrastrar();
  assert.deepEqual(p.enviados.at(-1), { tipo: 'arrastrar' });
});

test('los eventos llegan a cada oyente hasta que se da de baja', () => {
  const p = pagina();
  const vistos = [];
  const baja = p.window.lumbaroPuente.escuchar('foto', (v) => vistos.push(['a', v]));
  p.window.lumbaroPuente.escuchar('foto', () => { throw new Error('roto'); });
  p.window.lumbaroPuente.escuchar('foto', (v) => vistos.push(['b', v]));
  p.recibir({ tipo: 'evento', evento: 'foto', carga: '{"vivo":true}' });
  p.recibir({ tipo: 'evento', evento: 'foto', carga: '{no es JSON' });
  p.recibir({ tipo: 'evento', evento: 'vista', carga: '"ajustes"' });
  p.recibir({ tipo: 'evento', evento: 'foto', carga: { vivo: false } });
  baja();
  p.recibir({ tipo: 'evento', evento: 'foto', carga: '1' });
  assert.deepEqual(JSON.parse(JSON.stringify(vistos)),
    [['a', { vivo: true }], ['b', { vivo: true }], ['b', 1]]);
  assert.deepEqual(p.lanzados, ['roto', 'roto']);
});

test('avisa que se dibujó cuando el cuerpo tiene contenido y las fuentes cargaron', async () => {
  const p = pagina();
  const dibujadas = () => p.enviados.filter((m) => m.tipo === 'dibujada').length;
  await tanda();
  assert.equal(dibujadas(), 0);
  p.dibujar();
  await tanda();
  assert.equal(dibujadas(), 0, 'before its fonts');
  p.cargarFuentes();
  await tanda();
  assert.equal(dibujadas(), 1);
  p.dibujar();
  await tanda();
  assert.equal(dibujadas(), 1, 'once');
});
