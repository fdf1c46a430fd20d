#include "runtime/params.h"

namespace kel {

bool ParseParameters(char16_t* text, size_t count, char16_t** fields) {
    if (text == nullptr || count == 0) return false;
    char16_t* field = text;
    size_t taken = 0;
    for (;;) {
        fields[taken++] = field;
        char16_t* p = field;
        while (*p && *p != u'|') ++p;
        bool more = *p == u'|';
        // The "|" that ends a field, the last one's included, becomes its NUL.
        if (more) *p = 0;
        if (taken == count) return true;
        if (!more) return false;
        field = p + 1;
    }
}

}  // namespace kel
