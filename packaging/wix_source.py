"""WiX sources as the build reads them: preprocessed by wixl (-E) exactly as
wixl preprocesses them when it builds, each element knowing the file and
line of the source it came from, so that every error can name them in the
form editors and CI parse: "Product.wxs(42): error KEL21: ...".

How the lines survive: wixl -E writes its own layout and drops comments,
so before it runs each source (and each file it includes) is copied into a
shadow folder, at the shadow's copy of its own absolute path, with an
attribute KelOrigin="FILE:LINE" added to every start tag (nothing else
changes: no line moves). wixl then runs in the shadow's copy of the current
folder, with the shadow's copies of the -I folders, so that it finds every
include where it would find the original, and the attributes come through.
The shadow's prefix is taken out of the output again (a $(sys.CURRENTDIR)
or $(sys.SOURCEFILEPATH) names the real path). An include named by a
variable is not copied: such a source is preprocessed from the originals,
and its errors name the file without a line.
"""
import os
import re
import sys
import subprocess
import tempfile
import xml.etree.ElementTree as ET

ORIGIN = "KelOrigin"
PREPROCESSOR = "KEL20"

_START_NAME = re.compile(rb"[A-Za-z_][\w.\-]*(?::[A-Za-z_][\w.\-]*)?")
_INCLUDE = re.compile(rb"<\?include\s+(.*?)\s*\?>", re.S)


class BuildError(Exception):
    """One or more error lines, each already in the "FILE(LINE): error CODE: text" form."""

    def __init__(self, lines):
        super().__init__("\n".join(lines))
        self.lines = lines


def location(file, line=None):
    return "%s(%d)" % (file, line) if line else file


def error_line(code, file, line, message):
    return "%s: error %s: %s" % (location(file, line), code, message)


class Origins:
    """The file and line each element of the sources came from."""

    def __init__(self):
        self.files = []            # index -> the name errors give the file
        self._of = {}              # id(element) -> (file name, line)
        self._keep = []            # the elements, so that their ids stay theirs

    def add_file(self, name):
        self.files.append(name)
        return len(self.files) - 1

    def of(self, element):
        return self._of.get(id(element))

    def set(self, element, origin):
        if origin:
            self._of[id(element)] = origin
            self._keep.append(element)

    def copy(self, source, target):
        self.set(target, self.of(source))

    def take(self, root, inherited=None):
        """Moves each element's KelOrigin attribute into this map; an element
        without one (an include wixl found elsewhere) takes its parent's."""
        mark = root.attrib.pop(ORIGIN, None)
        origin = inherited
        if mark:
            index, line = mark.split(":")
            origin = (self.files[int(index)], int(line) or None)
        self.set(root, origin)
        for child in root:
            if isinstance(child.tag, str):
                self.take(child, origin)

    def fail(self, code, element, message):
        file, line = self.of(element) or (self.files[0] if self.files else "wixl_build", None)
        raise BuildError([error_line(code, file, line, message)])


def annotate(data, index):
    """The source's bytes with KelOrigin="INDEX:LINE" in every start tag."""
    out, i, line = [], 0, 1
    while True:
        j = data.find(b"<", i)
        if j < 0:
            out.append(data[i:])
            return b"".join(out)
        line += data.count(b"\n", i, j)
        for opening, closing in ((b"<!--", b"-->"), (b"<![CDATA[", b"]]>"), (b"<?", b"?>"), (b"<!", b">"),
                                 (b"</", b">")):
            if data.startswith(opening, j):
                end = data.find(closing, j + len(opening))
                end = len(data) if end < 0 else end + len(closing)
                break
        else:
            name = _START_NAME.match(data, j + 1)
            if name is None:
                end = j + 1
            else:
                out.append(data[i:name.end()])
                out.append(b' %s="%d:%d"' % (ORIGIN.encode(), index, line))
                i = name.end()
                continue
        out.append(data[i:end])
        line += data.count(b"\n", j, end)
        i = end


