// Song tags are handed to the tag library only within bounds no real song
// comes near: told from their headers, before it parses them.
#include "CAppSettings.h"
#include "CListTreeItem.h"
#include "CShowListWidget.h"
#include "CStartupSongScan.h"
#include "CTagWriter.h"
#include "CTreeWidgetItem.h"
#include "MusicDatabase.h"
#include "SongTagCheck.h"
#include "TagWorker.h"
#include "ViewsTestSupport.h"

#include "../../common/Mp3Tone.h"
#include "../../common/SongTags.h"
#include "../../common/WorkerBound.h"
#include "../../common/TestPictures.h"
#include "../../common/WorkDone.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

using namespace song_tags;

namespace {
std::string TitleByTagLib(const QString& path)
{
    const TagLib::FileRef file(QFile::encodeName(path).constData(), false);
    return file.tag() ? file.tag()->title().to8Bit(true) : std::string("<no tag>");
}

void MakeOlder(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

// A stand-in for the tag worker: it reads each song's title as its file's
// name up to its first dot, and never answers for a song named "sleep".
const std::string kWorkerStandIn = SONACAP_TEST_OUTPUT_DIR "/tagworker_test_standin";

// A title of 16 MB: the check lets it through (the bound on texts), and the
// tag library holds several times that to read it (a wide character for each
// byte besides the bytes), beyond a worker of 40 MB, which an ordinary song's
// tags leave far below (6 MB in an optimised build, 11 MB in a sanitized one).
QByteArray CostlyTag()
{
    return Tag(Text("TIT2", QByteArray(16 * 1024 * 1024 - 100, 't')));
}
constexpr uint64_t kSmallWorker = 40ull * 1024 * 1024;
} // namespace

TEST(SongTagCheck, TagsBeyondAnyRealSongsAreToldFromTheirHeaders)
{
    const QByteArray audio = Mp3Tone(0.3);
    const QByteArray cover = test_pictures::Encoded(test_pictures::Cover(), "JPG");
    // What taggers write: dozens of frames, lyrics, a few hundred chapters.
    QByteArray tagger = Text("TIT2", "Tagged") + Frame("USLT", QByteArray("\0eng\0", 5) + QByteArray(20000, 'l'))
                        + Frame("APIC", QByteArray("\0image/jpeg\0\x03\0", 14) + cover);
    for (int i = 0; i < 60; ++i)
        tagger += Frame("TXXX", QByteArray(1, '\0') + "key" + QByteArray::number(i) + QByteArray(1, '\0') + "value");
    for (int i = 0; i < 300; ++i)
        tagger += Chapter("c" + QByteArray::number(i), Text("TIT2", "Chapter " + QByteArray::number(i)));
    // A size one player writes as a plain number where a 7-bit one belongs.
    // (Lower-case text: what lies where the 7-bit reading of the size ends
    // is then no frame's name, and the plain reading is taken.)
    const QByteArray plain = Frame("TIT2", QByteArray(1, '\0') + QByteArray(299, 'p'), 4, 0, true);
    QByteArray nested = Text("TIT2", "deep");
    for (int i = 0; i < 20; ++i)
        nested = Chapter("c", nested);
    const QByteArray wavTags = Chunk("LIST", QByteArray("INFO") + Chunk("INAM", "Wave title")) +
                               Chunk("id3 ", Tag(Text("TIT2", "Wave title")));
    // What the tag library reads after an odd chunk whose padding byte is not
    // zero but is followed by a chunk's name, and in a WAV whatever its first
    // four bytes say (its sizes little-endian even in a RIFX file).
    auto afterOddChunk = [](const QByteArray& tag) { return Wav(200, Chunk("junk", "z", 'X') + Chunk("id3 ", tag)); };
    auto firstBytes = [](const char* first, const QByteArray& tag) {
        return QByteArray(first) + Wav(200, Chunk("id3 ", tag)).mid(4);
    };
    // An APE text whose end holds its footer's name: the tag library sees no
    // ID3v1 tag in the last 128 bytes, where "TAG" of "APETAGEX" stands.
    auto apeEndingInItsName = [&](const QByteArray& value) {
        return audio + ApeTag("Comment", value + "APETAGEX" + QByteArray(91, 'q'));
    };
    // Genres the tag library splits into entries: "(1)(2)(3)..." and
    // "g1\0g2\0g3...", each entry distinct.
    auto numbered = [](int entries) {
        QByteArray text;
        for (int i = 0; i < entries; ++i)
            text += "(" + QByteArray::number(i) + ")";
        return text;
    };
    auto parted = [](int entries) {
        QByteArray text;
        for (int i = 0; i < entries; ++i)
            text += (i ? QByteArray(1, '\0') : QByteArray()) + "g" + QByteArray::number(i);
        return text;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool within;
        std::string title;   // as the tag library reads it, when within
        qint64 sparseTo;     // the file made this long with zero bytes
    };
    const std::vector<Case> cases = {
        {"with a cover.mp3", Tag(Text("TIT2", "Title") + Frame("APIC", QByteArray("\0image/jpeg\0\x03\0", 14) + cover))
                                 + audio,
         true, "Title", 0},
        {"a tagger's.mp3", Tag(tagger, 4, 0, 2048) + audio, true, "Tagged", 0},
        {"version 2.3.mp3", Tag(Text("TIT2", "Three", 3) + TinyFrames(100, 3), 3) + audio, true, "Three", 0},
        {"version 2.2.mp3", Tag(Text("TT2", "Two", 2), 2) + audio, true, "Two", 0},
        {"sizes written as plain numbers.mp3", Tag(plain + TinyFrames(10)) + audio, true, std::string(299, 'p'), 0},
        {"a tag after stray bytes.mp3", QByteArray(1000, '\0') + Tag(Text("TIT2", "Later")) + audio, true, "Later", 0},
        {"tagged.wav", Wav(200, wavTags), true, "Wave title", 0},
        {"a text of a few parts.mp3", Tag(RepeatedText("TIT2", QByteArray("part\0", 5), 50)) + audio, true,
         QByteArray("part ").repeated(50).trimmed().toStdString(), 0},
        {"a tag after an odd chunk.wav", afterOddChunk(Tag(Text("TIT2", "After"))), true, "After", 0},
        {"a tag in a file of XXXX.wav", firstBytes("XXXX", Tag(Text("TIT2", "Xs"))), true, "Xs", 0},
        {"a tag in a RIFX file.wav", firstBytes("RIFX", Tag(Text("TIT2", "Rifx"))), true, "Rifx", 0},
        {"a genre of a few entries.mp3",
         Tag(Text("TIT2", "Genres", 3) + Text("TCON", QByteArray("(17)(31)Rock\0Pop", 16), 3), 3) + audio, true,
         "Genres", 0},
        // A few MB each, costing the tag library hundreds of MB and seconds
        // at the sizes of the real attacks.
        {"70,000 tiny frames.mp3", Tag(TinyFrames(70000)) + audio, false, "", 0},
        {"70,000 frames behind a plain size.mp3", Tag(plain + TinyFrames(70000)) + audio, false, "", 0},
        {"70,000 frames after stray bytes.mp3", QByteArray(1000, '\0') + Tag(TinyFrames(70000)) + audio, false, "", 0},
        {"70,000 frames, unsynchronised.mp3", Tag(TinyFrames(70000, 3), 3, 0x80) + audio, false, "", 0},
        {"70,000 copies of the tag's header.mp3", Tag(Text("TIT2", "x")) + Tag(QByteArray()).repeated(70000) + audio,
         false, "", 0},
        {"a text compressed from 100 MB.mp3", Tag(CompressedText("TIT2", 100000000)) + audio, false, "", 0},
        {"timed lyrics of 80,000 lines.mp3", Tag(TimedLyrics(80000)) + audio, false, "", 0},
        {"chapters 20 deep.mp3", Tag(nested) + audio, false, "", 0},
        // Its padding as zero bytes the file system does not store.
        {"a tag of 90 MB.mp3", QByteArray("ID3\4\0\0", 6) + SyncSafe(90 * 1024 * 1024) + Text("TIT2", "Big"), false, "",
         90 * 1024 * 1024 + 1000},
        {"an APE text of 100,000 parts.mp3", audio + ApeTag("Comment", QByteArray(100000, '\0')), false, "", 0},
        // An item whose length leads back to itself, read again for each
        // item the footer counts: a long key is looked through each time.
        {"an APE item read a million times.mp3",
         audio + ApeTag(QByteArray(4 * 1024 * 1024, 'k'), QByteArray(), 0x100000000LL - (4 * 1024 * 1024 + 9), 1000000),
         false, "", 0},
        {"an ID3 chunk of 70,000 frames.wav", Wav(200, Chunk("id3 ", Tag(TinyFrames(70000)))), false, "", 0},
        // Texts of 70,000 parts (the tag library makes an object of each),
        // in every encoding and stored compressed, and the same shape at the
        // size of the real attack: 16 MB of "a\0a\0...", which cost it 2 GB
        // and 40 s.
        {"a text of 70,000 parts.mp3", Tag(RepeatedText("TIT2", QByteArray("a\0", 2), 70000)) + audio, false, "", 0},
        {"a UTF-16 text of 70,000 parts.mp3",
         Tag(RepeatedText("TIT2", QByteArray("a\0\0\0", 4), 70000, '\1')) + audio, false, "", 0},
        {"a compressed text of 70,000 parts.mp3",
         Tag(CompressedFrame("TIT2", QByteArray(1, '\0') + QByteArray("a\0", 2).repeated(70000))) + audio, false, "", 0},
        {"a user text of 70,000 parts.mp3", Tag(RepeatedText("TXXX", QByteArray("a\0", 2), 70000)) + audio, false, "", 0},
        {"a text of 8 million parts.mp3",
         Tag(RepeatedText("TIT2", QByteArray("a\0", 2), (16 * 1024 * 1024 - 17) / 2)) + audio, false, "", 0},
        {"an APE text of 70,000 parts ending in its footer's name.mp3",
         apeEndingInItsName(QByteArray("a\0", 2).repeated(70000)), false, "", 0},
        {"70,000 frames after an odd chunk.wav", afterOddChunk(Tag(TinyFrames(70000))), false, "", 0},
        {"70,000 frames in a file of XXXX.wav", firstBytes("XXXX", Tag(TinyFrames(70000))), false, "", 0},
        {"70,000 frames in a RIFX file.wav", firstBytes("RIFX", Tag(TinyFrames(70000))), false, "", 0},
        {"70,000 chunks.wav", Wav(200, Chunk("junk", QByteArray()).repeated(70000)), false, "", 0},
        // Genres of 60,000 entries, within the bound on parts (77 s of the
        // tag library's time), and smaller ones in other spellings.
        {"a genre of 60,000 numbers in parentheses.mp3", Tag(Text("TCON", numbered(60000), 3), 3) + audio, false, "",
         0},
        {"a genre of 60,000 parts.mp3", Tag(Text("TCON", parted(60000))) + audio, false, "", 0},
        {"a UTF-16 genre of 5,000 numbers in parentheses.mp3",
         Tag(UnicodeText("TCON", QString::fromLatin1(numbered(5000)), 3), 3) + audio, false, "", 0},
        {"a version 2.2 genre of 5,000 numbers in parentheses.mp3", Tag(Text("TCO", numbered(5000), 2), 2) + audio,
         false, "", 0},
        {"a compressed genre of 5,000 parts.mp3",
         Tag(CompressedFrame("TCON", QByteArray(1, '\0') + parted(5000))) + audio, false, "", 0},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteFile(path, c.bytes);
        if (c.sparseTo) {
            ASSERT_TRUE(QFile::resize(path, c.sparseTo));
        }
        ASSERT_TRUE(test_pictures::ResetPeakResident());
        const long before = test_pictures::PeakResidentKb();
        const double cpuBefore = ProcessCpuMs();
        const SongTagCheck check = CheckSongTags(path);
        // Headers and a little more: milliseconds of work (at most half a
        // second in a sanitized build), and no memory to speak of. Bounded by
        // the processor's time, not the clock's: on a loaded machine the
        // same work took 2.5 s and more by the clock.
        EXPECT_LT(ProcessCpuMs() - cpuBefore, 2000);
        EXPECT_LT(test_pictures::PeakResidentKb() - before, 64 * 1024);
        EXPECT_EQ(check.withinBounds, c.within) << check.why.toStdString();
        EXPECT_EQ(check.why.isEmpty(), c.within);
        if (c.within) {
            EXPECT_EQ(TitleByTagLib(path), c.title);
        }
        QFile::remove(path);
    }
}

class StartupScanTest : public LibraryDbTest {
protected:
    void TearDown() override
    {
        CAppSettings::GetInstance()->SetOutputPath(m_outputBefore);
        LibraryDbTest::TearDown();
    }
    // The output folder holding these songs, written a minute ago; their
    // paths.
    QStringList OutputFolder(const QList<QPair<QString, QByteArray>>& songs)
    {
        const QString folder = Path("output");
        QStringList paths;
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const auto& song : songs) {
            paths.append(folder + "/" + song.first);
            WriteFile(paths.last(), song.second);
            MakeOlder(paths.last());
        }
        CAppSettings::GetInstance()->SetOutputPath({folder});
        return paths;
    }
    struct Scanned {
        QVector<CStartupSongScan::FoundSong> found;
        std::vector<OwedTags> arrived;
        bool done = false;
        qint64 ms = 0;
        qint64 rowsMs = 0;   // until the last song was handed over
        long addedKb = 0;   // to this process's peak resident memory
        // The title each song has once the scan ended: as it came in, or as
        // its tags arrived later.
        QString TitleAtEnd(const CStartupSongScan::FoundSong& song) const
        {
            QString title = song.title;
            for (const OwedTags& tags : arrived) {
                if (tags.path == song.path && tags.read)
                    title = tags.title;
            }
            return title;
        }
    };
    // A start-up scan, waited for up to `limitMs`.
    Scanned Scan(qint64 limitMs)
    {
        Scanned scanned;
        CStartupSongScan scan;
        QElapsedTimer timer;
        QObject::connect(&scan, &CStartupSongScan::SongsFound,
                         [&](const QVector<CStartupSongScan::FoundSong>& songs) {
                             scanned.found += songs;
                             scanned.rowsMs = timer.elapsed();
                         });
        QObject::connect(&scan, &CStartupSongScan::TagsArrived,
                         [&](const std::vector<OwedTags>& tags) {
                             scanned.arrived.insert(scanned.arrived.end(), tags.begin(), tags.end());
                         });
        EXPECT_TRUE(test_pictures::ResetPeakResident());
        const long before = test_pictures::PeakResidentKb();
        timer.start();
        scan.Start();
        while (!scan.IsDone() && timer.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        scanned.done = scan.IsDone();
        scanned.ms = timer.elapsed();
        scanned.addedKb = test_pictures::PeakResidentKb() - before;
        return scanned;
    }
    QStringList m_outputBefore = CAppSettings::GetInstance()->GetOutputPath();
};

// A song file whose tag holds a million tiny frames (14 MB) lies in the
// output folder: the tag library would hold about 700 MB for seconds before
// its row came (more in a sanitized build). It comes in at once with what its
// file name tells; the song beside it with its tags.
TEST_F(StartupScanTest, ASongWhoseTagsAreBeyondTheBoundsComesInByItsName)
{
    const QByteArray audio = Mp3Tone(1.0);
    OutputFolder({{"Crafted.mp3", Tag(TinyFrames(1000000)) + audio},
                  {"Tagged.mp3", Tag(Text("TIT2", "Real Title") + Text("TPE1", "Real Artist")) + audio}});
    const Scanned scanned = Scan(120000);
    ASSERT_TRUE(scanned.done);
    // Parsed, the tag took 80 s and 2.2 GB here (a sanitized build); its
    // headers and the song's length take about a second and 100 MB.
    EXPECT_LT(scanned.ms, 20000);
    EXPECT_LT(scanned.addedKb, 512 * 1024);
    const QVector<CStartupSongScan::FoundSong>& found = scanned.found;

    ASSERT_EQ(found.size(), 2);
    for (const CStartupSongScan::FoundSong& song : found) {
        SCOPED_TRACE(song.path.toStdString());
        EXPECT_GT(song.ms, 900);
        if (song.path.endsWith("Crafted.mp3")) {
            EXPECT_TRUE(song.title.isEmpty());
            EXPECT_TRUE(song.artist.isEmpty());
        } else {
            EXPECT_EQ(song.title, "Real Title");
            EXPECT_EQ(song.artist, "Real Artist");
        }
    }
}

// What the check lets through the tag library still reads only in the tag
// worker: tags that cost it beyond the worker's bounds cost the scan that
// worker, not the program. The song comes in by its name, the song beside it
// with its tags.
TEST_F(StartupScanTest, TagsBeyondTheWorkersBoundsCostOnlyTheWorker)
{
    const WorkerBound bound(kSmallWorker);
    const QByteArray audio = Mp3Tone(1.0);
    const QString costly = OutputFolder(
        {{"Costly.mp3", CostlyTag() + audio},
         {"Tagged.mp3", Tag(Text("TIT2", "Real Title") + Text("TPE1", "Real Artist") + Text("TDRC", "1999")) + audio}})
                               .first();
    ASSERT_TRUE(CheckSongTags(costly).withinBounds);
    const Scanned scanned = Scan(60000);
    ASSERT_TRUE(scanned.done);
    // The title never reaches the program.
    EXPECT_LT(scanned.addedKb, 64 * 1024);
    const QVector<CStartupSongScan::FoundSong>& found = scanned.found;
    ASSERT_EQ(found.size(), 2);
    for (const CStartupSongScan::FoundSong& song : found) {
        SCOPED_TRACE(song.path.toStdString());
        EXPECT_GT(song.ms, 900);
        if (song.path == costly) {
            EXPECT_TRUE(song.title.isEmpty());
        } else {
            EXPECT_EQ(song.title, "Real Title");
            EXPECT_EQ(song.artist, "Real Artist");
            EXPECT_EQ(song.year, "1999");
        }
    }
}

// The lines of a file the tag worker's stand-in adds one to at each start,
// while the object lives.
class StandInStarts
{
public:
    StandInStarts() { qputenv("TAGWORKER_STANDIN_STARTS", QFile::encodeName(m_dir.filePath("starts"))); }
    ~StandInStarts() { qunsetenv("TAGWORKER_STANDIN_STARTS"); }
    int Count() const
    {
        QFile file(m_dir.filePath("starts"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }

private:
    QTemporaryDir m_dir;
};

// The scan's lines of the log that name `text`, while the object lives.
class ScanLog
{
public:
    explicit ScanLog(const QString& text)
    {
        s_text = text;
        s_lines.clear();
        m_before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
            if (line.contains(s_text))
                s_lines.append(line);
        });
    }
    ~ScanLog() { qInstallMessageHandler(m_before); }
    const QStringList& Lines() const { return s_lines; }

private:
    static QString s_text;
    static QStringList s_lines;
    QtMessageHandler m_before = nullptr;
};
QString ScanLog::s_text;
QStringList ScanLog::s_lines;

// A read that never ends (a worker that never answers for the songs named
// "sleep") costs the scan a second of its own: the song comes in by its name,
// owed its tags, and the songs behind it come with theirs, read by a fresh
// worker once the worker's own bound ended the one that never answered.
TEST_F(StartupScanTest, AReadThatNeverEndsCostsOnlyItsSong)
{
    WorkerBound standIn(TagWorker::Defaults().memoryBytes, kWorkerStandIn);
    TagWorker::Options options = TagWorker::Defaults();
    options.stallMs = 2000;
    TagWorker::SetDefaults(options);
    const QByteArray audio = Mp3Tone(1.0);
    OutputFolder({{"Alpha.mp3", audio}, {"sleep.mp3", audio}, {"Beta.mp3", audio}, {"sleep.MP3", audio},
                  {"Gamma.mp3", audio}});
    const Scanned scanned = Scan(60000);
    ASSERT_TRUE(scanned.done);
    // A second for each song that never answers, and the worker's bound for
    // the songs behind it, with room for a loaded machine.
    EXPECT_LT(scanned.rowsMs, 2 * (1000 + options.stallMs) + 3000);
    ASSERT_EQ(scanned.found.size(), 5);
    for (const CStartupSongScan::FoundSong& song : scanned.found) {
        SCOPED_TRACE(song.path.toStdString());
        const QString name = QFileInfo(song.path).completeBaseName();
        EXPECT_EQ(scanned.TitleAtEnd(song).toStdString(), name == "sleep" ? std::string() : name.toStdString());
        EXPECT_EQ(song.tagsOwed, name == "sleep" ? TagsOwedForTime : TagsNotOwed);
        EXPECT_GT(song.ms, 900);
    }
}

// The worker held up once (1.6 s, as a disk spinning up or a loaded machine
// does) while a queue of songs waits for it: the reads behind the one it is
// on have their own time from when it goes on, so no song is handed over by
// its name but that one, which takes its tags when they come, and no further
// worker is started. The log tells each song that came in by its name, and
// when its tags arrived.
TEST_F(StartupScanTest, AWorkerHeldUpOnceCostsNoSongItsTags)
{
    const WorkerBound standIn(TagWorker::Defaults().memoryBytes, kWorkerStandIn);
    const StandInStarts starts;
    const QByteArray audio = Mp3Tone(0.5);
    QList<QPair<QString, QByteArray>> songs;
    for (int i = 0; i < 100; ++i)
        songs.append({QString("Song %1.mp3").arg(i, 3, 10, QChar('0')), audio});
    songs.insert(40, {"stall 1600.mp3", audio});
    OutputFolder(songs);
    const ScanLog log("CStartupSongScan: the tags of");
    const Scanned scanned = Scan(60000);
    ASSERT_TRUE(scanned.done);
    ASSERT_EQ(scanned.found.size(), songs.size());
    for (const CStartupSongScan::FoundSong& song : scanned.found) {
        SCOPED_TRACE(song.path.toStdString());
        EXPECT_EQ(scanned.TitleAtEnd(song).toStdString(), QFileInfo(song.path).completeBaseName().toStdString());
        EXPECT_EQ(song.tagsOwed, TagsNotOwed);
    }
    EXPECT_EQ(starts.Count(), 1);
    const int byName = log.Lines().filter("are not read").size();
    EXPECT_LE(byName, 1) << log.Lines().join('\n').toStdString();
    EXPECT_EQ(log.Lines().filter("arrived").size(), byName) << log.Lines().join('\n').toStdString();
    EXPECT_EQ(log.Lines().size(), 2 * byName);
}

// Songs of earlier starts owed their tags, on whose files the worker ends
// without an answer (as a worker killed from outside does): only a song the
// worker ended on before gives its tags up and keeps its name; one owed for
// another reason stays owed, read again at the next start.
TEST_F(StartupScanTest, AWorkerEndingOnASongOnceCostsItNotItsTags)
{
    const WorkerBound standIn(TagWorker::Defaults().memoryBytes, kWorkerStandIn);
    const QByteArray audio = Mp3Tone(0.5);
    const QStringList paths = OutputFolder({{"die.mp3", audio}, {"die.MP3", audio}, {"die.Mp3", audio}});
    const int reasons[] = {TagsOwedForTime, TagsOwedForWorkerEnd, TagsOwedForNoWorker};
    std::vector<MusicInfoRow> rows(3);
    for (int i = 0; i < 3; ++i)
        rows[i].MusicPath = QFileInfo(paths[i]).canonicalFilePath();
    ASSERT_EQ(3, DB_AddSongs(rows, {}, std::vector<int>(std::begin(reasons), std::end(reasons))));
    const ScanLog log("are not read again");
    const Scanned scanned = Scan(60000);
    ASSERT_TRUE(scanned.done);
    EXPECT_TRUE(scanned.found.isEmpty());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(reasons[i]);
        int given = 0;
        for (const OwedTags& tags : scanned.arrived) {
            EXPECT_FALSE(tags.read);
            given += tags.musicId == rows[i].MusicId ? 1 : 0;
        }
        EXPECT_EQ(given, reasons[i] == TagsOwedForWorkerEnd ? 1 : 0);
        EXPECT_EQ(log.Lines().filter(rows[i].MusicPath).size(), reasons[i] == TagsOwedForWorkerEnd ? 0 : 1)
            << log.Lines().join('\n').toStdString();
    }
}

