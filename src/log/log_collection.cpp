// kelOpenLogMsi: the installer's log and this installation's service
// installer logs joined into one UTF-16LE file, shown in Notepad.
#include "log/log_collection.h"

#include <shlobj.h>

#include "runtime/action.h"
#include "runtime/file_time.h"
#include "runtime/handles.h"
#include "runtime/path_text.h"
#include "runtime/session.h"
#include "runtime/wide.h"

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

bool IsLeadByte(void* context, uint8_t byte) {
    UINT codePage = *static_cast<UINT*>(context);
    return (codePage == CP_ACP ? IsDBCSLeadByte(byte) : IsDBCSLeadByteEx(codePage, byte)) != FALSE;
}

void CopyUtf16(HANDLE input, HANDLE output) {
    BYTE piece[kUtf16PieceBytes];
    DWORD got = 0;
    while (ReadFile(input, piece, sizeof piece, &got, nullptr) && got > 0) WriteBytes(output, piece, got);
}

void ConvertAnsi(HANDLE input, HANDLE output, UINT codePage) {
    BYTE piece[kAnsiPieceBytes];
    wchar_t converted[kAnsiPieceBytes];
    size_t kept = 0;  // a lead byte held back from the piece before
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(input, piece + kept, static_cast<DWORD>(sizeof piece - kept), &got, nullptr)) got = 0;
        size_t count = kept + got;
        if (count == 0) break;
        bool last = got == 0;
        size_t now = AnsiPieceLength(piece, count, last, IsLeadByte, &codePage);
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

}  // namespace kel

using namespace kel;

KEL_ACTION(kelOpenLogMsi) {
    wchar_t tempPath[kPathChars] = L"";
    GetTempPathW(kPathChars, tempPath);
    tempPath[kPathChars - 1] = 0;
    char16_t temp[kPathChars];
    StringCchCopyW(temp, kPathChars, U(tempPath));
    RemoveTrailingBackslash(temp);

    char16_t startText[kPathChars];
    GetProperty(install, u"START_TIME", startText);
    uint64_t startTime = StartTimeOf(startText);

    char16_t installerLog[kPathChars];
    GetProperty(install, u"MsiLogFileLocation", installerLog);
    if (installerLog[0] == 0) StringCchPrintfW(installerLog, kPathChars, u"%s\\kelinst.log", temp);

    wchar_t appData[kPathChars] = L"";
    SHGetSpecialFolderPathW(nullptr, appData, CSIDL_COMMON_APPDATA, FALSE);
    appData[kPathChars - 1] = 0;
    char16_t logFolder[kPathChars];
    StringCchPrintfW(logFolder, kPathChars, u"%s\\ZARVO Software\\Administration Console\\Logs", U(appData));

    char16_t pattern[kPathChars];
    char16_t serviceLog[kPathChars], webServiceLog[kPathChars];
    StringCchPrintfW(pattern, kPathChars, u"%s\\zarvo.kel.service.installer*.log", logFolder);
    FindNewestLog(pattern, startTime, serviceLog);
    StringCchPrintfW(pattern, kPathChars, u"%s\\zarvo.kel.websitehost.installer*.log", logFolder);
    FindNewestLog(pattern, startTime, webServiceLog);

    wchar_t joined[kPathChars] = L"";
    GetTempFileNameW(W(temp), L"kel", 0, joined);
    joined[kPathChars - 1] = 0;
    {
        FileHandle output(
            CreateFileW(joined, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (output) {
            WriteBytes(output.Get(), kUtf16Mark, sizeof kUtf16Mark);
            AppendLogFile(installerLog, output.Get());
            char16_t path[kPathChars];
            if (serviceLog[0] != 0) {
                WriteText(output.Get(), kServiceLogSeparator);
                StringCchPrintfW(path, kPathChars, u"%s\\%s", logFolder, serviceLog);
                AppendLogFile(path, output.Get());
            }
            if (webServiceLog[0] != 0) {
                WriteText(output.Get(), kWebServiceLogSeparator);
                StringCchPrintfW(path, kPathChars, u"%s\\%s", logFolder, webServiceLog);
                AppendLogFile(path, output.Get());
            }
        }
    }

    wchar_t system[kPathChars] = L"";
    GetSystemDirectoryW(system, kPathChars);
    system[kPathChars - 1] = 0;
    char16_t command[kViewerCommandChars];
    StringCchPrintfW(command, kViewerCommandChars, u"\"%s\\notepad.exe\" \"%s\"", U(system), U(joined));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // Notepad stays open on its own; the installation does not wait for it.
    if (CreateProcessW(nullptr, W(command), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    return ERROR_SUCCESS;
}
