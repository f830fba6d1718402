// The tag worker reads and writes song tags as the tag library does in the
// program, and whatever a file makes the tag library (or the worker) do costs
// no more than the worker's bounds: past one the request answers "beyond
// bounds", the file is left as it was and the next request is served.
#include "TagWorker.h"
#include "capdev.h"

#include "../../common/Mp3Tone.h"
#include "../../common/SongTags.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace song_tags;

namespace {
const std::string kWorker = SONACAP_TEST_OUTPUT_DIR "/sonacap-tagworker";
const std::string kStandIn = SONACAP_TEST_OUTPUT_DIR "/tagworker_test_standin";

TagWorker::Options WorkerOptions(const std::string& program = kWorker)
{
    TagWorker::Options options;
    options.program = program;
    return options;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

std::string Path(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::vector<char16_t> Units(const QString& path)
{
    std::vector<char16_t> units(CAPDEV_PATH_UNITS, 0);
    std::copy(path.utf16(), path.utf16() + path.size(), units.begin());
    return units;
}

// The names in a folder, hidden ones too.
QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A text frame of `parts` one-letter parts, "a\0a\0...": the tag library
// makes objects of every part, about 260 bytes each.
QByteArray PartsTag(int parts)
{
    return Tag(Frame("TIT2", QByteArray(1, '\0') + QByteArray("a\0", 2).repeated(parts)));
}

// In a folder of their own: a song whose text of three million parts costs the
// tag library most of a GB, and an ordinary song titled "Ordinary".
struct CraftedAndOrdinary {
    CraftedAndOrdinary()
    {
        const QByteArray audio = Mp3Tone(0.3);
        craftedBytes = PartsTag(3000000) + audio;
        WriteFile(crafted, craftedBytes);
        WriteFile(ordinary, Tag(Text("TIT2", "Ordinary")) + audio);
    }
    QTemporaryDir dir;
    const QString crafted = dir.filePath("crafted.mp3");
    const QString ordinary = dir.filePath("ordinary.mp3");
    QByteArray craftedBytes;
};
} // namespace

TEST(TagWorker, ReadsTheTagsAndTheFrontCoversPrintAsTheLibraryDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray audio = Mp3Tone(0.3);
    const QByteArray picture = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(5000, 'p');
    const QByteArray other = QByteArray("\x89PNG", 4) + QByteArray(300, 'o');
    const QByteArray frames = Text("TIT2", "  Title  ") + Text("TPE1", "Artist") + Text("TALB", "Album")
                              + Text("TCON", "Rock") + Text("TDRC", "1999")
                              + Frame("APIC", QByteArray("\0image/png\0\x04\0", 13) + other)
                              + Frame("APIC", QByteArray("\0image/jpeg\0\x03\0", 14) + picture);
    struct Case {
        const char* name;
        QByteArray bytes;
        TagWorker::SongTags expected;
    };
    TagWorker::SongTags full;
    full.title = "  Title  ";
    full.artist = "Artist";
    full.album = "Album";
    full.genre = "Rock";
    full.year = 1999;
    full.hasCover = true;
    full.coverBytes = static_cast<uint64_t>(picture.size());
    full.coverSha1 = QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toStdString();
    // A WAV's generic tag is its ID3v2 tag; its INFO list is not read.
    TagWorker::SongTags wave = full;
    wave.title = "Wave title";
    wave.artist = wave.album = wave.genre = std::string();
    wave.year = 0;
    TagWorker::SongTags utf8;
    utf8.title = "Grüße, 東京";
    // Texts cross cut to 4 KB, whole characters: a title of megabytes costs
    // the program no more than a real one.
    TagWorker::SongTags longTitle;
    longTitle.title = std::string(4096, 't');
    longTitle.artist = "Artist";
    TagWorker::SongTags wideTitle;
    wideTitle.title = QString(1365, QChar(0x6771)).toUtf8().toStdString();   // 4,095 bytes
    const std::vector<Case> cases = {
        {"tagged.mp3", Tag(frames) + audio, full},
        {"utf-8.mp3", Tag(Frame("TIT2", QByteArray(1, '\3') + QString("Grüße, 東京").toUtf8())) + audio, utf8},
        {"plain.mp3", audio, TagWorker::SongTags()},
        {"a title of 1 MB.mp3", Tag(Text("TIT2", QByteArray(1 << 20, 't')) + Text("TPE1", "Artist")) + audio,
         longTitle},
        {"a title of 100,000 wide characters.mp3",
         Tag(Frame("TIT2", QByteArray(1, '\3') + QString(100000, QChar(0x6771)).toUtf8())) + audio, wideTitle},
        {"tagged.wav",
         Wav(200, Chunk("LIST", QByteArray("INFO") + Chunk("IART", "Info artist"))
                      + Chunk("id3 ", Tag(Text("TIT2", "Wave title")
                                          + Frame("APIC", QByteArray("\0image/jpeg\0\x03\0", 14) + picture)))),
         wave},
        {"not there.mp3", QByteArray(), TagWorker::SongTags()},
    };
    TagWorker worker(WorkerOptions());
    // One worker serves them all, twice over.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = dir.filePath(c.name);
            if (!c.bytes.isEmpty())
                WriteFile(path, c.bytes);
            TagWorker::SongTags tags;
            ASSERT_EQ(worker.ReadTags(Path(path), true, &tags), TagWorker::Result::Read) << worker.Why();
            EXPECT_EQ(tags.title, c.expected.title);
            EXPECT_EQ(tags.artist, c.expected.artist);
            EXPECT_EQ(tags.album, c.expected.album);
            EXPECT_EQ(tags.genre, c.expected.genre);
            EXPECT_EQ(tags.year, c.expected.year);
            EXPECT_EQ(tags.hasCover, c.expected.hasCover);
            EXPECT_EQ(tags.coverBytes, c.expected.coverBytes);
            EXPECT_EQ(tags.coverSha1, c.expected.coverSha1);
        }
    }
    // Not asked for, the cover stays in the worker.
    TagWorker::SongTags tags;
    ASSERT_EQ(worker.ReadTags(Path(dir.filePath("tagged.mp3")), false, &tags), TagWorker::Result::Read);
    EXPECT_EQ(tags.title, "  Title  ");
    EXPECT_FALSE(tags.hasCover);
    EXPECT_TRUE(tags.coverSha1.empty());
}

