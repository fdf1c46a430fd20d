#!/usr/bin/env python3
"""The two forms of WiX source the kit takes: v3 (the namespace
http://schemas.microsoft.com/wix/2006/wi, which wixl reads) and v4 and
later (http://wixtoolset.org/schemas/v4/wxs).

- to_v3(root, origins): a preprocessed v4 source as the v3 source wixl
  builds the same package from (wixl_build.py reads every v4 source so).
  Package becomes Product with its summary Package (Scope becomes
  InstallScope, SummaryInformation's attributes join it; v4's defaults
  Compressed="yes", InstallerVersion 500, Scope perMachine and a generated
  ProductCode are written out); Condition attributes become inner text
  (Custom, the standard actions, Show, SetProperty, SetDirectory, Publish)
  or Condition elements (Component; Launch for a launch condition, Level
  for a feature's level); BinaryRef and FileRef become BinaryKey and
  FileKey; StandardDirectory and a Directory at the top go under
  TARGETDIR; a Component without Guid gets "*"; Bitness="always64"
  becomes Win64="yes"; a custom table's Data Value= becomes its text.
- fragment_v4(text): the v4 form of the fragment KelUtil.wxs, made from the
  v3 one line for line (comments kept). As a script:
      wix_v4.py packaging/KelUtil.wxs > packaging/KelUtil.v4.wxs
  The kit ships both; tests/package/wix_v4_test.sh checks that the v4 file
  is what this makes of the v3 one.
"""
import re
import sys
import xml.etree.ElementTree as ET

V3 = "http://schemas.microsoft.com/wix/2006/wi"
V4 = "http://wixtoolset.org/schemas/v4/wxs"
CONVERSION = "KEL25"

SEQUENCE_TABLES = {"InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence",
                   "AdminUISequence", "AdvertiseExecuteSequence"}
CONDITION_AS_TEXT = {"SetProperty", "SetDirectory", "Publish"}
RENAMED = {"CustomAction": {"BinaryRef": "BinaryKey", "FileRef": "FileKey"}}
# The v3 Package element's attributes that v4 keeps on Package, and those of
# SummaryInformation.
SUMMARY_FROM_PACKAGE = {"InstallerVersion": "InstallerVersion", "Compressed": "Compressed",
                        "Scope": "InstallScope", "ShortNames": "ShortNames"}
SUMMARY_FROM_INFORMATION = {"Description": "Description", "Keywords": "Keywords",
                            "Manufacturer": "Manufacturer", "Comments": "Comments",
                            "Codepage": "SummaryCodepage"}


def is_v4(root):
    return root.tag.startswith("{%s}" % V4)


def _local(element):
    return element.tag.split("}")[-1]


def _v3(name):
    return "{%s}%s" % (V3, name)


class _Converter:
    def __init__(self, origins):
        self.origins = origins

    def new(self, name, like, attrib=None):
        element = ET.Element(_v3(name), attrib or {})
        if self.origins is not None:
            self.origins.copy(like, element)
        return element

    def fail(self, element, message):
        if self.origins is None:
            raise ValueError(message)
        self.origins.fail(CONVERSION, element, message)

    def convert(self, element, parent_name=""):
        name = _local(element)
        if element.tag.startswith("{%s}" % V4):
            element.tag = _v3(name)
        for old, new in RENAMED.get(name, {}).items():
            if old in element.attrib:
                element.set(new, element.attrib.pop(old))
        if "Condition" in element.attrib:
            condition = element.attrib.pop("Condition")
            if parent_name in SEQUENCE_TABLES or name in CONDITION_AS_TEXT:
                element.text = condition
            elif name == "Component":
                child = self.new("Condition", element)
                child.text = condition
                element.insert(0, child)
            elif name == "Launch":
                element.tag, element.text = _v3("Condition"), condition
            elif name == "Level":
                element.tag, element.text = _v3("Condition"), condition
                element.set("Level", element.attrib.pop("Value", ""))
            else:
                self.fail(element, "the Condition attribute of the v4 element %s has no v3 form here" % name)
        if name == "Component" and "Guid" not in element.attrib:
            element.set("Guid", "*")
        bitness = element.attrib.pop("Bitness", None)
        if bitness == "always64":
            element.set("Win64", "yes")
        elif bitness not in (None, "default", "always32"):
            self.fail(element, "Bitness=\"%s\" of %s" % (bitness, name))
        if name == "Data" and "Value" in element.attrib:
            element.text = element.attrib.pop("Value")
        for child in list(element):
            if isinstance(child.tag, str):
                self.convert(child, name)

    def package(self, package):
        """A v4 Package: the v3 Product with its summary Package."""
        package.tag = _v3("Product")
        attrib = dict(package.attrib)
        product = {"Id": attrib.pop("ProductCode", "*")}
        summary = {"InstallerVersion": "500", "Compressed": "yes", "InstallScope": "perMachine"}
        for key, value in attrib.items():
            if key in SUMMARY_FROM_PACKAGE:
                summary[SUMMARY_FROM_PACKAGE[key]] = value
            else:
                product[key] = value
        for information in package.findall(_v3("SummaryInformation")):
            for key, value in information.attrib.items():
                if key not in SUMMARY_FROM_INFORMATION:
                    self.fail(information, "SummaryInformation %s= has no v3 form here" % key)
                summary[SUMMARY_FROM_INFORMATION[key]] = value
            package.remove(information)
        package.attrib.clear()
        package.attrib.update(product)
        package.insert(0, self.new("Package", package, summary))

    def directories(self, container):
        """StandardDirectory and top-level Directory elements under TARGETDIR."""
        targets = []
        for child in list(container):
            if not isinstance(child.tag, str):
                continue
            name = _local(child)
            if name == "StandardDirectory":
                child.tag = _v3("Directory")
            elif name != "Directory" or child.get("Id") == "TARGETDIR":
                continue
            targets.append(child)
            container.remove(child)
        if targets:
            root = self.new("Directory", targets[0], {"Id": "TARGETDIR", "Name": "SourceDir"})
            root.extend(targets)
            container.append(root)


