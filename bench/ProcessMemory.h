// The resident size of this process, read from /proc/self/status, and its peak, which can be
// reset so that one measurement's peak does not mix with what came before.
#pragma once

#include <cstdint>

namespace bench {

class ProcessMemory {
  public:
    static uint64_t ResidentBytes();  // VmRSS
    static uint64_t PeakBytes();      // VmHWM, since start or the last ResetPeak
    // Makes the peak the current resident size (false where the kernel does not allow it).
    static bool ResetPeak();
    // Bytes the C library's allocator has handed out and not yet got back.
    static uint64_t HeapInUse();
};

}  // namespace bench
