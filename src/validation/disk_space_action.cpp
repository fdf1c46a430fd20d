// kelCheckDiskSpaceMsi: whether every disk that receives a part of the
// product has room for it.
#include "runtime/action.h"
#include "runtime/session.h"
#include "text/wide.h"
#include "validation/disk_space.h"

using namespace kel;

namespace {

// The system's disks as the check asks them.
class SystemDisks final : public FreeSpaceQuery {
public:
    bool FreeBytes(const char16_t* root, uint64_t* freeBytes, uint32_t* error) override {
        ULARGE_INTEGER available;
        if (!GetDiskFreeSpaceExW(W(root), &available, nullptr, nullptr)) {
            *error = GetLastError();
            return false;
        }
        *freeBytes = available.QuadPart;
        return true;
    }
};

}  // namespace

KEL_ACTION(kelCheckDiskSpaceMsi) {
    char16_t folders[kSpaceRows][kPathChars];
    const char16_t* folderList[kSpaceRows];
    for (size_t k = 0; k < kSpaceRows; ++k) {
        GetProperty(install, kSpaceTable[k].property, folders[k]);
        if (kSpaceTable[k].folderOfFile) FolderOfFile(folders[k]);
        folderList[k] = folders[k];
    }
    char16_t units[kUnitCount][kPathChars];
    const char16_t* unitList[kUnitCount];
    for (size_t k = 0; k < kUnitCount; ++k) {
        GetProperty(install, kUnitProperties[k], units[k]);
        unitList[k] = units[k];
    }

    char16_t verdict[kSpaceVerdictChars];
    SystemDisks disks;
    SessionLog log(install);
    CheckDiskSpace(folderList, unitList, disks, log, verdict, kSpaceVerdictChars);
    SetProperty(install, u"CheckSpaceResult", verdict);
    return ERROR_SUCCESS;
}
