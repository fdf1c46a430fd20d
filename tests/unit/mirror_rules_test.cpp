#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mirror/mirror_rules.h"
#include "test_text.h"
#include "text/text.h"

using namespace kel;

namespace {

using kelunit::Utf8;


TEST(MirrorFileName, TargetNameOrTheAddressBehindItsLastSlash) {
    struct Case {
        std::u16string target, url, name;
    } cases[] = {
        {u"mirror.exe", u"http://dl.example/x/other.exe", u"mirror.exe"},
        {u"", u"http://dl.example/x/kel-mirror.exe", u"kel-mirror.exe"},
        {u"", u"http://dl.example/x/", u""},
        {u"", u"kel-mirror.exe", u"kel-mirror.exe"},
        {u"", u"", u""},
        {u"", u"a\\b/c\\d.exe", u"c\\d.exe"},
    };
    for (const Case& c : cases) {
        char16_t name[kPathChars];
        MirrorFileName(c.target.c_str(), c.url.c_str(), name, kPathChars);
        EXPECT_EQ(std::u16string(name), c.name) << Utf8(c.url);
    }
}

TEST(MirrorFileName, IsCutToThePathCapacity) {
    std::u16string url = u"http://x/" + std::u16string(300, u'n');
    char16_t name[kPathChars];
    MirrorFileName(u"", url.c_str(), name, kPathChars);
    EXPECT_EQ(std::u16string(name), std::u16string(259, u'n'));
}

TEST(IsKeptCopyRecent, SevenDaysToTheTickAndTheFuture) {
    const uint64_t second = 10000000;
    const uint64_t now = 133000000000000000ull;
    struct Case {
        uint64_t lastWrite;
        bool recent;
    } cases[] = {
        {now, true},
        {now - kKeptCopyLifetime, true},
        {now - kKeptCopyLifetime - 1, false},
        {now - kKeptCopyLifetime - second, false},
        {now - kKeptCopyLifetime + second, true},
        {now + 3600 * second, true},
        {0, false},
        {UINT64_MAX, true},
    };
    EXPECT_EQ(kKeptCopyLifetime, 7ull * 24 * 3600 * second);
    for (const Case& c : cases) EXPECT_EQ(IsKeptCopyRecent(now, c.lastWrite), c.recent) << c.lastWrite;
}

// The owner and access list of a kept copy, as the system would answer for
// it. Wine gives every file the running account as its owner and an access
// list from the Unix mode bits (the system account and the owner full, and
// Everyone read, or 0x1301ff with the others' write bit), so the owners and
// the entries Windows has are decided here. On Windows a file that a user
// made in the system's temporary folder (C:\Windows\Temp, where every user
// may create files) is owned by that user.
TEST(IsKeptCopyOwn, OwnedByTheRunningAccountTheSystemOrAdministratorsAndWritableByNoOneElse) {
    using A = AccountKind;
    const uint32_t full = 0x1f01ff, read = 0x1200a9;
    const uint8_t allow = 0x0, allowObject = 0x5, allowCallback = 0x9;
    struct Case {
        const char* name;
        A owner;
        bool hasAccessList;
        std::vector<KeptCopyAccess> entries;
        bool own;
    } cases[] = {
        {"the running account's, everyone reads (Wine's mode 644)", A::Running, true,
         {{allow, A::LocalSystem, full}, {allow, A::Running, full}, {allow, A::Other, read}}, true},
        {"made by the system account in its own temporary folder", A::LocalSystem, true,
         {{allow, A::LocalSystem, full}, {allow, A::Administrators, full}}, true},
        {"owned by the Administrators group", A::Administrators, true, {{allow, A::Administrators, full}}, true},
        {"an access list that grants nothing", A::LocalSystem, true, {}, true},
        {"others may read and run it", A::LocalSystem, true,
         {{allow, A::Other, read | 0x20 /* FILE_EXECUTE */ | 0x80000000u | 0x20000000u /* GENERIC_READ, _EXECUTE */}},
         true},
        {"planted by a user: the user owns it", A::Other, true,
         {{allow, A::LocalSystem, full}, {allow, A::Administrators, full}}, false},
        {"no access list: everyone may write it", A::LocalSystem, false, {}, false},
        {"everyone may write it (Wine's mode 666)", A::Running, true,
         {{allow, A::LocalSystem, full}, {allow, A::Running, full}, {allow, A::Other, 0x1301ff}}, false},
        {"a denial of the others is not weighed against their grant", A::LocalSystem, true,
         {{kAccessDeniedAceType, A::Other, kKeptCopyWriteRights}, {allow, A::Other, kFileWriteData}}, false},
        {"a denial alone grants nothing", A::LocalSystem, true,
         {{kAccessDeniedAceType, A::Other, full}, {kAccessDeniedObjectAceType, A::Other, full},
          {kAccessDeniedCallbackAceType, A::Other, full}, {kAccessDeniedCallbackObjectAceType, A::Other, full}},
         true},
        {"an object entry grants", A::LocalSystem, true, {{allowObject, A::Other, kWriteDac}}, false},
        {"a callback entry grants", A::LocalSystem, true, {{allowCallback, A::Other, kDeleteRight}}, false},
        {"a grant to someone else behind the own ones", A::Running, true,
         {{allow, A::Running, full}, {allow, A::LocalSystem, full}, {allow, A::Other, kGenericAll}}, false},
    };
    for (const Case& c : cases) {
        const KeptCopySecurity security{c.owner, c.hasAccessList, c.entries.data(), c.entries.size()};
        EXPECT_EQ(IsKeptCopyOwn(security), c.own) << c.name;
    }
    // Each right that changes the file, alone, in the hands of another account.
    for (uint32_t right : {kFileWriteData, kFileAppendData, kFileWriteEa, kFileWriteAttributes, kDeleteRight,
                           kWriteDac, kWriteOwner, kGenericWrite, kGenericAll}) {
        const KeptCopyAccess entries[] = {{allow, A::LocalSystem, full}, {allow, A::Other, right | read}};
        EXPECT_FALSE(IsKeptCopyOwn({A::LocalSystem, true, entries, 2})) << std::hex << right;
        const KeptCopyAccess own[] = {{allow, A::Administrators, right}, {allow, A::Running, right}};
        EXPECT_TRUE(IsKeptCopyOwn({A::LocalSystem, true, own, 2})) << std::hex << right;
    }
}

TEST(PlanMirrorSource, ThreeOutcomes) {
    struct Case {
        int location;
        bool recent;
        MirrorSource source;
        std::u16string word;
        bool download, keptCopy, hash, mirror, hashFeature;
    } cases[] = {
        {1, true, MirrorSource::Temp, u"Temp", true, true, false, false, false},
        {1, false, MirrorSource::Download, u"Download", true, true, true, true, true},
        {0, false, MirrorSource::Package, u"Package", false, false, false, true, false},
        {2, false, MirrorSource::Package, u"Package", false, false, false, true, false},
        {2, true, MirrorSource::Package, u"Package", false, false, false, true, false},
        {-1, false, MirrorSource::Package, u"Package", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        MirrorPlan p = PlanMirrorSource(c.location, c.recent);
        EXPECT_EQ(p.source, c.source) << c.location;
        EXPECT_EQ(std::u16string(p.sourceWord), c.word);
        EXPECT_EQ(p.inDownloadFolder, c.download);
        EXPECT_EQ(p.keptCopyPublished, c.keptCopy);
        EXPECT_EQ(p.hashPublished, c.hash);
        EXPECT_EQ(p.mirrorFeatureLocal, c.mirror);
        EXPECT_EQ(p.hashFeatureLocal, c.hashFeature);
    }
    EXPECT_TRUE(LooksForKeptCopy(1));
    EXPECT_FALSE(LooksForKeptCopy(0));
    EXPECT_FALSE(LooksForKeptCopy(2));
}

TEST(UnpackSource, WordsWithoutCaseAndTheDrive) {
    EXPECT_EQ(ParseUnpackSource(u"Download"), UnpackSource::Download);
    EXPECT_EQ(ParseUnpackSource(u"download"), UnpackSource::Download);
    EXPECT_EQ(ParseUnpackSource(u"TEMP"), UnpackSource::Temp);
    EXPECT_EQ(ParseUnpackSource(u"Package"), UnpackSource::Other);
    EXPECT_EQ(ParseUnpackSource(u""), UnpackSource::Other);
    EXPECT_EQ(ParseUnpackSource(u"Temp "), UnpackSource::Other);
    EXPECT_TRUE(SameDrive(u"C:\\a.exe", u"C:\\b.exe"));
    EXPECT_FALSE(SameDrive(u"C:\\a.exe", u"c:\\b.exe"));
    EXPECT_FALSE(SameDrive(u"C:\\a.exe", u"D:\\b.exe"));
    EXPECT_TRUE(SameDrive(u"", u""));
}

TEST(PlanPreparation, BySourceAndDrive) {
    EXPECT_EQ(PlanPreparation(UnpackSource::Download, true), UnpackPreparation::VerifyDigest);
    EXPECT_EQ(PlanPreparation(UnpackSource::Download, false), UnpackPreparation::VerifyDigest);
    EXPECT_EQ(PlanPreparation(UnpackSource::Temp, true), UnpackPreparation::MoveKeptCopy);
    EXPECT_EQ(PlanPreparation(UnpackSource::Temp, false), UnpackPreparation::CopyKeptCopy);
    EXPECT_EQ(PlanPreparation(UnpackSource::Other, true), UnpackPreparation::None);
}

TEST(PlanAfterUnpack, TheKeepMoveDeleteTable) {
    struct Case {
        UnpackSource source;
        bool sameDrive, unpacked;
        bool move, deletePackage, deleteDigest;
    } cases[] = {
        {UnpackSource::Download, true, true, true, false, true},
        {UnpackSource::Download, false, true, true, false, true},
        {UnpackSource::Download, true, false, false, true, true},
        {UnpackSource::Temp, true, true, true, false, false},
        {UnpackSource::Temp, true, false, false, true, false},
        {UnpackSource::Temp, false, true, false, true, false},
        {UnpackSource::Temp, false, false, false, true, false},
        {UnpackSource::Other, true, true, false, true, false},
        {UnpackSource::Other, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        AfterUnpack a = PlanAfterUnpack(c.source, c.sameDrive, c.unpacked);
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.source) << c.sameDrive << c.unpacked);
        EXPECT_EQ(a.moveToKeptCopy, c.move);
        EXPECT_EQ(a.deletePackage, c.deletePackage);
        EXPECT_EQ(a.deleteDigest, c.deleteDigest);
    }
}

std::string DigestOf(const char* text) {
    uint8_t digest[16];
    if (!ParseDigestFile(reinterpret_cast<const uint8_t*>(text), std::strlen(text), digest)) return "refused";
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

TEST(ParseDigestFile, SixteenPairsReadAsScanfReadsThem) {
    struct Case {
        const char* file;
        const char* digest;
    } cases[] = {
        {"0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcdef"},
        {"d41d8cd98f00b204e9800998ecf8427e *mirror.exe\r\n", "d41d8cd98f00b204e9800998ecf8427e"},
        {"0123456789abcdef0123456789abcde", "refused"},
        {"", "refused"},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "00000000000000000000000000000000"},
        {" a\tb\nc1x2zzzzzzzzzzzzzzzzzzzzzzzz", "0a0b0c01020000000000000000000000"},
        {"+f-1-  +0x0g00000000000000000000", "0fff0000000000000000000000000000"},
        {"1 g1  11111111111111111111111111", "01000011111111111111111111111111"},
    };
    for (const Case& c : cases) EXPECT_EQ(DigestOf(c.file), c.digest) << c.file;
}

std::u16string Line(const std::u16string& package, const std::u16string& target, bool* fits = nullptr,
                    size_t cch = kUnpackCommandChars) {
    char16_t line[kUnpackCommandChars];
    bool ok = BuildUnpackCommandLine(package.c_str(), target.c_str(), line, cch);
    if (fits) *fits = ok;
    return line;
}

TEST(BuildUnpackCommandLine, QuotedValuesKeepTheirShape) {
    EXPECT_EQ(Line(u"C:\\Temp\\mirror.exe", u"C:\\Kel\\Mirror"), u"\"C:\\Temp\\mirror.exe\" -o\"C:\\Kel\\Mirror\"");
    EXPECT_EQ(Line(u"C:\\a b\\m.exe", u"C:\\Kel Mirror\\"), u"\"C:\\a b\\m.exe\" -o\"C:\\Kel Mirror\\\\\"");
    EXPECT_EQ(Line(u"m.exe", u""), u"\"m.exe\" -o\"\"");
    EXPECT_EQ(Line(u"a\\\"b", u"x\\\\"), u"\"a\\\\\\\"b\" -o\"x\\\\\\\\\"");
}

TEST(BuildUnpackCommandLine, ALineThatDoesNotFitIsRefused) {
    bool fits = true;
    std::u16string package = u"C:\\" + std::u16string(256, u'p');
    std::u16string target = u"C:\\" + std::u16string(256, u't');
    std::u16string line = Line(package, target, &fits);
    EXPECT_FALSE(fits);
    EXPECT_EQ(line.size(), kUnpackCommandChars - 1);
    // 1 + 259 + 1 + 3 + 1 + 253 + 1 = 519 characters, the NUL on the last place.
    line = Line(package, u"C:\\" + std::u16string(250, u't'), &fits);
    EXPECT_TRUE(fits);
    EXPECT_EQ(line.size(), kUnpackCommandChars - 1);
    line = Line(package, u"C:\\" + std::u16string(251, u't'), &fits);
    EXPECT_FALSE(fits);
}

}  // namespace
