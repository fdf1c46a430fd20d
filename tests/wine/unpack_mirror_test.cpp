// kelUnpackMirrorMsi and kelRollbackMirrorMsi with the mirror package
// stand-in (tests/fixtures/mirror_package), in the test's own folder:
// "dl" holds the package path, "tmp" the kept copy, "mirror" the target.
#include "support/file_tree.h"
#include "support/wine_test.h"

#include <wincrypt.h>

#include <algorithm>
#include <memory>

using namespace kelt;

namespace {

using Paths = std::vector<std::wstring>;

// Both lists are in the order ListTree returns, with a backslash behind each folder's name. They
// are compared element by element, so a new entry must go in its sorted place.
const Paths kPayload = {L"mirror.ver", L"updates\\", L"updates\\base\\", L"updates\\base\\files.bin",
                        L"updates\\index.dat"};
const Paths kOldContent = {L"old.txt", L"old\\", L"old\\deeper\\", L"old\\deeper\\ro.txt"};

// The MD5 of the bytes as 32 hexadecimal digits, from the system's own provider.
std::string Md5Hex(const std::string& bytes, bool upper) {
    // Both handles start at zero so that the clean-up can tell which of them were opened when a
    // step of the chain fails. The result is then an empty string.
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[16];
    DWORD size = sizeof digest;
    std::string out;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which a plain hash does not need and
    // which could be missing for the test's user.
    if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) &&
        CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        for (BYTE b : digest) {
            // The high half of the byte comes first: 0xA7 gives "A7".
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    // The hash belongs to the provider and has to be destroyed before it is released.
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
    return out;
}

std::string PackageBytes() { return ReadBytes(BinPath(L"mirror_package.exe")); }

// A fresh set of folders for one case. The paths are plain members, and Call joins their current
// values, so a test changes an input by assigning to a member first. The digest and the kept copy
// are derived once, at construction, and do not follow a later change of the package or folders.
struct Unpack {
    TempFolder folder;
    std::wstring dl = folder / L"dl", tmp = folder / L"tmp", target = folder / L"mirror";
    std::wstring package = dl + L"\\kelmirror.exe", digest = package + L".md5";
    std::wstring keptCopy = tmp + L"\\ulvKelMirror.exe";
    // Replaced by each call, so the logs are those of the last call alone.
    std::unique_ptr<Session> session;
    UINT result = 0;

