// A temporary installation folder holding copies of the tester stand-ins,
// so each test has its own scenario files beside them and its own records
// of what they received.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/wine_test.h"

namespace kelt {

class TesterBed {
public:
    // The folder without a trailing separator.
    const std::wstring& Folder() const { return folder_.Path(); }
    // Copies the built fixture into the folder; returns the copy's path.
    std::wstring Install(const std::wstring& fixtureExe);
    // Writes the scenario beside the copy (UTF-8 "name=value" lines).
    void Scenario(const std::wstring& exe, const std::wstring& lines);
    // What the copy recorded on its last run ("name", "value"), oldest first;
    // empty when it did not run.
    std::vector<std::pair<std::wstring, std::wstring>> Received(const std::wstring& exe) const;
    std::vector<std::wstring> ReceivedAll(const std::wstring& exe, const std::wstring& name) const;
    std::wstring ReceivedOne(const std::wstring& exe, const std::wstring& name) const;
    void Forget(const std::wstring& exe);
    // Files of the folder whose names begin with "kel" and end in ".tmp".
    std::vector<std::wstring> ResultFiles() const;

private:
    TempFolder folder_;
};

// The system's text for an error, as FormatMessageW gives it (empty when it
// has none).
std::wstring SystemText(DWORD error);

}  // namespace kelt
