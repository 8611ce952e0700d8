# Sourced by the signing tests: throwaway code-signing keys and certificates made by
# openssl, so that nothing secret is ever kept.
#
#   certificates_in FOLDER          where the keys and certificates go (made if missing)
#   self_signed NAME SUBJECT KIND   NAME.key and NAME.crt, a self-signed certificate of
#                                   KIND "ca" or "signer" (code signing); NAME.chain is
#                                   NAME.crt
#   issued_by_root NAME SUBJECT     NAME.key and a signer's NAME.crt issued by the "root"
#                                   made before; NAME.chain is NAME.crt then the root's
# SUBJECT is in openssl's form, "/C=FR/O=.../CN=...".

certificates_in() {
    keys=$1
    mkdir -p "$keys"
    cat >"$keys/extensions.cnf" <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
}

self_signed() {
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "$2" \
        -keyout "$keys/$1.key" -out "$keys/$1.crt" \
        -config "$keys/extensions.cnf" -extensions "$3" 2>/dev/null
    cp "$keys/$1.crt" "$keys/$1.chain"
}

issued_by_root() {
    openssl req -new -newkey rsa:2048 -nodes -sha256 -subj "$2" \
        -keyout "$keys/$1.key" -out "$keys/$1.csr" 2>/dev/null
    openssl x509 -req -sha256 -days 2 -in "$keys/$1.csr" -CA "$keys/root.crt" \
        -CAkey "$keys/root.key" -set_serial "0x$(openssl rand -hex 8)" \
        -extfile "$keys/extensions.cnf" -extensions signer -out "$keys/$1.crt" 2>/dev/null
    cat "$keys/$1.crt" "$keys/root.crt" >"$keys/$1.chain"
}
