#!/usr/bin/env python3
"""Checks a built .msi against the rules of Windows Installer's validation
suite (ICE) that a package built with the fragment KelUtil.wxs can break,
and against the kit's own rules (KEL):

  ICE03  column types and values of the rows the fragment adds
  ICE06  columns of those tables
  ICE12  directory setters (type 35 after CostFinalize, type 51 before)
  ICE27  sequence tables: known actions, sections in order
  ICE46  property names that differ from a defined one only by case
  ICE63  placement of RemoveExistingProducts
  ICE68  custom action types and their option bits
  ICE72  only built-in custom actions in AdvtExecuteSequence
  ICE77  in-script actions between InstallInitialize and InstallFinalize
  KEL01  each call of a deferred action has its data set before it runs
  KEL02  each property is set before it is read
  KEL03  every DLL entry is an export of the built DLL
  KEL04  the Binary row of the kit is the built DLL
  KEL05  immediate actions read directories only after CostFinalize
  KEL06  passwords, their copies and hidden data are hidden
  KEL07  properties that cross from the UI sequence to the execute
         sequence are public and secure
  KEL08  in-script actions only in execute sequences
  KEL09  every condition parses by the installer's condition grammar
  KEL10  no no-impersonate action of the kit in the script runs in a
         repair or a modify with data from a secure property
  KEL11  every property that a condition or a scheduled setter reads is
         set, declared or the installer's own (a warning where immediate
         code of the product's own may set it)
  KEL12  (warning) each service the kit installs has its rollback pair

Each fault is one line "FILE(LINE): error RULE: TABLE.ROW: reason" (or
"warning"), FILE(LINE) the source element of the row as --origins gives it,
else the package; any error makes the exit code 1, warnings do not.

usage: msi_check.py PACKAGE.msi [--dll KelUtil.dll] [--fragment KelUtil.wxs]
                    [--origins ORIGINS.json]
ORIGINS.json maps each row as a fault names it ("CustomAction.kelCopyFile_Data",
"InstallExecuteSequence.kelCopyFile", "Property.KEL_USER", "Binary.KelUtil",
"LaunchCondition.<its condition>", "Component.<key>", "Condition.<feature>.<level>",
"ControlCondition.<dialog>.<control>.<action>", "ControlEvent.<dialog>.<control>.<event>")
to [file, line].
The fragment (default: the one beside this file) tells which exports the
kit has, what each immediate action reads and sets ("Reads:" and "Sets:"
lines of its comment), which data each deferred action takes, and which
properties the kit declares hidden.
"""
import argparse
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
WIX = "{http://schemas.microsoft.com/wix/2006/wi}"
KIT_BINARY = "KelUtil"

SEQUENCE_TABLES = ["InstallUISequence", "InstallExecuteSequence", "AdminUISequence",
                   "AdminExecuteSequence", "AdvtExecuteSequence"]
EXECUTE_TABLES = ["InstallExecuteSequence", "AdminExecuteSequence"]
UI_TABLES = ["InstallUISequence", "AdminUISequence"]

# The documented schema of the tables the fragment adds rows to.
SEQUENCE_SCHEMA = [("Action", "s72"), ("Condition", "S255"), ("Sequence", "I2")]
SCHEMA = {"CustomAction": [("Action", "s72"), ("Type", "i2"), ("Source", "S72"), ("Target", "S255")],
          "Property": [("Property", "s72"), ("Value", "l0")],
          "Binary": [("Name", "s72"), ("Data", "v0")]}
SCHEMA.update({table: SEQUENCE_SCHEMA for table in SEQUENCE_TABLES})

# CustomAction type bits (msidbCustomActionType*).
BASE_MASK = 0x3F
DLL, EXE, JSCRIPT, VBSCRIPT, INSTALL = 1, 2, 5, 6, 7
SOURCE_BINARY, SOURCE_FILE, SOURCE_DIRECTORY, SOURCE_PROPERTY = 0x00, 0x10, 0x20, 0x30
ERROR, SET_DIRECTORY, SET_PROPERTY = 19, 35, 51
CONTINUE, ASYNC = 0x40, 0x80
FIRST_SEQUENCE, ONCE_PER_PROCESS, CLIENT_REPEAT = 0x100, 0x200, 0x300
IN_SCRIPT, ROLLBACK, COMMIT = 0x400, 0x100, 0x200
NO_IMPERSONATE, SCRIPT_64, HIDE_TARGET, TS_AWARE = 0x800, 0x1000, 0x2000, 0x4000
CODE_KINDS = {DLL, EXE, JSCRIPT, VBSCRIPT}
BASE_TYPES = ({kind | source for kind in CODE_KINDS for source in (0x00, 0x10, 0x20, 0x30)} - {DLL | 0x20, DLL | 0x30}
              | {INSTALL, INSTALL | 0x10, INSTALL | 0x20, ERROR, SET_DIRECTORY, SET_PROPERTY})

# Standard actions by section of the sequence (ICE27's organisation).
SEARCH = {"AppSearch", "CCPSearch", "RMCCPSearch", "FindRelatedProducts", "LaunchConditions",
          "ValidateProductID"}
COSTING = ["CostInitialize", "FileCost", "CostFinalize"]
SELECTION = {"MigrateFeatureStates", "SetODBCFolders", "ResolveSource", "ExecuteAction"}
EXECUTION = {"InstallValidate", "InstallInitialize", "ProcessComponents", "UnpublishFeatures",
             "UnpublishComponents", "RemoveRegistryValues", "RemoveFiles", "RemoveFolders",
             "RemoveShortcuts", "RemoveIniValues", "RemoveEnvironmentStrings", "RemoveDuplicateFiles",
             "StopServices", "DeleteServices", "CreateFolders", "MoveFiles", "InstallFiles",
             "DuplicateFiles", "PatchFiles", "BindImage", "CreateShortcuts", "WriteRegistryValues",
             "WriteIniValues", "WriteEnvironmentStrings", "InstallServices", "StartServices",
             "SelfRegModules", "SelfUnregModules", "RegisterUser", "RegisterProduct",
             "PublishComponents", "PublishFeatures", "PublishProduct", "InstallAdminPackage",
             "InstallExecute", "InstallExecuteAgain", "InstallODBC", "RemoveODBC", "RegisterTypeLibraries",
             "UnregisterTypeLibraries", "RegisterClassInfo", "UnregisterClassInfo",
             "RegisterProgIdInfo", "UnregisterProgIdInfo", "RegisterExtensionInfo",
             "UnregisterExtensionInfo", "RegisterMIMEInfo", "UnregisterMIMEInfo", "RegisterFonts",
             "UnregisterFonts", "AllocateRegistrySpace", "ScheduleReboot", "ForceReboot",
             "InstallSFPCatalogFile", "MsiPublishAssemblies", "MsiUnpublishAssemblies",
             "InstallFinalize"}
POST_EXECUTION = {"RemoveExistingProducts"}
OTHER_STANDARD = {"DisableRollback", "InstallAdminPackage", "IsolateComponents", "RegisterComPlus",
                  "UnregisterComPlus", "MsiConfigureServices", "SetODBCFolders", "StartServices"}
