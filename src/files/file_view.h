// A whole file seen as bytes through a read-only mapping, for the readers
// that parse a file at once; the file stays open to other programs for
// reading and writing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "runtime/handles.h"

namespace kel {

class FileView {
public:
    // 0, or the error of the open or the mapping (FailedCall names the
    // call). An empty file opens with no bytes (it cannot be mapped).
    DWORD Open(const char16_t* path);
    const uint8_t* Bytes() const { return static_cast<const uint8_t*>(view_.Get()); }
    size_t Size() const { return size_; }
    // The call whose error Open returned.
    const char16_t* FailedCall() const { return failedCall_; }
    // Unmaps and closes before the file is replaced.
    void Close();

private:
    DWORD Fail(const char16_t* call, DWORD error);

    FileHandle file_;
    MappedView view_;
    size_t size_ = 0;
    const char16_t* failedCall_ = nullptr;
};

}  // namespace kel
