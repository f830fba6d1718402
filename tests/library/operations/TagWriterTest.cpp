// Tags written off the GUI thread: the song changes only in one rename on the
// GUI thread, and only while it is still the file that was copied.
#include "CTagWriter.h"
#include "PictureReader.h"
#include "ViewsTestSupport.h"
#include "trackhold.h"

#include "FileBytes.h"
#include "FrameCanon.h"
#include "Id3v2TagReader.h"
#include "SongLayout.h"
#include "capdev.h"

#include "../../common/Mp3Tone.h"
#include "../../common/SmallDisk.h"
#include "../../common/SongTags.h"
#include "../../common/TestPictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMultiMap>
#include <QSignalSpy>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::string TitleOf(const QString& path)
{
    TagLib::MPEG::File mp3(path.toUtf8().constData());
    return mp3.hasID3v2Tag() ? mp3.ID3v2Tag()->title().to8Bit(true) : std::string("<no tag>");
}

MusicInfoRow Song(int id, const QString& path, const QString& title)
{
    return MakeRow(id, title, "Artist", "Album", "Pop;", DateText(0), path);
}

class TagWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    // Nothing the writer makes on its way is left behind.
    bool NoLeftovers() const
    {
        return QDir(dir.path()).entryList({".sonacap-tagged-*", ".capdev-tags-*"}, QDir::Files | QDir::Hidden).isEmpty();
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(TagWriterTest, TheSongChangesOnlyWhenTheGuiThreadTakesTheResult)
{
    const QString song = Path("song.mp3");
    const QByteArray audio = Mp3Bytes();
    WriteFile(song, audio);
    CTagWriter writer;
    QSignalSpy busy(&writer, &CTagWriter::BusyChanged);
    QSignalSpy finished(&writer, &CTagWriter::Finished);

    ASSERT_TRUE(writer.Write(Song(7, song, "Tagged")));
    // However fast the worker is, the song is replaced only on this thread.
    EXPECT_EQ(Bytes(song), audio);
    EXPECT_TRUE(writer.IsBusy(7));
    writer.WaitUntilIdle();
    EXPECT_FALSE(writer.IsBusy(7));
    EXPECT_EQ(TitleOf(song), "Tagged");
    ASSERT_EQ(busy.size(), 2);
    EXPECT_EQ(busy.at(0), (QList<QVariant>{7, true}));
    EXPECT_EQ(busy.at(1), (QList<QVariant>{7, false}));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(2).value<CTagWriter::Outcome>(), CTagWriter::Written);
    EXPECT_TRUE(NoLeftovers());

    // Files that take no tags are not queued.
    for (const char* name : {"song.wav", "SONG.MP3"}) {
        WriteFile(Path(name), audio);
        EXPECT_FALSE(writer.Write(Song(8, Path(name), "x"))) << name;
        EXPECT_EQ(Bytes(Path(name)), audio) << name;
    }
    EXPECT_FALSE(writer.IsBusy(8));
}

TEST_F(TagWriterTest, ASongThatChangesMeanwhileKeepsWhatItHas)
{
    const QByteArray audio = Mp3Bytes();
    struct Case {
        const char* name;
        std::function<void(CTagWriter&, const QString& song)> meanwhile;
        const char* finalName;          // where the song is afterwards; empty: gone
        const char* finalTitle;
        CTagWriter::Outcome outcome;
    };
    const Case cases[] = {
        {"deleted: not brought back", [](CTagWriter&, const QString& song) { QFile::remove(song); }, "", "",
         CTagWriter::Dropped},
        {"renamed and written again: the newer write wins",
         [this](CTagWriter& w, const QString& song) {
             ASSERT_TRUE(QFile::rename(song, Path("renamed.mp3")));
             w.Write(Song(1, Path("renamed.mp3"), "Newer"));
         },
         "renamed.mp3", "Newer", CTagWriter::Written},
        {"rewritten: the other content stays",
         [this](CTagWriter&, const QString& song) {
             QFile::remove(song);
             WriteFile(song, Mp3Tone(0.3));
         },
         "song.mp3", "<no tag>", CTagWriter::Dropped},
        {"no MP3 inside: the file stays byte for byte", [](CTagWriter&, const QString&) {}, "song.mp3", "",
         CTagWriter::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        const QString song = Path("song.mp3");
        const bool broken = c.outcome == CTagWriter::Failed;
        WriteFile(song, broken ? QByteArray(5000, 'z') : audio);
        CTagWriter writer;
        QSignalSpy finished(&writer, &CTagWriter::Finished);
        QSignalSpy busy(&writer, &CTagWriter::BusyChanged);
        ASSERT_TRUE(writer.Write(Song(1, song, "Older")));
        c.meanwhile(writer, song);
        writer.WaitUntilIdle();
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.at(0).at(2).value<CTagWriter::Outcome>(), c.outcome);
        EXPECT_EQ(busy.size(), 2);
        const QString final = QByteArray(c.finalName).isEmpty() ? QString() : Path(c.finalName);
        if (final.isEmpty()) {
            EXPECT_FALSE(QFile::exists(song));
        } else if (broken) {
            EXPECT_EQ(Bytes(final), QByteArray(5000, 'z'));
        } else {
            EXPECT_EQ(TitleOf(final), c.finalTitle);
        }
        if (final != song) {
            EXPECT_FALSE(QFile::exists(song));
        }
        EXPECT_TRUE(NoLeftovers());
    }
}

