#!/usr/bin/env bash
# The table of actions in docs/actions.md is the author's reference: it names every
# export of src/exports.def once, and nothing else, with a kind and both flags.
set -euo pipefail
source_dir="$2"
source "$(dirname "$0")/actions_table.sh"
fail() { echo "author table: $*" >&2; exit 1; }

table="$(actions_table "$source_dir")"
listed="$(awk 'f&&NF{print $1} /^EXPORTS/{f=1}' "$source_dir/src/exports.def" | sort)"
named="$(awk '{print $1}' <<<"$table" | sort)"
[ -n "$listed" ] || fail "exports.def lists nothing"
[ "$named" = "$listed" ] || fail "the table in docs/actions.md and exports.def disagree: $(diff <(echo "$listed") <(echo "$named") | grep '^[<>]' | tr '\n' ' ')"
bad="$(awk '$2 !~ /^(immediate|deferred|rollback)$/ || $3 !~ /^(yes|no)$/ || $4 !~ /^(yes|no)$/ {print $1}' <<<"$table")"
[ -z "$bad" ] || fail "rows without a kind or flags: $bad"
bad="$(awk '$2 == "immediate" && $3 == "yes" {print $1}' <<<"$table")"
[ -z "$bad" ] || fail "immediate actions marked no-impersonate: $bad"
echo "author table: $(wc -l <<<"$named") actions, as exports.def lists them"

# The fragment names what each immediate action reads ("Reads:") and sets
# ("Sets:"), which the package check relies on: the table's row says the same.
python3 - "$source_dir/packaging/KelUtil.wxs" "$source_dir/docs/actions.md" <<'PY'
import re, sys
import xml.etree.ElementTree as ET
fragment, page = sys.argv[1:]
WIX = "{http://schemas.microsoft.com/wix/2006/wi}"
rows = {}
for line in open(page, encoding="utf-8"):
    cells = [c.strip() for c in line.split("|")]
    if len(cells) == 9 and re.fullmatch(r"`kel\w+`", cells[1]):
        rows[cells[1].strip("`")] = (cells[3], cells[4])
root = ET.parse(fragment, parser=ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))).getroot()
faults, comment, named = [], "", 0
for element in root.find(WIX + "Fragment"):
    if element.tag is ET.Comment:
        comment = element.text
        continue
    if element.tag != WIX + "CustomAction" or "DllEntry" not in element.attrib:
        continue
    name = element.get("DllEntry")
    lines = dict(re.findall(r"(Reads|Sets):((?:(?!Reads:|Sets:).)*)", comment, re.S))
    if element.get("Execute", "immediate") == "immediate" and not lines:
        faults.append("%s: its comment in the fragment has no Reads:/Sets: line" % name)
    for column, key in ((0, "Reads"), (1, "Sets")):
        for prop in re.findall(r"[A-Za-z_][A-Za-z0-9_.]*", lines.get(key, "")):
            named += 1
            if not re.search(r"(?<![\w.])%s(?![\w.])" % re.escape(prop), rows.get(name, ("", ""))[column]):
                faults.append("%s: the fragment %s %s, the table's %s do not" % (name, key.lower(), prop,
                                                                                 ("inputs", "outputs")[column]))
if faults:
    sys.exit("author table: " + "\n  ".join([""] + faults))
print("author table: the %d properties of the fragment's Reads:/Sets: lines are in the table" % named)
PY