    // The read-only file two levels down is there because a simple delete fails on it: a test that
    // expects exactly the payload afterwards also proves that the emptying copes with it.
    Unpack() {
        MakeTree(folder.Path(), {L"dl\\", L"tmp\\"});
        MakeTree(target, kOldContent);
        SetReadOnly(target + L"\\old\\deeper\\ro.txt", true);
    }
    // The scenario and the received file lie beside the package in "dl", so they turn up in the
    // listings of that folder.
    void Scenario(const std::string& text) { WriteBytes(dl + L"\\mirror_package.scenario", text); }
    std::string Received() const { return ReadBytes(dl + L"\\mirror_package.received"); }
    // What the package records when it runs: its raw command line, then the target with quotes and
    // escapes removed. The tests take an empty record as proof that it did not run.
    std::string CommandLine() const {
        return kelh::Utf8(L"\"" + package + L"\" -o\"" + target + L"\"") + "\n" + kelh::Utf8(target) + "\n";
    }
    // The action expects five fields in this order, separated by bars: package, digest, kept copy,
    // source, target.
    Paths Call(const std::wstring& source) { return CallWith(package + L"|" + digest + L"|" + keptCopy + L"|" + source + L"|" + target); }
    Paths CallWith(const std::wstring& data) {
        session = std::make_unique<Session>();
        session->SetData(data);
        result = session->Call("kelUnpackMirrorMsi");
        return session->Logs();
    }
    Paths Dl() const { return ListTree(dl); }
};

// The source word counts in any of these three spellings. The digest may be in either case, and
// text behind its 32 digits, such as a file name or a line break, is ignored.
TEST(UnpackMirror, AGoodDownloadIsUnpackedAndKept) {
    struct Case {
        std::wstring source;
        std::string digestFile;
    } cases[] = {
        {L"Download", Md5Hex(PackageBytes(), true)},
        {L"download", Md5Hex(PackageBytes(), false) + " *kelmirror.exe\r\n"},
        {L"DOWNLOAD", Md5Hex(PackageBytes(), false) + "\n"},
    };
    for (const Case& c : cases) {
        Unpack u;
        ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
        ASSERT_TRUE(WriteBytes(u.digest, c.digestFile));
        EXPECT_EQ(u.Call(c.source), Paths{}) << kelh::Utf8(c.source);
        EXPECT_EQ(u.result, 0u);
        EXPECT_EQ(u.Received(), u.CommandLine());
        EXPECT_EQ(ListTree(u.target), kPayload);
        EXPECT_EQ(ReadBytes(u.keptCopy), PackageBytes());
        EXPECT_EQ(u.Dl(), (Paths{L"mirror_package.received"}));
    }
}

// A kept copy named behind "\\?\" is kept under that very name, or not at
// all: never as "tmp\keep.txt" for "tmp\keep.txt.", never in "tmp" for
// "tmp.\". Wine refuses the literal "keep.txt." (its final path drops the
// dot, as "keep.txt"'s has none); Windows keeps the package under it.
TEST(UnpackMirror, TheKeptCopyIsKeptUnderItsExactName) {
    struct Case {
        std::wstring keptCopy;  // below the test's folder, behind "\\?\"
        bool kept;
        std::wstring log;  // with PKG and KEPT for the paths
    } cases[] = {
        {L"tmp\\keep.txt.", !OnWine(), OnWine() ? L"MoveFileEx PKG, KEPT refused" : L""},
        {L"tmp.\\ulvKelMirror.exe", false, L"MoveFileEx PKG, KEPT error 3"},
    };
    for (const Case& c : cases) {
        Unpack u;
        ASSERT_TRUE(MakeTree(u.tmp, {L"keep.txt"}));
        ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
        ASSERT_TRUE(WriteBytes(u.digest, Md5Hex(PackageBytes(), true)));
        const std::wstring kept = L"\\\\?\\" + u.folder / c.keptCopy;
        std::wstring log = c.log;
        if (!log.empty()) log.replace(log.find(L"PKG"), 3, u.package).replace(log.find(L"KEPT"), 4, kept);
        EXPECT_EQ(u.CallWith(u.package + L"|" + u.digest + L"|" + kept + L"|Download|" + u.target),
                  log.empty() ? Paths{} : Paths{log})
            << kelh::Utf8(c.keptCopy);
        EXPECT_EQ(u.result, 0u);
        EXPECT_EQ(ListTree(u.target), kPayload);
        EXPECT_TRUE(ReadBytes(u.tmp + L"\\keep.txt") == "keep.txt") << kelh::Utf8(c.keptCopy);
        EXPECT_EQ(ListTree(u.tmp), Paths{L"keep.txt"}) << kelh::Utf8(c.keptCopy);
        // Compared whole, not shown: the package is a program.
        EXPECT_TRUE(ReadBytes(kept) == (c.kept ? PackageBytes() : "")) << kelh::Utf8(c.keptCopy);
        // Not kept, the package stays where it was unpacked from.
        EXPECT_EQ(FileExists(u.package), !c.kept) << kelh::Utf8(c.keptCopy);
        DeleteFileW(kept.c_str());
    }
}

TEST(UnpackMirror, ABadDigestFileRunsNothingAndDeletesPackageAndDigest) {
    std::string good = Md5Hex(PackageBytes(), true);
    std::string wrong = good;
    // Changes one digit to another valid one, so the file keeps its proper form and only the
    // comparison can fail.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    struct Case {
        std::string digestFile;
        std::wstring log;  // with PKG and DIGEST for the paths
    } cases[] = {
        {wrong, L"MD5 check of PKG failed"},
        {good.substr(0, 31), L"Invalid file DIGEST"},
        {std::string(32, 'z'), L"MD5 check of PKG failed"},
        {"", L"Invalid file DIGEST"},
    };
    // The length decides which error is logged: 31 characters are an invalid file, while 32
    // letters "z" pass as a digest and then fail to match.
    for (const Case& c : cases) {
        Unpack u;
        ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
        ASSERT_TRUE(WriteBytes(u.digest, c.digestFile));
        std::wstring log = c.log;
        // The real paths exist only once the case has its own folder, so they are put in for the
        // placeholders here.
        if (log.find(L"PKG") != std::wstring::npos) log.replace(log.find(L"PKG"), 3, u.package);
        if (log.find(L"DIGEST") != std::wstring::npos) log.replace(log.find(L"DIGEST"), 6, u.digest);
        EXPECT_EQ(u.Call(L"Download"), Paths{log}) << c.digestFile;
        EXPECT_EQ(u.result, 0u);
        EXPECT_EQ(u.Dl(), Paths{});
        // The check comes before the emptying, so a bad download does not cost the user the old
        // mirror.
        EXPECT_EQ(ListTree(u.target), kOldContent);
        EXPECT_FALSE(FileExists(u.keptCopy));
    }
}

