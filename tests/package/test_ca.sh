# A throwaway code-signing identity for the signing tests (sourced):
# make_test_ca DIR makes in DIR, with OpenSSL, a test CA (ca.pem), a
# code-signing certificate it issued (signer.pem) with its key encrypted
# under the password in password.txt (signer.key), the same as a PKCS#12
# file (signer.p12), and the two identity files packaging/sign.sh reads:
# identity-pkcs12 and identity-cert; and a time-stamping certificate of the
# CA (tsa.pem) with the configuration of `openssl ts` (tsa.cnf). Valid for
# two days, trusted nowhere. The password is always handed over as a file,
# never on a command line.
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
[tsa_cert]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[tsa]
default_tsa = tsa_config
[tsa_config]
dir = .
serial = $dir/tsa.serial
crypto_device = builtin
signer_cert = $dir/tsa.pem
certs = $dir/ca.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
  sed -i "s|^dir = \.\$|dir = $dir|" "$dir/ca.cnf"
  echo 01 >"$dir/tsa.serial"
  (cd "$dir" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -config ca.cnf \
      -extensions ca -subj "/CN=KelUtil test CA" &&
    openssl req -newkey rsa:2048 -passout file:password.txt -keyout signer.key -out signer.csr \
      -subj "/CN=KelUtil test signer" &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 \
      -extfile ca.cnf -extensions signer &&
    openssl pkcs12 -export -inkey signer.key -passin file:password.txt -in signer.pem -certfile ca.pem \
      -out signer.p12 -passout file:password-again.txt &&
    openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=KelUtil test TSA" &&
    openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out tsa.pem -days 2 \
      -extfile ca.cnf -extensions tsa_cert) >"$dir/openssl.log" 2>&1 \
    || { cat "$dir/openssl.log" >&2; echo "test CA: openssl failed" >&2; return 1; }
  printf 'kind=pkcs12\npkcs12=%s\npassword_file=%s\n' "$dir/signer.p12" "$dir/password.txt" >"$dir/identity-pkcs12"
  printf 'kind=cert\ncert=%s\nkey=%s\npassword_file=%s\n' "$dir/signer.pem" "$dir/signer.key" "$dir/password.txt" \
    >"$dir/identity-cert"
}

# start_test_tsa DIR: starts the test time-stamping service of DIR's CA on
# a loopback port; sets tsa_url and tsa_pid (stop it with kill "$tsa_pid").
start_test_tsa() {
  local dir="$1" k
  python3 "$(dirname "${BASH_SOURCE[0]}")/test_tsa.py" "$dir/ca.cnf" >"$dir/tsa.port" 2>"$dir/tsa.log" &
  tsa_pid=$!
  for k in $(seq 1 50); do
    [ -s "$dir/tsa.port" ] && break
    sleep 0.1
  done
  [ -s "$dir/tsa.port" ] || { echo "test CA: the time-stamping service did not start" >&2; return 1; }
  tsa_url="http://127.0.0.1:$(cat "$dir/tsa.port")"
}
