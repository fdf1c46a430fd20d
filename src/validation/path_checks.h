// The folder path check of the dialogs: a UNC path of server and share, or
// a drive that exists, followed by well-formed components.
#pragma once

namespace kel {

// The path as typed (read into 1,024 characters). drives is the list of
// drive roots ("C:\", NUL, "D:\", NUL, NUL) as the system gives it, or
// nullptr when the list could not be had (the drive is then not checked).
bool IsValidFolderPath(const char16_t* path, const char16_t* drives);

}  // namespace kel