TEST(UnpackMirror, AMissingOrEmptyPackageOrDigestFile) {
    {
        Unpack u;
        ASSERT_TRUE(WriteBytes(u.digest, Md5Hex(PackageBytes(), true)));
        // The package is deleted without a test for its existence, hence the second line. The
        // digest is removed as well, although it was never compared.
        EXPECT_EQ(u.Call(L"Download"), (Paths{L"mdaGenerateFromName " + u.package + L" error 2",
                                              L"DeleteFile " + u.package + L" error 2"}));
        EXPECT_EQ(u.Dl(), Paths{});
    }
    {
        Unpack u;
        ASSERT_TRUE(WriteBytes(u.package, ""));
        // The digest is the right one for zero bytes, so the mapping error is the sole reason for
        // the refusal.
        ASSERT_TRUE(WriteBytes(u.digest, Md5Hex("", true)));
        // An empty file cannot be mapped: it never passes its check.
        EXPECT_EQ(u.Call(L"Download"), Paths{L"mdaGenerateFromName " + u.package + L" error 1006"});
        EXPECT_EQ(u.Dl(), Paths{});
    }
    {
        Unpack u;
        ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
        // A package without its digest counts as unchecked: it is deleted and not run.
        EXPECT_EQ(u.Call(L"Download"), (Paths{L"CreateFile " + u.digest + L" error 2",
                                              L"DeleteFile " + u.digest + L" error 2"}));
        EXPECT_EQ(u.Dl(), Paths{});
        EXPECT_EQ(ListTree(u.target), kOldContent);
    }
}

TEST(UnpackMirror, APackageThatFailsIsDeletedWithItsDigest) {
    Unpack u;
    ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
    ASSERT_TRUE(WriteBytes(u.digest, Md5Hex(PackageBytes(), true)));
    u.Scenario("exit=3\r\npayload=no\r\n");
    std::wstring line = L"\"" + u.package + L"\" -o\"" + u.target + L"\"";
    EXPECT_EQ(u.Call(L"Download"), Paths{line + L" returned 3"});
    EXPECT_EQ(u.Received(), u.CommandLine());
    // The target was emptied before the run.
    EXPECT_EQ(ListTree(u.target), Paths{});
    EXPECT_EQ(u.Dl(), (Paths{L"mirror_package.received", L"mirror_package.scenario"}));
    EXPECT_FALSE(FileExists(u.keptCopy));
}

// No digest file is written, and none is missed in the log: the check applies to a download, not
// to a kept copy. The kept copy is moved to the package's place for the run and returned
// afterwards.
TEST(UnpackMirror, AKeptCopyOnTheSameDriveIsMovedInAndBack) {
    Unpack u;
    ASSERT_TRUE(WriteBytes(u.keptCopy, PackageBytes()));
    EXPECT_EQ(u.Call(L"Temp"), Paths{});
    EXPECT_EQ(u.Received(), u.CommandLine());
    EXPECT_EQ(ListTree(u.target), kPayload);
    EXPECT_EQ(ReadBytes(u.keptCopy), PackageBytes());
    EXPECT_EQ(u.Dl(), Paths{L"mirror_package.received"});
}

TEST(UnpackMirror, AKeptCopyOnAnotherDriveIsCopiedAndTheCopyDeleted) {
    // The first characters differ ("c" and "C"), so the drives count as two.
    Unpack u;
    // The change below is only one of case if the path starts with a capital C. It then still
    // names the same file, while a comparison of the characters sees two drives.
    ASSERT_EQ(u.package[0], L'C');
    u.package[0] = L'c';
    ASSERT_TRUE(WriteBytes(u.keptCopy, PackageBytes()));
    EXPECT_EQ(u.Call(L"temp"), Paths{});
    EXPECT_EQ(ListTree(u.target), kPayload);
    // The original stayed in its place during the run, so it is the copy in "dl" that has to be
    // deleted.
    EXPECT_EQ(ReadBytes(u.keptCopy), PackageBytes());
    EXPECT_EQ(u.Dl(), Paths{L"mirror_package.received"});
}

