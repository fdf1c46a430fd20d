#include "validation/machine_name.h"

namespace kel {

void LowerAsciiLetters(char16_t* text) {
    for (char16_t* p = text; p && *p; ++p) {
        if (*p >= u'A' && *p <= u'Z') *p = static_cast<char16_t>(*p + (u'a' - u'A'));
    }
}

}  // namespace kel
