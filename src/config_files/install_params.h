// The install-parameters file "Zarvo.Kel.Service.EXE.install": the rules
// behind its writers and its log, decided on values.
#pragma once

#include <cstddef>

namespace kel {

// "%s" + this name, the folder given with its trailing "\".
inline constexpr const char16_t* kInstallParamsFormat = u"%sZarvo.Kel.Service.EXE.install";

// True when the user is asked whether to keep an existing database: a new
// installation (no upgrade marker) in a database mode other than "Custom".
bool AsksToKeepDatabase(const char16_t* upgradeMarker, const char16_t* databaseMode);

// Makes one line of the file fit for the log, in place: the CR and LF
// characters at its end go, and everything behind the first "Password="
// (in any letter case) becomes "*", one for each character.
void PrepareConfigLogLine(char16_t* line);

// The same over the pieces a long line is read in: once a piece of a line
// has shown "Password=", the line's later pieces are masked whole, so a
// secret longer than one piece does not reach the log either.
class ConfigLogMasker {
public:
    // piece: NUL-terminated, ending with its line feed if the line ends in it.
    void Prepare(char16_t* piece);

private:
    bool secretGoesOn_ = false;
};

}  // namespace kel
