// ParseParameters and MaskSecret over any text: fields stay inside the
// text, masking keeps the length and leaves no occurrence of the secret.
#include <vector>

#include "fuzz_input.h"
#include "runtime/params.h"
#include "text/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const size_t count = in.Byte() % 16;
    const std::u16string secret = in.Text();
    const std::u16string text = in.Text();

    std::vector<char16_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    std::vector<char16_t*> fields(count + 1, nullptr);
    const bool ok = kel::ParseParameters(buffer.data(), count, fields.data());
    size_t bars = 0;
    for (char16_t c : text) bars += c == u'|';
    kelfuzz::Check(ok == (count != 0 && bars + 1 >= count), "enough fields exactly when there are enough separators");
    if (ok) {
        for (size_t k = 0; k < count; ++k) {
            kelfuzz::Check(fields[k] >= buffer.data() && fields[k] < buffer.data() + buffer.size(),
                           "a field lies inside the text");
        }
    }

    std::vector<char16_t> masked(text.begin(), text.end());
    masked.push_back(0);
    kel::MaskSecret(masked.data(), secret);
    const std::u16string after(masked.data());
    kelfuzz::Check(after.size() == text.size() || text.find(char16_t(0)) != std::u16string::npos,
                   "masking keeps the length");
    if (!secret.empty() && secret.find(u'*') == std::u16string::npos)
        kelfuzz::Check(after.find(secret) == std::u16string::npos, "no occurrence of the secret is left");
    return 0;
}
