// The least of the maker's Common OS layer that the download needs: a
// reference-counted acquisition whose first holder repairs "SystemRoot".
#pragma once

#include <cstdint>

namespace kel {

// Acquires the layer; the first acquisition (none other in force) sets
// "SystemRoot" to the Windows folder when "%SystemRoot%" does not expand.
// Returns 0.
uint32_t OsLayerAcquire();
// Releases one acquisition.
void OsLayerRelease();
// Acquisitions in force (for tests).
long OsLayerHolders();

// Holds the layer for a scope.
class OsLayerHold {
public:
    OsLayerHold() { OsLayerAcquire(); }
    ~OsLayerHold() { OsLayerRelease(); }
    OsLayerHold(const OsLayerHold&) = delete;
    OsLayerHold& operator=(const OsLayerHold&) = delete;
};

}  // namespace kel
