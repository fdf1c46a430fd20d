#!/usr/bin/env bash
# Assembles what a user receives into OUT_ROOT/KelUtil-<version>/:
#   KelUtil.dll         the shipping DLL (signed when the build has a signing identity)
#   KelUtil.dll.debug   its symbols, for crash addresses (docs/development.md:
#                       Symbols and crash addresses)
#   KelUtil.wxs         the fragment for the package, stamped with the version
#   KelUtil.v4.wxs      the same fragment in the WiX v4 form, stamped likewise
#   the author's documentation (author_docs below, at their paths: the README's
#                       links to docs/ hold in the folder)
#   the worked example and the minimal product (author_examples below, at
#                       their paths in the source tree, the sample as the build
#                       stamped it: the pages' names and links hold in the folder)
#   CHANGELOG.md        the entry of this version
#   SHA256SUMS          the digest of each file above (docs/ ones by their paths)
# usage: release.sh BUILD_DIR SOURCE_DIR OUT_ROOT   (BUILD_DIR: build/win32)
set -euo pipefail
fail() { echo "release: $*" >&2; exit 1; }
[ $# -eq 3 ] || fail "usage: release.sh BUILD_DIR SOURCE_DIR OUT_ROOT"
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
mkdir -p "$3"
out_root="$(cd "$3" && pwd)"

# What a package author reads, relative to the source folder: the README and
# the author's pages (docs/development.md is the developers' and stays out).
author_docs=(README.md docs/actions.md docs/packaging.md docs/safety.md)
# The worked example (the sample product with the scenario files of its
# stand-ins) and the minimal product written from the steps alone; the
# sample is taken as the build stamped it with the version.
author_examples="packaging/sample/KelUtilSample.wxs packaging/sample/*.scenario tests/package/AuthorProduct.wxs tests/package/AuthorProduct.v4.wxs"
stamped=packaging/sample/KelUtilSample.wxs

version="$(sed -n 's/^#define KEL_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/version.h")"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version in $build/generated/version.h: configure first"
for f in bin/KelUtil.dll bin/KelUtil.dll.debug packaging/KelUtil.wxs packaging/KelUtil.v4.wxs; do
  [ -f "$build/$f" ] || fail "no $build/$f: build first"
done

# The version's entry: from its heading "## <version>" to the next heading.
entry="$(awk -v v="$version" '/^## / { if (found) exit; found = ($2 == v) } found' "$source_dir/CHANGELOG.md")"
[ -n "$entry" ] || fail "CHANGELOG.md has no entry \"## $version\""

dir="$out_root/KelUtil-$version"
rm -rf "$dir"
mkdir -p "$dir"
cp "$build/bin/KelUtil.dll" "$build/bin/KelUtil.dll.debug" "$build/packaging/KelUtil.wxs" "$build/packaging/KelUtil.v4.wxs" "$dir/"
for doc in "${author_docs[@]}"; do
  [ -f "$source_dir/$doc" ] || fail "no $doc in $source_dir"
  mkdir -p "$dir/$(dirname "$doc")"
  cp "$source_dir/$doc" "$dir/$doc"
done
mapfile -t examples < <(cd "$source_dir" && for f in $author_examples; do echo "$f"; done)
for example in "${examples[@]}"; do
  from="$source_dir/$example"
  [ "$example" != "$stamped" ] || from="$build/$example"
  [ -f "$from" ] || fail "no $example in $(dirname "$from")"
  mkdir -p "$dir/$(dirname "$example")"
  cp "$from" "$dir/$example"
done
printf '# KelUtil changes\n\n%s\n' "$entry" >"$dir/CHANGELOG.md"
(cd "$dir" && find . -type f ! -path ./SHA256SUMS -printf '%P\n' | LC_ALL=C sort \
  | xargs -d '\n' sha256sum -- >SHA256SUMS)

signed="signed"
[ "$(bash "$source_dir/packaging/sign.sh" "$build/signing-identity" --kind)" != none ] || signed="not signed"
echo "release: KelUtil $version in $dir (KelUtil.dll $signed)"
