#!/usr/bin/env bash
# packaging/wixl_build.py preprocesses its sources as wixl does: a product
# using <?if?>/<?else?>, <?define?>, <?include?> (found by -I) and
# $(var.X) from -D builds into exactly the tables plain wixl builds from it;
# in the rows wixl itself cannot write (conditions of After=/Before=
# actions, type-19 messages, type-35 values) the variables are substituted
# too. Every build error names the file and line of the element that made
# it, in an include too; wixl's own refusals come out as one such line
# each; the origins file gives each row's file and line.
set -euo pipefail
build="$1"
source_dir="$2"
work="$build/package-preprocess"
rm -rf "$work"
mkdir -p "$work/inc"
cp "$build/bin/KelUtil.dll" "$work/"
echo "the full edition" > "$work/full.txt"
echo "the lite edition" > "$work/lite.txt"

python3 - "$work" "$source_dir/packaging/wixl_build.py" "$source_dir/packaging/KelUtil.wxs" <<'PY'
import json, os, re, subprocess, sys, tempfile
work, builder, fragment = sys.argv[1:]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(builder)), "tests", "package"))
from msi_tables import tables
faults = []

INCLUDE = """<?xml version="1.0" encoding="utf-8"?>
<Include>
  <?define Company = "Zarvo" ?>
  <Property Id="COMPANY" Value="$(var.Company) $(var.Edition)" />
</Include>
"""
# A product that plain wixl builds right: its Binary row keeps the fragment out.
PLAIN = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <?define AppName = "Preprocess test" ?>
  <Product Id="*" Name="$(var.AppName) $(var.Edition)" Language="1033" Version="$(var.Version)"
           Manufacturer="KelUtil" UpgradeCode="2C5E8A71-3B9D-4F06-A1C4-7E2D9B5F0A14">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" />
    <Media Id="1" Cabinet="p.cab" EmbedCab="yes" />
    <Binary Id="KelUtil" SourceFile="KelUtil.dll" />
    <?include Names.wxi ?>
    <Condition Message="$(var.AppName) needs Windows NT">VersionNT</Condition>
    <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder">
      <Directory Id="APPDIR" Name="$(var.AppName)">
        <Component Id="C" Guid="6A2F9C13-8D4B-4E71-B0A5-3C9E1D7F2B85">
<?if $(var.Edition) = "Full" ?>
          <File Id="F" Name="full.txt" Source="full.txt" KeyPath="yes" />
<?else?>
          <File Id="F" Name="lite.txt" Source="lite.txt" KeyPath="yes" />
<?endif?>
        </Component>
      </Directory></Directory></Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="C" /></Feature>
    <?if $(var.Edition) = "Full" ?>
    <Property Id="EDITION" Value="full" />
    <?else?>
    <Property Id="EDITION" Value="lite" />
    <?endif?>
  </Product>
</Wix>
"""
# The rows wixl misbuilds, with the variables in them, and the same product
# written out by hand.
KIT = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <?define Guard = "REMOVE" ?>
  <Product Id="*" Name="Preprocess kit test" Language="1033" Version="1.0.0" Manufacturer="KelUtil"
           UpgradeCode="2C5E8A71-3B9D-4F06-A1C4-7E2D9B5F0A15">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" />
    <Media Id="1" Cabinet="k.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder">
      <Directory Id="APPDIR" Name="Preprocess kit test">
        <Component Id="C" Guid="6A2F9C13-8D4B-4E71-B0A5-3C9E1D7F2B86">
          <File Id="F" Name="full.txt" Source="full.txt" KeyPath="yes" />
        </Component>
        <Directory Id="Pellary_DIR" Name="Data" />
      </Directory></Directory></Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="C" /></Feature> <Property Id="EDITION" Value="full" />
    <CustomAction Id="SetDataDir" Directory="Pellary_DIR" Value="[APPDIR]$(var.DataName)\\" />
    <CustomAction Id="Refuse" Error="$(var.Message)" />
    <InstallExecuteSequence>
      <Custom Action="SetDataDir" After="CostFinalize" />
      <Custom Action="Refuse" After="SetDataDir">$(var.RefuseWhen)</Custom>
      <Custom Action="kelRemoveDataFolderMsi_Data" Before="kelRemoveDataFolderMsi">$(var.Guard)~="ALL"</Custom>
      <Custom Action="kelRemoveDataFolderMsi" After="RemoveFiles">$(var.Guard)~="ALL"</Custom>
    </InstallExecuteSequence>
  </Product>
</Wix>
"""
KIT_DEFINES = {"DataName": "Service Data", "Message": "Not on this edition", "RefuseWhen": "EDITION = \"none\""}


def write(name, text):
    with open(os.path.join(work, name), "w") as f:
        f.write(text)
    return name


def kit(args, out, check=False):
    command = [sys.executable, builder, "-o", out] + ([] if check else ["--no-check"]) + args
    return subprocess.run(command, cwd=work, capture_output=True, text=True)


def load(name):
    path = os.path.join(work, name)
    return json.load(open(path)) if os.path.exists(path) else {}


