// How a splitting action reads its deferred data: the name in its
// "ParseParameters failed in ..." line, its buffer and its field count.
// Each action states its fields beside the code that reads them, as an enum
// that ends in their count, and makes its rule from that count:
//   enum FileField : size_t { kFileSource, kFileTarget, kFileFieldCount };
//   constexpr SplitRule kSplitCopyFile{u"kelCopyFile", kDataChars, kFileFieldCount};
#pragma once

#include <cstddef>

namespace kel {

struct SplitRule {
    const char16_t* logName;
    size_t dataChars;
    size_t fieldCount;
};

// The largest field the rows of a table name, for a static_assert that the
// table reads nothing behind the split:
//   static_assert(LargestField(kSetupIniKeys, &SetupIniKey::field) < kSetupIniFieldCount, "...");
template <typename Row, size_t N, typename Field>
constexpr size_t LargestField(const Row (&rows)[N], Field Row::*field) {
    size_t largest = 0;
    for (const Row& row : rows) {
        if (static_cast<size_t>(row.*field) > largest) largest = static_cast<size_t>(row.*field);
    }
    return largest;
}

}  // namespace kel
