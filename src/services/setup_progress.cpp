#include "services/setup_progress.h"

namespace kel {

namespace {

constexpr uint32_t kKilobyte = 1024;
constexpr uint32_t kMegabyte = 1048576;
constexpr uint32_t kGigabyte = 1073741824;
constexpr const char16_t* kPlainTemplate = u"[1]";

}  // namespace

ByteCount InUnit(uint32_t bytes) {
    if (bytes >= kGigabyte) return {bytes / kGigabyte, 3};
    if (bytes >= kMegabyte) return {bytes / kMegabyte, 2};
    if (bytes >= kKilobyte) return {bytes / kKilobyte, 1};
    return {bytes, 0};
}

bool PhaseStartFor(uint32_t state, const SetupTexts& texts, PhaseStart* start) {
    switch (state) {
        case kSetupStateDownload:
            *start = {texts.downloadDescription, texts.downloadTemplate, false};
            return true;
        case 1:
            *start = {texts.stateOneDescription, kPlainTemplate, true};
            return true;
        case 3:
        case 4:
            *start = {texts.mainDescription, kPlainTemplate, true};
            return true;
        default:
            return false;
    }
}

bool DownloadLineFor(uint32_t done, uint32_t total, const char16_t* file, const SetupTexts& texts,
                     DownloadLine* line) {
    if (done > total || file == nullptr || file[0] == 0) return false;
    ByteCount d = InUnit(done);
    ByteCount t = InUnit(total);
    *line = {d.value, texts.unitLabels[d.unit], t.value, texts.unitLabels[t.unit], file};
    return true;
}

void WatchSetup(const SetupTexts& texts, SetupWatch& watch) {
    uint32_t last = kSetupStateAbsent;
    for (;;) {
        uint32_t state = watch.ReadState();
        if (state != last) {
            PhaseStart start;
            if (PhaseStartFor(state, texts, &start)) {
                watch.ActionStart(start.description, start.progressTemplate);
                // The cancel answer of this line is not acted upon.
                if (start.blankLine) watch.BlankLine();
            }
            last = state;
        }
        if (last == kSetupStateDownload) {
            uint32_t done = 0, total = 0;
            char16_t file[kPathChars] = {};
            watch.ReadDownload(&done, &total, file, kPathChars);
            DownloadLine line;
            if (DownloadLineFor(done, total, file, texts, &line) && watch.Progress(line)) {
                watch.Terminate(kErrorCancelled);
                watch.WaitForEnd(kSetupWatchMs);
                return;
            }
        }
        if (watch.WaitForEnd(kSetupWatchMs)) return;
    }
}

}  // namespace kel
