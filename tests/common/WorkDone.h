#pragma once

// The work code did, measured by what a busy machine leaves as it is: the
// processor time the process spent on it, all its threads together.
// A test that bounds how much a step may cost bounds this, not the time on
// the clock, which grows with whatever else the machine runs.
//
// This folder has no CMakeLists.txt of its own; a test includes this header by path.

#include <ctime>

// The processor time this process has used so far, in milliseconds.
inline double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}
