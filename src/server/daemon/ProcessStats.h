#pragma once

#include <cstdint>

namespace server {

struct ProcessStats {
    double cpuSeconds = 0;            // user and system time since the process started
    std::uint64_t residentBytes = 0;  // resident memory now
};

ProcessStats ReadProcessStats();

// Raises the soft limit on open files to the hard limit (each peer holds one socket) and
// returns the limit now in force.
std::uint64_t RaiseOpenFileLimit();

}  // namespace server
