#pragma once
// The tag worker's side: it serves the program's requests one after another
// on one descriptor pair, each under the bounds the request names, and ends
// when the program closes its end, when a request ran out of memory (what the
// tag library left behind then is not worth keeping), or when it could not
// give back what a request took.

#include "TagWorkerWire.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define TAGWORKER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAGWORKER_ADDRESS_SANITIZER 1
#endif
#endif

namespace tagworker {

class TagWorkerChild
{
public:
    TagWorkerChild(int in, int out);
    ~TagWorkerChild();
    TagWorkerChild(const TagWorkerChild&) = delete;
    TagWorkerChild& operator=(const TagWorkerChild&) = delete;
    // Serves until the end; the exit status.
    int Run();

private:
    // The answer to one request; false when the request is spoilt.
    bool Serve(WireMessage& request, WireMessage* answer);
    bool ReadTags(WireMessage& request, WireMessage* answer);
    bool WriteTags(WireMessage& request, WireMessage* answer);
    // The process's own bounds for the next request: its address space (where
    // the build lets it) and its processor time.
    void Bound(const RequestBounds& bounds);
    // The watch over the request being served: the process's resident memory,
    // its processor time and the time by the clock since it began on the
    // request, looked at every few milliseconds on a thread of its own. Past
    // one, the watch answers the request "beyond bounds" (or, for the clock,
    // "out of time") and ends the process, whether or not the program waits
    // for the answer meanwhile.
    void Watch();
    // Serving starts and ends under m_watchLock: an answer is written only
    // once the watch let go of its request, and the watch ends the process
    // only while the request is still being served.
    void BeginWatch(const RequestBounds& bounds);
    void EndWatch();

    int m_in;
    int m_out;
    // The address space the process held before any request: the bound on
    // memory comes on top of it.
    uint64_t m_baseAddressSpace = 0;
    uint64_t m_baseResident = 0;
    bool m_addressSpaceBounded = false;
    // The bounds set now.
    uint64_t m_memoryBound = 0;
    uint64_t m_cpuBound = 0;

    // Shared with the watch's thread, under m_watchLock.
    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    bool m_serving = false;
    bool m_quit = false;
    bool m_watchIdle = false;   // the watch waits for a request to be served
    RequestBounds m_watched;
    uint64_t m_cpuAtBeginNs = 0;
    uint64_t m_deadlineNs = 0;   // on the steady clock; 0 none
    std::thread m_watch;
};

} // namespace tagworker
