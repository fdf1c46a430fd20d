#include "files/profile_lines.h"

#include <string_view>

#include "runtime/windows_values.h"
#include "text/text.h"

namespace kel {

namespace {

constexpr uint8_t kUtf16LeMark[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BeMark[] = {0xFE, 0xFF};
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr char16_t kSubstitute = 0x1A;  // the old end-of-file mark, taken for a blank

bool IsProfileBlank(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u' ' || c == kSubstitute;
}

bool HasMark(const uint8_t* bytes, size_t count, const uint8_t* mark, size_t markBytes) {
    if (count < markBytes) return false;
    for (size_t k = 0; k < markBytes; ++k) {
        if (bytes[k] != mark[k]) return false;
    }
    return true;
}

using Span = std::u16string_view;

Span TrimBlanks(Span s) {
    size_t from = 0, to = s.size();
    while (from < to && IsProfileBlank(s[from])) ++from;
    while (to > from && IsProfileBlank(s[to - 1])) --to;
    return Part(s, from, to - from);
}

Span SkipLeadingBlanks(Span s) {
    size_t from = 0;
    while (from < s.size() && IsProfileBlank(s[from])) ++from;
    return PartFrom(s, from);
}

// A name or value as the functions keep it: up to its first NUL.
Span UpToNul(Span s) {
    const size_t nul = s.find(u'\0');
    return nul == s.npos ? s : Part(s, 0, nul);
}

// Whether a name of the file is the name a write looks for (trimmed).
bool SameName(Span named, Span sought) {
    return named.size() == sought.size() && EqualsIgnoreAsciiCase(named, sought);
}

struct Line {
    bool section = false;   // a section's start (else an entry)
    Span name;              // the section's or the entry's
    bool hasValue = false;  // an entry with "="
    Span value;
};

// The sections and entries of a text in order, as the functions read them.
class LineReader {
public:
    LineReader(const char16_t* text, size_t length) : text_(text, length) {}

    bool Next(Line& line) {
        while (pos_ < text_.size()) {
            size_t end = pos_;
            while (end < text_.size() && text_[end] != u'\r' && text_[end] != u'\n') ++end;
            const Span trimmed = TrimBlanks(Part(text_, pos_, end - pos_));
            pos_ = end < text_.size() ? end + 1 : end;
            if (trimmed.empty()) continue;
            if (ReadSection(trimmed, line)) return true;
            if (ReadEntry(trimmed, line)) return true;
        }
        return false;
    }

private:
    // "[" up to the last "]" behind it.
    bool ReadSection(Span trimmed, Line& line) {
        if (trimmed[0] != u'[') return false;
        const size_t close = trimmed.rfind(u']');
        if (close == trimmed.npos || close == 0) return false;
        line = Line();
        line.section = true;
        line.name = UpToNul(TrimBlanks(Part(trimmed, 1, close - 1)));
        hasPrevious_ = false;
        return true;
    }

    bool ReadEntry(Span trimmed, Line& line) {
        line = Line();
        const size_t equals = trimmed.find(u'=');
        Span name = trimmed;
        if (equals != trimmed.npos) {
            name = TrimBlanks(Part(trimmed, 0, equals));
            line.hasValue = true;
            line.value = UpToNul(SkipLeadingBlanks(PartFrom(trimmed, equals + 1)));
        }
        // Of entries without a name in a row only the first is kept.
        if (name.empty() && hasPrevious_ && previousNameEmpty_) return false;
        line.name = UpToNul(name);
        hasPrevious_ = true;
        previousNameEmpty_ = line.name.empty();
        return true;
    }

    Span text_;
    size_t pos_ = 0;
    bool hasPrevious_ = false;
    bool previousNameEmpty_ = false;
};

// Counts the characters of the new text and writes them while they fit.
class TextSink {
public:
    TextSink(char16_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
    void Put(Span s) {
        for (char16_t c : s) {
            if (out_ && size_ < capacity_) out_[size_] = c;
            ++size_;
        }
    }
    void PutEntry(Span name, bool hasValue, Span value) {
        Put(name);
        if (hasValue) {
            Put(u"=");
            Put(value);
        }
        Put(u"\r\n");
    }
    void PutSection(Span name) {
        if (name.empty()) return;
        Put(u"[");
        Put(name);
        Put(u"]\r\n");
    }
    size_t Size() const { return size_; }

private:
    char16_t* out_;
    size_t capacity_;
    size_t size_ = 0;
};

// Where a write lands in a text: its section (the first of the name; the
// text's start is the section without a name) and the key in it.
struct Target {
    bool sectionFound = false;
    size_t section = 0;  // counted from the text's start, 0 before the first header
    bool keyFound = false;
    size_t entry = 0;    // counted over the whole text
    bool hadValue = false;
    Span value;
};

Target FindTarget(const char16_t* text, size_t length, Span section, Span key) {
    Target target;
    target.sectionFound = section.empty();  // the text's start
    LineReader reader(text, length);
    Line line;
    size_t sections = 0, entries = 0;
    while (reader.Next(line)) {
        if (line.section) {
            ++sections;
            if (target.sectionFound) break;
            if (SameName(line.name, section)) {
                target.sectionFound = true;
                target.section = sections;
            }
            continue;
        }
        if (target.sectionFound && SameName(line.name, key)) {
            target.keyFound = true;
            target.entry = entries;
            target.hadValue = line.hasValue;
            target.value = line.value;
            break;
        }
        ++entries;
    }
    return target;
}

// UTF-16 code units from bytes; an odd last byte is a unit of its own, the
// other byte zero.
size_t Utf16Text(const uint8_t* bytes, size_t count, bool bigEndian, char16_t* out) {
    const size_t units = (count + 1) / 2;
    if (!out) return units;
    for (size_t k = 0; k < units; ++k) {
        const uint8_t first = bytes[2 * k];
        const uint8_t second = 2 * k + 1 < count ? bytes[2 * k + 1] : 0;
        out[k] = bigEndian ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
    }
    return units;
}

void Utf16Bytes(const char16_t* text, size_t length, bool bigEndian, uint8_t* out) {
    for (size_t k = 0; k < length; ++k) {
        const uint8_t low = static_cast<uint8_t>(text[k] & 0xFF), high = static_cast<uint8_t>(text[k] >> 8);
        out[2 * k] = bigEndian ? high : low;
        out[2 * k + 1] = bigEndian ? low : high;
    }
}

const uint8_t* MarkOf(ProfileEncoding encoding, size_t& markBytes) {
    switch (encoding) {
        case ProfileEncoding::Utf16Le: markBytes = sizeof kUtf16LeMark; return kUtf16LeMark;
        case ProfileEncoding::Utf16Be: markBytes = sizeof kUtf16BeMark; return kUtf16BeMark;
        case ProfileEncoding::Utf8: markBytes = sizeof kUtf8Mark; return kUtf8Mark;
        case ProfileEncoding::Ansi: break;
    }
    markBytes = 0;
    return nullptr;
}

// Text in the system's memory.
class OwnedText {
public:
    explicit OwnedText(ProfileSystem& system) : system_(system) {}
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    ~OwnedText() { system_.Release(text_); }
    bool Allocate(size_t length) {
        system_.Release(text_);
        length_ = length;
        // One more: no allocation of 0 bytes.
        text_ = static_cast<char16_t*>(system_.Allocate((length + 1) * sizeof(char16_t)));
        return text_ != nullptr;
    }
    char16_t* Get() const { return text_; }
    size_t Length() const { return length_; }

private:
    ProfileSystem& system_;
    char16_t* text_ = nullptr;
    size_t length_ = 0;
};

// The text of a file's bytes as the functions read it.
bool ReadText(const uint8_t* bytes, size_t count, ProfileEncoding& encoding, ProfileSystem& system, OwnedText& text) {
    size_t mark = 0;
    encoding = ProfileEncodingOf(bytes, count, mark);
    const uint8_t* body = bytes + mark;
    const size_t size = count - mark;
    const bool utf16 = encoding == ProfileEncoding::Utf16Le || encoding == ProfileEncoding::Utf16Be;
    const bool bigEndian = encoding == ProfileEncoding::Utf16Be;
    size_t length = 0;
    if (size != 0) {
        length = utf16 ? Utf16Text(body, size, bigEndian, nullptr) : system.ToText(encoding, body, size, nullptr, 0);
    }
    if (!text.Allocate(length)) return false;
    if (length == 0) return true;
    if (utf16) {
        Utf16Text(body, size, bigEndian, text.Get());
        return true;
    }
    return system.ToText(encoding, body, size, text.Get(), length) == length;
}

// The bytes of a text in an encoding, its mark first.
bool WriteBytes(const char16_t* text, size_t length, ProfileEncoding encoding, ProfileSystem& system,
                ProfileBytes& bytes) {
    size_t markBytes = 0;
    const uint8_t* mark = MarkOf(encoding, markBytes);
    const bool utf16 = encoding == ProfileEncoding::Utf16Le || encoding == ProfileEncoding::Utf16Be;
    size_t body = 0;
    if (length != 0) body = utf16 ? 2 * length : system.ToBytes(encoding, text, length, nullptr, 0);
    uint8_t* block = static_cast<uint8_t*>(system.Allocate(markBytes + body + 1));
    if (!block) return false;
    for (size_t k = 0; k < markBytes; ++k) block[k] = mark[k];
    bytes.Reset(block, markBytes + body);
    if (body == 0) return true;
    if (utf16) {
        Utf16Bytes(text, length, encoding == ProfileEncoding::Utf16Be, block + markBytes);
        return true;
    }
    return system.ToBytes(encoding, text, length, block + markBytes, body) == body;
}

}  // namespace

ProfileEncoding ProfileEncodingOf(const uint8_t* bytes, size_t count, size_t& markBytes) {
    markBytes = 0;
    if (HasMark(bytes, count, kUtf8Mark, sizeof kUtf8Mark)) {
        markBytes = sizeof kUtf8Mark;
        return ProfileEncoding::Utf8;
    }
    if (HasMark(bytes, count, kUtf16LeMark, sizeof kUtf16LeMark)) {
        markBytes = sizeof kUtf16LeMark;
        return ProfileEncoding::Utf16Le;
    }
    if (HasMark(bytes, count, kUtf16BeMark, sizeof kUtf16BeMark)) {
        markBytes = sizeof kUtf16BeMark;
        return ProfileEncoding::Utf16Be;
    }
    return ProfileEncoding::Ansi;
}

void ProfileBytes::Reset(uint8_t* block, size_t size) {
    if (bytes_) system_.Release(bytes_);
    bytes_ = block;
    size_ = block ? size : 0;
}

size_t SetProfileString(const char16_t* text, size_t length, const ProfileWrite& write, char16_t* out,
                        size_t capacity, bool& changed) {
    // Found by the names trimmed; made with the leading blanks skipped.
    const Span section = SkipLeadingBlanks(View(write.section)), key = SkipLeadingBlanks(View(write.key));
    const Span value = SkipLeadingBlanks(View(write.value));
    const Target target = FindTarget(text, length, TrimBlanks(section), TrimBlanks(key));
    changed = !(target.keyFound && target.hadValue && target.value == value);
    TextSink sink(out, capacity);
    if (!changed) {
        sink.Put(Span(text, length));
        return sink.Size();
    }
    LineReader reader(text, length);
    Line line;
    size_t sections = 0, entries = 0;
    auto endOfTarget = [&] {
        if (target.sectionFound && !target.keyFound && sections == target.section) sink.PutEntry(key, true, value);
    };
    while (reader.Next(line)) {
        if (line.section) {
            endOfTarget();
            ++sections;
            sink.PutSection(line.name);
            continue;
        }
        if (target.keyFound && entries == target.entry) {
            sink.PutEntry(line.name, true, value);
        } else {
            sink.PutEntry(line.name, line.hasValue, line.value);
        }
        ++entries;
    }
    endOfTarget();
    if (!target.sectionFound) {
        sink.PutSection(section);
        sink.PutEntry(key, true, value);
    }
    return sink.Size();
}

uint32_t ComposeProfile(const uint8_t* bytes, size_t count, const ProfileWrite* writes, size_t writeCount,
                        ProfileSystem& system, ProfileBytes& composed) {
    composed.Reset(nullptr, 0);
    uint8_t* copy = static_cast<uint8_t*>(system.Allocate(count + 1));
    if (!copy) return kErrorNotEnoughMemory;
    for (size_t k = 0; k < count; ++k) copy[k] = bytes[k];
    composed.Reset(copy, count);
    // Each write reads the file as the one before left it.
    for (size_t w = 0; w < writeCount; ++w) {
        ProfileEncoding encoding;
        OwnedText text(system), next(system);
        bool changed = false;
        if (!ReadText(composed.Bytes(), composed.Size(), encoding, system, text) ||
            !next.Allocate(SetProfileString(text.Get(), text.Length(), writes[w], nullptr, 0, changed))) {
            composed.Reset(nullptr, 0);
            return kErrorNotEnoughMemory;
        }
        if (!changed) continue;
        SetProfileString(text.Get(), text.Length(), writes[w], next.Get(), next.Length(), changed);
        if (!WriteBytes(next.Get(), next.Length(), encoding, system, composed)) {
            composed.Reset(nullptr, 0);
            return kErrorNotEnoughMemory;
        }
    }
    return kErrorSuccess;
}

}  // namespace kel