TEST_F(TagWriterTest, QuittingFinishesTheRunningWrite)
{
    const QString song = Path("song.mp3");
    WriteFile(song, Mp3Bytes());
    {
        CTagWriter writer;
        writer.Write(Song(3, song, "Before Quit"));
    }
    EXPECT_EQ(TitleOf(song), "Before Quit");
    EXPECT_TRUE(NoLeftovers());
}

// Writes of one song carry only what changed, so a write that waits for
// another takes in what the others carried; so does the write after one
// that could not land.
TEST_F(TagWriterTest, WritesOfOneSongCarryEachOthersChanges)
{
    using namespace song_tags;
    auto edit = [](int id, const QString& path, CTagWriter::Text which, QByteArray CTagWriter::Job::*field,
                   const char* value) {
        CTagWriter::Job job;
        job.musicId = id;
        job.path = path;
        job.texts = which;
        job.*field = value;
        return job;
    };
    const QString song = Path("song.mp3");
    WriteFile(song, Tag(Text("TIT2", "Title") + Text("TPE1", "Artist") + Text("TALB", "Album")) + Mp3Bytes());
    CTagWriter writer;
    QSignalSpy finished(&writer, &CTagWriter::Finished);
    ASSERT_TRUE(writer.Write(edit(1, song, CTagWriter::Artist, &CTagWriter::Job::artist, "Artist 2")));
    ASSERT_TRUE(writer.Write(edit(1, song, CTagWriter::Album, &CTagWriter::Job::album, "Album 2")));
    ASSERT_TRUE(writer.Write(edit(1, song, CTagWriter::Title, &CTagWriter::Job::title, "Title 2")));
    writer.WaitUntilIdle();
    EXPECT_EQ(finished.size(), 1);
    {
        TagLib::MPEG::File mp3(QFile::encodeName(song).constData());
        EXPECT_EQ(mp3.ID3v2Tag()->title().to8Bit(true), "Title 2");
        EXPECT_EQ(mp3.ID3v2Tag()->artist().to8Bit(true), "Artist 2");
        EXPECT_EQ(mp3.ID3v2Tag()->album().to8Bit(true), "Album 2");
    }

    // The song is renamed while its artist is written: that write cannot
    // land, and the next one brings its artist along.
    ASSERT_TRUE(writer.Write(edit(1, song, CTagWriter::Artist, &CTagWriter::Job::artist, "Artist 3")));
    const QString moved = Path("moved.mp3");
    ASSERT_TRUE(QFile::rename(song, moved));
    ASSERT_TRUE(writer.Write(edit(1, moved, CTagWriter::Title, &CTagWriter::Job::title, "Title 3")));
    writer.WaitUntilIdle();
    {
        TagLib::MPEG::File mp3(QFile::encodeName(moved).constData());
        EXPECT_EQ(mp3.ID3v2Tag()->title().to8Bit(true), "Title 3");
        EXPECT_EQ(mp3.ID3v2Tag()->artist().to8Bit(true), "Artist 3");
        EXPECT_EQ(mp3.ID3v2Tag()->album().to8Bit(true), "Album 2");
    }

    // A write that could not land is over before the next edit comes: its
    // album is still owed to the file, and the next write brings it.
    ASSERT_TRUE(writer.Write(edit(1, moved, CTagWriter::Album, &CTagWriter::Job::album, "Album 4")));
    ASSERT_TRUE(QFile::rename(moved, song));
    writer.WaitUntilIdle();
    ASSERT_EQ(finished.size(), 3);
    EXPECT_NE(finished.last().at(2).value<CTagWriter::Outcome>(), CTagWriter::Written);
    EXPECT_TRUE(writer.IsOwed(1));
    ASSERT_TRUE(writer.Write(edit(1, song, CTagWriter::Title, &CTagWriter::Job::title, "Title 4")));
    EXPECT_FALSE(writer.IsOwed(1));
    writer.WaitUntilIdle();
    EXPECT_EQ(finished.last().at(2).value<CTagWriter::Outcome>(), CTagWriter::Written);
    EXPECT_FALSE(writer.IsOwed(1));
    {
        TagLib::MPEG::File mp3(QFile::encodeName(song).constData());
        EXPECT_EQ(mp3.ID3v2Tag()->title().to8Bit(true), "Title 4");
        EXPECT_EQ(mp3.ID3v2Tag()->artist().to8Bit(true), "Artist 3");
        EXPECT_EQ(mp3.ID3v2Tag()->album().to8Bit(true), "Album 4");
    }

    // What another writer (the song-end one) could not bring in is handed to
    // the one that keeps it, and the next edit there brings it along.
    {
        CTagWriter other;
        ASSERT_TRUE(other.Write(edit(1, song, CTagWriter::Artist, &CTagWriter::Job::artist, "Artist 5")));
        ASSERT_TRUE(QFile::rename(song, moved));
        other.WaitUntilIdle();
        writer.Owe(other.TakeOwed(1));
        EXPECT_FALSE(other.IsOwed(1));
        EXPECT_TRUE(writer.IsOwed(1));
        ASSERT_TRUE(QFile::rename(moved, song));
    }
    ASSERT_TRUE(writer.Write(edit(1, song, CTagWriter::Title, &CTagWriter::Job::title, "Title 5")));
    writer.WaitUntilIdle();
    TagLib::MPEG::File mp3(QFile::encodeName(song).constData());
    EXPECT_EQ(mp3.ID3v2Tag()->title().to8Bit(true), "Title 5");
    EXPECT_EQ(mp3.ID3v2Tag()->artist().to8Bit(true), "Artist 5");
    EXPECT_EQ(mp3.ID3v2Tag()->album().to8Bit(true), "Album 4");
    EXPECT_TRUE(NoLeftovers());
}