// What the capdev layer does in the program, the worker does: the same code
// and the same bytes, whatever the arguments (null texts, tag sets and paths
// cross as such).
TEST(TagWorker, WritesExactlyAsTheCapdevLayer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray mp3 = Tag(Text("TIT2", "Old") + Text("TPE1", "Old artist") + Text("COMM", QByteArray("eng\0kept", 8))) + Mp3Tone(0.3);
    const QByteArray wav = Wav(300);
    const QString cover = dir.filePath("cover.jpg");
    WriteFile(cover, QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(3000, 'c'));
    const QByteArray coverPath = QFile::encodeName(cover);
    const MusicTagsInfo full{"Title", "Artist", "Album", "2001", "Rock; Pop", coverPath.constData()};
    const MusicTagsInfo nulls{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const MusicTagsInfo empties{"", "", "", "", "", ""};
    const MusicTagsInfo mixed{nullptr, "", "Album", nullptr, "Jazz", nullptr};
    std::vector<char16_t> unterminated(CAPDEV_PATH_UNITS, u'a');
    std::vector<char16_t> lone = Units("/tmp/xx.mp3");
    lone[5] = 0xD800;   // a high surrogate with no low one after it
    struct Case {
        const char* name;
        const MusicTagsInfo* tags;
        QByteArray song;        // the source's bytes
        const char* source;     // its name
        const char* destination;
        const char16_t* rawSource;   // instead of the source's name
    };
    const std::vector<Case> cases = {
        {"every text and a cover", &full, mp3, "a.mp3", "a.mp3", nullptr},
        {"null texts", &nulls, mp3, "a.mp3", "a.mp3", nullptr},
        {"empty texts", &empties, mp3, "a.mp3", "a.mp3", nullptr},
        {"null and empty mixed", &mixed, mp3, "a.mp3", "a.mp3", nullptr},
        {"to another name", &full, mp3, "a.mp3", "b.mp3", nullptr},
        {"a WAV", &full, wav, "a.wav", "a.wav", nullptr},
        {"no tag set", nullptr, mp3, "a.mp3", "a.mp3", nullptr},
        {"no source", &full, mp3, "a.mp3", "a.mp3", u""},
        {"an unterminated source", &full, mp3, "a.mp3", "a.mp3", unterminated.data()},
        {"a lone surrogate", &full, mp3, "a.mp3", "a.mp3", lone.data()},
        {"a source that is not there", &full, QByteArray(), "a.mp3", "a.mp3", nullptr},
        {"neither MP3 nor WAV", &full, mp3, "a.ogg", "a.ogg", nullptr},
    };
    TagWorker worker(WorkerOptions());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray results[2];
        int codes[2];
        for (int side = 0; side < 2; ++side) {
            const QString folder = dir.filePath(QString("%1-%2").arg(c.name).arg(side));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString source = folder + "/" + c.source;
            if (!c.song.isEmpty())
                WriteFile(source, c.song);
            const std::vector<char16_t> from = Units(source);
            const std::vector<char16_t> to = Units(folder + "/" + c.destination);
            const char16_t* sourceUnits = c.rawSource ? (c.rawSource[0] ? c.rawSource : nullptr) : from.data();
            codes[side] = side == 0 ? worker.SetMusicTagsInfo(c.tags, sourceUnits, to.data())
                                    : SetMusicTagsInfo(c.tags, sourceUnits, to.data());
            results[side] = ReadFile(folder + "/" + c.destination);
            // Only the song, and the destination when it was written.
            QStringList expected{QString(c.source), QString(c.destination)};
            expected.removeDuplicates();
            expected.sort();
            if (c.song.isEmpty())
                expected.clear();
            else if (codes[side] != CAPDEV_OK)
                expected = QStringList{c.source};
            EXPECT_EQ(Names(folder), expected);
        }
        EXPECT_EQ(codes[0], codes[1]) << worker.Why();
        EXPECT_TRUE(results[0] == results[1]);
    }
}

