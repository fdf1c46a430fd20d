// The parsers of the configuration files and value checks over any input:
// result text decoding, version numbers, folder paths, URL encoding, disk
// roots and the masked log lines. No access out of bounds, every result
// within its buffer, and the rules that must hold on every input.
#include <cstring>
#include <vector>

#include "config_files/install_params.h"
#include "config_files/result_text.h"
#include "config_files/versions.h"
#include "fuzz_input.h"
#include "validation/disk_space.h"
#include "validation/path_checks.h"
#include "validation/url_encoding.h"

namespace {

size_t Length(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const size_t cch = 1 + in.Byte() % 64;
    std::u16string text = in.Text().substr(0, 1023);

    // Result text: never more than cch - 1 characters, NUL-terminated.
    {
        std::vector<char16_t> out(cch + 8, u'#');
        size_t length = 0;
        if (kel::DecodeResultText(in.Rest(), in.RestSize(), out.data(), cch, &length)) {
            // A NUL in the file is a character of the text like any other.
            kelfuzz::Check(length < cch && out[length] == 0 && Length(out.data()) <= length, "result text bounded");
            kelfuzz::Check(out[cch] == u'#', "result text stays in its buffer");
        }
    }

    // Versions: a text compares equal to itself when it is four numbers.
    {
        uint32_t numbers[4];
        size_t got = kel::ScanDottedNumbers(text.c_str(), numbers, 4);
        kelfuzz::Check(got <= 4, "at most four numbers");
        int self = kel::CompareVersion(text.c_str(), text.c_str());
        kelfuzz::Check(self == (got == 4 ? 0 : -1), "a version equals itself");
        char16_t version[100];
        kel::PreviousVersionText(text.c_str(), version, 100);
        kelfuzz::Check(Length(version) < 100, "version text bounded");
    }

    // Paths: a valid path stays valid without the drive check.
    {
        const char16_t drives[] = u"C:\\\0Z:\\\0";
        bool listed = kel::IsValidFolderPath(text.c_str(), drives);
        kelfuzz::Check(!listed || kel::IsValidFolderPath(text.c_str(), nullptr), "drive list only narrows");
    }

    // URLs: ASCII-only output of bounded length, stand-ins undone exactly.
    {
        std::u16string url = text.substr(0, 259);
        std::u16string shielded = url;
        kel::Latin1Shield shield;
        kel::ShieldLatin1(shielded.data(), shield);
        for (char16_t c : shielded) kelfuzz::Check(c < 0x80 || c > 0xFF, "no Latin-1 left");
        kel::UnshieldLatin1(shielded.data(), shield);
        kelfuzz::Check(shielded == url, "stand-ins undone");
        std::vector<char16_t> encoded(cch + 8, u'#');
        kel::PercentEncodeNonAscii(url.c_str(), encoded.data(), cch);
        kelfuzz::Check(Length(encoded.data()) < cch && encoded[cch] == u'#', "encoded URL bounded");
        for (size_t k = 0; encoded[k]; ++k) {
            bool ascii = encoded[k] < 0x80;
            // A surrogate or other non-ASCII unit may only be copied when it came as ASCII: never.
            kelfuzz::Check(ascii || std::u16string_view(url).find(encoded[k]) != std::u16string_view::npos,
                           "only ASCII is made");
        }
    }

    // Disk roots: bounded, and a prefix of the folder.
    {
        char16_t root[kel::kPathChars];
        kel::PathRoot(text.c_str(), root, kel::kPathChars);
        size_t n = Length(root);
        kelfuzz::Check(n < kel::kPathChars && text.compare(0, n, root) == 0, "root is the folder's start");
    }

    // Log lines: the length stays, and no character behind "Password=" survives.
    {
        std::u16string line = text;
        kel::ConfigLogMasker masker;
        masker.Prepare(line.data(), line.size());
        std::u16string logged(line.c_str());
        kelfuzz::Check(logged.size() <= text.size(), "masked line no longer");
        for (size_t at = 0; at + 9 <= logged.size(); ++at) {
            bool key = true;
            const char* secret = "PASSWORD=";
            for (size_t k = 0; k < 9 && key; ++k) {
                char16_t c = logged[at + k];
                if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
                key = c == static_cast<char16_t>(secret[k]);
            }
            if (!key) continue;
            for (size_t k = at + 9; k < logged.size(); ++k) kelfuzz::Check(logged[k] == u'*', "secret masked");
            break;
        }
    }
    return 0;
}
