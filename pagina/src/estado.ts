import type { ErrorAjuste } from './ajustes';
import type { Foto } from './tipos';

/** Everything the page keeps; the rest comes with each snapshot. */
export type EstadoPagina = {
  foto: Foto | null;
  vista: string;
  inicioMarcado: boolean;
  confirmandoDesconexion: boolean;
  /** "Desconectar" was confirmed; the program is stopping the worker. */
  desconectando: boolean;
  /** Why the last choice of the first run could not be kept beyond this run, or null. */
  aviso: string | null;
  viendoLicencias: boolean;
  /** The last setting the program could not save, shown next to its control. */
  errorAjuste: ErrorAjuste | null;
  miniatura: { ruta: string; url: string | null };
  ultimoPintado: string;
};

export function estadoInicial(): EstadoPagina {
  return {
    foto: null,
    vista: 'primera',
    inicioMarcado: true,
    confirmandoDesconexion: false,
    desconectando: false,
    aviso: null,
    viendoLicencias: false,
    errorAjuste: null,
    miniatura: { ruta: '', url: null },
    ultimoPintado: '',
  };
}
