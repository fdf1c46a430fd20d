#include "runtime/path_text.h"

#include "runtime/text.h"

namespace kel {

void RemoveTrailingSeparator(char16_t* path) {
    size_t length = TextLength(path);
    if (length > 0 && IsPathSeparator(path[length - 1])) path[length - 1] = 0;
}

void RemoveTrailingBackslash(char16_t* path) {
    size_t length = TextLength(path);
    if (length > 0 && path[length - 1] == u'\\') path[length - 1] = 0;
}

}  // namespace kel
