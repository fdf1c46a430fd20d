#include "harness.h"

#include <wtypes.h>

#include <cstring>

namespace kelh {

namespace {

Session* g_current = nullptr;
decltype(&MsiSetPropertyW) g_realSetProperty = nullptr;

INT CALLBACK UiHandler(LPVOID context, UINT type, MSIHANDLE record) {
    return static_cast<Session*>(context)->OnMessage(type, record);
}

UINT WINAPI RecordingSetProperty(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
    if (g_current && name) g_current->OnSetProperty(name, value ? value : L"");
    return g_realSetProperty(install, name, value);
}

std::wstring RecordString(MSIHANDLE record, UINT field) {
    DWORD count = 0;
    wchar_t empty[1] = {0};
    UINT r = MsiRecordGetStringW(record, field, empty, &count);
    if (r != ERROR_MORE_DATA && r != ERROR_SUCCESS) return L"";
    std::wstring text(count + 1, L'\0');
    count += 1;
    if (MsiRecordGetStringW(record, field, &text[0], &count) != ERROR_SUCCESS) return L"";
    text.resize(count);
    return text;
}

// As the installer formats it for its user interface and its log: with the
// session's properties.
std::wstring FormatRecord(MSIHANDLE install, MSIHANDLE record) {
    DWORD count = 0;
    wchar_t empty[1] = {0};
    UINT r = MsiFormatRecordW(install, record, empty, &count);
    if (r != ERROR_MORE_DATA && r != ERROR_SUCCESS) return L"";
    std::wstring text(count + 1, L'\0');
    count += 1;
    if (MsiFormatRecordW(install, record, &text[0], &count) != ERROR_SUCCESS) return L"";
    text.resize(count);
    return text;
}

std::wstring KindOf(UINT type) {
    UINT kind = type & 0xFF000000u;
    if (kind == INSTALLMESSAGE_INFO) return L"log";
    if (kind == INSTALLMESSAGE_USER) return (type & MB_TYPEMASK) == MB_YESNO ? L"question" : L"notice";
    if (kind == INSTALLMESSAGE_ERROR) return L"error";
    if (kind == INSTALLMESSAGE_ACTIONSTART) return L"actionstart";
    if (kind == INSTALLMESSAGE_ACTIONDATA) return L"actiondata";
    if (kind == INSTALLMESSAGE_WARNING) return L"warning";
    return L"other";
}

}  // namespace

void* ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    auto base = reinterpret_cast<BYTE*>(module);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    for (auto imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + imp->Name), dll) != 0) continue;
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return previous;
        }
    }
    return nullptr;
}

namespace {

// Routes KelUtil.dll's import of MsiSetPropertyW through the recorder.
void HookSetProperty(HMODULE module) {
    g_realSetProperty = reinterpret_cast<decltype(&MsiSetPropertyW)>(
        ReplaceImport(module, "msi.dll", "MsiSetPropertyW", reinterpret_cast<void*>(&RecordingSetProperty)));
}

UINT Run(MSIHANDLE db, const std::wstring& sql) {
    MSIHANDLE view = 0;
    UINT r = MsiDatabaseOpenViewW(db, sql.c_str(), &view);
    if (r != ERROR_SUCCESS) return r;
    r = MsiViewExecute(view, 0);
    MsiViewClose(view);
    MsiCloseHandle(view);
    return r;
}

UINT CreatePackage(const std::wstring& path, const PackageOptions& options) {
    MSIHANDLE db = 0;
    UINT r = MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_CREATE, &db);
    if (r != ERROR_SUCCESS) return r;
    static const wchar_t* const kSkeleton[] = {
        L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(0) NOT NULL LOCALIZABLE PRIMARY KEY `Property`)",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductCode', '{5C0D2A6E-4F0B-4E55-9B0C-7F1E2D3C4B5A}')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductName', 'KelUtil test')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductVersion', '1.0.0')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductLanguage', '1033')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('Manufacturer', 'KelUtil')",
        L"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), `DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)",
        L"INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('TARGETDIR', '', 'SourceDir')",
        L"CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64) LOCALIZABLE, `Description` CHAR(255) LOCALIZABLE, `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)",
        L"CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), `Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), `KeyPath` CHAR(72) PRIMARY KEY `Component`)",
        L"CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Feature_`, `Component_`)",
        L"CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL LOCALIZABLE, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` CHAR(20), `Attributes` SHORT, `Sequence` SHORT NOT NULL PRIMARY KEY `File`)",
        L"CREATE TABLE `Media` (`DiskId` SHORT NOT NULL, `LastSequence` SHORT NOT NULL, `DiskPrompt` CHAR(64) LOCALIZABLE, `Cabinet` CHAR(255), `VolumeLabel` CHAR(32), `Source` CHAR(72) PRIMARY KEY `DiskId`)",
    };
    for (const wchar_t* sql : kSkeleton) {
        if ((r = Run(db, sql)) != ERROR_SUCCESS) break;
    }
    for (size_t k = 0; r == ERROR_SUCCESS && k < options.sql.size(); ++k) r = Run(db, options.sql[k]);
    if (r == ERROR_SUCCESS) {
        MSIHANDLE summary = 0;
        r = MsiGetSummaryInformationW(db, nullptr, 10, &summary);
        if (r == ERROR_SUCCESS) {
            MsiSummaryInfoSetPropertyW(summary, 7, VT_LPSTR, 0, nullptr, L"Intel;1033");
            MsiSummaryInfoSetPropertyW(summary, 9, VT_LPSTR, 0, nullptr, L"{6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}");
            MsiSummaryInfoSetPropertyW(summary, 14, VT_I4, 200, nullptr, nullptr);
            MsiSummaryInfoSetPropertyW(summary, 15, VT_I4, 2, nullptr, nullptr);
            MsiSummaryInfoPersist(summary);
            MsiCloseHandle(summary);
        }
    }
    if (r == ERROR_SUCCESS) r = MsiDatabaseCommit(db);
    MsiCloseHandle(db);
    return r;
}

}  // namespace

