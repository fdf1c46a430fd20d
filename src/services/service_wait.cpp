#include "services/service_wait.h"

namespace kel {

uint32_t RunServiceTransition(const ServiceTransition& transition, const ServiceCalls& calls) {
    uint32_t error = calls.request(calls.context);
    if (error != 0) return error == transition.alreadyThereError ? 0 : error;
    uint32_t passes = 0;
    for (;;) {
        uint32_t state = 0;
        error = calls.query(calls.context, &state);
        if (error != 0) return error;
        if (state == transition.awaitedState) return 0;
        if (++passes > kServicePollPauses) return kErrorTimeout;
        calls.sleep(calls.context, kServicePollMs);
    }
}

}  // namespace kel
