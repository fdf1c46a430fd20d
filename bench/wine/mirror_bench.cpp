// Times the product's folder removal and file digest under Wine.
//   mirror_bench tree OURS THEIRS   DeleteFolderTree on OURS, then
//                                   "cmd /c rd /s /q THEIRS"; prints both
//                                   times in seconds
//   mirror_bench digest FILE        mdaGenerateFromName on FILE; prints the
//                                   time and the digest
// The trees are built by the script, the same shape each.
#include <windows.h>

#include <cstdio>
#include <string>

#include "codec/digest_file.h"
#include "codec/md5.h"
#include "mirror/delete_folder_tree.h"

namespace {

double Now() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

const char16_t* U(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }

double RunHidden(std::wstring line) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    double start = Now();
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started)) {
        return -1;
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    double elapsed = Now() - start;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return elapsed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"tree") {
        double start = Now();
        kel::DeleteFolderTree(0, U(argv[2]), true, nullptr, 0);
        double ours = Now() - start;
        double theirs = RunHidden(L"cmd /c rd /s /q \"" + std::wstring(argv[3]) + L"\"");
        double empty = RunHidden(L"cmd /c rem");
        bool gone = GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES &&
                    GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES;
        std::printf("%.6f %.6f %.6f %s\n", ours, theirs, empty, gone ? "removed" : "LEFT");
        return gone ? 0 : 1;
    }
    if (argc == 3 && std::wstring(argv[1]) == L"digest") {
        uint8_t digest[kel::kDigestBytes];
        double start = Now();
        DWORD status = kel::mdaGenerateFromName(U(argv[2]), digest);
        double elapsed = Now() - start;
        char16_t text[kel::kDigestTextChars];
        kel::DigestText(digest, text);
        std::printf("%.6f %lu ", elapsed, static_cast<unsigned long>(status));
        for (const char16_t* p = text; *p; ++p) std::printf("%c", static_cast<char>(*p));
        std::printf("\n");
        return status == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: mirror_bench tree OURS THEIRS | digest FILE\n");
    return 2;
}