STANDARD_ACTIONS = SEARCH | set(COSTING) | SELECTION | EXECUTION | POST_EXECUTION | OTHER_STANDARD
# The actions of the execution section that write no script operation.
SCRIPTLESS = {"InstallValidate", "InstallInitialize", "InstallFinalize", "InstallExecute",
              "InstallExecuteAgain", "ScheduleReboot", "ForceReboot"}

# Properties the installer defines or takes from its command line, by
# the groups of its property reference (ICE46 compares references with
# them; a condition or a value may read them without a setter).
SYSTEM_PROPERTIES = set("""
    Installed ProductState Preselected Privileged AdminUser IsAdminPackage UILevel RESUME
    CostingComplete OutOfDiskSpace OutOfNoRbDiskSpace RollbackDisabled ReplacedInUseFiles
    UpdateStarted ProductToBeRegistered AFTERREBOOT UPGRADINGPRODUCTCODE QFEUpgrade
    MsiRunningElevated MsiSystemRebootPending MsiUIHideCancel MsiUIProgressOnly MsiUISourceResOnly
    PrimaryVolumePath PrimaryVolumeSpaceAvailable PrimaryVolumeSpaceRequired PrimaryVolumeSpaceRemaining
    ACTION ALLUSERS EXECUTEACTION EXECUTEMODE INSTALLLEVEL LIMITUI LOGACTION DISABLEROLLBACK
    DISABLEMEDIA DISABLEADVTSHORTCUTS MEDIAPACKAGEPATH PROMPTROLLBACKCOST REBOOT REBOOTPROMPT
    ROOTDRIVE SEQUENCE SHORTFILENAMES TRANSFORMS TRANSFORMSATSOURCE TRANSFORMSSECURE
    MSIFASTINSTALL MSIINSTALLPERUSER MSINEWINSTANCE MSIINSTANCEGUID MSINODISABLEMEDIA
    MSIRESTARTMANAGERCONTROL MSIRMSHUTDOWN MSIDISABLERMRESTART MSIDISABLEEEUI MSIDISABLELUAPATCHING
    MSIUSEREALADMINDETECTION MSIUNINSTALLSUPERSEDEDCOMPONENTS MSIENFORCEUPGRADECOMPONENTRULES
    MSIARPSETTINGSIDENTIFIER MSIPATCHREMOVE MsiLogging MsiPatchRemovalList MsiRestartManagerSessionKey
    PATCH PATCHNEWPACKAGECODE PATCHNEWSUMMARYCOMMENTS PATCHNEWSUMMARYSUBJECT
    ADDDEFAULT ADDLOCAL ADDSOURCE ADVERTISE COMPADDDEFAULT COMPADDLOCAL COMPADDSOURCE
    FILEADDDEFAULT FILEADDLOCAL FILEADDSOURCE REINSTALL REINSTALLMODE REMOVE
    ARPAUTHORIZEDCDFPREFIX ARPCOMMENTS ARPCONTACT ARPHELPLINK ARPHELPTELEPHONE ARPINSTALLLOCATION
    ARPNOMODIFY ARPNOREMOVE ARPNOREPAIR ARPPRODUCTICON ARPREADME ARPSIZE ARPSYSTEMCOMPONENT
    ARPURLINFOABOUT ARPURLUPDATEINFO
    ProductCode ProductID ProductLanguage ProductName ProductVersion Manufacturer UpgradeCode
    PIDKEY PIDTemplate COMPANYNAME USERNAME DiskPrompt DiskSerial DefaultUIFont ErrorDialog
    SecureCustomProperties AdminProperties MsiHiddenProperties CustomActionData MsiLogFileLocation
    OriginalDatabase DATABASE SourceDir SourcedirProduct TARGETDIR PRIMARYFOLDER
    CLIENTUILEVEL CLIENTPROCESSID CURRENTDIRECTORY Date Time
    Intel Intel64 Msix64 MsiAMD64 PhysicalMemory VirtualMemory ScreenX ScreenY ColorBits
    BorderSide BorderTop CaptionHeight SmallCaption TextHeight TextInternalLeading
    ComputerName LogonUser UserSID UserLanguageID SystemLanguageID VersionNT VersionNT64 Version9X
    VersionDatabase VersionMsi WindowsBuild ServicePackLevel ServicePackLevelMinor MsiNTProductType
    MsiNTSuiteBackOffice MsiNTSuiteDataCenter MsiNTSuiteEnterprise MsiNTSuiteSmallBusiness
    MsiNTSuiteSmallBusinessRestricted MsiNTSuitePersonal MsiNTSuiteWebServer MsiTabletPC
    MsiNetAssemblySupport MsiWin32AssemblySupport RedirectedDllSupport RemoteAdminTS TerminalServer
    SharedWindows ShellAdvtSupport TTCSupport
    AdminToolsFolder AppDataFolder CommonAppDataFolder CommonFilesFolder CommonFiles64Folder
    DesktopFolder FavoritesFolder FontsFolder LocalAppDataFolder MyPicturesFolder NetHoodFolder
    PersonalFolder PrintHoodFolder ProgramFilesFolder ProgramFiles64Folder ProgramMenuFolder
    RecentFolder SendToFolder StartMenuFolder StartupFolder System16Folder SystemFolder
    System64Folder TempFolder TemplateFolder WindowsFolder WindowsVolume
""".split())

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_.]*$")
NAME_IN_CONDITION = re.compile(r"(?<![A-Za-z0-9_.$&!?%#])([A-Za-z_][A-Za-z0-9_.]*)")


def quoted(text):
    return '"%s"' % text


def is_public(name):
    """Public properties are named without lower-case letters."""
    return name == name.upper()


def formatted_names(text):
    """The properties a formatted text names in square brackets."""
    names = []
    for ref in re.findall(r"\[([^\[\]]+)\]", text or ""):
        if ref and ref[0] not in "\\~#!$%" and not ref.isdigit() and IDENTIFIER.match(ref):
            names.append(ref)
    return names


def formatted_ok(text):
    """Square brackets nest and close; "[\\x]" is an escaped character."""
    depth, i = 0, 0
    while i < len(text):
        if text.startswith("[\\", i) and i + 3 < len(text) and text[i + 3] == "]":
            i += 4
            continue
        if text[i] == "[":
            depth += 1
        elif text[i] == "]":
            depth -= 1
            if depth < 0:
                return False
        i += 1
    return depth == 0


# The installer's condition grammar. From the lowest precedence to the
# highest: IMP, EQV, XOR, OR, AND, NOT; a term is a value, a comparison of
# two values, or an expression in parentheses. A value is a property, a
# "literal" (no escape for a quotation mark), an integer, or a symbol with
# its access prefix: %environment variable, $component action, ?component
# state, &feature action, !feature state. Comparison operators: = <> < >
# <= >=, the substring (between integers: bitwise) operators >< << >>,
# each with an optional ~ for a case-insensitive comparison of strings.
# Operators are case-insensitive; names are not.
LOGICAL = ["IMP", "EQV", "XOR", "OR", "AND"]
COMPARISONS = ["<>", "<=", ">=", "><", "<<", ">>", "=", "<", ">"]
PREFIXES = {"%": "environment", "$": "component action", "?": "component state",
            "&": "feature action", "!": "feature state"}