// A disk that takes 300 ms for every open and read (a network share, a
// failing drive) keeps the worker on each song's tags about two seconds: the
// scan moves on after its second, and every song has its title once it
// ended, read by one worker.
TEST_F(StartupScanTest, ASlowDiskCostsNoSongItsTags)
{
    const QByteArray audio = Mp3Tone(0.5);
    QList<QPair<QString, QByteArray>> songs;
    for (int i = 0; i < 5; ++i)
        songs.append({QString("track_%1.mp3").arg(i), Tag(Text("TIT2", "Title " + QByteArray::number(i))) + audio});
    const QStringList paths = OutputFolder(songs);
    const QString folder = QFileInfo(paths.first()).absolutePath();
    // Preloaded into the workers started meanwhile, not into this program.
    const QByteArray before = qgetenv("ASAN_OPTIONS");
    qputenv("LD_PRELOAD", SONACAP_TEST_OUTPUT_DIR "/libslowdisk_test_shim.so");
    qputenv("SLOWDISK_DIR", QFile::encodeName(folder));
    qputenv("SLOWDISK_MS", "300");
    qputenv("SLOWDISK_STARTS", QFile::encodeName(Path("starts")));
    // A sanitized worker would refuse a library loaded before its runtime.
    qputenv("ASAN_OPTIONS", before + (before.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    const Scanned scanned = Scan(120000);
    for (const char* name : {"LD_PRELOAD", "SLOWDISK_DIR", "SLOWDISK_MS", "SLOWDISK_STARTS"})
        qunsetenv(name);
    qputenv("ASAN_OPTIONS", before);
    ASSERT_TRUE(scanned.done);
    ASSERT_EQ(scanned.found.size(), songs.size());
    for (const CStartupSongScan::FoundSong& song : scanned.found) {
        SCOPED_TRACE(song.path.toStdString());
        EXPECT_EQ(scanned.TitleAtEnd(song).toStdString(),
                  "Title " + QFileInfo(song.path).completeBaseName().mid(6).toStdString());
    }
    QFile started(Path("starts"));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly)) << "the worker ran on the slow disk";
    EXPECT_EQ(started.readAll().count('\n'), 1);
}

