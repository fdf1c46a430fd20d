// The line model of initialisation files (Setup.ini, mirror.ini) over the
// files' bytes, as the system's profile functions read and write them: a
// file composed with keys set comes out byte for byte as a run of
// WritePrivateProfileStringW calls leaves it, so it can be written whole,
// once, by the DLL's own handle.
//
// How the profile functions treat a file (measured under Wine 8):
// - the mark decides the encoding (FF FE UTF-16LE, FE FF UTF-16BE,
//   EF BB BF UTF-8), a file without one is ANSI text; a rewrite keeps it;
// - a line ends at a CR or an LF; blanks (tab, LF, VT, FF, CR, blank and
//   U+001A) are trimmed from both ends, and empty lines are dropped;
// - "[" up to the last "]" opens a section (the name trimmed); any other
//   line is an entry: the name up to the first "=" (trimmed), the value
//   behind it (trimmed), or the whole line without a value;
// - names and values end at a NUL; of entries without a name in a row
//   only the first is kept;
// - sections and keys are found by their names trimmed, A to Z compared
//   without case, the first match only; a new key goes to the end of its
//   section, a new section to the end of the file; the value loses its
//   leading blanks; setting the value a key already holds changes nothing;
// - a change writes every section as "[name]" (none for an empty name) and
//   every entry as name "=" value (only name for one without a value),
//   each line ending in CR LF;
// - every write reads the file again: a write reads what the one before it
//   left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

enum class ProfileEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

// The encoding of a file's bytes by their mark; markBytes gets the mark's length.
ProfileEncoding ProfileEncodingOf(const uint8_t* bytes, size_t count, size_t& markBytes);

// One key set in a section, as WritePrivateProfileStringW(section, key, value) sets it.
struct ProfileWrite {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
};

// What composing needs from the system: its conversions of ANSI and UTF-8
// text (encoding Ansi or Utf8; they give the length of the result, written
// to out when capacity holds it), and memory (null when it is short).
class ProfileSystem {
public:
    virtual size_t ToText(ProfileEncoding encoding, const uint8_t* bytes, size_t count, char16_t* out,
                          size_t capacity) = 0;
    virtual size_t ToBytes(ProfileEncoding encoding, const char16_t* text, size_t length, uint8_t* out,
                           size_t capacity) = 0;
    virtual void* Allocate(size_t bytes) = 0;
    virtual void Release(void* block) = 0;

protected:
    ~ProfileSystem() = default;
};

// Bytes in the system's memory, released with it.
class ProfileBytes {
public:
    explicit ProfileBytes(ProfileSystem& system) : system_(system) {}
    ProfileBytes(const ProfileBytes&) = delete;
    ProfileBytes& operator=(const ProfileBytes&) = delete;
    ~ProfileBytes() { Reset(nullptr, 0); }

    const uint8_t* Bytes() const { return bytes_; }
    size_t Size() const { return size_; }
    // Takes block (from the system's Allocate) in place of what it held.
    void Reset(uint8_t* block, size_t size);

private:
    ProfileSystem& system_;
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

// The characters of a text with one key set, as the profile functions
// write them (above), into out when capacity holds them; returns their
// number. changed is false when the write changes nothing: the file then
// keeps its bytes (and the text returned is the text given).
size_t SetProfileString(const char16_t* text, size_t length, const ProfileWrite& write, char16_t* out,
                        size_t capacity, bool& changed);

// The bytes of a file (count may be 0: a missing or empty file, ANSI text)
// after the writes in order, into composed. Returns 0, or
// kErrorNotEnoughMemory with composed empty.
uint32_t ComposeProfile(const uint8_t* bytes, size_t count, const ProfileWrite* writes, size_t writeCount,
                        ProfileSystem& system, ProfileBytes& composed);

}  // namespace kel
