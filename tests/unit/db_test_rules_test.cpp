#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixed_text.h"
#include "test_text.h"
#include "testers/db_test_rules.h"

using namespace kel;

namespace {

using kelunit::Utf8;


struct Db {
    std::u16string utility = u"C:\\Kel\\InstallUtil.exe", tester = u"C:\\Kel\\ConnTest.exe", account = u"DOMAIN\\svc",
                   accountPassword = u"Secret1", server = u"db01\\SQL", name = u"KEL", auth = u"", user = u"sa",
                   password = u"Pw|*1";
    DbTestSettings In() const {
        DbTestSettings in;
        kelfixed::Put(in.utility, utility);
        kelfixed::Put(in.tester, tester);
        kelfixed::Put(in.account, account);
        kelfixed::Put(in.password, accountPassword);
        kelfixed::Put(in.server, server);
        kelfixed::Put(in.dbName, name);
        kelfixed::Put(in.authMode, auth);
        kelfixed::Put(in.dbUser, user);
        kelfixed::Put(in.dbPassword, password);
        return in;
    }
    // The utility's line, its logged copy, and whether the line fitted.
    struct Utility {
        std::u16string first, second;
        bool whole;
    };
    Utility UtilityLine() const {
        char16_t line[kUtilityCommandChars], logged[kUtilityCommandChars];
        bool whole = BuildUtilityCommandLine(In(), line, logged);
        return {line, logged, whole};
    }
};

TEST(DbTestRules, TheUtilityLineForOrdinaryValuesAndItsMaskedCopy) {
    auto got = Db().UtilityLine();
    EXPECT_EQ(got.first,
              u"\"C:\\Kel\\InstallUtil.exe\" /username=\"DOMAIN\\svc\" /password=\"Secret1\" \"C:\\Kel\\ConnTest.exe\"");
    EXPECT_EQ(got.second,
              u"\"C:\\Kel\\InstallUtil.exe\" /username=\"DOMAIN\\svc\" /password=\"*******\" \"C:\\Kel\\ConnTest.exe\"");
}

TEST(DbTestRules, ThePasswordCannotEndTheUtilitysQuotes) {
    Db db;
    db.utility = u"U.exe";
    db.tester = u"T.exe";
    db.account = u"a\"b";
    db.accountPassword = u"p a\"ss\\";
    auto got = db.UtilityLine();
    EXPECT_EQ(got.first, u"\"U.exe\" /username=\"a\\\"b\" /password=\"p a\\\"ss\\\\\" \"T.exe\"");
    EXPECT_EQ(got.second, u"\"U.exe\" /username=\"a\\\"b\" /password=\"*********\" \"T.exe\"");
}

TEST(DbTestRules, AUtilityLineOfMoreThan1039CharactersIsReportedCut) {
    Db db;
    db.utility = std::u16string(259, u'u');
    db.account = std::u16string(200, u'a');
    db.accountPassword = std::u16string(259, u'"');  // escaped: 518 characters
    db.tester = u"t";
    const size_t oneLetter = db.UtilityLine().first.size();
    ASSERT_TRUE(db.UtilityLine().whole);
    for (size_t length : {kUtilityCommandChars - 2, kUtilityCommandChars - 1, kUtilityCommandChars}) {
        db.tester = std::u16string(length - oneLetter + 1, u't');
        Db::Utility got = db.UtilityLine();
        EXPECT_EQ(got.whole, length < kUtilityCommandChars) << length;
        EXPECT_EQ(got.first.size(), std::min(length, kUtilityCommandChars - 1)) << length;
        EXPECT_NE(got.first.find(u"\\\""), std::u16string::npos) << length;
        EXPECT_EQ(got.second.find(u"\\\""), std::u16string::npos) << length;
    }
}

TEST(DbTestRules, AnAccountHoldingThePasswordIsMaskedToo) {
    Db db;
    db.utility = u"U.exe";
    db.tester = u"T.exe";
    db.account = u"pw\"x";
    db.accountPassword = u"pw\"x";
    EXPECT_EQ(db.UtilityLine().second, u"\"U.exe\" /username=\"*****\" /password=\"*****\" \"T.exe\"");
}

TEST(DbTestRules, StartArgumentsAreFourOrSixWithSqlServerAuthentication) {
    const struct {
        std::u16string auth;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"sqlauth",
         {u"--server=db01\\SQL", u"--db-name=KEL", u"--auth-mode=sqlauth", u"--auth-username=sa",
          u"--auth-password=Pw|*1", u"--output-file=C:\\Kel\\kel1.tmp"}},
        {u"SQLAUTH",
         {u"--server=db01\\SQL", u"--db-name=KEL", u"--auth-mode=SQLAUTH", u"--auth-username=sa",
          u"--auth-password=Pw|*1", u"--output-file=C:\\Kel\\kel1.tmp"}},
        {u"WINAUTH", {u"--server=db01\\SQL", u"--db-name=KEL", u"--auth-mode=WINAUTH", u"--output-file=C:\\Kel\\kel1.tmp"}},
        {u"", {u"--server=db01\\SQL", u"--db-name=KEL", u"--auth-mode=", u"--output-file=C:\\Kel\\kel1.tmp"}},
        {u"SQLAUTH ", {u"--server=db01\\SQL", u"--db-name=KEL", u"--auth-mode=SQLAUTH ", u"--output-file=C:\\Kel\\kel1.tmp"}},
    };
    for (const auto& c : cases) {
        Db db;
        db.auth = c.auth;
        StartArguments args;
        BuildStartArguments(db.In(), u"C:\\Kel\\kel1.tmp", args);
        std::vector<std::u16string> got(args.arg, args.arg + args.count);
        EXPECT_EQ(got, c.args) << Utf8(c.auth);
        EXPECT_TRUE(args.resultPathWhole);
    }
}

