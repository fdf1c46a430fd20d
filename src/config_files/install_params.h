// The install-parameters file "Zarvo.Kel.Service.EXE.install": the rules
// behind its writers and its log, decided on values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace kel {

inline constexpr char16_t kInstallParamsName[] = u"Zarvo.Kel.Service.EXE.install";

// The file in folder, given with its trailing "\" (cut to kPathChars - 1).
void InstallParamsPath(const char16_t* folder, char16_t (&path)[kPathChars]);

// True when the user is asked whether to keep an existing database: a new
// installation (no upgrade marker) in a database mode other than "Custom".
bool AsksToKeepDatabase(const char16_t* upgradeMarker, const char16_t* databaseMode);

// Makes the pieces of the file's lines fit for the log, in the order they
// are read. Everything behind the first "password=" of a line (any letter
// case, wherever the pieces fall) becomes "*", one for each character, to
// the end of the line. The key is looked for in the bytes of the
// characters with zero bytes left out, so it is found in UTF-16 text, and
// also where a file in an 8-bit encoding without a mark was read as
// UTF-16: a character that holds a byte behind the "=" is masked too.
class ConfigLogMasker {
public:
    // Masks the length characters of piece in place (a NUL is a character
    // like any other), puts NULs over the CR and LF characters at its end
    // and returns the length left without them. A piece that ends in a
    // line feed ends its line.
    size_t Prepare(char16_t* piece, size_t length);

private:
    // Feeds one byte to the search for the key; true when it completes it.
    bool SeesKeyEnd(uint8_t byte);

    size_t matched_ = 0;   // bytes of the key matched so far on this line
    bool masking_ = false; // the key was seen: the rest of the line is secret
};

}  // namespace kel
