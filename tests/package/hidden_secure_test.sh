#!/usr/bin/env bash
# The hidden and secure lists of the built sample against the rules, with
# the expected names worked out from the fragment itself (its "Reads:" and
# "Sets:" lines, its _Data values, its HideTarget flags):
# - hidden: every password an action reads; what an action that reads only
#   passwords sets (the hash), unless it is a verdict; every command line
#   that flows into a HideTarget action's data; the data property of every
#   HideTarget deferred action; every property a setter copies a hidden one
#   into; and each setter that sets or copies a hidden property is HideTarget.
# - secure: every public property an immediate action sets (the deferred
#   actions' data is formatted in the execute sequence, from what the UI
#   sequence handed over) and every public password; only public names.
# On Windows a hidden property is missing from the verbose log's property
# dump and a secure one reaches the execute sequence of an elevated
# installation; Wine's msiexec shows hidden properties in its dump, and the
# package tests install with /qn (no UI sequence): the lists are checked,
# not the log.
set -euo pipefail
build="$1"
source_dir="$2"
source "$(dirname "$0")/sample_package.sh"
fail() { echo "hidden and secure: $*" >&2; exit 1; }
sample_package "$build" "$source_dir" hidden-secure

python3 - "$source_dir/packaging/KelUtil.wxs" "$sample_msi" <<'PY'
import re, subprocess, sys, tempfile
import xml.etree.ElementTree as ET
fragment, msi = sys.argv[1:]
WIX = "{http://schemas.microsoft.com/wix/2006/wi}"
faults = []

root = ET.parse(fragment, parser=ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))).getroot()
actions, data, comment = {}, {}, ""
for element in root.find(WIX + "Fragment"):
    if element.tag is ET.Comment:
        comment = element.text
    elif element.tag == WIX + "CustomAction" and "DllEntry" in element.attrib:
        lines = {k: re.sub(r"\s+", " ", v) for k, v in re.findall(r"(Reads|Sets):((?:(?!Reads:|Sets:).)*)", comment, re.S)}
        actions[element.get("Id")] = dict(
            deferred=element.get("Execute", "immediate") != "immediate", hide=element.get("HideTarget") == "yes",
            reads=re.findall(r"[A-Za-z_][A-Za-z0-9_.]*", lines.get("Reads", "")),
            sets=re.findall(r"[A-Za-z_][A-Za-z0-9_.]*", lines.get("Sets", "")))
    elif element.tag == WIX + "CustomAction" and "Property" in element.attrib:
        data[element.get("Property")] = (re.findall(r"\[([A-Za-z_][A-Za-z0-9_.]*)\]", element.get("Value")),
                                         element.get("HideTarget") == "yes")
for name, entry in actions.items():
    if entry["deferred"]:
        entry["reads"] = data.get(name, ([], False))[0]
if not actions or not any(e["sets"] for e in actions.values()):
    sys.exit("hidden and secure: no Reads:/Sets: lines in the fragment")

def password(name):
    return "password" in name.lower()

read = {n for e in actions.values() for n in e["reads"]}
passwords = {n for n in read if password(n)}
derived = {n for e in actions.values() if e["reads"] and all(password(r) for r in e["reads"])
           for n in e["sets"] if not n.endswith("_CHECK")}
commands = {n for name, e in actions.items() if e["deferred"] and e["hide"] for n in e["reads"] if n.endswith("_COMMAND")}
hidden_data = {name for name, e in actions.items() if e["deferred"] and e["hide"]}
public = lambda n: n == n.upper()
secure_expected = {n for e in actions.values() if not e["deferred"] for n in e["sets"] if public(n)} \
    | {n for n in passwords if public(n)}

def export(table):
    with tempfile.TemporaryDirectory() as scratch:
        text = subprocess.run(["msiinfo", "export", msi, table], capture_output=True, text=True,
                              check=True, cwd=scratch).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]
props = dict((row[0], row[1]) for row in export("Property"))
rows = {row[0]: dict(type=int(row[1]), source=row[2], target=row[3]) for row in export("CustomAction")}
hidden = set(props.get("MsiHiddenProperties", "").split(";"))
secure = set(props.get("SecureCustomProperties", "").split(";"))

# Copies: a setter of the package whose value names a hidden property makes
# its target hidden too (until nothing new is found).
expected_hidden = passwords | derived | commands | hidden_data
while True:
    copies = {r["source"] for r in rows.values() if r["type"] & 0x3F == 51
              and any("[%s]" % n in r["target"] for n in expected_hidden)}
    if copies <= expected_hidden:
        break
    expected_hidden |= copies
for name in sorted(expected_hidden - hidden):
    faults.append("MsiHiddenProperties lacks %s" % name)
for action, r in sorted(rows.items()):
    if r["type"] & 0x3F == 51 and not r["type"] & 0x2000:
        named = [n for n in expected_hidden if "[%s]" % n in r["target"]]
        if r["source"] in expected_hidden or named:
            faults.append("%s sets %s from %s without HideTarget" % (action, r["source"], named or "a value"))
for name in sorted(secure_expected - secure):
    faults.append("SecureCustomProperties lacks %s" % name)
for name in sorted(n for n in secure if not public(n)):
    faults.append("SecureCustomProperties holds the private %s" % name)
for needed in ("KEL_MAIN_SETUP_COMMAND", "KEL_WEB_REGISTER_COMMAND", "KEL_START_COMMAND", "CONSOLE_PASSWORD_HASH"):
    if needed not in expected_hidden:
        faults.append("the rules found no %s in the fragment: its Reads:/Sets: lines or _Data values changed" % needed)
if faults:
    sys.exit("hidden and secure: " + "\n  ".join([""] + faults))
print("hidden and secure: %d hidden (%d passwords, %d derived, %d command lines, %d data), %d secure, "
      "as the fragment's flows require" % (len(expected_hidden), len(passwords), len(derived), len(commands),
                                           len(hidden_data), len(secure_expected)))
PY
