# The sample built as ./kel package builds it (sourced by the tests that read
# it back): sample_package BUILD SOURCE NAME builds it into a fresh folder
# $work (BUILD/package-NAME) and sets $sample_msi to its version 1.2.3.4.
# The caller defines fail.
sample_package() {
  work="$1/package-$3"
  rm -rf "$work"
  bash "$2/packaging/build.sh" "$1" "$2" "$work" >"$work.txt" 2>&1 \
    || { cat "$work.txt" >&2; fail "packaging/build.sh could not build the sample"; }
  sample_msi="$work/KelUtilSample-1.2.3.4.msi"
}
