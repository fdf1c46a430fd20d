// kelOpenLogMsi: the installer's log and this installation's service
// installer logs joined into one UTF-16LE file, shown in Notepad.
#include "log/log_collection.h"

#include <shlobj.h>

#include "files/file_time.h"
#include "files/own_place.h"
#include "files/path_text.h"
#include "files/temp_folder.h"
#include "programs/process_host.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

namespace kel {

namespace {

constexpr BYTE kUtf16Mark[] = {0xFF, 0xFE};
// Capacity of the command line that opens the joined log.
constexpr size_t kViewerCommandChars = 520;

void WriteBytes(HANDLE output, const void* bytes, DWORD count) {
    DWORD written = 0;
    WriteFile(output, bytes, count, &written, nullptr);
}

void WriteText(HANDLE output, const char16_t* text) {
    WriteBytes(output, text, static_cast<DWORD>(TextLength(text) * sizeof(char16_t)));
}

// A code page of the system, asked about its lead bytes.
class SystemCodePage final : public CodePage {
public:
    explicit SystemCodePage(UINT codePage) : codePage_(codePage) {}

    bool IsLeadByte(uint8_t byte) override {
        return (codePage_ == CP_ACP ? IsDBCSLeadByte(byte) : IsDBCSLeadByteEx(codePage_, byte)) != FALSE;
    }

private:
    UINT codePage_;
};

void CopyUtf16(HANDLE input, HANDLE output) {
    BYTE piece[kUtf16PieceBytes];
    DWORD got = 0;
    while (ReadFile(input, piece, sizeof piece, &got, nullptr) && got > 0) WriteBytes(output, piece, got);
}

void ConvertAnsi(HANDLE input, HANDLE output, UINT codePage) {
    BYTE piece[kAnsiPieceBytes];
    wchar_t converted[kAnsiPieceBytes];
    size_t kept = 0;  // a lead byte held back from the piece before
    SystemCodePage leadBytes(codePage);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(input, piece + kept, static_cast<DWORD>(sizeof piece - kept), &got, nullptr)) got = 0;
        size_t count = kept + got;
        if (count == 0) break;
        bool last = got == 0;
        size_t now = AnsiPieceLength(piece, count, last, leadBytes);
        if (now > 0) {
            int chars = MultiByteToWideChar(codePage, MB_PRECOMPOSED, reinterpret_cast<LPCCH>(piece),
                                            static_cast<int>(now), converted, static_cast<int>(kAnsiPieceBytes));
            if (chars > 0) WriteBytes(output, converted, static_cast<DWORD>(chars) * sizeof(wchar_t));
        }
        kept = count - now;
        if (kept > 0) piece[0] = piece[now];
        if (last) break;
    }
}

}  // namespace

void FindNewestLog(const char16_t* pattern, uint64_t startTime, char16_t (&name)[kPathChars]) {
    NewestLog newest;
    BeginNewestLog(newest, startTime);
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW(W(pattern), &found));
    if (find) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            OfferLog(newest, U(found.cFileName), FileTimeValue(found.ftCreationTime));
        } while (FindNextFileW(find.Get(), &found));
    }
    StringCchCopyW(name, kPathChars, newest.name);
}

