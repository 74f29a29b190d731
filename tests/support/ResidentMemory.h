#pragma once

// The process's resident memory from /proc/self/status, and its peak since a reset (Linux: writing 5 to
// /proc/self/clear_refs starts VmHWM again from what is resident now).

#include "tests/support/Sanitizers.h"
#include <fstream>
#include <string>

namespace zev::test
{
/** Megabytes of the status line `key` ("VmRSS:", "VmHWM:"), or -1 when there is none. */
inline double statusMB (const char* key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    const std::string k (key);
    while (std::getline (status, line))
        if (line.rfind (k, 0) == 0)
            return std::stod (line.substr (k.size())) / 1024.0;
    return -1.0;
}

inline double residentMB() { return statusMB ("VmRSS:"); }
inline double peakResidentMB() { return statusMB ("VmHWM:"); }

/** Starts the peak again from what is resident now; false where the system does not allow it. */
inline bool resetPeakResident()
{
    std::ofstream clear ("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good() && peakResidentMB() <= residentMB() + 1.0;
}

/** The most the resident size rose above its level at the call while `work` ran, in megabytes; -1 when the
    peak cannot be reset, or under a sanitizer, whose shadow memory and quarantine are resident too. */
template <typename Work>
double peakResidentGrowthMB (Work&& work)
{
    if (kUnderSanitizer || ! resetPeakResident())
        return -1.0;
    const double before = residentMB();
    work();
    return peakResidentMB() - before;
}
} // namespace zev::test
