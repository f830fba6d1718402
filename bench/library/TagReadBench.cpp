// The start-up scan's reading of song tags: 1,000 ordinary tagged MP3s (a
// title, artist, album, genre and year as the program writes them; one song in
// five with a cover of 60 KB) read through the tag worker, as the scan now
// does, against the same reading in the program's own process with the tag
// library, as it did before (goal: within 1.2 times). Both sides check the
// tags' headers first, as the scan does.
//
// Four figures, each the median of the rounds: the tags alone (the texts,
// and the texts with the front cover's print, which the scan reads when a
// rebuilt library has covers waiting for their songs; the tag library then
// parsed each file twice, the worker once), and the scan's songs as it takes
// them, each song's length measured first. The worker is started in each
// round, and reads a few songs behind the checks (and the measuring), as in
// the scan.
//
//   tag_read_bench [--songs N] [--rounds N]
#include "SongTagCheck.h"
#include "TagWorker.h"
#include "trackhold.h"

#include "../../tests/common/Mp3Tone.h"
#include "../common/BenchSongs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <deque>
#include <cstdio>
#include <vector>

namespace {
QByteArray SyncSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (7 * (3 - i))) & 0x7f);
    return bytes;
}

QByteArray Frame(const char* id, const QByteArray& data)
{
    return QByteArray(id) + SyncSafe(static_cast<quint32>(data.size())) + QByteArray(2, '\0') + data;
}

QByteArray Text(const char* id, const QString& text)
{
    return Frame(id, QByteArray(1, '\3') + text.toUtf8());
}

// A song as the program tags it: ID3v2.4, UTF-8 texts, a front cover.
QByteArray TaggedSong(int id, const QByteArray& audio, const QByteArray& cover)
{
    const MusicInfoRow song = bench_songs::MakeSong(id, QDate::currentDate());
    const RecordMusicInfo& info = song.Info;
    QByteArray frames = Text("TIT2", QString::fromUtf8(info.MusicName)) + Text("TPE1", QString::fromUtf8(info.Artist))
                        + Text("TALB", QString::fromUtf8(info.Album)) + Text("TCON", QString::fromUtf8(info.Genre))
                        + Text("TDRC", QString::number(1970 + id % 50));
    if (id % 5 == 0)
        frames += Frame("APIC", QByteArray("\3image/jpeg\0\3\0", 14) + cover);
    return QByteArray("ID3\4\0\0", 6) + SyncSafe(static_cast<quint32>(frames.size() + 1024)) + frames
           + QByteArray(1024, '\0') + audio;
}

struct Read {
    QString title, artist, album, genre, year;
    QByteArray print;
};

QString Trimmed(const TagLib::String& text)
{
    return QString::fromStdString(text.to8Bit(true)).trimmed();
}

// The scan's reading as it was: the texts through a FileRef and, with covers
// waiting, the front cover through a reader of its own.
Read InProcess(const QString& path, bool withCover)
{
    Read read;
    if (!CheckSongTags(path).withinBounds)
        return read;
    const QByteArray name = QFile::encodeName(path);
    if (withCover) {
        TagLib::MPEG::File file(name.constData(), false);
        TagLib::ID3v2::Tag* tag = file.isValid() ? file.ID3v2Tag(false) : nullptr;
        for (TagLib::ID3v2::Frame* frame : tag ? tag->frameListMap()["APIC"] : TagLib::ID3v2::FrameList()) {
            const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
            if (picture && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
                read.print = QCryptographicHash::hash(
                    QByteArray(picture->picture().data(), static_cast<int>(picture->picture().size())),
                    QCryptographicHash::Sha1);
                break;
            }
        }
    }
    const TagLib::FileRef file(name.constData(), false);
    const TagLib::Tag* tag = file.isNull() ? nullptr : file.tag();
    if (!tag)
        return read;
    read.title = Trimmed(tag->title());
    read.artist = Trimmed(tag->artist());
    read.album = Trimmed(tag->album());
    read.genre = Trimmed(tag->genre());
    read.year = tag->year() ? QString::number(tag->year()) : QString();
    return read;
}

QString Trimmed(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size())).trimmed();
}

Read FromWorker(const TagWorker::SongTags& tags)
{
    Read read;
    read.title = Trimmed(tags.title);
    read.artist = Trimmed(tags.artist);
    read.album = Trimmed(tags.album);
    read.genre = Trimmed(tags.genre);
    read.year = tags.year ? QString::number(tags.year) : QString();
    read.print = QByteArray(tags.coverSha1.data(), static_cast<int>(tags.coverSha1.size()));
    return read;
}

