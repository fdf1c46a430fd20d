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

usage: wixl_build.py -o OUT.msi [-D NAME=VALUE ...] [--dll KelUtil.dll]
                     [--no-check] SOURCE.wxs [MORE.wxs ...]
wixl runs in the current folder (file sources are relative to it). The
fragment packaging/KelUtil.wxs is added unless a source already holds the
Binary row "KelUtil"; --dll makes that row the given DLL (and the check
compares the package's copy with it).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

WIX = "http://schemas.microsoft.com/wix/2006/wi"
ET.register_namespace("", WIX)
HERE = os.path.dirname(os.path.abspath(__file__))
FRAGMENT = os.path.join(HERE, "KelUtil.wxs")
KIT_BINARY = "KelUtil"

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


def tag(name):
    return "{%s}%s" % (WIX, name)


def local(element):
    return element.tag.split("}")[-1]


def fail(message):
    sys.exit("wixl_build: " + message)


def sql_text(value):
    if "'" in value:
        fail("a quote in a value msibuild cannot take: %s" % value)
    return "'%s'" % value


def action_type(action):
    """The Type that WiX writes for a CustomAction element."""
    a = action.attrib
    name = a.get("Id")
    kinds = [bits for keys, bits in KINDS if keys <= set(a)]
    if len(kinds) != 1:
        fail("custom action %s of a kind not handled here (this build makes DLL calls BinaryKey/DllEntry, "
             "errors Error=, directories Directory/Value and properties Property/Value)" % name)
    unknown = sorted(set(a) - KNOWN_ATTRIBUTES)
    if unknown:
        fail("custom action %s: attribute %s is not handled here" % (name, ", ".join(unknown)))
    execute = a.get("Execute", "immediate")
    if execute not in EXECUTE_BITS:
        fail("%s: Execute=%s" % (name, execute))
    returns = a.get("Return", "check")
    if returns not in RETURN_BITS:
        fail("%s: Return=%s" % (name, returns))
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
            values.append(text if kinds[data.get("Column")] == "int" else sql_text(text))
        statements.append("INSERT INTO `%s` (%s) VALUES (%s)" % (name, ", ".join(names), ", ".join(values)))
    return statements


def add_names(names, text):
    for name in (text or "").split(";"):
        name = name.strip()
        if name and name not in names:
            names.append(name)


def merge_properties(product):
    """One Property element per Id; returns the hidden, secure and admin names."""
    lists = {"Hidden": [], "Secure": [], "Admin": []}
    seen = {}
    for prop in list(product.findall(tag("Property"))):
        pid = prop.get("Id")
        if pid in SPECIAL_LISTS:
            if len(prop):
                fail("%s: a search cannot set it" % pid)
            add_names(lists[SPECIAL_LISTS[pid]], prop.get("Value"))
            product.remove(prop)
            continue
        first = seen.get(pid)
        if first is None:
            seen[pid] = prop
            continue
        if "Value" in prop.attrib and "Value" in first.attrib and prop.get("Value") != first.get("Value"):
            fail("property %s is declared with two values, '%s' and '%s'" % (pid, first.get("Value"), prop.get("Value")))
        if len(prop) and len(first):
            fail("property %s is declared with two searches" % pid)
        for key, value in prop.attrib.items():
            if key in ("Hidden", "Secure", "Admin"):
                if value == "yes":
                    first.set(key, "yes")
            else:
                first.set(key, value)
        for child in list(prop):
            first.append(child)
        product.remove(prop)
    for prop in product.findall(tag("Property")):
        for key in lists:
            if prop.attrib.pop(key, None) == "yes":
                add_names(lists[key], prop.get("Id"))
    return lists["Hidden"], lists["Secure"], lists["Admin"]


def sequence_key(element):
    """The action an element of a sequence table names."""
    name = local(element)
    if name == "Custom":
        return element.get("Action")
    if name == "Show":
        return element.get("Dialog")
    return name


def take_relative(product):
    """Removes every After=/Before= element from the sequence tables;
    returns {table: [(action, 'After'|'Before', target, condition)]}."""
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
                fail("%s: %s has both After= and Before=" % (table, action))
            if element.get("Sequence") is not None:
                fail("%s: %s has Sequence= and %s=" % (table, action, "After" if after else "Before"))
            if local(element) == "Show":
                fail("%s: the dialog %s placed by After=/Before= is not handled here" % (table, action))
            condition = (element.text or "").strip()
            relative.setdefault(table, []).append(
                (action, "After" if after is not None else "Before", after or before, condition))
            parent.remove(element)
    return relative


def schedule(table, absolute, relative):
    """Sequence numbers of the relative actions of one table, as WiX gives
    them: {action: number}. absolute: {action: number} of the table as built."""
    names = [entry[0] for entry in relative]
    twice = sorted({n for n in names if names.count(n) > 1})
    if twice:
        fail("%s: %s is scheduled twice" % (table, ", ".join(twice)))
    anchors = {a: n for a, n in absolute.items() if a not in names}
    children = {}
    for action, where, target, _ in relative:
        if target not in anchors and target not in names:
            fail("%s: %s is scheduled %s %s, which is not in %s" % (table, action, where.lower(), target, table))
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
                fail("%s: no room for %d action(s) %s %s (%d): the neighbouring action is at %d (%s)"
                     % (table, len(group), where, anchor, number, neighbour, ", ".join(group)))
            used.update(result[a] for a in group)
    loop = [a for a in names if a not in result]
    if loop:
        fail("%s: %s are scheduled relative to one another in a loop" % (table, " and ".join(loop)))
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
        for action, _, _, condition in entries:
            statements.append("DELETE FROM `%s` WHERE `Action` = %s" % (table, sql_text(action)))
            if condition:
                statements.append("INSERT INTO `%s` (`Action`, `Condition`, `Sequence`) VALUES (%s, %s, %d)"
                                  % (table, sql_text(action), sql_text(condition), numbers[action]))
            else:
                statements.append("INSERT INTO `%s` (`Action`, `Sequence`) VALUES (%s, %d)"
                                  % (table, sql_text(action), numbers[action]))
    return statements


def holds_kit_binary(tree):
    return any(b.get("Id") == KIT_BINARY for b in tree.getroot().iter(tag("Binary")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-o", dest="out", required=True)
    parser.add_argument("-D", dest="defines", action="append", default=[])
    parser.add_argument("--dll", help="the built KelUtil.dll, for the Binary row and the check")
    parser.add_argument("--no-check", action="store_true")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    trees = [ET.parse(path) for path in args.sources]
    if not any(holds_kit_binary(t) for t in trees):
        trees.append(ET.parse(FRAGMENT))
    product_tree = next((t for t in trees if t.getroot().find(tag("Product")) is not None), None)
    if product_tree is None:
        fail("no Product in %s" % " ".join(args.sources))
    product = product_tree.getroot().find(tag("Product"))

    for tree in trees:
        root = tree.getroot()
        for fragment in root.findall(tag("Fragment")):
            for child in list(fragment):
                product.append(child)
            root.remove(fragment)
    if args.dll:
        for binary in product.iter(tag("Binary")):
            if binary.get("Id") == KIT_BINARY:
                binary.set("SourceFile", os.path.relpath(os.path.abspath(args.dll)))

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
                       % ("`Source`, " if source else "", sql_text(action.get("Id")), bits,
                          sql_text(source) + ", " if source else "", sql_text(target)))
            product.remove(action)
        else:
            sql.append("UPDATE `CustomAction` SET `Type` = %d WHERE `Action` = %s" % (bits, sql_text(action.get("Id"))))

    hidden, secure, admin = merge_properties(product)
    for upgrade in product.iter(tag("UpgradeVersion")):
        add_names(secure, upgrade.get("Property"))
    for name, names in (("MsiHiddenProperties", hidden), ("SecureCustomProperties", secure),
                        ("AdminProperties", admin)):
        if names:
            sql.append("DELETE FROM `Property` WHERE `Property` = %s" % sql_text(name))
            sql.append("INSERT INTO `Property` (`Property`, `Value`) VALUES (%s, %s)"
                       % (sql_text(name), sql_text(";".join(names))))
    relative = take_relative(product)

    with tempfile.TemporaryDirectory() as scratch:
        merged = os.path.join(scratch, "merged.wxs")
        product_tree.write(merged, encoding="utf-8", xml_declaration=True)
        command = ["wixl", "-a", "x86", "-o", args.out]
        for define in args.defines:
            command += ["-D", define]
        if subprocess.run(command + [merged]).returncode != 0:
            fail("wixl could not build %s" % " ".join(args.sources))
    sql += relative_sql(args.out, relative)
    command = ["msibuild", args.out]
    for statement in sql:
        command += ["-q", statement]
    if subprocess.run(command).returncode != 0:
        fail("msibuild could not write the rows wixl leaves out into %s" % args.out)
    if not args.no_check:
        check = [sys.executable, os.path.join(HERE, "msi_check.py"), args.out]
        if args.dll:
            check += ["--dll", args.dll]
        if subprocess.run(check).returncode != 0:
            os.replace(args.out, args.out + ".failed")
            fail("%s failed the check; kept as %s.failed" % (args.out, args.out))


if __name__ == "__main__":
    main()
