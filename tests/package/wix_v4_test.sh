#!/usr/bin/env bash
# The fragment's WiX v4 form: packaging/KelUtil.v4.wxs is what
# packaging/wix_v4.py makes of packaging/KelUtil.wxs, and reads back as
# the same elements. A product written in the v4 form builds (./kel
# package's way, through wixl_build.py) into the same tables as its v3
# twin: AuthorProduct.v4.wxs beside AuthorProduct.wxs, with the fragment
# added or given in its v4 form, and a small product of the other v4 forms
# (Package attributes, SummaryInformation, StandardDirectory, Launch, a
# custom table, a standard action's Condition=, a preprocessor variable;
# wixl takes no Component or Feature condition in either form). A v4 form without a v3
# one here is an error by file and line.
set -euo pipefail
build="$1"
source_dir="$2"
work="$build/package-wix-v4"
rm -rf "$work"
mkdir -p "$work"
cp "$build/bin/kelExitWith.exe" "$work/"
printf 'readme of the author test\r\n' > "$work/readme.txt"

python3 - "$work" "$source_dir" "$build/bin/KelUtil.dll" <<'PY'
import os, re, subprocess, sys, tempfile
import xml.etree.ElementTree as ET
work, source_dir, dll = sys.argv[1:]
sys.path.insert(0, os.path.join(source_dir, "tests", "package"))
from msi_tables import tables
sys.path.insert(0, os.path.join(source_dir, "packaging"))
import wix_v4
builder = os.path.join(source_dir, "packaging", "wixl_build.py")
v3_fragment = os.path.join(source_dir, "packaging", "KelUtil.wxs")
v4_fragment = os.path.join(source_dir, "packaging", "KelUtil.v4.wxs")
faults = []

made = subprocess.run([sys.executable, os.path.join(source_dir, "packaging", "wix_v4.py"), v3_fragment],
                      capture_output=True, text=True)
if made.returncode != 0 or made.stdout != open(v4_fragment, encoding="utf-8").read():
    faults.append("packaging/KelUtil.v4.wxs is not what packaging/wix_v4.py makes of KelUtil.wxs "
                  "(run: python3 packaging/wix_v4.py packaging/KelUtil.wxs > packaging/KelUtil.v4.wxs) %s"
                  % made.stderr.strip())


def elements(root):
    return [(e.tag, sorted(e.attrib.items()), (e.text or "").strip()) for e in root.iter() if isinstance(e.tag, str)]


v4_root = ET.parse(v4_fragment).getroot()
if not wix_v4.is_v4(v4_root) or not any(e.get("BinaryRef") == "KelUtil" for e in v4_root.iter()):
    faults.append("KelUtil.v4.wxs is not in the v4 namespace with BinaryRef")
if elements(wix_v4.to_v3(v4_root)) != elements(ET.parse(v3_fragment).getroot()):
    faults.append("KelUtil.v4.wxs does not read back as the elements of KelUtil.wxs")


def kit(out, sources, args=(), check=True):
    command = [sys.executable, builder, "--dll", dll, "-o", os.path.join(work, out)] + list(args)
    if not check:
        command.append("--no-check")
    return subprocess.run(command + sources, cwd=work, capture_output=True, text=True)


def same(case, v3, v4):
    a, b = tables(os.path.join(work, v3)), tables(os.path.join(work, v4))
    difference = sorted("%s: %s" % (t, r) for t in set(a) | set(b) for r in set(a.get(t, [])) ^ set(b.get(t, [])))
    if difference:
        faults.append("%s: the v4 form's tables differ from the v3 one's: %s" % (case, difference[:6]))


author = os.path.join(source_dir, "tests", "package", "AuthorProduct.wxs")
author4 = os.path.join(source_dir, "tests", "package", "AuthorProduct.v4.wxs")
builds = [("the author's product", "author3.msi", [author]),
          ("the author's product in v4", "author4.msi", [author4]),
          ("the author's product in v4 with the v4 fragment", "author4f.msi", [author4, v4_fragment])]
for case, out, sources in builds:
    done = kit(out, sources)
    if done.returncode != 0 or "passes" not in done.stdout:
        faults.append("%s did not build and pass the check: %s %s" % (case, done.stdout.strip(), done.stderr.strip()))
if not faults:
    same("the author's product", "author3.msi", "author4.msi")
    same("the author's product with the v4 fragment", "author3.msi", "author4f.msi")

