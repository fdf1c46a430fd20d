// The account an action runs as: the user of the thread's token while it
// impersonates one, else of the process's (the system account in a
// deferred action that does not impersonate).
#pragma once

#include <windows.h>

namespace kel {

class RunningAccount {
public:
    RunningAccount();
    RunningAccount(const RunningAccount&) = delete;
    RunningAccount& operator=(const RunningAccount&) = delete;

    // nullptr when the token could not be read.
    PSID Sid() const { return sid_; }
    // Its identifier's length in bytes (0 without one).
    DWORD Size() const { return sid_ ? GetLengthSid(sid_) : 0; }

private:
    alignas(TOKEN_USER) BYTE user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    PSID sid_ = nullptr;
};

}  // namespace kel
