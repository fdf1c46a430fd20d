#include "programs/module_load.h"

namespace kel {

uint32_t LoadFromOwnFolder(ModuleLoader& loader, const char16_t* path) {
    const uint32_t error = loader.Load(path, kOwnFolderAndSystemSearch);
    if (error != kErrorInvalidParameter) return error;
    return loader.Load(path, kOwnFolderFirstSearch);
}

}  // namespace kel
