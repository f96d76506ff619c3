// Sample snapshots, one per screen and state, shared by the browser tests and the
// screenshot script.

const placas = [
  { indice: 0, nombre: 'NVIDIA GeForce RTX 3060', memoriaMb: 12288, software: false },
  { indice: 1, nombre: 'Intel(R) UHD Graphics 770', memoriaMb: 128, software: false },
  { indice: 2, nombre: 'Microsoft Basic Render Driver', memoriaMb: 0, software: true },
];

/** A full snapshot; `cambios` replaces top-level members. */
export function foto(cambios = {}) {
  return {
    estado: null,
    vivo: true,
    faltaAlta: false,
    pausado: false,
    habilitado: true,
    primeraVez: false,
    nombre: 'ESCRITORIO-ANA',
    ajustes: { calidad: 'alta', soloConCargador: true, pararConPantallaCompleta: true },
    iniciarConWindows: true,
    version: '0.6.0',
    placas,
    ...cambios,
  };
}

const hoy = new Date();
hoy.setHours(9, 5, 0, 0);
// An hour after the measurement, on its day: a page clock set here reads "hoy" even when a run
// crosses midnight.
export const ahoraMuestras = new Date(hoy.getTime() + 3600_000);

export const pcAlta = {
  deviceId: 0,
  calidad: 'alta',
  msPorCuadro: { alta: 42, media: 12 },
  alta: 'ben2-base',
  escalera: {
    'ben3-768': { ms: 140, pasa: false, motivo: 'lento' },
    'ben2-base': { ms: 41.6, pasa: true },
  },
  placas: [
    { deviceId: 0, ms: 20.4, nombre: 'NVIDIA GeForce RTX 3060' },
    { deviceId: 1, ms: 95 },
  ],
  medido: hoy.toISOString(),
};

export const pcMedia = {
  deviceId: 1,
  calidad: 'media',
  msPorCuadro: { alta: 310, media: 48 },
  alta: 'modnet',
  escalera: {},
  placas: [{ deviceId: 1, ms: 48 }],
  medido: '2026-03-02T18:30:00Z',
};

export const trabajo = {
  fase: 'recortando',
  video: { titulo: 'Receta de alfajores', proyecto: 'Cocina en casa', clip: 3, clips: 6 },
  msPorCuadro: 41.6,
  faltaS: 42,
  cuadro: 17,
  cuadros: 100,
  modelo: 'ben2-base',
  miniatura: '/datos/trabajo/clip-3.jpg',
};

