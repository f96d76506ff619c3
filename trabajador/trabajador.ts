// The bundled worker: a stand-in for the real one that simulates the service and the GPU, so
// that Lumbaro can be run and shown end to end on a machine with no service. It honours the
// whole contract with the program (command line, input lines, exit code 3, "estado.json") and
// goes through every status the program knows: measuring, waiting for registration through a
// small page of its own, working on made-up clips, pausing.
//
// Plain JavaScript syntax on purpose: Node runs a .ts file as CommonJS, unchanged, and the
// file stays valid TypeScript. Node's standard library only.
//
// Environment:
//   LUMBARO_TRABAJADOR_RITMO  speed factor (default 1; 20 runs the whole flow in seconds)
//   LUMBARO_TRABAJADOR_FALLA  "sin_conexion" or "error": once linked, report that for a while
//                             before working, as the real worker does while it retries

'use strict';

const fs = require('fs');
const path = require('path');
const http = require('http');
const cripto = require('crypto');
const os = require('os');
const readline = require('readline');
const childProcess = require('child_process');

// --- command line and environment ---------------------------------------------------------

function leerArgumentos(argv) {
    const r = { dir: '', bin: '', sinNavegador: false };
    for (let i = 0; i < argv.length; i++) {
        if (argv[i] === '--dir') r.dir = argv[++i] || '';
        else if (argv[i] === '--bin') r.bin = argv[++i] || '';
        else if (argv[i] === '--sin-navegador') r.sinNavegador = true;
    }
    return r;
}

const args = leerArgumentos(process.argv.slice(2));
if (!args.dir) {
    process.stderr.write('uso: trabajador.ts --dir <datos> [--bin <bin>] [--sin-navegador]\n');
    process.exit(2);
}
const dir = args.dir;
const ritmoLeido = Number(process.env.LUMBARO_TRABAJADOR_RITMO);
const ritmo = Number.isFinite(ritmoLeido) && ritmoLeido > 0 ? ritmoLeido : 1;
const falla = process.env.LUMBARO_TRABAJADOR_FALLA || '';

const MODELO_RAPIDO = 'modnet';
const MODELOS_ALTA = ['ben3-768', 'ben2-base'];
// How long a start waits for the program's first input line, in real time.
const ESPERA_PRIMERA_LINEA_MS = 250;

// --- files --------------------------------------------------------------------------------

function leerJson(nombre) {
    try {
        return JSON.parse(fs.readFileSync(path.join(dir, nombre), 'utf8'));
    } catch (e) {
        return null;
    }
}

// Through a sibling and a rename, so the program never reads a half-written file.
function escribirAtomico(nombre, texto) {
    const destino = path.join(dir, nombre);
    const temporal = destino.replace(/(\.[^./]*)?$/, '.tmp-trabajador');
    fs.writeFileSync(temporal, texto, { mode: 0o600 });
    fs.renameSync(temporal, destino);
}

function leerToken() {
    try {
        return fs.readFileSync(path.join(dir, 'token.dat'), 'utf8').trim();
    } catch (e) {
        return null;
    }
}

function ajustes() {
    const c = leerJson('config.json');
    return c !== null && typeof c === 'object' && !Array.isArray(c) ? c : {};
}

// --- status -------------------------------------------------------------------------------

let ultimoEstado = { estado: 'arrancando', pc: undefined };

function informar(estado) {
    ultimoEstado = estado;
    const registro = Object.assign({ pid: process.pid }, estado);
    try {
        escribirAtomico('estado.json', JSON.stringify(registro, null, 2));
    } catch (e) {
        // The data directory went away: nothing to report to.
    }
}

// --- input lines --------------------------------------------------------------------------

const control = { pausaPedida: false, sistema: null };
let despertar = () => {};

function terminar(codigo) {
    informar({ estado: 'detenido', tip: ['Lumbaro: detenido', ''] });
    process.exit(codigo);
}

