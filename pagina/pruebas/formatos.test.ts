import { describe, expect, it } from 'vitest';
import {
  comparacionPlacas,
  duracionAproximada,
  fechaMedicion,
  filaEscalon,
  limpiarNombrePlaca,
  marcaPlaca,
  motivoPausa,
  nombreCalidad,
  nombreModelo,
  nombrePlaca,
  opcionCalidad,
  pastillaEstado,
  placasReales,
  redondear,
  resumenEscalera,
  segundosPorClip,
  tarjetaTiempo,
} from '../src/formatos';
import type { Escalon, Foto, Pc, Placa } from '../src/tipos';

const placas: Placa[] = [
  { indice: 0, nombre: 'NVIDIA(R) GeForce  RTX 3060 ', memoriaMb: 12288, software: false },
  { indice: 1, nombre: 'Intel(R) UHD Graphics 770', memoriaMb: 128, software: false },
  { indice: 2, nombre: 'Microsoft Basic Render Driver', memoriaMb: 0, software: true },
  { indice: 5, nombre: 'AMD Radeon(TM) RX 6600', memoriaMb: 8191, software: false },
];

describe('redondear', () => {
  it.each([
    [2.5, 3],
    [2.4999, 2],
    [0.5, 1],
    [10.5, 11],
    [0.285 * 100, 29],
    [37.4, 37],
  ])('%s -> %s', (x, n) => expect(redondear(x)).toBe(n));
});

describe('duracionAproximada', () => {
  it.each([
    [0.2, '~1 s'],
    [0, '~1 s'],
    [9.4, '~9 s'],
    [9.5, '~10 s'],
    [10, '~10 s'],
    [12, '~10 s'],
    [12.5, '~15 s'],
    [52.5, '~55 s'],
    [54, '~55 s'],
    [55, '~1 min'],
    [89, '~1 min'],
    [90, '~2 min'],
    [3540, '~59 min'],
    [3570, '~1 h'],
    [3600, '~1 h'],
    [5400, '~1 h 30 min'],
    [6900, '~2 h'],
    [7080, '~2 h'],
    [4200, '~1 h 10 min'],
    [-1, ''],
    [Number.NaN, ''],
    [Number.POSITIVE_INFINITY, ''],
    ['12', ''],
    [null, ''],
    [undefined, ''],
  ])('%s -> %j', (s, texto) => expect(duracionAproximada(s)).toBe(texto));
});

describe('segundosPorClip and nombreCalidad', () => {
  it('counts a clip as 100 frames', () => {
    expect(segundosPorClip(42)).toBeCloseTo(4.2);
    expect(segundosPorClip(0)).toBe(0);
  });
  it.each([
    ['media', 'Rápida'],
    ['alta', 'Alta'],
    ['otra', 'Alta'],
    [undefined, 'Alta'],
  ])('%s -> %s', (q, texto) => expect(nombreCalidad(q)).toBe(texto));
});

describe('tarjetaTiempo', () => {
  it.each<[string, Pc | null, { grande: string; linea1: string; linea2: string; calidad: string }]>([
    [
      'alta measured',
      { calidad: 'alta', msPorCuadro: { alta: 45, media: 12 } },
      {
        grande: '~5 s',
        linea1: 'por cada clip de 4 s.',
        linea2: 'Un video de 6 clips, ~25 s.',
        calidad: 'Alta: recorta también lo que tiene en la mano',
      },
    ],
    [
      'media with alta known',
      { calidad: 'media', msPorCuadro: { alta: 150, media: 30 } },
      {
        grande: '~3 s',
        linea1: 'por cada clip de 4 s, en Rápida.',
        linea2: 'Un video de 6 clips, ~20 s.',
        calidad: 'Rápida. Con Alta serían ~2 min por video.',
      },
    ],
    [
      'media without a measured alta',
      { calidad: 'media', msPorCuadro: { alta: null, media: 30 } },
      {
        grande: '~3 s',
        linea1: 'por cada clip de 4 s, en Rápida.',
        linea2: 'Un video de 6 clips, ~20 s.',
        calidad: 'Rápida',
      },
    ],
    [
      'media with alta 0',
      { calidad: 'media', msPorCuadro: { alta: 0, media: 30 } },
      {
        grande: '~3 s',
        linea1: 'por cada clip de 4 s, en Rápida.',
        linea2: 'Un video de 6 clips, ~20 s.',
        calidad: 'Rápida',
      },
    ],
    [
      'not yet measured',
      { calidad: 'alta', msPorCuadro: { media: 30 } },
      {
        grande: '—',
        linea1: 'Todavía no sabemos cuánto tarda.',
        linea2: 'Lo dice después del primer clip.',
        calidad: 'Alta: recorta también lo que tiene en la mano',
      },
    ],
    [
      'no pc',
      null,
      {
        grande: '—',
        linea1: 'Todavía no sabemos cuánto tarda.',
        linea2: 'Lo dice después del primer clip.',
        calidad: 'Alta: recorta también lo que tiene en la mano',
      },
    ],
  ])('%s', (_, pc, tarjeta) => expect(tarjetaTiempo(pc)).toEqual(tarjeta));
});

