import type { Foto } from './tipos';

/** Everything the page keeps; the rest comes with each snapshot. */
export type EstadoPagina = {
  foto: Foto | null;
  vista: string;
  inicioMarcado: boolean;
  confirmandoDesconexion: boolean;
  viendoLicencias: boolean;
  miniatura: { ruta: string; url: string | null };
  ultimoPintado: string;
};

export function estadoInicial(): EstadoPagina {
  return {
    foto: null,
    vista: 'primera',
    inicioMarcado: true,
    confirmandoDesconexion: false,
    viendoLicencias: false,
    miniatura: { ruta: '', url: null },
    ultimoPintado: '',
  };
}