// A song that came in by its file name for a reason not its file's own (here
// no worker) is owed its tags in the library, and the next start reads them:
// its row takes the file's texts unless the user edited it meanwhile, and a
// file whose tags are beyond the worker's bounds keeps its name and costs the
// start after nothing.
TEST_F(StartupScanTest, ASongTakenByItsNameGetsItsTagsAtTheNextStart)
{
    const QByteArray audio = Mp3Tone(0.5);
    auto tagged = [&](const QByteArray& title) {
        return Tag(Text("TIT2", title) + Text("TPE1", "Orchestra") + Text("TALB", "Symphonies")
                   + Text("TDRC", "1824") + Text("TCON", "Classical"))
               + audio;
    };
    const QStringList paths = OutputFolder({{"track_0041.mp3", tagged("Symphony No. 9")},
                                            {"track_0042.mp3", tagged("Symphony No. 8")},
                                            {"edited.mp3", tagged("Symphony No. 7")},
                                            {"Costly.mp3", CostlyTag() + audio}});
    auto rowOf = [](const QString& path) {
        std::vector<MusicInfoListRow> rows;
        DB_GetAllMusicListRows(rows);
        for (const MusicInfoListRow& row : rows) {
            if (row.Text(MusicInfoListRow::MusicPath) == QFileInfo(path).canonicalFilePath())
                return row.MusicId;
        }
        return 0;
    };
    auto owing = [] {
        std::vector<SongOwingTags> songs;
        DB_GetSongsOwingTags(songs);
        return songs.size();
    };
    // Starts the library page, as the program does, until its scan ended
    // and `done` holds.
    auto start = [&](const std::function<bool()>& done) {
        QList<CListTreeItem*> entries = StoredListEntries();
        auto* page = new CShowListWidget(entries, nullptr, nullptr);
        auto ended = [&] { return page->SongScan()->IsDone() && done(); };
        QElapsedTimer timer;
        timer.start();
        while (!ended() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(ended());
        return std::make_pair(page, entries);
    };
    // The page closes the library as it goes, as at the program's end.
    auto stop = [&](std::pair<CShowListWidget*, QList<CListTreeItem*>> started) {
        delete started.first;
        qDeleteAll(started.second);
        EXPECT_EQ(DB_OpenDatabaseFile(Path("music.db")), 0);
    };
    {
        const WorkerBound missing(kSmallWorker, SONACAP_TEST_OUTPUT_DIR "/no-such-worker");
        stop(start([&] { return owing() == 4; }));
    }
    // The user names one song meanwhile.
    MusicInfoRow edited;
    ASSERT_EQ(1, DB_GetMusicInfo(rowOf(paths[2]), &edited));
    strcpy(edited.Info.MusicName, "Mine");
    ASSERT_EQ(0, DB_UpdateMusicInfo(&edited));
    {
        const WorkerBound worker(kSmallWorker);
        auto started = start([&] { return owing() == 0; });
        for (int i : {0, 1}) {
            MusicInfoRow row;
            ASSERT_EQ(1, DB_GetMusicInfo(rowOf(paths[i]), &row));
            EXPECT_STREQ(i == 0 ? "Symphony No. 9" : "Symphony No. 8", row.Info.MusicName);
            EXPECT_STREQ("Orchestra", row.Info.Artist);
            EXPECT_STREQ("Symphonies", row.Info.Album);
            EXPECT_STREQ("1824", row.Info.Year);
            EXPECT_STREQ("Classical", row.Info.Genre);
            // The page shows it.
            const QList<CTreeWidgetItem*> shown = started.first->GetItemsByMusicId({row.MusicId});
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0]->text(CTreeWidgetItem::ColName), QString::fromUtf8(row.Info.MusicName));
        }
        ASSERT_EQ(1, DB_GetMusicInfo(rowOf(paths[2]), &edited));
        EXPECT_STREQ("Mine", edited.Info.MusicName);
        EXPECT_STREQ("", edited.Info.Artist);
        MusicInfoRow costly;
        ASSERT_EQ(1, DB_GetMusicInfo(rowOf(paths[3]), &costly));
        EXPECT_STREQ("", costly.Info.MusicName);
        stop(started);
    }
    // The start after reads no song's tags: no worker is started.
    const WorkerBound standIn(kSmallWorker, kWorkerStandIn);
    const StandInStarts starts;
    stop(start([] { return true; }));
    EXPECT_EQ(starts.Count(), 0);
}

