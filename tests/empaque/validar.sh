#!/usr/bin/env bash
# The installed desktop entry and metainfo pass their validators and carry the program's name,
# description, version and icon, as written in the sources.
# usage: validar.sh <cmake> <build> <source> <id>
source "$(dirname "$0")/comun.sh"
cmake=$1 build=$2 fuente=$3 id=$4

# The values as the sources state them, read independently of the build's own parsing.
descripcion=$(tr '\n' ' ' <"$fuente/src/plataforma/manifiesto.hpp" | sed -n 's/.*descripcion = *"\([^"]*\)".*/\1/p')
version=$(sed -n 's/^project(Lumbaro VERSION \([0-9.]*\).*/\1/p' "$fuente/CMakeLists.txt")
[ -n "$descripcion" ] && [ -n "$version" ] || falla "no se leyeron la descripción y la versión de las fuentes"

instalar "$cmake" "$build" "$tmp/p"
escritorio="$tmp/p/share/applications/$id.desktop"
metainfo="$tmp/p/share/metainfo/$id.metainfo.xml"

desktop-file-validate "$escritorio" || falla "desktop-file-validate rechaza $escritorio"
appstreamcli validate --no-net --explain "$metainfo" || falla "appstreamcli rechaza $metainfo"

clave() { sed -n "s/^$1=//p" "$escritorio"; }
[ "$(clave Name)" = Lumbaro ] || falla "Name=$(clave Name)"
[ "$(clave Comment)" = "$descripcion" ] || falla "Comment=$(clave Comment)"
[ "$(clave Exec)" = lumbaro ] || falla "Exec=$(clave Exec)"
[ "$(clave StartupNotify)" = false ] || falla "StartupNotify=$(clave StartupNotify)"
[ "$(clave X-Lumbaro-Version)" = "$version" ] || falla "X-Lumbaro-Version=$(clave X-Lumbaro-Version)"
[ -f "$tmp/p/share/icons/hicolor/256x256/apps/$(clave Icon).png" ] || falla "Icon=$(clave Icon) no está en hicolor"

# The metainfo, read back as XML.
/usr/bin/python3 - "$metainfo" "$id" "$descripcion" "$version" <<'PY' || falla "metainfo"
import sys, xml.etree.ElementTree as ET
ruta, id_, descripcion, version = sys.argv[1:]
c = ET.parse(ruta).getroot()
esperado = {
    "id": id_, "name": "Lumbaro", "summary": descripcion,
    "launchable": id_ + ".desktop", "releases/release[1]@version": version,
}
for camino, valor in esperado.items():
    camino, _, atributo = camino.partition("@")
    nodo = c.find(camino)
    leido = None if nodo is None else (nodo.get(atributo) if atributo else (nodo.text or "").strip())
    if leido != valor:
        sys.exit(f"{camino}{'@' + atributo if atributo else ''}: {leido!r}, se esperaba {valor!r}")
PY
echo "entrada de escritorio y metainfo válidas"