CONDITION_TOKEN = re.compile(r"""\s*(?:
    (?P<string>"[^"]*")
  | (?P<open_string>"[^"]*$)
  | (?P<integer>-?[0-9]+)(?![A-Za-z0-9_.])
  | (?P<operator>~?(?:%s))
  | (?P<name>[%%$?&!]?[A-Za-z_][A-Za-z0-9_.]*)
  | (?P<paren>[()])
  | (?P<other>\S))""" % "|".join(re.escape(op) for op in COMPARISONS), re.X)


class ConditionError(ValueError):
    pass


def condition_tokens(text):
    tokens, at = [], 0
    while True:
        match = CONDITION_TOKEN.match(text, at)
        if not match:
            return tokens
        at, kind = match.end(), match.lastgroup
        word = match.group(kind)
        if kind == "open_string":
            raise ConditionError("the literal %s has no closing quotation mark" % word)
        if kind == "other":
            raise ConditionError("'%s' (character %d) belongs to no value or operator" % (word, match.start(kind) + 1))
        if kind == "name" and word.upper() in LOGICAL + ["NOT"]:
            kind, word = "logical", word.upper()
        tokens.append((kind, word))


def parse_condition(text):
    """The tree of a condition: ("value", kind, name or text),
    ("compare", operator, left, right), ("not", operand), or ("and", [...]),
    ("or", [...]), ... for the binary operators; None for an empty
    condition. Raises ConditionError for one that does not parse."""
    tokens = condition_tokens(text or "")
    if not tokens:
        return None
    at = [0]

    def peek():
        return tokens[at[0]] if at[0] < len(tokens) else (None, None)

    def take():
        at[0] += 1
        return tokens[at[0] - 1]

    def shown(token):
        return "the end" if token[0] is None else "'%s'" % token[1]

    def level(k):
        if k == len(LOGICAL):
            return factor()
        operands = [level(k + 1)]
        while peek() == ("logical", LOGICAL[k]):
            take()
            operands.append(level(k + 1))
        return operands[0] if len(operands) == 1 else (LOGICAL[k].lower(), operands)

    def factor():
        if peek() == ("logical", "NOT"):
            take()
            return ("not", factor())
        if peek() == ("paren", "("):
            take()
            inner = level(0)
            if peek() != ("paren", ")"):
                raise ConditionError("')' expected, found %s" % shown(peek()))
            take()
            return inner
        left = value()
        if peek()[0] == "operator":
            return ("compare", take()[1], left, value())
        return left

    def value():
        kind, word = peek()
        if kind == "string":
            take()
            return ("value", "literal", word[1:-1])
        if kind == "integer":
            take()
            return ("value", "integer", word)
        if kind == "name":
            take()
            if word[0] in PREFIXES:
                return ("value", PREFIXES[word[0]], word[1:])
            return ("value", "property", word)
        raise ConditionError("a value expected, found %s" % shown(peek()))

    tree = level(0)
    if at[0] != len(tokens):
        raise ConditionError("%s after a complete condition" % shown(peek()))
    return tree


def tree_values(tree, kind):
    """The names of the values of one kind that a condition tree reads."""
    if tree is None:
        return []
    if tree[0] == "value":
        return [tree[2]] if tree[1] == kind else []
    if tree[0] == "compare":
        return tree_values(tree[2], kind) + tree_values(tree[3], kind)
    if tree[0] == "not":
        return tree_values(tree[1], kind)
    return [name for operand in tree[1] for name in tree_values(operand, kind)]


def condition_names(text):
    """The properties a condition reads (of one that does not parse: the
    words in it that look like properties)."""
    try:
        return tree_values(parse_condition(text), "property")
    except ConditionError:
        text = re.sub(r'"[^"]*"', " ", text or "")
        return [n for n in NAME_IN_CONDITION.findall(text) if n.upper() not in LOGICAL + ["NOT"]]


def is_property(tree, name):
    return tree is not None and tree[:3] == ("value", "property", name)


def is_removal(tree):
    """REMOVE="ALL" or REMOVE~="ALL" (either way round; ~= takes "all" too)."""
    if tree is None or tree[0] != "compare" or tree[1] not in ("=", "~="):
        return False
    for name, text in ((tree[2], tree[3]), (tree[3], tree[2])):
        if is_property(name, "REMOVE") and text[:2] == ("value", "literal"):
            return text[2] == "ALL" or tree[1] == "~=" and text[2].upper() == "ALL"
    return False


def holds_when_installed(tree):
    """True whenever Installed is set: Installed itself, an OR with such a
    branch, an AND of such operands."""
    if is_property(tree, "Installed"):
        return True
    if tree is not None and tree[0] == "or":
        return any(holds_when_installed(t) for t in tree[1])
    if tree is not None and tree[0] == "and":
        return all(holds_when_installed(t) for t in tree[1])
    return False


def excludes_maintenance(tree):
    """The condition holds only in an installation (Installed empty) or in a
    removal (REMOVE="ALL"), never in a repair or a modify of the installed
    product: an operand of its top-level AND is "NOT Installed" (NOT of
    what holds whenever Installed is set) or REMOVE="ALL", or each branch
    of a top-level OR excludes them so."""
    if tree is None:
        return False
    if tree[0] == "not":
        return holds_when_installed(tree[1])
    if tree[0] == "and":
        return any(excludes_maintenance(t) for t in tree[1])
    if tree[0] == "or":
        return all(excludes_maintenance(t) for t in tree[1])
    return is_removal(tree)


def dll_exports(data):
    """The names a PE image exports."""
    try:
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            return None
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        export_rva = struct.unpack_from("<I", data, directories)[0]
        table = optional + optional_size
        spans = [struct.unpack_from("<8xIIII", data, table + 40 * k) for k in range(sections)]

        def offset(rva):
            for size, address, raw_size, raw in spans:
                if address <= rva < address + max(size, raw_size):
                    return rva - address + raw
            raise ValueError("rva %x outside the sections" % rva)
        if not export_rva:
            return set()
        count = struct.unpack_from("<I", data, offset(export_rva) + 24)[0]
        names = struct.unpack_from("<I", data, offset(export_rva) + 32)[0]
        result = set()
        for k in range(count):
            at = offset(struct.unpack_from("<I", data, offset(names) + 4 * k)[0])
            result.add(data[at:data.index(b"\0", at)].decode("ascii"))
        return result
    except (struct.error, ValueError, UnicodeDecodeError):
        return None


