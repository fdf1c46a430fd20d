#!/usr/bin/env bash
# Every "./kel run" example of docs/actions.md, run as written on a fresh
# test bed, prints what the page shows.
#
# An example is a line "$ ./kel run ..." in a code block (continued by a
# trailing "\"), its transcript the lines after it up to the next "$ " or
# the end of the block; a "./kel run" command in a code block without "$ "
# is a fault (an example without its transcript). The examples run in page
# order, as a reader would run them: a later one may use what an earlier
# one made.
#
# The test bed is a new Wine prefix of this test's kind, made by the build's
# own wine-run.sh with its root moved into this test's folder (so nothing an
# example writes meets another test, and every run starts fresh as a new
# build tree does); each command runs as "./kel run" runs it, through that
# wine-run.sh and build/win32/bin/kelrun.exe, in a UTF-8 locale (Wine reads
# the command line in the locale's code page: the page's non-ASCII example
# needs UTF-8, as a terminal has it). Both kinds of Windows run it.
#
# Compared exactly, except for what must vary from run to run or machine to
# machine, in the output and the page alike:
# - a name GetTempFileName picks ("kel" and up to four hexadecimal digits,
#   ".tmp") becomes "kelXXXX.tmp";
# - the folder of Wine's user ("C:\users\NAME\", NAME the Unix user's name)
#   becomes "C:\users\USER\";
# - CR LF becomes LF (a system message ends in CR LF; a page holds no CR).
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" actions-examples

mkdir -p "$work/bed"
bed="$(cd "$work/bed" && pwd)"
sed "s|^root=.*|root='$bed'|" "$run" > "$work/wine-run.sh"
chmod +x "$work/wine-run.sh"
grep -qx "root='$bed'" "$work/wine-run.sh" || fail "could not move the test bed of $run into $bed"
stop_bed() { "$work/wine-run.sh" --stop; }
trap stop_bed EXIT
"$work/wine-run.sh" --init || fail "the fresh test bed in $bed did not start"
[ -d "$bed/$kind/prefix/drive_c/users/Public" ] || fail "the fresh test bed has no C:\\users\\Public"

LC_ALL=C.UTF-8 python3 - "$source_dir/docs/actions.md" "$work/wine-run.sh" "$build/bin/kelrun.exe" "$kind" <<'PY'
import difflib, os, re, shlex, subprocess, sys

page, wine_run, kelrun, kind = sys.argv[1:]
lines = open(page, encoding="utf-8").read().split("\n")

# The examples: (line number, command text, transcript lines).
examples, faults = [], []
in_block, k = False, 0
while k < len(lines):
    line = lines[k]
    if line.startswith("```"):
        in_block = not in_block
        k += 1
        continue
    if not in_block:
        k += 1
        continue
    if line.startswith("$ ./kel run "):
        start, command = k + 1, line[2:]
        while command.endswith("\\"):
            k += 1
            command = command[:-1] + "\n" + lines[k]
        k += 1
        transcript = []
        while k < len(lines) and not lines[k].startswith(("```", "$ ", "./kel run")):
            transcript.append(lines[k])
            k += 1
        examples.append((start, command, transcript))
        continue
    if "./kel run" in line:
        faults.append("docs/actions.md:%d: an example without its transcript (no \"$ \"): %s" % (k + 1, line))
    k += 1
if not examples:
    sys.exit("actions examples: no example found in docs/actions.md")

env = dict(os.environ, KEL_WINEARCH=kind)
user = env.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()

def normal(text):
    text = text.replace("\r\n", "\n")
    text = re.sub(r"\bkel[0-9A-Fa-f]{1,4}\.tmp\b", "kelXXXX.tmp", text)
    text = re.sub(r"(?i)C:\\users\\(root|%s)\\" % re.escape(user), r"C:\\users\\USER\\", text)
    return text.rstrip("\n").split("\n")

for start, command, transcript in examples:
    words = shlex.split(command.replace("\\\n", " "))
    assert words[:2] == ["./kel", "run"], words
    done = subprocess.run([wine_run, kelrun] + words[2:], env=env, capture_output=True, timeout=60)
    out = done.stdout.decode("utf-8", "replace")
    if done.returncode != 0:
        faults.append("docs/actions.md:%d: exit code %d: %s\n%s" % (start, done.returncode, command,
                                                                   done.stderr.decode("utf-8", "replace")))
        continue
    want, got = normal("\n".join(transcript)), normal(out)
    if want != got:
        diff = "\n".join(difflib.unified_diff(want, got, "the page", "the output", lineterm=""))
        faults.append("docs/actions.md:%d: %s prints otherwise:\n%s" % (start, words[2], diff))
if faults:
    sys.exit("actions examples (%s):\n" % kind + "\n".join(faults))
print("actions examples: every example of docs/actions.md prints its transcript in %s" % kind)
PY
