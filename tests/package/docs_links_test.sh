#!/usr/bin/env bash
# Every relative link of the README and the pages of docs/ names a file
# that exists and, with "#name", a heading of that file (md_links.py; the
# release folder's pages are checked inside the folder by release_test.sh).
set -euo pipefail
source_dir="$2"
cd "$source_dir"
python3 tests/package/md_links.py . README.md CHANGELOG.md docs/*.md
