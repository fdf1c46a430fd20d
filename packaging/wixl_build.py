#!/usr/bin/env python3
"""Builds an .msi from WiX sources with Debian's wixl, then writes with
msibuild what wixl leaves out, so that the package holds what the WiX
sources say (as WiX itself would build it on Windows):

- Fragments: wixl takes no Binary, Property or CustomAction inside a
  Fragment, so each Fragment's children move into the Product.
- CustomAction Type: wixl writes neither HideTarget (0x2000) nor the
  rollback (0x100) and commit (0x200) bits, and marks every action
  no-impersonate; each action's Type is computed here from its attributes.
- CustomAction Error="..." (type 19) and CustomTable: wixl knows neither;
  their rows are inserted.
- Property Secure="yes": wixl ignores it; SecureCustomProperties is written
  with those properties and the Upgrade table's.

usage: wixl_build.py -o OUT.msi [-D NAME=VALUE ...] SOURCE.wxs [FRAGMENT.wxs ...]
wixl runs in the current folder (file sources are relative to it).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

WIX = "http://schemas.microsoft.com/wix/2006/wi"
ET.register_namespace("", WIX)

# CustomAction type bits (msidbCustomActionType*).
TYPE_DLL = 0x01
TYPE_ERROR = 0x13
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


def tag(name):
    return "{%s}%s" % (WIX, name)


def sql_text(value):
    if "'" in value:
        sys.exit("wixl_build: a quote in a value msibuild cannot take: %s" % value)
    return "'%s'" % value


def action_type(action):
    """The Type that WiX writes for a CustomAction element."""
    a = action.attrib
    if "BinaryKey" in a and "DllEntry" in a:
        base = TYPE_DLL
    elif "Property" in a and "Value" in a:
        base = TYPE_SET_PROPERTY
    elif "Error" in a:
        base = TYPE_ERROR
    else:
        sys.exit("wixl_build: custom action %s of a kind not handled here" % a.get("Id"))
    execute = a.get("Execute", "immediate")
    if execute not in EXECUTE_BITS:
        sys.exit("wixl_build: %s: Execute=%s" % (a["Id"], execute))
    bits = base | EXECUTE_BITS[execute] | RETURN_BITS[a.get("Return", "check")]
    if a.get("Impersonate") == "no":
        bits |= TYPE_NO_IMPERSONATE
    if a.get("HideTarget") == "yes":
        bits |= TYPE_HIDE_TARGET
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-o", dest="out", required=True)
    parser.add_argument("-D", dest="defines", action="append", default=[])
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    trees = [ET.parse(path) for path in args.sources]
    product_tree = next((t for t in trees if t.getroot().find(tag("Product")) is not None), None)
    if product_tree is None:
        sys.exit("wixl_build: no Product in %s" % " ".join(args.sources))
    product = product_tree.getroot().find(tag("Product"))

    for tree in trees:
        root = tree.getroot()
        for fragment in root.findall(tag("Fragment")):
            for child in list(fragment):
                product.append(child)
            root.remove(fragment)

    sql = []
    for table in product.findall(tag("CustomTable")):
        sql += custom_table_sql(table)
        product.remove(table)
    for action in product.findall(tag("CustomAction")):
        bits = action_type(action)
        if "Error" in action.attrib:
            sql.append("INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES (%s, %d, %s)"
                       % (sql_text(action.get("Id")), bits, sql_text(action.get("Error"))))
            product.remove(action)
        else:
            sql.append("UPDATE `CustomAction` SET `Type` = %d WHERE `Action` = %s" % (bits, sql_text(action.get("Id"))))

    secure = [u.get("Property") for u in product.iter(tag("UpgradeVersion")) if u.get("Property")]
    for prop in product.findall(tag("Property")):
        if prop.attrib.pop("Secure", None) == "yes":
            secure.append(prop.get("Id"))
    if secure:
        sql.append("DELETE FROM `Property` WHERE `Property` = 'SecureCustomProperties'")
        sql.append("INSERT INTO `Property` (`Property`, `Value`) VALUES ('SecureCustomProperties', %s)"
                   % sql_text(";".join(secure)))

    with tempfile.TemporaryDirectory() as scratch:
        merged = os.path.join(scratch, "merged.wxs")
        product_tree.write(merged, encoding="utf-8", xml_declaration=True)
        command = ["wixl", "-a", "x86", "-o", args.out]
        for define in args.defines:
            command += ["-D", define]
        subprocess.run(command + [merged], check=True)
    command = ["msibuild", args.out]
    for statement in sql:
        command += ["-q", statement]
    subprocess.run(command, check=True)


if __name__ == "__main__":
    main()
