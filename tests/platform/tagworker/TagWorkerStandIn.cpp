// A stand-in for the tag worker that misbehaves as each request asks: what
// the program must bound whatever the tag library does. It has no watch of
// its own: the program's side alone bounds it. A read request's path names
// the behaviour by its file name without its ending ("/x/sleep.mp3" sleeps):
//   "notes N"   N long lines on its standard error, then an answer
//   "allocate"  memory taken and touched without end
//   "sleep"     no answer, ever
//   "stall N"   an answer with that title after N ms (as a worker stopped a
//               moment, or waiting on a slow disk)
//   "die"       an end without an answer
//   "huge"      an answer longer than any answer may be
//   "garbage"   an answer that cannot be read
//   "last"      an answer with that title, as the last before it ends (as a
//               worker that could not give back what a request took does)
//   anything else: an answer with that name as the title
// Started under a name ending "-mute" (a link to it), it says nothing at its
// start, as a worker of another build would not; under one ending "-silent"
// it says nothing at all (a worker stuck before it is ready), and under one
// ending "-deaf" it says it is ready and then answers nothing. With
// TAGWORKER_STANDIN_STARTS set, each start adds a line to that file.
// A write request to a destination named "report" answers, as its code, which
// of the request's pointers were present (bit 0 to 5 the texts, 6 the tag set,
// 7 and 8 the paths) and, from bit 9, the length of its texts together; any
// other makes a temporary copy beside its destination, as the capdev layer
// does, and then takes memory without end.
#include "MessageReader.h"
#include "TagWorkerWire.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace tagworker;

namespace {
void AnswerTitle(const std::string& title, Answer kind = kAnswered)
{
    WireMessage answer;
    answer.PutU8(kind);
    answer.PutBytes(title);
    for (int i = 0; i < 3; ++i)
        answer.PutBytes(std::string());
    answer.PutU32(0);
    answer.PutU8(0);
    answer.PutU64(0);
    answer.PutBytes(std::string());
    WriteAll(1, answer.Framed());
}

[[noreturn]] void AllocateWithoutEnd()
{
    std::vector<char*> held;
    for (;;) {
        char* block = static_cast<char*>(std::malloc(1 << 20));
        if (!block)
            continue;
        std::memset(block, 1, 1 << 20);
        held.push_back(block);
    }
}
bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string self = argc > 0 ? argv[0] : "";
    if (const char* starts = std::getenv("TAGWORKER_STANDIN_STARTS")) {
        if (FILE* file = std::fopen(starts, "a")) {
            std::fputs("started\n", file);
            std::fclose(file);
        }
    }
    if (EndsWith(self, "-silent")) {
        for (;;)
            pause();
    }
    if (!EndsWith(self, "-mute"))
        WriteAll(1, ReadyFramed());
    MessageReader requests(0);
    for (;;) {
        std::string bytes;
        if (!requests.Next(&bytes))
            return 0;
        if (EndsWith(self, "-deaf"))
            continue;
        WireMessage request(bytes);
        uint8_t kind = 0;
        RequestBounds bounds;
        request.TakeU8(&kind);
        TakeBounds(request, &bounds);
        if (kind == kWriteTags) {
            uint8_t hasTags = 0;
            request.TakeU8(&hasTags);
            uint32_t report = hasTags ? 1u << 6 : 0;
            bool present = false;
            std::string text;
            for (int i = 0; hasTags && i < 6; ++i) {
                request.TakeText(&present, &text);
                report |= (present ? 1u : 0u) << i;
                report += static_cast<uint32_t>(text.size()) << 9;
            }
            std::string units[2];
            for (int i = 0; i < 2; ++i) {
                request.TakeText(&present, &units[i]);
                report |= (present ? 1u : 0u) << (7 + i);
            }
            std::string destination;
            for (size_t i = 0; i + 1 < units[1].size(); i += 2)
                destination.push_back(units[1][i]);   // the tests' paths are ASCII
            const std::string folder = destination.substr(0, destination.rfind('/') + 1);
            if (destination.size() >= 6 && destination.compare(destination.size() - 6, 6, "report") == 0) {
                WireMessage answer;
                answer.PutU8(kAnswered);
                answer.PutU32(report);
                WriteAll(1, answer.Framed());
                continue;
            }
            std::string copy = folder + ".capdev-tags-XXXXXX";
            close(mkstemp(&copy[0]));
            AllocateWithoutEnd();
        }
        std::string fullPath;
        request.TakeBytes(&fullPath);
        const std::string name = fullPath.substr(fullPath.rfind('/') + 1);
        const std::string path = name.rfind("notes ", 0) == 0 ? name : name.substr(0, name.find('.'));
        if (path.rfind("notes ", 0) == 0) {
            const int lines = std::atoi(path.c_str() + 6);
            const std::string line(2000, 'n');
            for (int i = 0; i < lines; ++i)
                std::fprintf(stderr, "note %d %s\n", i, line.c_str());
            std::fflush(stderr);
            AnswerTitle("noted");
        } else if (path == "allocate") {
            AllocateWithoutEnd();
        } else if (path.rfind("stall ", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(path.c_str() + 6)));
            AnswerTitle(path);
        } else if (path == "sleep") {
            for (;;)
                pause();
        } else if (path == "die") {
            std::fprintf(stderr, "dying\n");
            std::_Exit(9);
        } else if (path == "huge") {
            WriteAll(1, std::string("\xff\xff\xff\x7f", 4));
        } else if (path == "last") {
            AnswerTitle(path, kAnsweredEnding);
            return 0;
        } else if (path == "garbage") {
            WireMessage answer;
            answer.PutU8(kAnswered);
            answer.PutU32(7);
            WriteAll(1, answer.Framed());
        } else {
            AnswerTitle(path);
        }
    }
}
