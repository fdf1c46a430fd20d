// pwdDecode over any stored value and capacity: never beyond the
// destination, always NUL-terminated inside it; pwdEncode round-trips.
#include <vector>

#include "codec/password.h"
#include "fuzz_input.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const size_t capacity = in.Byte();
    const std::u16string stored = in.Text();

    std::vector<char16_t> out(capacity == 0 ? 1 : capacity);
    const uint32_t status = kel::pwdDecode(capacity, stored.c_str(), out.data());
    if (capacity != 0) {
        bool terminated = false;
        for (char16_t c : out) terminated = terminated || c == 0;
        kelfuzz::Check(terminated, "the result ends inside the destination");
        kelfuzz::Check(status == 0 || status == 87 || status == 122, "a status of the decoding");
        if (status == 122) kelfuzz::Check(out[0] == 0, "a refused value leaves the destination empty");
    }

    std::vector<char16_t> encoded(kel::EncodedPasswordChars(stored.size()));
    kelfuzz::Check(kel::pwdEncode(encoded.data(), stored.c_str()) == 0, "encoding never fails");
    std::vector<char16_t> back(stored.size() + 1);
    kelfuzz::Check(kel::pwdDecode(back.size(), encoded.data(), back.data()) == 0, "own encoding decodes");
    kelfuzz::Check(std::u16string(back.data()) == stored, "round trip");
    return 0;
}
