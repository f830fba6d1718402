#pragma once

#include "TagWorker.h"

#include <cstdint>
#include <string>

// While it lives, the tag workers made meanwhile may hold `memoryBytes` (the
// program's take 256 MB), as a tag the check does not know the cost of would
// make them; or they are another program. The defaults before come back
// after, so that no other test of the same process meets them.
class WorkerBound
{
public:
    explicit WorkerBound(uint64_t memoryBytes, const std::string& program = std::string())
    {
        TagWorker::Options options = m_saved;
        options.memoryBytes = memoryBytes;
        if (!program.empty())
            options.program = program;
        TagWorker::SetDefaults(options);
    }
    ~WorkerBound() { TagWorker::SetDefaults(m_saved); }
    WorkerBound(const WorkerBound&) = delete;
    WorkerBound& operator=(const WorkerBound&) = delete;

private:
    const TagWorker::Options m_saved = TagWorker::Defaults();
};
