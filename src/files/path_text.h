// Small rules of path text shared by every subsystem. Each name says which
// separators it knows: "Separator" means "\" or "/" (the system takes both),
// "Backslash" means "\" only.
#pragma once

#include <cstddef>
#include <string_view>

namespace kel {

// "\" or "/".
constexpr bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Removes one trailing "\" or "/" (one only) from a path, in place.
void RemoveTrailingSeparator(char16_t* path);

// Removes one trailing "\" (one only) from a path, in place; "/" stays.
void RemoveTrailingBackslash(char16_t* path);

// Removes one trailing "\" or "/" from a path below its root. A root keeps
// it ("C:\", "\\server\share\", "\\?\C:\", "\"), and so does a device
// path: without it "C:\" would become the drive-relative "C:".
void RemoveTrailingSeparatorKeepingRoot(char16_t* path);

// Where a path leads, for the actions that empty, remove or open a folder.
enum class PathVerdict {
    Allowed,   // an entry of its own below a drive, share or volume root
    Empty,     // would enumerate "\*", the root of the current drive
    Relative,  // would depend on the current folder or drive ("dir", "X:dir", "\dir")
    Root,      // a drive, share or volume root, or a path that climbs to one
    Device,    // a device-namespace path other than a drive, share or volume one
    TooLong,   // would be cut to a different, shorter path (judged by callers with a capacity)
};

// Judges a path by its text. Absolute paths are "X:\...", "\\server\share\..."
// and, behind "\\?\" or "\\.\", "X:\...", "UNC\server\share\..." and
// "Volume{GUID}\..."; every other device-namespace path ("GLOBALROOT",
// "Global", "PhysicalDrive0", ...) is Device. "\" and "/" are one separator;
// "." and ".." are resolved, and a ".." that reaches into the root makes it Root.
PathVerdict JudgePathBelowRoot(std::u16string_view path);

// True for a path that names an entry below a drive, share or volume root
// by itself (JudgePathBelowRoot allows it): what the programs and modules
// the actions start or load must be named by, since the system looks for a
// bare name or a relative path in the current folder and along the search
// path, where anyone may have planted one.
inline bool IsFullFilePath(std::u16string_view path) { return JudgePathBelowRoot(path) == PathVerdict::Allowed; }

// Two characters that are not separators: the same letter for the file system?
using SameLetter = bool (*)(char16_t, char16_t);
bool SameLetterIgnoringAsciiCase(char16_t a, char16_t b);

// Paths equal as text, "\" and "/" counting as one separator and every
// other pair of characters compared by same.
bool SamePathText(std::u16string_view a, std::u16string_view b, SameLetter same = SameLetterIgnoringAsciiCase);

// True when text begins with prefix, "\" and "/" counting as one separator
// and letters compared without regard to ASCII case.
bool StartsWithPathText(std::u16string_view text, std::u16string_view prefix);

// Whether a named folder and the system's final path of the folder it
// opened are one place: "\\?\" and "\\.\" are taken off ("\\?\UNC\s\sh"
// counts as "\\s\sh"), one trailing separator is ignored, and the rest is
// compared by SamePathText.
bool SameLocation(std::u16string_view named, std::u16string_view final, SameLetter same = SameLetterIgnoringAsciiCase);

// Whether an entry opened by its name inside a folder is that folder's own
// entry: its final path is the folder's final path, one separator (none
// when the folder's ends in one) and the name. The name may also stand
// without its trailing dots and blanks, as Wine spells a final path; the
// entry it names is then still one of the folder's own.
bool IsEntryOfFolder(std::u16string_view folderFinal, std::u16string_view name, std::u16string_view entryFinal,
                     SameLetter same = SameLetterIgnoringAsciiCase);

// True for a path in the "\\?\" form, its four characters exactly: the
// system's file calls take what follows as it is written, with no "..",
// "." or "/" resolved and no trailing dot or blank dropped. ("//?/" is a
// device path that the system normalises.)
bool IsLiteralPath(std::u16string_view path);

// Writes the "\\?\" form of a full path that the system has normalised:
// "X:\..." behind "\\?\", "\\server\share\..." behind "\\?\UNC\", a
// "\\?\" or "\\.\" path behind "\\?\" (the same names for the system).
// False for any other form (a relative path) or when it does not fit.
bool WriteLiteralForm(std::u16string_view full, char16_t* out, size_t cch);

// A literal path as the folder that holds its entry (up to and with the
// last "\") and the entry's name behind it.
struct LiteralParts {
    std::u16string_view folder;
    std::u16string_view name;
};

// Splits a literal path that names an entry below a drive, share or volume
// root under that very text. False for every other path: one not in the
// "\\?\" form, a root or device path, and one with an empty, "." or ".."
// component or a "/", which the file systems refuse in a name.
bool SplitLiteralPath(std::u16string_view path, LiteralParts& parts);

// Writes folder, a "\" unless the folder is empty or already ends in "\" or
// "/", and name. False (with the cut text in out) when it does not fit.
bool JoinPath(const char16_t* folder, const char16_t* name, char16_t* out, size_t cch);

}  // namespace kel
