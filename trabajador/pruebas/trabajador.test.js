// The bundled worker on its own, as the program runs it: lines on its standard input, and what
// it reports in "estado.json" read back as the page would get it.
'use strict';

const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SCRIPT = process.env.LUMBARO_TRABAJADOR_SCRIPT || path.join(__dirname, '..', 'trabajador.ts');

const PLACA_4GB = { indice: 0, nombre: 'Placa de prueba', memoriaMb: 4096, software: false };
const SOLO_SOFTWARE = { indice: 0, nombre: 'llvmpipe', memoriaMb: 2048, software: true };
const MEDIDA = {
    deviceId: 0,
    calidad: 'alta',
    msPorCuadro: { media: 60, alta: 360 },
    placas: [{ deviceId: 0, ms: 60, nombre: 'Placa de prueba' }],
    escalera: {},
    alta: 'ben3-768',
    medido: '2026-12-15T08:00:00Z',
};

const carpetas = [];
const vivos = new Set();
after(() => {
    for (const h of vivos) h.kill('SIGKILL');
    for (const c of carpetas) fs.rmSync(c, { recursive: true, force: true });
});

// A data directory holding the given files (objects are written as JSON).
function datos(archivos = {}) {
    const d = fs.mkdtempSync(path.join(os.tmpdir(), 'trabajador-'));
    carpetas.push(d);
    for (const [nombre, contenido] of Object.entries(archivos)) {
        fs.mkdirSync(path.dirname(path.join(d, nombre)), { recursive: true });
        fs.writeFileSync(
            path.join(d, nombre),
            typeof contenido === 'string' ? contenido : JSON.stringify(contenido),
        );
    }
    return d;
}

function leerEstado(dir) {
    try {
        return JSON.parse(fs.readFileSync(path.join(dir, 'estado.json'), 'utf8'));
    } catch (e) {
        return null;
    }
}

const dormir = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs the worker on `dir`; `primeras` are written to its input at once, as the program does
// right after a launch. `vistos` gathers every status it writes, in order: each write is
// journaled from inside the worker (diario.cjs), so none is missed between two looks.
function lanzar(dir, { ritmo = 20, primeras = [] } = {}) {
    const diario = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'diario-')), 'estados');
    carpetas.push(path.dirname(diario));
    const hijo = childProcess.spawn(
        process.execPath,
        ['--require', path.join(__dirname, 'diario.cjs'), SCRIPT, '--dir', dir, '--sin-navegador'],
        {
            cwd: path.dirname(SCRIPT),
            env: { ...process.env, LUMBARO_TRABAJADOR_RITMO: String(ritmo), LUMBARO_DIARIO_ESTADOS: diario },
            stdio: ['pipe', 'ignore', 'inherit'],
        },
    );
    vivos.add(hijo);
    const salida = new Promise((r) => hijo.on('exit', (codigo) => r(codigo)));
    salida.then(() => vivos.delete(hijo));
    for (const l of primeras) hijo.stdin.write(l + '\n');
    const t = {
        hijo,
        salida,
        vistos: [],
        leidas: 0,
        enviar(linea) {
            hijo.stdin.write(linea + '\n');
        },
        // Takes in the statuses written since the last look; the latest, or null before any.
        mirar() {
            let texto = '';
            try {
                texto = fs.readFileSync(diario, 'utf8');
            } catch (e) {
                return null;
            }
            const lineas = texto.split('\n');
            lineas.pop(); // the line being written, if any, or the empty end
            for (const linea of lineas.slice(t.leidas)) {
                const e = JSON.parse(linea);
                if (e.pid === hijo.pid) t.vistos.push(e);
            }
            t.leidas = lineas.length;
            return t.vistos.length ? t.vistos[t.vistos.length - 1] : null;
        },
        // Polls until `pred` holds for the status; returns that status.
        async esperar(pred, plazo = 15000, que = 'a status') {
            const fin = Date.now() + plazo;
            for (;;) {
                const e = t.mirar();
                if (e && pred(e)) return e;
                if (Date.now() > fin) {
                    const ultimo = JSON.stringify(e);
                    throw new Error(`waited for ${que}; last status: ${ultimo && ultimo.slice(0, 400)}`);
                }
                await dormir(3);
            }
        },
        // Lets `ms` go by; `vistos` then holds every status written meanwhile.
        async observar(ms) {
            await dormir(ms);
            t.mirar();
        },
        async parar() {
            if (hijo.exitCode === null) t.enviar('parar');
            return salida;
        },
    };
    return t;
}