TEST(DbTestRules, AResultFilePathThatDoesNotFitItsArgumentIsReported) {
    // "--output-file=" takes 14 of the argument's 259 characters.
    const struct {
        size_t pathLength;
        bool whole;
    } cases[] = {{244, true}, {245, true}, {246, false}, {259, false}};
    for (const auto& c : cases) {
        for (const char16_t* auth : {u"", u"sqlauth"}) {
            Db db;
            db.auth = auth;
            const std::u16string path = u"C:\\" + std::u16string(c.pathLength - 3, u'p');
            StartArguments args;
            BuildStartArguments(db.In(), path.c_str(), args);
            EXPECT_EQ(args.resultPathWhole, c.whole) << c.pathLength;
            EXPECT_EQ(std::u16string(args.arg[args.count - 1]).substr(0, 18), u"--output-file=C:\\p");
        }
    }
}

TEST(DbTestRules, ThePrintableStartShowsTheSqlPasswordAsAsterisks) {
    Db db;
    db.auth = u"SqlAuth";
    char16_t printable[kPrintableStartChars];
    MaskedPrintableStart(db.In(), u"C:\\Kel\\kel1.tmp", printable, kPrintableStartChars);
    EXPECT_EQ(std::u16string(printable),
              u"\"zarvo! Administration Console Connection Tester\" --server=db01\\SQL --db-name=KEL "
              u"--auth-mode=SqlAuth --auth-username=sa --auth-password=***** --output-file=C:\\Kel\\kel1.tmp");

    // A password that its argument buffer cut is starred whole.
    db.password = std::u16string(300, u'~');
    MaskedPrintableStart(db.In(), u"r", printable, kPrintableStartChars);
    std::u16string text = printable;
    EXPECT_EQ(text.find(u'~'), std::u16string::npos) << Utf8(text);
    EXPECT_NE(text.find(u"--auth-password=" + std::u16string(259 - 16, u'*') + u" --output-file=r"), std::u16string::npos);

    // The password standing in another value is masked there too.
    db.password = u"KEL";
    MaskedPrintableStart(db.In(), u"r", printable, kPrintableStartChars);
    EXPECT_NE(std::u16string(printable).find(u" --db-name=*** --auth-mode"), std::u16string::npos) << Utf8(printable);
}

TEST(DbTestRules, ThePrintableStartStopsAtItsBuffer) {
    Db db;
    db.server = std::u16string(300, u's');
    db.name = std::u16string(300, u'n');
    db.auth = u"sqlauth";
    db.user = std::u16string(300, u'u');
    db.password = std::u16string(300, u'~');
    char16_t printable[kPrintableStartChars];
    MaskedPrintableStart(db.In(), u"r", printable, kPrintableStartChars);
    std::u16string text = printable;
    EXPECT_EQ(text.size(), kPrintableStartChars - 1);
    EXPECT_EQ(text.find(u'~'), std::u16string::npos);
    EXPECT_EQ(text.find(u"--output-file"), std::u16string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), u"*****");
}