TEST(TagWorker, ATextAnEmptyTextAndNoTextCrossAsTheyAre)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<char16_t> source = Units(dir.filePath("song.mp3"));
    const std::vector<char16_t> report = Units(dir.filePath("report"));
    const MusicTagsInfo mixed{"Title", "", nullptr, "1999", nullptr, ""};
    TagWorker worker(WorkerOptions(kStandIn));
    // Present: title, artist, year, cover and the tag set and both paths;
    // 9 bytes of texts.
    EXPECT_EQ(worker.SetMusicTagsInfo(&mixed, source.data(), report.data()),
              int(1 | 2 | 8 | 32 | 64 | 128 | 256 | (9 << 9)));
    EXPECT_EQ(worker.SetMusicTagsInfo(nullptr, nullptr, report.data()), 256);
}

// The bounds hold whatever the worker does: a stand-in that takes memory
// without end, never answers, dies, or answers what no answer may be. Only
// memory (or processor time) tells that the file is to blame.
TEST(TagWorker, AWorkerPastABoundIsKilledAndTheNextRequestIsServed)
{
    using Result = TagWorker::Result;
    struct Case {
        const char* request;
        Result result;
        const char* why;
        uint64_t memoryBytes;
        int stallMs;
    };
    // Each with room to spare in the other bound, so that the one it is
    // about is the one that ends it.
    const std::vector<Case> cases = {
        {"allocate", Result::BeyondBounds, "more than its bound of 48.0 MB", 48ull << 20, 60000},
        {"sleep", Result::TookTooLong, "not done within 1000 ms", 256ull << 20, 1000},
        {"die", Result::NoAnswer, "it ended with status 9", 256ull << 20, 60000},
        {"huge", Result::NoAnswer, "answered more than 65536 bytes", 256ull << 20, 60000},
        {"garbage", Result::NoAnswer, "could not be read", 256ull << 20, 60000},
    };
    TagWorker::StartNoteSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        TagWorker::Options options = WorkerOptions(kStandIn);
        options.memoryBytes = c.memoryBytes;
        options.stallMs = c.stallMs;
        TagWorker worker(options);
        std::vector<std::string> notes;
        worker.SetNoteFunction([&](const std::string& line) { notes.push_back(line); });
        TagWorker::SongTags tags;
        ASSERT_EQ(worker.ReadTags("first", false, &tags), TagWorker::Result::Read) << worker.Why();
        EXPECT_EQ(worker.ReadTags(c.request, false, &tags), c.result);
        EXPECT_NE(worker.Why().find(c.why), std::string::npos) << worker.Why();
        EXPECT_TRUE(tags.title.empty());
        // A fresh worker serves the next request.
        ASSERT_EQ(worker.ReadTags("next", false, &tags), TagWorker::Result::Read) << worker.Why();
        EXPECT_EQ(tags.title, "next");
        // What a dying one says on its way is relayed.
        if (std::string(c.request) == "die") {
            EXPECT_NE(std::find(notes.begin(), notes.end(), "dying"), notes.end());
        }
    }
}

