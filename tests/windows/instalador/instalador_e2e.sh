#!/usr/bin/env bash
# instalador_e2e.sh WINE64 ID INSTALADOR INSTALADOR_SIGUIENTE ACTUALIZAR MINISIGN PYTHON
#                   [PFX CLAVE PLUGINS]
# A Windows user's whole path under Wine, in a fresh prefix: silent install; the installed
# program started hidden runs the shipped node.exe with the bundled worker; "--salir" ends both;
# an update to the next release, served on loopback and signed with a key made here, is found,
# downloaded, checked and installed passively while the old program runs; an install over a
# hung Lumbaro gives up and withdraws its exit request; an install over a node.exe that still
# holds its file fails and changes nothing; silent uninstall; an install with /D= and a re-run
# without it, which updates that folder. Given the signing certificate
# (PFX, the file of its password or "-", the signed plug-ins' folder), every signature of the
# build, and those of the installed program and uninstaller, are checked against it.
set -euo pipefail
wine=$1 id=$2 instalador=$3 siguiente=$4 actualizar=$5 minisign=$6 python=$7
pfx=${8:-} clave_pfx=${9:-} plugins=${10:-}
for f in "$instalador" "$siguiente" "$actualizar"; do
    [ -f "$f" ] || {
        echo "falta $f: se arma con cmake --build build-windows --target instalador instalador_prueba actualizar" >&2
        exit 1
    }
done

trabajo=$(mktemp -d /tmp/lumbaro-instalador.XXXXXX)
# Wine's menu builder off: it would write desktop entries and icons for the Start menu's
# shortcut; where it writes is this run's own, to see that it wrote nothing.
export WINEPREFIX="$trabajo/prefijo" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export XDG_DATA_HOME="$trabajo/xdg/datos" XDG_CONFIG_HOME="$trabajo/xdg/config"
servidor_wine=$(dirname "$wine")/wineserver
[ -x "$servidor_wine" ] || servidor_wine=$(command -v wineserver)
pid_http= pid_tomado=
limpiar() {
    [ -n "$pid_http" ] && kill "$pid_http" 2>/dev/null || true
    [ -n "$pid_tomado" ] && kill "$pid_tomado" 2>/dev/null || true
    "$servidor_wine" -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$trabajo"
}
trap limpiar EXIT

falla() {
    echo "FALLA: $*" >&2
    if [ -n "${datos:-}" ] && [ -f "$datos/app.txt" ]; then
        echo "--- app.txt" >&2
        cat "$datos/app.txt" >&2
    fi
    exit 1
}
paso() { echo "== $* ($((SECONDS))s)"; }

# Every Wine program gets files, never this script's pipes: Node fails on a Unix pipe.
w() { "$wine" "$@" </dev/null >>"$trabajo/wine.log" 2>&1; }
# The same, for its standard output alone.
w_salida() { "$wine" "$@" </dev/null 2>>"$trabajo/wine.log" | tr -d '\r'; }

# esperar SEGUNDOS DESCRIPCION COMANDO...: polls every half second.
esperar() {
    local segundos=$1 que=$2
    local limite=$((SECONDS + segundos))
    shift 2
    until "$@"; do
        ((SECONDS < limite)) || falla "en ${segundos}s no pasó: $que"
        sleep 0.5
    done
}

# Processes of this prefix whose command line holds the text (case ignored).
procesos() {
    local f
    for f in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
        tr '\0' ' ' 2>/dev/null <"${f%/environ}/cmdline" | grep -qiF -- "$1" && basename "${f%/environ}"
    done
    return 0
}
sin_procesos() { [ -z "$(procesos "$1")" ]; }
en_log() { grep -qF -- "$1" "$datos/app.txt" 2>/dev/null; }
dos_lanzamientos() { (($(grep -cF "trabajador lanzado (pid" "$datos/app.txt") >= 2)); }
# desde_linea N TEXTO: the log has the text after its first N lines.
desde_linea() { tail -n +$(($1 + 1)) "$datos/app.txt" | grep -qF -- "$2"; }