class Kit:
    """What the fragment says about the kit's actions."""

    def __init__(self, path):
        root = ET.parse(path, parser=ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))).getroot()
        fragment = root.find(WIX + "Fragment")
        self.actions = {}      # export -> dict(execute, hide, reads, sets, data, fields)
        self.setters = {}      # Property of a type-51 action -> its Value
        self.hidden, self.secure = set(), set()
        comment = ""
        for element in fragment:
            if element.tag is ET.Comment:
                comment = element.text or ""
                continue
            name = element.tag.replace(WIX, "")
            if name == "Property":
                if element.get("Hidden") == "yes":
                    self.hidden.add(element.get("Id"))
                if element.get("Secure") == "yes":
                    self.secure.add(element.get("Id"))
            elif name == "CustomAction" and "Property" in element.attrib:
                self.setters[element.get("Property")] = element.get("Value", "")
            elif name == "CustomAction" and "DllEntry" in element.attrib:
                self.actions[element.get("DllEntry")] = dict(
                    execute=element.get("Execute", "immediate"), hide=element.get("HideTarget") == "yes",
                    reads=self._names(comment, "Reads"), sets=self._names(comment, "Sets"))
        for export, entry in self.actions.items():
            data = self.setters.get(export if entry["execute"] != "immediate" else "CustomActionData")
            if entry["execute"] == "immediate" and "CustomActionData" not in entry["reads"]:
                data = None
            entry["data"] = data
            entry["fields"] = data.count("|") + 1 if data is not None else 0

    @staticmethod
    def _names(comment, keyword):
        match = re.search(r"^\s*%s:(.*?)(?=^\s*(?:Reads|Sets):|\Z)" % keyword, comment, re.S | re.M)
        if not match:
            return []
        text = re.sub(r"\([^)]*\)", "", match.group(1))
        return [item.split()[0] for item in text.split(",") if item.split()]


class Package:
    """The tables of a built .msi, read back with msiinfo."""

    def __init__(self, path):
        self.path = os.path.abspath(path)
        # msiinfo writes a table's streams into a folder named after it.
        self._scratch = tempfile.TemporaryDirectory()
        listing = subprocess.run(["msiinfo", "tables", path], capture_output=True, text=True, check=True)
        self.names = set(listing.stdout.split())
        self._tables = {}

    def columns(self, table):
        return self._load(table)[0]

    def rows(self, table):
        return self._load(table)[1]

    def _load(self, table):
        if table not in self._tables:
            if table not in self.names:
                self._tables[table] = ([], [])
            else:
                text = subprocess.run(["msiinfo", "export", self.path, table], capture_output=True,
                                      text=True, check=True, cwd=self._scratch.name).stdout.split("\n")
                names, types = text[0].split("\t"), text[1].split("\t")
                rows = [dict(zip(names, line.split("\t") + [""] * len(names))) for line in text[3:] if line]
                self._tables[table] = (list(zip(names, types)), rows)
        return self._tables[table]

    def stream(self, name):
        return subprocess.run(["msiinfo", "extract", self.path, name], capture_output=True).stdout


