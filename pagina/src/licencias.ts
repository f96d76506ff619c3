// What the page says about the models the worker uses and the licences they come with.
import ben2 from '../licencias/BEN2-LICENSE.txt?raw';
import ben3 from '../licencias/BEN3-LICENSE.txt?raw';
import dinov3 from '../licencias/DINOv3-LICENSE.txt?raw';
import yunet from '../licencias/YuNet-LICENSE.txt?raw';

const notaBen3 =
  'BEN3, modelo de recorte de Prama LLC, de la misma familia que BEN2 (github.com/PramaLLC). ' +
  'Lumbaro usa su propia exportación del modelo a ONNX, a 768 x 768 (id ben3-768). ' +
  'Los pesos de DINOv3 que lleva dentro se reparten con la DINOv3 License (más abajo).';

const notaBen2 =
  'BEN2, modelo de recorte de Prama LLC (github.com/PramaLLC/BEN2 y huggingface.co/PramaLLC/BEN2). ' +
  'Lumbaro usa su propia exportación a ONNX a 640 x 640 en coma flotante de 16 bits ' +
  '(archivo ben2-640-fp16.onnx), para analizar cada clip, y una exportación a ONNX publicada ' +
  'a 1024 x 1024 (archivo model_fp16.onnx), para quitar el fondo.';

const notaYunet =
  'YuNet, detector de caras de Shiqi Yu: archivo face_detection_yunet_2026may.onnx, de OpenCV Zoo ' +
  '(github.com/opencv/opencv_zoo). Lumbaro usa el archivo tal como se publica, para encontrar las caras en cada clip.';

/** Joins the hard-wrapped lines of each paragraph, so the narrow block wraps them itself. */
export function unirParrafos(texto: string): string {
  return texto
    .trim()
    .split(/\n\s*\n/)
    .map((p) => p.replace(/[ \t]*\n[ \t]*/g, ' '))
    .join('\n\n');
}

export const licencias = {
  introduccion:
    'El recorte más fino de la calidad Alta usa BEN3, de Prama LLC, con la licencia MIT; lleva dentro pesos de ' +
    'DINOv3, de Meta, con la DINOv3 License. Para encontrar dónde va el texto en cada clip usa BEN2, de Prama LLC, ' +
    'y YuNet, de Shiqi Yu, los dos con la licencia MIT. Lumbaro los usa y los reparte con estas licencias.',
  secciones: [
    // The note is ours, in Spanish; the licence itself is English.
    { titulo: 'BEN3', nota: notaBen3, texto: unirParrafos(ben3) },
    { titulo: 'DINOv3 License', nota: null, texto: unirParrafos(dinov3) },
    { titulo: 'BEN2', nota: notaBen2, texto: unirParrafos(ben2) },
    { titulo: 'YuNet', nota: notaYunet, texto: unirParrafos(yunet) },
  ],
};
