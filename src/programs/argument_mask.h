// Masking, in the copy of a command line that is logged, the value of every
// argument named as a password: the package's own command lines (the setup
// programs, the hidden start) may carry the services' account password.
#pragma once

#include "text/text.h"

namespace kel {

// Overwrites with "*", in place, every character of the value of each
// argument whose name holds "password" in any letter case:
//   /password=V  /password="V"  --db-password=V  DB_PASSWORD=V  /password:V
// (the value behind the first "=" or ":") and -password V, /password V (an
// option without one: the next argument is its value). The program's path
// is not an argument. Arguments are read by the Windows rules, once as the C
// runtime reads runs of double quotes and once as the shell's
// CommandLineToArgvW does (every third quote of a run is a literal one), and
// what either reading takes for a value is masked; quotes that only group
// stay, so the line keeps its length and its arguments.
void MaskPasswordArguments(char16_t (&line)[kLogChars]);

}  // namespace kel