const entrada = readline.createInterface({ input: process.stdin, terminal: false });
entrada.on('line', (linea) => {
    linea = linea.replace(/\r$/, '');
    if (linea === 'parar') terminar(0);
    else if (linea === 'pausar') control.pausaPedida = true;
    else if (linea === 'reanudar') control.pausaPedida = false;
    else if (linea.startsWith('sistema ')) {
        try {
            const s = JSON.parse(linea.slice('sistema '.length));
            if (s !== null && typeof s === 'object') control.sistema = s;
        } catch (e) {
            // A line we cannot read changes nothing.
        }
    }
    despertar();
});
entrada.on('close', () => terminar(0));
// A service manager's stop (SIGTERM to every process of the program at once) is a "parar".
process.on('SIGTERM', () => terminar(0));

// Simulated time: `ms` at speed 1, shorter with a higher LUMBARO_TRABAJADOR_RITMO. An input
// line ends the wait early, so a pause shows at once.
function esperar(ms) {
    return new Promise((listo) => {
        const t = setTimeout(fin, ms / ritmo);
        function fin() {
            clearTimeout(t);
            despertar = () => {};
            listo(undefined);
        }
        despertar = fin;
    });
}

// Why the work should stand still now, or null.
function motivoPausa() {
    if (control.pausaPedida) return 'usuario';
    const s = control.sistema;
    if (!s) return null;
    const c = ajustes();
    const conCargador = s.cargador === true || s.bateria === false;
    if (c.soloConCargador !== false && !conCargador) return 'sin_cargador';
    if (c.pararConPantallaCompleta !== false && s.pantallaCompleta === true) {
        return 'pantalla_completa';
    }
    return null;
}

const TEXTO_PAUSA = {
    usuario: 'Pausado hasta que lo reanudes',
    sin_cargador: 'Esperando el cargador',
    pantalla_completa: 'Hay algo a pantalla completa',
};

// Holds the GPU work while a pause applies, reporting it; then reports `siguiente`, by default
// the status it had before. The measurement in progress stays in the report.
async function respetarPausa(siguiente) {
    let motivo = motivoPausa();
    if (!motivo) return;
    const despues = siguiente || ultimoEstado;
    while (motivo) {
        informar({
            estado: 'en_pausa',
            pausa: motivo,
            pc: despues.pc,
            medicion: despues.medicion,
            tip: ['Lumbaro: en pausa', TEXTO_PAUSA[motivo]],
        });
        await esperar(1000);
        motivo = motivoPausa();
    }
    informar(despues);
}

// One step of GPU work: its time, then the pause if one applies.
async function paso(ms, siguiente) {
    await esperar(ms);
    await respetarPausa(siguiente);
}

// --- measuring ----------------------------------------------------------------------------

// The adapters to try: those of "placas.json" that are not software, or the software ones
// when there is nothing else.
function placasParaMedir() {
    const lista = leerJson('placas.json');
    const placas = Array.isArray(lista)
        ? lista.filter((p) => p && Number.isInteger(p.indice))
        : [];
    const reales = placas.filter((p) => !p.software);
    return reales.length > 0 ? reales : placas;
}

// Made-up but steady figures: more memory, faster; a software rasteriser is slow.
function msDePlaca(p) {
    if (p.software) return 240;
    const gb = Math.max(1, (Number(p.memoriaMb) || 2048) / 1024);
    return Math.round(Math.max(18, 120 / Math.sqrt(gb)));
}

const FACTOR_MODELO = { 'ben3-768': 6, 'ben2-base': 3, modnet: 1 };
const MB_MODELO = { 'ben3-768': 180, 'ben2-base': 95, modnet: 0 };
const MS_MAXIMO = 400; // slower than this per frame does not keep up

