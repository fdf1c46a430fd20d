// KelUtil.dll's version resource, read back with Windows' own functions,
// against the version and names that CMakeLists.txt sets (version.h).
#include "support/wine_test.h"
#include "version.h"

using namespace kelt;

namespace {

const std::vector<std::wstring> kNames = {L"CompanyName",    L"FileDescription",  L"FileVersion", L"InternalName",
                                          L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"};

TEST(VersionResource, EveryFieldIsTheProjectsVersionAndNames) {
    kelh::VersionInfo info = kelh::ReadVersionInfo(BinPath(L"KelUtil.dll"), kNames);
    ASSERT_EQ(info.error, 0u);
    EXPECT_EQ(info.fixed.dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    const DWORD high = MAKELONG(KEL_VERSION_MINOR, KEL_VERSION_MAJOR);
    const DWORD low = MAKELONG(KEL_VERSION_TWEAK, KEL_VERSION_PATCH);
    EXPECT_EQ(info.fixed.dwFileVersionMS, high);
    EXPECT_EQ(info.fixed.dwFileVersionLS, low);
    EXPECT_EQ(info.fixed.dwProductVersionMS, high);
    EXPECT_EQ(info.fixed.dwProductVersionLS, low);
    EXPECT_EQ(info.fixed.dwFileFlags & info.fixed.dwFileFlagsMask, 0u);  // a release: no debug, patched, ... flag
    EXPECT_EQ(info.fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(info.fixed.dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(info.translation, L"040904b0");  // US English, Unicode
    const struct {
        const wchar_t* name;
        std::wstring text;
    } fields[] = {{L"CompanyName", L"" KEL_COMPANY_NAME},
                  {L"FileDescription", L"" KEL_FILE_DESCRIPTION},
                  {L"FileVersion", L"" KEL_VERSION_TEXT},
                  {L"InternalName", L"KelUtil"},
                  {L"LegalCopyright", L"" KEL_LEGAL_COPYRIGHT},
                  {L"OriginalFilename", L"KelUtil.dll"},
                  {L"ProductName", L"" KEL_PRODUCT_NAME},
                  {L"ProductVersion", L"" KEL_VERSION_TEXT}};
    for (const auto& f : fields) EXPECT_EQ(info.Text(f.name), f.text) << kelh::Utf8(f.name);
    EXPECT_EQ(kelh::VersionText(high, low), L"" KEL_VERSION_TEXT);
}

TEST(VersionResource, AFileWithoutOneIsReportedMissing) {
    // The download module's stand-in is built without any resource: Wine 8
    // says ERROR_RESOURCE_DATA_NOT_FOUND; a file whose resources lack only
    // the version says ERROR_RESOURCE_TYPE_NOT_FOUND.
    kelh::VersionInfo info = kelh::ReadVersionInfo(BinPath(L"ulvDldS.dll"), kNames);
    EXPECT_TRUE(info.error == ERROR_RESOURCE_DATA_NOT_FOUND || info.error == ERROR_RESOURCE_TYPE_NOT_FOUND)
        << info.error;
    EXPECT_TRUE(info.strings.empty());
}

TEST(VersionResource, TheRunnerPrintsTheDllsVersionAndFailsWithoutOne) {
    ProgramResult run = RunProgram(BinPath(L"kelrun.exe"), L"--version");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output, "KelUtil.dll " KEL_VERSION_TEXT "\n");

    // A KelUtil.dll without the resource beside a copy of the runner.
    TempFolder folder;
    ASSERT_TRUE(CopyFileW(BinPath(L"kelrun.exe").c_str(), (folder / L"kelrun.exe").c_str(), TRUE));
    ASSERT_TRUE(CopyFileW(BinPath(L"ulvDldS.dll").c_str(), (folder / L"KelUtil.dll").c_str(), TRUE));
    run = RunProgram(folder / L"kelrun.exe", L"--version");
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.output.find("KelUtil.dll has no version resource (error "), std::string::npos) << run.output;
}

}  // namespace