// Reads queued ahead each keep their own bounds: a worker killed on one
// answers that one "beyond bounds", and those behind it are read by a fresh
// worker, in order; so are those behind a worker's last answer.
TEST(TagWorker, QueuedReadsKeepTheirOwnBounds)
{
    using Result = TagWorker::Result;
    TagWorker::Options options = WorkerOptions(kStandIn);
    options.memoryBytes = 48ull << 20;
    TagWorker worker(options);
    const std::vector<std::pair<std::string, Result>> asked = {
        {"a", Result::Read},    {"allocate", Result::BeyondBounds}, {"b", Result::Read},
        {"c", Result::Read},    {"die", Result::NoAnswer},          {"d", Result::Read},
        {"garbage", Result::NoAnswer}, {"e", Result::Read},         {"last", Result::Read},
        {"f", Result::Read}};
    for (const auto& request : asked)
        worker.QueueRead(request.first, false);
    EXPECT_EQ(worker.Queued(), asked.size());
    for (const auto& request : asked) {
        SCOPED_TRACE(request.first);
        TagWorker::SongTags tags;
        const Result result = worker.TakeTags(&tags);
        ASSERT_EQ(result, request.second) << worker.Why();
        if (result == Result::Read) {
            EXPECT_EQ(tags.title, request.first);
        }
    }
    EXPECT_EQ(worker.Queued(), 0u);
    TagWorker::SongTags tags;
    EXPECT_EQ(worker.TakeTags(&tags), TagWorker::Result::Failed);
}