describe('adapter names', () => {
  it.each([
    ['NVIDIA(R) GeForce(tm)  RTX\t3060 (c) ', 'NVIDIA GeForce RTX 3060'],
    ['  Intel(R) UHD Graphics  ', 'Intel UHD Graphics'],
    ['AMD Radeon(TM) RX 6600', 'AMD Radeon RX 6600'],
    ['', ''],
  ])('limpiarNombrePlaca %j', (nombre, limpio) => expect(limpiarNombrePlaca(nombre)).toBe(limpio));

  it.each<[number | null | undefined, boolean, string]>([
    [0, false, 'NVIDIA GeForce RTX 3060'],
    [0, true, 'NVIDIA GeForce RTX 3060 (12 GB)'],
    [5, true, 'AMD Radeon RX 6600 (8 GB)'],
    [1, true, 'Intel UHD Graphics 770'],
    [3, false, 'La placa 4'],
    [null, true, 'Ninguna'],
    [undefined, false, 'Ninguna'],
  ])('nombrePlaca index %s, memory %s', (indice, conMemoria, texto) =>
    expect(nombrePlaca(placas, indice, conMemoria)).toBe(texto),
  );

  it('nombrePlaca: missing adapter, and 1000 MB shows no memory', () => {
    expect(nombrePlaca([], 1)).toBe('La placa 2');
    expect(nombrePlaca([{ indice: 0, nombre: 'X', memoriaMb: 1000, software: false }], 0, true)).toBe('X');
    expect(nombrePlaca([{ indice: 0, nombre: 'X', memoriaMb: 1024, software: false }], 0, true)).toBe('X (1 GB)');
  });

  it('placasReales leaves out software adapters', () => {
    expect(placasReales(placas).map((p) => p.indice)).toEqual([0, 1, 5]);
    expect(placasReales([])).toEqual([]);
  });

  it.each<[string | null | undefined, string]>([
    ['NVIDIA GeForce RTX 3060', 'la NVIDIA'],
    ['nvidia geforce', 'la NVIDIA'],
    ['Intel(R) UHD Graphics', 'la Intel'],
    ['INTEL Arc', 'la Intel'],
    ['amd Radeon RX', 'la AMD'],
    ['Radeon RX 6600', 'la AMD'],
    ['RADEON RX 6600', 'la RADEON'],
    ['radeon rx', 'la radeon'],
    ['Qualcomm Adreno', 'la Qualcomm'],
    ['apple M2', 'la apple'],
    ['AMDGPU thing', 'AMDGPU thing'],
    ['Intelligent GPU', 'Intelligent GPU'],
    ['Microsoft Basic Render Driver', 'Microsoft Basic Render Driver'],
    ['  llvmpipe   (LLVM 15) ', 'llvmpipe (LLVM 15)'],
    ['', 'la otra placa'],
    [null, 'la otra placa'],
    [undefined, 'la otra placa'],
  ])('marcaPlaca %j', (nombre, marca) => expect(marcaPlaca(nombre)).toBe(marca));
});