TEST(UnpackMirror, AKeptCopyThatCannotBeBroughtInRunsNothing) {
    {
        Unpack u;
        // The logged call shows which way was taken: a move here, a copy in the second block. In
        // both the target keeps its content, because the package is fetched before the emptying.
        EXPECT_EQ(u.Call(L"Temp"), (Paths{L"MoveFileEx " + u.keptCopy + L", " + u.package + L" error 2",
                                          L"DeleteFile " + u.package + L" error 2"}));
        EXPECT_EQ(ListTree(u.target), kOldContent);
    }
    {
        Unpack u;
        u.package[0] = L'c';
        EXPECT_EQ(u.Call(L"Temp"), (Paths{L"CopyFile " + u.keptCopy + L", " + u.package + L" error 2",
                                          L"DeleteFile " + u.package + L" error 2"}));
        EXPECT_EQ(ListTree(u.target), kOldContent);
    }
}

TEST(UnpackMirror, AFailedRunOfAMovedKeptCopyLosesIt) {
    Unpack u;
    ASSERT_TRUE(WriteBytes(u.keptCopy, PackageBytes()));
    // A moved kept copy is the only one there is, and a failed package is deleted where it was
    // run, so nothing is left to return.
    u.Scenario("exit=5");
    std::wstring line = L"\"" + u.package + L"\" -o\"" + u.target + L"\"";
    EXPECT_EQ(u.Call(L"Temp"), Paths{line + L" returned 5"});
    EXPECT_FALSE(FileExists(u.keptCopy));
    EXPECT_FALSE(FileExists(u.package));
}

TEST(UnpackMirror, APackageFromTheMediaIsRunAndDeleted) {
    Unpack u;
    ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
    // The different content shows that a package from the media neither replaces the kept copy nor
    // is kept itself. No digest is needed for this source either.
    ASSERT_TRUE(WriteBytes(u.keptCopy, "an older kept copy"));
    EXPECT_EQ(u.Call(L"Package"), Paths{});
    EXPECT_EQ(ListTree(u.target), kPayload);
    EXPECT_EQ(u.Dl(), Paths{L"mirror_package.received"});
    EXPECT_EQ(ReadBytes(u.keptCopy), "an older kept copy");
}

