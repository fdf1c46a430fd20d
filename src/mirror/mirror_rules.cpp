#include "mirror/mirror_rules.h"

#include "text/text.h"

namespace kel {

void MirrorFileName(const char16_t* targetName, const char16_t* setupFileUrl, char16_t* name, size_t cch) {
    if (targetName[0] != 0) {
        StringCchCopyW(name, cch, targetName);
        return;
    }
    const char16_t* start = setupFileUrl;
    for (const char16_t* p = setupFileUrl; *p; ++p) {
        if (*p == u'/') start = p + 1;
    }
    StringCchCopyW(name, cch, start);
}

bool LooksForKeptCopy(int location) { return location == kMirrorLocationDownload; }

bool IsKeptCopyRecent(uint64_t now, uint64_t lastWrite) {
    // A last-write time this close to the end of time never expires.
    if (lastWrite > UINT64_MAX - kKeptCopyLifetime) return true;
    return now <= lastWrite + kKeptCopyLifetime;
}

bool IsKeptCopyOwn(const KeptCopySecurity& security) {
    if (security.owner == AccountKind::Other || !security.hasAccessList) return false;
    for (size_t i = 0; i < security.count; ++i) {
        const KeptCopyAccess& entry = security.entries[i];
        const uint8_t type = entry.aceType;
        // A denial only takes rights away: skipping it can refuse a file, never let one through.
        if (type == kAccessDeniedAceType || type == kAccessDeniedObjectAceType ||
            type == kAccessDeniedCallbackAceType || type == kAccessDeniedCallbackObjectAceType) {
            continue;
        }
        if (entry.account == AccountKind::Other && (entry.mask & kKeptCopyWriteRights) != 0) return false;
    }
    return true;
}

MirrorPlan PlanMirrorSource(int location, bool keptCopyRecent) {
    if (!LooksForKeptCopy(location)) {
        return {MirrorSource::Package, u"Package", false, false, false, true, false};
    }
    if (keptCopyRecent) return {MirrorSource::Temp, u"Temp", true, true, false, false, false};
    return {MirrorSource::Download, u"Download", true, true, true, true, true};
}

UnpackSource ParseUnpackSource(std::u16string_view word) {
    if (EqualsIgnoreAsciiCase(word, u"Download")) return UnpackSource::Download;
    if (EqualsIgnoreAsciiCase(word, u"Temp")) return UnpackSource::Temp;
    return UnpackSource::Other;
}

bool SameDrive(const char16_t* packagePath, const char16_t* keptCopyPath) {
    return packagePath[0] == keptCopyPath[0];
}

UnpackPreparation PlanPreparation(UnpackSource source, bool sameDrive) {
    switch (source) {
        case UnpackSource::Download: return UnpackPreparation::VerifyDigest;
        case UnpackSource::Temp: return sameDrive ? UnpackPreparation::MoveKeptCopy : UnpackPreparation::CopyKeptCopy;
        case UnpackSource::Other: break;
    }
    return UnpackPreparation::None;
}

AfterUnpack PlanAfterUnpack(UnpackSource source, bool sameDrive, bool unpacked) {
    bool download = source == UnpackSource::Download;
    if (!unpacked) return {false, true, download};
    if (download) return {true, false, true};
    if (source == UnpackSource::Temp && sameDrive) return {true, false, false};
    return {false, true, false};
}

namespace {

bool IsScanSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One two-character field read by "%x" into an unsigned number, kept as its low byte.
uint8_t ScanHexPair(const uint8_t* pair) {
    size_t k = 0;
    while (k < 2 && IsScanSpace(pair[k])) ++k;
    bool negative = false;
    if (k < 2 && (pair[k] == '+' || pair[k] == '-')) negative = pair[k++] == '-';
    unsigned value = 0;
    for (; k < 2 && HexValue(pair[k]) >= 0; ++k) value = value * 16 + static_cast<unsigned>(HexValue(pair[k]));
    if (negative) value = 0u - value;
    return static_cast<uint8_t>(value & 0xFF);
}

// Appends one value between double quotes, escaped so that the Windows
// argument rules give it back unchanged.
void PutQuoted(char16_t*& out, size_t& left, const char16_t* value) {
    auto put = [&](char16_t c) {
        if (left > 1) {
            *out++ = c;
            --left;
        } else {
            left = 0;  // remembers the cut; the NUL goes on the last place
        }
    };
    put(u'"');
    size_t backslashes = 0;
    for (const char16_t* p = value; *p; ++p) {
        if (*p == u'\\') {
            ++backslashes;
        } else if (*p == u'"') {
            for (size_t k = 0; k < backslashes * 2 + 1; ++k) put(u'\\');
            backslashes = 0;
        } else {
            for (size_t k = 0; k < backslashes; ++k) put(u'\\');
            backslashes = 0;
        }
        if (*p != u'\\') put(*p);
    }
    for (size_t k = 0; k < backslashes * 2; ++k) put(u'\\');
    put(u'"');
}

}  // namespace

bool ParseDigestFile(const uint8_t* bytes, size_t count, uint8_t* digest) {
    if (count < kDigestFileBytes) return false;
    for (size_t k = 0; k < kDigestFileBytes / 2; ++k) digest[k] = ScanHexPair(bytes + 2 * k);
    return true;
}

bool BuildUnpackCommandLine(const char16_t* package, const char16_t* target, char16_t* line, size_t cch) {
    if (cch == 0) return false;
    char16_t* out = line;
    size_t left = cch;
    PutQuoted(out, left, package);
    for (const char16_t* p = u" -o"; *p; ++p) {
        if (left > 1) {
            *out++ = *p;
            --left;
        } else {
            left = 0;
        }
    }
    PutQuoted(out, left, target);
    *out = 0;
    return left > 0;
}

}  // namespace kel
