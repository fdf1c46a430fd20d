// Waiting for a service to reach a state: one start or stop request, then
// status queries 100 ms apart, at most 601 queries and 600 pauses. Written
// over injected calls so the one-minute time-outs are tested without the
// minute.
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

// The calls a transition makes; each returns 0 or a Windows error.
struct ServiceCalls {
    void* context;
    uint32_t (*request)(void* context);                   // StartServiceW / ControlService(STOP)
    uint32_t (*query)(void* context, uint32_t* state);    // QueryServiceStatus
    void (*sleep)(void* context, uint32_t milliseconds);  // Sleep
};

// Sends the request and waits for the awaited state: 0, kErrorTimeout, or
// the error of the failing call. Only the awaited state ends the wait early.
uint32_t RunServiceTransition(const ServiceTransition& transition, const ServiceCalls& calls);

// The recovery settings every installed service gets: the failure count is
// reset after an hour, and each of three failures restarts it after 1 s.
constexpr uint32_t kRecoveryResetSeconds = 3600;
constexpr uint32_t kRecoveryActionCount = 3;
constexpr uint32_t kRecoveryDelayMs = 1000;

}  // namespace kel