TEST(TesterAnswer, EverySecretIsMaskedAlsoWhereTheReadCutIt) {
    const TesterSecrets secrets{{u"Secret1", u"Pw\"x"}};
    const std::u16string longLine(1100, u'n');
    const struct {
        const char* name;
        std::u16string key, value;
        size_t cch;
        std::u16string masked;
    } cases[] = {
        {"quoted", u"FailureMessage", u"login refused for password Secret1", 1024,
         u"login refused for password *******"},
        {"both, twice", u"GeneralError", u"Secret1/Pw\"x/Secret1", 1024, u"*******/****/*******"},
        {"escaped for the command line", u"GeneralError", u"got Pw\\\"x", 1024, u"got *****"},
        {"other letter case", u"GeneralError", u"secret1", 1024, u"secret1"},
        // A code read into 10 characters keeps the first 9 of a longer password.
        {"a flag's buffer cut it", u"ConnectionErrorCode", u"Secret1Se", 10, u"*******++"},
        {"a short value is not cut", u"ConnectionErrorCode", u"xSe", 10, u"xSe"},
        // The first piece of a longer line ends 1,023 characters in, "key=" included.
        {"the line's piece cut it", u"FailureMessage", longLine.substr(0, 1008 - 4) + u"Secr", 1024,
         longLine.substr(0, 1008 - 4) + u"****"},
        {"a whole line ends so", u"FailureMessage", longLine.substr(0, 1007 - 4) + u"Secr", 1024,
         longLine.substr(0, 1007 - 4) + u"Secr"},
    };
    for (const auto& c : cases) {
        std::u16string value = c.value;
        MaskTesterAnswer(value.data(), c.cch, c.key, secrets);
        std::u16string expected = c.masked;
        // "+" stands for the stars of the cut secret's start.
        std::replace(expected.begin(), expected.end(), u'+', u'*');
        EXPECT_EQ(value, expected) << c.name;
    }
    // One secret inside the other: the longer is masked whole whatever the order.
    const TesterSecrets nested{{u"Secret1", u"db-Secret1"}};
    std::u16string quoted = u"got db-Secret1";
    MaskTesterAnswer(quoted.data(), 1024, u"GeneralError", nested);
    EXPECT_EQ(quoted, u"got **********");
    // A secret with a line feed ends the tester's line there.
    const TesterSecrets twoLines{{u"Kx7Q\r\nZv9W"}};
    std::u16string firstLine = u"refused for Kx7Q";
    MaskTesterAnswer(firstLine.data(), 1024, u"GeneralError", twoLines);
    EXPECT_EQ(firstLine, u"refused for ****");
    const TesterSecrets none{};
    std::u16string value = u"nothing to mask";
    MaskTesterAnswer(value.data(), 1024, u"GeneralError", none);
    EXPECT_EQ(value, u"nothing to mask");
}

TEST(DbTestRules, ExitCodes) {
    EXPECT_EQ(UtilityExitError(0xFFFFFFFFu), 1060u);
    EXPECT_EQ(UtilityExitError(0u), 0u);
    EXPECT_EQ(UtilityExitError(3u), 3u);
    EXPECT_EQ(ServiceStopError(1066, 5), 5u);
    EXPECT_EQ(ServiceStopError(1066, 0), 0u);
    EXPECT_EQ(ServiceStopError(0, 5), 0u);
    EXPECT_EQ(ServiceStopError(1077, 5), 1077u);
}

TEST(DbTestRules, TheButtonRunIsTrueInAnyLetterCase) {
    EXPECT_TRUE(IsButtonRun(u"TRUE") && IsButtonRun(u"true") && !IsButtonRun(u"1") && !IsButtonRun(u""));
}

struct Poll {
    std::vector<bool> ok;
    std::vector<ServiceStopStatus> status;
};

// A tester service whose queries answer from a poll script; one asked
// beyond the script answers with the given status.
class ScriptedTester final : public TesterService {
public:
    ScriptedTester(const Poll& poll, const ServiceStopStatus& beyond) : poll_(poll), beyond_(beyond) {}

    bool Query(ServiceStopStatus& s) override {
        size_t k = next++;
        if (k >= poll_.ok.size()) {
            ADD_FAILURE() << "queried too often";
            s = beyond_;
            return true;
        }
        if (poll_.ok[k]) s = poll_.status[k];
        else s = ServiceStopStatus{9, 9, 9};  // a failed call may leave anything behind
        return static_cast<bool>(poll_.ok[k]);
    }
    void Pause(uint32_t ms) override { sleeps.push_back(ms); }

    size_t next = 0;
    std::vector<uint32_t> sleeps;

private:
    const Poll& poll_;
    ServiceStopStatus beyond_;
};

TEST(DbTestRules, TheWaitPollsUntilStoppedThenWaitsOnceMore) {
    const ServiceStopStatus running{4, 0, 0}, stopped{1, 1066, 7}, stoppedClean{1, 0, 0}, startPending{2, 0, 0};
    const struct {
        Poll poll;
        uint32_t error;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {{{true}, {stopped}}, 7, {500}},
        {{{true, true, true}, {startPending, running, stoppedClean}}, 0, {500, 500, 500}},
        {{{true, true, true}, {running, running, stopped}}, 7, {500, 500, 500}},
        // The first query fails: the zeroed status gives 0.
        {{{false}, {stopped}}, 0, {500}},
        // A later query fails: the last status read decides.
        {{{true, false}, {ServiceStopStatus{4, 1066, 9}, stopped}}, 9, {500, 500}},
    };
    for (const auto& c : cases) {
        ScriptedTester tester(c.poll, stopped);
        uint32_t error = WaitForTesterStop(tester);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(tester.next, c.poll.ok.size());
        EXPECT_EQ(tester.sleeps, c.sleeps);
    }
}

