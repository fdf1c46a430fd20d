// The service waits, the phase table, the unit rule and the setup watch
// loop, over scripted calls (no service, no waiting).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/service_wait.h"
#include "services/setup_progress.h"
#include "test_text.h"

using namespace kel;

namespace {

using kelunit::Utf8;

// A service whose request answers with one error and whose queries answer
// from a script (the last entry repeats).
class ScriptedService final : public ServiceControl {
public:
    uint32_t Request() override {
        ++requests;
        return requestError;
    }
    uint32_t QueryState(uint32_t* state) override {
        auto a = answers[std::min(queries, answers.size() - 1)];
        ++queries;
        *state = a.second;
        return a.first;
    }
    void Pause(uint32_t ms) override { sleeps.push_back(ms); }

    uint32_t requestError = 0;
    std::vector<std::pair<uint32_t, uint32_t>> answers;  // (error, state)
    int requests = 0;
    size_t queries = 0;
    std::vector<uint32_t> sleeps;
};

constexpr uint32_t kStartPending = 2, kStopPending = 3;

TEST(ServiceTransition, RequestErrorsQueriesAndTimeOut) {
    struct Case {
        const char* what;
        const ServiceTransition* transition;
        uint32_t requestError;
        std::vector<std::pair<uint32_t, uint32_t>> answers;
        uint32_t result;
        size_t queries;
    } cases[] = {
        {"start: already running is success without a query", &kStartTransition, 1056, {{0, kServiceRunning}}, 0, 0},
        {"stop: not active is success without a query", &kStopTransition, 1062, {{0, kServiceStopped}}, 0, 0},
        {"start: 1062 is a plain error", &kStartTransition, 1062, {{0, kServiceRunning}}, 1062, 0},
        {"stop: 1056 is a plain error", &kStopTransition, 1056, {{0, kServiceStopped}}, 1056, 0},
        {"start: refused", &kStartTransition, 5, {{0, kServiceRunning}}, 5, 0},
        {"start: running at the first query", &kStartTransition, 0, {{0, kServiceRunning}}, 0, 1},
        {"start: running at the third query", &kStartTransition, 0,
         {{0, kStartPending}, {0, kStartPending}, {0, kServiceRunning}}, 0, 3},
        {"stop: stopped after pending", &kStopTransition, 0, {{0, kStopPending}, {0, kServiceStopped}}, 0, 2},
        {"query failure ends the wait with its error", &kStartTransition, 0, {{0, kStartPending}, {6, 0}}, 6, 2},
        {"start: falling back to stopped is waited out", &kStartTransition, 0,
         {{0, kStartPending}, {0, kServiceStopped}}, kErrorTimeout, 601},
        {"stop: a service that ignores the stop times out", &kStopTransition, 0, {{0, kServiceRunning}},
         kErrorTimeout, 601},
        {"running at the very last query is still in time", &kStartTransition, 0, {}, 0, 601},
    };
    for (auto& c : cases) {
        ScriptedService s;
        s.requestError = c.requestError;
        s.answers = c.answers;
        if (s.answers.empty()) {
            s.answers.assign(600, {0, kStartPending});
            s.answers.push_back({0, kServiceRunning});
        }
        EXPECT_EQ(RunServiceTransition(*c.transition, s), c.result) << c.what;
        EXPECT_EQ(s.requests, 1) << c.what;
        EXPECT_EQ(s.queries, c.queries) << c.what;
        // One pause between two queries, each of 100 ms.
        EXPECT_EQ(s.sleeps.size(), c.queries == 0 ? 0 : c.queries - 1) << c.what;
        for (uint32_t ms : s.sleeps) EXPECT_EQ(ms, 100u) << c.what;
    }
}

TEST(ServiceTransition, TimeOutAfterSixHundredPauses) {
    ScriptedService s;
    s.answers = {{0, kStartPending}};
    EXPECT_EQ(RunServiceTransition(kStartTransition, s), 1460u);
    EXPECT_EQ(s.queries, 601u);
    EXPECT_EQ(s.sleeps.size(), 600u);
}

const SetupTexts kTexts{u"Installing the service", u"Downloading the mirror", u"Preparing", u"[1] [2] of [3] [4]: [5]",
                        {u"bytes", u"KB", u"MB", u"GB"}};

TEST(UnitRule, PicksTheLargestUnitAndRoundsDown) {
    struct Case {
        uint32_t bytes;
        uint32_t value;
        size_t unit;
    } cases[] = {
        {0, 0, 0},          {1023, 1023, 0},          {1024, 1, 1},           {1536, 1, 1},
        {1048575, 1023, 1}, {1048576, 1, 2},          {3145728, 3, 2},        {1073741823, 1023, 2},
        {1073741824, 1, 3}, {4294967295u, 3, 3},
    };
    for (const Case& c : cases) {
        ByteCount b = InUnit(c.bytes);
        EXPECT_EQ(b.value, c.value) << c.bytes;
        EXPECT_EQ(b.unit, c.unit) << c.bytes;
    }
}

TEST(DownloadLine, FieldsAndTheCasesThatSendNothing) {
    DownloadLine line{};
    ASSERT_TRUE(DownloadLineFor(1536, 3145728, u"mirror.zip", kTexts, &line));
    EXPECT_EQ(line.done, 1u);
    EXPECT_EQ(std::u16string(line.doneLabel), u"KB");
    EXPECT_EQ(line.total, 3u);
    EXPECT_EQ(std::u16string(line.totalLabel), u"MB");
    EXPECT_EQ(std::u16string(line.file), u"mirror.zip");
    ASSERT_TRUE(DownloadLineFor(5, 5, u"f", kTexts, &line));
    EXPECT_EQ(std::u16string(line.doneLabel), u"bytes");
    EXPECT_FALSE(DownloadLineFor(6, 5, u"f", kTexts, &line));
    EXPECT_FALSE(DownloadLineFor(1, 5, u"", kTexts, &line));
}

TEST(PhaseTable, WhatEachStateShows) {
    struct Case {
        uint32_t state;
        bool shows;
        const char16_t* description;
        const char16_t* progressTemplate;
        bool blank;
    } cases[] = {
        {0, true, u"Downloading the mirror", u"[1] [2] of [3] [4]: [5]", false},
        {1, true, u"Preparing", u"[1]", true},
        {2, false, nullptr, nullptr, false},
        {3, true, u"Installing the service", u"[1]", true},
        {4, true, u"Installing the service", u"[1]", true},
        {5, false, nullptr, nullptr, false},
        {kSetupStateAbsent, false, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        PhaseStart start{};
        ASSERT_EQ(PhaseStartFor(c.state, kTexts, &start), c.shows) << c.state;
        if (!c.shows) continue;
        EXPECT_EQ(std::u16string(start.description), c.description) << c.state;
        EXPECT_EQ(std::u16string(start.progressTemplate), c.progressTemplate) << c.state;
        EXPECT_EQ(start.blankLine, c.blank) << c.state;
    }
}

// A setup program that goes through one scripted pass per wait.
struct Pass {
    uint32_t state;
    uint32_t done = 0, total = 0;
    std::u16string file;
};

class ScriptedSetup final : public SetupWatch {
public:
    std::vector<Pass> passes;  // the program ends after the last pass
    std::vector<bool> cancelOn;  // answers to the progress lines, in order
    std::vector<std::string> events;
    size_t pass = 0;
    size_t lines = 0;
    bool ended = false;
    uint32_t exitCode = 0;

    uint32_t ReadState() override {
        events.push_back("state");
        return passes[pass].state;
    }
    void ReadDownload(uint32_t* done, uint32_t* total, char16_t* file, size_t cch) override {
        *done = passes[pass].done;
        *total = passes[pass].total;
        StringCchCopyW(file, cch, passes[pass].file.c_str());
    }
    void ActionStart(const char16_t* description, const char16_t*) override {
        events.push_back("start " + Utf8(description));
    }
    void BlankLine() override { events.push_back("blank"); }
    bool Progress(const DownloadLine& line) override {
        events.push_back("line " + std::to_string(line.done) + Utf8(line.doneLabel) + " " +
                         std::to_string(line.total) + Utf8(line.totalLabel) + " " + Utf8(line.file));
        bool cancel = lines < cancelOn.size() && cancelOn[lines];
        ++lines;
        return cancel;
    }
    void Terminate(uint32_t code) override {
        events.push_back("terminate " + std::to_string(code));
        ended = true;
        exitCode = code;
    }
    bool WaitForEnd(uint32_t ms) override {
        EXPECT_EQ(ms, 500u);
        events.push_back("wait");
        if (ended) return true;
        if (pass + 1 >= passes.size()) return ended = true;
        ++pass;
        return false;
    }
};

TEST(WatchSetup, StatesZeroOneThreeShowTheirStartsAndDownloadLines) {
    ScriptedSetup s;
    s.passes = {{0, 1536, 3145728, u"a.zip"}, {0, 1023, 3145728, u"b.zip"}, {1}, {1}, {3}, {kSetupStateAbsent}};
    WatchSetup(kTexts, s);
    std::vector<std::string> expected = {
        "state", "start Downloading the mirror", "line 1KB 3MB a.zip", "wait",
        "state", "line 1023bytes 3MB b.zip", "wait",
        "state", "start Preparing", "blank", "wait",
        "state", "wait",
        "state", "start Installing the service", "blank", "wait",
        "state", "wait"};
    EXPECT_EQ(s.events, expected);
}

TEST(WatchSetup, ZeroTwoZeroStartsTheDownloadTwiceAndBadCountsSendNoLine) {
    ScriptedSetup s;
    s.passes = {{0, 10, 5, u"f"}, {2, 1, 5, u"f"}, {0, 1, 5, u""}, {0, 1073741824u, 1073741824u, u"g"}};
    WatchSetup(kTexts, s);
    std::vector<std::string> expected = {
        "state", "start Downloading the mirror", "wait",
        "state", "wait",
        "state", "start Downloading the mirror", "wait",
        "state", "line 1GB 1GB g", "wait"};
    EXPECT_EQ(s.events, expected);
}

TEST(WatchSetup, NoProgressSectionOnlyWaits) {
    ScriptedSetup s;
    s.passes = {{kSetupStateAbsent}, {kSetupStateAbsent}, {7}};
    WatchSetup(kTexts, s);
    std::vector<std::string> expected = {"state", "wait", "state", "wait", "state", "wait"};
    EXPECT_EQ(s.events, expected);
}

TEST(WatchSetup, CancelOnTheSecondLineTerminatesWith1223) {
    ScriptedSetup s;
    s.passes = {{0, 1, 9, u"f"}, {0, 2, 9, u"f"}, {0, 3, 9, u"f"}, {0, 4, 9, u"f"}};
    s.cancelOn = {false, true};
    WatchSetup(kTexts, s);
    std::vector<std::string> expected = {
        "state", "start Downloading the mirror", "line 1bytes 9bytes f", "wait",
        "state", "line 2bytes 9bytes f", "terminate 1223", "wait"};
    EXPECT_EQ(s.events, expected);
    EXPECT_EQ(s.exitCode, 1223u);
}

}  // namespace
