#include "validation/console_password.h"

#include <cstdint>

#include "codec/md5.h"
#include "text/text.h"

namespace kel {

namespace {

constexpr char16_t kTokenEmpty[] = u"[STR_CONSOLE_PASSWORD_EMPTY]";
constexpr char16_t kTokenLength[] = u"[STR_CONSOLE_PASSWORD_LENGTH|%u]";
constexpr char16_t kTokenAlphanumeric[] = u"[STR_CONSOLE_PASSWORD_ALPHANUMERIC]";
constexpr size_t kTokenChars = 100;
// Shared with whatever checks the hash: changing them breaks every login.
constexpr char16_t kSaltBefore[] = u"]&~+^=?pelmo; QrV";
constexpr char16_t kSaltAfter[] = u"norvik? QXT &^~";
constexpr size_t kHashInputChars = kPathChars;

void Append(char16_t*& end, size_t& remaining, bool first, const char16_t* token) {
    StringCchPrintfExW(end, remaining, &end, &remaining, 0, first ? u"%s" : u"\n%s", token);
}

}  // namespace

void ConsolePasswordVerdict(const char16_t* password, char16_t* verdict, size_t cch) {
    if (cch == 0) return;
    verdict[0] = 0;
    char16_t* end = verdict;
    size_t remaining = cch;
    const size_t length = TextLength(password);
    bool any = false;
    if (length == 0) {
        Append(end, remaining, !any, kTokenEmpty);
        any = true;
    }
    if (length < kConsolePasswordMinimum) {
        char16_t token[kTokenChars];
        StringCchPrintfW(token, kTokenChars, kTokenLength, static_cast<unsigned>(kConsolePasswordMinimum));
        Append(end, remaining, !any, token);
        any = true;
    }
    bool letter = false, digit = false;
    for (size_t k = 0; k < length; ++k) {
        letter = letter || IsWideAlpha(password[k]);
        digit = digit || IsWideDigit(password[k]);
    }
    if (!(letter && digit)) Append(end, remaining, !any, kTokenAlphanumeric);
}

void ConsolePasswordHash(const char16_t* password, char16_t* hash) {
    char16_t combined[kHashInputChars] = {};
    StringCchPrintfW(combined, kHashInputChars, u"%s%s%s", kSaltBefore, password, kSaltAfter);
    // The consumer digests the UTF-16LE text with its NUL: 2 x length + 2 bytes.
    const size_t chars = TextLength(combined) + 1;
    uint8_t bytes[2 * kHashInputChars];
    for (size_t k = 0; k < chars; ++k) {
        bytes[2 * k] = static_cast<uint8_t>(combined[k] & 0xFF);
        bytes[2 * k + 1] = static_cast<uint8_t>(combined[k] >> 8);
    }
    uint8_t digest[kDigestBytes];
    mdaGenerate(bytes, static_cast<uint32_t>(2 * chars), digest);
    DigestText(digest, hash);
}

}  // namespace kel