// The worker holds each request to its bounds itself, whether or not the
// caller waits for the answer meanwhile: a read queued behind another, while
// the caller does something else, is stopped near the bound on memory even
// where nothing bounds the worker's address space (as in the sanitizer
// builds); before, it held all the tag library took (957 MB there).
TEST(TagWorker, AReadQueuedWhileNobodyWaitsIsHeldToItsBounds)
{
    const CraftedAndOrdinary songs;
    ASSERT_TRUE(songs.dir.isValid());
    const QString& crafted = songs.crafted;
    const QString& ordinary = songs.ordinary;
    TagWorker::Options options = WorkerOptions();
    options.memoryBytes = 96ull << 20;
    options.readMs = 60000;
    options.boundAddressSpace = false;
    TagWorker worker(options);
    worker.QueueRead(Path(ordinary), false);
    worker.QueueRead(Path(crafted), false);
    // Nobody waits for the worker: it ends by itself (left for its owner to
    // collect).
    QElapsedTimer timer;
    timer.start();
    siginfo_t ended{};
    while (timer.elapsed() < 15000) {
        ended.si_pid = 0;
        ASSERT_EQ(::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT), 0);
        if (ended.si_pid != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(ended.si_pid, 0) << "the worker went on past its bound";
    TagWorker::SongTags tags;
    ASSERT_EQ(worker.TakeTags(&tags), TagWorker::Result::Read) << worker.Why();
    EXPECT_EQ(tags.title, "Ordinary");
    EXPECT_EQ(worker.TakeTags(&tags), TagWorker::Result::BeyondBounds);
    EXPECT_NE(worker.Why().find("more than its bound of 96.0 MB"), std::string::npos) << worker.Why();
    EXPECT_GT(worker.WorkerPeakBytes(), 0u);
    EXPECT_LT(worker.WorkerPeakBytes(), options.memoryBytes + (16ull << 20));
    ASSERT_EQ(worker.ReadTags(Path(ordinary), false, &tags), TagWorker::Result::Read) << worker.Why();
    EXPECT_EQ(tags.title, "Ordinary");
}

// The lines of a file the stand-in adds one to at each start, while the
// object lives.
class Starts
{
public:
    Starts() { qputenv("TAGWORKER_STANDIN_STARTS", QFile::encodeName(m_dir.filePath("starts"))); }
    ~Starts() { qunsetenv("TAGWORKER_STANDIN_STARTS"); }
    int Count() const { return ReadFile(m_dir.filePath("starts")).count('\n'); }

private:
    QTemporaryDir m_dir;
};

// A read's time counts from when the worker begins on it: a worker held up
// on one read (2.5 s, where the caller waits 1.5 s) costs the reads queued
// behind it nothing, and is not replaced. The caller goes on after its own
// wait, and takes the late answer later. The stall's own length is what
// makes the caller's waits run out, so a busy machine cannot change them.
TEST(TagWorker, AReadQueuedBehindAStalledOneHasItsOwnTime)
{
    const Starts starts;
    TagWorker::Options options = WorkerOptions(kStandIn);
    options.stallMs = 4000;
    TagWorker worker(options);
    const std::vector<std::string> asked = {"a", "stall 2500", "b", "c", "d", "e", "f", "g"};
    for (const std::string& request : asked)
        worker.QueueRead(request, false);
    TagWorker::Patience patience;
    patience.begunMs = 1500;
    TagWorker::SongTags tags;
    ASSERT_EQ(worker.TakeTags(&tags, patience), TagWorker::Result::Read) << worker.Why();
    EXPECT_EQ(worker.TakeTags(&tags, patience), TagWorker::Result::Waiting);
    EXPECT_NE(worker.Why().find("was not done"), std::string::npos) << worker.Why();
    EXPECT_EQ(worker.Queued(), asked.size() - 1);
    // Its answer comes when the worker goes on, and each read behind it has
    // its whole wait from there.
    ASSERT_EQ(worker.TakeTags(&tags), TagWorker::Result::Read) << worker.Why();
    EXPECT_EQ(tags.title, "stall 2500");
    for (size_t i = 2; i < asked.size(); ++i) {
        SCOPED_TRACE(asked[i]);
        ASSERT_EQ(worker.TakeTags(&tags, patience), TagWorker::Result::Read) << worker.Why();
        EXPECT_EQ(tags.title, asked[i]);
    }
    EXPECT_EQ(starts.Count(), 1);

    // A caller's own bound from when it asked holds whether or not the
    // worker began on the read.
    worker.QueueRead("stall 1600", false);
    worker.QueueRead("behind", false);
    TagWorker::Patience shortly;
    shortly.until = TagWorker::Clock::now() + std::chrono::milliseconds(300);
    EXPECT_EQ(worker.TakeTags(&tags, shortly), TagWorker::Result::Waiting);
    ASSERT_EQ(worker.TakeTags(&tags), TagWorker::Result::Read) << worker.Why();
    // The bound given before has run out by now: a read not answered yet is
    // left queued, not failed.
    const TagWorker::Result behind = worker.TakeTags(&tags, shortly);
    if (behind == TagWorker::Result::Waiting)
        ASSERT_EQ(worker.TakeTags(&tags, patience), TagWorker::Result::Read) << worker.Why();
    else
        ASSERT_EQ(behind, TagWorker::Result::Read) << worker.Why();
    EXPECT_EQ(tags.title, "behind");

    // One that never answers is stopped at the worker's own bound by the
    // clock; the read behind it goes to a fresh worker.
    worker.QueueRead("sleep", false);
    worker.QueueRead("after", false);
    EXPECT_EQ(worker.TakeTags(&tags), TagWorker::Result::TookTooLong);
    ASSERT_EQ(worker.TakeTags(&tags, patience), TagWorker::Result::Read) << worker.Why();
    EXPECT_EQ(tags.title, "after");
    EXPECT_EQ(starts.Count(), 2);
}

TEST(TagWorker, NotesAreRelayedBounded)
{
    TagWorker::StartNoteSession();
    TagWorker worker(WorkerOptions(kStandIn));
    std::vector<std::string> notes;
    worker.SetNoteFunction([&](const std::string& line) { notes.push_back(line); });
    TagWorker::SongTags tags;
    ASSERT_EQ(worker.ReadTags("notes 3", false, &tags), TagWorker::Result::Read);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[2].rfind("note 2 nnn", 0), 0u);
    EXPECT_EQ(notes[0].size(), 1000u);
    // Thousands of lines (4 MB, far beyond the pipe): the request is still
    // answered, and a bounded number of lines reach the log.
    notes.clear();
    ASSERT_EQ(worker.ReadTags("notes 2000", false, &tags), TagWorker::Result::Read) << worker.Why();
    EXPECT_EQ(tags.title, "noted");
    ASSERT_EQ(notes.size(), 51u);
    EXPECT_EQ(notes.back(), "(its further notes are left out)");

    // A worker that writes so much on every request costs the session's log
    // 64 KB in all, whichever object relays it, and says so once.
    TagWorker::StartNoteSession();
    size_t bytes = 0;
    int cuts = 0;
    auto count = [&](const std::string& line) {
        bytes += line.size() + 1;
        cuts += line == "(the tag workers' further notes are left out for the rest of this session)";
    };
    worker.SetNoteFunction(count);
    TagWorker other(WorkerOptions(kStandIn));
    other.SetNoteFunction(count);
    for (int i = 0; i < 20; ++i) {
        for (TagWorker* each : {&worker, &other}) {
            ASSERT_EQ(each->ReadTags("notes 60", false, &tags), TagWorker::Result::Read) << each->Why();
            EXPECT_EQ(tags.title, "noted");
        }
    }
    EXPECT_EQ(cuts, 1);
    EXPECT_LT(bytes, 64u * 1024 + 2 * 1024);
}