struct Keys {
    std::u16string connectionSuccess, connectionErrorMessage, databaseExists, accessSuccess, accessErrorMessage,
        missingPermissions, generalError;

    DbTesterKeys Make() const {
        DbTesterKeys k;
        auto put = [](char16_t* to, size_t cch, const std::u16string& v) { StringCchCopyW(to, cch, v.c_str()); };
        put(k.connectionSuccess, kFlagChars, connectionSuccess);
        put(k.connectionErrorMessage, kDataChars, connectionErrorMessage);
        put(k.databaseExists, kFlagChars, databaseExists);
        put(k.accessSuccess, kFlagChars, accessSuccess);
        put(k.accessErrorMessage, kDataChars, accessErrorMessage);
        put(k.missingPermissions, kDataChars, missingPermissions);
        put(k.generalError, kDataChars, generalError);
        put(k.connectionErrorCode, kFlagChars, u"18456");
        put(k.accessErrorCode, kFlagChars, u"916");
        return k;
    }
};

TEST(DbTestRules, TheFirstMatchingRowOfTheTableDecides) {
    const struct {
        uint32_t error;
        std::u16string systemText;
        bool button;
        Keys keys;
        std::u16string message, type;
    } cases[] = {
        {1060, u"Service does not exist.\r\n", true, {u"0"},
         u"[STR_CANNOT_TEST_DB_CONNECTION]\nService does not exist.\r\n", u"Error"},
        {1060, u"Service does not exist.\r\n", false, {},
         u"[STR_CANNOT_TEST_DB_CONNECTION]\nService does not exist.\r\n\n\n[STR_PROCEED]", u"Error"},
        {12345, u"", true, {}, u"[STR_CANNOT_TEST_DB_CONNECTION]", u"Error"},
        {12345, u"", false, {}, u"[STR_CANNOT_TEST_DB_CONNECTION]\n\n[STR_PROCEED]", u"Error"},
        {0, u"", true, {u"0", u"login failed", u"", u"", u"", u"", u"no driver"},
         u"[STR_CANNOT_TEST_DB_CONNECTION]\nno driver", u"Error"},
        {0, u"", false, {u"0", u"login failed", u"", u"", u"", u"", u"no driver"},
         u"[STR_CANNOT_TEST_DB_CONNECTION]\nno driver\n\n[STR_PROCEED]", u"Question"},
        {0, u"", false, {u"0", u"login failed", u"0", u"0", u"", u"x"}, u"[STR_CANNOT_CONNECT_DB]\nlogin failed", u"Error"},
        {0, u"", true, {u"1", u"", u"0", u"0", u"denied", u"x"}, u"[STR_DB_NOT_EXIST]", u"Error"},
        {0, u"", true, {u"", u"", u"", u"0", u"denied", u"x"}, u"[STR_CANNOT_ACCESS_DB]\ndenied", u"Error"},
        {0, u"", false, {u"1", u"", u"1", u"1", u"", u"db_owner"}, u"[STR_ADD_DB_PERMISSIONS]\ndb_owner", u"Error"},
        {0, u"", true, {u"1", u"", u"1", u"1"}, u"[STR_DB_CONNECTION_OK]", u"Message"},
        {0, u"", false, {u"1", u"", u"1", u"1"}, u"", u""},
        // An empty file: every value "", and "" is not "0".
        {0, u"", true, {}, u"[STR_DB_CONNECTION_OK]", u"Message"},
        {0, u"", false, {}, u"", u""},
        {0, u"", true, {u"0 ", u"", u"00", u"false"}, u"[STR_DB_CONNECTION_OK]", u"Message"},
    };
    for (const auto& c : cases) {
        TestOutcome outcome;
        DecideDbTest(c.error, c.systemText.c_str(), c.button, c.keys.Make(), outcome);
        EXPECT_EQ(std::u16string(outcome.message), c.message) << c.error << " " << Utf8(c.keys.connectionSuccess);
        EXPECT_EQ(std::u16string(outcome.type), c.type) << Utf8(c.message);
    }
}

TEST(DbTestRules, ALongTesterTextIsCutAtTheMessagesEnd) {
    Keys keys;
    keys.generalError = std::u16string(1023, u'g');
    TestOutcome outcome;
    DecideDbTest(0, u"", false, keys.Make(), outcome);
    std::u16string message = outcome.message;
    EXPECT_EQ(message.size(), kDataChars - 1);
    EXPECT_EQ(message, u"[STR_CANNOT_TEST_DB_CONNECTION]\n" + std::u16string(1023 - 32, u'g'));
    EXPECT_EQ(std::u16string(outcome.type), u"Question");
}

}  // namespace
