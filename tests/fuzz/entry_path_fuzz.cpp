// The rules by which the DLL judges what it opened, over any input: an
// entry's final path against its folder's and its listed name, a named
// folder against a final path, the split of a literal path, and the names
// of the files it makes for its own use. No access out of bounds, and the rules that must hold on every input.
#include <cstring>
#include <string>

#include "files/new_file_names.h"
#include "files/path_text.h"
#include "fuzz_input.h"

namespace {

bool HasSeparator(const std::u16string& text) {
    for (char16_t c : text) {
        if (kel::IsPathSeparator(c)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const std::u16string folder = in.Text().substr(0, 600);
    const std::u16string name = in.Text().substr(0, 300);
    const std::u16string entry = in.Text().substr(0, 900);

    bool own = kel::IsEntryOfFolder(folder, name, entry);
    kel::SameLocation(folder, entry);
    // An entry is never one of a folder's own when its final path goes
    // deeper than one name, or when either is empty.
    if (own) {
        kelfuzz::Check(!folder.empty() && !name.empty(), "an own entry has a folder and a name");
        const bool separated = kel::IsPathSeparator(folder.back());
        const size_t start = folder.size() + (separated ? 0 : 1);
        kelfuzz::Check(entry.size() > start, "an own entry is longer than its folder");
        kelfuzz::Check(!HasSeparator(entry.substr(start)), "an own entry is one name below its folder");
    }
    // The folder's final path, a separator and the name is always its own entry.
    if (!folder.empty() && !name.empty() && !HasSeparator(name)) {
        const std::u16string joined =
            folder + (kel::IsPathSeparator(folder.back()) ? u"" : u"\\") + name;
        kelfuzz::Check(kel::IsEntryOfFolder(folder, name, joined), "folder, separator and name is the entry");
    }

    // A literal path splits into its very text: the folder ends in its last
    // separator, the name holds none and is no "." or "..".
    kel::LiteralParts parts;
    if (kel::SplitLiteralPath(entry, parts)) {
        kelfuzz::Check(std::u16string(parts.folder) + std::u16string(parts.name) == entry, "the parts are the path");
        kelfuzz::Check(!parts.folder.empty() && parts.folder.back() == u'\\', "the folder ends in its separator");
        kelfuzz::Check(!parts.name.empty() && !HasSeparator(std::u16string(parts.name)) && parts.name != u"." &&
                           parts.name != u"..",
                       "the name is one entry's");
    }

    const uint32_t start = static_cast<uint32_t>(in.Byte()) << 8 | in.Byte();
    const uint32_t attempt = static_cast<uint32_t>(in.Byte()) << 8 | in.Byte();
    const uint32_t number = kel::NewFileNumber(start, attempt);
    kelfuzz::Check(number >= 1 && number <= kel::kNewFileNumbers, "a new file's number is of the form");
    const size_t cch = 1 + in.Byte() % 80;
    char16_t out[80];
    const std::u16string prefix = in.Text().substr(0, 8);
    if (kel::NewFileName(folder.substr(0, 60).c_str(), prefix.c_str(), number, out, cch)) {
        size_t n = 0;
        while (n < cch && out[n]) ++n;
        kelfuzz::Check(n < cch, "a new file's name fits its buffer");
    }
    return 0;
}
