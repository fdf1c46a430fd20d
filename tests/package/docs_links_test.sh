#!/usr/bin/env bash
# Every relative link of the README and the pages of docs/ names a file
# that exists and, with "#name", a heading of that file (the heading's
# anchor as the usual Markdown renderers make it: lower case, punctuation
# dropped, blanks made "-", a repeated one numbered).
set -euo pipefail
source_dir="$2"
python3 - "$source_dir" <<'PY'
import os, re, sys
top = sys.argv[1]
pages = ["README.md", "CHANGELOG.md"] + sorted("docs/" + f for f in os.listdir(os.path.join(top, "docs"))
                                              if f.endswith(".md"))

def anchors(path):
    seen, out = {}, set()
    text = re.sub(r"^```.*?^```", "", open(path, encoding="utf-8").read(), flags=re.S | re.M)
    for line in text.splitlines():
        m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        slug = re.sub(r"[^\w\- ]", "", m.group(1).replace("`", "").lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        out.add(slug if n == 0 else "%s-%d" % (slug, n))
    return out

faults, count = [], 0
for page in pages:
    path = os.path.join(top, page)
    text = re.sub(r"^```.*?^```", "", open(path, encoding="utf-8").read(), flags=re.S | re.M)
    text = re.sub(r"`[^`\n]*`", "", text)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        count += 1
        file, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
        if not os.path.isfile(linked):
            faults.append("%s: %s names no file" % (page, target))
        elif anchor and anchor not in anchors(linked):
            faults.append("%s: %s names no heading of %s" % (page, target, os.path.relpath(linked, top)))
if count == 0:
    sys.exit("docs links: no links found in %s" % ", ".join(pages))
if faults:
    sys.exit("docs links:\n  " + "\n  ".join(faults))
print("docs links: the %d links of %s resolve" % (count, ", ".join(pages)))
PY
