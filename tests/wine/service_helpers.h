// Helpers of the service tests: a service name of the test's own that is
// removed at the end, scenario files for the fixtures, and reading a
// service back from the service manager.
#pragma once

#include <string>

#include "support/wine_test.h"

namespace kelt {

inline std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// Writes a scenario file (UTF-8 lines) and gives its path.
inline std::wstring WriteScenario(const TempFolder& folder, const std::wstring& name, const std::string& lines) {
    std::wstring path = folder / name;
    WriteBytes(path, lines);
    return path;
}

// What a fixture noted in "<scenario>.record".
inline std::string RecordOf(const std::wstring& scenario) { return ReadBytes(scenario + L".record"); }

// The command line of the service fixture with its scenario.
inline std::wstring ServiceCommand(const std::wstring& scenario) {
    return Quoted(BinPath(L"kel_service.exe")) + L" " + Quoted(scenario);
}

// A service name of this test; whatever carries it is stopped and deleted
// when the test ends, and once before it begins.
class TestService {
public:
    explicit TestService(const std::wstring& stem)
        : name_(L"KelTest" + stem + std::to_wstring(GetCurrentProcessId())) {
        Remove();
    }
    ~TestService() { Remove(); }
    const std::wstring& Name() const { return name_; }
    std::u16string U() const { return std::u16string(name_.begin(), name_.end()); }

    // The state, or 0 when the service cannot be queried.
    DWORD State() const {
        SERVICE_STATUS s = {};
        return Query([&](SC_HANDLE h) { return QueryServiceStatus(h, &s) != FALSE; }) ? s.dwCurrentState : 0;
    }
    bool Exists() const {
        SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE h = m ? OpenServiceW(m, name_.c_str(), SERVICE_QUERY_STATUS) : nullptr;
        bool exists = h != nullptr;
        if (h) CloseServiceHandle(h);
        if (m) CloseServiceHandle(m);
        return exists;
    }
    DWORD StartType() const { return Config().dwStartType; }
    // Fields of the configuration as read back.
    struct Readback {
        DWORD dwServiceType = 0, dwStartType = 0, dwErrorControl = 0;
        std::wstring binaryPath, account, displayName;
    };
    Readback Config() const {
        Readback r;
        Query([&](SC_HANDLE h) {
            DWORD needed = 0;
            QueryServiceConfigW(h, nullptr, 0, &needed);
            std::string buffer(needed ? needed : 1, '\0');
            auto* c = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(&buffer[0]);
            if (!QueryServiceConfigW(h, c, needed, &needed)) return false;
            r.dwServiceType = c->dwServiceType;
            r.dwStartType = c->dwStartType;
            r.dwErrorControl = c->dwErrorControl;
            r.binaryPath = c->lpBinaryPathName ? c->lpBinaryPathName : L"";
            r.account = c->lpServiceStartName ? c->lpServiceStartName : L"";
            r.displayName = c->lpDisplayName ? c->lpDisplayName : L"";
            return true;
        });
        return r;
    }
    // Starts it and waits (at most 10 s) until it runs.
    bool StartAndWait() const {
        return Query([&](SC_HANDLE h) {
            StartServiceW(h, 0, nullptr);
            return WaitFor(h, SERVICE_RUNNING);
        });
    }

    void Remove() const {
        SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (!m) return;
        SC_HANDLE h = OpenServiceW(m, name_.c_str(), DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS);
        if (h) {
            SERVICE_STATUS s = {};
            ControlService(h, SERVICE_CONTROL_STOP, &s);
            WaitFor(h, SERVICE_STOPPED);
            DeleteService(h);
            CloseServiceHandle(h);
        }
        CloseServiceHandle(m);
    }

private:
    template <typename F>
    bool Query(F fn) const {
        SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (!m) return false;
        SC_HANDLE h = OpenServiceW(m, name_.c_str(), SERVICE_ALL_ACCESS);
        bool ok = h && fn(h);
        if (h) CloseServiceHandle(h);
        CloseServiceHandle(m);
        return ok;
    }
    static bool WaitFor(SC_HANDLE h, DWORD state) {
        for (int k = 0; k < 100; ++k) {
            SERVICE_STATUS s = {};
            if (!QueryServiceStatus(h, &s)) return false;
            if (s.dwCurrentState == state) return true;
            Sleep(100);
        }
        return false;
    }

    std::wstring name_;
};

// The process id the service fixture noted ("pid=N"), the last one.
inline DWORD RecordedProcessId(const std::wstring& scenario) {
    std::string record = RecordOf(scenario);
    size_t at = record.rfind("pid=");
    return at == std::string::npos ? 0 : static_cast<DWORD>(strtoul(record.c_str() + at + 4, nullptr, 10));
}

// True while a process of that id still runs.
inline bool ProcessAlive(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}

}  // namespace kelt
