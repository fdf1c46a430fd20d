#include "programs/program_run.h"

#include "programs/argument_mask.h"

namespace kel {

ProgramRun::ProgramRun(ProgramHost& host, const ProgramLine& line) : host_(host), line_(line) {
    // Taken before the start: CreateProcessW may write into the line.
    StringCchCopyW(logged_, kLogChars, line.logged ? line.logged : line.line);
    // The package's own lines may hand a program the services' password.
    MaskPasswordArguments(logged_);
    if (line.label) {
        size_t length = TextLength(logged_);
        StringCchPrintfW(logged_ + length, kLogChars - length, u" (%s)", line.label);
    }
}

void ProgramRun::LogRun(const char16_t* format, uint32_t code) {
    char16_t text[kLogChars];
    StringCchPrintfW(text, kLogChars, format, logged_, code);
    host_.Log(text);
}

uint32_t ProgramRun::Start() {
    startError_ =
        line_.cut ? kErrorLineTooLong : host_.Start(line_.line, line_.flags, ProgramWindow::Hidden, line_.folder);
    started_ = startError_ == 0;
    if (!started_) LogRun(u"CreateProcess %s error %u", startError_);
    return startError_;
}

uint32_t ProgramRun::Finish(ExitCodeMapping map) {
    if (started_) host_.Wait();
    return Ended(map);
}

uint32_t ProgramRun::Ended(ExitCodeMapping map) {
    if (!started_) return startError_;
    uint32_t code = 0;
    if (!host_.ExitCode(&code)) {
        // A code that cannot be read is no success, even from a call that set no error.
        if (code == 0) code = kErrorGenFailure;  // a failed call that set no error
        LogRun(u"GetExitCodeProcess %s error %u", code);
        return code;
    }
    if (map) code = map(code);
    if (code != 0) LogRun(u"%s returned %u", code);
    return code;
}

uint32_t ProgramRun::Run(ExitCodeMapping map) {
    uint32_t error = Start();
    return error != 0 ? error : Finish(map);
}

}  // namespace kel
