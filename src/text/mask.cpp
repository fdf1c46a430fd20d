#include "text/mask.h"

#include "text/text.h"

namespace kel {

void MaskSecret(char16_t* text, std::u16string_view secret) {
    if (text == nullptr || secret.empty()) return;
    std::u16string_view rest(text, TextLength(text));
    size_t from = 0;
    for (;;) {
        size_t at = rest.find(secret, from);
        if (at == std::u16string_view::npos) return;
        for (size_t k = 0; k < secret.size(); ++k) text[at + k] = u'*';
        from = at + secret.size();
    }
}

}  // namespace kel