TEST(TagWorker, AStopOrTheOwnersEndEndsARequestAtOnce)
{
    TagWorker worker(WorkerOptions(kStandIn));
    std::atomic<bool> stop{false};
    worker.SetStopFlag(&stop);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    QElapsedTimer timer;
    timer.start();
    TagWorker::SongTags tags;
    EXPECT_EQ(worker.ReadTags("sleep", false, &tags), TagWorker::Result::Stopped);
    EXPECT_LT(timer.elapsed(), 2000);
    stopper.join();
    // Nor does a worker busy with a read queued when its owner goes keep the
    // owner waiting for its end (a worker with nothing to do ends when told).
    timer.restart();
    {
        TagWorker busy(WorkerOptions(kStandIn));
        busy.QueueRead("sleep", false);
    }
    EXPECT_LT(timer.elapsed(), 1500);
}

// A worker that is not there, that ends before it says it is ready (a library
// it needs missing: the loader ends it with 127), or that does not say so (a
// worker of another build) is no worker, whatever the file: told apart from
// tags that took a worker beyond its bounds.
TEST(TagWorker, NoWorkerIsToldApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ending = dir.filePath("ending-worker");
    WriteFile(ending, "#!/bin/sh\nexit 127\n");
    ASSERT_TRUE(QFile::setPermissions(ending, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QStringList links;
    for (const char* name : {"worker-mute", "worker-silent", "worker-deaf"}) {
        links.append(dir.filePath(name));
        ASSERT_TRUE(QFile::link(QString::fromStdString(kStandIn), links.last()));
    }
    const Starts starts;
    const struct {
        std::string program;
        const char* why;
        int written;   // what a write gets
        int started;   // workers started for a queue of reads
    } cases[] = {
        {SONACAP_TEST_OUTPUT_DIR "/no-such-worker", "could not be started", TAGWORKER_ERR_NO_WORKER, 0},
        {Path(ending), "did not start: it ended with status 127", TAGWORKER_ERR_NO_WORKER, 0},
        {Path(links[0]), "is not the one this program was built with", TAGWORKER_ERR_NO_WORKER, 1},
        // Silent from its start, and ready but silent: the reads queued
        // behind the first fail with it, and start no worker of their own.
        // A write to a worker that says it is ready is held to the write's
        // own bounds, as ever.
        {Path(links[1]), "did not say it is ready within 500 ms", TAGWORKER_ERR_NO_WORKER, 1},
        {Path(links[2]), "answered nothing within 500 ms", TAGWORKER_ERR_BOUNDS, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TagWorker::Options options = WorkerOptions(c.program);
        options.startMs = 500;
        options.stallMs = 500;
        options.writeMs = 500;
        TagWorker worker(options);
        const int before = starts.Count();
        for (int i = 0; i < 4; ++i)
            worker.QueueRead("x.mp3", false);
        for (int i = 0; i < 4; ++i) {
            TagWorker::SongTags tags;
            EXPECT_EQ(worker.TakeTags(&tags), TagWorker::Result::Failed);
            EXPECT_NE(worker.Why().find(c.why), std::string::npos) << worker.Why();
        }
        EXPECT_EQ(worker.Queued(), 0u);
        EXPECT_EQ(starts.Count() - before, c.started);
        // (A destination the stand-in answers for at once.)
        const MusicTagsInfo none{};
        const std::vector<char16_t> path = Units(dir.filePath("report"));
        EXPECT_EQ(worker.SetMusicTagsInfo(&none, path.data(), path.data()), c.written);
    }
}

// A write cut short leaves the song as it was and no copy beside it.
TEST(TagWorker, AWriteCutShortLeavesNothingBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString song = dir.filePath("song.mp3");
    const QByteArray bytes = Tag(Text("TIT2", "Old")) + Mp3Tone(0.3);
    WriteFile(song, bytes);
    TagWorker::Options options = WorkerOptions(kStandIn);
    options.memoryBytes = 64ull * 1024 * 1024;
    TagWorker worker(options);
    const std::vector<char16_t> path = Units(song);
    const MusicTagsInfo tags{"New", nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(worker.SetMusicTagsInfo(&tags, path.data(), path.data()), TAGWORKER_ERR_BOUNDS);
    EXPECT_EQ(Names(dir.path()), QStringList{"song.mp3"});
    EXPECT_TRUE(ReadFile(song) == bytes);
}

// The tag library itself, on tags whose cost the check in front of it would
// have to know: a text of three million parts costs it most of a GB. The worker
// ends at its bound, the song stays as it was, and ordinary songs are served
// next.
TEST(TagWorker, TheTagLibraryPastTheBoundIsStopped)
{
    const CraftedAndOrdinary songs;
    ASSERT_TRUE(songs.dir.isValid());
    const QString& crafted = songs.crafted;
    const QString& ordinary = songs.ordinary;
    const QByteArray& craftedBytes = songs.craftedBytes;
    TagWorker worker;   // the program's own bounds, with the worker beside the tests
    QElapsedTimer timer;
    timer.start();
    TagWorker::SongTags tags;
    EXPECT_EQ(worker.ReadTags(Path(crafted), true, &tags), TagWorker::Result::BeyondBounds) << worker.Why();
    // Whatever else the machine is doing, a read ends by the worker's own
    // clock bound.
    EXPECT_LT(timer.elapsed(), TagWorker::Defaults().stallMs + TagWorker::Defaults().startMs);
    ASSERT_EQ(worker.ReadTags(Path(ordinary), true, &tags), TagWorker::Result::Read) << worker.Why();
    EXPECT_EQ(tags.title, "Ordinary");

    // The writer reads the song's tags before it writes.
    const std::vector<char16_t> path = Units(crafted);
    const MusicTagsInfo newTags{"New", "New", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(worker.SetMusicTagsInfo(&newTags, path.data(), path.data()), TAGWORKER_ERR_BOUNDS);
    EXPECT_TRUE(ReadFile(crafted) == craftedBytes);
    EXPECT_EQ(Names(songs.dir.path()), (QStringList{"crafted.mp3", "ordinary.mp3"}));
}
