#include "support/file_tree.h"

#include <shlobj.h>

#include <algorithm>

#include "harness.h"
#include "support/wine_test.h"

namespace kelt {

namespace {

bool MakeParents(const std::wstring& path) {
    for (size_t k = 3; k < path.size(); ++k) {
        if (path[k] != L'\\') continue;
        std::wstring parent = path.substr(0, k);
        if (!CreateDirectoryW(parent.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

void ListInto(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        out.push_back(relative + name + (folder ? L"\\" : L""));
        if (folder && !link) ListInto(root, relative + name + L"\\", out);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Starts a Unix program with Unix arguments (Wine starts ELF programs
// itself). Its handle may signal before the program has run, so callers
// wait for its effect with Eventually.
bool RunUnix(const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return false;
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

// Polls for up to five seconds.
template <typename F>
bool Eventually(F done) {
    for (int k = 0; k < 100; ++k) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

std::wstring Quoted(const std::string& unix) { return L"\"" + kelh::Wide(unix) + L"\""; }

}  // namespace

bool MakeTree(const std::wstring& root, const std::vector<std::wstring>& entries) {
    for (const std::wstring& entry : entries) {
        std::wstring path = root + L"\\" + entry;
        if (!MakeParents(path)) return false;
        if (!entry.empty() && entry.back() == L'\\') continue;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        std::string text = kelh::Utf8(entry);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    return true;
}

std::vector<std::wstring> ListTree(const std::wstring& root) {
    std::vector<std::wstring> out;
    ListInto(root, L"", out);
    std::sort(out.begin(), out.end());
    return out;
}

bool SetReadOnly(const std::wstring& path, bool readOnly) {
    return SetFileAttributesW(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

std::string UnixPath(const std::wstring& path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    char* unix = toUnix(path.c_str());
    if (!unix) return {};
    std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

std::wstring MakeLongFolder(const std::wstring& root, size_t length) {
    constexpr size_t kComponent = 200;
    if (!CreateDirectoryW(root.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    std::wstring path = root;
    while (path.size() < length) {
        size_t room = length - path.size() - 1;
        // Never leave room for a separator alone.
        size_t n = room <= kComponent ? room : std::min(kComponent, room - 2);
        if (n == 0) return {};
        path += L"\\" + std::wstring(n, L'l');
        if (!CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return path.size() == length ? path : std::wstring();
}

bool MakeSymbolicLink(const std::wstring& target, const std::wstring& link) {
    if (!OnWine()) {
        DWORD attributes = GetFileAttributesW(target.c_str());
        DWORD flags = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                          ? SYMBOLIC_LINK_FLAG_DIRECTORY
                          : 0;
        return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != FALSE;
    }
    std::string unixTarget = UnixPath(target), unixLink = UnixPath(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    RunUnix(L"Z:\\bin\\ln -s " + Quoted(unixTarget) + L" " + Quoted(unixLink));
    return Eventually([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

bool RemoveSymbolicLink(const std::wstring& link) {
    if (!OnWine()) {
        // Windows removes a link itself, never its target.
        DWORD attributes = GetFileAttributesW(link.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return true;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(link.c_str()) != FALSE
                                                       : DeleteFileW(link.c_str()) != FALSE;
    }
    std::string unixLink = UnixPath(link);
    if (unixLink.empty()) return false;
    RunUnix(L"Z:\\bin\\rm -f " + Quoted(unixLink));
    return Eventually([&] {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(link.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return true;
        FindClose(find);
        return false;
    });
}

namespace {
// Longer than the second for which Wine's processes keep the drive list.
constexpr DWORD kDriveCacheMs = 1100;
}  // namespace

DriveOnFolder::DriveOnFolder(wchar_t letter, const std::wstring& folder) : letter_(letter) {
    // Never the system's drive or the Linux root; a letter left by an
    // interrupted run of this test is replaced.
    if (letter < L'D' || letter > L'Y') return;
    wchar_t prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty()) return;
    link_ = kelh::Utf8(prefix) + "/dosdevices/" + static_cast<char>(letter - L'A' + 'a') + ":";
    RunUnix(L"Z:\\bin\\ln -sfn " + Quoted(unixFolder) + L" " + Quoted(link_));
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    previous_ = current;
    // Ready only when a marker written in the folder shows at the drive's root.
    std::wstring marker = folder + L"\\drive-marker.txt";
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    std::wstring shown = Root() + L"drive-marker.txt";
    ready_ = Eventually([&] { return GetFileAttributesW(shown.c_str()) != INVALID_FILE_ATTRIBUTES; }) &&
             SetCurrentDirectoryW(Root().c_str());
    DeleteFileW(marker.c_str());
    // Wine names a path by the drive whose root lies deepest above it, from
    // the drive roots it keeps for the current second: within that second
    // an entry of the folder is named by its old drive, later by this one.
    // Once the second is over, every final path names this drive.
    if (ready_) Sleep(kDriveCacheMs);
}

DriveOnFolder::~DriveOnFolder() {
    if (!previous_.empty()) SetCurrentDirectoryW(previous_.c_str());
    if (link_.empty()) return;
    // Wine's GetLogicalDrives never shows a letter added in dosdevices: the
    // mapping is gone when its root no longer resolves.
    const std::wstring root = Root();
    for (int attempt = 0; attempt < 3; ++attempt) {
        RunUnix(L"Z:\\bin\\rm -f " + Quoted(link_));
        if (Eventually([&] { return GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES; })) break;
    }
    // Every Wine process keeps the drives' roots (device and inode) for the
    // rest of the current second. Were the folder deleted now, a folder
    // another test makes in that second could get its inode and be named
    // by this letter in its final path (and a removal there refused): the
    // folder outlives the mapping until every such copy has gone stale.
    Sleep(kDriveCacheMs);
}

}  // namespace kelt

namespace kelt {

bool MakeExactFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool MakeHardLink(const std::wstring& file, const std::wstring& link) {
    return CreateHardLinkW(link.c_str(), file.c_str(), nullptr) != FALSE;
}

namespace {

// The swapper: argv stop mark, ready mark, done mark, seconds at most, folder, away, target.
constexpr char kSwapperScript[] = R"(import os, sys, time
stop, ready, done, limit, folder, away, target = sys.argv[1:8]
end = time.time() + float(limit)
swaps = 0
open(ready, 'w').close()
while not os.path.exists(stop) and time.time() < end:
    try:
        os.rename(folder, away)
    except OSError:
        time.sleep(0.0005)
        continue
    try:
        os.symlink(target, folder)
        swaps += 1
        time.sleep(0.002)
    finally:
        if os.path.islink(folder):
            os.unlink(folder)
        if os.path.lexists(away) and not os.path.lexists(folder):
            os.rename(away, folder)
    time.sleep(0.0003)
with open(done + '.part', 'w') as report:
    report.write(str(swaps))
os.rename(done + '.part', done)
)";

}  // namespace

namespace {

// The planter: argv stop mark, ready mark, done mark, seconds at most, folder, name, target, "own" or "missing".
constexpr char kLinkPlanterScript[] = R"(import ctypes, os, select, struct, sys, time
stop, ready, done, limit, folder, name, target, mode = sys.argv[1:9]
path = os.path.join(folder, name)
mine = set()
if mode == 'own':
    with open(path, 'wb') as f:
        f.write(b'attacker')
    mine.add(os.lstat(path).st_ino)
libc = ctypes.CDLL(None, use_errno=True)
events = 0x20 | 0x08 | 0x10 | 0x40 | 0x200  # open, closed after writing or not, moved away, deleted
watch = libc.inotify_init1(os.O_NONBLOCK)
libc.inotify_add_watch(watch, folder.encode(), events)
open(ready, 'w').close()
def replaceable():
    try:
        return os.lstat(path).st_ino in mine
    except FileNotFoundError:
        return True
planted = 0
end = time.time() + float(limit)
while not planted and not os.path.exists(stop) and time.time() < end:
    if not select.select([watch], [], [], 0.005)[0]:
        continue
    data, at, touched = os.read(watch, 65536), 0, False
    while at < len(data):
        length = struct.unpack_from('iIII', data, at)[3]
        touched |= data[at + 16:at + 16 + length].rstrip(b'\0').decode(errors='replace') == name
        at += 16 + length
    if touched and replaceable():
        os.symlink(target, path + '.planting')
        os.rename(path + '.planting', path)
        planted = 1
with open(done + '.part', 'w') as report:
    report.write(str(planted))
os.rename(done + '.part', done)
)";

// The swapper on arrival: argv stop mark, ready mark, done mark, seconds at most, folder, name, target.
constexpr char kArrivalSwapperScript[] = R"(import ctypes, os, select, struct, sys, time
stop, ready, done, limit, folder, name, target = sys.argv[1:8]
away = folder + '.away'
libc = ctypes.CDLL(None, use_errno=True)
events = 0x80  # moved there
watch = libc.inotify_init1(os.O_NONBLOCK)
libc.inotify_add_watch(watch, folder.encode(), events)
open(ready, 'w').close()
swapped = 0
end = time.time() + float(limit)
while not swapped and not os.path.exists(stop) and time.time() < end:
    if not select.select([watch], [], [], 0.005)[0]:
        continue
    data, at, arrived = os.read(watch, 65536), 0, False
    while at < len(data):
        length = struct.unpack_from('iIII', data, at)[3]
        arrived |= data[at + 16:at + 16 + length].rstrip(b'\0').decode(errors='replace') == name
        at += 16 + length
    if arrived:
        os.rename(folder, away)
        os.symlink(target, folder)
        swapped = 1
while swapped and not os.path.exists(stop) and time.time() < end:
    time.sleep(0.005)
if swapped:
    os.unlink(folder)
    os.rename(away, folder)
with open(done + '.part', 'w') as report:
    report.write(str(swapped))
os.rename(done + '.part', done)
)";

}  // namespace

// Every second process ends within this, even one whose test never stops it.
constexpr int kSecondProcessSeconds = 60;

SecondProcess::SecondProcess(const std::wstring& work, const std::wstring& stem, const char* script,
                             const std::wstring& arguments)
    : stem_(work + L"\\" + stem) {
    if (!WriteBytes(stem_ + L".py", script)) return;
    for (const wchar_t* mark : {L".stop", L".ready", L".done"}) DeleteFileW((stem_ + mark).c_str());
    std::wstring line = L"Z:\\usr\\bin\\python3 " + Quoted(UnixPath(stem_ + L".py"));
    for (const wchar_t* mark : {L".stop", L".ready", L".done"}) line += L" " + Quoted(UnixPath(stem_ + mark));
    line += L" " + std::to_wstring(kSecondProcessSeconds) + L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    started_ = Eventually([&] { return FileExists(stem_ + L".ready"); });
}

long SecondProcess::Stop() {
    if (!started_ || stopped_) return -1;
    stopped_ = true;
    WriteBytes(stem_ + L".stop", "stop");
    if (!Eventually([&] { return FileExists(stem_ + L".done"); })) return -1;
    return std::stol(ReadBytes(stem_ + L".done"));
}

SecondProcess::~SecondProcess() { Stop(); }

LinkSwapper::LinkSwapper(const std::wstring& folder, const std::wstring& target, const std::wstring& work)
    : SecondProcess(work, L"swapper", kSwapperScript,
                    Quoted(UnixPath(folder)) + L" " + Quoted(UnixPath(folder) + ".away") + L" " +
                        Quoted(UnixPath(target))) {}

FolderSwapperOnArrival::FolderSwapperOnArrival(const std::wstring& folder, const std::wstring& name,
                                               const std::wstring& target, const std::wstring& work)
    : SecondProcess(work, L"arrivalswapper", kArrivalSwapperScript,
                    Quoted(UnixPath(folder)) + L" " + Quoted(kelh::Utf8(name)) + L" " + Quoted(UnixPath(target))) {}

LinkPlanter::LinkPlanter(const std::wstring& folder, const std::wstring& name, const std::wstring& target, bool own,
                         const std::wstring& work)
    : SecondProcess(work, L"linkplanter", kLinkPlanterScript,
                    Quoted(UnixPath(folder)) + L" " + Quoted(kelh::Utf8(name)) + L" " + Quoted(UnixPath(target)) +
                        (own ? L" own" : L" missing")) {}


std::wstring SharedDesktop() {
    wchar_t folder[MAX_PATH] = L"";
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_DESKTOPDIRECTORY, TRUE);
    return folder;
}

std::wstring OwnShortcutName(const wchar_t* tag) {
    static LONG counter = 0;
    wchar_t text[128];
    wsprintfW(text, L"keltest-%lu-%lu-%ld %s.lnk", GetCurrentProcessId(), GetTickCount(),
              InterlockedIncrement(&counter), tag);
    return text;
}

std::wstring AnotherVolume() {
    if (!OnWine()) return {};
    const std::wstring shared = L"Z:\\dev\\shm";
    const DWORD attributes = GetFileAttributesW(shared.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? shared : std::wstring();
}



}  // namespace kelt

namespace kelt {

namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// argv: folder, bytes in hex, "plant", "remove" or "count"; count writes its answer to folder/planted.count.
constexpr char kPlanterScript[] = R"(import os, sys
folder, data, what = sys.argv[1], bytes.fromhex(sys.argv[2].strip('-')), sys.argv[3]
names = ['kel%X.tmp' % n for n in range(1, 0x10000)]
if what == 'plant':
    for name in names:
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
elif what == 'remove':
    for name in names:
        try:
            os.unlink(os.path.join(folder, name))
        except OSError:
            pass
count = 0
for name in names:
    try:
        with open(os.path.join(folder, name), 'rb') as f:
            count += f.read() == data
    except OSError:
        pass
with open(os.path.join(folder, 'planted.count.part'), 'w') as f:
    f.write(str(count))
os.rename(os.path.join(folder, 'planted.count.part'), os.path.join(folder, 'planted.count'))
)";

long RunPlanter(const std::wstring& folder, const std::string& bytes, const char* what) {
    const std::wstring script = folder + L"\\planter.py", count = folder + L"\\planted.count";
    DeleteFileW(count.c_str());
    if (!WriteBytes(script, kPlanterScript)) return -1;
    RunUnix(L"Z:\\usr\\bin\\python3 " + Quoted(UnixPath(script)) + L" " + Quoted(UnixPath(folder)) + L" " +
            kelh::Wide(Hex(bytes) + "-") + L" " + kelh::Wide(what));
    bool done = false;
    for (int k = 0; k < 600 && !done; ++k) {
        done = FileExists(count);
        if (!done) Sleep(100);
    }
    long n = done ? std::stol(ReadBytes(count)) : -1;
    DeleteFileW(count.c_str());
    DeleteFileW(script.c_str());
    return n;
}

}  // namespace

bool PlantEveryTemporaryName(const std::wstring& folder, const std::string& bytes) {
    return RunPlanter(folder, bytes, "plant") == 0xFFFF;
}

bool RemovePlanted(const std::wstring& folder) { return RunPlanter(folder, "", "remove") == 0; }

size_t CountPlanted(const std::wstring& folder, const std::string& bytes) {
    long n = RunPlanter(folder, bytes, "count");
    return n < 0 ? 0 : static_cast<size_t>(n);
}

}  // namespace kelt

namespace kelt {

namespace {

// Runs a shell command line that leaves its answer in out; returns it.
std::string ShellAnswer(const std::string& command, const std::wstring& out) {
    DeleteFileW(out.c_str());
    RunUnix(L"Z:\\bin\\sh -c " + Quoted(command + " > '" + UnixPath(out) + ".part' && mv '" + UnixPath(out) +
                                       ".part' '" + UnixPath(out) + "'"));
    if (!Eventually([&] { return FileExists(out); })) return {};
    std::string answer = ReadBytes(out);
    DeleteFileW(out.c_str());
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    return answer;
}

std::wstring AnswerFile() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"kelt-answer-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

}  // namespace

std::string UnixMode(const std::wstring& path) {
    std::string unix = UnixPath(path);
    if (unix.empty()) return {};
    return ShellAnswer("stat -L -c %a '" + unix + "'", AnswerFile());
}

bool SetUnixMode(const std::wstring& path, const std::string& octal) {
    std::string unix = UnixPath(path);
    if (unix.empty()) return false;
    return ShellAnswer("chmod " + octal + " '" + unix + "' && echo done", AnswerFile()) == "done";
}

}  // namespace kelt
