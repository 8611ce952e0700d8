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
keys=$work/keys
mkdir -p "$keys"

cat >"$keys/ext.cnf" <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
CNF
subject="C=FR, O=Atelier Verif, CN=Atelier Verif Test"
# self_signed NAME SUBJECT EXTENSIONS
self_signed() {
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "$2" \
        -keyout "$keys/$1.key" -out "$keys/$1.crt" -config "$keys/ext.cnf" -extensions "$3" \
        2>/dev/null
}
self_signed publisher "/C=FR/O=Atelier Verif/CN=Atelier Verif Test" signer
self_signed other "/C=FR/O=Autre/CN=Autre" signer
self_signed root "/C=FR/O=Atelier Verif/CN=Atelier Verif Root" ca
openssl req -new -newkey rsa:2048 -nodes -sha256 -subj "/C=FR/O=Atelier Verif/CN=Issued" \
    -keyout "$keys/issued.key" -out "$keys/issued.csr" 2>/dev/null
openssl x509 -req -sha256 -days 2 -in "$keys/issued.csr" -CA "$keys/root.crt" \
    -CAkey "$keys/root.key" -set_serial 0x5e11 -extfile "$keys/ext.cnf" -extensions signer \
    -out "$keys/issued.crt" 2>/dev/null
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