describe('comparacionPlacas', () => {
  const pc = (deviceId: number | null, medidas: Pc['placas']): Pc => ({ deviceId, placas: medidas });
  it.each<[string, Pc | null, string | null]>([
    ['five times faster', pc(0, [{ deviceId: 0, ms: 20 }, { deviceId: 1, ms: 90 }]), 'Usa la NVIDIA: es unas 5 veces más rápida que la Intel.'],
    ['close', pc(0, [{ deviceId: 0, ms: 20 }, { deviceId: 1, ms: 25 }]), 'Usa la NVIDIA, la más rápida de las dos.'],
    ['ratio 1.5 is not close', pc(0, [{ deviceId: 0, ms: 20 }, { deviceId: 1, ms: 30 }]), 'Usa la NVIDIA: es unas 2 veces más rápida que la Intel.'],
    [
      'slowest other is compared, own names win',
      pc(1, [
        { deviceId: 0, ms: 40, nombre: 'Radeon Pro' },
        { deviceId: 1, ms: 10 },
        { deviceId: 5, ms: 35 },
      ]),
      'Usa la Intel: es unas 4 veces más rápida que la AMD.',
    ],
    [
      'tie keeps the earlier entry',
      pc(0, [
        { deviceId: 0, ms: 10 },
        { deviceId: 1, ms: 40 },
        { deviceId: 5, ms: 40 },
      ]),
      'Usa la NVIDIA: es unas 4 veces más rápida que la Intel.',
    ],
    ['unknown adapter', pc(0, [{ deviceId: 0, ms: 10 }, { deviceId: 9, ms: 40 }]), 'Usa la NVIDIA: es unas 4 veces más rápida que la otra placa.'],
    ['entries without ms do not count', pc(0, [{ deviceId: 0, ms: 20 }, { deviceId: 1, ms: null }, { deviceId: 5 }]), null],
    ['a chosen adapter at 0 ms is not measured', pc(0, [{ deviceId: 0, ms: 0 }, { deviceId: 1, ms: 90 }, { deviceId: 5, ms: 30 }]), null],
    ['the other at 0 ms is not measured', pc(0, [{ deviceId: 0, ms: 20 }, { deviceId: 1, ms: 0 }]), null],
    ['the other below 0 ms is not measured', pc(0, [{ deviceId: 0, ms: 20 }, { deviceId: 1, ms: -40 }]), null],
    [
      'one at 0 ms beside two measured ones',
      pc(0, [{ deviceId: 0, ms: 20 }, { deviceId: 5, ms: 0 }, { deviceId: 1, ms: 45 }]),
      'Usa la NVIDIA: es unas 2 veces más rápida que la Intel.',
    ],
    ['chosen not measured', pc(0, [{ deviceId: 1, ms: 20 }, { deviceId: 5, ms: 90 }]), null],
    ['no chosen adapter', pc(null, [{ deviceId: 0, ms: 20 }, { deviceId: 1, ms: 90 }]), null],
    ['no pc', null, null],
  ])('%s', (_, p, frase) => expect(comparacionPlacas(p, placas)).toBe(frase));
});

describe('pastillaEstado', () => {
  const foto = (estado: string | undefined, faltaAlta = false): Pick<Foto, 'faltaAlta' | 'estado'> => ({
    faltaAlta,
    estado: estado === undefined ? null : { estado },
  });
  it.each<[string | undefined, boolean, string, string]>([
    ['trabajando', true, 'Falta conectar', 'ambar'],
    ['esperando_alta', false, 'Falta conectar', 'ambar'],
    ['trabajando', false, 'Trabajando', 'verde'],
    ['listo', false, 'Lista', 'chicle'],
    ['en_pausa', false, 'En pausa', 'gris'],
    ['sin_conexion', false, 'Sin conexión', 'gris'],
    ['midiendo', false, 'Probando', 'chicle'],
    ['sin_gpu', false, 'Sin placa', 'ambar'],
    ['error', false, 'Algo falló', 'ambar'],
    ['arrancando', false, 'Arrancando', 'gris'],
    ['detenido', false, 'Arrancando', 'gris'],
    [undefined, false, 'Arrancando', 'gris'],
  ])('%s (faltaAlta %s)', (estado, falta, texto, tono) => expect(pastillaEstado(foto(estado, falta))).toEqual({ texto, tono }));
});

