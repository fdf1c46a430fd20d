#!/usr/bin/env python3
"""Builds an .msi from WiX sources with Debian's wixl, then writes with
msibuild what wixl leaves out or gets wrong, so that the package holds what
the WiX sources say (as WiX itself would build it on Windows), and checks
the result (msi_check.py) unless --no-check is given:

- Fragments: wixl takes no Binary, Property or CustomAction inside a
  Fragment, so each Fragment's children move into the Product. A property
  declared in several places (a product's own and the fragment's) becomes
  one: its attributes are joined, two different values are an error.
- CustomAction Type: wixl writes neither HideTarget (0x2000) nor the
  rollback (0x100) and commit (0x200) bits, and marks every action
  no-impersonate; each action's Type is computed here from its attributes.
  Kinds: a function of a Binary DLL (type 1), an error (Error=, type 19),
  a directory (Directory= and Value=, type 35, which wixl rejects) and a
  property (Property= and Value=, type 51).
- Scheduling: wixl misplaces After= and Before= (an action after
  CostFinalize can land after InstallFinalize). Every action placed by
  After= or Before= is scheduled here, as WiX does: relative to standard
  actions and to other custom actions, in chains of any length, on the
  numbers right behind (or right before) its target; several actions on one
  target keep the order of the sources. No room between the neighbours, a
  missing target or a loop is a build error. Sequence= numbers are kept.
- Special properties: wixl ignores Property Secure= and Hidden=, and fails
  on two rows of one property (a product's own MsiHiddenProperties row
  beside a fragment's).
  MsiHiddenProperties is written with every Hidden property and every name
  of such rows; SecureCustomProperties with every Secure property, the
  Upgrade table's properties and the names of such rows (AdminProperties
  likewise from Admin=).
- CustomTable: wixl knows none; its rows are inserted.
- The preprocessor: every source is preprocessed by wixl -E first, with
  the -D and -I given, as wixl itself would (<?if?>, <?define?>,
  <?include?>, $(var.NAME)); an undefined variable, or a "$(" left in any
  value, is a build error (wix_source.py).
- WiX v4 and later: a source in the v4 namespace is read as its v3 twin
  (wix_v4.py), since wixl reads only v3.
- An absolute Source= or SourceFile= (which wixl cannot find) is written
  relative to the current folder.

Every error names the source file and the line of the element that made
it, as editors and CI read them: "Product.wxs(42): error KEL21: ...".
The build's rules: KEL20 the preprocessor, KEL21 scheduling (After=,
Before=), KEL22 custom action kinds and attributes, KEL23 properties,
KEL24 what wixl or msibuild refused, KEL25 the v4 form, KEL26 the sources
as a whole. The package check (msi_check.py) gets the file and line of
each row, "Table.Key": [file, line], through its --origins file.

usage: wixl_build.py -o OUT.msi [-D NAME=VALUE ...] [-I FOLDER ...]
                     [--dll KelUtil.dll] [--origins OUT.json] [--no-check]
                     SOURCE.wxs [MORE.wxs ...]
wixl runs in the current folder (file sources are relative to it). The
fragment packaging/KelUtil.wxs is added unless a source already holds the
Binary row "KelUtil"; --dll makes that row the given DLL (and the check
compares the package's copy with it). --origins keeps the rows' origins.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wix_source  # noqa: E402
import wix_v4  # noqa: E402
from wix_source import BuildError, error_line  # noqa: E402

WIX = "http://schemas.microsoft.com/wix/2006/wi"
ET.register_namespace("", WIX)
HERE = os.path.dirname(os.path.abspath(__file__))
FRAGMENT = os.path.join(HERE, "KelUtil.wxs")
KIT_BINARY = "KelUtil"

# The build's own rules (the check's are KEL01 and up to KEL19).
SCHEDULING, KIND, PROPERTIES, TOOLS, SOURCES = "KEL21", "KEL22", "KEL23", "KEL24", "KEL26"
ORIGINS = wix_source.Origins()

# CustomAction type bits (msidbCustomActionType*).
TYPE_DLL = 0x01
TYPE_ERROR = 0x13
TYPE_SET_DIRECTORY = 0x23
TYPE_SET_PROPERTY = 0x33
TYPE_CONTINUE = 0x40
TYPE_ASYNC = 0x80
TYPE_FIRST_SEQUENCE = 0x100
TYPE_ONCE_PER_PROCESS = 0x200
TYPE_IN_SCRIPT = 0x400
TYPE_ROLLBACK = 0x100
TYPE_COMMIT = 0x200
TYPE_NO_IMPERSONATE = 0x800
TYPE_HIDE_TARGET = 0x2000
TYPE_TS_AWARE = 0x4000

EXECUTE_BITS = {
    "immediate": 0,
    "firstSequence": TYPE_FIRST_SEQUENCE,
    "oncePerProcess": TYPE_ONCE_PER_PROCESS,
    "secondSequence": TYPE_FIRST_SEQUENCE | TYPE_ONCE_PER_PROCESS,
    "deferred": TYPE_IN_SCRIPT,
    "rollback": TYPE_IN_SCRIPT | TYPE_ROLLBACK,
    "commit": TYPE_IN_SCRIPT | TYPE_COMMIT,
}
RETURN_BITS = {"check": 0, "ignore": TYPE_CONTINUE, "asyncWait": TYPE_ASYNC,
               "asyncNoWait": TYPE_ASYNC | TYPE_CONTINUE}
# The kinds built here, by the attributes that name them.
KINDS = [({"BinaryKey", "DllEntry"}, TYPE_DLL), ({"Error"}, TYPE_ERROR),
         ({"Directory", "Value"}, TYPE_SET_DIRECTORY), ({"Property", "Value"}, TYPE_SET_PROPERTY)]
KNOWN_ATTRIBUTES = {"Id", "BinaryKey", "DllEntry", "Error", "Directory", "Property", "Value",
                    "Execute", "Return", "Impersonate", "HideTarget", "TerminalServerAware"}

# WiX element of each sequence table.
SEQUENCES = {"InstallExecuteSequence": "InstallExecuteSequence",
             "InstallUISequence": "InstallUISequence",
             "AdminExecuteSequence": "AdminExecuteSequence",
             "AdminUISequence": "AdminUISequence",
             "AdvertiseExecuteSequence": "AdvtExecuteSequence"}
SPECIAL_LISTS = {"MsiHiddenProperties": "Hidden", "SecureCustomProperties": "Secure", "AdminProperties": "Admin"}
# Elements whose rows the check names by "Table.Key": (table, key attribute).
ROW_ELEMENTS = {"CustomAction": ("CustomAction", "Id"), "Property": ("Property", "Id"),
                "Binary": ("Binary", "Id"), "Directory": ("Directory", "Id"),
                "Component": ("Component", "Id"), "File": ("File", "Id"), "Feature": ("Feature", "Id"),
                "Icon": ("Icon", "Id")}


def tag(name):
    return "{%s}%s" % (WIX, name)


def local(element):
    return element.tag.split("}")[-1]


def fail_at(code, element, message):
    ORIGINS.fail(code, element, message)


def fail(code, message, file=None):
    raise BuildError([error_line(code, file or (ORIGINS.files[0] if ORIGINS.files else "wixl_build"), None,
                                 message)])


def sql_text(value, element=None):
    if "'" in value:
        message = "a quote in a value msibuild cannot take: %s" % value
        if element is not None:
            fail_at(TOOLS, element, message)
        fail(TOOLS, message)
    return "'%s'" % value


def action_type(action):
    """The Type that WiX writes for a CustomAction element."""
    a = action.attrib
    name = a.get("Id")
    kinds = [bits for keys, bits in KINDS if keys <= set(a)]
    if len(kinds) != 1:
        fail_at(KIND, action, "custom action %s of a kind not handled here (this build makes DLL calls "
                "BinaryKey/DllEntry, errors Error=, directories Directory/Value and properties Property/Value)"
                % name)
    unknown = sorted(set(a) - KNOWN_ATTRIBUTES)
    if unknown:
        fail_at(KIND, action, "custom action %s: attribute %s is not handled here" % (name, ", ".join(unknown)))
    execute = a.get("Execute", "immediate")
    if execute not in EXECUTE_BITS:
        fail_at(KIND, action, "%s: Execute=%s" % (name, execute))
    returns = a.get("Return", "check")
    if returns not in RETURN_BITS:
        fail_at(KIND, action, "%s: Return=%s" % (name, returns))
    bits = kinds[0] | EXECUTE_BITS[execute] | RETURN_BITS[returns]
    if a.get("Impersonate") == "no":
        bits |= TYPE_NO_IMPERSONATE
    if a.get("HideTarget") == "yes":
        bits |= TYPE_HIDE_TARGET
    if a.get("TerminalServerAware") == "yes":
        bits |= TYPE_TS_AWARE
    return bits


def custom_table_sql(table):
    """CREATE TABLE and INSERT statements of a CustomTable element."""
    name = table.get("Id")
    columns, keys, kinds = [], [], {}
    for column in table.findall(tag("Column")):
        cid = column.get("Id")
        width = int(column.get("Width", "0"))
        if column.get("Type") == "int":
            kind = "SHORT" if width <= 2 else "LONG"
        else:
            kind = "CHAR(%d)" % width if width else "LONGCHAR"
        if column.get("Nullable") != "yes":
            kind += " NOT NULL"
        columns.append("`%s` %s" % (cid, kind))
        kinds[cid] = column.get("Type")
        if column.get("PrimaryKey") == "yes":
            keys.append("`%s`" % cid)
    statements = ["CREATE TABLE `%s` (%s PRIMARY KEY %s)" % (name, ", ".join(columns), ", ".join(keys))]
    for row in table.findall(tag("Row")):
        names, values = [], []
        for data in row.findall(tag("Data")):
            names.append("`%s`" % data.get("Column"))
            text = data.text or ""
            values.append(text if kinds[data.get("Column")] == "int" else sql_text(text, data))
        statements.append("INSERT INTO `%s` (%s) VALUES (%s)" % (name, ", ".join(names), ", ".join(values)))
    return statements


def add_names(names, text):
    for name in (text or "").split(";"):
        name = name.strip()
        if name and name not in names:
            names.append(name)


def merge_properties(product, rows):
    """One Property element per Id; returns the hidden, secure and admin
    names. rows["Property.X"] of a special list: the first element that
    names a property in it."""
    lists = {"Hidden": [], "Secure": [], "Admin": []}
    seen = {}
    for prop in list(product.findall(tag("Property"))):
        pid = prop.get("Id")
        if pid in SPECIAL_LISTS:
            if len(prop):
                fail_at(PROPERTIES, prop, "%s: a search cannot set it" % pid)
            add_names(lists[SPECIAL_LISTS[pid]], prop.get("Value"))
            rows.setdefault("Property." + pid, ORIGINS.of(prop))
            product.remove(prop)
            continue
        first = seen.get(pid)
        if first is None:
            seen[pid] = prop
            continue
        if "Value" in prop.attrib and "Value" in first.attrib and prop.get("Value") != first.get("Value"):
            fail_at(PROPERTIES, prop, "property %s is declared with two values, '%s' and '%s'"
                    % (pid, first.get("Value"), prop.get("Value")))
        if len(prop) and len(first):
            fail_at(PROPERTIES, prop, "property %s is declared with two searches" % pid)
        for key, value in prop.attrib.items():
            if key in ("Hidden", "Secure", "Admin"):
                if value == "yes":
                    first.set(key, "yes")
                    for name, attribute in SPECIAL_LISTS.items():
                        if attribute == key:
                            rows.setdefault("Property." + name, ORIGINS.of(prop))
            else:
                first.set(key, value)
        for child in list(prop):
            first.append(child)
        product.remove(prop)
    for prop in product.findall(tag("Property")):
        for key in lists:
            if prop.attrib.pop(key, None) == "yes":
                add_names(lists[key], prop.get("Id"))
                for name, attribute in SPECIAL_LISTS.items():
                    if attribute == key:
                        rows.setdefault("Property." + name, ORIGINS.of(prop))
    return lists["Hidden"], lists["Secure"], lists["Admin"]


def sequence_key(element):
    """The action an element of a sequence table names."""
    name = local(element)
    if name == "Custom":
        return element.get("Action")
    if name == "Show":
        return element.get("Dialog")
    return name


def sequence_rows(product, rows):
    """rows["Table.Action"]: the origin of each element of the sequence tables."""
    for parent in product.iter():
        table = SEQUENCES.get(local(parent)) if isinstance(parent.tag, str) else None
        if table is None:
            continue
        for element in parent:
            if isinstance(element.tag, str):
                rows.setdefault("%s.%s" % (table, sequence_key(element)), ORIGINS.of(element))


def take_relative(product):
    """Removes every After=/Before= element from the sequence tables;
    returns {table: [(action, 'After'|'Before', target, condition, element)]}."""
    relative = {}
    for parent in product.iter():
        table = SEQUENCES.get(local(parent))
        if table is None:
            continue
        for element in list(parent):
            if not isinstance(element.tag, str):
                continue
            after, before = element.get("After"), element.get("Before")
            if after is None and before is None:
                continue
            action = sequence_key(element)
            if after is not None and before is not None:
                fail_at(SCHEDULING, element, "%s: %s has both After= and Before=" % (table, action))
            if element.get("Sequence") is not None:
                fail_at(SCHEDULING, element, "%s: %s has Sequence= and %s=" % (table, action, "After" if after else "Before"))
            if local(element) == "Show":
                fail_at(SCHEDULING, element, "%s: the dialog %s placed by After=/Before= is not handled here" % (table, action))
            condition = (element.text or "").strip()
            relative.setdefault(table, []).append(
                (action, "After" if after is not None else "Before", after or before, condition, element))
            parent.remove(element)
    return relative


def schedule(table, absolute, relative):
    """Sequence numbers of the relative actions of one table, as WiX gives
    them: {action: number}. absolute: {action: number} of the table as built."""
    names = [entry[0] for entry in relative]
    elements = {}
    for entry in relative:
        if entry[0] in elements:
            fail_at(SCHEDULING, entry[4], "%s: %s is scheduled twice" % (table, entry[0]))
        elements[entry[0]] = entry[4]
    anchors = {a: n for a, n in absolute.items() if a not in names}
    children = {}
    for action, where, target, _, element in relative:
        if target not in anchors and target not in names:
            present = sorted(anchors, key=lambda a: anchors[a])
            fail_at(SCHEDULING, element, "%s: %s is scheduled %s %s, which is not in %s (it holds %s)"
                    % (table, action, where.lower(), target, table, ", ".join(present)))
        children.setdefault((target, where), []).append(action)

    def around(action):
        """The actions placed before and after one action, in order of execution."""
        lists = []
        for where in ("Before", "After"):
            order = []
            for child in children.get((action, where), []):
                before, after = around(child)
                order += before + [child] + after
            lists.append(order)
        return lists

    used = set(anchors.values())
    numbers = sorted(n for n in used if n > 0)   # the exit actions' -1 to -4 bound nothing
    result = {}
    for anchor, number in sorted(anchors.items(), key=lambda item: item[1]):
        before, after = around(anchor)
        lower = max((n for n in numbers if n < number), default=0)
        upper = min((n for n in numbers if n > number), default=32768)
        for offset, action in enumerate(before):
            result[action] = number - len(before) + offset
        for offset, action in enumerate(after):
            result[action] = number + 1 + offset
        for where, group, neighbour in (("before", before, lower), ("after", after, upper)):
            inside = (lambda n: n > lower) if where == "before" else (lambda n: n < upper)
            if any(not inside(result[a]) or result[a] in used for a in group):
                fail_at(SCHEDULING, elements[group[0]],
                        "%s: no room for %d action(s) %s %s (%d): the neighbouring action is at %d (%s)"
                        % (table, len(group), where, anchor, number, neighbour, ", ".join(group)))
            used.update(result[a] for a in group)
    loop = [a for a in names if a not in result]
    if loop:
        fail_at(SCHEDULING, elements[loop[0]],
                "%s: %s are scheduled relative to one another in a loop" % (table, " and ".join(loop)))
    return result


def export_table(msi, table):
    """Rows of a table as lists of text (an absent table: no rows)."""
    with tempfile.TemporaryDirectory() as scratch:
        done = subprocess.run(["msiinfo", "export", os.path.abspath(msi), table], capture_output=True,
                              text=True, cwd=scratch)
    if done.returncode != 0:
        return []
    return [line.split("\t") for line in done.stdout.splitlines()[3:]]


def relative_sql(msi, relative):
    statements = []
    for table, entries in sorted(relative.items()):
        absolute = {row[0]: int(row[2]) for row in export_table(msi, table) if len(row) >= 3 and row[2]}
        numbers = schedule(table, absolute, entries)
        for action, _, _, condition, element in entries:
            statements.append("DELETE FROM `%s` WHERE `Action` = %s" % (table, sql_text(action, element)))
            if condition:
                statements.append("INSERT INTO `%s` (`Action`, `Condition`, `Sequence`) VALUES (%s, %s, %d)"
                                  % (table, sql_text(action, element), sql_text(condition, element),
                                     numbers[action]))
            else:
                statements.append("INSERT INTO `%s` (`Action`, `Sequence`) VALUES (%s, %d)"
                                  % (table, sql_text(action, element), numbers[action]))
    return statements


def holds_kit_binary(root):
    return any(b.get("Id") == KIT_BINARY for b in root.iter(tag("Binary")))


def read_source(preprocessor, path, name):
    """A source preprocessed, in the v3 form."""
    root = preprocessor.run(path, name)
    if wix_v4.is_v4(root):
        root = wix_v4.to_v3(root, ORIGINS)
    return root


def relative_sources(product):
    """Absolute Source= and SourceFile= paths, which wixl never finds,
    relative to the folder it runs in."""
    for element in product.iter():
        for key in ("Source", "SourceFile"):
            value = element.get(key)
            if value and os.path.isabs(value):
                element.set(key, os.path.relpath(value))


def wixl_errors(text, product, sources):
    """wixl's messages as one error line each, with the element they are about."""
    lines = []

    def about(element, message):
        origin = ORIGINS.of(element) if element is not None else None
        file, line = origin or (ORIGINS.files[0], None)
        lines.append(error_line(TOOLS, file, line, message))

    for name in re.findall(r"^Couldn't find file (.*)$", text, re.M):
        element = next((e for e in product.iter() if name in (e.get("Source"), e.get("SourceFile"))), None)
        what = "%s %s" % (local(element), element.get("Id", "")) if element is not None else "a file"
        about(element, "wixl cannot find the file %s of %s: a Source is relative to the folder wixl runs in "
              "(the .wxs's folder for ./kel package): put the file there or name it relative to that folder"
              % (name, what.strip()))
    for parent, child in re.findall(r"unhandled child (\S+) node (\S+)", text):
        element = next((e for p in product.iter() if local(p) == parent for e in p if local(e) == child), None)
        about(element, "wixl does not handle the element %s inside %s" % (child, parent))
    for name in re.findall(r"^couldn't resolve (\S+)$", text, re.M):
        element = next((e for e in product.iter() if local(e).endswith("Ref") and e.get("Id") == name), None)
        about(element, "nothing defines %s, which %s names" % (name, local(element) if element is not None
                                                                  else "a reference"))
    if not lines:
        messages = [l.strip() for l in text.splitlines()
                    if l.strip() and not re.match(r"^\(wixl:\d+\): GLib", l.strip())]
        glib = re.findall(r"^\(wixl:\d+\): [\w-]+-CRITICAL \*\*: [\d:.]+: (.*)$", text, re.M)
        if messages:
            about(None, "wixl could not build %s: %s" % (" ".join(sources), "; ".join(messages[:3])))
        elif glib:
            about(None, "wixl failed (%s): a file it could not open, most often an absolute path or a "
                  "missing file; name each Source relative to the .wxs's folder, or an include by -I" % glib[0])
        else:
            about(None, "wixl could not build %s" % " ".join(sources))
    return lines


