#pragma once
// The tag worker's side: it serves the program's requests one after another
// on one descriptor pair, each under the bounds the request names, and ends
// when the program closes its end, when a request ran out of memory (what the
// tag library left behind then is not worth keeping), or when it could not
// give back what a request took.

#include <cstdint>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define TAGWORKER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAGWORKER_ADDRESS_SANITIZER 1
#endif
#endif

namespace tagworker {

class WireMessage;

class TagWorkerChild
{
public:
    TagWorkerChild(int in, int out);
    // Serves until the end; the exit status.
    int Run();

private:
    // The answer to one request; false when the request is spoilt.
    bool Serve(WireMessage& request, WireMessage* answer);
    bool ReadTags(WireMessage& request, WireMessage* answer);
    bool WriteTags(WireMessage& request, WireMessage* answer);
    // The process's own bounds for the next request: its address space (where
    // the build lets it) and its processor time.
    void Bound(uint64_t memoryBytes, uint32_t cpuSeconds);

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
};

} // namespace tagworker
