// Draws the sample clip picture (360 x 640, portrait): a caption standing behind a
// person. Plain canvas shapes in headless chromium, saved as JPEG into src/recursos/.
// Run again only to change the artwork: `npm run cuadro`.
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { abrirChromium } from './chromium.mjs';

const destino = fileURLToPath(new URL('../src/recursos/cuadro.jpg', import.meta.url));

function dibujar() {
  const lienzo = document.createElement('canvas');
  lienzo.width = 360;
  lienzo.height = 640;
  const c = lienzo.getContext('2d');

  // Evening sky over a city wall.
  const cielo = c.createLinearGradient(0, 0, 0, 640);
  cielo.addColorStop(0, '#2b1640');
  cielo.addColorStop(0.55, '#c2456f');
  cielo.addColorStop(1, '#f6a96b');
  c.fillStyle = cielo;
  c.fillRect(0, 0, 360, 640);
  c.fillStyle = 'rgba(20, 10, 30, 0.55)';
  for (const [x, w, h] of [[0, 70, 190], [60, 50, 240], [120, 90, 170], [215, 60, 260], [280, 80, 200]])
    c.fillRect(x, 640 - h, w, h);
  c.fillStyle = 'rgba(255, 220, 150, 0.55)';
  for (let i = 0; i < 40; i++) {
    const x = (i * 53) % 350;
    const y = 420 + ((i * 37) % 200);
    c.fillRect(x, y, 5, 7);
  }

  // The caption: big block letters, drawn as rectangles so no font is needed.
  const letras = {
    H: [[0, 0, 1, 5], [2, 0, 1, 5], [1, 2, 1, 1]],
    O: [[0, 0, 3, 1], [0, 4, 3, 1], [0, 1, 1, 3], [2, 1, 1, 3]],
    L: [[0, 0, 1, 5], [1, 4, 2, 1]],
    A: [[0, 0, 3, 1], [0, 1, 1, 4], [2, 1, 1, 4], [1, 2, 1, 1]],
  };
  const u = 22;
  c.fillStyle = '#ffffff';
  c.shadowColor = 'rgba(0,0,0,0.35)';
  c.shadowBlur = 12;
  let x = 28;
  for (const letra of 'HOLA') {
    for (const [lx, ly, lw, lh] of letras[letra]) c.fillRect(x + lx * u, 150 + ly * u, lw * u, lh * u);
    x += 4 * u - 10;
  }
  c.shadowBlur = 0;

  // The person in front of the caption: hair, face, neck, shoulders.
  const piel = c.createLinearGradient(130, 0, 240, 0);
  piel.addColorStop(0, '#8a5a44');
  piel.addColorStop(1, '#c98d6c');
  c.fillStyle = '#1c1420';
  c.beginPath();
  c.moveTo(30, 640);
  c.bezierCurveTo(40, 470, 110, 430, 180, 425);
  c.bezierCurveTo(250, 430, 320, 470, 330, 640);
  c.fill();
  c.fillStyle = '#4b7bd1';
  c.beginPath();
  c.moveTo(55, 640);
  c.bezierCurveTo(70, 490, 120, 455, 180, 452);
  c.bezierCurveTo(240, 455, 290, 490, 305, 640);
  c.fill();
  c.fillStyle = piel;
  c.fillRect(155, 330, 50, 110);
  c.beginPath();
  c.ellipse(180, 290, 62, 78, 0, 0, Math.PI * 2);
  c.fill();
  c.fillStyle = '#2a1a14';
  c.beginPath();
  c.ellipse(180, 248, 70, 52, 0, Math.PI, Math.PI * 2);
  c.fill();
  c.beginPath();
  c.ellipse(122, 280, 16, 48, 0.15, 0, Math.PI * 2);
  c.ellipse(238, 280, 16, 48, -0.15, 0, Math.PI * 2);
  c.fill();
  c.fillStyle = '#2a1a14';
  c.beginPath();
  c.ellipse(158, 292, 7, 5, 0, 0, Math.PI * 2);
  c.ellipse(202, 292, 7, 5, 0, 0, Math.PI * 2);
  c.fill();
  c.strokeStyle = '#6b2f2a';
  c.lineWidth = 4;
  c.lineCap = 'round';
  c.beginPath();
  c.arc(180, 318, 20, 0.2 * Math.PI, 0.8 * Math.PI);
  c.stroke();

  // A soft rim of light where the cut-out meets the background.
  c.strokeStyle = 'rgba(255, 190, 220, 0.35)';
  c.lineWidth = 3;
  c.beginPath();
  c.ellipse(180, 290, 64, 80, 0, 0, Math.PI * 2);
  c.stroke();

  return lienzo.toDataURL('image/jpeg', 0.86);
}

const { contexto, cerrar } = await abrirChromium();
try {
  const pagina = await contexto.newPage();
  await pagina.setContent('<!doctype html><body></body>');
  const direccion = await pagina.evaluate(dibujar);
  writeFileSync(destino, Buffer.from(direccion.split(',')[1], 'base64'));
  console.log(`cuadro.mjs: escrito ${destino}`);
} finally {
  await cerrar();
}