int64_t Length(const QString& path)
{
    int64_t ms = 0;
    WM_MeasureFile(QFile::encodeName(path).constData(), &ms);
    return ms;
}

// The scan's reading now: each song checked, then read in the worker, a few
// reads queued ahead, so that the worker reads while the next songs are
// checked (and, with `lengths`, measured first, as the scan does).
std::vector<Read> InWorker(const QStringList& paths, bool withCover, bool lengths)
{
    constexpr size_t kAhead = 8;
    TagWorker worker;
    std::vector<Read> reads(static_cast<size_t>(paths.size()));
    std::deque<std::pair<size_t, TagWorker::Clock::time_point>> asked;
    auto take = [&] {
        // As the scan waits: a second from when the worker began on the
        // read, five at most from when it was asked (these songs take far
        // less).
        TagWorker::Patience patience;
        patience.begunMs = 1000;
        patience.until = asked.front().second + std::chrono::seconds(5);
        TagWorker::SongTags tags;
        TagWorker::Result result = worker.TakeTags(&tags, patience);
        if (result == TagWorker::Result::Waiting)
            result = worker.TakeTags(&tags);
        if (result == TagWorker::Result::Read)
            reads[asked.front().first] = FromWorker(tags);
        asked.pop_front();
    };
    for (int i = 0; i < paths.size(); ++i) {
        if (lengths)
            Length(paths.at(i));
        if (!CheckSongTags(paths.at(i)).withinBounds)
            continue;
        worker.QueueRead(QFile::encodeName(paths.at(i)).toStdString(), withCover);
        asked.emplace_back(static_cast<size_t>(i), TagWorker::Clock::now());
        if (asked.size() >= kAhead)
            take();
    }
    while (!asked.empty())
        take();
    return reads;
}

// The scan's reading as it was, song after song.
void InProcess(const QStringList& paths, bool withCover, bool lengths)
{
    for (const QString& path : paths) {
        if (lengths)
            Length(path);
        InProcess(path, withCover);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Argument(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int songs = Argument(argc, argv, "--songs", 1000);
    const int rounds = Argument(argc, argv, "--rounds", 5);
    QTemporaryDir dir;
    const QByteArray audio = Mp3Tone(3.0);
    QByteArray cover = QByteArray("\xff\xd8\xff\xe0", 4);
    bench_songs::Dice dice(5);
    while (cover.size() < 60 * 1024)
        cover.append(static_cast<char>(dice.Roll()));
    QStringList paths;
    for (int i = 0; i < songs; ++i) {
        const QString path = dir.filePath(QString("Song %1.mp3").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(TaggedSong(i, audio, cover)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths.append(path);
    }
    // Both ways read the same, or the figures mean nothing.
    {
        const std::vector<Read> worker = InWorker(paths, true, false);
        for (int i = 0; i < paths.size(); ++i) {
            const Read a = InProcess(paths.at(i), true);
            const Read& b = worker[static_cast<size_t>(i)];
            if (a.title != b.title || a.artist != b.artist || a.album != b.album || a.genre != b.genre
                || a.year != b.year || a.print != b.print || a.title.isEmpty()) {
                std::fprintf(stderr, "the two ways read %s differently\n", qPrintable(paths.at(i)));
                return 1;
            }
        }
    }
    std::printf("%d tagged MP3s (one in five with a 60 KB cover), %d rounds, medians; each worker round starts "
                "its own worker\n",
                songs, rounds);
    for (int lengths = 0; lengths < 2; ++lengths) {
        for (int withCover = 0; withCover < 2; ++withCover) {
            std::vector<double> before;
            std::vector<double> after;
            for (int round = 0; round < rounds; ++round) {
                QElapsedTimer timer;
                timer.start();
                InProcess(paths, withCover, lengths);
                before.push_back(timer.nsecsElapsed() / 1e6);
                timer.restart();
                InWorker(paths, withCover, lengths);
                after.push_back(timer.nsecsElapsed() / 1e6);
            }
            const double b = Median(before);
            const double a = Median(after);
            std::printf("%-44s in the process %7.1f ms, through the worker %7.1f ms: %.2fx (goal within 1.20x)\n",
                        lengths ? (withCover ? "the scan's songs, their covers' prints too:" : "the scan's songs:")
                                : (withCover ? "tags alone, with covers' prints:" : "tags alone:"),
                        b, a, a / b);
        }
    }
    return 0;
}
