#include "files/file_view.h"

#include <cstdint>

#include "text/wide.h"

namespace kel {

DWORD FileView::Fail(const char16_t* call, DWORD error) {
    failedCall_ = call;
    return error;
}

DWORD FileView::Open(const char16_t* path) {
    Close();
    if (!path) return Fail(u"CreateFile", ERROR_INVALID_PARAMETER);
    file_.Reset(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) return Fail(u"CreateFile", GetLastError());
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_.Get(), &size)) return Fail(u"GetFileSizeEx", GetLastError());
    if (size.QuadPart == 0) return ERROR_SUCCESS;
    if (static_cast<uint64_t>(size.QuadPart) > SIZE_MAX) return Fail(u"GetFileSizeEx", ERROR_NOT_ENOUGH_MEMORY);
    KernelHandle mapping(CreateFileMappingW(file_.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return Fail(u"CreateFileMapping", GetLastError());
    view_.Reset(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!view_) return Fail(u"MapViewOfFile", GetLastError());
    size_ = static_cast<size_t>(size.QuadPart);
    return ERROR_SUCCESS;
}

void FileView::Close() {
    view_.Reset();
    file_.Reset();
    size_ = 0;
    failedCall_ = nullptr;
}

}  // namespace kel
