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

}  // namespace kel