describe('motivoPausa and nombreModelo', () => {
  it.each([
    ['pantalla_completa', 'Parada mientras juegas o miras algo a pantalla completa. Sigue cuando la cierres.'],
    ['sin_cargador', 'Parada porque la computadora está sin el cargador. Sigue cuando lo enchufes.'],
    ['panel', 'La pausaste desde tu cuenta. Sigue cuando la reanudes en Lumbaro.'],
    ['usuario', 'No recorta clips hasta que la reanudes.'],
    [null, 'No recorta clips hasta que la reanudes.'],
  ])('motivoPausa %s', (motivo, frase) => expect(motivoPausa(motivo)).toBe(frase));
  it.each([
    ['ben3-768', 'Alta, el recorte más fino'],
    ['ben2-base', 'Alta, el recorte fino'],
    ['modnet', 'Rápida'],
    [undefined, 'Rápida'],
  ])('nombreModelo %s', (modelo, nombre) => expect(nombreModelo(modelo)).toBe(nombre));
});

describe('filaEscalon', () => {
  it.each<[string, Escalon, { cifra: string; tono: string; linea: string; avance: number | null }]>([
    ['waiting, to download', { modelo: 'ben3-768', paso: 'esperando', mb: 230 }, { cifra: 'en espera', tono: 'gris', linea: 'Baja 230 MB, una sola vez.', avance: 0 }],
    ['waiting, present', { modelo: 'ben3-768', paso: 'esperando', mb: 0 }, { cifra: 'en espera', tono: 'gris', linea: 'Ya está en esta computadora.', avance: 0 }],
    ['downloading', { modelo: 'ben3-768', paso: 'bajando', bajado: 0.374, mb: 230 }, { cifra: '37 %', tono: 'chicle', linea: 'Bajando 230 MB, una sola vez.', avance: 0.374 }],
    ['downloading, no progress yet', { modelo: 'ben3-768', paso: 'bajando', mb: 230 }, { cifra: '0 %', tono: 'chicle', linea: 'Bajando 230 MB, una sola vez.', avance: 0 }],
    ['measuring', { modelo: 'ben2-base', paso: 'midiendo' }, { cifra: 'midiendo…', tono: 'gris', linea: 'Recorta un cuadro de prueba y lo compara con el bueno.', avance: null }],
    ['not downloaded', { modelo: 'ben2-base', paso: 'sin_bajar' }, { cifra: 'sin bajar', tono: 'gris', linea: 'No se pudo bajar. Lo intenta la próxima vez que arranque.', avance: 0 }],
    ['passed, in use', { modelo: 'ben2-base', ms: 41.6, segundosClip: 4.2, pasa: true, usa: true }, { cifra: '42 ms', tono: 'chicle', linea: 'por cuadro · ~4 s por clip de 4 s · la que usa', avance: 1 }],
    ['passed, no figures', { modelo: 'modnet', pasa: true }, { cifra: '—', tono: 'chicle', linea: 'por cuadro', avance: 1 }],
    ['slow adapter', { modelo: 'ben3-768', pasa: false, motivo: 'placa_lenta' }, { cifra: 'sin probar', tono: 'gris', linea: 'Esta placa es lenta para este recorte: no lo baja.', avance: 0 }],
    ['too slow', { modelo: 'ben3-768', pasa: false, motivo: 'lento', ms: 310.5, segundosClip: 31 }, { cifra: '311 ms', tono: 'gris', linea: 'Tardaría ~30 s por clip de 4 s: demasiado.', avance: 0 }],
    ['too slow, no estimate', { modelo: 'ben3-768', pasa: false, motivo: 'lento' }, { cifra: '—', tono: 'gris', linea: 'Tardaría demasiado.', avance: 0 }],
    ['does not run', { modelo: 'ben3-768', pasa: false, motivo: 'no_corre' }, { cifra: 'no entra', tono: 'gris', linea: 'No pudo correr en esta placa.', avance: 0 }],
    ['bad output', { modelo: 'ben3-768', pasa: false, motivo: 'nan', ms: 12 }, { cifra: 'no sirve', tono: 'gris', linea: 'En esta placa no recorta bien.', avance: 0 }],
  ])('%s', (_, fila, esperado) => expect(filaEscalon(fila)).toEqual({ nombre: nombreModelo(fila.modelo), ...esperado }));
});