class Checker:
    def __init__(self, package, kit, dll):
        self.msi, self.kit, self.dll = package, kit, dll
        self.faults = []
        self.actions = {r["Action"]: dict(type=int(r["Type"] or 0), source=r["Source"], target=r["Target"])
                        for r in package.rows("CustomAction")}
        self.properties = {r["Property"]: r["Value"] for r in package.rows("Property")}
        self.directories = {r["Directory"] for r in package.rows("Directory")}
        self.sequences = {}
        for table in SEQUENCE_TABLES:
            rows = [dict(action=r["Action"], condition=r["Condition"], number=int(r["Sequence"]))
                    for r in package.rows(table) if r["Sequence"].lstrip("-").isdigit()]
            self.sequences[table] = sorted(rows, key=lambda r: r["number"])
        self.hidden = set(filter(None, self.properties.get("MsiHiddenProperties", "").split(";")))
        self.secure = set(filter(None, self.properties.get("SecureCustomProperties", "").split(";")))
        kit_row = [r for r in package.rows("Binary") if r["Name"] == KIT_BINARY]
        self.kit_binary = package.stream("Binary." + KIT_BINARY) if kit_row else None

    def fault(self, rule, where, reason, severity="error"):
        self.faults.append((severity, rule, where, reason))

    def warn(self, rule, where, reason):
        self.fault(rule, where, reason, "warning")

    # What the package's actions are.
    def kind(self, action):
        row = self.actions.get(action)
        return row["type"] & BASE_MASK if row else None

    def in_script(self, action):
        row = self.actions.get(action)
        return bool(row and row["type"] & IN_SCRIPT)

    def export_of(self, action):
        """The kit's export an action calls, or None."""
        row = self.actions.get(action)
        if row and row["type"] & BASE_MASK == DLL and row["source"] == KIT_BINARY:
            return row["target"]
        return None

    def number(self, table, action):
        return next((r["number"] for r in self.sequences[table] if r["action"] == action), None)

    def reads(self, row):
        """Properties an action reads when its sequence row runs."""
        names = condition_names(row["condition"])
        action = self.actions.get(row["action"])
        if action and action["type"] & BASE_MASK in (ERROR, SET_DIRECTORY, SET_PROPERTY):
            names += formatted_names(action["target"])
        export = self.export_of(row["action"])
        if export in self.kit.actions and not self.in_script(row["action"]):
            names += self.kit.actions[export]["reads"]
        return names

    def sets(self, action):
        row = self.actions.get(action)
        if row and row["type"] & BASE_MASK in (SET_DIRECTORY, SET_PROPERTY):
            return [row["source"]]
        export = self.export_of(action)
        if export in self.kit.actions and not self.in_script(action):
            return self.kit.actions[export]["sets"]
        return []

    def run(self):
        for rule in (self.ice03_06, self.ice12, self.ice27, self.ice46, self.ice63, self.ice68,
                     self.ice72, self.ice77, self.kel01, self.kel02, self.kel03, self.kel04,
                     self.kel05, self.kel06, self.kel07, self.kel08, self.kel09, self.kel10, self.kel11,
                     self.kel12):
            rule()
        return self.faults

    # Where the package's conditions are: each table's rows, named as
    # faults name them.
    CONDITION_TABLES = [("LaunchCondition", ["Condition"]), ("Component", ["Component"]),
                        ("Condition", ["Feature_", "Level"]), ("ControlCondition", ["Dialog_", "Control_", "Action"]),
                        ("ControlEvent", ["Dialog_", "Control_", "Event"])]

    def conditions(self):
        """(where, condition) of every row that holds one."""
        for table, rows in self.sequences.items():
            for row in rows:
                yield "%s.%s" % (table, row["action"]), row["condition"]
        for table, keys in self.CONDITION_TABLES:
            for row in self.msi.rows(table):
                yield "%s.%s" % (table, ".".join(row.get(k, "") for k in keys)), row.get("Condition", "")

    def scheduled(self):
        """The actions that a sequence runs or a dialog's DoAction starts."""
        names = {r["action"] for rows in self.sequences.values() for r in rows}
        return names | {r.get("Argument") for r in self.msi.rows("ControlEvent") if r.get("Event") == "DoAction"}

    def setters_of(self, name, table="InstallExecuteSequence"):
        """The rows of a table that run a type-51 or type-35 action setting name."""
        return [r for r in self.sequences[table] if self.kind(r["action"]) in (SET_PROPERTY, SET_DIRECTORY)
                and self.actions[r["action"]]["source"] == name]

    # ICE03: "validates the data types and foreign keys based on the
    # _Validation table"; ICE06: "all the columns listed in the _Validation
    # table are present in the table". wixl writes no _Validation table:
    # the documented schema of the tables the fragment adds to stands in.
    def ice03_06(self):
        for table, schema in SCHEMA.items():
            if table not in self.msi.names:
                continue
            present = dict(self.msi.columns(table))
            for column, documented in schema:
                actual = present.get(column)
                if actual is None:
                    self.fault("ICE06", table, "column %s of the documented schema is missing" % column)
                elif (actual[0].lower().replace("l", "s"), actual[0].isupper(), actual[1:]) != \
                        (documented[0].lower().replace("l", "s"), documented[0].isupper(), documented[1:]):
                    self.fault("ICE03", "%s.%s" % (table, column), "column type %s, documented %s" % (actual, documented))
            for row in self.msi.rows(table):
                key = row.get(schema[0][0], "")
                for column, documented in schema:
                    if column not in present or documented[0] == "v":
                        continue
                    value = row.get(column, "")
                    width = int(documented[1:])
                    if not value and documented[0].islower():
                        self.fault("ICE03", "%s.%s" % (table, key), "%s is null, which the column does not allow" % column)
                    elif documented[0].lower() in "sl" and width and len(value) > width:
                        self.fault("ICE03", "%s.%s" % (table, key), "%s is %d characters, the column holds %d" % (column, len(value), width))
                if not IDENTIFIER.match(key):
                    self.fault("ICE03", "%s.%s" % (table, key), "%s is no identifier" % schema[0][0])
                if table in SEQUENCE_TABLES:
                    number = row.get("Sequence", "")
                    if number and not -4 <= int(number) <= 32767:
                        self.fault("ICE03", "%s.%s" % (table, key), "Sequence %s outside -4 to 32767" % number)
        binaries = {r["Name"] for r in self.msi.rows("Binary")}
        for action, row in self.actions.items():
            kind, where = row["type"] & BASE_MASK, "CustomAction." + action
            if kind & 0x30 == SOURCE_BINARY and kind & 0x0F in CODE_KINDS and row["source"] not in binaries:
                self.fault("ICE03", where, "Source %s is not a key of the Binary table" % row["source"])
            if kind == SET_DIRECTORY and row["source"] not in self.directories:
                self.fault("ICE03", where, "Source %s is not a key of the Directory table" % row["source"])
            if kind in (SET_PROPERTY, SET_DIRECTORY) and not IDENTIFIER.match(row["source"]):
                self.fault("ICE03", where, "Source %s is no identifier" % row["source"])
            if kind in (ERROR, SET_DIRECTORY, SET_PROPERTY) and not formatted_ok(row["target"]):
                self.fault("ICE03", where, "invalid format string in Target")
            if not 0 < row["type"] <= 32767:
                self.fault("ICE03", where, "Type %d outside 1 to 32767" % row["type"])

    # ICE12: "the CostFinalize action occurs in any sequence table containing
    # actions of the type 35 or 51", "every type 35 comes after the
    # CostFinalize action", "every type 51 that has a foreign key to the
    # Directory table in the Source column comes before the CostFinalize action".
    def ice12(self):
        for table, rows in self.sequences.items():
            costed = self.number(table, "CostFinalize")
            for row in rows:
                kind, where = self.kind(row["action"]), "%s.%s" % (table, row["action"])
                if kind not in (SET_DIRECTORY, SET_PROPERTY):
                    continue
                if costed is None:
                    self.fault("ICE12", where, "a type %d action in a table without CostFinalize" % kind)
                elif kind == SET_DIRECTORY and row["number"] <= costed:
                    self.fault("ICE12", where, "sets a directory at %d, not after CostFinalize (%d)" % (row["number"], costed))
                elif kind == SET_PROPERTY and self.actions[row["action"]]["source"] in self.directories \
                        and row["number"] >= costed:
                    self.fault("ICE12", where, "sets the directory property %s at %d, not before CostFinalize (%d): "
                               "use a type 35 action (Directory=) after it"
                               % (self.actions[row["action"]]["source"], row["number"], costed))

    # ICE27: "the actions listed in the Action column of the sequence tables
    # are standard actions, a custom action listed in the CustomAction table,
    # or a dialog box listed in the Dialog table"; the sections Search,
    # Costing, Selection, Execution (InstallValidate to InstallFinalize),
    # PostExecution follow in this order; "the InstallFinalize action must be
    # in the table if and only if there are actions in the Execution section".
    def ice27(self):
        dialogs = {r.get("Dialog") for r in self.msi.rows("Dialog")}
        for table, rows in self.sequences.items():
            numbers = {r["action"]: r["number"] for r in rows}
            for row in rows:
                action = row["action"]
                if action not in STANDARD_ACTIONS and action not in self.actions and action not in dialogs:
                    self.fault("ICE27", "%s.%s" % (table, action),
                               "not a standard action and not in the CustomAction or Dialog table")
            landmarks = [a for a in COSTING + ["InstallValidate", "InstallInitialize", "InstallFinalize"] if a in numbers]
            for first, second in zip(landmarks, landmarks[1:]):
                if numbers[first] >= numbers[second]:
                    self.fault("ICE27", "%s.%s" % (table, second),
                               "at %d, not after %s (%d)" % (numbers[second], first, numbers[first]))
            start = numbers.get("CostInitialize")
            for action in SEARCH & set(numbers):
                if start is not None and numbers[action] > start:
                    self.fault("ICE27", "%s.%s" % (table, action), "a search action after CostInitialize")
            validate, finalize = numbers.get("InstallValidate"), numbers.get("InstallFinalize")
            executing = [a for a in numbers if (a in EXECUTION - {"InstallFinalize", "InstallValidate"}) or self.in_script(a)]
            if executing and finalize is None:
                self.fault("ICE27", table, "InstallFinalize is missing, and %s must come before it" % executing[0])
            if finalize is not None and not executing:
                self.fault("ICE27", "%s.InstallFinalize" % table, "no script operations to finalize")
            for action in EXECUTION & set(numbers) - {"InstallValidate", "InstallFinalize"}:
                if validate is not None and numbers[action] < validate or \
                        finalize is not None and numbers[action] > finalize:
                    self.fault("ICE27", "%s.%s" % (table, action), "outside InstallValidate to InstallFinalize")

    # ICE46: "custom properties in conditions, formatted text, and other
    # locations that differ from a system defined property only by the case".
    def ice46(self):
        defined = set(self.properties) | self.directories | SYSTEM_PROPERTIES
        defined |= {r["source"] for r in self.actions.values() if r["type"] & BASE_MASK in (SET_PROPERTY, SET_DIRECTORY)}
        defined |= {n for e in self.kit.actions.values() for n in e["sets"]}
        by_case = {}
        for name in defined:
            by_case.setdefault(name.upper(), set()).add(name)
        for name in self.properties:
            others = by_case[name.upper()] - {name}
            if others & (SYSTEM_PROPERTIES | set(self.properties)):
                self.fault("ICE46", "Property." + name, "differs from %s only by case" % " and ".join(sorted(others)))
        references = []
        for table, rows in self.sequences.items():
            for row in rows:
                references += [("%s.%s" % (table, row["action"]), n) for n in condition_names(row["condition"])]
        for action, row in self.actions.items():
            if row["type"] & BASE_MASK in (ERROR, SET_DIRECTORY, SET_PROPERTY):
                references += [("CustomAction." + action, n) for n in formatted_names(row["target"])]
        for where, name in references:
            if name not in defined and name.upper() in by_case:
                self.fault("ICE46", where, "names %s, which differs from the defined %s only by case"
                           % (name, " and ".join(sorted(by_case[name.upper()]))))

    # ICE63: RemoveExistingProducts "may be placed between InstallValidate and
    # InstallInitialize; immediately after InstallInitialize, or after it if
    # the actions between do not generate any script actions; immediately
    # after InstallExecute or InstallExecuteAgain and before InstallFinalize
    # (the same restriction); after InstallFinalize".
    def ice63(self):
        table = "InstallExecuteSequence"
        at = self.number(table, "RemoveExistingProducts")
        if at is None:
            return
        n = {a: self.number(table, a) for a in ("InstallValidate", "InstallInitialize", "InstallExecute",
                                                 "InstallExecuteAgain", "InstallFinalize")}

        def scriptless_between(low, high):
            return all(not self.writes_script(r["action"]) for r in self.sequences[table] if low < r["number"] < high)
        if n["InstallFinalize"] is not None and at > n["InstallFinalize"]:
            return
        if n["InstallValidate"] is not None and n["InstallInitialize"] is not None \
                and n["InstallValidate"] < at < n["InstallInitialize"]:
            return
        for start in ("InstallInitialize", "InstallExecute", "InstallExecuteAgain"):
            if n[start] is not None and at > n[start] and (n["InstallFinalize"] is None or at < n["InstallFinalize"]) \
                    and scriptless_between(n[start], at):
                return
        self.fault("ICE63", table + ".RemoveExistingProducts",
                   "at %d: not between InstallValidate and InstallInitialize, not after InstallFinalize, and "
                   "an action that writes the script comes before it after InstallInitialize" % at)

    def writes_script(self, action):
        if action in EXECUTION:
            return action not in SCRIPTLESS
        return self.in_script(action)

    # ICE68: "checks that all custom action types needed for an installation
    # are valid"; "a warning if msidbCustomActionTypeNoImpersonate is set
    # without also setting msidbCustomActionTypeInScript". The options each
    # type takes are those its documentation lists.
    def ice68(self):
        for action, row in self.actions.items():
            t, where = row["type"], "CustomAction." + action
            base = t & BASE_MASK
            reason = None
            if base not in BASE_TYPES:
                reason = "%d is not a valid action type" % t
            elif base == ERROR and t & ~(BASE_MASK | HIDE_TARGET):
                reason = "type 19 takes no options (Type %d)" % t
            elif base in (SET_DIRECTORY, SET_PROPERTY) and t & ~(BASE_MASK | CLIENT_REPEAT | HIDE_TARGET):
                reason = "type %d takes only scheduling options, neither return nor in-script ones (Type %d)" % (base, t)
            elif t & NO_IMPERSONATE and not t & IN_SCRIPT:
                reason = "marked to be elevated (NoImpersonate) but not deferred (InScript): it runs unelevated"
            elif t & TS_AWARE and not t & IN_SCRIPT:
                reason = "TSAware without InScript"
            elif t & SCRIPT_64 and base & 0x0F not in (JSCRIPT, VBSCRIPT):
                reason = "the 64-bit script option on an action that is no script"
            elif t & ASYNC and t & CONTINUE and base & 0x0F != EXE:
                reason = "asynchronous without waiting is for programs only"
            elif t & ASYNC and t & IN_SCRIPT and t & ROLLBACK and not t & COMMIT:
                reason = "a rollback action cannot be asynchronous"
            if reason:
                self.fault("ICE68", where, reason)

    # ICE72: "only type 19, type 35, and type 51 custom actions are allowed
    # in the AdvtExecuteSequence table".
    def ice72(self):
        for row in self.sequences["AdvtExecuteSequence"]:
            kind = self.kind(row["action"])
            if kind is not None and kind not in (ERROR, SET_DIRECTORY, SET_PROPERTY):
                self.fault("ICE72", "AdvtExecuteSequence." + row["action"], "only built-in custom actions are allowed")

    # ICE77: "custom actions with the msidbCustomActionTypeInScript bit set
    # are sequenced after the InstallInitialize action and before the
    # InstallFinalize action" in InstallExecuteSequence and AdminExecuteSequence;
    # "an error if the InstallInitialize action or the InstallFinalize action is missing".
    def ice77(self):
        for table in EXECUTE_TABLES:
            first, last = self.number(table, "InstallInitialize"), self.number(table, "InstallFinalize")
            for row in self.sequences[table]:
                if not self.in_script(row["action"]):
                    continue
                where = "%s.%s" % (table, row["action"])
                if first is None or last is None:
                    self.fault("ICE77", where, "an in-script action, and InstallInitialize or InstallFinalize is missing")
                elif not first < row["number"] < last:
                    self.fault("ICE77", where, "an in-script action at %d, not between InstallInitialize (%d) and "
                               "InstallFinalize (%d)" % (row["number"], first, last))

    # KEL01: a deferred action takes its data from the property of its own
    # name; a type-51 action must set it, with the fields the action splits
    # it into, before the action runs in the same table. kelCheckPathMsi
    # reads the property "CustomActionData" the same way.
    def kel01(self):
        for table, rows in self.sequences.items():
            for row in rows:
                export = self.export_of(row["action"])
                entry = self.kit.actions.get(export)
                if not entry or entry["data"] is None:
                    continue
                carrier = row["action"] if self.in_script(row["action"]) else "CustomActionData"
                setters = [r for r in rows if r["number"] < row["number"] and self.kind(r["action"]) == SET_PROPERTY
                           and self.actions[r["action"]]["source"] == carrier]
                where = "%s.%s" % (table, row["action"])
                if not setters:
                    self.fault("KEL01", where, "no type 51 action sets %s before it (%s takes its data from it)" % (carrier, export))
                    continue
                value = self.actions[setters[-1]["action"]]["target"]
                if value.count("|") + 1 < entry["fields"]:
                    self.fault("KEL01", "CustomAction." + setters[-1]["action"], "sets %d field(s), %s takes %d"
                               % (value.count("|") + 1, export, entry["fields"]))

    # KEL02: a property that an action of a table sets is read there only
    # after an action has set it (a reader before its setter sees the value
    # the property had before: often nothing).
    def kel02(self):
        for table, rows in self.sequences.items():
            setters = {}
            for row in rows:
                for name in self.sets(row["action"]):
                    setters.setdefault(name, []).append(row)
            for row in rows:
                for name in set(self.reads(row)):
                    others = [s for s in setters.get(name, []) if s["action"] != row["action"]]
                    if others and all(s["number"] >= row["number"] for s in others):
                        self.fault("KEL02", "%s.%s" % (table, row["action"]), "reads %s at %d, before %s sets it (%d)"
                                   % (name, row["number"], others[0]["action"], others[0]["number"]))

    # KEL03: "The entry point name specified in the table must match that
    # exported from the DLL."
    def kel03(self):
        image = self.dll_image() or self.kit_binary
        exports = dll_exports(image) if image else None
        if exports is None:
            self.fault("KEL03", "Binary." + KIT_BINARY, "no DLL to read the exports from")
            return
        for action in sorted(self.actions):
            export = self.export_of(action)
            if export is not None and export not in exports:
                self.fault("KEL03", "CustomAction." + action, "DllEntry %s is not an export of the DLL" % export)

    def dll_image(self):
        if not self.dll:
            return None
        with open(self.dll, "rb") as f:
            return f.read()

    # KEL04: the package carries the DLL that was built.
    def kel04(self):
        if self.kit_binary is None:
            self.fault("KEL04", "Binary." + KIT_BINARY, "the package has no Binary row %s" % KIT_BINARY)
        elif self.dll and self.kit_binary != self.dll_image():
            self.fault("KEL04", "Binary." + KIT_BINARY, "differs from the built %s" % self.dll)

    # KEL05: "During the CostFinalize Action, the internal directory paths
    # used by the installer are updated to the value of properties listed as
    # keys in the Directory Table": an immediate action that reads a
    # directory before CostFinalize reads an unresolved path.
    def kel05(self):
        for table, rows in self.sequences.items():
            costed = self.number(table, "CostFinalize")
            for row in rows:
                if self.in_script(row["action"]) or self.kind(row["action"]) == SET_PROPERTY \
                        and self.actions[row["action"]]["source"] in self.directories:
                    continue
                names = [n for n in self.reads(row) if n in self.directories]
                if names and (costed is None or row["number"] < costed):
                    self.fault("KEL05", "%s.%s" % (table, row["action"]), "reads the directory %s at %d, before "
                               "CostFinalize (%s) resolves it" % (names[0], row["number"], costed))

    # KEL06: "Because the installer sets the value of CustomActionData from
    # a property with the same name as the custom action, that property must
    # be listed in the MsiHiddenProperties Property." A deferred call of a
    # HideTarget export is HideTarget too, as is the setter of its data; a property
    # setter whose value names a hidden property, or that sets one, is
    # HideTarget (else its log line shows the value); the kit's hidden
    # properties stay in the list.
    def kel06(self):
        for name in sorted(self.kit.hidden - self.hidden):
            if name in self.kit.actions and self.kit.actions[name]["execute"] != "immediate" \
                    and name not in self.actions:
                continue
            self.fault("KEL06", "Property.MsiHiddenProperties", "lacks %s, which the kit hides" % name)
        for action, row in sorted(self.actions.items()):
            where = "CustomAction." + action
            export = self.export_of(action)
            if export in self.kit.actions and self.kit.actions[export]["hide"] and row["type"] & IN_SCRIPT \
                    and not row["type"] & HIDE_TARGET:
                self.fault("KEL06", where, "calls %s, which is HideTarget, without HideTarget: its data would show" % export)
            if row["type"] & IN_SCRIPT and row["type"] & HIDE_TARGET and action not in self.hidden:
                self.fault("KEL06", where, "a HideTarget deferred action whose name is not in MsiHiddenProperties")
            if row["type"] & BASE_MASK in (SET_PROPERTY, SET_DIRECTORY) and not row["type"] & HIDE_TARGET:
                secret = [n for n in formatted_names(row["target"]) if n in self.hidden]
                if row["source"] in self.hidden:
                    self.fault("KEL06", where, "sets the hidden %s without HideTarget" % row["source"])
                elif secret:
                    self.fault("KEL06", where, "copies the hidden %s without HideTarget" % secret[0])

    # KEL07: "SecureCustomProperties is a list of public properties" that
    # "the installer can pass to the server side"; "If you set a private
    # property in the UI sequence ..., that property is not set in the
    # execution sequence." A property that the UI sequence sets and the
    # execute sequence reads before setting it there must be public and listed.
    def kel07(self):
        for name in sorted(self.secure):
            if not is_public(name):
                self.fault("KEL07", "Property.SecureCustomProperties", "%s is a private property (lower-case letters)" % name)
        for ui, execute in (("InstallUISequence", "InstallExecuteSequence"), ("AdminUISequence", "AdminExecuteSequence")):
            set_in_ui = {}
            for row in self.sequences[ui]:
                for name in self.sets(row["action"]):
                    set_in_ui.setdefault(name, row["action"])
            set_here = {}
            for row in self.sequences[execute]:
                for name in set(self.reads(row)):
                    if name in set_in_ui and name not in set_here and name not in SYSTEM_PROPERTIES:
                        where = "%s.%s" % (execute, row["action"])
                        if not is_public(name):
                            self.fault("KEL07", where, "reads the private %s, which only %s (%s) sets: it never crosses"
                                       % (name, ui, set_in_ui[name]))
                        elif name not in self.secure:
                            self.fault("KEL07", where, "reads %s, which %s (%s) sets, and SecureCustomProperties lacks it"
                                       % (name, ui, set_in_ui[name]))
                for name in self.sets(row["action"]):
                    set_here.setdefault(name, row["number"])

    # KEL08: "A deferred execution custom action must be scheduled in the
    # execute sequence table within the section that performs script generation."
    def kel08(self):
        for table in UI_TABLES:
            for row in self.sequences[table]:
                if self.in_script(row["action"]):
                    self.fault("KEL08", "%s.%s" % (table, row["action"]), "an in-script action in a UI sequence")

    # KEL09: "Conditional statements" follow the installer's grammar (see
    # parse_condition); one that does not parse fails its row at install time.
    def kel09(self):
        for where, text in self.conditions():
            try:
                parse_condition(text)
            except ConditionError as error:
                self.fault("KEL09", where, "the condition %s does not parse: %s" % (quoted(text), error))

    def may_run_in_maintenance(self, row):
        """A row whose condition does not keep it out of a repair or a
        modify (one that does not parse counts as running)."""
        try:
            return not excludes_maintenance(parse_condition(row["condition"]))
        except ConditionError:
            return True

    def secure_sources(self, name, seen=None):
        """The secure properties whose values reach name in a repair or a
        modify: name itself, and through every type-51 or type-35 action of
        the execute sequence that may set it then, the properties its value
        names."""
        seen = set() if seen is None else seen
        if name in seen:
            return set()
        seen.add(name)
        found = {name} & self.secure
        for row in self.setters_of(name):
            if self.may_run_in_maintenance(row):
                for read in formatted_names(self.actions[row["action"]]["target"]):
                    found |= self.secure_sources(read, seen)
        return found

    # KEL10: a repair ("msiexec /fa", REINSTALL=ALL) or a modify of an
    # installed per-machine product may be started by a normal user, whose
    # SecureCustomProperties on its command line reach the execute sequence:
    # a no-impersonate action in the script then acts on them as the system
    # account. The kit's such actions run in an installation or a removal
    # only, unless their data takes no secure property.
    def kel10(self):
        for row in self.sequences["InstallExecuteSequence"]:
            action = row["action"]
            if self.export_of(action) not in self.kit.actions or not self.in_script(action) \
                    or not self.actions[action]["type"] & NO_IMPERSONATE:
                continue
            try:
                if excludes_maintenance(parse_condition(row["condition"])):
                    continue
            except ConditionError:
                continue    # KEL09 names it
            names = sorted(self.secure_sources(action))
            if names:
                self.fault("KEL10", "InstallExecuteSequence." + action,
                           "runs as the system account in a repair or a modify (condition %s) with data from "
                           "the secure %s, which a normal user sets on the command line of a repair: condition it "
                           "NOT Installed (installation) or REMOVE~=\"ALL\" (removal)"
                           % (quoted(row["condition"]) if row["condition"] else "none", ", ".join(names)))

    def set_somehow(self):
        """Every property that something in the package sets or declares."""
        names = set(self.properties) | self.directories | SYSTEM_PROPERTIES | self.secure
        scheduled = self.scheduled()
        for action, row in self.actions.items():
            if action in scheduled and row["type"] & BASE_MASK in (SET_PROPERTY, SET_DIRECTORY):
                names.add(row["source"])
            export = self.export_of(action)
            if action in scheduled and export in self.kit.actions and not row["type"] & IN_SCRIPT:
                names |= set(self.kit.actions[export]["sets"])
        names |= {r.get("Property") for r in self.msi.rows("AppSearch")}
        names |= {r.get("ActionProperty") for r in self.msi.rows("Upgrade")}
        names |= {r.get("Property") for r in self.msi.rows("Control")}
        names |= {r.get("Event", "")[1:-1] for r in self.msi.rows("ControlEvent")
                  if r.get("Event", "").startswith("[") and r.get("Event", "").endswith("]")}
        return names

    # KEL11: a property that a condition or a scheduled type-51 or type-35
    # action (a _Data action among them) reads and nothing sets is empty at
    # install time: a missing setter gives a deferred action an empty field
    # ("OpenService '' error 123"). A value meant for the command line is
    # declared Secure, which lists it in SecureCustomProperties. An immediate
    # action of the product's own code may set what the check cannot see:
    # with one scheduled, such a read is a warning naming it.
    def kel11(self):
        known = self.set_somehow()
        readers = list(self.conditions())
        scheduled = self.scheduled()
        # Code of the product's own (a DLL or a script; a program has no session)
        # may set any property: an unset read is a warning then.
        foreign = sorted(a for a in scheduled if self.kind(a) is not None and self.kind(a) & 0x0F in (DLL, JSCRIPT, VBSCRIPT)
                         and self.export_of(a) is None and not self.in_script(a))
        for action, row in sorted(self.actions.items()):
            if action in scheduled and row["type"] & BASE_MASK in (SET_PROPERTY, SET_DIRECTORY):
                readers.append(("CustomAction." + action, None))
        for where, condition in readers:
            if condition is None:
                names = formatted_names(self.actions[where.split(".", 1)[1]]["target"])
            else:
                try:
                    names = tree_values(parse_condition(condition), "property")
                except ConditionError:
                    continue    # KEL09 names it
            missing = sorted(set(names) - known)
            if missing and foreign:
                self.warn("KEL11", where, "reads %s, which nothing the check can read sets; unless %s sets it, "
                          "it is empty (declare a value for the command line Secure)"
                          % (", ".join(missing), " or ".join(foreign)))
            elif missing:
                self.fault("KEL11", where, "reads %s, which nothing sets: no Property row, scheduled setter (type 51 "
                           "or 35), directory, search, action of the kit or installer property (declare a value "
                           "for the command line Secure)" % ", ".join(missing))

    # KEL12: an installed service whose installation has no rollback stays
    # behind when a later action fails. Its pair: rollback copies of
    # kelStopServiceMsi and kelUninstallServiceMsi with the service's name,
    # scheduled before the action (the rollback script runs backwards).
    SERVICE_INSTALLS = ("kelInstallServiceMsi", "kelInstallWebServiceMsi", "kelInstallMonitorServiceMsi")
    SERVICE_ROLLBACKS = ("kelStopServiceMsi", "kelUninstallServiceMsi")

    def kel12(self):
        rows = self.sequences["InstallExecuteSequence"]

        def data(row):
            setters = [r for r in self.setters_of(row["action"]) if r["number"] < row["number"]]
            return self.actions[setters[-1]["action"]]["target"] if setters else None
        for row in rows:
            if self.export_of(row["action"]) not in self.SERVICE_INSTALLS or not self.in_script(row["action"]):
                continue
            value = data(row)
            if value is None:
                continue    # KEL01 names it
            service = value.split("|")[0]
            missing = []
            for export in self.SERVICE_ROLLBACKS:
                if not any(self.export_of(r["action"]) == export and r["number"] < row["number"]
                           and self.actions[r["action"]]["type"] & (IN_SCRIPT | ROLLBACK | COMMIT) == IN_SCRIPT | ROLLBACK
                           and data(r) == service for r in rows):
                    missing.append(export)
            if missing:
                self.warn("KEL12", "InstallExecuteSequence." + row["action"],
                          "installs the service %s without its rollback pair: add %s (Execute=\"rollback\", data %s) "
                          "before it, so that a failed installation does not leave the service behind"
                          % (service, " and ".join("a rollback copy of " + m for m in missing), service))


