#!/usr/bin/env bash
# The release folder as ./kel release makes it: every file it holds, and
# only those, with the digest SHA256SUMS gives; the DLL is the build's; the
# author's documentation is the README and the author's pages of docs/ at
# their paths (so the README's links hold), not the developers' page; the
# fragment (in its v3 form and the v4 form made from it) and the CHANGELOG
# entry carry the version; a version without its CHANGELOG entry is not
# released.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
fail() { echo "release test: $*" >&2; exit 1; }
work="$build/release-test"
rm -rf "$work"
mkdir -p "$work"

bash "$source_dir/packaging/release.sh" "$build" "$source_dir" "$work/out" >/dev/null
version="$(sed -n 's/^#define KEL_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/version.h")"
dir="$work/out/KelUtil-$version"
[ -d "$dir" ] || fail "no folder KelUtil-$version"

(cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
listed="$(awk '{print $2}' "$dir/SHA256SUMS")"
present="$(cd "$dir" && find . -type f ! -path ./SHA256SUMS -printf '%P\n' | LC_ALL=C sort)"
[ "$listed" = "$present" ] || fail "SHA256SUMS lists '$(echo $listed)', the folder holds '$(echo $present)'"
docs=(README.md docs/actions.md docs/packaging.md docs/safety.md)
for f in KelUtil.dll KelUtil.dll.debug KelUtil.wxs KelUtil.v4.wxs CHANGELOG.md "${docs[@]}"; do
  grep -qx "$f" <<<"$present" || fail "the folder lacks $f"
done
for f in "${docs[@]}"; do
  cmp -s "$dir/$f" "$source_dir/$f" || fail "$f is not the source's"
done
if grep -q 'development\.md' <<<"$present"; then fail "the developers' page is in the folder"; fi
cmp -s "$dir/KelUtil.dll" "$build/bin/KelUtil.dll" || fail "KelUtil.dll is not the build's"
cmp -s "$dir/KelUtil.dll.debug" "$build/bin/KelUtil.dll.debug" || fail "KelUtil.dll.debug is not the build's"
for f in KelUtil.wxs KelUtil.v4.wxs; do
  grep -qF "For KelUtil.dll $version." "$dir/$f" || fail "the header of $f does not name version $version"
  if grep -q '@KEL_VERSION@' "$dir/$f"; then fail "$f still has its placeholder"; fi
done
# The v4 form is the one the kit makes from the shipped v3 fragment.
python3 "$source_dir/packaging/wix_v4.py" "$dir/KelUtil.wxs" | cmp -s - "$dir/KelUtil.v4.wxs" \
  || fail "KelUtil.v4.wxs is not the v4 form of the shipped KelUtil.wxs"
grep -qx "## $version" "$dir/CHANGELOG.md" || fail "CHANGELOG.md lacks the entry of $version"
if grep -v "^## $version\$" "$dir/CHANGELOG.md" | grep -q '^## '; then fail "CHANGELOG.md holds other versions' entries"; fi

# The worked example (the sample as the build stamped it, its scenario files)
# and the minimal product lie at their paths; every link of the pages the
# folder holds resolves inside it.
examples=(tests/package/AuthorProduct.wxs tests/package/AuthorProduct.v4.wxs $(cd "$source_dir" && ls packaging/sample/*.scenario))
for f in packaging/sample/KelUtilSample.wxs "${examples[@]}"; do
  grep -qx "$f" <<<"$present" || fail "the folder lacks $f"
done
for f in "${examples[@]}"; do
  cmp -s "$dir/$f" "$source_dir/$f" || fail "$f is not the source's"
done
cmp -s "$dir/packaging/sample/KelUtilSample.wxs" "$build/packaging/sample/KelUtilSample.wxs" \
  || fail "the sample is not the one the build stamped"
# No page the folder holds links to a file it lacks, or out of it.
(cd "$dir" && python3 "$source_dir/tests/package/md_links.py" . --inside $(grep '\.md$' <<<"$present")) \
  >"$work/links.txt" 2>&1 || fail "$(cat "$work/links.txt")"

# One changed byte, and the sums say so.
printf 'X' | dd of="$dir/README.md" bs=1 seek=10 conv=notrunc status=none
if (cd "$dir" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1); then fail "a changed file still matches SHA256SUMS"; fi

# A version without its entry.
fake="$work/source"
mkdir -p "$fake/packaging"
cp "$source_dir/packaging/sign.sh" "$fake/packaging/"
mkdir -p "$fake/docs"
for f in "${docs[@]}"; do cp "$source_dir/$f" "$fake/$f"; done
printf '# KelUtil changes\n\n## 0.9.0.0\n\n- older\n' >"$fake/CHANGELOG.md"
if bash "$source_dir/packaging/release.sh" "$build" "$fake" "$work/refused" 2>"$work/refused.txt"; then
  fail "released a version without its CHANGELOG entry"
fi
grep -q "CHANGELOG.md has no entry \"## $version\"" "$work/refused.txt" || fail "refused without saying why: $(cat "$work/refused.txt")"
[ ! -e "$work/refused/KelUtil-$version" ] || fail "a refused release left its folder"
rm -rf "$work"
echo "release test: KelUtil-$version holds $(echo $present), each matching SHA256SUMS"
