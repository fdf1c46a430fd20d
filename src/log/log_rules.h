// The joined installer log: which service logs belong to this
// installation, how its pieces are cut, and what separates them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace kel {

// Written between the joined logs, as UTF-16LE without a NUL.
constexpr char16_t kServiceLogSeparator[] = u"\r\n\r\n---------- Service installation log ----------\r\n\r\n";
constexpr char16_t kWebServiceLogSeparator[] =
    u"\r\n\r\n---------- Web Service installation log ----------\r\n\r\n";

// Pieces in which a log is copied: UTF-16LE bytes as they are, ANSI bytes
// converted piece by piece.
constexpr size_t kUtf16PieceBytes = 10240;
constexpr size_t kAnsiPieceBytes = 10239;

// "START_TIME" as "%I64u" reads it: leading blanks, then decimal digits;
// text that does not start with a number gives 0.
uint64_t StartTimeOf(const char16_t* text);

// The newest log created after the start time: offered the files in the
// order they are listed, it keeps the first of those with the latest
// creation time.
struct NewestLog {
    uint64_t bound;
    char16_t name[kPathChars];
};
void BeginNewestLog(NewestLog& newest, uint64_t startTime);
void OfferLog(NewestLog& newest, const char16_t* name, uint64_t creationTime);

// The code page of the text, as the piece rule needs it.
class CodePage {
public:
    // Whether a byte leads a double-byte character.
    virtual bool IsLeadByte(uint8_t byte) = 0;

protected:
    ~CodePage() = default;
};

// How many of the count bytes of a piece are converted now: all of them,
// except that a piece which is not the last and ends on the lead byte of a
// double-byte character keeps that byte for the next piece, so that no
// character is split across two conversions. The piece must start on a
// character.
size_t AnsiPieceLength(const uint8_t* bytes, size_t count, bool lastPiece, CodePage& codePage);

}  // namespace kel
