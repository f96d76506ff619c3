// The records the program sends; every member may be missing or null, because the
// worker's status record and the settings file are passed through as written.

export type Placa = {
  indice: number;
  nombre: string;
  memoriaMb: number;
  software: boolean;
};

export type PlacaMedida = { deviceId?: number | null; ms?: number | null; nombre?: string | null };

export type ResultadoModelo = { ms?: number | null; pasa?: boolean | null; motivo?: string | null };

export type Pc = {
  deviceId?: number | null;
  calidad?: string | null;
  msPorCuadro?: { alta?: number | null; media?: number | null } | null;
  alta?: string | null;
  escalera?: Record<string, ResultadoModelo | null | undefined> | null;
  placas?: PlacaMedida[] | null;
  medido?: string | null;
};

export type Escalon = {
  modelo?: string | null;
  mb?: number | null;
  segundosClip?: number | null;
  paso?: string | null;
  bajado?: number | null;
  ms?: number | null;
  pasa?: boolean | null;
  usa?: boolean | null;
  motivo?: string | null;
};

export type Medicion = {
  fase?: string | null;
  bajado?: number | null;
  deviceId?: number | null;
  placas?: { deviceId?: number | null; listo?: boolean | null; ms?: number | null }[] | null;
  escalera?: Escalon[] | null;
};

export type Trabajo = {
  fase?: string | null;
  video?: { titulo?: string | null; proyecto?: string | null; clip?: number | null; clips?: number | null } | null;
  analisis?: { clips?: number | null; clip?: number | null; paso?: string | null } | null;
  msPorCuadro?: number | null;
  faltaS?: number | null;
  cuadro?: number | null;
  cuadros?: number | null;
  modelo?: string | null;
  miniatura?: string | null;
};

export type Estado = {
  pid?: number;
  estado?: string | null;
  url?: string | null;
  error?: string | null;
  pausa?: string | null;
  avance?: number | null;
  pc?: Pc | null;
  medicion?: Medicion | null;
  trabajo?: Trabajo | null;
};

export type Ajustes = {
  calidad?: unknown;
  soloConCargador?: unknown;
  pararConPantallaCompleta?: unknown;
};

export type Foto = {
  estado: Estado | null;
  vivo: boolean;
  faltaAlta: boolean;
  pausado: boolean;
  habilitado: boolean;
  primeraVez: boolean;
  nombre: string;
  ajustes: Ajustes | null;
  iniciarConWindows: boolean;
  version: string;
  placas: Placa[];
};

export type Tono = 'ambar' | 'verde' | 'chicle' | 'gris';

/** What the host defines before any script of the page runs. */
export type Puente = {
  /** The system the program runs on; absent means Windows. */
  readonly sistema?: 'windows' | 'linux';
  invocar(comando: string, argumentos: Record<string, unknown>): Promise<unknown>;
  escuchar(evento: 'foto' | 'vista' | 'teclado', manejador: (carga: unknown) => void): () => void;
  arrastrar(): void;
};

declare global {
  interface Window {
    lumbaroPuente: Puente;
  }
}
