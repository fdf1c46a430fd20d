// The names of the files the DLL makes for its own use (result files, the
// joined log, the key-value files' new content): the system's temporary
// name form, tried one after the other until a name is free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

// How many names one creation tries: every number of the form.
constexpr uint32_t kNewFileNumbers = 0xFFFF;

// The number of the attempt-th try (0 first) from a starting value: 1 to
// kNewFileNumbers, each once in kNewFileNumbers tries.
uint32_t NewFileNumber(uint32_t start, uint32_t attempt);

// Writes folder (a "\" added unless it ends in "\" or "/"), prefix, the
// number in upper-case hexadecimal and ".tmp". False when it does not fit.
bool NewFileName(const char16_t* folder, const char16_t* prefix, uint32_t number, char16_t* out, size_t cch);

}  // namespace kel
