// The service result file and kelProcessResultFileMsi, which shows its text
// in a notice of the package's wording and deletes it.
#include "config_files/result_file.h"

#include "files/own_place.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

namespace kel {

bool ReadResultFile(const char16_t* path, char16_t* buffer, size_t cch, size_t* length) {
    if (length) *length = 0;
    if (cch > 0) buffer[0] = 0;
    FileHandle file(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    uint8_t bytes[kResultReadBytes];
    DWORD total = 0;
    while (total < sizeof bytes) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), bytes + total, static_cast<DWORD>(sizeof bytes - total), &got, nullptr) ||
            got == 0) {
            break;
        }
        total += got;
    }
    return DecodeResultText(bytes, total, buffer, cch, length);
}

bool ShownResultFile::Read(MSIHANDLE install, const char16_t* folder) {
    // Cut, the path would name another file, which would be shown and deleted.
    if (StringCchPrintfW(path, kPathChars, kResultFileFormat, folder) != kSOk) {
        RefuseCutPath(install, u"DeleteFile '%s' error %u", path);
        return false;
    }
    return ReadResultFile(path, text, kResultChars, &length);
}

void ShownResultFile::Delete(MSIHANDLE install) {
    if (DeleteOwnFile(path, false) == kRefusedPlace) LogLine(install, u"DeleteFile '%s' refused", path);
}

}  // namespace kel

using namespace kel;

namespace {
// The deferred data of kelProcessResultFileMsi: the result file's folder, then the notice.
enum ResultField : size_t { kResultFolder, kResultNotice, kResultFieldCount };
constexpr SplitRule kSplitProcessResultFile{u"kelProcessResultFileMsi", kDataChars, kResultFieldCount};
}  // namespace

KEL_ACTION(kelProcessResultFileMsi) {
    DeferredFields<kSplitProcessResultFile> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;

    ShownResultFile result;
    if (!result.Read(install, in.field[kResultFolder])) return ERROR_SUCCESS;

    char16_t* message = in.field[kResultNotice];
    ExpandLineBreaks(message);
    ShowNotice(install, message, result.text);
    // Shown once: the text goes with its file, whether or not it was empty.
    result.Delete(install);
    return ERROR_SUCCESS;
}
