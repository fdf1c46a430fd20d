#!/usr/bin/env bash
# The package check's reading of conditions (packaging/msi_check.py), with
# no package: what parses by the installer's condition grammar and how
# (precedence, operators, prefixes), what fails and why, which properties a
# condition reads, and which conditions keep an action out of a repair or
# a modify of the installed product.
set -euo pipefail
source_dir="$2"
python3 - "$source_dir/packaging" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from msi_check import ConditionError, condition_names, excludes_maintenance, parse_condition
faults = []


def P(name):
    return ("value", "property", name)


# (condition, its tree)
trees = [
    ("", None),
    ("NOT Installed", ("not", P("Installed"))),
    ("not Installed and A", ("and", [("not", P("Installed")), P("A")])),
    ("A OR B AND C", ("or", [P("A"), ("and", [P("B"), P("C")])])),
    ("NOT A AND B", ("and", [("not", P("A")), P("B")])),
    ("(A OR B) AND C", ("and", [("or", [P("A"), P("B")]), P("C")])),
    ("A IMP B EQV C XOR D OR E", ("imp", [P("A"), ("eqv", [P("B"), ("xor", [P("C"), ("or", [P("D"), P("E")])])])])),
    ("VersionNT >= 600", ("compare", ">=", P("VersionNT"), ("value", "integer", "600"))),
    ("A<>-1", ("compare", "<>", P("A"), ("value", "integer", "-1"))),
    ('SERVERNAME >< QUOTES', ("compare", "><", P("SERVERNAME"), P("QUOTES"))),
    ('A ~<< "c:\\"', ("compare", "~<<", P("A"), ("value", "literal", "c:\\"))),
    ('"x" >> A', ("compare", ">>", ("value", "literal", "x"), P("A"))),
    ('PROP ~= "yes"', ("compare", "~=", P("PROP"), ("value", "literal", "yes"))),
    ("?Core = 3 AND $Core <> 2", ("and", [("compare", "=", ("value", "component state", "Core"), ("value", "integer", "3")),
                                         ("compare", "<>", ("value", "component action", "Core"), ("value", "integer", "2"))])),
    ("&Main = 3 OR !Main = 2", ("or", [("compare", "=", ("value", "feature action", "Main"), ("value", "integer", "3")),
                                      ("compare", "=", ("value", "feature state", "Main"), ("value", "integer", "2"))])),
    ('%PATH >< "Kel" AND AI_ZARVO.KEL.CONNTEST.EXE', ("and", [("compare", "><", ("value", "environment", "PATH"),
                                                              ("value", "literal", "Kel")), P("AI_ZARVO.KEL.CONNTEST.EXE")])),
]
for text, want in trees:
    try:
        got = parse_condition(text)
    except ConditionError as error:
        faults.append("%r does not parse: %s" % (text, error))
        continue
    if got != want:
        faults.append("%r: %r, not %r" % (text, got, want))

# (condition, the start of the reason it does not parse)
errors = [
    ("NOT Installed AND", "a value expected, found the end"),
    ('A = "open', 'the literal "open has no closing quotation mark'),
    ('"a""b"', "'\"b\"' after a complete condition"),
    ("A B", "'B' after a complete condition"),
    ("(A OR B", "')' expected, found the end"),
    ("A OR B)", "')' after a complete condition"),
    ("= A", "a value expected, found '='"),
    ("A == B", "a value expected, found '='"),
    ("A ~ B", "'~' (character 3) belongs to no value or operator"),
    ("A && B", "'&' (character 3) belongs to no value or operator"),
    ("A = 1B", "'1' (character 5) belongs to no value or operator"),
    ("NOT", "a value expected, found the end"),
    ("A = B = C", "'=' after a complete condition"),
]
for text, reason in errors:
    try:
        faults.append("%r parses: %r" % (text, parse_condition(text)))
    except ConditionError as error:
        if not str(error).startswith(reason):
            faults.append("%r: %s, not %s" % (text, error, reason))

# The properties read: not literals, integers or prefixed symbols.
reads = [
    ('NOT Installed AND KEL_USER ~= "Everyone" AND ?Core = 3 AND %TEMP', ["Installed", "KEL_USER"]),
    ('A >< "B" OR (C AND NOT D)', ["A", "C", "D"]),
]
for text, want in reads:
    if condition_names(text) != want:
        faults.append("%r reads %r, not %r" % (text, condition_names(text), want))

# (condition, kept out of a repair and a modify)
maintenance = [
    ("NOT Installed", True),
    ("(NOT Installed)", True),
    ("NOT Installed AND NOT KEL_ATTACH_DATABASE", True),
    ("OLDPRODUCTS AND NOT Installed", True),
    ('REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE AND NOT KEL_REPLACED', True),
    ('REMOVE="ALL"', True),
    ('"ALL" = REMOVE', True),
    ('REMOVE ~= "all"', True),
    ("NOT (Installed OR MIRROR_RUN)", True),
    ('(NOT Installed AND A) OR (REMOVE="ALL" AND B)', True),
    ("", False),
    ("Installed", False),
    ("NOT REMOVE", False),
    ("NOT Installed OR REINSTALL", False),
    ("A AND (NOT Installed OR B)", False),
    ("NOT (Installed AND A)", False),
    ("NOT NOT Installed", False),
    ('REMOVE = "all"', False),
    ('REMOVE <> "ALL"', False),
    ('REMOVE >< "ALL"', False),
    ('NOT Installed XOR A', False),
    ('NOT UPGRADINGPRODUCTCODE', False),
]
for text, want in maintenance:
    got = excludes_maintenance(parse_condition(text))
    if got != want:
        faults.append("%r %s a repair" % (text, "keeps out" if got else "does not keep out"))

if faults:
    sys.exit("msi conditions: " + "\n  ".join([""] + faults))
print("msi conditions: %d trees, %d refusals, %d read lists, %d repair decisions as the grammar gives them"
      % (len(trees), len(errors), len(reads), len(maintenance)))
PY
