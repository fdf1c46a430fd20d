// Where a core rule hands its log lines: the installation log in the shell
// (SessionLog, session.h), a list in the tests.
#pragma once

namespace kel {

class LogSink {
public:
    // Adds a ready text to the log.
    virtual void Log(const char16_t* text) = 0;

protected:
    ~LogSink() = default;
};

}  // namespace kel
