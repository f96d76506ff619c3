// The one way markup is written: every value inserted through `html` is escaped, in text
// and inside attributes alike. The only exception is a thumbnail's data address, which
// must go through `direccionDeDatosSinEscapar` so that the raw insertion is visible.

export type Marcado = { readonly marcado: string };

type Valor = Marcado | string | number | boolean | null | undefined | Valor[];

const referencias: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

export function escapar(texto: string): string {
  return texto.replace(/[&<>"']/g, (c) => referencias[c]);
}

function insertar(valor: Valor): string {
  if (valor === null || valor === undefined || valor === false || valor === true) return '';
  if (Array.isArray(valor)) return valor.map(insertar).join('');
  if (typeof valor === 'object') return valor.marcado;
  return escapar(String(valor));
}

export function html(partes: TemplateStringsArray, ...valores: Valor[]): Marcado {
  let texto = partes[0];
  for (let i = 0; i < valores.length; i++) texto += insertar(valores[i]) + partes[i + 1];
  return { marcado: texto };
}

const direccionJpeg = /^data:image\/jpeg;base64,[A-Za-z0-9+/]+={0,2}$/;

/**
 * The thumbnail arrives from the program as "data:image/jpeg;base64,..." and goes in as is,
 * which is safe only because nothing else is taken: anything else gives null.
 */
export function direccionDeDatosSinEscapar(direccion: string): Marcado | null {
  return direccionJpeg.test(direccion) ? { marcado: direccion } : null;
}