void AppendLogFileFrom(const char16_t* path, HANDLE output, UINT codePage) {
    // The installer is still writing its own log.
    FileHandle input(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input) return;
    BYTE mark[2];
    DWORD got = 0;
    if (!ReadFile(input.Get(), mark, sizeof mark, &got, nullptr) || got < sizeof mark) return;
    if (mark[0] == kUtf16Mark[0] && mark[1] == kUtf16Mark[1]) {
        CopyUtf16(input.Get(), output);
        return;
    }
    if (SetFilePointer(input.Get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return;
    ConvertAnsi(input.Get(), output, codePage);
}

void AppendLogFile(const char16_t* path, HANDLE output) { AppendLogFileFrom(path, output, CP_ACP); }

namespace {

constexpr char16_t kJoinedPrefix[] = u"kel";

// Where this installation's logs are (the first two steps of kelOpenLogMsi).
struct LogSources {
    char16_t temp[kPathChars];          // the joined log's temporary folder (OwnTempFolder)
    char16_t installerLog[kPathChars];
    char16_t logFolder[kPathChars];     // the service installers' logs
    char16_t serviceLog[kPathChars];    // names in logFolder; empty: none of this installation
    char16_t webServiceLog[kPathChars];
};

void FindLogSources(MSIHANDLE install, LogSources& in) {
    OwnTempFolder(in.temp);

    char16_t startText[kPathChars];
    GetProperty(install, u"START_TIME", startText);
    uint64_t startTime = StartTimeOf(startText);

    GetProperty(install, u"MsiLogFileLocation", in.installerLog);
    if (in.installerLog[0] == 0) {
        // The installer's own log, not a file of the DLL's: in the user's temporary folder.
        char16_t userTemp[kPathChars] = {};
        GetTempPathW(kPathChars, W(userTemp));
        userTemp[kPathChars - 1] = 0;
        RemoveTrailingBackslash(userTemp);
        StringCchPrintfW(in.installerLog, kPathChars, u"%s\\kelinst.log", userTemp);
    }

    char16_t appData[kPathChars] = {};
    SHGetSpecialFolderPathW(nullptr, W(appData), CSIDL_COMMON_APPDATA, FALSE);
    appData[kPathChars - 1] = 0;
    StringCchPrintfW(in.logFolder, kPathChars, u"%s\\ZARVO Software\\Administration Console\\Logs", appData);

    char16_t pattern[kPathChars];
    StringCchPrintfW(pattern, kPathChars, u"%s\\zarvo.kel.service.installer*.log", in.logFolder);
    FindNewestLog(pattern, startTime, in.serviceLog);
    StringCchPrintfW(pattern, kPathChars, u"%s\\zarvo.kel.websitehost.installer*.log", in.logFolder);
    FindNewestLog(pattern, startTime, in.webServiceLog);
}

void AppendServiceLog(HANDLE output, const LogSources& in, const char16_t* separator, const char16_t* name) {
    if (name[0] == 0) return;
    WriteText(output, separator);
    char16_t path[kPathChars];
    StringCchPrintfW(path, kPathChars, u"%s\\%s", in.logFolder, name);
    AppendLogFile(path, output);
}

// A new file in the temporary folder holding the mark and the logs, created
// new under a free name: a file someone put under a name is never taken over.
void WriteJoinedLog(const LogSources& in, char16_t (&joined)[kPathChars]) {
    FileHandle output;
    joined[0] = 0;
    // Without a temporary folder the joined log has no place (never the current folder or a root).
    if (in.temp[0] == 0) return;
    if (CreateNewFile(in.temp, kJoinedPrefix, GENERIC_WRITE, FILE_SHARE_READ, joined, kPathChars, output) !=
        ERROR_SUCCESS) {
        return;
    }
    WriteBytes(output.Get(), kUtf16Mark, sizeof kUtf16Mark);
    AppendLogFile(in.installerLog, output.Get());
    AppendServiceLog(output.Get(), in, kServiceLogSeparator, in.serviceLog);
    AppendServiceLog(output.Get(), in, kWebServiceLogSeparator, in.webServiceLog);
}

// Notepad stays open on its own: the installation does not wait for it,
// and one that cannot start is not reported.
void OpenInNotepad(MSIHANDLE install, const char16_t* joined) {
    char16_t system[kPathChars] = {};
    GetSystemDirectoryW(W(system), kPathChars);
    system[kPathChars - 1] = 0;
    char16_t command[kViewerCommandChars];
    StringCchPrintfW(command, kViewerCommandChars, u"\"%s\\notepad.exe\" \"%s\"", system, joined);
    SystemProgram notepad(install);
    notepad.Start(command, kNoCreationFlags, ProgramWindow::AsItAsks, nullptr);
}

}  // namespace

}  // namespace kel

using namespace kel;

KEL_ACTION(kelOpenLogMsi) {
    LogSources sources;
    FindLogSources(install, sources);
    char16_t joined[kPathChars];
    WriteJoinedLog(sources, joined);
    OpenInNotepad(install, joined);
    return ERROR_SUCCESS;
}