async function medir() {
    const tip = ['Lumbaro: midiendo', 'Probando la placa'];
    const candidatas = placasParaMedir();
    // While downloading, the adapter it downloads for is the first one it will measure.
    const medicion = { fase: 'bajando', bajado: 0, escalera: [], placas: [] };
    if (candidatas.length > 0) medicion.deviceId = candidatas[0].indice;
    const registro = () => ({ estado: 'midiendo', medicion, tip });
    const aviso = () => informar(registro());
    // Moves `objeto.bajado` from 0 to 1 in `pasos` steps, reporting each.
    const avanzar = async (objeto, pasos) => {
        for (let i = 0; i <= pasos; i++) {
            objeto.bajado = i / pasos;
            aviso();
            await paso(200, registro());
        }
    };

    await respetarPausa(registro());
    await avanzar(medicion, 10);

    medicion.fase = 'placas';
    medicion.placas = candidatas.map((p) => ({ deviceId: p.indice, listo: false, ms: null }));
    for (const [n, p] of candidatas.entries()) {
        medicion.deviceId = p.indice;
        await avanzar(medicion, 10);
        medicion.placas[n] = { deviceId: p.indice, listo: true, ms: msDePlaca(p) };
        aviso();
    }

    if (candidatas.length === 0) {
        const pc = {
            deviceId: null,
            calidad: 'media',
            msPorCuadro: { media: null, alta: null },
            placas: [],
            escalera: {},
            alta: 'ninguno',
            medido: new Date().toISOString(),
        };
        escribirAtomico('adaptador.json', JSON.stringify(pc, null, 2));
        return pc;
    }

    const elegida = candidatas.reduce((a, b) => (msDePlaca(b) < msDePlaca(a) ? b : a));
    const base = msDePlaca(elegida);
    medicion.deviceId = elegida.indice;
    medicion.fase = 'escalera';
    medicion.escalera = MODELOS_ALTA.concat([MODELO_RAPIDO]).map((modelo) => ({
        modelo,
        mb: MB_MODELO[modelo],
        segundosClip: null,
        paso: 'esperando',
        bajado: 0,
        ms: null,
        pasa: false,
        usa: false,
        motivo: '',
    }));
    const escalera = {};
    let alta = 'ninguno';
    for (const fila of medicion.escalera) {
        const ms = base * FACTOR_MODELO[fila.modelo];
        // Far too slow for this adapter: decided without downloading or trying it.
        if (ms > MS_MAXIMO * 2) {
            delete fila.paso;
            Object.assign(fila, { pasa: false, usa: false, motivo: 'placa_lenta' });
            escalera[fila.modelo] = { ms, pasa: false, motivo: 'placa_lenta' };
            aviso();
            await paso(200, registro());
            continue;
        }
        if (fila.mb > 0) {
            fila.paso = 'bajando';
            await avanzar(fila, 5);
        }
        fila.paso = 'midiendo';
        await avanzar(fila, 5);
        const pasa = ms <= MS_MAXIMO;
        if (pasa && fila.modelo !== MODELO_RAPIDO && alta === 'ninguno') alta = fila.modelo;
        // The one model in use for the quality in use: the chosen Alta model, or the fast one
        // when "media" is asked for or no Alta model works here.
        const enUso = ajustes().calidad === 'media' || alta === 'ninguno' ? MODELO_RAPIDO : alta;
        const usa = pasa && fila.modelo === enUso;
        Object.assign(fila, {
            paso: 'listo',
            ms,
            segundosClip: (ms * 100) / 1000,
            pasa,
            usa,
            motivo: pasa ? '' : 'lento',
        });
        escalera[fila.modelo] = { ms, pasa, motivo: fila.motivo };
        aviso();
    }

    medicion.fase = 'caras';
    await avanzar(medicion, 10);
    medicion.fase = 'calidad';
    await avanzar(medicion, 10);

    const pc = {
        deviceId: elegida.indice,
        calidad: 'alta',
        msPorCuadro: { media: base, alta: alta === 'ninguno' ? null : escalera[alta].ms },
        placas: candidatas.map((p) => ({
            deviceId: p.indice,
            ms: msDePlaca(p),
            nombre: String(p.nombre || 'Placa ' + p.indice),
        })),
        escalera,
        alta,
        medido: new Date().toISOString(),
    };
    escribirAtomico('adaptador.json', JSON.stringify(pc, null, 2));
    return pc;
}

// The measured result as reported: the quality follows "config.json".
function resultado(pc) {
    const quiereMedia = ajustes().calidad === 'media';
    const calidad = quiereMedia || pc.alta === 'ninguno' || pc.deviceId === null ? 'media' : 'alta';
    return Object.assign({}, pc, { calidad });
}

// --- registration -------------------------------------------------------------------------

