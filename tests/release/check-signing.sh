#!/bin/sh
# check-signing.sh SIGN_EXE VERIF_EXE SIGNER_OF WORK WINE_RUN
#
# scripts/sign-exe on the built Verif.exe with throwaway certificates: what it signs,
# Windows accepts as signed with SHA-256 by the certificate's subject, whether the key comes
# as PEM or in a PKCS#12 file; a wrong key or password, a missing certificate or a chain
# that cannot be checked fails with a message that says so, and leaves nothing behind.
set -u
sign=$1 verif=$2 signer_of=$3 work=$4 wine_run=$5
rm -rf "$work"
. "$(dirname "$0")/../support/certificates.sh"
certificates_in "$work/keys"

subject="C=FR, O=Atelier Verif, CN=Atelier Verif Test"
self_signed publisher "/C=FR/O=Atelier Verif/CN=Atelier Verif Test" signer
self_signed other "/C=FR/O=Autre/CN=Autre" signer
self_signed root "/C=FR/O=Atelier Verif/CN=Atelier Verif Root" ca
# Issued by the root, and given without it: a chain that cannot be checked.
issued_by_root issued "/C=FR/O=Atelier Verif/CN=Issued"
echo "un mot de passe" >"$keys/password"
echo "un autre" >"$keys/wrong-password"
openssl pkcs12 -export -in "$keys/publisher.crt" -inkey "$keys/publisher.key" \
    -passout "file:$keys/password" -out "$keys/publisher.p12"

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# wine_path, beside the wine-run that runs the checker.
. "$(dirname "$wine_run")/wine-env"

# signs NAME ARGS...: sign-exe succeeds, and Windows accepts what it wrote.
signs() {
    name=$1
    shift
    mkdir -p "$work/$name"
    out=$work/$name/Verif.exe
    if ! sh "$sign" "$verif" "$out" "$@" >"$work/$name.log" 2>&1; then
        fail "$name: sign-exe failed: $(cat "$work/$name.log")"
        return
    fi
    report=$("$wine_run" "$signer_of" "$(wine_path "$out")" 2>/dev/null | tr -d '\r')
    expected="subject: $subject
digest: SHA-256"
    [ "$report" = "$expected" ] || fail "$name: Windows says: $report"
    [ "$(ls -A "$work/$name")" = Verif.exe ] || fail "$name: left behind: $(ls -A "$work/$name")"
    echo "ok: $name"
}

# refuses NAME MESSAGE ARGS...: sign-exe fails, says MESSAGE, and writes nothing.
refuses() {
    name=$1 message=$2
    shift 2
    mkdir -p "$work/$name"
    if sh "$sign" "$verif" "$work/$name/Verif.exe" "$@" >"$work/$name.log" 2>&1; then
        fail "$name: signed all the same"
    fi
    grep -q "$message" "$work/$name.log" ||
        fail "$name: no \"$message\" in: $(cat "$work/$name.log")"
    [ -z "$(ls -A "$work/$name")" ] || fail "$name: left behind: $(ls -A "$work/$name")"
    echo "ok: $name"
}

signs pem "$keys/publisher.crt" "$keys/publisher.key"
signs pkcs12 "$keys/publisher.p12" --pass-file "$keys/password"
refuses key-of-another "does the key belong" "$keys/publisher.crt" "$keys/other.key"
refuses wrong-password "wrong password" "$keys/publisher.p12" --pass-file "$keys/wrong-password"
refuses no-certificate "cannot read the certificate" "$keys/missing.crt" "$keys/publisher.key"
refuses chain-not-given "does not verify" "$keys/issued.crt" "$keys/issued.key"

rm -rf "$keys"
[ "$failures" -eq 0 ]
