#!/usr/bin/env bash
# packaging/wixl_build.py on small products of its own: After= and Before=
# placed as WiX places them (chains, standard and custom targets, several
# actions on one target), a build error for no room, a missing target and a
# loop; every custom action kind with its flag bits; a product's own hidden
# and secure lists and properties joined with the fragment's.
set -euo pipefail
build="$1"
source_dir="$2"
work="$build/package-schedule"
rm -rf "$work"
mkdir -p "$work"
echo "a file to install" > "$work/f.txt"

python3 - "$work" "$source_dir/packaging/wixl_build.py" "$build/bin/KelUtil.dll" <<'PY'
import os, subprocess, sys, tempfile
work, builder, dll = sys.argv[1:]
faults = []

PRODUCT = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Schedule test" Language="1033" Version="1.0.0" Manufacturer="KelUtil"
           UpgradeCode="2C5E8A71-3B9D-4F06-A1C4-7E2D9B5F0A13">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" />
    <Media Id="1" Cabinet="s.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder">
      <Directory Id="APPDIR" Name="Schedule test">
        <Component Id="C" Guid="6A2F9C13-8D4B-4E71-B0A5-3C9E1D7F2B84">
          <File Id="F" Name="f.txt" Source="f.txt" KeyPath="yes" />
        </Component>
      </Directory></Directory></Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="C" /></Feature>
%s
    <InstallExecuteSequence>
%s
    </InstallExecuteSequence>
  </Product>