TEST(UnpackMirror, AMissingTargetIsMadeAndABusyFileInItIsLogged) {
    {
        Unpack u;
        ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
        // Two levels are missing here, so the parent has to be made as well.
        u.target = u.folder / L"new\\mirror";
        EXPECT_EQ(u.Call(L"Package"), Paths{});
        EXPECT_EQ(ListTree(u.target), kPayload);
    }
    {
        Unpack u;
        ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
        // Sharing is granted for reading only, so the delete fails with 32, a sharing violation.
        // The action logs this and still runs the package.
        HANDLE busy = CreateFileW((u.target + L"\\old.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(busy, INVALID_HANDLE_VALUE);
        // A target folder given with its trailing backslash: the line doubles it, so the quote stays closing.
        u.target += L"\\";
        Paths logs = u.Call(L"Package");
        // Closed before the checks, so that the file does not stay locked when the folder is
        // removed.
        CloseHandle(busy);
        EXPECT_EQ(logs, Paths{L"DeleteFile " + u.target + L"old.txt error 32"});
        // The line ends in two backslashes and the quote; without the second backslash the quote
        // would be read as part of the path. The parsed target on the next line has a single one
        // again.
        EXPECT_EQ(u.Received(), kelh::Utf8(L"\"" + u.package + L"\" -o\"" + u.target + L"\\\"") + "\n" +
                                    kelh::Utf8(u.target) + "\n");
        Paths expected = kPayload;
        // The busy file survives next to the payload, and sorting puts it where the listing has
        // it.
        expected.push_back(L"old.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListTree(u.target), expected);
    }
}

TEST(UnpackMirror, APackageNotNamedByAFullPathIsNeitherRunNorTouched) {
    // A planted package in the current folder.
    TempFolder here;
    ASSERT_TRUE(WriteBytes(here / L"kelmirror.exe", PackageBytes()));
    CurrentFolder current(here.Path());
    // The last form has a drive but no root: Windows resolves it against that drive's current
    // folder, so it is as relative as the other two.
    for (const std::wstring package : {L"kelmirror.exe", L".\\kelmirror.exe", L"C:kelmirror.exe"}) {
        Unpack u;
        // The empty second field is accepted, because this source has no digest.
        Paths logs = u.CallWith(package + L"||" + u.keptCopy + L"|Package|" + u.target);
        EXPECT_EQ(logs, Paths{L"MIRROR_RUN '" + package + L"' refused: not a full path"});
        EXPECT_EQ(u.result, 0u);
        EXPECT_FALSE(FileExists(here / L"mirror_package.received")) << kelh::Utf8(package);
        // Unlike a package that fails, a refused one is not deleted, since the relative name could
        // mean some other file.
        EXPECT_EQ(ReadBytes(here / L"kelmirror.exe"), PackageBytes()) << kelh::Utf8(package);
        EXPECT_EQ(ListTree(u.target), kOldContent) << kelh::Utf8(package);
    }
}

TEST(UnpackMirror, ACommandLineThatDoesNotFitRunsNothing) {
    Unpack u;
    // A package path and a target of 259 characters each.
    const std::wstring deep = MakeLongFolder(u.folder / L"long", 240);
    ASSERT_EQ(deep.size(), 240u);
    // 240 for the folder, 1 for the backslash, 14 letters and 4 for ".exe" make 259.
    u.package = deep + L"\\" + std::wstring(259 - deep.size() - 5, L'k') + L".exe";
    ASSERT_EQ(u.package.size(), 259u);
    ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
    u.target = u.folder / L"mirror";
    // The longer target is a sibling of the filled folder and exists only in the data; u.target
    // still names the filled one for the last check.
    std::wstring data = u.package + L"||" + u.keptCopy + L"|Package|" + u.target + std::wstring(259 - u.target.size(), L't');
    Paths logs = u.CallWith(data);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].substr(0, 15), L"CreateProcess \"");
    EXPECT_EQ(logs[0].substr(logs[0].size() - 10), L" error 206");
    // The full line would have 525 characters: 261 for the package in quotes, 4 for the space, -o
    // and opening quote, 259 for the target and 1 for the closing quote. The log shows the 519
    // that fit, between a prefix of 14 and an ending of 10.
    EXPECT_EQ(logs[0].size(), 14 + 519 + 10);
    EXPECT_FALSE(FileExists(u.package));
    // The length is checked before the target is emptied, but the package is deleted all the same.
    EXPECT_EQ(ListTree(u.target), kOldContent);
}

// A target that is a link, or lies below one, is not emptied, and nothing
// is unpacked into the folder the link points to.
TEST(UnpackMirror, NeverEmptiesOrUnpacksThroughALink) {
    for (bool targetIsLink : {true, false}) {
        Unpack u;
        ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
        const std::wstring real = u.target;
        const std::wstring link = u.folder / (targetIsLink ? L"linked" : L"up");
        // In the second round the link points to the test's own folder, so "up\mirror" reaches the
        // real target through a parent that is a link.
        ASSERT_TRUE(MakeSymbolicLink(targetIsLink ? real : u.folder.Path(), link));
        u.target = targetIsLink ? link : link + L"\\mirror";
        Paths logs = u.Call(L"Package");
        EXPECT_EQ(ListTree(real), kOldContent) << targetIsLink;
        EXPECT_EQ(u.result, 0u);
        if (!targetIsLink) {
            EXPECT_EQ(logs, Paths{L"DeleteFolderTree '" + u.target + L"' refused"});
            EXPECT_EQ(u.Received(), "");
            // The refusal stops the run but not the clean-up: the package is still deleted.
            EXPECT_EQ(u.Dl(), Paths{});
        } else if (OnWine()) {
            // Wine opens a link's target (WINE-NOTES.md), whose final path is not the named one: refused.
            EXPECT_EQ(logs, Paths{L"DeleteFolderTree '" + link + L"' refused"});
            EXPECT_EQ(u.Received(), "");
            EXPECT_EQ(u.Dl(), Paths{});
        } else {
            // Windows removes the link; the package then makes a folder of its own in its place.
            EXPECT_EQ(logs, Paths{});
            EXPECT_EQ(ListTree(link), kPayload);
        }
        // Removed here so that the clean-up of the temporary folder does not meet a link, which in
        // the second round leads back to that same folder.
        RemoveSymbolicLink(link);
    }
}

// The kept copy's place, taken beforehand by a link to a file outside: a
// good download is unpacked, but not kept through the link (the outside
// file stays as it was); the package is left where it was.
TEST(UnpackMirror, NeverKeepsThePackageThroughALinkInTheKeptCopysPlace) {
    Unpack u;
    ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
    ASSERT_TRUE(WriteBytes(u.digest, Md5Hex(PackageBytes(), true)));
    const std::wstring outside = u.folder / L"outside.exe";
    ASSERT_TRUE(WriteBytes(outside, "outside"));
    ASSERT_TRUE(MakeSymbolicLink(outside, u.keptCopy));
    Paths logs = u.Call(L"Download");
    EXPECT_EQ(u.result, 0u);
    EXPECT_EQ(ReadBytes(outside), "outside");
    EXPECT_EQ(ListTree(u.target), kPayload);
    // The refusal has no error number because it is the action's own decision and not a failed
    // system call.
    EXPECT_EQ(logs, Paths{L"MoveFileEx " + u.package + L", " + u.keptCopy + L" refused"});
    EXPECT_EQ(u.Dl(), (Paths{L"kelmirror.exe", L"mirror_package.received"}));
    RemoveSymbolicLink(u.keptCopy);
}

TEST(UnpackMirror, TooFewFieldsAreOnlyLogged) {
    Unpack u;
    ASSERT_TRUE(WriteBytes(u.package, PackageBytes()));
    // The target is missing. Without all five fields none is used, so the package stays even
    // though its path was given, and the result is still 0.
    EXPECT_EQ(u.CallWith(u.package + L"|" + u.digest + L"|" + u.keptCopy + L"|Package"),
              Paths{L"ParseParameters failed in kelUnpackMirrorMsi"});
    EXPECT_EQ(u.result, 0u);
    EXPECT_EQ(u.Dl(), Paths{L"kelmirror.exe"});
}

TEST(RollbackMirror, EmptiesEachFolderAndRefusesEmptyFields) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t.Path(), {L"a\\1.txt", L"a\\sub\\2.txt", L"b\\3.txt", L"file.txt"}));
    Session s;
    // The bar at the end makes an empty fifth field, the one that is refused in the log. The plain
    // file and the missing folder are passed over without a log line, and the trailing backslash
    // of the second folder does no harm.
    s.SetData(t / L"a|" + t / L"b\\|" + t / L"file.txt|" + t / L"missing|");
    EXPECT_EQ(s.Call("kelRollbackMirrorMsi"), 0u);
    EXPECT_EQ(s.Logs(), Paths{L"DeleteFolderTree '' refused"});
    // The folders themselves remain; only what was in them is gone.
    EXPECT_EQ(ListTree(t.Path()), (Paths{L"a\\", L"b\\", L"file.txt"}));
}