const palabras = (vistos) => vistos.map((e) => e.estado);
const fila = (e, modelo) => e.medicion.escalera.find((f) => f.modelo === modelo);

test('a model the adapter is too slow for is a decided row, not a failed download', async () => {
    const dir = datos({ 'placas.json': [SOLO_SOFTWARE] });
    const t = lanzar(dir);
    const hecho = await t.esperar(
        (e) => e.estado === 'midiendo' && e.medicion.fase === 'caras',
        20000,
        'the end of the ladder',
    );
    const lenta = fila(hecho, 'ben3-768');
    assert.equal('paso' in lenta, false, JSON.stringify(lenta));
    assert.equal(lenta.pasa, false);
    assert.equal(lenta.motivo, 'placa_lenta');
    assert.equal(lenta.usa, false);
    for (const e of t.vistos.filter((e) => e.medicion && e.medicion.escalera.length)) {
        assert.notEqual(fila(e, 'ben3-768').paso, 'sin_bajar');
    }
    await t.parar();
});

test('one row of the ladder is the model in use for the quality in use', async () => {
    const casos = [
        { placa: PLACA_4GB, config: null, enUso: 'ben3-768' },
        { placa: PLACA_4GB, config: { calidad: 'media' }, enUso: 'modnet' },
        { placa: SOLO_SOFTWARE, config: null, enUso: 'modnet' },
    ];
    for (const c of casos) {
        const archivos = { 'placas.json': [c.placa] };
        if (c.config) archivos['config.json'] = c.config;
        const t = lanzar(datos(archivos));
        const hecho = await t.esperar(
            (e) => e.estado === 'midiendo' && e.medicion.fase === 'caras',
            20000,
            'the end of the ladder',
        );
        const usadas = hecho.medicion.escalera.filter((f) => f.usa).map((f) => f.modelo);
        assert.deepEqual(usadas, [c.enUso], JSON.stringify(c));
        for (const e of t.vistos.filter((e) => e.medicion && e.medicion.escalera.length)) {
            assert.ok(e.medicion.escalera.filter((f) => f.usa).length <= 1, JSON.stringify(e.medicion));
        }
        await t.parar();
    }
});

test('the adapter being measured is an integer from the download on, or absent without one', async () => {
    const casos = [
        { placas: [{ ...PLACA_4GB, indice: 3 }, { ...PLACA_4GB, indice: 5, memoriaMb: 8192 }], primera: 3 },
        { placas: [], primera: undefined },
    ];
    for (const c of casos) {
        const t = lanzar(datos({ 'placas.json': c.placas }));
        await t.esperar(
            (e) => e.estado === 'sin_gpu' || (e.medicion && e.medicion.fase === 'escalera'),
            20000,
            'the ladder or no adapter',
        );
        const medidas = t.vistos.filter((e) => e.medicion);
        assert.ok(medidas.some((e) => e.medicion.fase === 'bajando'));
        for (const e of medidas) {
            if (c.primera === undefined) assert.equal('deviceId' in e.medicion, false);
            else assert.ok(Number.isInteger(e.medicion.deviceId), JSON.stringify(e.medicion));
        }
        for (const e of medidas.filter((e) => e.medicion.fase === 'bajando')) {
            assert.equal(e.medicion.deviceId, c.primera);
        }
        await t.parar();
    }
});

