import { describe, expect, it } from 'vitest';
import { hostDe, pantallaPrimera } from '../src/primera';
import type { Estado, Foto } from '../src/tipos';
import { textoFase, vistaTrabajo } from '../src/ventanita';

const foto = (cambios: Partial<Foto>): Foto => ({
  estado: null,
  vivo: true,
  faltaAlta: false,
  pausado: false,
  habilitado: true,
  primeraVez: true,
  nombre: 'PC',
  ajustes: null,
  iniciarConWindows: false,
  version: '0.6.0',
  placas: [],
  ...cambios,
});

describe('pantallaPrimera', () => {
  it.each<[string, Partial<Foto>, string]>([
    ['not started, whatever else', { habilitado: false, faltaAlta: true, estado: { estado: 'esperando_alta' } }, 'bienvenida'],
    ['not linked wins over waiting for the link', { faltaAlta: true, estado: { estado: 'esperando_alta' } }, 'error'],
    ['waiting for the link', { estado: { estado: 'esperando_alta' } }, 'conectar'],
    ['no status', { estado: null }, 'probando'],
    ['empty state word', { estado: { estado: '', pc: {} } }, 'probando'],
    ['starting with a pc', { estado: { estado: 'arrancando', pc: {} } }, 'probando'],
    ['measuring with a pc', { estado: { estado: 'midiendo', pc: {} } }, 'probando'],
    ['ready without pc', { estado: { estado: 'listo' } }, 'probando'],
    ['ready', { estado: { estado: 'listo', pc: { deviceId: 0 } } }, 'lista'],
    ['working with a pc', { estado: { estado: 'trabajando', pc: { deviceId: null } } }, 'lista'],
  ])('%s', (_, cambios, pantalla) => expect(pantallaPrimera(foto(cambios))).toBe(pantalla));
});

describe('vistaTrabajo', () => {
  const trabajo = (t: Estado['trabajo']): Estado => ({ estado: 'trabajando', trabajo: t });
  it.each<[string, Estado['trabajo'], Partial<ReturnType<typeof vistaTrabajo>>]>([
    [
      'clip 3 of 6',
      { fase: 'recortando', video: { titulo: 'T', proyecto: 'P', clip: 3, clips: 6 }, cuadro: 17, cuadros: 100, faltaS: 42, msPorCuadro: 41.25, modelo: 'ben2-base' },
      { fase: 'Recortando a la persona', titulo: 'T', proyecto: 'P', falta: '~40 s', clip: 'Clip 3 de 6', detalle: '41.25 ms por cuadro · Alta', avance: 'Lo recortado de este clip' },
    ],
    ['frames only', { video: { clip: 3 }, cuadro: 17, cuadros: 100 }, { titulo: 'Un clip de tu video', proyecto: null, falta: null, clip: 'Cuadro 17 de 100', detalle: '' }],
    ['neither', { video: { clip: 0, clips: 0 }, cuadros: 0 }, { clip: 'Este clip' }],
    ['fast model without a rate', { modelo: 'modnet', msPorCuadro: 0 }, { detalle: 'Rápida' }],
    ['other phases', { fase: 'subiendo' }, { fase: 'Guardando el recorte' }],
    ['unknown phase', { fase: 'otra' }, { fase: 'Recortando a la persona' }],
    [
      'analysing 4 clips, faces',
      { fase: 'analizando', analisis: { clips: 4, clip: 2, paso: 'caras' }, msPorCuadro: 35, video: { proyecto: 'P' } },
      { fase: 'Mirando dónde va el texto', titulo: 'Analizando 4 clips', proyecto: 'P', clip: 'Clip 2 de 4', detalle: '35 ms por cuadro · las caras', avance: 'Lo analizado de estos clips' },
    ],
    [
      'analysing one clip',
      { fase: 'analizando', analisis: {}, video: { titulo: 'T', proyecto: 'P' } },
      { titulo: 'Analizando un clip', proyecto: 'T', clip: 'Este clip', detalle: 'la figura' },
    ],
  ])('%s', (_, t, esperado) => expect(vistaTrabajo(trabajo(t))).toMatchObject(esperado));

  it('names every phase', () => {
    expect(['bajando', 'preparando', 'subiendo', 'analizando', 'recortando', undefined].map(textoFase)).toEqual([
      'Bajando el clip',
      'Preparando la placa',
      'Guardando el recorte',
      'Mirando dónde va el texto',
      'Recortando a la persona',
      'Recortando a la persona',
    ]);
  });
});

describe('hostDe', () => {
  it.each([
    ['https://lumbaro.app', 'lumbaro.app'],
    ['http://127.0.0.1:8080', '127.0.0.1'],
    ['https://lumbaro.app:8443/cuenta', 'lumbaro.app'],
    ['http://[::1]:5173', '[::1]'],
    ['no es una dirección', 'no es una dirección'],
  ])('%s', (origen, host) => expect(hostDe(origen)).toBe(host));
});
