// The initialisation-file composer over any file bytes and plain writes
// (names of letters, values of printable ASCII without blanks at their
// ends): no access out of bounds, the measured text is the written text,
// and composing the result again with the same writes changes nothing,
// since every key then holds its value (where the encoding stays).
#include <cstdlib>
#include <string>
#include <vector>

#include "../unit/fake_profile_system.h"
#include "files/profile_lines.h"
#include "fuzz_input.h"

namespace {

std::u16string Name(kelfuzz::Input& in) {
    std::u16string name(1, static_cast<char16_t>(u'a' + in.Byte() % 26));
    for (uint8_t n = in.Byte() % 4; n != 0; --n) name.push_back(static_cast<char16_t>(u'A' + in.Byte() % 26));
    return name;
}

std::u16string Value(kelfuzz::Input& in) {
    std::u16string value;
    for (uint8_t n = in.Byte() % 6; n != 0; --n) value.push_back(static_cast<char16_t>(u'!' + in.Byte() % 94));
    return value;
}

std::string Compose(const std::string& file, const std::vector<kel::ProfileWrite>& writes,
                    FakeProfileSystem& system) {
    kel::ProfileBytes composed(system);
    kelfuzz::Check(kel::ComposeProfile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), writes.data(),
                                       writes.size(), system, composed) == 0,
                   "composing fails only for memory");
    return std::string(reinterpret_cast<const char*>(composed.Bytes()), composed.Size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    std::vector<std::u16string> texts;
    const size_t writeCount = in.Byte() % 4;
    for (size_t k = 0; k < writeCount; ++k) {
        texts.push_back(Name(in));
        texts.push_back(Name(in));
        texts.push_back(Value(in));
    }
    std::vector<kel::ProfileWrite> writes;
    for (size_t k = 0; k < writeCount; ++k)
        writes.push_back({texts[3 * k].c_str(), texts[3 * k + 1].c_str(), texts[3 * k + 2].c_str()});
    const std::string file(reinterpret_cast<const char*>(in.Rest()), in.RestSize());

    // The text of one write, measured and then written, is the same.
    std::u16string text(file.size() / 2, u'x');
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
    for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    for (const kel::ProfileWrite& w : writes) {
        bool changed = false, again = false;
        const size_t length = kel::SetProfileString(text.data(), text.size(), w, nullptr, 0, changed);
        std::u16string out(length, u'#');
        kelfuzz::Check(kel::SetProfileString(text.data(), text.size(), w, out.data(), out.size(), again) == length,
                       "the measured text is the written text");
        kelfuzz::Check(changed == again, "one answer to whether a write changes the text");
        kelfuzz::Check(changed || out == text, "a write that changes nothing gives the text back");
    }

    FakeProfileSystem system;
    const std::string once = Compose(file, writes, system);
    // Unless the text written now begins with another encoding's mark (ANSI "\xFE\xFF..." is read back
    // as big-endian UTF-16, by the profile functions too).
    size_t mark = 0;
    if (kel::ProfileEncodingOf(bytes, file.size(), mark) ==
        kel::ProfileEncodingOf(reinterpret_cast<const uint8_t*>(once.data()), once.size(), mark)) {
        kelfuzz::Check(Compose(once, writes, system) == once, "the same writes again change nothing");
    }
    return 0;
}