def _line_of(data, offset):
    return data.count(b"\n", 0, offset) + 1


class Preprocessor:
    """Runs wixl -E on each source of one build (see the module's comment)."""

    def __init__(self, defines, include_dirs, origins, scratch):
        self.defines = defines
        self.include_dirs = [os.path.abspath(d) for d in include_dirs]
        self.origins = origins
        self.root = os.path.join(scratch, "shadow")
        self.cwd = os.getcwd()
        self.texts = {}          # absolute path -> original bytes, of every file copied
        self.names = {}          # absolute path -> the name errors give it

    def shadow(self, path):
        return self.root + os.path.abspath(path)

    def _copy(self, path, name):
        path = os.path.abspath(path)
        if path in self.texts:
            return
        with open(path, "rb") as f:
            data = f.read()
        self.texts[path] = data
        self.names[path] = name
        index = self.origins.add_file(name)
        os.makedirs(os.path.dirname(self.shadow(path)), exist_ok=True)
        with open(self.shadow(path), "wb") as f:
            f.write(annotate(data, index))
        # The files it may include, where wixl looks for them: the current
        # folder, the -I folders, then the including file's folder.
        for match in _INCLUDE.finditer(data):
            target = match.group(1).decode("utf-8", "replace").strip().strip('"')
            if "$(" in target or os.path.isabs(target):
                continue
            for folder in [self.cwd] + self.include_dirs + [os.path.dirname(path)]:
                candidate = os.path.join(folder, target)
                if os.path.isfile(candidate):
                    self._copy(candidate, self._name_beside(candidate, path, name))

    @staticmethod
    def _name_beside(path, including, including_name):
        """An included file named relative to the folder of the file that includes it."""
        relative = os.path.relpath(path, os.path.dirname(including))
        return os.path.normpath(os.path.join(os.path.dirname(including_name), relative))

    def run(self, path, name):
        """The preprocessed source as an element tree (origins taken)."""
        self._copy(path, name)
        os.makedirs(self.shadow(self.cwd), exist_ok=True)
        for folder in self.include_dirs:
            os.makedirs(self.shadow(folder), exist_ok=True)
        command = ["wixl", "-E"]
        for define in self.defines:
            command += ["-D", define]
        done = subprocess.run(command + [a for folder in self.include_dirs for a in ("-I", self.shadow(folder))]
                              + [self.shadow(path)], cwd=self.shadow(self.cwd), capture_output=True)
        out = done.stdout.decode("utf-8", "replace").replace(self.root, "")
        errors = done.stderr.decode("utf-8", "replace").replace(self.root, "")
        if done.returncode != 0 and "Failed to include" in errors:
            # An include named by a variable was not copied: the originals,
            # without lines (each element names its file alone).
            plain = subprocess.run(command + [a for folder in self.include_dirs for a in ("-I", folder)] + [path],
                                   capture_output=True)
            if plain.returncode == 0:
                done, out, errors = plain, plain.stdout.decode("utf-8", "replace"), plain.stderr.decode("utf-8", "replace")
                out = out.replace("<Wix ", '<Wix %s="%d:0" ' % (ORIGIN, self.origins.files.index(name)), 1)
        warnings = self._warnings(errors, name)
        if done.returncode != 0:
            raise BuildError(self._errors(errors, path, name) + warnings)
        for line in warnings:
            print(line, file=sys.stderr)
        try:
            root = ET.fromstring(out)
        except ET.ParseError as e:
            raise BuildError([error_line(PREPROCESSOR, name, None, "wixl -E wrote no readable XML (%s)" % e)])
        self.origins.take(root)
        self._check_left(root)
        return root

    def _check_left(self, root):
        """No "$(" may reach a row: each one left is an error of its element."""
        lines = []
        for element in root.iter():
            values = [(key, value) for key, value in element.attrib.items()]
            if element.text and element.text.strip():
                values.append(("text", element.text))
            for key, value in values:
                if "$(" in value:
                    file, line = self.origins.of(element) or (self.origins.files[0], None)
                    lines.append(error_line(PREPROCESSOR, file, line,
                                            "%s %s of %s keeps \"$(\" after preprocessing: %s"
                                            % ("the" if key == "text" else "attribute", key,
                                               element.tag.split("}")[-1], value)))
        if lines:
            raise BuildError(lines)

    def _find(self, needle):
        """(name, line) of each place a text occurs in the copied files."""
        places = []
        for path, data in self.texts.items():
            for match in re.finditer(re.escape(needle.encode()), data):
                places.append((self.names[path], _line_of(data, match.start())))
        return places

    def _find_pattern(self, pattern):
        places = []
        for path, data in self.texts.items():
            for match in re.finditer(pattern, data):
                places.append((self.names[path], _line_of(data, match.start())))
        return places

    def _name_of(self, file):
        """The name of a file wixl's message gives (its path, without the shadow)."""
        if not file:
            return None
        for path, name in self.names.items():
            if file in (path, os.path.basename(path)) or os.path.abspath(file) == path:
                return name
        return file

    def _warnings(self, text, name):
        lines = []
        for match in re.finditer(r"unhandled preprocessor instruction (\S+)", text):
            places = self._find("<?" + match.group(1)) or [(name, None)]
            for file, line in places:
                lines.append("%s: warning %s: wixl ignores the preprocessor instruction <?%s?>"
                             % (location(file, line), PREPROCESSOR, match.group(1)))
        return lines

    def _errors(self, text, path, name):
        lines = []
        for match in re.finditer(r"^(?:\*\* \(wixl:\d+\): \w+ \*\*: [\d:.]+: )?(.*?):(\d+): error: (.*)$", text, re.M):
            file = self._name_of(match.group(1)) or name
            message = match.group(3).strip()
            if message.startswith("Failed to include"):
                message += " (wixl looks in the current folder, then in each -I folder, then beside the including file)"
            lines.append(error_line(PREPROCESSOR, file, int(match.group(2)), message))
        for kind, variable in re.findall(r"^(Undefined|invalid) variable (\S+)$", text, re.M):
            short = variable.split(".", 1)[-1]
            if kind == "invalid":
                hint = "write it $(var.%s), $(env.%s) or $(sys.%s)" % (variable, variable, variable)
            elif variable.startswith("env."):
                hint = "the environment has no %s" % short
            else:
                hint = "define it with -D %s=VALUE or <?define %s = \"VALUE\" ?>" % (short, short)
            places = self._find("$(%s)" % variable) or [(name, None)]
            for file, line in places:
                lines.append(error_line(PREPROCESSOR, file, line,
                                        "the preprocessor variable %s is not defined: %s" % (variable, hint)))
        if re.search(r"^no matching closing parenthesis$", text, re.M):
            for file, line in self._find_pattern(rb"\$\([^)\n]*(?:\n|$)") or [(name, None)]:
                lines.append(error_line(PREPROCESSOR, file, line, "a \"$(\" without its closing \")\""))
        if re.search(r"^Missing endif$", text, re.M):
            lines.append(error_line(PREPROCESSOR, name, None, "an <?if?> without its <?endif?>"))
        if not lines:
            parsed = re.search(r"^:(\d+): parser error : (.*)$", text, re.M)
            if parsed:
                lines.append(error_line(PREPROCESSOR, name, int(parsed.group(1)),
                                        "not well-formed XML: %s" % parsed.group(2).strip()))
        if not lines:
            first = next((l.strip() for l in text.splitlines() if l.strip()), "no message")
            lines.append(error_line(PREPROCESSOR, name, None, "wixl -E failed: %s" % first))
        return lines


def scratch_dir():
    return tempfile.TemporaryDirectory(prefix="kel-wix-")