RULES = "ICE03 ICE06 ICE12 ICE27 ICE46 ICE63 ICE68 ICE72 ICE77 and KEL01 to KEL12"


def report_line(fault, package, origins):
    """FILE(LINE): error RULE: WHERE: REASON, FILE(LINE) the source of the
    element that made the row; PACKAGE: ... where the origins lack it."""
    severity, rule, where, reason = fault
    origin = origins.get(where)
    place = "%s(%d)" % (origin[0], origin[1]) if origin else package
    return "%s: %s %s: %s: %s" % (place, severity, rule, where, reason)


def read_origins(path):
    """A JSON object of where (as the faults name it) to [file, line]."""
    if not path:
        return {}
    with open(path, encoding="utf-8") as f:
        origins = json.load(f)
    if not isinstance(origins, dict) or not all(
            isinstance(v, list) and len(v) == 2 and isinstance(v[0], str) and isinstance(v[1], int)
            for v in origins.values()):
        raise ValueError("%s is no object of where to [file, line]" % path)
    return origins


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    parser.add_argument("--dll")
    parser.add_argument("--fragment", default=os.path.join(HERE, "KelUtil.wxs"))
    parser.add_argument("--origins", help="JSON: where -> [file, line] of the element that made the row")
    args = parser.parse_args()
    try:
        origins = read_origins(args.origins)
    except (OSError, ValueError) as error:
        parser.error("--origins: %s" % error)
    faults = Checker(Package(args.package), Kit(args.fragment), args.dll).run()
    for fault in faults:
        print(report_line(fault, args.package, origins), file=sys.stderr)
    errors = [f for f in faults if f[0] == "error"]
    if errors:
        sys.exit(1)
    warnings = len(faults) - len(errors)
    print("msi check: %s passes %s%s" % (os.path.basename(args.package), RULES,
                                          " (%d warning%s)" % (warnings, "s"[:warnings != 1]) if warnings else ""))


if __name__ == "__main__":
    main()