Session::Session(const PackageOptions& options) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t name[64];
    static LONG counter = 0;
    wsprintfW(name, L"kelsession-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    folder_ = std::wstring(temp) + name;
    CreateDirectoryW(folder_.c_str(), nullptr);
    packagePath_ = folder_ + L"\\test.msi";

    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    openError_ = CreatePackage(packagePath_, options);
    if (openError_ == ERROR_SUCCESS) openError_ = MsiOpenPackageW(packagePath_.c_str(), &package_);
    if (openError_ != ERROR_SUCCESS) return;
    if (options.costed) {
        for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"}) {
            UINT r = MsiDoActionW(package_, action);
            if (r != ERROR_SUCCESS && openError_ == ERROR_SUCCESS) openError_ = r;
        }
    }
    const DWORD all = INSTALLLOGMODE_FATALEXIT | INSTALLLOGMODE_ERROR | INSTALLLOGMODE_WARNING |
                      INSTALLLOGMODE_USER | INSTALLLOGMODE_INFO | INSTALLLOGMODE_ACTIONSTART |
                      INSTALLLOGMODE_ACTIONDATA | INSTALLLOGMODE_PROGRESS | INSTALLLOGMODE_COMMONDATA;
    MsiSetExternalUIRecord(UiHandler, all, this, &previousHandler_);
}

Session::~Session() {
    Close();
    DeleteFileW(packagePath_.c_str());
    RemoveDirectoryW(folder_.c_str());
}

void Session::Close() {
    if (package_) {
        MsiCloseHandle(package_);
        package_ = 0;
        MsiSetExternalUIRecord(previousHandler_, 0, nullptr, nullptr);
    }
    if (g_current == this) g_current = nullptr;
}

void Session::Set(const std::wstring& name, const std::wstring& value) {
    MsiSetPropertyW(package_, name.c_str(), value.c_str());
}

std::wstring Session::Get(const std::wstring& name) const {
    DWORD count = 0;
    wchar_t empty[1] = {0};
    UINT r = MsiGetPropertyW(package_, name.c_str(), empty, &count);
    if (r != ERROR_MORE_DATA && r != ERROR_SUCCESS) return L"";
    std::wstring value(count + 1, L'\0');
    count += 1;
    if (MsiGetPropertyW(package_, name.c_str(), &value[0], &count) != ERROR_SUCCESS) return L"";
    value.resize(count);
    return value;
}

void Session::Answers(std::vector<int> answers) {
    answers_ = std::move(answers);
    nextAnswer_ = 0;
}

UINT Session::Call(const char* action, bool* found) {
    if (found) *found = false;
    HMODULE module = KelUtilModule();
    if (!module) return GetLastError();
    using Action = UINT(__stdcall*)(MSIHANDLE);
    auto fn = reinterpret_cast<Action>(reinterpret_cast<void*>(GetProcAddress(module, action)));
    if (!fn) return ERROR_PROC_NOT_FOUND;
    if (found) *found = true;
    propertiesSet_.clear();
    g_current = this;
    capturing_ = true;
    UINT result = fn(package_);
    capturing_ = false;
    g_current = nullptr;
    return result;
}

int Session::OnMessage(UINT type, MSIHANDLE record) {
    if (!capturing_) return 0;
    Message m;
    m.type = type;
    m.kind = KindOf(type);
    m.text = FormatRecord(package_, record);
    UINT count = MsiRecordGetFieldCount(record);
    for (UINT f = 0; f <= count && count != 0xFFFFFFFFu; ++f) m.fields.push_back(RecordString(record, f));
    bool waits = m.kind == L"question" || m.kind == L"actiondata";
    if (waits && nextAnswer_ < answers_.size()) {
        m.answer = answers_[nextAnswer_++];
    } else {
        m.answer = m.kind == L"question" ? kAnswerNo : kAnswerOk;
    }
    messages_.push_back(m);
    return m.answer;
}

