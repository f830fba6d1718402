#include "TagWorker.h"

#include "TagWorkerWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// How often the worker's memory is looked at while a request runs. Ordinary
// songs answer well within it and are never looked at.
constexpr int kWatchMs = 10;
// A line of notes is cut there, and a request relays so many lines at most.
constexpr size_t kLongestNote = 1000;
constexpr int kNotesPerRequest = 50;
// What the log takes of all workers' notes in a session: a worker that writes
// without end on every request (a broken build, a library that complains of
// every file) costs it that much, not a line for every song.
constexpr uint64_t kNoteBytesPerSession = 64 * 1024;
// What one look at the worker's standard error reads at most: a worker that
// writes without end costs each look that much, and then waits on a full pipe
// until its request's time runs out.
constexpr size_t kNoteBytesPerLook = 64 * 1024;
// What a write may take besides its bound: a second for every 16 MB it copies.
constexpr uint64_t kCopiedBytesPerSecond = 16ull * 1024 * 1024;
// What the capdev layer holds of a cover while it writes, counted in covers:
// the file's bytes, the tag library's copy and the frame and tag it renders
// (a 65 MB cover written over a song holding one took 272 MB).
constexpr uint64_t kCoverCopies = 4;
// The largest cover file the capdev layer reads (a 4,096-pixel square picture
// stored plainly, with room for its headers).
constexpr uint64_t kLargestCover = 4096ull * 4096 * 4 + 1024 * 1024;
// capdev's temporary copies: this name and six characters mkstemp picks.
constexpr char kCopyPrefix[] = ".capdev-tags-";

std::mutex g_defaultsLock;
TagWorker::Options g_defaults;
// The bytes of notes relayed this session, by all objects on any thread.
std::atomic<uint64_t> g_noteBytes{0};
std::atomic<bool> g_noteSessionCut{false};

std::string ProgramBesideThisOne()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "sonacap-tagworker";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "sonacap-tagworker";
}

std::string Megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    return text;
}

// Up to CAPDEV_PATH_UNITS units of a path, its terminator left out; all of
// them when none comes within (the worker then sees it unterminated, as the
// capdev layer would here).
std::string PathUnits(const char16_t* path)
{
    std::string bytes;
    for (size_t i = 0; i < CAPDEV_PATH_UNITS && path[i] != 0; ++i) {
        bytes.push_back(static_cast<char>(path[i] & 0xff));
        bytes.push_back(static_cast<char>(path[i] >> 8));
    }
    return bytes;
}

// A terminated UTF-16 path in UTF-8, as the capdev layer spells it; empty
// when it is not one that layer takes.
std::string Utf8Path(const char16_t* path)
{
    size_t units = 0;
    while (path && units < CAPDEV_PATH_UNITS && path[units] != 0)
        ++units;
    if (!path || units == 0 || units >= CAPDEV_PATH_UNITS)
        return std::string();
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const iconv_t convert = ::iconv_open("UTF-8", "UTF-16LE");
#else
    const iconv_t convert = ::iconv_open("UTF-8", "UTF-16BE");
#endif
    if (convert == reinterpret_cast<iconv_t>(-1))
        return std::string();
    // Four bytes of UTF-8 at most for each unit.
    std::string out(4 * units, '\0');
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(path));
    size_t inLeft = units * sizeof(char16_t);
    char* to = &out[0];
    size_t outLeft = out.size();
    const bool whole = ::iconv(convert, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    ::iconv_close(convert);
    out.resize(whole ? out.size() - outLeft : 0);
    return out;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The temporary copies a write cut short left in `folder`: capdev's names,
// this user's regular files changed since the write began. Writes are one at
// a time, so such a file is that write's.
void RemoveLeftCopies(const std::string& folder, time_t since)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const size_t prefix = sizeof kCopyPrefix - 1;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix + 6 || name.compare(0, prefix, kCopyPrefix) != 0)
            continue;
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()
            && st.st_ctime >= since)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

uint64_t FileSize(const char* path)
{
    struct stat st {};
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// Why a worker said it went beyond a bound: what it says, or, saying
// nothing, that it ran out of the memory it may take.
std::string OutOfBoundsWhy(tagworker::WireMessage& answer, uint64_t memoryBytes)
{
    std::string said;
    answer.TakeBytes(&said);
    if (said.empty())
        return "the tag worker ran out of the memory it may take (" + Megabytes(memoryBytes) + ")";
    return "the tag worker " + tagworker::CutText(said, 200);
}

std::string HowItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "it ended on signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "it ended with status " + std::to_string(WEXITSTATUS(status));
    return "it ended";
}
} // namespace