// Without a worker (not installed beside the program) the songs come in by
// their names, owed their tags: the log says why once, and names each song
// once; no worker is tried for each song.
TEST_F(StartupScanTest, WithoutAWorkerTheSongsComeInByTheirNamesAndTheLogSaysSoOnce)
{
    const WorkerBound missing(TagWorker::Defaults().memoryBytes, SONACAP_TEST_OUTPUT_DIR "/no-such-worker");
    const QByteArray song = Tag(Text("TIT2", "Real Title")) + Mp3Tone(1.0);
    OutputFolder({{"One.mp3", song}, {"Two.mp3", song}, {"Three.mp3", song}});
    const ScanLog log("CStartupSongScan:");
    const Scanned scanned = Scan(30000);
    ASSERT_TRUE(scanned.done);
    ASSERT_EQ(scanned.found.size(), 3);
    for (const CStartupSongScan::FoundSong& found : scanned.found) {
        EXPECT_TRUE(found.title.isEmpty());
        EXPECT_EQ(found.tagsOwed, TagsOwedForNoWorker);
        EXPECT_EQ(log.Lines().filter(found.path).size(), 1) << log.Lines().join('\n').toStdString();
    }
    const QStringList why = log.Lines().filter("no song's tags are read");
    ASSERT_EQ(why.size(), 1) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(why.first().contains("could not be started")) << why.first().toStdString();
    EXPECT_EQ(log.Lines().size(), 4) << log.Lines().join('\n').toStdString();
}

// The tag writer reads the song's own tags before it writes: tags beyond the
// worker's bounds leave the song as it was, and nothing beside it.
TEST(SongTagWrite, TagsBeyondTheWorkersBoundsLeaveTheSongAsItWas)
{
    const WorkerBound bound(kSmallWorker);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString song = dir.filePath("song.mp3");
    const QByteArray bytes = CostlyTag() + Mp3Tone(0.5);
    WriteFile(song, bytes);
    CTagWriter::Job job;
    job.title = "New Title";
    job.artist = "New Artist";
    EXPECT_EQ(CTagWriter::WriteTags(job, song, song), TAGWORKER_ERR_BOUNDS);
    QFile file(song);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
}
