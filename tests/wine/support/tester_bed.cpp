#include "support/tester_bed.h"

namespace kelt {

std::wstring TesterBed::Install(const std::wstring& fixtureExe) {
    std::wstring copy = folder_ / fixtureExe;
    CopyFileW(BinPath(fixtureExe).c_str(), copy.c_str(), FALSE);
    return copy;
}

void TesterBed::Scenario(const std::wstring& exe, const std::wstring& lines) {
    WriteBytes(exe + L".scenario", kelh::Utf8(lines));
}

std::vector<std::pair<std::wstring, std::wstring>> TesterBed::Received(const std::wstring& exe) const {
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    std::wstring text = kelh::Wide(ReadBytes(exe + L".received"));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(at, end - at);
        size_t eq = line.find(L'=');
        if (eq != std::wstring::npos) lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        at = end + 1;
    }
    return lines;
}

std::vector<std::wstring> TesterBed::ReceivedAll(const std::wstring& exe, const std::wstring& name) const {
    std::vector<std::wstring> values;
    for (const auto& line : Received(exe)) {
        if (line.first == name) values.push_back(line.second);
    }
    return values;
}

std::wstring TesterBed::ReceivedOne(const std::wstring& exe, const std::wstring& name) const {
    std::vector<std::wstring> values = ReceivedAll(exe, name);
    return values.empty() ? L"<none>" : values.front();
}

void TesterBed::Forget(const std::wstring& exe) { DeleteFileW((exe + L".received").c_str()); }

std::vector<std::wstring> TesterBed::ResultFiles() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder_ / L"kel*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

std::wstring SystemText(DWORD error) {
    wchar_t text[260] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, text, 260, nullptr);
    return std::wstring(text, n);
}

}  // namespace kelt
