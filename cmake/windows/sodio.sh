#!/usr/bin/env bash
# sodio.sh DESTINO
# Builds libsodium for mingw-w64 from Debian's own source package and installs it (static
# library and headers) under DESTINO. Debian ships no mingw build of it. The source is fetched
# with apt-get through a private source list built from the system's own entries, so the
# system's apt configuration and package lists are left alone.
set -euo pipefail
destino=$(realpath -m "$1")
[ -f "$destino/lib/libsodium.a" ] && exit 0
trabajo="$destino.trabajo"
rm -rf "$trabajo"
mkdir -p "$trabajo/apt/listas/partial" "$trabajo/apt/cache/archives/partial" "$trabajo/apt/partes"

# The system's sources as source entries.
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$trabajo/apt/partes/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" > "$trabajo/apt/partes/$(basename "$f").list"
done
touch "$trabajo/apt/vacia.list"
apt=(-o "Dir::Etc::SourceList=$trabajo/apt/vacia.list"
     -o "Dir::Etc::SourceParts=$trabajo/apt/partes"
     -o "Dir::State::Lists=$trabajo/apt/listas"
     -o "Dir::Cache=$trabajo/apt/cache"
     -o "APT::Sandbox::User=root")
apt-get "${apt[@]}" -qq update
(cd "$trabajo" && apt-get "${apt[@]}" -qq source libsodium >/dev/null)
fuente=$(find "$trabajo" -maxdepth 1 -type d -name 'libsodium-*' | head -1)
[ -n "$fuente" ] || { echo "sodio.sh: no encontré la fuente de libsodium" >&2; exit 1; }

cd "$fuente"
# -s and the variable keep autogen from downloading newer config.guess/config.sub.
DO_NOT_UPDATE_CONFIG_SCRIPTS=1 ./autogen.sh -s >/dev/null 2>&1
./configure -q --host=x86_64-w64-mingw32 --disable-shared --enable-static \
    --prefix="$destino" CC=x86_64-w64-mingw32-gcc-posix >/dev/null
make -s -j"$(nproc)" >/dev/null 2>&1
make -s install >/dev/null
cd /
rm -rf "$trabajo"
echo "sodio.sh: libsodium para Windows en $destino"
