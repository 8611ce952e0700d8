#!/bin/sh
# Makes throwaway code-signing certificates and signs copies of the two builds of the stub
# launcher (which record their starts) with them, so that nothing secret is ever committed.
# Usage:
#   make-signed-stubs.sh OUT_DIR INSTALLED_STUB DOWNLOADED_STUB OBJDUMP
# OUT_DIR then holds, built afresh:
#   installed-unsigned.exe, installed-a.exe    the installed stub as it is, signed by A
#   installed-a-altered.exe     signed by A, one code byte changed afterwards (bad digest)
#   installed-a-unreadable.exe  signed by A, then the signature's own bytes wiped
#   download-unsigned.exe, download-a.exe, download-b.exe, download-lookalike.exe,
#   download-a-altered.exe      the same for the downloaded stub, and signed by B and by
#                               the lookalike
# A and the lookalike share their issuer and their common name and differ only in the
# organisation; B is a self-signed publisher of its own.
set -eu
out=$1 stub1=$2 stub2=$3 objdump=$4
rm -rf "$out"
. "$(dirname "$0")/../support/certificates.sh"
certificates_in "$out/keys"

self_signed root "/C=FR/O=Vantorelle/CN=Vantorelle Test Root" ca
issued_by_root a "/C=FR/O=Vantorelle/CN=Vantorelle Editions"
issued_by_root lookalike "/C=FR/O=Imitations/CN=Vantorelle Editions"
self_signed b "/C=FR/O=Autre Editeur/CN=Autre Editeur" signer

# sign SIGNER IN OUT
sign() {
    osslsigncode sign -certs "$keys/$1.chain" -key "$keys/$1.key" -h sha256 \
        -n "Lanceur" -in "$2" -out "$3" >/dev/null
}

# flip_byte FILE OFFSET: inverts the byte at OFFSET in place.
flip_byte() {
    old=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
    printf "$(printf '\\%03o' $((old ^ 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

# code_offset FILE: where the code section starts in the file.
code_offset() {
    printf '%d' "0x$("$objdump" -h "$1" | awk '$2 == ".text" { print $6; exit }')"
}

# signature_offset FILE: where the signature's DER bytes start (past WIN_CERTIFICATE).
signature_offset() {
    echo $(($(printf '%d' "0x$("$objdump" -p "$1" | awk '/Security Directory/ { print $3; exit }')") + 8))
}

cp "$stub1" "$out/installed-unsigned.exe"
cp "$stub2" "$out/download-unsigned.exe"
sign a "$stub1" "$out/installed-a.exe"
sign a "$stub2" "$out/download-a.exe"
sign b "$stub2" "$out/download-b.exe"
sign lookalike "$stub2" "$out/download-lookalike.exe"

for who in installed download; do
    cp "$out/$who-a.exe" "$out/$who-a-altered.exe"
    flip_byte "$out/$who-a-altered.exe" $(($(code_offset "$out/$who-a.exe") + 16))
done

cp "$out/installed-a.exe" "$out/installed-a-unreadable.exe"
start=$(signature_offset "$out/installed-a.exe")
dd if=/dev/zero of="$out/installed-a-unreadable.exe" bs=1 seek="$start" count=64 \
    conv=notrunc 2>/dev/null

rm -rf "$keys"
