#!/usr/bin/env python3
"""Checks the relative links of Markdown pages: each names a file that
exists and, with "#name", a heading of that file (the heading's anchor as
the usual Markdown renderers make it: lower case, punctuation dropped,
blanks made "-", a repeated one numbered). Links in code are not links.

usage: md_links.py TOP [--inside] PAGE...   (pages relative to TOP)
--inside: a link must also stay inside TOP (a folder that ships alone).
Prints one line on success; exits with the faults otherwise.
"""
import os
import re
import sys


def without_code(path):
    text = re.sub(r"^```.*?^```", "", open(path, encoding="utf-8").read(), flags=re.S | re.M)
    return text


def anchors(path):
    seen, out = {}, set()
    for line in without_code(path).splitlines():
        m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        slug = re.sub(r"[^\w\- ]", "", m.group(1).replace("`", "").lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        out.add(slug if n == 0 else "%s-%d" % (slug, n))
    return out


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    top, pages = os.path.realpath(argv[1]), argv[2:]
    inside = "--inside" in pages
    pages = [p for p in pages if p != "--inside"]
    faults, count = [], 0
    for page in pages:
        path = os.path.join(top, page)
        text = re.sub(r"`[^`\n]*`", "", without_code(path))
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            count += 1
            file, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            if inside and os.path.commonpath([top, os.path.realpath(linked)]) != top:
                faults.append("%s: %s leads out of the folder" % (page, target))
            elif not os.path.isfile(linked):
                faults.append("%s: %s names no file" % (page, target))
            elif anchor and anchor not in anchors(linked):
                faults.append("%s: %s names no heading of %s" % (page, target, os.path.relpath(linked, top)))
    if count == 0:
        sys.exit("docs links: no links found in %s" % ", ".join(pages))
    if faults:
        sys.exit("docs links:\n  " + "\n  ".join(faults))
    print("docs links: the %d links of %s resolve" % (count, ", ".join(pages)))


if __name__ == "__main__":
    main(sys.argv)