def check_takes_origins(check):
    done = subprocess.run([sys.executable, check, "--help"], capture_output=True, text=True)
    return "--origins" in done.stdout


def build(args, scratch):
    preprocessor = wix_source.Preprocessor(args.defines, args.include_dirs, ORIGINS, scratch)
    roots = [read_source(preprocessor, path, path) for path in args.sources]
    fragment_name = None
    if not any(holds_kit_binary(r) for r in roots):
        fragment_name = FRAGMENT
        roots.append(read_source(preprocessor, FRAGMENT, FRAGMENT))
    product_root = next((r for r in roots if r.find(tag("Product")) is not None), None)
    if product_root is None:
        fail(SOURCES, "no Product (v3) or Package (v4) in %s" % " ".join(args.sources))
    product = product_root.find(tag("Product"))

    for root in roots:
        for fragment in root.findall(tag("Fragment")):
            for child in list(fragment):
                product.append(child)
            root.remove(fragment)
    wix_v4.merge_directories(product)
    relative_sources(product)
    if args.dll:
        for binary in product.iter(tag("Binary")):
            if binary.get("Id") == KIT_BINARY:
                binary.set("SourceFile", os.path.relpath(os.path.abspath(args.dll)))

    rows, first = {}, {}
    for element in product.iter():
        if isinstance(element.tag, str) and local(element) in ROW_ELEMENTS:
            table, key = ROW_ELEMENTS[local(element)]
            if not element.get(key):
                continue
            where = "%s.%s" % (table, element.get(key))
            if where in first and table != "Property":
                # The author's copy is the one to rename, not the fragment's.
                blamed, other = element, first[where]
                if (ORIGINS.of(element) or ("",))[0] == fragment_name:
                    blamed, other = other, element
                elsewhere = ORIGINS.of(other)
                fail_at(SOURCES, blamed, "%s %s is defined twice%s (wixl stops with \"libmsi_query_execute\"): "
                        "give the copy a name of its own" % (local(element), element.get(key),
                                                             " (also in %s)" % wix_source.location(*elsewhere)
                                                             if elsewhere else ""))
            first.setdefault(where, element)
            if ORIGINS.of(element):
                rows.setdefault(where, ORIGINS.of(element))
    sequence_rows(product, rows)

    sql = []
    for table in product.findall(tag("CustomTable")):
        sql += custom_table_sql(table)
        product.remove(table)
    for action in product.findall(tag("CustomAction")):
        bits = action_type(action)
        kind = bits & 0x3F
        if kind in (TYPE_ERROR, TYPE_SET_DIRECTORY):
            source = action.get("Directory") if kind == TYPE_SET_DIRECTORY else None
            target = action.get("Value") if kind == TYPE_SET_DIRECTORY else action.get("Error")
            sql.append("INSERT INTO `CustomAction` (`Action`, `Type`, %s`Target`) VALUES (%s, %d, %s%s)"
                       % ("`Source`, " if source else "", sql_text(action.get("Id"), action), bits,
                          sql_text(source, action) + ", " if source else "", sql_text(target, action)))
            product.remove(action)
        else:
            sql.append("UPDATE `CustomAction` SET `Type` = %d WHERE `Action` = %s"
                       % (bits, sql_text(action.get("Id"), action)))

    hidden, secure, admin = merge_properties(product, rows)
    for upgrade in product.iter(tag("UpgradeVersion")):
        add_names(secure, upgrade.get("Property"))
    for name, names in (("MsiHiddenProperties", hidden), ("SecureCustomProperties", secure),
                        ("AdminProperties", admin)):
        if names:
            sql.append("DELETE FROM `Property` WHERE `Property` = %s" % sql_text(name))
            sql.append("INSERT INTO `Property` (`Property`, `Value`) VALUES (%s, %s)"
                       % (sql_text(name), sql_text(";".join(names))))
    relative = take_relative(product)

    merged = os.path.join(scratch, "merged.wxs")
    ET.ElementTree(product_root).write(merged, encoding="utf-8", xml_declaration=True)
    # The defines went into the preprocessed text; wixl preprocesses it
    # again, and finds nothing left to do.
    done = subprocess.run(["wixl", "-a", "x86", "-o", args.out, merged], capture_output=True, text=True)
    if done.returncode != 0:
        raise BuildError(wixl_errors(done.stderr + done.stdout, product, args.sources))
    sql += relative_sql(args.out, relative)
    command = ["msibuild", args.out]
    for statement in sql:
        command += ["-q", statement]
    done = subprocess.run(command, capture_output=True, text=True) if sql else None
    if done is not None and done.returncode != 0:
        fail(TOOLS, "msibuild could not write the rows wixl leaves out into %s: %s"
             % (args.out, (done.stderr + done.stdout).strip()))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-o", dest="out", required=True)
    parser.add_argument("-D", dest="defines", action="append", default=[])
    parser.add_argument("-I", dest="include_dirs", action="append", default=[])
    parser.add_argument("--dll", help="the built KelUtil.dll, for the Binary row and the check")
    parser.add_argument("--origins", help="also write the rows' origins (Table.Key: [file, line]) here")
    parser.add_argument("--no-check", action="store_true")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    try:
        with wix_source.scratch_dir() as scratch:
            rows = build(args, scratch)
    except BuildError as e:
        for line in e.lines:
            print(line, file=sys.stderr)
        sys.exit(1)
    origins = {where: [file, line] for where, (file, line) in sorted(rows.items()) if line}
    if args.origins:
        with open(args.origins, "w", encoding="utf-8") as f:
            json.dump(origins, f, indent=1, sort_keys=True)
    if not args.no_check:
        check_script = os.path.join(HERE, "msi_check.py")
        check = [sys.executable, check_script, args.out]
        if args.dll:
            check += ["--dll", args.dll]
        with tempfile.TemporaryDirectory(prefix="kel-origins-") as scratch:
            if check_takes_origins(check_script):
                path = os.path.join(scratch, "origins.json")
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(origins, f)
                check += ["--origins", path]
            if subprocess.run(check).returncode != 0:
                os.replace(args.out, args.out + ".failed")
                sys.exit("%s: error %s: the package failed the check; kept as %s.failed"
                         % (args.sources[0], SOURCES, args.out))


if __name__ == "__main__":
    main()