def differ(a, b):
    return sorted("%s: %s" % (t, r) for t in set(a) | set(b) for r in set(a.get(t, [])) ^ set(b.get(t, [])))


write("inc/Names.wxi", INCLUDE)
write("Plain.wxs", PLAIN)
for edition in ("Full", "Lite"):
    defines = ["-D", "Edition=" + edition, "-D", "Version=1.2.3", "-I", "inc"]
    plain = os.path.join(work, "plain-%s.msi" % edition)
    done = subprocess.run(["wixl", "-a", "x86", "-o", plain] + defines + ["Plain.wxs"], cwd=work,
                          capture_output=True, text=True)
    if done.returncode != 0:
        faults.append("plain wixl could not build the %s edition: %s" % (edition, done.stderr.strip()))
        continue
    ours = os.path.join(work, "kit-%s.msi" % edition)
    done = kit(defines + ["--origins", "origins-%s.json" % edition, "Plain.wxs"], ours)
    if done.returncode != 0:
        faults.append("the %s edition did not build: %s" % (edition, done.stderr.strip()))
        continue
    difference = differ(tables(plain), tables(ours))
    if difference:
        faults.append("the %s edition differs from plain wixl's: %s" % (edition, difference[:6]))
    rows = {r.split("\t")[0]: r.split("\t")[1] for r in tables(ours)["Property"]}
    if (rows.get("EDITION"), rows.get("COMPANY")) != (edition.lower(), "Zarvo " + edition):
        faults.append("the %s edition chose EDITION=%s COMPANY=%s" % (edition, rows.get("EDITION"), rows.get("COMPANY")))

# An include named by a variable (which the build cannot follow to give
# its lines) still builds as plain wixl builds it.
write("Named.wxs", PLAIN.replace("<?include Names.wxi ?>", "<?include $(var.IncName) ?>"))
named = ["-D", "Edition=Full", "-D", "Version=1.2.3", "-D", "IncName=Names.wxi", "-I", "inc"]
subprocess.run(["wixl", "-a", "x86", "-o", os.path.join(work, "plain-named.msi")] + named + ["Named.wxs"],
               cwd=work, check=True, capture_output=True)
done = kit(named + ["Named.wxs"], os.path.join(work, "kit-named.msi"))
if done.returncode != 0:
    faults.append("an include named by a variable: %s" % done.stderr.strip())
elif differ(tables(os.path.join(work, "plain-named.msi")), tables(os.path.join(work, "kit-named.msi"))):
    faults.append("an include named by a variable: other tables than plain wixl's")

# Origins: a row of the product, of the include and of the fragment, by the
# line of the element in the original text (the preprocessed one has none).
origins = load("origins-Lite.json")
fragment_line = next(n for n, l in enumerate(open(fragment), 1) if '<CustomAction Id="kelCopyFile" ' in l)
for where, want in [("Property.EDITION", ["Plain.wxs", 25]), ("File.F", ["Plain.wxs", 17]),
                    ("Property.COMPANY", ["inc/Names.wxi", 4]), ("Binary.KelUtil", ["Plain.wxs", 8])]:
    if origins.get(where) != want:
        faults.append("origins: %s is %s, expected %s" % (where, origins.get(where), want))

write("Kit.wxs", KIT)
expanded = KIT.replace('  <?define Guard = "REMOVE" ?>\n', "").replace("$(var.Guard)", "REMOVE")
for name, value in KIT_DEFINES.items():
    expanded = expanded.replace("$(var.%s)" % name, value.replace('"', "&quot;"))
write("KitExpanded.wxs", expanded)
defines = [a for name, value in KIT_DEFINES.items() for a in ("-D", "%s=%s" % (name, value))]
done = kit(defines + ["--origins", "kit.json", "Kit.wxs"], os.path.join(work, "kit.msi"), check=True)
twin = kit(["KitExpanded.wxs"], os.path.join(work, "kit-expanded.msi"), check=True)
if done.returncode != 0 or twin.returncode != 0:
    faults.append("the kit product did not build: %s %s" % (done.stderr.strip(), twin.stderr.strip()))
else:
    ours, theirs = tables(os.path.join(work, "kit.msi")), tables(os.path.join(work, "kit-expanded.msi"))
    difference = differ(ours, theirs)
    if difference:
        faults.append("the preprocessed kit product differs from its written-out twin: %s" % difference[:6])
    for table, action, text in [("InstallExecuteSequence", "kelRemoveDataFolderMsi", 'REMOVE~="ALL"'),
                                ("InstallExecuteSequence", "Refuse", 'EDITION = "none"'),
                                ("CustomAction", "Refuse", "Not on this edition"),
                                ("CustomAction", "SetDataDir", "[APPDIR]Service Data\\")]:
        row = next((r for r in ours[table] if r.split("\t")[0] == action), "")
        if text not in row:
            faults.append("%s.%s: its row '%s' lacks %s" % (table, action, row, text))
    kit_origins = load("kit.json")
    for where, want in [("InstallExecuteSequence.Refuse", ["Kit.wxs", 20]), ("CustomAction.Refuse", ["Kit.wxs", 17]),
                        ("CustomAction.kelCopyFile", [fragment, fragment_line])]:
        if kit_origins.get(where) != want:
            faults.append("origins: %s is %s, expected %s" % (where, kit_origins.get(where), want))