describe('resumenEscalera', () => {
  it.each<[string, Pc | null, string | null]>([
    ['finest', { alta: 'ben3-768', escalera: { 'ben3-768': { ms: 80.5, pasa: true } } }, 'Alta usa el recorte más fino (81 ms por cuadro).'],
    ['finest without ms', { alta: 'ben3-768', escalera: {} }, 'Alta usa el recorte más fino.'],
    [
      'fine, finest failed',
      { alta: 'ben2-base', escalera: { 'ben2-base': { ms: 55.2, pasa: true }, 'ben3-768': { pasa: false, motivo: 'nan' } } },
      'Alta usa el recorte fino (55 ms por cuadro). El más fino no: en esta placa no recorta bien.',
    ],
    [
      'fine, finest slow adapter',
      { alta: 'ben2-base', escalera: { 'ben2-base': { ms: 55 }, 'ben3-768': { pasa: false, motivo: 'placa_lenta' } } },
      'Alta usa el recorte fino (55 ms por cuadro). El más fino no: esta placa es lenta para él.',
    ],
    ['fine, finest other reason', { alta: 'ben2-base', escalera: { 'ben3-768': { pasa: false, motivo: 'raro' } } }, 'Alta usa el recorte fino. El más fino no: no pasó la prueba.'],
    ['fine, finest without reason', { alta: 'ben2-base', escalera: { 'ben3-768': { pasa: false } } }, 'Alta usa el recorte fino.'],
    ['fine, no finest result', { alta: 'ben2-base', escalera: {} }, 'Alta usa el recorte fino.'],
    ['none', { alta: 'modnet', escalera: {} }, 'Ningún recorte de Alta anda en esta placa: usa Rápida.'],
    ['no ladder', { alta: 'ben3-768' }, null],
    ['no pc', null, null],
  ])('%s', (_, pc, frase) => expect(resumenEscalera(pc)).toBe(frase));
});

describe('opcionCalidad', () => {
  const pc: Pc = { msPorCuadro: { alta: 45, media: null } };
  it('uses the time of each quality, or a dash', () => {
    expect(opcionCalidad(pc, 'alta')).toEqual({
      nombre: 'Alta',
      cifra: '~5 s',
      texto: 'por clip de 4 s. Recorta también lo que tiene en la mano.',
    });
    expect(opcionCalidad(pc, 'media')).toEqual({
      nombre: 'Rápida',
      cifra: '—',
      texto: 'por clip de 4 s. Ese borde puede salir peor.',
    });
    expect(opcionCalidad(null, 'alta').cifra).toBe('—');
  });
});

describe('fechaMedicion', () => {
  const ahora = new Date(2026, 11, 15, 10, 30);
  it.each<[string, unknown, string]>([
    ['today', new Date(2026, 11, 15, 9, 5).toISOString(), 'medido hoy a las 09:05'],
    ['today at midnight', new Date(2026, 11, 15, 0, 0).toISOString(), 'medido hoy a las 00:00'],
    ['yesterday at 23:59', new Date(2026, 11, 14, 23, 59).toISOString(), 'medido el 14/12'],
    ['another year', new Date(2025, 0, 3, 12).toISOString(), 'medido el 3/1'],
    ['same day, another month', new Date(2026, 10, 15, 12).toISOString(), 'medido el 15/11'],
    ['not a date', 'ayer', ''],
    ['absent', undefined, ''],
    ['empty', '', ''],
  ])('%s', (_, medido, texto) => expect(fechaMedicion(medido, ahora)).toBe(texto));
});