COMMON = """
    <Media Id="1" Cabinet="v.cab" EmbedCab="yes" />
    <Binary Id="KelUtil" SourceFile="KelUtil.dll" />
    <Property Id="EDITION" Value="$(var.Edition)" Secure="yes" />
    <CustomTable Id="KelSettings">
      <Column Id="Name" Type="string" Width="32" PrimaryKey="yes" />
      <Column Id="Value" Type="string" Width="64" Nullable="yes" />
      <Row><Data Column="Name">edition</Data><Data Column="Value">$(var.Edition)</Data></Row>
    </CustomTable>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="C" />
    </Feature>
    <Upgrade Id="2C5E8A71-3B9D-4F06-A1C4-7E2D9B5F0A16">
      <UpgradeVersion Property="OLDPRODUCTS" Minimum="0.0.1" Maximum="2.0.0" IncludeMaximum="no" />
    </Upgrade>
    <InstallExecuteSequence>
      <RemoveExistingProducts After="InstallFinalize"%s
    </InstallExecuteSequence>"""
V3 = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="6B1E5A7C-2D3F-4A8B-9C0D-1E2F3A4B5C6D" Name="Forms test" Language="1033" Version="1.0.0"
           Manufacturer="KelUtil" UpgradeCode="2C5E8A71-3B9D-4F06-A1C4-7E2D9B5F0A16">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perUser" Description="Both forms"
             Keywords="KelUtil" />
    <Condition Message="Needs Windows NT">VersionNT</Condition>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="APPDIR" Name="Forms test">
          <Component Id="C" Guid="6A2F9C13-8D4B-4E71-B0A5-3C9E1D7F2B87">
            <File Id="F" Name="readme.txt" Source="readme.txt" KeyPath="yes" />
          </Component>
        </Directory>
      </Directory>
    </Directory>""" + COMMON % '>NOT Installed</RemoveExistingProducts>' + """
  </Product>
</Wix>
"""
V4 = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://wixtoolset.org/schemas/v4/wxs">
  <Package ProductCode="6B1E5A7C-2D3F-4A8B-9C0D-1E2F3A4B5C6D" Name="Forms test" Language="1033" Version="1.0.0"
           Manufacturer="KelUtil" UpgradeCode="2C5E8A71-3B9D-4F06-A1C4-7E2D9B5F0A16" Scope="perUser">
    <SummaryInformation Description="Both forms" Keywords="KelUtil" />
    <Launch Condition="VersionNT" Message="Needs Windows NT" />
    <StandardDirectory Id="LocalAppDataFolder">
      <Directory Id="APPDIR" Name="Forms test">
        <Component Id="C" Guid="6A2F9C13-8D4B-4E71-B0A5-3C9E1D7F2B87">
          <File Id="F" Name="readme.txt" Source="readme.txt" KeyPath="yes" />
        </Component>
      </Directory>
    </StandardDirectory>""" + COMMON.replace(
    '<Data Column="Name">edition</Data><Data Column="Value">$(var.Edition)</Data>',
    '<Data Column="Name" Value="edition" /><Data Column="Value" Value="$(var.Edition)" />') % ' Condition="NOT Installed" />' + """
  </Package>
</Wix>
"""
with open(os.path.join(work, "KelUtil.dll"), "wb") as f:
    f.write(open(dll, "rb").read())
for name, text in (("Forms3.wxs", V3), ("Forms4.wxs", V4)):
    with open(os.path.join(work, name), "w") as f:
        f.write(text)
    done = kit(name.replace(".wxs", ".msi"), [name], ["-D", "Edition=Full"], check=False)
    if done.returncode != 0:
        faults.append("%s did not build: %s" % (name, done.stderr.strip()))
if not any(f.startswith("Forms") for f in faults):
    same("the forms product", "Forms3.msi", "Forms4.msi")
    rows = tables(os.path.join(work, "Forms4.msi"))
    for table, row in (("LaunchCondition", "VersionNT\tNeeds Windows NT"),
                       ("KelSettings", "edition\tFull"), ("InstallExecuteSequence", "RemoveExistingProducts\tNOT Installed\t6601")):
        if row not in rows.get(table, []):
            faults.append("the v4 forms product: %s lacks '%s': %s" % (table, row, rows.get(table)))

# A v4 form with no v3 one here: an error naming its file and line.
with open(os.path.join(work, "Odd4.wxs"), "w") as f:
    f.write(V4.replace('<Feature Id="Main" Level="1">', '<Feature Id="Main" Level="1" Condition="X">'))
line = next(n for n, l in enumerate(open(os.path.join(work, "Odd4.wxs")), 1) if 'Condition="X"' in l)
done = kit("odd.msi", ["Odd4.wxs"], ["-D", "Edition=Full"], check=False)
want = "Odd4.wxs(%d): error KEL25: the Condition attribute of the v4 element Feature" % line
if done.returncode == 0 or not done.stderr.startswith(want):
    faults.append("a Feature Condition=: expected '%s', got %s" % (want, done.stderr.strip()))

if faults:
    sys.exit("wix v4 test: " + "\n  ".join([""] + faults))
print("wix v4 test: the v4 fragment is the script's, the author's product and the forms product build in v4 "
      "into the tables of their v3 twins")
PY
