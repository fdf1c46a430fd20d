#!/usr/bin/env bash
# Builds the sample product of packaging/sample in two versions around the
# built KelUtil.dll:
#   OUT/KelUtilSample-1.2.3.4.msi, OUT/KelUtilSample-1.2.4.0.msi
#   OUT/Support/   the programs the installer carries beside the package
#                  (testers, download module, first-start program)
# usage: build.sh BUILD_DIR SOURCE_DIR OUT_DIR   (BUILD_DIR: build/win32)
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
mkdir -p "$3"; out="$(cd "$3" && pwd)"
bin="$build/bin"
sample="$source_dir/packaging/sample"
fail() { echo "packaging: $*" >&2; exit 1; }

# UTF-16LE text with its mark, as the product's files are.
utf16() { printf '\xff\xfe'; printf '%b' "$1" | iconv -f UTF-8 -t UTF-16LE; }

mkdir -p "$out"
rm -rf "$out/Support" "$out/stage"
mkdir -p "$out/Support"
for f in kel_install_util.exe kel_db_tester.exe kel_mail_tester.exe ulvDldS.dll kelExitWith.exe; do
  cp "$bin/$f" "$out/Support/" || fail "no $bin/$f: build first"
done
# The testers' answers: the database and the mail server work.
printf 'result=ConnectionSuccess=1\nresult=DatabaseExists=1\nresult=AccessSuccess=1\n' \
  > "$out/Support/kel_db_tester.exe.scenario"
printf 'result=SendSuccess=1\n' > "$out/Support/kel_mail_tester.exe.scenario"

# version: the four numbers; the package's ProductVersion puts the third and
# fourth into its third field (third * 4096 + fourth).
for version in 1.2.3.4 1.2.4.0; do
  IFS=. read -r major minor third fourth <<<"$version"
  product_version="$major.$minor.$((third * 4096 + fourth))"
  stage="$out/stage/$version"
  mkdir -p "$stage"
  cp "$bin/KelUtil.dll" "$bin/kel_main_setup.exe" "$bin/kel_service.exe" "$bin/kel_web_register.exe" "$stage/"
  cp "$sample"/*.scenario "$stage/"
  cp "$bin/mirror_package.exe" "$stage/kelmirror.exe"
  echo "$(md5sum "$stage/kelmirror.exe" | cut -d' ' -f1) *kelmirror.exe" > "$stage/kelmirror.exe.md5"
  utf16 '[mirror]\r\nhttp_proxy_type=0\r\nupdate_url=http://download.zarvo.example/kel/mirror/\r\n' \
    > "$stage/mirror-template.ini"
  echo "KelUtil Sample $version: the console's prepared desktop shortcut" > "$stage/KelUtil Sample.lnk"
  printf 'KelUtil Sample %s\r\n' "$version" > "$stage/readme.txt"
  (cd "$stage" && python3 "$source_dir/packaging/wixl_build.py" --dll "$bin/KelUtil.dll" -o "$out/KelUtilSample-$version.msi" \
      -D ProductVersion="$product_version" "$sample/KelUtilSample.wxs" "$source_dir/packaging/KelUtil.wxs") \
    || fail "the sample $version did not build"
done
