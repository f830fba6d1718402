#include "TagWorkerChild.h"

#include "MessageReader.h"
#include "TagWorkerWire.h"
#include "capdev.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#ifdef TAGWORKER_ADDRESS_SANITIZER
extern "C" {
size_t __sanitizer_get_heap_size();
size_t __sanitizer_get_current_allocated_bytes();
void __sanitizer_purge_allocator();
}
#endif

namespace tagworker {

namespace {
// Sanitizer builds reserve terabytes of address space for their shadow
// memory: a bound on the address space cannot work there, and the program's
// watch on the resident memory holds the bound alone.
constexpr uint64_t kLargestPlainAddressSpace = uint64_t(64) << 30;
// Freed memory the process keeps between requests.
constexpr size_t kKeptFreeBytes = 16u << 20;
// What the process may hold between requests beyond what it held before the
// first.
constexpr uint64_t kKeptResidentBytes = 32u << 20;
// How often the watch looks at the request being served. An ordinary song's
// tags are read well within one look.
constexpr int kWatchMs = 5;

uint64_t ProcessorNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

uint64_t SteadyNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string Megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    return text;
}

// The process's address space and what of it is resident.
void Memory(uint64_t* addressSpace, uint64_t* resident)
{
    unsigned long long pages[2] = {0, 0};
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%llu %llu", &pages[0], &pages[1]) != 2)
            pages[0] = pages[1] = 0;
        std::fclose(statm);
    }
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    *addressSpace = pages[0] * page;
    *resident = pages[1] * page;
}

// What a large tag took goes back to the system, so that each request starts
// from what the process holds between requests, and the bound on its memory
// is the request's own. Not after every request: what an ordinary song's tags
// took would be taken from the system again at once, at a cost several times
// the read's. Whether there was much to give back.
bool GiveBackFreeMemory()
{
#ifdef TAGWORKER_ADDRESS_SANITIZER
    // The sanitizer's allocator keeps what was freed, in its quarantine and
    // in its size classes, whatever the C library would do.
    if (__sanitizer_get_heap_size() - __sanitizer_get_current_allocated_bytes() <= kKeptFreeBytes)
        return false;
    __sanitizer_purge_allocator();
#else
    if (::mallinfo2().fordblks <= kKeptFreeBytes)
        return false;
    ::malloc_trim(0);
#endif
    return true;
}

// The song's front cover (the program puts its chosen cover there): the
// first attached picture of that type in its ID3v2 tag.
const TagLib::ID3v2::AttachedPictureFrame* FrontCover(TagLib::File* file)
{
    TagLib::ID3v2::Tag* tag = nullptr;
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file))
        tag = mp3->ID3v2Tag(false);
    else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        tag = wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
    if (!tag)
        return nullptr;
    for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["APIC"]) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return picture;
    }
    return nullptr;
}

bool Sha1(const TagLib::ByteVector& bytes, unsigned char out[20])
{
    unsigned int size = 0;
    return EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha1(), nullptr) == 1 && size == 20;
}

// A text as it crosses: cut to its bound, in UTF-8. Cut before it is
// converted, so that a text of megabytes is never held again in UTF-8.
std::string Cut(const TagLib::String& text)
{
    const bool longer = text.size() > kMaxAnswerTextBytes;
    return CutText((longer ? text.substr(0, kMaxAnswerTextBytes) : text).to8Bit(true));
}

// A path as the capdev layer takes it: CAPDEV_PATH_UNITS units, zero after
// those that crossed. Units that fill the array leave it unterminated, as
// they did on the program's side.
bool PathUnits(WireMessage& request, std::vector<char16_t>* units, bool* present)
{
    std::string bytes;
    if (!request.TakeText(present, &bytes))
        return false;
    if (bytes.size() % 2 || bytes.size() > 2 * CAPDEV_PATH_UNITS)
        return false;
    units->assign(CAPDEV_PATH_UNITS, 0);
    for (size_t i = 0; i < bytes.size() / 2; ++i)
        (*units)[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i])
                                            | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return true;
}
} // namespace

TagWorkerChild::TagWorkerChild(int in, int out)
    : m_in(in)
    , m_out(out)
{
    // A worker that dies leaves no core behind: its input is what it got.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    Memory(&m_baseAddressSpace, &m_baseResident);
    m_addressSpaceBounded = m_baseAddressSpace > 0 && m_baseAddressSpace < kLargestPlainAddressSpace;
    m_watch = std::thread([this] { Watch(); });
}