TEST(RollbackMirror, TooFewFieldsGive87) {
    Session s;
    s.SetData(L"C:\\a|C:\\b|C:\\c|C:\\d");
    // The rollback reports the bad data to its caller as 87, an invalid parameter, where the
    // unpacking returns 0 for the same mistake.
    EXPECT_EQ(s.Call("kelRollbackMirrorMsi"), 87u);
    EXPECT_EQ(s.Logs(), Paths{L"ParseParameters failed in kelRollbackMirrorMsi"});
}

TEST(UnpackMirror, LeavesNoHandleOpen) {
    Unpack u;
    // Computed outside the lambda, so that the handles of the hash provider do not enter the
    // count.
    const std::string digest = Md5Hex(PackageBytes(), true);
    long left = KernelHandlesLeftBy([&] {
        // The files are written inside because a download uses them up: the package is moved away
        // and the digest deleted.
        WriteBytes(u.package, PackageBytes());
        WriteBytes(u.digest, digest);
        u.Call(L"Download");
        // Relies on the call before it, which left the kept copy that this one moves in and back.
        u.Call(L"Temp");
    });
    EXPECT_EQ(left, 0);
    int installer = InstallerHandlesLeftBy([&](Session& s) {
        // The helper supplies its own session, so the fields are joined by hand here. The kept
        // copy is still in place from the calls above.
        s.SetData(u.package + L"|" + u.digest + L"|" + u.keptCopy + L"|Temp|" + u.target);
        s.Call("kelUnpackMirrorMsi");
    });
    EXPECT_EQ(installer, 0);
}

}  // namespace
