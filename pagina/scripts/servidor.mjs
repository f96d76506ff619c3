// Serves the built page from loopback with the same content policy the program sends.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';

export const politicaContenido =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self'; connect-src ipc: http://ipc.localhost";

const tipos = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.jpg': 'image/jpeg',
  '.woff2': 'font/woff2',
};

/** Returns { origen, pedidos, cerrar }; `pedidos` lists every path asked for. */
export async function servirDist(dir) {
  const raiz = normalize(dir);
  const pedidos = [];
  const servidor = createServer(async (pedido, respuesta) => {
    const ruta = decodeURIComponent(new URL(pedido.url ?? '/', 'http://x').pathname);
    pedidos.push(ruta);
    const archivo = normalize(join(raiz, ruta === '/' ? 'index.html' : ruta));
    if (archivo !== raiz && !archivo.startsWith(raiz + sep)) {
      respuesta.writeHead(403).end();
      return;
    }
    try {
      const datos = await readFile(archivo);
      respuesta.writeHead(200, {
        'Content-Type': tipos[extname(archivo)] ?? 'application/octet-stream',
        'Content-Security-Policy': politicaContenido,
        'Cache-Control': 'no-store',
      });
      respuesta.end(datos);
    } catch {
      respuesta.writeHead(404).end();
    }
  });
  await new Promise((listo) => servidor.listen(0, '127.0.0.1', listo));
  const { port } = servidor.address();
  return {
    origen: `http://127.0.0.1:${port}`,
    pedidos,
    cerrar: () => new Promise((listo) => servidor.close(listo)),
  };
}
