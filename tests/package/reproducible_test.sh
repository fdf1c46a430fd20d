#!/usr/bin/env bash
# Two builds of the same sources in two other folders give the same bytes:
# the sources are copied to a folder of this test, built there (the DLL
# target only) with a signing identity of a test CA, and the unsigned DLL
# and its symbols are compared with this build's. The signed DLL of that
# build verifies against the CA; a half-given identity is refused.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
source "$source_dir/tests/package/test_ca.sh"
fail() { echo "reproducible test: $*" >&2; exit 1; }
work="$build/reproducible-test"
rm -rf "$work"
mkdir -p "$work/source"

# The sources as the commit and the work tree have them, without build trees.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
     [ -e "$f" ] && printf '%s\0' "$f"
   done | xargs -0 cp --parents -t "$work/source")
else
  tar -C "$source_dir" --exclude=./build -cf - . | tar -C "$work/source" -xf -
fi
make_test_ca "$work/ca" || fail "no test CA"

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
options=(-G Ninja -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)"
         -DCMAKE_TOOLCHAIN_FILE="$work/source/cmake/mingw-i686.cmake"
         -DKEL_CONNECTION_TEST_URL="$(cached KEL_CONNECTION_TEST_URL)")
# A PKCS#12 file without its password file is refused when configuring.
if cmake -S "$work/source" -B "$work/refused" "${options[@]}" -DKEL_SIGN_PKCS12="$work/ca/signer.p12" \
     >"$work/refused.txt" 2>&1; then
  fail "configured with a PKCS#12 file and no password file"
fi
grep -q "KEL_SIGN_PKCS12 needs KEL_SIGN_PASSWORD_FILE" "$work/refused.txt" || fail "refused without saying why"

cmake -S "$work/source" -B "$work/other" "${options[@]}" -DKEL_SIGN_PKCS12="$work/ca/signer.p12" \
  -DKEL_SIGN_PASSWORD_FILE="$work/ca/password.txt" >"$work/configure.txt" 2>&1 \
  || { cat "$work/configure.txt" >&2; fail "the second build did not configure"; }
cmake --build "$work/other" -j "${KEL_JOBS:-4}" --target KelUtil >"$work/build.txt" 2>&1 \
  || { tail -30 "$work/build.txt" >&2; fail "the second build failed"; }

for f in dll/unsigned/KelUtil.dll bin/KelUtil.dll.debug; do
  cmp "$build/$f" "$work/other/$f" || fail "$f differs between the two builds"
done
osslsigncode verify -CAfile "$work/ca/ca.pem" -in "$work/other/bin/KelUtil.dll" >"$work/verify.txt" 2>&1 \
  || { cat "$work/verify.txt" >&2; fail "the DLL the build signed does not verify"; }
cmp -s "$work/other/bin/KelUtil.dll" "$work/other/dll/unsigned/KelUtil.dll" && fail "the build did not sign its DLL"
rm -rf "$work"
echo "reproducible test: the DLL and its symbols built again in another folder are the same bytes; that build signed its DLL"
