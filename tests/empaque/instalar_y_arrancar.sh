#!/usr/bin/env bash
# cmake --install into a temporary prefix, then run the installed program (arrancar.sh).
# usage: instalar_y_arrancar.sh <cmake> <build> <installation dir, relative> <bindir> <1 with the program>
#        <the installed worker link's Node.js>
source "$(dirname "$0")/comun.sh"
cmake=$1 build=$2 dir_inst=$3 bindir=$4 con_programa=$5 node_instalado=$6
if [ "$con_programa" != 1 ]; then
    echo "todavía no hay programa que instalar"
    exit 77
fi
if [ ! -x "$node_instalado" ]; then
    echo "el trabajador instalado correría en $node_instalado, que esta máquina no tiene"
    exit 77
fi
instalar "$cmake" "$build" "$tmp/p"
bash "$(dirname "$0")/arrancar.sh" "$tmp/p" "$dir_inst" "$bindir"
