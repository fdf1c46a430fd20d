#!/usr/bin/env bash
# The built sample package read back (msiinfo export): every custom action of
# KelUtil.dll has the Type bits that the table of actions (docs/actions.md) gives its
# export (deferred 0x400, rollback 0x100, no-impersonate 0x800, hide-target
# 0x2000), every deferred export has its "_Data" action, every type-51
# action that copies a password hides it, and MsiHiddenProperties names
# every password the actions read. wixl writes
# neither the rollback nor the hide-target bit: this shows that the build
# repaired them.
set -euo pipefail
build="$1"
source_dir="$2"
source "$(dirname "$0")/actions_table.sh"
source "$(dirname "$0")/sample_package.sh"
fail() { echo "type bits: $*" >&2; exit 1; }
sample_package "$build" "$source_dir" type-bits
msi="$sample_msi"
msiinfo export "$msi" CustomAction > "$work/CustomAction.idt"
msiinfo export "$msi" Property > "$work/Property.idt"
actions_table "$source_dir" > "$work/table.txt"

python3 - "$work" <<'PY'
import re, sys
work = sys.argv[1]
IN_SCRIPT, ROLLBACK, COMMIT, NO_IMPERSONATE, HIDE_TARGET = 0x400, 0x100, 0x200, 0x800, 0x2000
table = {}
for line in open(work + "/table.txt"):
    name, kind, no_imp, hide, inputs = line.rstrip("\n").split(" ", 4)
    table[name] = dict(kind=kind, no_imp=no_imp == "yes", hide=hide == "yes", inputs=inputs)
rows = {}
for line in open(work + "/CustomAction.idt").read().splitlines()[3:]:
    action, kind, source, target = (line.split("\t") + ["", "", ""])[:4]
    rows[action] = dict(type=int(kind), source=source, target=target)
props = dict(l.split("\t", 1) for l in open(work + "/Property.idt").read().splitlines()[3:])
faults = []

def expect_bits(action, row, entry, copy):
    t = row["type"]
    want_script = entry["kind"] in ("deferred", "rollback")
    if bool(t & IN_SCRIPT) != want_script:
        faults.append("%s: in-script bit %s, %s is %s" % (action, bool(t & IN_SCRIPT), row["target"], entry["kind"]))
    if entry["kind"] == "rollback" and not t & ROLLBACK:
        faults.append("%s: no rollback bit" % action)
    if not copy and entry["kind"] != "rollback" and t & (ROLLBACK | COMMIT):
        faults.append("%s: rollback or commit bit on a %s action" % (action, entry["kind"]))
    if bool(t & NO_IMPERSONATE) != entry["no_imp"]:
        faults.append("%s: no-impersonate bit %s, the table says %s" % (action, bool(t & NO_IMPERSONATE), entry["no_imp"]))
    if bool(t & HIDE_TARGET) != entry["hide"]:
        faults.append("%s: hide-target bit %s, the table says %s" % (action, bool(t & HIDE_TARGET), entry["hide"]))

dll_actions = {}
for name, entry in table.items():
    row = rows.get(name)
    if not row or row["source"] != "KelUtil" or row["target"] != name or row["type"] & 0x3F != 1:
        faults.append("%s: no DLL action of its name in the package" % name)
for action, row in rows.items():
    if row["source"] == "KelUtil" and row["type"] & 0x3F == 1:
        entry = table.get(row["target"])
        if not entry:
            faults.append("%s calls %s, which the table does not know" % (action, row["target"]))
            continue
        expect_bits(action, row, entry, action != row["target"])
        dll_actions[action] = entry
# The data of each deferred action: its _Data action, hidden as it is.
for name, entry in table.items():
    if entry["kind"] != "immediate" and entry["inputs"] != "none":
        setter = rows.get(name + "_Data")
        if not setter or setter["type"] & 0x3F != 51 or setter["source"] != name:
            faults.append("%s: no %s_Data action setting its data" % (name, name))
for action, row in rows.items():
    if row["type"] & 0x3F == 51 and row["source"] in dll_actions:
        if bool(row["type"] & HIDE_TARGET) != dll_actions[row["source"]]["hide"]:
            faults.append("%s: hide-target bit differs from that of %s" % (action, row["source"]))
# Every password property the actions read, and the data of every action that carries one.
hidden = set(props.get("MsiHiddenProperties", "").split(";"))
passwords = {w for e in table.values() for w in re.findall(r"[A-Za-z_]*[Pp][Aa][Ss][Ss][Ww][Oo][Rr][Dd]", e["inputs"])}
passwords |= {n for n, e in table.items() if e["hide"] and e["kind"] != "immediate"}
for name in sorted(passwords - hidden):
    faults.append("MsiHiddenProperties lacks %s" % name)
# A type-51 action that copies a password somewhere hides its value too.
for action, row in rows.items():
    if row["type"] & 0x3F == 51 and any("[%s]" % p in row["target"] for p in passwords) \
            and not row["type"] & HIDE_TARGET:
        faults.append("%s: sets a password without the hide-target bit" % action)
if faults:
    sys.exit("type bits: " + "\n  ".join([""] + faults))
print("type bits: %d custom actions of KelUtil.dll match the table; %d hidden properties"
      % (len(dll_actions), len(hidden)))
PY