// The cover a song's row names goes into its tag only when it is a picture
// the program takes (PictureReader): a row may name any file (a library
// file made elsewhere, a picture replaced since it was chosen), and the tag
// layer reads the whole of it.
TEST_F(TagWriterTest, OnlyAPictureTheProgramTakesGoesIntoTheTag)
{
    const QByteArray jpeg = test_pictures::Encoded(test_pictures::Cover(64), "JPG");
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        bool inTag;
    };
    const Case cases[] = {
        {"cover.jpg", [&](const QString& path) { WriteFile(path, jpeg); }, true},
        {"claiming.jpg",
         [&](const QString& path) { WriteFile(path, test_pictures::JpegClaiming(jpeg, 30000, 30000)); }, false},
        // A picture's start, then more than any picture taken has (sparse).
        {"endless.jpg",
         [&](const QString& path) {
             WriteFile(path, jpeg);
             ASSERT_TRUE(QFile::resize(path, kMaxPictureFileBytes + 1));
         },
         false},
        // Opening a pipe for reading waits for a writer that never comes.
        {"pipe.jpg", [](const QString& path) { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString song = Path("song.mp3");
        WriteFile(song, Mp3Bytes());
        const QString cover = Path(c.name);
        c.make(cover);
        MusicInfoRow row = Song(4, song, "With Cover");
        row.Info.CoverCount = 1;
        SET_FIELD(row.Info.CoverPaths[0], cover);
        row.ImageId = 0;
        CTagWriter writer;
        ASSERT_TRUE(writer.Write(row));
        writer.WaitUntilIdle();
        EXPECT_EQ(TitleOf(song), "With Cover");
        TagLib::MPEG::File mp3(song.toUtf8().constData());
        ASSERT_TRUE(mp3.hasID3v2Tag());
        const TagLib::ID3v2::FrameList pictures = mp3.ID3v2Tag()->frameListMap()["APIC"];
        EXPECT_EQ(pictures.size(), c.inTag ? 1u : 0u);
        if (c.inTag && !pictures.isEmpty()) {
            const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(QByteArray(picture->picture().data(), static_cast<int>(picture->picture().size())), jpeg);
        }
        EXPECT_TRUE(NoLeftovers());
        QFile::remove(cover);
    }
}

// The tag layer parses a song's own tags before it writes new ones: a song
// whose tag holds a million tiny frames would hold it for a minute and
// gigabytes. Its tags are not rewritten, and the file stays byte for byte.
TEST_F(TagWriterTest, ASongWhoseOwnTagsAreBeyondTheBoundsIsLeftAsItIs)
{
    const QString song = Path("song.mp3");
    const QByteArray crafted = song_tags::Tag(song_tags::TinyFrames(1000000)) + Mp3Bytes();
    WriteFile(song, crafted);
    CTagWriter writer;
    QSignalSpy finished(&writer, &CTagWriter::Finished);
    ASSERT_TRUE(test_pictures::ResetPeakResident());
    const long before = test_pictures::PeakResidentKb();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(writer.Write(Song(5, song, "New Title")));
    writer.WaitUntilIdle();
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_LT(test_pictures::PeakResidentKb() - before, 256 * 1024);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(2).value<CTagWriter::Outcome>(), CTagWriter::Failed);
    EXPECT_EQ(finished.at(0).at(3).toInt(), CTagWriter::kTagsTooLarge);
    EXPECT_EQ(Bytes(song), crafted);
    EXPECT_TRUE(NoLeftovers());
}

namespace {
// Every frame of a song's ID3v2 tag as TagLib reads it: its name and the
// bytes of its fields.
using FrameList = QList<QPair<QByteArray, QByteArray>>;

FrameList FramesOf(const QString& path, int* major = nullptr)
{
    FrameList frames;
    TagLib::MPEG::File mp3(QFile::encodeName(path).constData(), false);
    if (major)
        *major = mp3.hasID3v2Tag() ? static_cast<int>(mp3.ID3v2Tag()->header()->majorVersion()) : 0;
    if (!mp3.hasID3v2Tag())
        return frames;
    for (const TagLib::ID3v2::Frame* frame : mp3.ID3v2Tag()->frameList()) {
        const TagLib::ByteVector id = frame->frameID();
        const TagLib::ByteVector rendered = frame->render();
        // A frame renders as its name, four bytes of size, two of flags and its fields.
        const int header = static_cast<int>(id.size()) + 6;
        frames.append({QByteArray(id.data(), static_cast<int>(id.size())),
                       QByteArray(rendered.data(), static_cast<int>(rendered.size())).mid(header)});
    }
    return frames;
}

QByteArray Id3v1Of(const QByteArray& file)
{
    return file.size() >= 128 && file.right(128).startsWith("TAG") ? file.right(128) : QByteArray();
}

// The program's log lines while it lives.
class LogCapture {
public:
    LogCapture() { s_lines = &lines; m_previous = qInstallMessageHandler(&LogCapture::Take); }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    static void Take(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (s_lines)
            s_lines->append(text);
    }
    static QStringList* s_lines;
    QtMessageHandler m_previous = nullptr;
};
QStringList* LogCapture::s_lines = nullptr;

// An edit of one text, or of the cover.
CTagWriter::Job TextEdit(CTagWriter::Text which, const char* value)
{
    CTagWriter::Job job;
    job.texts = which;
    (which == CTagWriter::Title ? job.title : which == CTagWriter::Artist ? job.artist
     : which == CTagWriter::Album ? job.album : which == CTagWriter::Year ? job.year : job.genre) = value;
    return job;
}

CTagWriter::Job CoverEdit(const QString& path)
{
    CTagWriter::Job job;
    job.cover = CTagWriter::Cover::Chosen;
    job.coverPath = QFile::encodeName(path);
    return job;
}

qint64 PlayedMs(const QString& path)
{
    int64_t ms = -1;
    return WM_MeasureFile(QFile::encodeName(path).constData(), &ms) == 0 ? ms : -1;
}
} // namespace

