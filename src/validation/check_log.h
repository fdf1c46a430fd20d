// How a core check hands its log lines to the shell, which adds them to the
// installation log (and tests, which collect them).
#pragma once

namespace kel {

using LogSink = void (*)(void* context, const char16_t* text);

}  // namespace kel
