/*
 * Reads this process's CPU time and memory from the system and lifts its open-file limit; a figure
 * that cannot be read stays 0.
 */
#include "server/daemon/ProcessStats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace server {

ProcessStats ReadProcessStats() {
    ProcessStats stats;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        // Seconds and microseconds are summed apart: 1.7 s user and 0.6 s system give 1 + 1300000
        // / 1e6 = 2.3.
        stats.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0;
        unsigned long long resident = 0;
        if (std::fscanf(statm, "%llu %llu", &size, &resident) == 2) {
            // statm counts pages, so 2000 resident pages of 4096 bytes are 8192000 bytes.
            stats.residentBytes = resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
        }
        std::fclose(statm);
    }
    return stats;
}

std::uint64_t RaiseOpenFileLimit() {
    rlimit limit{};
    // Returns 0 for an unknown limit; ServerDaemon::Start then leaves out its descriptor warning.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // A process may raise its soft limit up to the hard one without privileges. If the call
        // fails, the old limit is what gets returned.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace server
