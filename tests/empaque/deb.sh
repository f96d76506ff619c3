#!/usr/bin/env bash
# cpack -G DEB builds lumbaro_<version>_<arch>.deb whose control data names the program, its
# description and version, and whose dependencies are computed and include nodejs (>= 18); the
# package holds the installed tree with its worker link stored as /usr/bin/node (what the
# nodejs dependency provides on any machine), has no maintainer scripts (removing it never
# touches the user's data), and the program unpacked from it runs (arrancar.sh).
# usage: deb.sh <cpack> <build> <source> <id> <1 with the program> <installation dir, relative>
source "$(dirname "$0")/comun.sh"
cpack=$1 build=$2 fuente=$3 id=$4 con_programa=$5 dir_inst=$6

descripcion=$(tr '\n' ' ' <"$fuente/src/plataforma/manifiesto.hpp" | sed -n 's/.*descripcion = *"\([^"]*\)".*/\1/p')
version=$(sed -n 's/^project(Lumbaro VERSION \([0-9.]*\).*/\1/p' "$fuente/CMakeLists.txt")
arq=$(dpkg --print-architecture)

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/paquete" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; falla "cpack -G DEB"; }
deb="$tmp/paquete/lumbaro_${version}_$arq.deb"
[ -f "$deb" ] || { ls -la "$tmp/paquete" >&2; falla "no está $deb"; }
echo "paquete: $(basename "$deb"), $(stat -c %s "$deb") bytes"

dpkg-deb --info "$deb" | tee "$tmp/info.txt"
campo() { dpkg-deb --field "$deb" "$1"; }
[ "$(campo Package)" = lumbaro ] || falla "Package: $(campo Package)"
[ "$(campo Version)" = "$version" ] || falla "Version: $(campo Version)"
[ "$(campo Architecture)" = "$arq" ] || falla "Architecture: $(campo Architecture)"
[ "$(campo Description | head -1)" = "$descripcion" ] || falla "Description: $(campo Description | head -1)"
[ -n "$(campo Maintainer)" ] && [ -n "$(campo Section)" ] || falla "faltan Maintainer o Section"
depende=", $(campo Depends),"
case "$depende" in *", nodejs (>= 18),"*) ;; *) falla "Depends no pide nodejs (>= 18): $depende" ;; esac
if [ "$con_programa" = 1 ]; then
    # Computed by dpkg-shlibdeps from the program's libraries.
    case "$depende" in *", libc6 (>= "*) ;; *) falla "Depends sin las bibliotecas del programa: $depende" ;; esac
fi

# No maintainer scripts: installing and removing only adds and removes these files.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm' || true)
[ -z "$scripts" ] || falla "el paquete trae scripts: $scripts"

dpkg-deb --contents "$deb" >"$tmp/contenido.txt"
for f in "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    "./usr/share/icons/hicolor/32x32/apps/$id.png" "./usr/share/icons/hicolor/128x128/apps/$id.png" \
    "./usr/share/icons/hicolor/256x256/apps/$id.png"; do
    grep -q " $f\$" "$tmp/contenido.txt" || falla "el paquete no trae $f"
done

# The link as the archive stores it, not as this machine resolves it.
enlace=$(grep -F " ./usr/$dir_inst/bin/node/node -> " "$tmp/contenido.txt" || true)
[ -n "$enlace" ] || falla "el paquete no trae el enlace ./usr/$dir_inst/bin/node/node"
[ "${enlace##* -> }" = /usr/bin/node ] || falla "el enlace del trabajador es $enlace, no /usr/bin/node"

# Installed-Size is what the files take, links counted as links (bin/node/node is a link to
# the system's Node.js, not a copy of it).
dpkg-deb -x "$deb" "$tmp/raiz"
ocupa=$(du -sk "$tmp/raiz" | cut -f1)
tamano=$(campo Installed-Size)
((tamano <= 2 * ocupa + 16)) || falla "Installed-Size: $tamano KiB, los archivos ocupan $ocupa KiB"

if [ "$con_programa" = 1 ] && [ ! -x /usr/bin/node ]; then
    echo "no corro el programa desempacado: su trabajador necesita /usr/bin/node, que esta máquina no tiene"
elif [ "$con_programa" = 1 ]; then
    lanzador=$(readlink "$tmp/raiz/usr/bin/lumbaro") || falla "el paquete no trae usr/bin/lumbaro"
    dir_inst=$(dirname "$(realpath -m --relative-to="$tmp/raiz/usr" "$tmp/raiz/usr/bin/$lanzador")")
    bash "$(dirname "$0")/arrancar.sh" "$tmp/raiz/usr" "$dir_inst" bin
fi
