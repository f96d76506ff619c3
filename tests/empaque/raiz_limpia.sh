#!/usr/bin/env bash
# The .deb installed where nothing of this build is: a fresh minimal Debian 12 root
# (debootstrap --variant=minbase), apt-get install ./…deb pulling its dependencies from the
# archive, Debian's own nodejs among them. There the installed program, on this test's display
# and bus, launches its worker on that root's Node.js and ends cleanly (arrancar.sh, run inside
# the root). Nothing is kept between runs. Needs root (debootstrap, chroot, mounts), which
# the test command has in CI; elsewhere it is skipped.
# usage: raiz_limpia.sh <cpack> <build> <source> <installation dir, relative>
source "$(dirname "$0")/comun.sh"
cpack=$1 build=$2 fuente=$3 dir_inst=$4
if [ "$(id -u)" != 0 ]; then
    echo "hace falta ser root para armar una raíz con debootstrap"
    exit 77
fi
espejo=${LUMBARO_ESPEJO_DEBIAN:-http://deb.debian.org/debian}
[ -n "${DISPLAY:-}" ] || falla "hace falta DISPLAY (la orden de pruebas da una pantalla virtual)"
bus=${DBUS_SESSION_BUS_ADDRESS:-}
[ -n "$bus" ] || falla "hace falta un bus de sesión (la orden de pruebas da uno)"
etapa() { echo "raiz_limpia: $1 en $((SECONDS - inicio)) s"; inicio=$SECONDS; }
inicio=$SECONDS

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/paquete" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; falla "cpack -G DEB"; }
deb=$(ls "$tmp"/paquete/lumbaro_*.deb)
etapa "paquete"

raiz="$tmp/raiz"
debootstrap --variant=minbase bookworm "$raiz" "$espejo" >"$tmp/debootstrap.log" 2>&1 ||
    { tail -20 "$tmp/debootstrap.log" >&2; falla "debootstrap --variant=minbase bookworm"; }
[ ! -e "$raiz/usr/bin/node" ] || falla "la raíz recién hecha ya trae Node.js"
etapa "debootstrap"

cp "$deb" "$raiz/tmp/"
mkdir -p "$raiz/tmp/prueba"
cp "$(dirname "$0")/arrancar.sh" "$(dirname "$0")/comun.sh" "$raiz/tmp/prueba/"
[ -z "${XAUTHORITY:-}" ] || cp "$XAUTHORITY" "$raiz/tmp/prueba/xauth"
socket_bus=
case "$bus" in
    unix:path=*) socket_bus=${bus#unix:path=}; socket_bus=${socket_bus%%,*} ;;
    unix:abstract=*) ;;  # abstract sockets need no file in the root
    *) falla "no sé llevar el bus $bus a la raíz" ;;
esac

# The root's mounts live in a namespace of their own and go with it. The root is first made a
# mount point of its own, which also works where / is not one (inside a chroot); where that
# bind reached the outer namespace too, it is undone at the end.
al_salir+=("mountpoint -q '$raiz' && umount -l '$raiz'")
adentro=0
unshare -m --propagation unchanged bash -euo pipefail -c '
    raiz=$1 socket_bus=$2; shift 2
    mount --bind "$raiz" "$raiz"
    mount --make-rprivate "$raiz"
    mount -t proc proc "$raiz/proc"
    mount --rbind /dev "$raiz/dev"
    mkdir -p "$raiz/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$raiz/tmp/.X11-unix"
    if [ -n "$socket_bus" ]; then
        mkdir -p "$raiz$(dirname "$socket_bus")"
        touch "$raiz$socket_bus"
        mount --bind "$socket_bus" "$raiz$socket_bus"
    fi
    exec chroot "$raiz" "$@"
' raiz_limpia "$raiz" "$socket_bus" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DISPLAY="$DISPLAY" XAUTHORITY=/tmp/prueba/xauth DBUS_SESSION_BUS_ADDRESS="$bus" \
    bash -euo pipefail -c '
        deb=$1 dir_inst=$2
        apt-get update -qq
        # A root thrown away at the end needs no flush to the disk after each file.
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            -o DPkg::Options::=--force-unsafe-io "$deb" \
            >/tmp/apt.log 2>&1 || { tail -30 /tmp/apt.log >&2; exit 1; }
        echo "raiz_limpia: instalados $(dpkg-query -W -f="\${Package}\n" | wc -l) paquetes;" \
            "Node.js $(/usr/bin/node --version) de $(dpkg-query -S "$(readlink -f /usr/bin/node)")"
        bash /tmp/prueba/arrancar.sh /usr "$dir_inst" bin
    ' raiz_limpia "/tmp/$(basename "$deb")" "$dir_inst" || adentro=$?
etapa "instalar y arrancar en la raíz"
[ "$adentro" = 0 ] || falla "el programa instalado en la raíz limpia no anduvo (salida $adentro)"