clave_apps="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$id"
clave_run="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
clave_aprobados="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"
# reg_valor CLAVE NOMBRE: the value's data, empty when it is not there.
reg_valor() {
    w_salida reg query "$1" /v "$2" | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
hay_clave() { "$wine" reg query "$1" </dev/null >/dev/null 2>&1; }
# Every file of a folder with its contents' hash and its change time, which any write, even
# one of attributes only, moves.
foto() { (cd "$1" && find . -type f -printf '%p %C@ ' -exec md5sum {} \; | sort); }

# firmado ARCHIVO...: each one carries a valid signature of the build's certificate.
firmado() {
    local f
    for f in "$@"; do
        osslsigncode verify -CAfile "$trabajo/certificado.pem" -in "$f" >"$trabajo/verificar.log" 2>&1 ||
            falla "la firma de $f no se verifica: $(grep -v '^$' "$trabajo/verificar.log" | tail -3)"
    done
}
if [ -n "$pfx" ]; then
    paso "firmas de lo armado"
    if [ "$clave_pfx" != - ]; then pase=(-passin "file:$clave_pfx"); else pase=(-passin pass:); fi
    openssl pkcs12 -in "$pfx" "${pase[@]}" -nokeys -out "$trabajo/certificado.pem" ||
        falla "no pude leer los certificados de $pfx"
    plugins_firmados=("$plugins"/*.dll)
    ((${#plugins_firmados[@]} > 1)) || falla "no hay plug-ins firmados en $plugins"
    firmado "$instalador" "$siguiente" "$(dirname "$siguiente")/lumbaro.exe" "${plugins_firmados[@]}"
fi

paso "prefijo nuevo, Windows 10"
# One server for the whole run instead of one per command.
mkdir -p "$WINEPREFIX"
"$servidor_wine" -p </dev/null >/dev/null 2>&1
w winecfg /v win10
unix() { w_salida winepath -u "$(w_salida cmd /c echo "%$1%")"; }
local_app=$(unix LOCALAPPDATA)
roaming=$(unix APPDATA)
[ -d "$local_app" ] && [ -d "$roaming" ] || falla "no encontré LOCALAPPDATA/APPDATA ($local_app, $roaming)"
carpeta="$local_app/Programs/Lumbaro"
datos="$local_app/Lumbaro"
acceso="$roaming/Microsoft/Windows/Start Menu/Programs/Lumbaro.lnk"
version=$(basename "$instalador" | sed 's/^lumbaro-\(.*\)-instalador\.exe$/\1/')
version_siguiente=$(basename "$siguiente" | sed 's/^lumbaro-\(.*\)-instalador\.exe$/\1/')

paso "instalación silenciosa de $version"
w "$instalador" /S || falla "el instalador terminó con $?"
for f in Lumbaro.exe bin/node/node.exe trabajador/trabajador.ts "Desinstalar Lumbaro.exe" \
    licencias/Node.js-LICENSE.txt licencias/libsodium-LICENSE.txt licencias/MIT.txt; do
    [ -f "$carpeta/$f" ] || falla "falta $carpeta/$f"
done
ls "$carpeta"/trabajador/miniaturas/*.jpg >/dev/null 2>&1 || falla "faltan las miniaturas del trabajador"
[ -f "$acceso" ] || falla "falta el acceso del menú Inicio $acceso"
carpeta_w=$(w_salida winepath -w "$carpeta")
lumbaro_w="$carpeta_w\\Lumbaro.exe"
instalado_en=$(reg_valor "$clave_apps" InstallLocation)
[ "$instalado_en" = "$carpeta_w" ] || falla "InstallLocation es '$instalado_en'"
[ "$(reg_valor "$clave_apps" DisplayVersion)" = "$version" ] || falla "DisplayVersion no es $version"
[ "$(reg_valor "$clave_apps" DisplayName)" = "Lumbaro" ] || falla "DisplayName no es Lumbaro"
[ "$(reg_valor "$clave_apps" QuietUninstallString)" = "\"$instalado_en\\Desinstalar Lumbaro.exe\" /S" ] ||
    falla "QuietUninstallString es '$(reg_valor "$clave_apps" QuietUninstallString)'"
for v in Publisher DisplayIcon UninstallString; do
    [ -n "$(reg_valor "$clave_apps" $v)" ] || falla "falta $v en la entrada de Aplicaciones"
done
for v in NoModify NoRepair; do
    [ "$(reg_valor "$clave_apps" $v)" = "0x1" ] || falla "$v no es 1"
done
tamano=$(($(reg_valor "$clave_apps" EstimatedSize)))
((tamano > 50000)) || falla "EstimatedSize es $tamano KB, menos que node.exe"
[ -z "$pfx" ] || firmado "$carpeta/Lumbaro.exe" "$carpeta/Desinstalar Lumbaro.exe"
[ -z "$(find "$trabajo/xdg" -type f 2>/dev/null)" ] ||
    falla "el constructor de menús de Wine escribió: $(find "$trabajo/xdg" -type f | head -3)"

paso "Lumbaro --oculta desde la carpeta instalada"
# A finished first run, so the worker starts; a file of the user's that nobody may touch.
mkdir -p "$datos"
printf '{"empezado":"2026-12-14T10:00:00Z","listo":"2026-12-14T10:01:00Z"}' >"$datos/app.json"
echo "del usuario" >"$datos/recuerdo.txt"
cp "$datos/app.json" "$trabajo/app.json.antes"
w "$lumbaro_w" --oculta &
esperar 60 "app $version arrancada" en_log "app $version arrancada"
esperar 120 "trabajador lanzado" en_log "trabajador lanzado (pid"
esperar 120 "estado.json del trabajador" test -s "$datos/estado.json"
esperar 60 "línea sistema" en_log "sistema: "
[ -n "$(procesos 'bin\node\node.exe')" ] || falla "no corre el node.exe instalado"
pid_worker=$(grep -o '"pid": *[0-9]*' "$datos/estado.json" | grep -o '[0-9]*$' || true)
grep -qF "trabajador lanzado (pid $pid_worker)" "$datos/app.txt" ||
    falla "estado.json no es del trabajador lanzado (pid $pid_worker)"

paso "Lumbaro --salir"
w "$lumbaro_w" --salir
esperar 40 "Lumbaro.exe terminó" sin_procesos 'Programs\Lumbaro\Lumbaro.exe'
esperar 10 "node.exe terminó" sin_procesos 'bin\node\node.exe'
en_log "salir" || falla "el log no dice salir"

paso "actualización a $version_siguiente mientras corre $version"
w "$lumbaro_w" --oculta &
esperar 120 "el trabajador otra vez" dos_lanzamientos
mkdir -p "$trabajo/firma" "$trabajo/web/api/escritorio/actualizacion/windows/x86_64" \
    "$trabajo/web/descargas" "$trabajo/descarga"
"$minisign" -G -W -f -p "$trabajo/firma/prueba.pub" -s "$trabajo/firma/prueba.key" >/dev/null
cp "$siguiente" "$trabajo/web/descargas/instalador.exe"
"$minisign" -S -s "$trabajo/firma/prueba.key" -m "$trabajo/web/descargas/instalador.exe" \
    -x "$trabajo/firma/instalador.minisig" -t "lumbaro $version_siguiente" >/dev/null
"$python" - "$trabajo/web" "$trabajo/puerto" <<'EOF' &
import functools, http.server, sys
raiz, archivo = sys.argv[1:3]
manejador = functools.partial(http.server.SimpleHTTPRequestHandler, directory=raiz)
manejador.func.log_message = lambda *a: None
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), manejador)
open(archivo + ".tmp", "w").write(str(s.server_address[1]))
__import__("os").rename(archivo + ".tmp", archivo)
s.serve_forever()
EOF
pid_http=$!
esperar 10 "el servidor de prueba" test -s "$trabajo/puerto"
base="http://127.0.0.1:$(cat "$trabajo/puerto")"
printf '{"version":"%s","platforms":{"windows-x86_64":{"url":"%s","signature":"%s"}}}' \
    "$version_siguiente" "$base/descargas/instalador.exe" \
    "$(base64 -w0 "$trabajo/firma/instalador.minisig")" \
    >"$trabajo/web/api/escritorio/actualizacion/windows/x86_64/$version"
w "$actualizar" "$base/api/escritorio/actualizacion/{{target}}/{{arch}}/{{current_version}}" \
    "$(base64 -w0 "$trabajo/firma/prueba.pub")" "$(w_salida winepath -w "$trabajo/descarga")" \
    --oculta || falla "la actualización falló: $(tail -3 "$trabajo/wine.log")"
esperar 120 "app $version_siguiente arrancada" en_log "app $version_siguiente arrancada"
# The old program left through its exit path before the new one started.
awk -v nueva="app $version_siguiente arrancada" '
    / salir$/ { salio = 1 } index($0, nueva) { exit !salio } END { if (!salio) exit 1 }' \
    "$datos/app.txt" || falla "la versión vieja no salió antes de que arrancara la nueva"
esperar 120 "el trabajador de la versión nueva" awk -v nueva="app $version_siguiente arrancada" '
    index($0, nueva) { vista = 1 } vista && /trabajador lanzado \(pid/ { hallado = 1 }
    END { exit !hallado }' "$datos/app.txt"
[ "$(procesos 'Programs\Lumbaro\Lumbaro.exe' | wc -l)" = 1 ] || falla "no corre exactamente un Lumbaro"
# It was running hidden, and the update leaves it so.
[ -n "$(procesos 'Lumbaro.exe --oculta')" ] || falla "la versión nueva no arrancó oculta"
[ "$(reg_valor "$clave_apps" DisplayVersion)" = "$version_siguiente" ] ||
    falla "DisplayVersion no es $version_siguiente"
cmp -s "$datos/app.json" "$trabajo/app.json.antes" || falla "app.json cambió"
[ -z "$pfx" ] || firmado "$carpeta/Lumbaro.exe" "$carpeta/Desinstalar Lumbaro.exe"
[ "$(cat "$datos/recuerdo.txt")" = "del usuario" ] || falla "los datos del usuario cambiaron"
w "$lumbaro_w" --salir
esperar 40 "Lumbaro.exe terminó" sin_procesos 'Programs\Lumbaro\Lumbaro.exe'
esperar 10 "node.exe terminó" sin_procesos 'bin\node\node.exe'

paso "instalación sobre un Lumbaro que no responde"
marca=$(wc -l <"$datos/app.txt")
w "$lumbaro_w" --oculta &
esperar 120 "el trabajador otra vez" desde_linea "$marca" "trabajador lanzado (pid"
pid_colgado=$(procesos 'Lumbaro.exe --oculta')
[ -n "$pid_colgado" ] || falla "no encontré el Lumbaro oculto"
kill -STOP $pid_colgado
antes=$(foto "$carpeta")
estado=0
w "$instalador" /S || estado=$?
marca=$(wc -l <"$datos/app.txt")
kill -CONT $pid_colgado
((estado == 2)) || falla "el instalador sobre un Lumbaro colgado terminó con $estado, no con 2"
[ "$(foto "$carpeta")" = "$antes" ] || falla "el instalador que se rindió cambió la carpeta"
# The request it gave up on was withdrawn: the resumed Lumbaro takes the next launch in, and
# that launch ends at once. With the exit still pending the launch would be told that it is
# ending, wait for it and stay as the new instance.
w "$lumbaro_w" &
lanzador=$!
esperar 60 "el Lumbaro reanudado tomó otro arranque" eval '! kill -0 $lanzador 2>/dev/null'
! desde_linea "$marca" " salir" || falla "el Lumbaro reanudado salió solo por el pedido retirado"
kill -0 $pid_colgado 2>/dev/null || falla "el Lumbaro reanudado terminó"
w "$lumbaro_w" --salir
esperar 40 "Lumbaro.exe terminó" sin_procesos 'Programs\Lumbaro\Lumbaro.exe'
esperar 10 "node.exe terminó" sin_procesos 'bin\node\node.exe'

paso "instalación sobre un node.exe que sigue tomando su archivo"
# As Windows holds a running program's image: no other opener may write it. Lumbaro itself
# has ended, so only the wait for the files stands between the installer and a half update.
cat >"$trabajo/tomar.js" <<'EOF'
// UV_FS_O_EXLOCK: opened with no sharing at all.
require("fs").openSync(process.execPath, 0x10000000);
require("fs").writeFileSync(process.argv[2], "");
setInterval(() => {}, 1000);
EOF
"$wine" "$carpeta_w\\bin\\node\\node.exe" "$(w_salida winepath -w "$trabajo/tomar.js")" \
    "$(w_salida winepath -w "$trabajo/tomado")" </dev/null >>"$trabajo/wine.log" 2>&1 &
pid_tomado=$!
esperar 60 "node.exe tomó su archivo" test -e "$trabajo/tomado"
antes=$(foto "$carpeta")
estado=0
w "$instalador" /S || estado=$?
((estado == 3)) || falla "el instalador sobre un archivo tomado terminó con $estado, no con 3"
[ "$(foto "$carpeta")" = "$antes" ] || falla "el instalador que falló cambió la carpeta"
[ "$(reg_valor "$clave_apps" DisplayVersion)" = "$version_siguiente" ] ||
    falla "el instalador que falló cambió DisplayVersion"
kill "$pid_tomado"
pid_tomado=
esperar 30 "el node.exe tomado terminó" sin_procesos 'tomar.js'

paso "desinstalación silenciosa"
w reg add "$clave_run" /v Lumbaro /d "$lumbaro_w --oculta" /f
w reg add "$clave_aprobados" /v Lumbaro /t REG_BINARY /d 020000000000000000000000 /f
[ -n "$(reg_valor "$clave_run" Lumbaro)" ] || falla "no pude poner el valor Run"
w "$carpeta_w\\Desinstalar Lumbaro.exe" /S
# The uninstaller runs from a copy in the temporary folder and returns at once.
esperar 60 "la carpeta instalada se fue" test ! -e "$carpeta"
esperar 30 "el desinstalador terminó" sin_procesos 'Au_.exe'
[ ! -e "$acceso" ] || falla "quedó el acceso del menú Inicio"
! hay_clave "$clave_apps" || falla "quedó la entrada de Aplicaciones"
[ -z "$(reg_valor "$clave_run" Lumbaro)" ] || falla "quedó el valor Run"
[ -z "$(reg_valor "$clave_aprobados" Lumbaro)" ] || falla "quedó el valor StartupApproved"
[ "$(cat "$datos/recuerdo.txt")" = "del usuario" ] && [ -f "$datos/app.json" ] ||
    falla "la desinstalación tocó los datos"

paso "instalación con /D= y una nueva sin /D="
# No space in it: NSIS takes /D= only unquoted, and Wine would quote it.
otra="$local_app/Otros/Lumbaro"
otra_w=$(w_salida winepath -w "$otra")
w "$instalador" /S "/D=$otra_w" || falla "el instalador con /D= terminó con $?"
[ -f "$otra/Lumbaro.exe" ] || falla "falta $otra/Lumbaro.exe"
[ "$(reg_valor "$clave_apps" InstallLocation)" = "$otra_w" ] ||
    falla "InstallLocation es '$(reg_valor "$clave_apps" InstallLocation)', no $otra_w"
w "$siguiente" /S || falla "el instalador sin /D= terminó con $?"
[ ! -e "$carpeta" ] || falla "el instalador sin /D= instaló otra copia en $carpeta"
[ "$(reg_valor "$clave_apps" DisplayVersion)" = "$version_siguiente" ] ||
    falla "DisplayVersion no es $version_siguiente tras actualizar $otra"
cmp -s "$otra/Lumbaro.exe" "$(dirname "$siguiente")/lumbaro.exe" ||
    falla "$otra/Lumbaro.exe no es el de $version_siguiente"

paso "listo"
echo "instalador_windows: todo el camino pasó"