TagWorkerChild::~TagWorkerChild()
{
    {
        std::lock_guard<std::mutex> lock(m_watchLock);
        m_quit = true;
    }
    m_watchWake.notify_one();
    m_watch.join();
}

void TagWorkerChild::BeginWatch(const RequestBounds& bounds)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_watchLock);
        m_watched = bounds;
        m_cpuAtBeginNs = ProcessorNs();
        m_deadlineNs = bounds.wallMs > 0 ? SteadyNs() + uint64_t(bounds.wallMs) * 1000000u : 0;
        m_serving = true;
        wake = m_watchIdle;
    }
    // Only a watch that waits for work is woken: one between its looks
    // comes to this request at its next look, and requests served one after
    // another cost no wake-up each.
    if (wake)
        m_watchWake.notify_one();
}

void TagWorkerChild::EndWatch()
{
    // Waits while the watch answers for the request; it then ends the
    // process, and this answer is never written.
    std::lock_guard<std::mutex> lock(m_watchLock);
    m_serving = false;
}

void TagWorkerChild::Watch()
{
    std::unique_lock<std::mutex> lock(m_watchLock);
    for (;;) {
        m_watchIdle = true;
        m_watchWake.wait(lock, [this] { return m_serving || m_quit; });
        m_watchIdle = false;
        m_watchWake.wait_for(lock, std::chrono::milliseconds(kWatchMs), [this] { return m_quit; });
        if (m_quit)
            return;
        if (!m_serving)
            continue;
        uint64_t addressSpace = 0;
        uint64_t resident = 0;
        Memory(&addressSpace, &resident);
        std::string why;
        uint8_t kind = kOutOfBounds;
        if (m_watched.memoryBytes > 0 && resident > m_watched.memoryBytes) {
            why = "held " + Megabytes(resident) + ", more than its bound of " + Megabytes(m_watched.memoryBytes);
        } else if (m_watched.cpuMs > 0 && ProcessorNs() - m_cpuAtBeginNs > uint64_t(m_watched.cpuMs) * 1000000u) {
            why = "took more than " + std::to_string(m_watched.cpuMs) + " ms of processor time";
        } else if (m_deadlineNs > 0 && SteadyNs() > m_deadlineNs) {
            why = "was not done within " + std::to_string(m_watched.wallMs) + " ms of beginning the request";
            kind = kOutOfTime;
        }
        if (why.empty())
            continue;
        WireMessage out;
        out.PutU8(kind);
        out.PutBytes(why);
        WriteAll(m_out, out.Framed());
        // The tag library's objects are in the middle of being made: nothing
        // of this process is worth keeping.
        ::_exit(4);
    }
}

int TagWorkerChild::Run()
{
    // The program waits for this before it counts anything against the
    // worker's first request.
    if (!WriteAll(m_out, ReadyFramed()))
        return 0;
    MessageReader requests(m_in);
    for (;;) {
        std::string bytes;
        if (!requests.Next(&bytes))
            return 0;
        WireMessage request(std::move(bytes));
        WireMessage answer;
        bool served = false;
        try {
            served = Serve(request, &answer);
        } catch (const std::bad_alloc&) {
            EndWatch();
            WireMessage out;
            out.PutU8(kOutOfBounds);
            WriteAll(m_out, out.Framed());
            // The tag library's objects are half made: this process is done.
            ::_exit(3);
        } catch (const std::length_error&) {
            EndWatch();
            WireMessage out;
            out.PutU8(kOutOfBounds);
            WriteAll(m_out, out.Framed());
            ::_exit(3);
        }
        EndWatch();
        // A request this side cannot read: the two no longer agree.
        if (!served)
            return 2;
        // What the tag library left behind goes first; a worker that could
        // not give enough of it back ends with this answer (some allocators,
        // a sanitizer's, keep much of it), rather than start the next request
        // from it.
        uint64_t addressSpace = 0;
        uint64_t resident = 0;
        if (GiveBackFreeMemory())
            Memory(&addressSpace, &resident);
        const bool ending = resident > m_baseResident + kKeptResidentBytes;
        if (ending) {
            WireMessage last;
            last.PutU8(kAnsweredEnding);
            last.PutRaw(answer.Bytes().substr(1));
            answer = last;
        }
        if (!WriteAll(m_out, answer.Framed()) || ending)
            return 0;
    }
}

