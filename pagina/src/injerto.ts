// The redraw in place: the body ends as the same tree a replacement by the new markup gives,
// but every node that keeps its kind and place is kept. The engine then repaints only what
// changed, a kept picture is not decoded and laid out again, and a kept control keeps the focus.
// A full replacement repainted the whole window once a second while a clip was being cut.

export function injertar(destino: Element, marcado: string) {
  const plantilla = destino.ownerDocument.createElement('template');
  plantilla.innerHTML = marcado;
  igualarHijos(destino, plantilla.content);
}

// Elements match by tag, class, focus key (a changed class drawn at once, not through the
// style's transitions) and `data-clave`, which makes an element new whenever it changes; a
// picture also by its address, so a new picture is a new element.
function mismo(viejo: Node, nuevo: Node): boolean {
  if (viejo.nodeType !== nuevo.nodeType || viejo.nodeName !== nuevo.nodeName) return false;
  if (!(viejo instanceof Element) || !(nuevo instanceof Element)) return true;
  if (viejo.namespaceURI !== nuevo.namespaceURI) return false;
  for (const clave of ['class', 'data-foco', 'data-clave'])
    if (viejo.getAttribute(clave) !== nuevo.getAttribute(clave)) return false;
  return viejo.localName !== 'img' || viejo.getAttribute('src') === nuevo.getAttribute('src');
}

function igualarHijos(viejo: Node, nuevo: Node) {
  let v = viejo.firstChild;
  for (let n = nuevo.firstChild; n; ) {
    const siguiente = n.nextSibling;
    if (v && mismo(v, n)) {
      igualar(v, n);
      v = v.nextSibling;
    } else viejo.insertBefore(n, v);
    n = siguiente;
  }
  while (v) {
    const siguiente = v.nextSibling;
    viejo.removeChild(v);
    v = siguiente;
  }
}

function igualar(viejo: Node, nuevo: Node) {
  if (!(viejo instanceof Element) || !(nuevo instanceof Element)) {
    if (viejo.nodeValue !== nuevo.nodeValue) viejo.nodeValue = nuevo.nodeValue;
    return;
  }
  for (const a of [...viejo.attributes])
    if (!nuevo.hasAttributeNS(a.namespaceURI, a.localName)) viejo.removeAttributeNS(a.namespaceURI, a.localName);
  for (const a of nuevo.attributes)
    if (viejo.getAttributeNS(a.namespaceURI, a.localName) !== a.value) viejo.setAttributeNS(a.namespaceURI, a.name, a.value);
  // What a person changed in a box is its state, not its attribute: the snapshot's wins, as when
  // the box was drawn anew.
  if (viejo instanceof HTMLInputElement && nuevo instanceof HTMLInputElement) {
    if (viejo.checked !== nuevo.checked) viejo.checked = nuevo.checked;
    if (viejo.value !== nuevo.value) viejo.value = nuevo.value;
  }
  igualarHijos(viejo, nuevo);
}
