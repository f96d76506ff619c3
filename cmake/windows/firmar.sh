#!/usr/bin/env bash
# firmar.sh PFX CLAVE SELLO ARCHIVO...: signs each ARCHIVO in place with Authenticode (SHA-256)
# through osslsigncode, with the certificate and key in PFX. CLAVE is a file holding the PFX's
# password, or empty when it has none; SELLO an RFC 3161 timestamp server, or empty for no
# timestamp (the signature then stops being trusted when the certificate expires).
set -euo pipefail
pfx=$1 clave=$2 sello=$3
shift 3
opciones=(-pkcs12 "$pfx" -h sha256 -n Lumbaro)
if [ -n "$clave" ]; then opciones+=(-readpass "$clave"); else opciones+=(-pass ""); fi
[ -z "$sello" ] || opciones+=(-ts "$sello")
for archivo in "$@"; do
    rm -f "$archivo.firmando"
    if ! salida=$(osslsigncode sign "${opciones[@]}" -in "$archivo" -out "$archivo.firmando" 2>&1); then
        rm -f "$archivo.firmando"
        echo "firmar.sh: no pude firmar $archivo: $salida" >&2
        exit 1
    fi
    mv -f "$archivo.firmando" "$archivo"
done