</Wix>
"""


def setters(*names):
    return "\n".join('    <CustomAction Id="%s" Property="P_%s" Value="1" />' % (n, n.upper()) for n in names)


def build(name, body, sequence):
    source = os.path.join(work, name + ".wxs")
    with open(source, "w") as f:
        # One element a line, so that an error can name its element's line.
        f.write(PRODUCT % (body, sequence.replace("/><", "/>\n      <")))
    msi = os.path.join(work, name + ".msi")
    done = subprocess.run([sys.executable, builder, "--no-check", "--dll", dll, "-o", msi, source],
                          cwd=work, capture_output=True, text=True)
    return done.returncode, done.stderr, msi


def table(msi, name):
    with tempfile.TemporaryDirectory() as scratch:
        text = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True,
                              check=True, cwd=scratch).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


def numbers(msi):
    return {row[0]: int(row[2]) for row in table(msi, "InstallExecuteSequence")}


# Placement: (case, actions, sequence rows, {action: expected number}).
placements = [
    ("after a standard action, not after InstallFinalize", ["A"],
     '<Custom Action="A" After="CostFinalize">NOT Installed</Custom>', {"A": 1001}),
    ("a chain of three after InstallFiles", ["A", "B", "C"],
     '<Custom Action="A" After="InstallFiles" /><Custom Action="B" After="A" /><Custom Action="C" After="B" />',
     {"A": 4001, "B": 4002, "C": 4003}),
    ("Before= of a standard action, and of an action placed Before=", ["A", "B"],
     '<Custom Action="B" Before="A" /><Custom Action="A" Before="InstallFiles" />', {"B": 3998, "A": 3999}),
    ("setters before a _Data action before its action after RemoveFiles", ["S1", "S2", "D", "X"],
     '<Custom Action="S1" Before="D" /><Custom Action="S2" Before="D" /><Custom Action="D" Before="X" />'
     '<Custom Action="X" After="RemoveFiles" />', {"S1": 3501, "S2": 3502, "D": 3503, "X": 3504}),
    ("two on one target keep the sources' order, a Before= inside the chain", ["A", "B", "C"],
     '<Custom Action="A" After="CostFinalize" /><Custom Action="B" After="CostFinalize" /><Custom Action="C" Before="B" />',
     {"A": 1001, "C": 1002, "B": 1003}),
    ("numbers kept beside After=", ["A", "B"],
     '<Custom Action="A" Sequence="1234" /><Custom Action="B" After="A" />', {"A": 1234, "B": 1235}),
    ("a standard action placed After=", [], '<RemoveExistingProducts After="InstallFinalize" />',
     {"RemoveExistingProducts": 6601}),
]
for k, (case, actions, sequence, expected) in enumerate(placements):
    status, errors, msi = build("place%d" % k, setters(*actions), sequence)
    if status != 0:
        faults.append("%s: the build failed: %s" % (case, errors.strip()))
        continue
    got = numbers(msi)
    wrong = {a: got.get(a) for a, n in expected.items() if got.get(a) != n}
    if wrong:
        faults.append("%s: %s, expected %s" % (case, wrong, expected))
    condition = [row[1] for row in table(msi, "InstallExecuteSequence") if row[0] == "A"]
    if "NOT Installed" in sequence and condition != ["NOT Installed"]:
        faults.append("%s: the condition became %s" % (case, condition))

# Build errors: (case, actions, sequence rows, the error's rule and words,
# the element whose file and line the error names).
refusals = [
    ("no room after the target", ["A", "B"],
     '<Custom Action="B" Sequence="1001" /><Custom Action="A" After="CostFinalize" />',
     "KEL21", "no room for 1 action(s) after CostFinalize (1000): the neighbouring action is at 1001",
     '<Custom Action="A" After="CostFinalize" />'),
    ("no room between two chains", ["A", "B", "C", "D"],
     '<Custom Action="C" Sequence="1002" /><Custom Action="A" After="CostFinalize" /><Custom Action="B" After="A" />',
     "KEL21", "no room for 2 action(s) after CostFinalize (1000)", '<Custom Action="A" After="CostFinalize" />'),
    ("a missing target", ["A"], '<Custom Action="B" Sequence="1001" /><Custom Action="A" After="NoSuchAction" />',
     "KEL21", "A is scheduled after NoSuchAction, which is not in InstallExecuteSequence (it holds ",
     '<Custom Action="A" After="NoSuchAction" />'),
    ("a loop", ["A", "B"], '<Custom Action="A" After="B" /><Custom Action="B" Before="A" />',
     "KEL21", "A and B are scheduled relative to one another in a loop", '<Custom Action="A" After="B" />'),
    ("scheduled twice", ["A"], '<Custom Action="A" After="CostFinalize" /><Custom Action="A" After="InstallFiles" />',
     "KEL21", "A is scheduled twice", '<Custom Action="A" After="InstallFiles" />'),
    ("an unknown kind", [], '', "KEL22", "custom action Run of a kind not handled here", '<CustomAction Id="Run"'),
    ("an attribute not handled", [], '', "KEL22", "custom action Odd: attribute Win64 is not handled here",
     '<CustomAction Id="Odd"'),
    ("two values", [], '', "KEL23", "property TWICE is declared with two values, 'a' and 'b'",
     '<Property Id="TWICE" Value="b" />'),
]
extra = {"an unknown kind": '<CustomAction Id="Run" BinaryKey="KelUtil" ExeCommand="x" />',
         "an attribute not handled": '<CustomAction Id="Odd" Property="P" Value="1" Win64="yes" />',
         "two values": '<Property Id="TWICE" Value="a" />\n    <Property Id="TWICE" Value="b" />'}
for k, (case, actions, sequence, rule, words, element) in enumerate(refusals):
    status, errors, _ = build("refuse%d" % k, setters(*actions) + extra.get(case, ""), sequence)
    source = os.path.join(work, "refuse%d.wxs" % k)
    lines = open(source).read().splitlines()
    line = next(n for n, text in enumerate(lines, 1) if element in text)
    want = "%s(%d): error %s: " % (source, line, rule)
    if status == 0 or words not in errors or not errors.startswith(want):
        faults.append("%s: exit %d, expected '%s...%s', got: %s" % (case, status, want, words, errors.strip()))

# Kinds and flag bits, as WiX writes them: (attributes, Type, Source, Target).
kinds = [
    ('Directory="APPDIR" Value="[ProgramFilesFolder]Moved\\"', 35, "APPDIR", "[ProgramFilesFolder]Moved\\"),
    ('Error="A check failed: [P_A]"', 19, "", "A check failed: [P_A]"),
    ('Property="P_X" Value="[P_A]" HideTarget="yes"', 51 | 0x2000, "P_X", "[P_A]"),
    ('Property="P_X" Value="1" Execute="firstSequence"', 51 | 0x100, "P_X", "1"),
    ('BinaryKey="KelUtil" DllEntry="kelInit2Msi" Execute="secondSequence"', 1 | 0x300, "KelUtil", "kelInit2Msi"),
    ('BinaryKey="KelUtil" DllEntry="kelCopyFile" Execute="commit" Impersonate="no"', 1 | 0x600 | 0x800, "KelUtil", "kelCopyFile"),
    ('BinaryKey="KelUtil" DllEntry="kelCopyFile" Execute="rollback" Impersonate="no" HideTarget="yes" Return="ignore"',
     1 | 0x500 | 0x800 | 0x2000 | 0x40, "KelUtil", "kelCopyFile"),
    ('BinaryKey="KelUtil" DllEntry="kelCopyFile" Execute="deferred" TerminalServerAware="yes"', 1 | 0x400 | 0x4000,
     "KelUtil", "kelCopyFile"),
    ('BinaryKey="KelUtil" DllEntry="kelInit2Msi" Return="asyncWait"', 1 | 0x80, "KelUtil", "kelInit2Msi"),
]
body = "\n".join('    <CustomAction Id="K%d" %s />' % (k, attributes) for k, (attributes, _, _, _) in enumerate(kinds))
status, errors, msi = build("kinds", body, "")
if status != 0:
    faults.append("kinds: the build failed: %s" % errors.strip())
else:
    rows = {row[0]: row for row in table(msi, "CustomAction")}
    for k, (attributes, kind, source, target) in enumerate(kinds):
        row = rows.get("K%d" % k)
        if not row or (int(row[1]), row[2], row[3]) != (kind, source, target):
            faults.append("%s: the row is %s, expected %d %s %s" % (attributes, row and row[1:4], kind, source, target))

# A product's own lists and properties beside the fragment's.
body = """    <Property Id="MsiHiddenProperties" Value="MY_SECRET;OTHER_SECRET" />
    <Property Id="SecureCustomProperties" Value="MY_DIALOG_VALUE" />
    <Property Id="COPY_OF_SECRET" Hidden="yes" Value="v" />
    <Property Id="PROXY_PASSWORD" Secure="yes" />
    <Property Id="DB_MODE" Value="Express" />
    <Property Id="ADMIN_VALUE" Admin="yes" />"""
status, errors, msi = build("lists", body, "")
if status != 0:
    faults.append("lists: the build failed: %s" % errors.strip())
else:
    props = {row[0]: row[1] for row in table(msi, "Property")}
    hidden = props.get("MsiHiddenProperties", "").split(";")
    secure = props.get("SecureCustomProperties", "").split(";")
    for name in ("MY_SECRET", "OTHER_SECRET", "COPY_OF_SECRET", "KEL_PASSWORD", "kelInstallServiceMsi"):
        if hidden.count(name) != 1:
            faults.append("MsiHiddenProperties holds %s %d times: %s" % (name, hidden.count(name), hidden))
    for name in ("MY_DIALOG_VALUE", "PROXY_PASSWORD", "DB_MODE"):
        if secure.count(name) != 1:
            faults.append("SecureCustomProperties holds %s %d times: %s" % (name, secure.count(name), secure))
    if props.get("AdminProperties") != "ADMIN_VALUE":
        faults.append("AdminProperties is %s" % props.get("AdminProperties"))
    if props.get("COPY_OF_SECRET") != "v" or props.get("DB_MODE") != "Express":
        faults.append("a joined property lost its value: %s %s" % (props.get("COPY_OF_SECRET"), props.get("DB_MODE")))

if faults:
    sys.exit("schedule: " + "\n  ".join([""] + faults))
print("schedule: %d placements, %d refusals, %d kinds and the joined lists as WiX builds them"
      % (len(placements), len(refusals), len(kinds)))
PY