/** Every screen: name, view, window size and snapshot. */
export const muestras = [
  { nombre: 'bienvenida', vista: 'primera', foto: foto({ habilitado: false, primeraVez: true, iniciarConWindows: false }) },
  {
    nombre: 'conectar',
    vista: 'primera',
    foto: foto({ primeraVez: true, estado: { pid: 7, estado: 'esperando_alta', url: 'https://lumbaro.app/alta/x' } }),
  },
  {
    nombre: 'error-con-texto',
    vista: 'primera',
    foto: foto({ faltaAlta: true, estado: { pid: 7, estado: 'error', error: 'El enlace venció. Pide uno nuevo.' } }),
  },
  { nombre: 'error-sin-texto', vista: 'primera', foto: foto({ faltaAlta: true, primeraVez: true }) },
  {
    nombre: 'probando-placas',
    vista: 'primera',
    foto: foto({
      primeraVez: true,
      estado: {
        pid: 7,
        estado: 'midiendo',
        medicion: { fase: 'placas', deviceId: 1, placas: [{ deviceId: 0, listo: true, ms: 20.4 }, { deviceId: 1, listo: false }] },
      },
    }),
  },
  {
    nombre: 'probando-bajando',
    vista: 'primera',
    foto: foto({ primeraVez: true, estado: { pid: 7, estado: 'midiendo', medicion: { fase: 'bajando', bajado: 0.374 } } }),
  },
  {
    nombre: 'probando-escalera',
    vista: 'primera',
    foto: foto({
      primeraVez: true,
      estado: {
        pid: 7,
        estado: 'midiendo',
        medicion: {
          fase: 'caras',
          bajado: 0.5,
          deviceId: 0,
          escalera: [
            { modelo: 'ben3-768', mb: 230, paso: 'bajando', bajado: 0.374 },
            { modelo: 'ben2-base', mb: 0, ms: 41.6, segundosClip: 4.2, pasa: true, usa: true },
            { modelo: 'modnet', mb: 0, paso: 'midiendo' },
          ],
        },
      },
    }),
  },
  { nombre: 'lista', vista: 'primera', foto: foto({ primeraVez: true, estado: { pid: 7, estado: 'listo', pc: pcAlta } }) },
  { nombre: 'lista-media', vista: 'primera', foto: foto({ primeraVez: true, estado: { pid: 7, estado: 'listo', pc: pcMedia } }) },
  {
    nombre: 'lista-sin-placa',
    vista: 'primera',
    foto: foto({ primeraVez: true, estado: { pid: 7, estado: 'sin_gpu', pc: { deviceId: null, calidad: 'media' } } }),
  },
  { nombre: 'ventanita-trabajando', vista: 'ventanita', foto: foto({ estado: { pid: 7, estado: 'trabajando', avance: 0.5, pc: pcAlta, trabajo } }) },
  {
    nombre: 'ventanita-analizando',
    vista: 'ventanita',
    foto: foto({
      estado: {
        pid: 7,
        estado: 'trabajando',
        avance: 0.25,
        trabajo: {
          fase: 'analizando',
          video: { titulo: 'Receta de alfajores', proyecto: 'Cocina en casa' },
          analisis: { clips: 4, clip: 2, paso: 'caras' },
          msPorCuadro: 35,
        },
      },
    }),
  },
  { nombre: 'ventanita-falta-alta', vista: 'ventanita', foto: foto({ faltaAlta: true }) },
  { nombre: 'ventanita-en-pausa', vista: 'ventanita', foto: foto({ pausado: true, estado: { pid: 7, estado: 'en_pausa', pausa: 'sin_cargador' } }) },
  { nombre: 'ventanita-sin-conexion', vista: 'ventanita', foto: foto({ estado: { pid: 7, estado: 'sin_conexion' } }) },
  { nombre: 'ventanita-sin-gpu', vista: 'ventanita', foto: foto({ estado: { pid: 7, estado: 'sin_gpu' } }) },
  { nombre: 'ventanita-error', vista: 'ventanita', foto: foto({ estado: { pid: 7, estado: 'error', error: 'No se pudo abrir el modelo.' } }) },
  { nombre: 'ventanita-midiendo', vista: 'ventanita', foto: foto({ estado: { pid: 7, estado: 'midiendo' } }) },
  { nombre: 'ventanita-listo', vista: 'ventanita', foto: foto({ estado: { pid: 7, estado: 'listo', pc: pcAlta } }) },
  { nombre: 'ventanita-arrancando', vista: 'ventanita', foto: foto() },
  { nombre: 'ajustes', vista: 'ajustes', foto: foto({ estado: { pid: 7, estado: 'listo', pc: pcAlta } }) },
  {
    nombre: 'ajustes-media',
    vista: 'ajustes',
    foto: foto({ ajustes: { calidad: 'media', soloConCargador: false }, iniciarConWindows: false, estado: { pid: 7, estado: 'listo', pc: pcMedia } }),
  },
];

const ajustes = muestras.find((m) => m.nombre === 'ajustes');

/** States reached from a sample by pressing controls (`clic`: action names) or by a failure. */
export const extras = [
  { ...ajustes, nombre: 'ajustes-confirmar', clic: ['desconectar'] },
  { ...ajustes, nombre: 'licencias', clic: ['licencias'] },
  { ...ajustes, nombre: 'ajustes-desconectando', clic: ['desconectar', 'desconectar-si'], retener: ['desconectar'] },
  {
    ...ajustes,
    nombre: 'ajustes-sin-guardar',
    clic: ['sw'],
    fallas: { guardar_ajuste: 'No pude guardar el ajuste (No queda espacio en el dispositivo).' },
  },
  {
    ...muestras.find((m) => m.nombre === 'bienvenida'),
    nombre: 'bienvenida-sin-guardar',
    clic: ['empezar'],
    fallas: { empezar: 'No pude guardar tu elección (No queda espacio en el dispositivo): vale hasta que cierres Lumbaro.' },
  },
];

export const tamanos = {
  primera: { width: 600, height: 460 },
  ventanita: { width: 384, height: 400 },
  ajustes: { width: 480, height: 700 },
};