function escaparHtml(t) {
    return String(t).replace(/[&<>"']/g, (c) => '&#' + c.charCodeAt(0) + ';');
}

function paginaAlta(secreto, nombre) {
    return `<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>Conectar esta PC (simulado)</title>
<style>body{font:16px system-ui,sans-serif;background:#151517;color:#eee;max-width:34em;
margin:4em auto;padding:0 1em}button{font:inherit;background:#ff4f9a;color:#151517;border:0;
border-radius:8px;padding:.7em 1.4em;cursor:pointer}p.nota{color:#aaa;font-size:14px}</style>
</head><body>
<h1>Conectar «${escaparHtml(nombre)}»</h1>
<p class="nota">Esta página simula el servicio de Lumbaro: la sirve el trabajador de prueba
que viene con el programa, en esta misma computadora. Confirmar no conecta nada de verdad;
solo deja a este trabajador como conectado para que se vea el resto del recorrido.</p>
<form method="post" action="/alta/${secreto}/confirmar">
<button type="submit">Confirmar esta PC</button>
</form>
</body></html>
`;
}

function paginaHecha() {
    return `<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>PC conectada (simulado)</title></head>
<body style="font:16px system-ui,sans-serif;background:#151517;color:#eee;max-width:34em;
margin:4em auto;padding:0 1em"><h1>Listo</h1>
<p>Esta PC quedó conectada al servicio simulado. Ya puedes cerrar esta página.</p>
</body></html>
`;
}

function confirmarAlta() {
    if (leerToken()) return;
    escribirAtomico('token.dat', 'simulado-' + cripto.randomBytes(24).toString('hex'));
    escribirAtomico(
        'dispositivo.json',
        JSON.stringify(
            { id: cripto.randomUUID(), nombre: os.hostname(), simulado: true },
            null,
            2,
        ),
    );
}

// The registration address outlives the worker until the link is made: the program opens each
// address once, so a relaunched worker serving a new one would open another browser tab.
const ARCHIVO_ALTA = 'alta.json';

function direccionGuardada() {
    const a = leerJson(ARCHIVO_ALTA);
    if (a === null || typeof a !== 'object') return null;
    if (!Number.isInteger(a.puerto) || a.puerto < 1024 || a.puerto > 65535) return null;
    if (typeof a.secreto !== 'string' || !/^[0-9a-f]{32}$/.test(a.secreto)) return null;
    return a;
}

function escuchar(servidor, puerto) {
    return new Promise((listo, fallo) => {
        servidor.once('error', fallo);
        servidor.listen(puerto, '127.0.0.1', () => {
            servidor.removeListener('error', fallo);
            listo(undefined);
        });
    });
}

// Serves the registration page on 127.0.0.1 under an unguessable path, so that no other page
// or user can confirm by accident, until "token.dat" exists.
async function esperarAlta(pc) {
    const guardada = direccionGuardada();
    let secreto = guardada ? guardada.secreto : cripto.randomBytes(16).toString('hex');
    let raiz = '/alta/' + secreto;
    let anfitrion = '';
    const servidor = http.createServer((pedido, respuesta) => {
        const responder = (codigo, cuerpo) => {
            respuesta.writeHead(codigo, {
                'Content-Type': 'text/html; charset=utf-8',
                'Cache-Control': 'no-store',
                'Referrer-Policy': 'no-referrer',
            });
            respuesta.end(cuerpo);
        };
        // A page of another site reaching us through a name of its own is refused.
        if (pedido.headers.host !== anfitrion) return responder(421, '');
        if (pedido.method === 'GET' && pedido.url === raiz) {
            return responder(200, paginaAlta(secreto, os.hostname()));
        }
        if (pedido.method === 'POST' && pedido.url === raiz + '/confirmar') {
            pedido.resume();
            confirmarAlta();
            despertar();
            return responder(200, paginaHecha());
        }
        responder(404, '');
    });
    try {
        await escuchar(servidor, guardada ? guardada.puerto : 0);
    } catch (e) {
        if (!guardada) throw e;
        // The port was taken meanwhile: a new address after all.
        secreto = cripto.randomBytes(16).toString('hex');
        raiz = '/alta/' + secreto;
        await escuchar(servidor, 0);
    }
    const puerto = servidor.address().port;
    if (!guardada || guardada.puerto !== puerto || guardada.secreto !== secreto) {
        escribirAtomico(ARCHIVO_ALTA, JSON.stringify({ puerto, secreto }, null, 2));
    }
    anfitrion = '127.0.0.1:' + puerto;
    const url = 'http://' + anfitrion + raiz;

    informar({
        estado: 'esperando_alta',
        url,
        pc,
        tip: ['Lumbaro: falta conectar', 'Confirma esta PC en la página'],
    });
    if (!args.sinNavegador) {
        try {
            const hijo = childProcess.spawn('xdg-open', [url], {
                detached: true,
                stdio: 'ignore',
            });
            hijo.on('error', () => {});
            hijo.unref();
        } catch (e) {
            // No browser to open: the address stays in the status file.
        }
    }
    while (!leerToken()) await esperar(500);
    servidor.close();
    servidor.closeAllConnections();
    fs.rmSync(path.join(dir, ARCHIVO_ALTA), { force: true });
}

// --- work ---------------------------------------------------------------------------------

const VIDEOS = [
    { titulo: 'Receta de empanadas en 60 segundos', proyecto: 'Cocina de domingo' },
    { titulo: 'Tres errores al entrenar para 10 km', proyecto: 'Corre conmigo' },
    { titulo: 'Probamos el café más caro del barrio', proyecto: 'Calle y taza' },
];
const CLIPS_POR_VIDEO = 6;
const CUADROS = 100;

function miniaturasPropias() {
    const carpeta = path.join(__dirname, 'miniaturas');
    try {
        return fs
            .readdirSync(carpeta)
            .filter((n) => n.endsWith('.jpg'))
            .sort()
            .map((n) => path.join(carpeta, n));
    } catch (e) {
        return [];
    }
}

const MINIATURA_PROPIA = /^miniatura-\d+\.jpg$/;

// A run that ended leaves its last thumbnail behind; the next one clears them all.
function limpiarMiniaturasViejas() {
    let nombres = [];
    try {
        nombres = fs.readdirSync(path.join(dir, 'trabajo'));
    } catch (e) {
        return;
    }
    for (const n of nombres) {
        if (MINIATURA_PROPIA.test(n)) fs.rmSync(path.join(dir, 'trabajo', n), { force: true });
    }
}

// Copies one of our own pictures into "trabajo/" under a fresh name, so the page fetches it
// again; the previous one is removed.
let miniaturaAnterior = null;
function ponerMiniatura(n) {
    const propias = miniaturasPropias();
    if (propias.length === 0) return null;
    const carpeta = path.join(dir, 'trabajo');
    fs.mkdirSync(carpeta, { recursive: true });
    const destino = path.join(carpeta, 'miniatura-' + n + '.jpg');
    fs.copyFileSync(propias[n % propias.length], destino);
    if (miniaturaAnterior && miniaturaAnterior !== destino) {
        fs.rmSync(miniaturaAnterior, { force: true });
    }
    miniaturaAnterior = destino;
    return destino;
}

function revisarToken() {
    if (leerToken() === 'revocado') process.exit(3);
}

async function trabajar(pcMedida) {
    let numero = 0;
    for (let v = 0; ; v = (v + 1) % VIDEOS.length) {
        const listo = {
            estado: 'listo',
            pc: resultado(pcMedida),
            tip: ['Lumbaro: listo', 'Esperando clips'],
        };
        // Paused before the work starts (at launch, or while waiting for the link): the
        // pause is the first thing reported.
        await respetarPausa(listo);
        informar(listo);
        for (let i = 0; i < 5; i++) {
            await esperar(400);
            await respetarPausa();
            revisarToken();
        }

        for (let clip = 1; clip <= CLIPS_POR_VIDEO; clip++) {
            numero++;
            const pc = resultado(pcMedida);
            const alta = pc.calidad === 'alta';
            const modelo = alta ? pc.alta : MODELO_RAPIDO;
            const ms = alta ? pc.msPorCuadro.alta : pc.msPorCuadro.media;
            const video = Object.assign({ clip, clips: CLIPS_POR_VIDEO }, VIDEOS[v]);
            const miniatura = ponerMiniatura(numero);
            const trabajo = {
                fase: 'bajando',
                video,
                msPorCuadro: ms,
                faltaS: null,
                cuadro: 0,
                cuadros: CUADROS,
                modelo,
                miniatura,
            };
            const tip = (avance) => [
                'Lumbaro: trabajando',
                `Clip ${clip} de ${CLIPS_POR_VIDEO} · ${Math.round(avance * 100)} %`,
            ];
            const aviso = (avance) =>
                informar({ estado: 'trabajando', pc, trabajo, avance, tip: tip(avance) });

            // The clip's progress across its phases: fetching and preparing take the first
            // tenth, cutting most of the rest, saving the end.
            for (const { fase, desde } of [
                { fase: 'bajando', desde: 0 },
                { fase: 'preparando', desde: 0.05 },
            ]) {
                trabajo.fase = fase;
                for (let i = 0; i <= 4; i++) {
                    aviso(desde + (i / 4) * 0.05);
                    await esperar(250);
                    await respetarPausa();
                }
            }
            trabajo.fase = 'recortando';
            for (let cuadro = 0; cuadro <= CUADROS; cuadro += 5) {
                trabajo.cuadro = cuadro;
                trabajo.msPorCuadro = Math.round(ms * (0.9 + Math.random() * 0.2));
                trabajo.faltaS = ((CUADROS - cuadro) * ms) / 1000;
                aviso(0.1 + (cuadro / CUADROS) * 0.85);
                await esperar(5 * ms);
                await respetarPausa();
            }
            trabajo.fase = 'subiendo';
            trabajo.faltaS = 0;
            for (let i = 0; i <= 4; i++) {
                aviso(0.95 + (i / 4) * 0.05);
                await esperar(200);
                await respetarPausa();
            }
            revisarToken();
        }

        // Once a video's clips are cut: where the text goes, faces first, then the figure.
        const pcAnalisis = resultado(pcMedida);
        const video = Object.assign({ clip: CLIPS_POR_VIDEO, clips: CLIPS_POR_VIDEO }, VIDEOS[v]);
        for (let clip = 1; clip <= CLIPS_POR_VIDEO; clip++) {
            for (const paso of ['caras', 'figura']) {
                const trabajo = {
                    fase: 'analizando',
                    video,
                    analisis: { clips: CLIPS_POR_VIDEO, clip, paso },
                    modelo: MODELO_RAPIDO,
                    miniatura: miniaturaAnterior,
                };
                const avance = (clip - 1) / CLIPS_POR_VIDEO;
                informar({
                    estado: 'trabajando',
                    pc: pcAnalisis,
                    trabajo,
                    avance,
                    tip: ['Lumbaro: trabajando', `Analizando el clip ${clip} de ${CLIPS_POR_VIDEO}`],
                });
                await esperar(300);
                await respetarPausa();
            }
        }
    }
}

// --- the flow -----------------------------------------------------------------------------

async function principal() {
    limpiarMiniaturasViejas();
    // A program that is paused sends "pausar" right after the launch: its first line gets a
    // moment to arrive, so a paused launch reports the pause, not a start, first.
    await esperar(ESPERA_PRIMERA_LINEA_MS * ritmo);
    if (!motivoPausa()) informar({ estado: 'arrancando', tip: ['Lumbaro: arrancando', ''] });

    const guardada = leerJson('adaptador.json');
    const pc =
        guardada !== null && typeof guardada === 'object' && 'deviceId' in guardada
            ? guardada
            : await medir();

    if (pc.deviceId === null) {
        // No adapter to work with: say so and stay, like the real worker.
        informar({
            estado: 'sin_gpu',
            pc: resultado(pc),
            tip: ['Lumbaro: sin placa', 'No hay una placa que sirva'],
        });
        for (;;) await esperar(60000);
    }

    const token = leerToken();
    if (token === 'revocado') process.exit(3);
    if (token) fs.rmSync(path.join(dir, ARCHIVO_ALTA), { force: true });
    else await esperarAlta(resultado(pc));
    revisarToken();

    if (falla === 'sin_conexion' || falla === 'error') {
        informar({
            estado: falla,
            error: falla === 'error' ? 'Falla simulada: vuelve a intentar sola' : undefined,
            pc: resultado(pc),
            tip: ['Lumbaro: ' + (falla === 'error' ? 'error' : 'sin conexión'), 'Reintentando'],
        });
        await esperar(8000);
    }

    await trabajar(pc);
}

principal().catch((e) => {
    informar({ estado: 'error', error: String((e && e.message) || e) });
    process.exit(1);
});
