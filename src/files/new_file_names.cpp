#include "files/new_file_names.h"

#include "files/path_text.h"
#include "text/text.h"

namespace kel {

uint32_t NewFileNumber(uint32_t start, uint32_t attempt) {
    return static_cast<uint32_t>((static_cast<uint64_t>(start) + attempt) % kNewFileNumbers) + 1;
}

bool NewFileName(const char16_t* folder, const char16_t* prefix, uint32_t number, char16_t* out, size_t cch) {
    char16_t name[16];
    if (StringCchPrintfW(name, 16, u"%s%X.tmp", prefix, number) != kSOk) {
        if (cch > 0) out[0] = 0;
        return false;
    }
    return JoinPath(folder, name, out, cch);
}

}  // namespace kel
