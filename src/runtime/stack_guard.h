// The stack protector's guard of the DLL (stack_guard.cpp).
#pragma once

namespace kel {

// Gives the guard a random value from the system's random source
// (ADVAPI32's RtlGenRandom; ADVAPI32 is among the DLL's imports, so the
// loader has loaded it before the entry point runs). Called once, at process
// attach, before any code of the DLL that checks the guard.
void SeedStackGuard();

}  // namespace kel
