// b64Decode over any text: never reads or writes out of bounds, a short
// destination gets the same bytes or 122, and encoding the bytes again
// decodes to them.
#include <algorithm>
#include <vector>

#include "codec/base64.h"
#include "fuzz_input.h"

namespace {

// The decoding rules written plainly, one character at a time.
uint32_t Reference(const std::string& text, std::vector<uint8_t>& bytes) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t group = 0;
    int pending = 0;
    bool padded = false;
    for (char c : text) {
        if (c == '=') {
            padded = true;
            break;
        }
        const size_t v = alphabet.find(c);
        if (v == std::string::npos) continue;
        group = group << 6 | static_cast<uint32_t>(v);
        if (++pending == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            pending = 0;
            group = 0;
        }
    }
    if (pending == 1 || (pending != 0 && !padded)) return 87;
    if (pending == 2) bytes.push_back(static_cast<uint8_t>(group >> 4));
    if (pending == 3) {
        bytes.push_back(static_cast<uint8_t>(group >> 10));
        bytes.push_back(static_cast<uint8_t>(group >> 2));
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const uint8_t shortBy = in.Byte();
    const std::string text = in.Narrow();

    // Exactly sized buffers, so the sanitizer sees any access beyond them.
    std::vector<uint8_t> full(text.size() + 1);
    uint32_t fullLength = static_cast<uint32_t>(text.size() + 1);
    const uint32_t status = kel::b64Decode(text.c_str(), full.data(), &fullLength);
    kelfuzz::Check(status == 0 || status == 87, "a roomy destination gives 0 or 87");
    kelfuzz::Check(fullLength <= text.size() * 3 / 4, "never more than 3 bytes per 4 characters");
    std::vector<uint8_t> expected;
    kelfuzz::Check(Reference(text, expected) == status, "the status of the plain rules");
    kelfuzz::Check(expected.size() == fullLength && std::equal(expected.begin(), expected.end(), full.begin()),
                   "the bytes of the plain rules");

    const uint32_t room = fullLength > shortBy ? fullLength - shortBy : 0;
    std::vector<uint8_t> tight(room);
    uint32_t tightLength = room;
    const uint32_t tightStatus = kel::b64Decode(text.c_str(), tight.data(), &tightLength);
    kelfuzz::Check(tightLength == fullLength, "the length is the decoded count either way");
    if (room >= fullLength || room >= text.size()) {
        kelfuzz::Check(tightStatus == status, "a destination that holds the bytes gives the same status");
        kelfuzz::Check(std::equal(full.begin(), full.begin() + fullLength, tight.begin()), "and the same bytes");
    } else {
        kelfuzz::Check(tightStatus == 122, "bytes that do not fit give 122");
    }

    std::u16string wide(text.begin(), text.end());
    for (char16_t& c : wide) c = static_cast<unsigned char>(c);
    std::vector<uint8_t> viaWide(text.size() + 1);
    uint32_t wideLength = static_cast<uint32_t>(viaWide.size());
    kelfuzz::Check(kel::b64DecodeWide(wide.c_str(), viaWide.data(), &wideLength) == status, "wide text decodes alike");
    kelfuzz::Check(wideLength == fullLength && std::equal(full.begin(), full.begin() + fullLength, viaWide.begin()),
                   "to the same bytes");

    if (fullLength != 0) {
        std::vector<char> again(kel::Base64TextLength(fullLength) + 1);
        uint32_t capacity = static_cast<uint32_t>(again.size());
        kelfuzz::Check(kel::b64Encode(full.data(), fullLength, again.data(), &capacity) == 0, "encoding fits");
        std::vector<uint8_t> back(fullLength);
        uint32_t backLength = fullLength;
        kelfuzz::Check(kel::b64Decode(again.data(), back.data(), &backLength) == 0, "own text decodes");
        kelfuzz::Check(backLength == fullLength && std::equal(back.begin(), back.end(), full.begin()), "round trip");
    }
    return 0;
}