test('a pause holds the measurement and shows it, then the measurement goes on', async () => {
    const t = lanzar(datos({ 'placas.json': [PLACA_4GB] }));
    await t.esperar((e) => e.estado === 'midiendo' && e.medicion.fase === 'placas');
    t.enviar('pausar');
    const pausa = await t.esperar((e) => e.estado === 'en_pausa', 3000, 'the pause');
    assert.equal(pausa.pausa, 'usuario');
    assert.equal(pausa.medicion.fase, 'placas', 'the measurement in progress stays in the report');
    const desde = t.vistos.length;
    await t.observar(1500); // 30 s of the worker's time
    assert.deepEqual(palabras(t.vistos.slice(desde)).filter((p) => p !== 'en_pausa'), []);
    assert.deepEqual(t.mirar().medicion, pausa.medicion, 'nothing moved while paused');
    t.enviar('reanudar');
    await t.esperar((e) => e.estado === 'midiendo', 3000, 'the measurement again');
    await t.parar();
});

test('a launch while paused reports the pause first, and no GPU work until resumed', async () => {
    const casos = [
        { nombre: 'to measure', archivos: { 'placas.json': [PLACA_4GB] }, ritmo: 20, despues: 'midiendo' },
        {
            nombre: 'to work',
            archivos: { 'placas.json': [PLACA_4GB], 'adaptador.json': MEDIDA, 'token.dat': 'simulado' },
            ritmo: 1,
            despues: 'listo',
        },
    ];
    for (const c of casos) {
        const t = lanzar(datos(c.archivos), { ritmo: c.ritmo, primeras: ['pausar'] });
        await t.esperar(() => true, 5000, 'the first status');
        await t.observar(1500);
        assert.deepEqual([...new Set(palabras(t.vistos))], ['en_pausa'], c.nombre);
        t.enviar('reanudar');
        await t.esperar((e) => e.estado === c.despues, 5000, c.despues);
        await t.parar();
    }
});

test('a pause asked for while waiting for the link holds the work that follows it', async () => {
    const dir = datos({ 'placas.json': [PLACA_4GB], 'adaptador.json': MEDIDA });
    const t = lanzar(dir, { ritmo: 1 });
    await t.esperar((e) => e.estado === 'esperando_alta');
    t.enviar('pausar');
    await t.observar(300);
    assert.equal(t.mirar().estado, 'esperando_alta', 'the address stays shown: linking is no GPU work');
    const desde = t.vistos.length;
    fs.writeFileSync(path.join(dir, 'token.dat'), 'simulado');
    await t.esperar((e) => e.estado !== 'esperando_alta', 5000, 'the end of the wait');
    await t.observar(1000);
    assert.deepEqual([...new Set(palabras(t.vistos.slice(desde)))], ['en_pausa']);
    await t.parar();
});

test('the registration address stays the same across relaunches until the link is made', async () => {
    const dir = datos({ 'placas.json': [PLACA_4GB], 'adaptador.json': MEDIDA });
    const direccion = async () => {
        const t = lanzar(dir);
        const e = await t.esperar((e) => e.estado === 'esperando_alta');
        return { t, url: e.url };
    };
    const primera = await direccion();
    assert.equal(await primera.t.parar(), 0);
    const segunda = await direccion();
    assert.equal(segunda.url, primera.url);
    const pagina = await fetch(segunda.url);
    assert.equal(pagina.status, 200);

    const confirmada = await fetch(segunda.url + '/confirmar', { method: 'POST' });
    assert.equal(confirmada.status, 200);
    await segunda.t.esperar((e) => e.estado === 'listo' || e.estado === 'trabajando');
    await segunda.t.parar();

    // Once linked, a later registration is a new one.
    fs.rmSync(path.join(dir, 'token.dat'));
    const tercera = await direccion();
    assert.notEqual(tercera.url, primera.url);
    await tercera.t.parar();
});

test('a start clears the thumbnails earlier runs left, and nothing else', async () => {
    const dir = datos({
        'trabajo/miniatura-7.jpg': 'x',
        'trabajo/miniatura-12.jpg': 'x',
        'trabajo/miniatura-7.png': 'x',
        'trabajo/otro.jpg': 'x',
        'placas.json': [PLACA_4GB],
    });
    const t = lanzar(dir);
    await t.esperar(() => true);
    assert.deepEqual(fs.readdirSync(path.join(dir, 'trabajo')).sort(), ['miniatura-7.png', 'otro.jpg']);
    await t.parar();
});
