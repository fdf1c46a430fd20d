#include "services/service_wait.h"

namespace kel {

uint32_t RunServiceTransition(const ServiceTransition& transition, ServiceControl& service) {
    uint32_t error = service.Request();
    if (error != 0) return error == transition.alreadyThereError ? 0 : error;
    uint32_t passes = 0;
    for (;;) {
        uint32_t state = 0;
        error = service.QueryState(&state);
        if (error != 0) return error;
        if (state == transition.awaitedState) return 0;
        if (++passes > kServicePollPauses) return kErrorTimeout;
        service.Pause(kServicePollMs);
    }
}

}  // namespace kel
