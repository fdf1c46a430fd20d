// Loading a module of the product (the download module) so that the
// modules it imports come only from its own folder and the system folder,
// never from the current folder or the search path.
#pragma once

#include <cstdint>

#include "runtime/windows_values.h"

namespace kel {

// The flags of the restricted load and of the one older systems know.
constexpr uint32_t kOwnFolderAndSystemSearch = kLoadLibrarySearchDllLoadDir | kLoadLibrarySearchSystem32;
constexpr uint32_t kOwnFolderFirstSearch = kLoadWithAlteredSearchPath;

// What the rule needs of the system.
class ModuleLoader {
public:
    // LoadLibraryExW of the full path with flags: 0, or the error of the load.
    virtual uint32_t Load(const char16_t* path, uint32_t flags) = 0;

protected:
    ~ModuleLoader() = default;
};

// Loads with kOwnFolderAndSystemSearch; where the system rejects those
// flags (87: Windows 7 without its loader update), with
// kOwnFolderFirstSearch. 0 or the error of the load that counted.
uint32_t LoadFromOwnFolder(ModuleLoader& loader, const char16_t* path);

}  // namespace kel