// A tag edit changes only what the user changed: whatever shape the song's
// tags have, every other frame reads as it did, the audio is the same, and
// the program's player still opens the song. A written song the player would
// not open is not written at all.
TEST_F(TagWriterTest, AnEditChangesOnlyTheEditedFieldOfEveryTagShape)
{
    using namespace song_tags;
    const QByteArray audio = Mp3Tone(1.0);
    const QByteArray front = test_pictures::Encoded(test_pictures::Cover(64), "JPG");
    const QByteArray back = test_pictures::Encoded(test_pictures::Cover(48), "PNG");
    const QByteArray artist = test_pictures::Encoded(test_pictures::Cover(32), "JPG");
    const QByteArray rvad("\x03\x10\x01\x00\x02\x00", 6);
    const QString longLatin = QString("Concerto for Violin, Strings and Continuo in E major, RV 269 \"La primavera\": "
                                      "I. Allegro - II. Largo e pianissimo sempre - III. Danza pastorale. Allegro");
    const QString longJapanese = QString::fromUtf8(u8"\u6625\u306e\u6d77\u3072\u306d\u3082\u3059\u306e\u305f\u308a\u306e\u305f\u308a\u304b\u306a")
                                     .repeated(3).left(46);
    const QString cover = Path("chosen.png");
    WriteFile(cover, test_pictures::NoisePng(200));
    ASSERT_GT(QFileInfo(cover).size(), 100000);
    const QString smallCover = Path("small.jpg");
    WriteFile(smallCover, test_pictures::Encoded(test_pictures::Cover(40), "JPG"));

    const auto text = TextEdit;
    const auto picture = CoverEdit;
    struct Case {
        const char* name;
        QByteArray before, after;   // around the audio
        CTagWriter::Job edit;
        QByteArray edited;          // the frame the edit changes
        int major;                  // of the written tag
        int code;
        bool coverLeftOut = false;  // the chosen cover could not go in, the texts did
    };
    const Case cases[] = {
        {"ID3v2.3 with a front and a back cover, UTF-16 texts, RVAD and a date in three frames",
         Tag(Text("TIT2", "Old Title", 3) + UnicodeText("TPE1", "Bj\u00f6rk", 3) + Text("TALB", "Album", 3)
                 + Text("TYER", "1999", 3) + Text("TDAT", "0105", 3) + Text("TCON", "(17)", 3)
                 + Picture(front, 3, "front", 3) + Picture(back, 4, "back", 3) + Frame("RVAD", rvad, 3)
                 + Frame("COMM", QByteArray("\0eng\0A comment", 14), 3)
                 + Frame("TXXX", QByteArray("\0replaygain_track_gain\0-6.2 dB", 30), 3), 3, 0, 256),
         {}, text(CTagWriter::Title, "New Title"), "TIT2", 3, 0},
        {"ID3v2.2 as iTunes made it: a cover, RVA, a comment",
         Tag(Text("TT2", "Old Title", 2) + Text("TP1", "Artist", 2) + Text("TAL", "Album", 2)
                 + Text("TYE", "2004", 2) + Text("TCO", "(13)", 2) + Text("TEN", "iTunes v4.6", 2)
                 + Frame("COM", QByteArray("\0engiTunNORM\0 0000044E 0000042E", 31), 2)
                 + Frame("RVA", rvad, 2) + Picture(front, 3, "", 2), 2, 0, 2048),
         {}, text(CTagWriter::Title, "New Title"), "TIT2", 4, 0},
        {"ID3v2.4, three pictures, a 166-character title",
         Tag(UnicodeText("TIT2", longLatin) + Text("TPE1", "Old Artist") + Picture(front, 3, "")
                 + Picture(artist, 8, "") + Picture(back, 4, "") + Frame("PRIV", QByteArray("owner\0data", 10))),
         {}, text(CTagWriter::Artist, "New Artist"), "TPE1", 4, 0},
        {"ID3v2.3 with a 46-character Japanese title: a genre comes",
         Tag(UnicodeText("TIT2", longJapanese, 3) + Text("TPE1", "Artist", 3), 3), {},
         text(CTagWriter::Genre, "Jazz;"), "TCON", 3, 0},
        {"ID3v1 beside ID3v2.3", Tag(Text("TIT2", "Old Title", 3) + Text("TPE1", "Old Artist", 3), 3),
         Id3v1("Old Title", "Old Artist", "V1 Album", "1998", "V1 comment", 7, 17),
         text(CTagWriter::Artist, "New Artist"), "TPE1", 3, 0},
        {"an APE tag after the audio", Tag(Text("TIT2", "Old Title") + Text("TALB", "Old Album")),
         ApeTag("Title", "APE Title"), text(CTagWriter::Album, "New Album"), "TALB", 4, 0},
        {"no tag at all", {}, {}, text(CTagWriter::Title, "New Title"), "TIT2", 4, 0},
        {"junk before the tag, a small cover", QByteArray(2047, 'j') + Tag(Text("TIT2", "Title", 3), 3), {},
         picture(smallCover), "APIC", 3, 0},
        // The tag grows past where the player looks for the first sound.
        {"junk before the tag, a 100 KB cover", QByteArray(2047, 'j') + Tag(Text("TIT2", "Title", 3), 3), {},
         picture(cover), "APIC", 3, CTagWriter::kNotPlayable},
        // The title edited with it still lands, the file's pictures as they were.
        {"junk before the tag, a 100 KB cover and a new title",
         QByteArray(2047, 'j') + Tag(Text("TIT2", "Title", 3) + Picture(back, 4, "", 3), 3), {},
         [&] {
             CTagWriter::Job job = picture(cover);
             job.texts = CTagWriter::Title;
             job.title = "New Title";
             return job;
         }(),
         "TIT2", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString song = Path("song.mp3");
        const QByteArray original = c.before + audio + c.after;
        WriteFile(song, original);
        const qint64 length = PlayedMs(song);
        ASSERT_GT(length, 0);
        const FrameList was = FramesOf(song);

        CTagWriter::Job job = c.edit;
        job.path = song;
        bool coverLeftOut = !c.coverLeftOut;
        QStringList logged;
        {
            LogCapture log;
            EXPECT_EQ(CTagWriter::WriteTags(job, song, song, &coverLeftOut), c.code);
            logged = log.lines;
        }
        EXPECT_EQ(coverLeftOut, c.coverLeftOut);
        // A copy the player refuses is logged with what the player found.
        const QStringList refused = logged.filter("does not play");
        EXPECT_EQ(refused.size(), c.code == CTagWriter::kNotPlayable || c.coverLeftOut ? 1 : 0) << logged.join('\n').toStdString();
        for (const QString& line : refused)
            EXPECT_TRUE(line.contains("no sound it can decode")) << line.toStdString();
        EXPECT_TRUE(NoLeftovers());
        const QByteArray now = Bytes(song);
        if (c.code != 0) {
            EXPECT_EQ(now, original);
            continue;
        }
        EXPECT_TRUE(now.contains(audio));
        EXPECT_TRUE(now.endsWith(audio + c.after) || !Id3v1Of(c.after).isEmpty());
        EXPECT_EQ(PlayedMs(song), length);

        int major = 0;
        FrameList is = FramesOf(song, &major);
        EXPECT_EQ(major, c.major);
        for (const auto& frame : was) {
            if (frame.first == c.edited)
                continue;
            const QByteArray name = frame.first == "RVA" ? QByteArray("RVAD") : frame.first;
            EXPECT_TRUE(is.removeOne({name, frame.second})) << "lost " << frame.first.constData();
        }
        // What is left is the edited frame alone: nothing came that the edit did not bring.
        ASSERT_EQ(is.size(), 1);
        EXPECT_EQ(is.front().first, c.edited);

        // ID3v1 takes the edited text and keeps the rest.
        const QByteArray v1Before = Id3v1Of(c.after), v1After = Id3v1Of(now);
        EXPECT_EQ(v1After.isEmpty(), v1Before.isEmpty());
        if (!v1Before.isEmpty()) {
            EXPECT_EQ(v1After.mid(33, 30), QByteArray("New Artist").leftJustified(30, '\0'));
            EXPECT_EQ(v1After.left(33) + v1After.mid(63), v1Before.left(33) + v1Before.mid(63));
        }
    }
}

namespace {
// A song as the program's own reading of its bytes gives it (not TagLib's):
// the bytes before its first tag, its sound and the tags at its end, and the
// key of every frame of every ID3v2 tag at its start, by the frame's name.
struct OwnReading {
    bool read = false;
    QByteArray prefix, sound, trailing;
    QMultiMap<QByteArray, tagproof::FrameKey> frames;
    QMultiMap<QByteArray, QStringList> texts;
    int tags = 0;
    int major = 0;
};

OwnReading ReadOwn(const QString& path)
{
    OwnReading own;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return own;
    const tagproof::FileBytes bytes(file.handle());
    tagproof::SongLayout layout;
    std::string why;
    if (!tagproof::SongLayout::Read(bytes, &layout, &why))
        return own;
    const QByteArray all = file.readAll();
    own.prefix = all.left(static_cast<int>(layout.prefix));
    own.sound = all.mid(static_cast<int>(layout.soundAt), static_cast<int>(layout.soundEnd - layout.soundAt));
    own.trailing = all.mid(static_cast<int>(layout.soundEnd));
    own.tags = static_cast<int>(layout.tags.size());
    own.major = layout.tags.empty() ? 0 : layout.tags.front().major;
    own.read = true;
    for (const tagproof::Id3v2Place& place : layout.tags)
        own.read = own.read && tagproof::Id3v2TagReader::Walk(bytes, place, [&](tagproof::Id3v2Frame& frame) {
            const tagproof::FrameKey key = tagproof::FrameCanon::KeyOf(frame);
            own.frames.insert(QByteArray::fromStdString(key.id), key);
            QStringList texts;
            for (const std::string& text : tagproof::FrameCanon::Texts(frame))
                texts << QString::fromStdString(text);
            own.texts.insert(QByteArray::fromStdString(key.id), texts);
            return true;
        }, &why);
    return own;
}

qint64 SamplesOf(const QString& path)
{
    int64_t samples = -1;
    return WM_CountSamples(QFile::encodeName(path).constData(), &samples) == 0 ? samples : -1;
}

// The frames of a reading but those named.
QList<tagproof::FrameKey> FramesBut(const OwnReading& own, const QList<QByteArray>& names)
{
    QList<tagproof::FrameKey> keys;
    for (auto it = own.frames.cbegin(); it != own.frames.cend(); ++it)
        if (!names.contains(it.key()))
            keys << it.value();
    std::sort(keys.begin(), keys.end());
    return keys;
}
} // namespace

// A tag edit replaces the song only with a copy proven from both files' bytes
// to be the song with the edit: shapes of tags that TagLib misreads, a disk
// that fills up half-way, dates across versions and files of several names.
// Each case either keeps the sound byte for byte, every frame the edit did
// not touch (by the program's own reading), and decodes to the same samples,
// or leaves the song byte for byte as it was, with the reason logged.
TEST_F(TagWriterTest, AnEditIsProvenAgainstTheSongsOwnBytes)
{
    using namespace song_tags;
    const QByteArray audio = Mp3Tone(2.0);
    const QByteArray base = Text("TIT2", "Title", 3) + Text("TPE1", "Artist", 3) + Text("TALB", "Album", 3)
                            + Picture(test_pictures::Encoded(test_pictures::Cover(48), "PNG"), 4, "back", 3);
    const QString cover = Path("chosen.jpg");
    WriteFile(cover, test_pictures::Encoded(test_pictures::Cover(40), "JPG"));
    // A cover whose picture holds sound frames of its own: after bytes that
    // are no tag, the player takes them for the song's start.
    const QString soundCover = Path("sound.jpg");
    WriteFile(soundCover, test_pictures::Encoded(test_pictures::Cover(40), "JPG") + Mp3Tone(0.5));
    auto artist = [] { return TextEdit(CTagWriter::Artist, "New Artist"); };
    const auto withCover = CoverEdit;
    // A 2.3 extended header: its size (6 or 10, counting neither itself),
    // flags (CRC present), padding size, the CRC.
    const QByteArray extended = BigEndian32(6) + QByteArray(2, '\0') + BigEndian32(0);
    const QByteArray extendedCrc = BigEndian32(10) + QByteArray("\x80\0", 2) + BigEndian32(0) + BigEndian32(0x12345678);
    const QByteArray second = Tag(Text("TDRC", "2001") + Text("TCON", "Rock") + Text("TRCK", "3") + Text("TPE2", "Band")
                                  + Picture(test_pictures::Encoded(test_pictures::Cover(32), "JPG"), 3, ""));
    struct Case {
        const char* name;
        QByteArray before, after;             // around the audio
        std::function<CTagWriter::Job()> edit;
        int code;                             // 0: written
        QList<QByteArray> changed;            // the frames the edit may change
        QStringList date;                     // written: the one TDRC it holds
        const char* logged = "";              // refused: the log says so
        QStringList genres{};                 // written: the TCON it holds
    };
    const Case cases[] = {
        {"ID3v2.3 with a 6-byte extended header", Tag(extended + base, 3, 0x40), {}, artist,
         CAPDEV_ERR_UNPROVEN, {}, {}, "the frame"},
        {"ID3v2.3 with an extended header and a CRC", Tag(extendedCrc + base, 3, 0x40), {}, artist,
         CAPDEV_ERR_UNPROVEN, {}, {}, "the frame"},
        {"a second ID3v2 tag right after the first", Tag(base, 3) + second, {}, artist, CAPDEV_ERR_UNPROVEN, {}, {},
         "not in the written tag"},
        {"a grouped album", Tag(Text("TIT2", "Title", 3) + Frame("TALB", QByteArray("\x07\0Grouped", 9), 3, 0x0020), 3),
         {}, artist, CAPDEV_ERR_UNPROVEN, {}, {}, "TALB"},
        {"an encrypted private frame",
         Tag(Text("TIT2", "Title", 3) + Frame("PRIV", QByteArray("\x81secret data", 12), 3, 0x0040), 3), {}, artist,
         CAPDEV_ERR_UNPROVEN, {}, {}, "PRIV"},
        {"a user text without a description",
         Tag(Text("TIT2", "Title", 3) + Frame("TXXX", QByteArray("\0\0value", 7), 3), 3), {}, artist,
         CAPDEV_ERR_UNPROVEN, {}, {}, "TXXX"},
        {"a UTF-16 album without its byte order mark",
         Tag(Text("TIT2", "Title", 3) + Frame("TALB", QByteArray("\x01" "A\0l\0b\0u\0m\0", 11), 3), 3), {}, artist,
         CAPDEV_ERR_UNPROVEN, {}, {}, "TALB"},
        // TagLib keeps a comment's or lyrics' text up to its first zero byte.
        {"lyrics parted by zero bytes",
         Tag(Text("TIT2", "Title", 3) + Frame("USLT", QByteArray("\0eng\0line one\0line two", 23), 3), 3), {}, artist,
         CAPDEV_ERR_UNPROVEN, {}, {}, "USLT"},
        {"an ID3v2.4 tag with a footer",
         [] {
             const QByteArray frames = Text("TIT2", "Title") + Text("TALB", "Album");
             return QByteArray("ID3\x04\0\x10", 6) + SyncSafe(static_cast<quint32>(frames.size())) + frames
                    + QByteArray("3DI\x04\0\x10", 6) + SyncSafe(static_cast<quint32>(frames.size()));
         }(),
         {}, artist, CAPDEV_ERR_UNPROVEN, {}, {}, "TALB"},
        {"a frame that runs past its tag",
         Tag(Text("TIT2", "Title", 3), 3).left(10) + Frame("TIT2", "\0Title", 3).left(4) + BigEndian32(500)
             + QByteArray(2, '\0') + QByteArray("\0Title", 6),
         {}, artist, CAPDEV_ERR_UNREADABLE, {}, {}, "claims"},
        {"bytes before the tag and a cover holding sound", QByteArray(2047, 'j') + Tag(Text("TIT2", "Title", 3), 3), {},
         [&] { return withCover(soundCover); }, CTagWriter::kNotPlayable, {}, {}, "samples"},
        // Written, each a shape TagLib reads whole.
        {"ID3v2.2 with its date in year, day and time",
         Tag(Text("TT2", "Title", 2) + Text("TYE", "1998", 2) + Text("TDA", "0512", 2) + Text("TIM", "0815", 2)
                 + Text("TP1", "Artist", 2), 2),
         {}, artist, 0, {"TPE1"}, {"1998-12-05T08:15"}},
        {"ID3v2.3 with its date in three frames, written as 2.4",
         Tag(Text("TIT2", "Title", 3) + Text("TYER", "1998", 3) + Text("TDAT", "0512", 3) + Text("TIME", "0815", 3)
                 + Text("TSOP", "Artist, The", 3), 3),
         {}, artist, 0, {"TPE1"}, {"1998-12-05T08:15"}},
        {"ID3v2.3 with TYER and TDRC", Tag(Text("TIT2", "Title", 3) + Text("TYER", "2001", 3) + Text("TDRC", "2001-02-12", 3), 3),
         {}, artist, 0, {"TPE1"}, {"2001-02-12"}},
        {"ID3v2.4 with two dates in its TDRC", Tag(Text("TIT2", "Title") + Frame("TDRC", QByteArray("\0" "2001\0" "2005", 10))),
         {}, artist, 0, {"TPE1"}, {"2001", "2005"}},
        {"ID3v2.4 unsynchronised, compressed and given its length",
         Tag(Text("TIT2", "Title") + CompressedFrame("TALB", QByteArray("\0Compressed", 11))
                 + Frame("TPE2", SyncSafe(5) + QByteArray("\0Band", 5), 4, 0x0001)
                 + Frame("PRIV", QByteArray("owner\0\xff\0\xe0", 9), 4, 0x0002), 4, 0x80),
         {}, artist, 0, {"TPE1"}, {}},
        // The program's own recordings start with a 2.3 tag; a genre of its
        // own before one ID3v1 numbers is "(17)Indie Pop" in 2.3, the genres
        // the other way round.
        {"ID3v2.3 given a genre of its own before one ID3v1 numbers",
         Tag(Text("TSSE", "LAME 3.100", 3) + Text("TCON", "Rock", 3), 3, 0, 64), {},
         [] {
             CTagWriter::Job job = TextEdit(CTagWriter::Artist, "New Artist");
             job.texts |= CTagWriter::Genre;
             job.genre = "Indie Pop;Rock;";
             return job;
         },
         0, {"TPE1", "TCON"}, {}, "", {"Indie Pop", "Rock"}},
        // iTunes writes its sort texts into 2.3 tags under their 2.2 names.
        {"ID3v2.3 with sort texts under 2.2 names and a zero",
         Tag(Text("TIT2", "Title", 3) + Text(QByteArray("TSA\0", 4), "Album, The", 3)
                 + Text(QByteArray("TSP\0", 4), "Artist, The", 3), 3),
         {}, artist, 0, {"TPE1"}, {}},
        // TagLib writes Apple's grouping as a text, without its ending zero.
        {"ID3v2.3 with a grouping in UTF-16, its text ended by a zero",
         Tag(Text("TIT2", "Title", 3) + Frame("GRP1", QByteArray("\x01\xff\xfe" "G\0r\0o\0u\0p\0\0\0", 15), 3), 3), {},
         artist, 0, {"TPE1"}, {}},
        // TagLib leaves out a tag of no frames: the copy has none.
        {"the artist removed from a tag that holds nothing else", Tag(Text("TPE1", "Artist", 3), 3, 0, 32), {},
         [] { return TextEdit(CTagWriter::Artist, ""); }, 0, {"TPE1"}, {}},
        // TagLib would cut a 30-character ID3v1 comment to 28: the ID3v1 tag
        // keeps its texts, the edit goes into the ID3v2 tag.
        {"an ID3v1 comment of 30 characters", Tag(Text("TIT2", "Title", 3), 3),
         Id3v1("Title", "Artist", "Album", "1999", "", 0, 17).left(97) + QByteArray("Ripped by somebody with tool 1") + '\x11',
         artist, 0, {"TPE1"}, {}},
        {"chapters, a rating without a counter, ID3v1, APE and Lyrics3 at the end",
         Tag(Text("TIT2", "Title") + Frame("CTOC", QByteArray("toc\0\x03\x01" "c1\0", 9))
                 + Chapter("c1", Text("TIT2", "Chapter")) + Frame("POPM", QByteArray("player\0\xff", 8))),
         ApeTag("Title", "APE") + "LYRICSBEGININD0000210" + "000021LYRICS200"
             + Id3v1("V1 Title", "V1 Artist", "V1 Album", "1999", "comment", 3, 17),
         artist, 0, {"TPE1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString song = Path("song.mp3");
        const QByteArray original = c.before + audio + c.after;
        WriteFile(song, original);
        const qint64 samples = SamplesOf(song);
        const OwnReading was = ReadOwn(song);
        CTagWriter::Job job = c.edit();
        job.path = song;
        QStringList logged;
        int code = 0;
        {
            LogCapture log;
            code = CTagWriter::WriteTags(job, song, song);
            logged = log.lines;
        }
        EXPECT_EQ(code, c.code) << logged.join('\n').toStdString();
        EXPECT_TRUE(NoLeftovers());
        if (c.code != 0) {
            EXPECT_EQ(Bytes(song), original);
            EXPECT_FALSE(logged.filter(c.logged).isEmpty()) << logged.join('\n').toStdString();
            continue;
        }
        const OwnReading is = ReadOwn(song);
        ASSERT_TRUE(was.read && is.read);
        EXPECT_EQ(is.tags, is.frames.isEmpty() ? 0 : 1);
        EXPECT_EQ(is.prefix, was.prefix);
        EXPECT_TRUE(is.sound == was.sound) << "the sound changed";
        EXPECT_EQ(is.trailing.size(), was.trailing.size());
        EXPECT_EQ(SamplesOf(song), samples);
        QList<QByteArray> changed = c.changed;
        if (!c.date.isEmpty()) {
            changed << "TDRC" << "TDAT" << "TIME";
            EXPECT_EQ(is.major, 4);
            EXPECT_EQ(is.texts.values("TDRC"), QList<QStringList>{c.date});
            EXPECT_FALSE(is.frames.contains("TDAT") || is.frames.contains("TIME"));
        }
        if (!c.genres.isEmpty()) {
            EXPECT_EQ(is.texts.values("TCON"), QList<QStringList>{c.genres});
        }
        EXPECT_TRUE(FramesBut(is, changed) == FramesBut(was, changed)) << "a frame the edit did not touch changed";
        const QList<QStringList> artist{{QString::fromUtf8(job.artist)}};
        EXPECT_EQ(is.texts.values("TPE1"), job.artist.isEmpty() ? QList<QStringList>() : artist);
    }
}

// A full disk: the copy of the song fits, the tag's growth does not. Nothing
// of the song may go, and the answer says why.
TEST_F(TagWriterTest, ADiskWithNoRoomForTheTagLeavesTheSongWhole)
{
    using namespace song_tags;
    const QByteArray song = Tag(Text("TIT2", "Title", 3) + Text("TPE1", "Artist", 3), 3) + Mp3Tone(10.0);
    const QByteArray picture = test_pictures::NoisePng(200);
    ASSERT_GT(picture.size(), 100000);
    WriteFile(Path("cover.png"), picture);
    struct Case {
        const char* name;
        CTagWriter::Job job;
    };
    const QByteArray longTitle(3 * 4096, 't');
    for (const Case& c : {Case{"a cover", CoverEdit(Path("cover.png"))},
                          Case{"a longer title in a tag without padding", TextEdit(CTagWriter::Title, longTitle.constData())}}) {
        SCOPED_TRACE(c.name);
        // Room for the song and its copy, a block to spare.
        const uint64_t pages = (static_cast<uint64_t>(song.size()) + 4095) / 4096;
        SmallDisk disk((2 * pages + 1) * 4096);
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Why();
        const QString path = QString::fromStdString(disk.Path()) + "/song.mp3";
        WriteFile(path, song);
        ASSERT_EQ(Bytes(path), song);
        CTagWriter::Job job = c.job;
        job.path = path;
        EXPECT_EQ(CTagWriter::WriteTags(job, path, path), CAPDEV_ERR_NOSPACE);
        EXPECT_EQ(Bytes(path), song);
        EXPECT_EQ(QDir(QString::fromStdString(disk.Path())).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
    }
}

// A song reached through a symbolic link is written where the link leads and
// the link stays; a song of several names is left whole, every name with it.
TEST_F(TagWriterTest, LinksStayLinks)
{
    const QByteArray original = song_tags::Tag(song_tags::Text("TIT2", "Title", 3), 3) + Mp3Tone(1.0);
    QDir().mkpath(Path("elsewhere"));
    const QString target = Path("elsewhere/real.mp3");
    WriteFile(target, original);
    const QString link = Path("link.mp3");
    ASSERT_TRUE(QFile::link(target, link));
    CTagWriter::Job job;
    job.texts = CTagWriter::Title;
    job.title = "Through The Link";
    job.path = link;
    EXPECT_EQ(CTagWriter::WriteTags(job, link, link), 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(TitleOf(target), "Through The Link");
    EXPECT_TRUE(QDir(Path("elsewhere")).entryList({".*tag*"}, QDir::Files | QDir::Hidden).isEmpty());

    // The same through the writer's worker, and its rename on this thread.
    CTagWriter writer;
    QSignalSpy finished(&writer, &CTagWriter::Finished);
    job.title = "Through The Worker";
    ASSERT_TRUE(writer.Write(job));
    writer.WaitUntilIdle();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(2).value<CTagWriter::Outcome>(), CTagWriter::Written);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TitleOf(target), "Through The Worker");
    EXPECT_TRUE(CTagWriter::IsOwnWrite(link, CTagWriter::IdentityOf(link)));

    const QString other = Path("other name.mp3");
    const QByteArray before = Bytes(target);
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData()), 0);
    job.path = other;
    EXPECT_EQ(CTagWriter::WriteTags(job, other, other), CTagWriter::kHardLinked);
    EXPECT_EQ(Bytes(other), before);
    EXPECT_EQ(Bytes(target), before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
}