void TagWorkerChild::Bound(const RequestBounds& bounds)
{
    rlimit limit{};
    const uint64_t memoryBytes = (bounds.flags & kWatchOnly) ? 0 : bounds.memoryBytes;
    if (m_addressSpaceBounded && memoryBytes != m_memoryBound && ::getrlimit(RLIMIT_AS, &limit) == 0) {
        limit.rlim_cur = memoryBytes == 0 ? limit.rlim_max
                                          : static_cast<rlim_t>(std::min<uint64_t>(m_baseAddressSpace + memoryBytes,
                                                                                   limit.rlim_max));
        if (::setrlimit(RLIMIT_AS, &limit) == 0)
            m_memoryBound = memoryBytes;
    }
    const uint32_t cpuSeconds = (bounds.cpuMs + 999) / 1000;
    // Processor time counts from the process's start: the bound is what it
    // used so far and up to twice the request's share, set again only when
    // less than one share is left. The watch holds the request's own share;
    // this holds should the watch itself be held up.
    rusage usage{};
    if (cpuSeconds == 0 || ::getrusage(RUSAGE_SELF, &usage) != 0)
        return;
    const uint64_t used = static_cast<uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    if (used + cpuSeconds <= m_cpuBound && m_cpuBound <= used + 2 * uint64_t(cpuSeconds))
        return;
    if (::getrlimit(RLIMIT_CPU, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(std::min<uint64_t>(used + 2 * uint64_t(cpuSeconds), limit.rlim_max));
        if (::setrlimit(RLIMIT_CPU, &limit) == 0)
            m_cpuBound = limit.rlim_cur;
    }
}

bool TagWorkerChild::Serve(WireMessage& request, WireMessage* answer)
{
    uint8_t kind = 0;
    RequestBounds bounds;
    if (!request.TakeU8(&kind) || !TakeBounds(request, &bounds))
        return false;
    Bound(bounds);
    BeginWatch(bounds);
    switch (kind) {
    case kReadTags:
        return ReadTags(request, answer);
    case kWriteTags:
        return WriteTags(request, answer);
    default:
        return false;
    }
}

bool TagWorkerChild::ReadTags(WireMessage& request, WireMessage* answer)
{
    std::string path;
    uint8_t withCover = 0;
    if (!request.TakeBytes(&path) || !request.TakeU8(&withCover) || !request.Done()
        || path.find('\0') != std::string::npos)
        return false;
    // Read as the library always read them: the generic tag of the reader the
    // file's name picks, without the audio's properties.
    const TagLib::FileRef file(path.c_str(), false);
    const TagLib::Tag* tag = file.isNull() ? nullptr : file.tag();
    answer->PutU8(kAnswered);
    answer->PutBytes(tag ? Cut(tag->title()) : std::string());
    answer->PutBytes(tag ? Cut(tag->artist()) : std::string());
    answer->PutBytes(tag ? Cut(tag->album()) : std::string());
    answer->PutBytes(tag ? Cut(tag->genre()) : std::string());
    answer->PutU32(tag ? tag->year() : 0);
    const TagLib::ID3v2::AttachedPictureFrame* cover = withCover && !file.isNull() ? FrontCover(file.file()) : nullptr;
    unsigned char print[20] = {};
    const bool printed = cover && !cover->picture().isEmpty() && Sha1(cover->picture(), print);
    answer->PutU8(printed ? 1 : 0);
    answer->PutU64(printed ? cover->picture().size() : 0);
    answer->PutBytes(print, printed ? sizeof print : 0);
    return true;
}

bool TagWorkerChild::WriteTags(WireMessage& request, WireMessage* answer)
{
    uint8_t hasTags = 0;
    if (!request.TakeU8(&hasTags))
        return false;
    bool present[6] = {};
    std::string texts[6];
    if (hasTags) {
        for (int i = 0; i < 6; ++i) {
            if (!request.TakeText(&present[i], &texts[i]) || texts[i].find('\0') != std::string::npos)
                return false;
        }
    }
    std::vector<char16_t> source;
    std::vector<char16_t> destination;
    bool hasSource = false;
    bool hasDestination = false;
    if (!PathUnits(request, &source, &hasSource) || !PathUnits(request, &destination, &hasDestination)
        || !request.Done())
        return false;
    auto text = [&](int i) { return present[i] ? texts[i].c_str() : nullptr; };
    const MusicTagsInfo tags{text(0), text(1), text(2), text(3), text(4), text(5)};
    const int code = ::SetMusicTagsInfo(hasTags ? &tags : nullptr, hasSource ? source.data() : nullptr,
                                        hasDestination ? destination.data() : nullptr);
    answer->PutU8(kAnswered);
    answer->PutU32(static_cast<uint32_t>(code));
    return true;
}

} // namespace tagworker