std::string TagWorker::Program() const
{
    return m_options.program.empty() ? ProgramBesideThisOne() : m_options.program;
}

TagWorker::Options TagWorker::Defaults()
{
    std::lock_guard<std::mutex> guard(g_defaultsLock);
    return g_defaults;
}

void TagWorker::SetDefaults(const Options& options)
{
    std::lock_guard<std::mutex> guard(g_defaultsLock);
    g_defaults = options;
}

TagWorker::TagWorker(const Options& options)
    : m_options(options)
{
    m_note = [](const std::string& line) { std::fprintf(stderr, "sonacap-tagworker: %s\n", line.c_str()); };
}

TagWorker::~TagWorker()
{
    // Answers still to come are wanted no more: a worker busy with one is not
    // waited for.
    End(!m_pending.empty());
    for (pid_t pid : m_unreaped)
        ::waitpid(pid, nullptr, WNOHANG);
}

void TagWorker::SetNoteFunction(std::function<void(const std::string&)> note)
{
    m_note = std::move(note);
}

void TagWorker::StartNoteSession()
{
    g_noteBytes = 0;
    g_noteSessionCut = false;
}

void TagWorker::SetStopFlag(const std::atomic<bool>* stop)
{
    m_stop = stop;
}

bool TagWorker::Start()
{
    // Workers that would not end when killed may have ended by now.
    m_unreaped.erase(std::remove_if(m_unreaped.begin(), m_unreaped.end(),
                                    [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                     m_unreaped.end());
    const std::string program = Program();
    int pair[2];
    int errors[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m_why = std::string("no socket for the tag worker: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        m_why = std::string("no pipe for the tag worker: ") + std::strerror(errno);
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    ::posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    // Nothing else of the program's: its library, its sound server's socket.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    ::posix_spawnattr_init(&attributes);
    // The calling thread may block signals (the program takes SIGTERM through
    // a descriptor) or ignore them; the worker starts with none blocked and
    // the ones it may get at their defaults.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXCPU, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&defaults, signal);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    ::close(errors[1]);
    if (rc != 0) {
        m_why = "the tag worker " + program + " could not be started: " + std::strerror(rc);
        ::close(pair[0]);
        ::close(errors[0]);
        return false;
    }
    m_pid = pid;
    m_socket = pair[0];
    m_errors = errors[0];
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_errors, F_SETFL, ::fcntl(m_errors, F_GETFL) | O_NONBLOCK);
    m_partialNote.clear();
    m_ready = false;
    m_startedAt = Clock::now();
    m_answered = 0;
    // Every request waiting goes to the new worker, begun by it afresh.
    m_in.clear();
    m_unsent = 0;
    for (Pending& request : m_pending) {
        request.begun = false;
        m_unsent += request.framed.size();
    }
    return true;
}

void TagWorker::Frame(Pending& request) const
{
    tagworker::WireMessage message;
    message.PutU8(request.kind);
    tagworker::RequestBounds bounds;
    bounds.memoryBytes = request.memoryBytes;
    bounds.cpuMs = static_cast<uint32_t>(request.cpuMs);
    bounds.wallMs = static_cast<uint32_t>(request.wallMs);
    bounds.flags = m_options.boundAddressSpace ? 0 : tagworker::kWatchOnly;
    tagworker::PutBounds(message, bounds);
    message.PutRaw(request.fields);
    request.framed = message.Framed();
}

int TagWorker::End(bool kill)
{
    if (m_pid <= 0)
        return -1;
    if (kill)
        ::kill(m_pid, SIGKILL);
    // Closing its end of the socket ends a worker that waits for a request.
    ::close(m_socket);
    m_socket = -1;
    int status = -1;
    m_workerPeak = 0;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        rusage usage{};
        const pid_t done = ::wait4(m_pid, &status, WNOHANG, &usage);
        if (done == m_pid)
            m_workerPeak = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
        if (done == m_pid)
            break;
        if (done < 0 && errno != EINTR) {
            // Not ours to collect any more (whoever waits for every child).
            status = -1;
            break;
        }
        if (Clock::now() >= until) {
            // Deaf to the closed socket, or stuck in the file system: killed,
            // and collected later if it does not end at once.
            if (!kill) {
                ::kill(m_pid, SIGKILL);
                kill = true;
                continue;
            }
            m_unreaped.push_back(m_pid);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Its last notes; a worker that died may tell where.
    TakeNotes(true);
    ::close(m_errors);
    m_errors = -1;
    m_pid = 0;
    return status;
}


uint64_t TagWorker::Resident() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(m_pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[256];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    unsigned long long size = 0;
    unsigned long long resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2)
        return 0;
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

void TagWorker::Note(const std::string& line)
{
    const int counted = m_notesThisRequest;
    // Counted no further than the cut: a worker's flood cannot wrap it.
    m_notesThisRequest = std::min(m_notesThisRequest + 1, kNotesPerRequest + 1);
    if (!m_note || counted > kNotesPerRequest)
        return;
    const std::string said = counted < kNotesPerRequest ? line : std::string("(its further notes are left out)");
    if (g_noteBytes.fetch_add(said.size() + 1) < kNoteBytesPerSession)
        m_note(said);
    else if (!g_noteSessionCut.exchange(true))
        m_note("(the tag workers' further notes are left out for the rest of this session)");
}

void TagWorker::TakeNotes(bool all)
{
    if (m_errors < 0)
        return;
    char buffer[4096];
    for (size_t looked = 0; looked < kNoteBytesPerLook; looked += sizeof buffer) {
        const ssize_t n = ::read(m_errors, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                Note(m_partialNote);
                m_partialNote.clear();
            } else if (m_partialNote.size() < kLongestNote) {
                m_partialNote.push_back(buffer[i]);
            }
        }
    }
    if (all && !m_partialNote.empty()) {
        Note(m_partialNote);
        m_partialNote.clear();
    }
}


void TagWorker::Queue(Pending request)
{
    request.asked = Clock::now();
    Frame(request);
    m_unsent += request.framed.size();
    m_pending.push_back(std::move(request));
    Flush();
}

void TagWorker::Flush()
{
    if (m_pending.empty() || (m_pid <= 0 && !Start()))
        return;
    while (m_unsent > 0) {
        // The first request not wholly sent, and how far.
        size_t before = 0;
        for (const Pending& request : m_pending)
            before += request.framed.size();
        size_t at = before - m_unsent;
        auto request = m_pending.begin();
        while (at >= request->framed.size()) {
            at -= request->framed.size();
            ++request;
        }
        const ssize_t n =
            ::send(m_socket, request->framed.data() + at, request->framed.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        // Full, or gone: waiting for the answer tells which.
        if (n <= 0)
            break;
        m_unsent -= static_cast<size_t>(n);
    }
    MarkBegun();
}

bool TagWorker::FrontSent() const
{
    // m_unsent counts from the end of the queue.
    size_t total = 0;
    for (const Pending& request : m_pending)
        total += request.framed.size();
    return !m_pending.empty() && total - m_unsent >= m_pending.front().framed.size();
}

void TagWorker::MarkBegun()
{
    if (m_pending.empty() || m_pending.front().begun || !m_ready || m_pid <= 0 || !FrontSent())
        return;
    m_pending.front().begun = true;
    m_pending.front().begunAt = Clock::now();
}

TagWorker::Exchanged TagWorker::Drop(Exchanged why)
{
    m_pending.pop_front();
    // What is still to come goes to a fresh worker, begun at once.
    if (m_pid > 0)
        End(true);
    if (why != Exchanged::Stopped)
        Flush();
    return why;
}

TagWorker::Exchanged TagWorker::Refuse()
{
    // The oldest is answered now, the others as they are taken.
    m_pending.pop_front();
    RefuseQueued();
    return Exchanged::NoWorker;
}

void TagWorker::RefuseQueued()
{
    // None starts a worker of its own, which would be as much no worker.
    m_refused += m_pending.size();
    m_refusedWhy = m_why;
    m_pending.clear();
    m_unsent = 0;
    if (m_pid > 0)
        End(true);
}

TagWorker::Exchanged TagWorker::Await(std::string* answer, const Patience& patience)
{
    m_why.clear();
    m_notesThisRequest = 0;
    // A worker found gone before it had the whole request (killed from
    // outside while it waited) is replaced; the request is its successor's.
    for (int fresh = 0;; ++fresh) {
        if (m_pid <= 0 && !Start())
            return Refuse();
        Clock::time_point watched = Clock::now();
        for (;;) {
            MarkBegun();
            const Pending& front = m_pending.front();
            // A message whole in what came, taken whatever the clock says.
            if (m_in.size() >= 4) {
                const auto* p = reinterpret_cast<const unsigned char*>(m_in.data());
                const uint64_t length = p[0] | (uint64_t(p[1]) << 8) | (uint64_t(p[2]) << 16) | (uint64_t(p[3]) << 24);
                if (length > tagworker::kMaxMessageBytes) {
                    m_why = "the tag worker answered more than " + std::to_string(tagworker::kMaxMessageBytes)
                            + " bytes";
                    return m_ready ? Drop(Exchanged::NoAnswer) : Refuse();
                }
                if (m_in.size() >= 4 + length && !m_ready) {
                    // Its first word: that it started, and speaks these
                    // messages.
                    tagworker::WireMessage ready(m_in.substr(4, length));
                    m_in.erase(0, 4 + length);
                    uint8_t kind = 0;
                    uint32_t version = 0;
                    if (!ready.TakeU8(&kind) || kind != tagworker::kReady || !ready.TakeU32(&version)
                        || version != tagworker::kWireVersion || !ready.Done()) {
                        m_why = "the tag worker " + Program() + " is not the one this program was built with";
                        return Refuse();
                    }
                    m_ready = true;
                    continue;
                }
                if (m_in.size() >= 4 + length) {
                    answer->assign(m_in, 4, length);
                    m_in.erase(0, 4 + length);
                    m_pending.pop_front();
                    ++m_answered;
                    TakeNotes(false);
                    if (!answer->empty() && static_cast<uint8_t>((*answer)[0]) == tagworker::kAnsweredEnding) {
                        // Its last answer: the requests after it go to a
                        // fresh worker.
                        (*answer)[0] = static_cast<char>(tagworker::kAnswered);
                        End(false);
                        Flush();
                    } else if (m_pending.empty() && !m_in.empty()) {
                        // More than it was asked for: the two no longer agree.
                        End(true);
                    } else {
                        // The worker is on the next one now.
                        MarkBegun();
                    }
                    return Exchanged::Answered;
                }
            }
            if (m_stop && m_stop->load()) {
                m_why = "stopped";
                return Drop(Exchanged::Stopped);
            }
            // What came meanwhile, without waiting.
            char buffer[64 * 1024];
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                m_in.append(buffer, static_cast<size_t>(got));
                continue;
            }
            const bool gone = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            if (!gone) {
                // The request's time counts from when the worker began on
                // it; a worker not ready yet has its own time to become so.
                const Clock::time_point now = Clock::now();
                Clock::time_point deadline = Clock::time_point::max();
                if (!m_ready) {
                    deadline = m_startedAt + std::chrono::milliseconds(m_options.startMs);
                    if (now >= deadline) {
                        m_why = "the tag worker " + Program() + " did not say it is ready within "
                                + std::to_string(m_options.startMs) + " ms";
                        return Refuse();
                    }
                } else if (front.begun) {
                    deadline = front.begunAt + std::chrono::milliseconds(front.wallMs);
                    if (now >= deadline && front.kind == tagworker::kReadTags && m_answered == 0) {
                        m_why = "the tag worker " + Program() + " answered nothing within "
                                + std::to_string(front.wallMs) + " ms";
                        return Refuse();
                    }
                    if (now >= deadline) {
                        m_why = "the tag worker was not done within " + std::to_string(front.wallMs)
                                + " ms of beginning the request";
                        return Drop(Exchanged::TookTooLong);
                    }
                }
                // The caller's patience, which leaves the request queued.
                Clock::time_point enough = patience.until;
                if (front.begun && patience.begunMs >= 0)
                    enough = std::min(enough, front.begunAt + std::chrono::milliseconds(patience.begunMs));
                if (now >= enough) {
                    if (front.begun) {
                        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - front.begunAt);
                        m_why = "the tag worker was not done " + std::to_string(ms.count())
                                + " ms after it began on the read";
                    } else {
                        m_why = "the tag worker had not begun on the read yet";
                    }
                    return Exchanged::Waiting;
                }
                deadline = std::min(deadline, enough);
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
                pollfd fds[2] = {{m_socket, static_cast<short>(POLLIN | (m_unsent > 0 ? POLLOUT : 0)), 0},
                                 {m_errors, POLLIN, 0}};
                const int rc =
                    ::poll(fds, m_errors >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(kWatchMs, left + 1)));
                if (rc < 0 && errno != EINTR) {
                    m_why = std::string("waiting for the tag worker failed: ") + std::strerror(errno);
                    return Drop(Exchanged::NoAnswer);
                }
                // Its memory is looked at while it keeps this side waiting
                // (the worker watches it too, waited for or not).
                if (rc == 0 || Clock::now() - watched >= std::chrono::milliseconds(kWatchMs)) {
                    watched = Clock::now();
                    const uint64_t resident = Resident();
                    if (resident > front.memoryBytes) {
                        m_why = "the tag worker held " + Megabytes(resident) + ", more than its bound of "
                                + Megabytes(front.memoryBytes);
                        // The file's tags cost it that much.
                        return Drop(Exchanged::BeyondBounds);
                    }
                }
                if (rc > 0 && (fds[1].revents & POLLIN))
                    TakeNotes(false);
                if (rc > 0 && (fds[0].revents & POLLOUT))
                    Flush();
                continue;
            }
            // It closed its end without the answer: it ended, or is about to.
            const bool hadIt = FrontSent();
            const bool ready = m_ready;
            const int status = End(true);
            const std::string how = status >= 0 ? HowItEnded(status) : std::string("it ended");
            if (!ready) {
                // Gone before its first word: it does not start here (not
                // installed whole, a library it needs missing), whatever
                // the file.
                m_why = "the tag worker " + Program() + " did not start: " + how;
                return Refuse();
            }
            if (!hadIt && fresh < 2)
                break;
            m_why = "the tag worker gave no answer: " + how;
            return Drop(Exchanged::NoAnswer);
        }
    }
}

void TagWorker::QueueRead(const std::string& path, bool withCover)
{
    tagworker::WireMessage fields;
    fields.PutBytes(path);
    fields.PutU8(withCover ? 1 : 0);
    Pending request;
    request.kind = tagworker::kReadTags;
    request.fields = fields.Bytes();
    request.cpuMs = m_options.readMs;
    request.wallMs = m_options.stallMs;
    request.memoryBytes = m_options.memoryBytes;
    Queue(std::move(request));
}

TagWorker::Result TagWorker::TakeTags(SongTags* tags)
{
    return TakeTags(tags, Patience());
}

TagWorker::Result TagWorker::TakeTags(SongTags* tags, const Patience& patience)
{
    *tags = SongTags();
    if (m_refused > 0) {
        --m_refused;
        m_why = m_refusedWhy;
        return Result::Failed;
    }
    if (m_pending.empty()) {
        m_why = "no read was asked for";
        return Result::Failed;
    }
    std::string bytes;
    switch (Await(&bytes, patience)) {
    case Exchanged::NoWorker:
        return Result::Failed;
    case Exchanged::BeyondBounds:
        return Result::BeyondBounds;
    case Exchanged::NoAnswer:
        return Result::NoAnswer;
    case Exchanged::TookTooLong:
        return Result::TookTooLong;
    case Exchanged::Stopped:
        return Result::Stopped;
    case Exchanged::Waiting:
        return Result::Waiting;
    case Exchanged::Answered:
        break;
    }
    tagworker::WireMessage answer(std::move(bytes));
    uint8_t kind = 0;
    answer.TakeU8(&kind);
    if (kind == tagworker::kOutOfTime && m_answered == 1) {
        // Its watch spoke, the worker never did: as silent as one that says
        // nothing at all.
        m_why = "the tag worker " + Program() + " answered nothing within " + std::to_string(m_options.stallMs)
                + " ms";
        RefuseQueued();
        return Result::Failed;
    }
    if (kind == tagworker::kOutOfBounds || kind == tagworker::kOutOfTime) {
        m_why = OutOfBoundsWhy(answer, m_options.memoryBytes);
        // It ends by itself; the reads after this one go to a fresh worker.
        End(true);
        Flush();
        return kind == tagworker::kOutOfTime ? Result::TookTooLong : Result::BeyondBounds;
    }
    uint8_t hasCover = 0;
    uint32_t year = 0;
    answer.TakeBytes(&tags->title);
    answer.TakeBytes(&tags->artist);
    answer.TakeBytes(&tags->album);
    answer.TakeBytes(&tags->genre);
    answer.TakeU32(&year);
    answer.TakeU8(&hasCover);
    answer.TakeU64(&tags->coverBytes);
    answer.TakeBytes(&tags->coverSha1);
    tags->year = year;
    tags->hasCover = hasCover == 1 && tags->coverSha1.size() == 20;
    if (kind != tagworker::kAnswered || !answer.Done()) {
        *tags = SongTags();
        m_why = "the tag worker's answer could not be read";
        End(true);
        Flush();
        return Result::NoAnswer;
    }
    return Result::Read;
}

TagWorker::Result TagWorker::ReadTags(const std::string& path, bool withCover, SongTags* tags)
{
    QueueRead(path, withCover);
    return TakeTags(tags);
}

int TagWorker::SetMusicTagsInfo(const MusicTagsInfo* tags, const char16_t* source, const char16_t* destination)
{
    while (!m_pending.empty()) {
        std::string dropped;
        Await(&dropped, Patience());
    }
    m_refused = 0;
    // A cover is held several times over while the tag is made: a write may
    // take that much more memory; copying the song takes its time.
    const uint64_t cover = tags ? std::min(FileSize(tags->cover), kLargestCover) : 0;
    const uint64_t memoryBytes = m_options.memoryBytes + kCoverCopies * cover;
    const std::string sourcePath = Utf8Path(source);
    const uint64_t copied = sourcePath.empty() ? 0 : FileSize(sourcePath.c_str());
    const int ms =
        static_cast<int>(std::min<uint64_t>(m_options.writeMs + copied * 1000 / kCopiedBytesPerSecond, 1u << 30));
    tagworker::WireMessage request;
    request.PutU8(tags ? 1 : 0);
    if (tags) {
        for (const char* text : {tags->title, tags->artist, tags->album, tags->year, tags->genre, tags->cover})
            request.PutText(text);
    }
    for (const char16_t* path : {source, destination}) {
        request.PutU8(path ? 1 : 0);
        if (path)
            request.PutBytes(PathUnits(path));
    }
    const time_t began = ::time(nullptr);
    auto removeLeftCopy = [&] {
        // Cut short, its copy may be left beside the destination.
        const std::string destinationPath = Utf8Path(destination);
        if (!destinationPath.empty())
            RemoveLeftCopies(FolderOf(destinationPath), began);
    };
    if (request.Bytes().size() > tagworker::kMaxRequestBytes - 64) {
        m_why = "the texts to write are longer than the tag worker takes";
        return CAPDEV_ERR_ARGUMENT;
    }
    Pending write;
    write.kind = tagworker::kWriteTags;
    write.fields = request.Bytes();
    write.cpuMs = ms;
    write.wallMs = ms;
    write.memoryBytes = memoryBytes;
    Queue(std::move(write));
    std::string bytes;
    switch (Await(&bytes, Patience())) {
    case Exchanged::NoWorker:
        return TAGWORKER_ERR_NO_WORKER;
    case Exchanged::BeyondBounds:
    case Exchanged::NoAnswer:
    case Exchanged::TookTooLong:
    case Exchanged::Stopped:
    case Exchanged::Waiting:
        removeLeftCopy();
        return TAGWORKER_ERR_BOUNDS;
    case Exchanged::Answered:
        break;
    }
    tagworker::WireMessage answer(std::move(bytes));
    uint8_t kind = 0;
    uint32_t code = 0;
    answer.TakeU8(&kind);
    if (kind == tagworker::kOutOfBounds || kind == tagworker::kOutOfTime) {
        m_why = OutOfBoundsWhy(answer, memoryBytes);
        End(true);
        removeLeftCopy();
        return TAGWORKER_ERR_BOUNDS;
    }
    answer.TakeU32(&code);
    if (kind != tagworker::kAnswered || !answer.Done()) {
        m_why = "the tag worker's answer could not be read";
        End(true);
        return TAGWORKER_ERR_BOUNDS;
    }
    return static_cast<int>(code);
}
