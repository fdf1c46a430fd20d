// What the main service installation shows while its setup program runs:
// the phases of "MirrorState" "State", the unit of a byte count, and the
// watch loop over the progress section, written over an injected system so
// that it is tested natively without waiting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/windows_values.h"
#include "text/text.h"

namespace kel {

constexpr const char16_t* kMainServiceActionName = u"InstallMainService";
// "State" read with this default means the key is absent.
constexpr uint32_t kSetupStateAbsent = 0xFFFFFFFFu;
constexpr uint32_t kSetupStateDownload = 0;
// The progress section is read afresh each time the wait for the program
// times out.
constexpr uint32_t kSetupWatchMs = 500;

// The texts of the deferred data that the progress uses (fields 4 to 11).
struct SetupTexts {
    const char16_t* mainDescription;      // field 4
    const char16_t* downloadDescription;  // field 5
    const char16_t* stateOneDescription;  // field 6
    const char16_t* downloadTemplate;     // field 7
    const char16_t* unitLabels[4];        // fields 8 to 11: bytes, KB, MB, GB
};

// A byte count in its unit: the number shown and which label goes with it.
struct ByteCount {
    uint32_t value;
    size_t unit;  // index into SetupTexts::unitLabels
};
ByteCount InUnit(uint32_t bytes);

// The action start that a change of "State" to state sends; false when the
// state shows nothing (2, absent, unknown).
struct PhaseStart {
    const char16_t* description;
    const char16_t* progressTemplate;
    bool blankLine;  // followed by the action-data line " "
};
bool PhaseStartFor(uint32_t state, const SetupTexts& texts, PhaseStart* start);

// One download progress line: fields 1 to 5 of the record.
struct DownloadLine {
    uint32_t done;
    const char16_t* doneLabel;
    uint32_t total;
    const char16_t* totalLabel;
    const char16_t* file;
};
// The line for these counts; false when none is sent (more done than to
// do, or no file name).
bool DownloadLineFor(uint32_t done, uint32_t total, const char16_t* file, const SetupTexts& texts,
                     DownloadLine* line);

// What the watch loop needs of the running setup program and the installer.
class SetupWatch {
public:
    virtual uint32_t ReadState() = 0;
    // "BytesDownloaded", "BytesToDownload" and "DownloadingFile" (into cch).
    virtual void ReadDownload(uint32_t* done, uint32_t* total, char16_t* file, size_t cch) = 0;
    virtual void ActionStart(const char16_t* description, const char16_t* progressTemplate) = 0;
    virtual void BlankLine() = 0;
    // True when the user cancelled.
    virtual bool Progress(const DownloadLine& line) = 0;
    virtual void Terminate(uint32_t exitCode) = 0;
    // True once the program has ended (or the wait failed).
    virtual bool WaitForEnd(uint32_t milliseconds) = 0;

protected:
    ~SetupWatch() = default;
};

// Watches the program until it ends or the user cancels a progress line
// (the program is then terminated with kErrorCancelled). No overall limit.
void WatchSetup(const SetupTexts& texts, SetupWatch& watch);

}  // namespace kel
