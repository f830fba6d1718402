// sonacap-tagworker: the child program in which the program has the tag
// library parse song files it did not write (see TagWorker.h). It talks
// over its standard input and output, which the program made one socket, and
// writes its notes to its standard error, which the program relays.
#include "TagWorkerChild.h"

#ifdef TAGWORKER_ADDRESS_SANITIZER
// Freed memory waits in a quarantine of 256 MB by default; in a worker that
// serves hundreds of songs it would count against the bound on its memory.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
#endif

int main()
{
    return tagworker::TagWorkerChild(0, 1).Run();
}
