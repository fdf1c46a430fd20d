#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "validation/disk_space.h"

using namespace kel;

namespace {

// Disks of given free space, and the log lines of the check.
class Disks final : public FreeSpaceQuery, public LogSink {
public:
    explicit Disks(std::map<std::u16string, uint64_t> freeSpace) : free(std::move(freeSpace)) {}

    bool FreeBytes(const char16_t* root, uint64_t* freeBytes, uint32_t* error) override {
        asked.push_back(root);
        auto it = free.find(root);
        if (it == free.end()) {
            *error = 3;
            return false;
        }
        *freeBytes = it->second;
        return true;
    }
    void Log(const char16_t* text) override { logs.push_back(text); }

    std::map<std::u16string, uint64_t> free;  // a root missing here fails with 3
    std::vector<std::u16string> asked, logs;
};

const char16_t* const kUnits[] = {u"GB", u"MB", u"KB", u"B"};

struct Outcome {
    std::u16string verdict;
    std::vector<std::u16string> logs, asked;
};

Outcome Check(std::vector<std::u16string> folders, std::map<std::u16string, uint64_t> freeSpace) {
    folders.resize(kSpaceRows);
    const char16_t* list[kSpaceRows];
    for (size_t k = 0; k < kSpaceRows; ++k) list[k] = folders[k].c_str();
    Disks disks(std::move(freeSpace));
    char16_t verdict[kSpaceVerdictChars];
    CheckDiskSpace(list, kUnits, disks, disks, verdict, kSpaceVerdictChars);
    return Outcome{verdict, disks.logs, disks.asked};
}

std::vector<std::u16string> AllOn(const std::u16string& drive) {
    std::vector<std::u16string> f;
    for (size_t k = 0; k < kSpaceRows; ++k) f.push_back(drive + u"\\Folder" + std::u16string(1, u'0' + k));
    return f;
}

constexpr uint64_t kAllNine = 923 * kMiB;

TEST(CheckDiskSpace, OneDriveHoldingEverything) {
    Outcome enough = Check(AllOn(u"C:"), {{u"C:\\", kAllNine}});
    EXPECT_EQ(enough.verdict, u"");
    EXPECT_TRUE(enough.logs.empty());
    EXPECT_EQ(enough.asked, std::vector<std::u16string>{u"C:\\"});

    Outcome short_ = Check(AllOn(u"C:"), {{u"C:\\", kAllNine - 1}});
    EXPECT_EQ(short_.verdict, u"[STR_NO_DISK_SPACE]\n\n[STR_REQUIRED_SPACE|C:|923.00|MB|923.00|MB]");
    ASSERT_EQ(short_.logs.size(), 1u);
    EXPECT_EQ(short_.logs[0], u"Not enough space on disk C:\\ (967835647, 967835648 needed)");
}

TEST(CheckDiskSpace, TwoDrivesInTableOrderOnlyTheShortOneLogged) {
    std::vector<std::u16string> f = AllOn(u"C:");
    f[3] = u"d:\\mirror";   // 200 MiB
    f[6] = u"D:\\packages"; // 150 MiB
    Outcome out = Check(f, {{u"C:\\", 10ull << 30}, {u"d:\\", 300 * kMiB}});
    EXPECT_EQ(out.verdict,
              u"[STR_NO_DISK_SPACE]\n\n[STR_REQUIRED_SPACE|C:|573.00|MB|10.00|GB]"
              u"\n\n[STR_REQUIRED_SPACE|d:|350.00|MB|300.00|MB]");
    ASSERT_EQ(out.logs.size(), 1u);
    EXPECT_EQ(out.logs[0], u"Not enough space on disk d:\\ (314572800, 367001600 needed)");
    EXPECT_EQ(out.asked, (std::vector<std::u16string>{u"C:\\", u"d:\\"}));
}

TEST(CheckDiskSpace, AFailedQueryIsNotShortAndShowsNothingFree) {
    std::vector<std::u16string> f = AllOn(u"C:");
    f[8] = u"Q:\\KelInst";
    Outcome fine = Check(f, {{u"C:\\", kAllNine}});
    EXPECT_EQ(fine.verdict, u"");
    ASSERT_EQ(fine.logs.size(), 1u);
    EXPECT_EQ(fine.logs[0], u"GetDiskFreeSpaceEx Q:\\ error 3");

    Outcome out = Check(f, {{u"C:\\", 1}});
    EXPECT_EQ(out.verdict,
              u"[STR_NO_DISK_SPACE]\n\n[STR_REQUIRED_SPACE|C:|918.00|MB|1.00|B]"
              u"\n\n[STR_REQUIRED_SPACE|Q:|5.00|MB|0.00|B]");
}

TEST(CheckDiskSpace, UncSharesAndEmptyRootsGroupTogether) {
    std::vector<std::u16string> f(kSpaceRows);
    f[0] = u"\\\\srv\\share\\app";
    f[1] = u"\\\\SRV\\SHARE\\data";
    f[2] = u"\\\\srv\\share";  // no backslash behind the share: empty root
    f[3] = u"";
    Outcome out = Check(f, {{u"\\\\srv\\share\\", 1}});
    EXPECT_EQ(out.verdict,
              u"[STR_NO_DISK_SPACE]\n\n[STR_REQUIRED_SPACE|\\\\srv\\share|27.00|MB|1.00|B]"
              u"\n\n[STR_REQUIRED_SPACE||896.00|MB|0.00|B]");
    EXPECT_EQ(out.asked, (std::vector<std::u16string>{u"\\\\srv\\share\\", u""}));
}

TEST(CheckDiskSpace, EntriesAreCutAt99Characters) {
    std::vector<std::u16string> f = AllOn(u"C:");
    f[0] = u"\\\\" + std::u16string(120, u's') + u"\\share\\x";
    Outcome out = Check(f, {{u"C:\\", 0}});
    std::u16string first = u"\n\n[STR_REQUIRED_SPACE|\\\\" + std::u16string(120, u's');
    EXPECT_EQ(out.verdict.substr(0, 19 + 99), u"[STR_NO_DISK_SPACE]" + first.substr(0, 99));
    EXPECT_EQ(out.verdict.substr(19 + 99), u"\n\n[STR_REQUIRED_SPACE|C:|898.00|MB|0.00|B]");
}

TEST(PathRoot, DrivesSharesAndShortTexts) {
    const std::u16string cases[][2] = {
        {u"C:\\Program Files\\x", u"C:\\"}, {u"C:", u"C:"}, {u"C", u"C"}, {u"", u""},
        {u"\\\\srv\\share\\x\\y", u"\\\\srv\\share\\"}, {u"\\\\srv\\share\\", u"\\\\srv\\share\\"},
        {u"\\\\srv\\share", u""}, {u"\\\\srv", u""}, {u"relative\\x", u"rel"},
    };
    for (const auto& c : cases) {
        char16_t root[kPathChars];
        PathRoot(c[0].c_str(), root, kPathChars);
        EXPECT_EQ(std::u16string(root), c[1]);
    }
    std::u16string long_ = u"\\\\" + std::u16string(300, u's') + u"\\share\\x";
    char16_t root[kPathChars];
    PathRoot(long_.c_str(), root, kPathChars);
    EXPECT_EQ(std::u16string(root), long_.substr(0, 259));
}

TEST(FolderOfFile, KeepsTheSeparatorOfTheFolder) {
    const std::u16string cases[][2] = {
        {u"C:\\Temp\\mirror.exe", u"C:\\Temp\\"}, {u"C:\\mirror.exe", u"C:\\"},
        {u"\\\\srv\\share\\m.exe", u"\\\\srv\\share\\"}, {u"mirror.exe", u"mirror.exe"}, {u"", u""},
    };
    for (const auto& c : cases) {
        std::u16string text = c[0];
        FolderOfFile(text.data());
        EXPECT_EQ(std::u16string(text.c_str()), c[1]);
    }
}

TEST(UnitOf, ThresholdsOfTheFourUnits) {
    struct Case {
        uint64_t bytes;
        size_t unit;
        uint64_t divisor;
    } cases[] = {
        {0, 3, 1}, {1023, 3, 1}, {1024, 2, 1024}, {kMiB - 1, 2, 1024}, {kMiB, 1, kMiB},
        {(1ull << 30) - 1, 1, kMiB}, {1ull << 30, 0, 1ull << 30}, {~0ull, 0, 1ull << 30},
    };
    for (const Case& c : cases) {
        uint64_t divisor = 0;
        EXPECT_EQ(UnitOf(c.bytes, &divisor), c.unit) << c.bytes;
        EXPECT_EQ(divisor, c.divisor);
    }
}

}  // namespace