# Errors: (case, the product's text, -D/-I, the error lines expected, each
# "FILE(LINE): error RULE: words").
plain_args = ["-D", "Edition=Full", "-D", "Version=1.2.3", "-I", "inc"]
errors = [
    ("an undefined variable", PLAIN.replace('Value="full"', 'Value="$(var.Nope)"'), plain_args,
     ["Broken.wxs(23): error KEL20: the preprocessor variable var.Nope is not defined"]),
    ("a variable not given", PLAIN, ["-D", "Edition=Full", "-I", "inc"],
     ["Broken.wxs(4): error KEL20: the preprocessor variable var.Version is not defined"]),
    ("a value given with a $( of another tool", PLAIN, ["-D", "Edition=Full", "-D", "Version=$(BuildVersion)", "-I", "inc"],
     ['Broken.wxs(4): error KEL20: attribute Version of Product keeps "$(" after preprocessing: $(BuildVersion)']),
    ("an undefined variable in an include", PLAIN.replace("Names.wxi", "Bad.wxi"), plain_args,
     ["inc/Bad.wxi(4): error KEL20: the preprocessor variable var.Missing is not defined"]),
    ("a $( without its )", PLAIN.replace('Value="full"', 'Value="$(var.Edition"'), plain_args,
     ["Broken.wxs(23): error KEL20: a \"$(\" without its closing \")\""]),
    ("an include not found", PLAIN, ["-D", "Edition=Full", "-D", "Version=1.2.3"],
     ["Broken.wxs(9): error KEL20: Failed to include Names.wxi"]),
    ("a scheduling error in an include", PLAIN.replace("Names.wxi", "Sequence.wxi"), plain_args,
     ["inc/Sequence.wxi(4): error KEL21: InstallExecuteSequence: Lost is scheduled after NoSuchAction"]),
    ("a missing file", PLAIN.replace('Source="full.txt"', 'Source="absent.txt"'), plain_args,
     ["Broken.wxs(15): error KEL24: wixl cannot find the file absent.txt of File F: a Source is relative to the folder"]),
    ("an action of the fragment defined again", PLAIN.replace('<Binary Id="KelUtil" SourceFile="KelUtil.dll" />',
     '<CustomAction Id="kelCopyFile" Property="X" Value="1" />'), plain_args,
     ["Broken.wxs(8): error KEL26: CustomAction kelCopyFile is defined twice (also in %s(%d))"
      % (fragment, fragment_line)]),
    ("a reference nothing defines", PLAIN.replace('<ComponentRef Id="C" />', '<ComponentRef Id="Nope" />'), plain_args,
     ["Broken.wxs(21): error KEL24: nothing defines Nope, which ComponentRef names"]),
    ("an element wixl does not know", PLAIN.replace('<Feature Id="Main"', '<Bogus /><Feature Id="Main"'), plain_args,
     ["Broken.wxs(21): error KEL24: wixl does not handle the element Bogus inside Product"]),
]
write("inc/Bad.wxi", INCLUDE.replace("$(var.Edition)", "$(var.Missing)"))
write("inc/Sequence.wxi", """<Include>
  <CustomAction Id="Lost" Property="LOST" Value="1" />
  <InstallExecuteSequence>
    <Custom Action="Lost" After="NoSuchAction" />
  </InstallExecuteSequence>
</Include>
""")
for case, text, args, expected in errors:
    write("Broken.wxs", text)
    done = kit(args + ["Broken.wxs"], os.path.join(work, "broken.msi"))
    lines = [l for l in done.stderr.splitlines() if l.strip()]
    if done.returncode == 0:
        faults.append("%s: the build passed" % case)
    elif len(lines) != len(expected) or any(not l.startswith(e) for l, e in zip(lines, expected)):
        faults.append("%s: expected %s, got %s" % (case, expected, lines))

# An absolute Source (which wixl never finds) builds as the relative one.
write("Absolute.wxs", PLAIN.replace('Source="full.txt"', 'Source="%s"' % os.path.join(work, "full.txt")))
done = kit(plain_args + ["Absolute.wxs"], os.path.join(work, "absolute.msi"))
if done.returncode != 0:
    faults.append("an absolute Source: %s" % done.stderr.strip())
elif differ(tables(os.path.join(work, "absolute.msi")), tables(os.path.join(work, "kit-Full.msi"))):
    faults.append("an absolute Source built other tables than the relative one")

if faults:
    sys.exit("preprocess test: " + "\n  ".join([""] + faults))
print("preprocess test: both editions as plain wixl builds them, the kit's rows substituted, %d errors by file "
      "and line, the rows' origins" % len(errors))
PY
