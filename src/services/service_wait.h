// Waiting for a service to reach a state: one start or stop request, then
// status queries 100 ms apart, at most 601 queries and 600 pauses. Written
// over an injected service so the one-minute time-outs are tested without
// the minute.
#pragma once

#include <cstdint>

#include "runtime/windows_values.h"

namespace kel {

constexpr uint32_t kServicePollMs = 100;
constexpr uint32_t kServicePollPauses = 600;

// One transition: the error of the request that counts as success and the
// state awaited.
struct ServiceTransition {
    uint32_t alreadyThereError;
    uint32_t awaitedState;
};
inline constexpr ServiceTransition kStartTransition{kErrorServiceAlreadyRunning, kServiceRunning};
inline constexpr ServiceTransition kStopTransition{kErrorServiceNotActive, kServiceStopped};

// What a transition needs of the service; each call gives 0 or a Windows error.
class ServiceControl {
public:
    // StartServiceW or ControlService(SERVICE_CONTROL_STOP), as the transition asks.
    virtual uint32_t Request() = 0;
    // QueryServiceStatus: the service's current state.
    virtual uint32_t QueryState(uint32_t* state) = 0;
    virtual void Pause(uint32_t milliseconds) = 0;

protected:
    ~ServiceControl() = default;
};

// Sends the request and waits for the awaited state: 0, kErrorTimeout, or
// the error of the failing call. Only the awaited state ends the wait early.
uint32_t RunServiceTransition(const ServiceTransition& transition, ServiceControl& service);

// The recovery settings every installed service gets: the failure count is
// reset after an hour, and each of three failures restarts it after 1 s.
constexpr uint32_t kRecoveryResetSeconds = 3600;
constexpr uint32_t kRecoveryActionCount = 3;
constexpr uint32_t kRecoveryDelayMs = 1000;

}  // namespace kel
