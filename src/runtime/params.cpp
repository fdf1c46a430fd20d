#include "runtime/params.h"

namespace kel {

bool ParseParameters(char16_t* text, size_t count, char16_t** fields) {
    if (text == nullptr || count == 0) return false;
    char16_t* field = text;
    size_t taken = 0;
    for (;;) {
        fields[taken++] = field;
        if (taken == count) return true;
        char16_t* p = field;
        while (*p && *p != u'|') ++p;
        if (*p == 0) return false;
        *p = 0;
        field = p + 1;
    }
}

}  // namespace kel
