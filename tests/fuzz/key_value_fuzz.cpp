// The key-value line reader and rewriter over any file bytes: no access
// out of bounds, the measured size is the written size, the key reads back
// as written, and a second rewrite changes nothing.
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "runtime/key_value_lines.h"

namespace {

bool Plain(const std::u16string& s) {
    for (char16_t c : s) {
        if (c == u'\r' || c == u'\n' || c == 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const size_t cch = in.Byte() % 40;
    const std::u16string key = in.Text().substr(0, 8);
    const std::u16string value = in.Text().substr(0, 16);
    std::vector<uint8_t> file(in.Rest(), in.Rest() + in.RestSize());

    std::vector<char16_t> result(cch == 0 ? 1 : cch, u'#');
    const bool found = kel::FindKeyValue(file.data(), file.size(), key, result.data(), cch);
    if (found && cch != 0) {
        bool terminated = false;
        for (char16_t c : result) terminated = terminated || c == 0;
        kelfuzz::Check(terminated, "the value ends inside the buffer");
    }

    const size_t needed = kel::RewriteKeyValue(file.data(), file.size(), key, value, nullptr, 0);
    if (!kel::IsKeyValueText(file.data(), file.size())) {
        kelfuzz::Check(needed == 0, "big-endian text is not rewritten");
        return 0;
    }
    std::vector<uint8_t> out(needed);
    kelfuzz::Check(kel::RewriteKeyValue(file.data(), file.size(), key, value, out.data(), out.size()) == needed,
                   "the measured size is the written size");
    std::vector<uint8_t> small(needed / 2);
    kel::RewriteKeyValue(file.data(), file.size(), key, value, small.data(), small.size());

    if (Plain(key) && Plain(value) && key.find(u'=') == std::u16string::npos) {
        std::vector<char16_t> back(64);
        kelfuzz::Check(kel::FindKeyValue(out.data(), out.size(), key, back.data(), back.size()) || key.size() >= 1023,
                       "the key is found after writing");
        const size_t again = kel::RewriteKeyValue(out.data(), out.size(), key, value, nullptr, 0);
        std::vector<uint8_t> twice(again);
        kel::RewriteKeyValue(out.data(), out.size(), key, value, twice.data(), twice.size());
        kelfuzz::Check(twice == out, "a second rewrite with the same value changes nothing");
    }
    return 0;
}
