#!/usr/bin/env bash
# cmake --install lays out the installation directory, the launcher link, the desktop entry,
# the metainfo and the icons; DESTDIR is honoured and installing again over a tree works.
# The worker link points at the Node.js chosen for installations (LUMBARO_NODE_INSTALADO), never
# at the build's own.
# usage: instalacion.sh <cmake> <build> <id> <installation dir, relative> <bindir> <1 with the program>
#        <the installed worker link's Node.js>
source "$(dirname "$0")/comun.sh"
cmake=$1 build=$2 id=$3 dir_inst=$4 bindir=$5 con_programa=$6 node_instalado=$7

revisar_arbol() {  # <root of the installed prefix>
    local p=$1
    [ -f "$p/share/applications/$id.desktop" ] || falla "falta share/applications/$id.desktop en $p"
    [ -f "$p/share/metainfo/$id.metainfo.xml" ] || falla "falta share/metainfo/$id.metainfo.xml en $p"
    local t
    for t in 32 128 256; do
        local png="$p/share/icons/hicolor/${t}x${t}/apps/$id.png"
        [ -f "$png" ] || falla "falta $png"
        file -b "$png" | grep -q "PNG image data, $t x $t," || falla "$png no es un PNG de $t px: $(file -b "$png")"
    done
    if [ "$con_programa" = 1 ]; then
        [ -x "$p/$dir_inst/lumbaro" ] || falla "falta el programa $p/$dir_inst/lumbaro"
        local lanzador="$p/$bindir/lumbaro"
        [ -L "$lanzador" ] || falla "$lanzador no es un enlace"
        local destino
        destino=$(readlink "$lanzador")
        case "$destino" in /*) falla "el enlace $lanzador es absoluto: $destino" ;; esac
        [ "$(readlink -f "$lanzador")" = "$(readlink -f "$p/$dir_inst/lumbaro")" ] ||
            falla "$lanzador lleva a $(readlink -f "$lanzador"), no al programa"
    fi
    local enlace_node="$p/$dir_inst/bin/node/node"
    [ -L "$enlace_node" ] || falla "$enlace_node no es un enlace"
    [ "$(readlink "$enlace_node")" = "$node_instalado" ] ||
        falla "$enlace_node lleva a $(readlink "$enlace_node"), no a $node_instalado"
    # Nothing of ours outside the prefix's usual folders.
    local raro
    raro=$(cd "$p" && find . -mindepth 1 -maxdepth 1 ! -name bin ! -name share ! -name "${dir_inst%%/*}")
    [ -z "$raro" ] || falla "quedó fuera del lugar: $raro"
}

# A plain prefix, then the same again over it (the link is replaced, not refused).
instalar "$cmake" "$build" "$tmp/prefijo"
revisar_arbol "$tmp/prefijo"
instalar "$cmake" "$build" "$tmp/prefijo"
revisar_arbol "$tmp/prefijo"

# Staged: everything lands under DESTDIR, and the link is still right once staged.
instalar "$cmake" "$build" /opt/lumbaro-prueba-$$ DESTDIR="$tmp/escena"
[ ! -e /opt/lumbaro-prueba-$$ ] || falla "se instaló fuera de DESTDIR"
revisar_arbol "$tmp/escena/opt/lumbaro-prueba-$$"
echo "instalación revisada"