def to_v3(root, origins=None):
    """Converts a preprocessed v4 element tree in place; returns it."""
    converter = _Converter(origins)
    converter.convert(root)
    for child in list(root):
        if isinstance(child.tag, str) and _local(child) == "Package":
            converter.package(child)
    for child in [root] + [c for c in root if isinstance(c.tag, str)]:
        converter.directories(child)
    return root


def merge_directories(container):
    """One TARGETDIR per container; a standard folder (a Directory without
    Name) named twice below it becomes one."""
    def merge(parent):
        seen = {}
        for child in list(parent):
            if not isinstance(child.tag, str) or _local(child) != "Directory":
                continue
            if "Name" in child.attrib and child.get("Id") != "TARGETDIR":
                continue
            first = seen.get(child.get("Id"))
            if first is None:
                seen[child.get("Id")] = child
                continue
            first.extend(list(child))
            parent.remove(child)
        for child in seen.values():
            merge(child)
    merge(container)


# The v3 elements the fragment may hold, each of the same form in v4 but for
# the attributes renamed.
FRAGMENT_ELEMENTS = {"Wix", "Fragment", "Binary", "Property", "CustomAction"}
FRAGMENT_NOTE = """<!--
  The WiX v4 (and later) form of KelUtil.wxs, made from it by
  packaging/wix_v4.py (namespace http://wixtoolset.org/schemas/v4/wxs,
  BinaryRef for BinaryKey); the two hold the same actions. Schedule the
  actions with Condition= attributes on Custom.
-->
"""


def fragment_v4(text):
    """The v4 form of the v3 fragment's text."""
    root = ET.fromstring(text.encode("utf-8"))
    for element in root.iter():
        if isinstance(element.tag, str) and (not element.tag.startswith("{%s}" % V3)
                                             or _local(element) not in FRAGMENT_ELEMENTS):
            raise ValueError("the fragment holds %s, whose v4 form is not made here" % element.tag)
        if isinstance(element.tag, str) and (element.text or "").strip():
            raise ValueError("the fragment's %s has inner text, whose v4 form is not made here" % _local(element))
    if text.count('xmlns="%s"' % V3) != 1:
        raise ValueError("the fragment names its namespace other than once")
    out = text.replace('xmlns="%s"' % V3, 'xmlns="%s"' % V4)
    for v4_name, v3_name in RENAMED["CustomAction"].items():
        out = re.sub(r'(<CustomAction\b[^>]*?\s)%s=' % v3_name, r"\g<1>%s=" % v4_name, out)
    declaration = re.match(r"<\?xml[^>]*\?>\n", out)
    at = declaration.end() if declaration else 0
    return out[:at] + FRAGMENT_NOTE + out[at:]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: wix_v4.py KelUtil.wxs > KelUtil.v4.wxs")
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    try:
        sys.stdout.write(fragment_v4(text))
    except ValueError as e:
        sys.exit("wix_v4: %s" % e)


if __name__ == "__main__":
    main()
