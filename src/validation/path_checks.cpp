#include "validation/path_checks.h"

#include "text/text.h"

namespace kel {

namespace {

constexpr char16_t kFirstPrintable = 0x20;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool IsNameCharacter(char16_t c) {
    if (c < kFirstPrintable) return false;
    switch (c) {
        case u'<': case u'>': case u':': case u'"': case u'/':
        case u'\\': case u'|': case u'?': case u'*':
            return false;
        default:
            return true;
    }
}

// Scans "\component\component..." from p; a trailing "\" is allowed.
// Returns false for a malformed rest, else counts the components.
bool ScanComponents(const char16_t* p, unsigned& components) {
    components = 0;
    for (;;) {
        if (*p == 0) return true;
        if (*p != u'\\') return false;
        ++p;
        if (*p == 0) return true;
        const char16_t* start = p;
        while (*p && IsNameCharacter(*p)) ++p;
        if (p == start) return false;
        ++components;
        if (*p != 0 && *p != u'\\') return false;
    }
}

bool DriveListed(const char16_t* path, const char16_t* drives) {
    for (const char16_t* root = drives; *root; root += TextLength(root) + 1) {
        if (TextLength(root) >= 2 && EqualsIgnoreAsciiCase({root, 2}, {path, 2})) return true;
    }
    return false;
}

}  // namespace

bool IsValidFolderPath(const char16_t* path, const char16_t* drives) {
    unsigned components = 0;
    if (path[0] == u'\\' && path[1] == u'\\') {
        return ScanComponents(path + 1, components) && components >= 2;
    }
    if (TextLength(path) < 2 || !IsAsciiLetter(path[0]) || path[1] != u':') return false;
    if (drives != nullptr && !DriveListed(path, drives)) return false;
    return ScanComponents(path + 2, components);
}

}  // namespace kel
