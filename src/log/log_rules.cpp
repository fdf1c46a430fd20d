#include "log/log_rules.h"

namespace kel {

uint64_t StartTimeOf(const char16_t* text) {
    size_t at = 0;
    while (text[at] != 0 && IsWideSpace(text[at])) ++at;
    if (text[at] == u'+') ++at;
    uint64_t value = 0;
    for (; text[at] >= u'0' && text[at] <= u'9'; ++at) {
        uint64_t digit = static_cast<uint64_t>(text[at] - u'0');
        // A number too large for 64 bits stays at the largest time.
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

void BeginNewestLog(NewestLog& newest, uint64_t startTime) {
    newest.bound = startTime;
    newest.name[0] = 0;
}

void OfferLog(NewestLog& newest, const char16_t* name, uint64_t creationTime) {
    // Only a strictly later time replaces: of equal times the first listed wins.
    if (creationTime <= newest.bound) return;
    newest.bound = creationTime;
    StringCchCopyW(newest.name, kPathChars, name);
}

size_t AnsiPieceLength(const uint8_t* bytes, size_t count, bool lastPiece, CodePage& codePage) {
    if (lastPiece) return count;
    // Walk the characters: a byte that looks like a lead byte may be the
    // trail byte of the character before it.
    size_t at = 0;
    while (at < count) {
        if (!codePage.IsLeadByte(bytes[at])) {
            ++at;
        } else if (at + 1 < count) {
            at += 2;
        } else {
            return at;  // a lead byte whose trail byte is still to come
        }
    }
    return count;
}

}  // namespace kel