void Session::OnSetProperty(const std::wstring& name, const std::wstring& value) {
    propertiesSet_.emplace_back(name, value);
}

std::vector<std::wstring> Session::Logs() const {
    std::vector<std::wstring> lines;
    for (const Message& m : messages_) {
        if (m.kind != L"log") continue;
        lines.push_back(m.text.compare(0, 5, L"KEL: ") == 0 ? m.text.substr(5) : m.text);
    }
    return lines;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L".\\" : folder.substr(0, slash + 1);
}

HMODULE KelUtilModule() {
    static HMODULE module = nullptr;
    if (!module) {
        module = LoadLibraryW((ProgramFolder() + L"KelUtil.dll").c_str());
        if (module) HookSetProperty(module);
    }
    return module;
}

std::vector<std::string> ExportedActions() {
    std::vector<std::string> names;
    HMODULE module = KelUtilModule();
    if (!module) return names;
    auto base = reinterpret_cast<BYTE*>(module);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0) return names;
    auto exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto nameRvas = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
    for (DWORD k = 0; k < exports->NumberOfNames; ++k) names.emplace_back(reinterpret_cast<char*>(base + nameRvas[k]));
    return names;
}

std::wstring VersionInfo::Text(const std::wstring& name) const {
    for (const auto& s : strings) {
        if (s.first == name) return s.second;
    }
    return L"";
}

VersionInfo ReadVersionInfo(const std::wstring& path, const std::vector<std::wstring>& names) {
    VersionInfo info;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        info.error = GetLastError();
        return info;
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        info.error = GetLastError();
        return info;
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        info.error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return info;
    }
    info.fixed = *static_cast<VS_FIXEDFILEINFO*>(value);
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        auto pair = static_cast<const WORD*>(value);
        wchar_t text[16];
        wsprintfW(text, L"%04x%04x", pair[0], pair[1]);
        info.translation = text;
    }
    for (const std::wstring& name : names) {
        std::wstring query = L"\\StringFileInfo\\" + info.translation + L"\\" + name;
        if (VerQueryValueW(block.data(), query.c_str(), &value, &length) && length > 0) {
            info.strings.emplace_back(name, std::wstring(static_cast<const wchar_t*>(value)));
        }
    }
    return info;
}

std::wstring VersionText(DWORD high, DWORD low) {
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
           L"." + std::to_wstring(LOWORD(low));
}

std::wstring FromUnixPath(const std::wstring& path) {
    std::wstring out = L"Z:";
    for (wchar_t c : path) out += c == L'/' ? L'\\' : c;
    return out;
}

namespace {

// Wine's window system keeps its display devices' registry keys open below
// this key, and in a 32-bit prefix opens a new set whenever another process
// has renewed them (each run of a program then seems to leave some behind).
// The product opens no key there.
constexpr wchar_t kDisplayDeviceKeys[] = L"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";

bool IsDisplayDeviceKey(HANDLE handle) {
    using QueryObjectCall = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG kObjectNameInformation = 1, kObjectTypeInformation = 2;
    static const auto query =
        reinterpret_cast<QueryObjectCall>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (!query) return false;
    // The name only of a key: asking a pipe's name can wait for its pending reads.
    struct Text {
        USHORT length, maximum;
        const wchar_t* buffer;
    };
    alignas(8) BYTE block[2048];
    ULONG got = 0;
    if (query(handle, kObjectTypeInformation, block, sizeof block, &got) < 0) return false;
    const Text* type = reinterpret_cast<const Text*>(block);
    if (!type->buffer || std::wstring(type->buffer, type->length / sizeof(wchar_t)) != L"Key") return false;
    if (query(handle, kObjectNameInformation, block, sizeof block, &got) < 0) return false;
    const Text* name = reinterpret_cast<const Text*>(block);
    if (!name->buffer) return false;
    const std::wstring text(name->buffer, name->length / sizeof(wchar_t));
    const std::wstring prefix = kDisplayDeviceKeys;
    return text.size() >= prefix.size() && _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

// Asks for each handle value of this process in turn instead of making the
// system-wide handle query: Wine 8's server dies on that query while another
// process is starting (its handle table still empty), and every program
// attached to the server then hangs or exits 0 half-way. New handles take
// the lowest free slot, so a run of kFreeRun free slots ends the table.
// Wine's display device keys are not counted (IsDisplayDeviceKey).
ULONG KernelHandleCount() {
    constexpr ULONG_PTR kFirstHandle = 4;
    constexpr ULONG_PTR kHandleStep = 4;
    constexpr ULONG kFreeRun = 4096;
    ULONG count = 0;
    ULONG free = 0;
    for (ULONG_PTR value = kFirstHandle; free < kFreeRun; value += kHandleStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            if (!IsDisplayDeviceKey(reinterpret_cast<HANDLE>(value))) ++count;
            free = 0;
        } else {
            ++free;
        }
    }
    return count;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

}  // namespace kelh
