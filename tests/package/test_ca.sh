# A throwaway code-signing identity for the signing tests (sourced):
# make_test_ca DIR makes in DIR, with OpenSSL, a test CA (ca.pem), a
# code-signing certificate it issued (signer.pem) with its key encrypted
# under the password in password.txt (signer.key), the same as a PKCS#12
# file (signer.p12), and the two identity files packaging/sign.sh reads:
# identity-pkcs12 and identity-cert. Valid for two days, trusted nowhere.
# The password is always handed over as a file, never on a command line.
make_test_ca() {
  local dir="$1"
  mkdir -p "$dir"
  printf 'kel-test %s\n' "$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$dir/password.txt"
  # OpenSSL reads two lines from one file named by both -passin and -passout.
  cp "$dir/password.txt" "$dir/password-again.txt"
  cat >"$dir/ca.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = KelUtil test CA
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
  (cd "$dir" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -config ca.cnf \
      -extensions ca -subj "/CN=KelUtil test CA" &&
    openssl req -newkey rsa:2048 -passout file:password.txt -keyout signer.key -out signer.csr \
      -subj "/CN=KelUtil test signer" &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 \
      -extfile ca.cnf -extensions signer &&
    openssl pkcs12 -export -inkey signer.key -passin file:password.txt -in signer.pem -certfile ca.pem \
      -out signer.p12 -passout file:password-again.txt) >"$dir/openssl.log" 2>&1 \
    || { cat "$dir/openssl.log" >&2; echo "test CA: openssl failed" >&2; return 1; }
  printf 'kind=pkcs12\npkcs12=%s\npassword_file=%s\n' "$dir/signer.p12" "$dir/password.txt" >"$dir/identity-pkcs12"
  printf 'kind=cert\ncert=%s\nkey=%s\npassword_file=%s\n' "$dir/signer.pem" "$dir/signer.key" "$dir/password.txt" \
    >"$dir/identity-cert"
}
