// Fuzz entry point: a song file made from a recipe goes to the tag check, and
// where the check lets it through, to the tag library in the tag worker under
// the program's own bounds. A worker past a bound fails the run: the check let
// through tags whose cost it did not know.
//
// The recipe is an input generator, so that a few bytes of input make tags of
// many megabytes (sizes and counts right, which a fuzzer would not find):
//   byte 0  the file: bits 0-1 pick an MP3 with its ID3v2 tag first (0), one
//           after stray bytes (1), one with an APE tag at its end and, with
//           bit 2, an ID3v1 tag after that (2), or a WAV (3) whose first
//           four bytes are RIFF, RIFX or XXXX (bits 3-4); bit 5 also writes
//           new tags into a copy, as the tag writer does
//   byte 1  the ID3v2 version (2 + the byte % 3) and, shifted, its flags
//   then operations until the input ends, each a byte and its fields
//   (n: one byte; count: two bytes, little-endian, times the operation's
//   high bits as 1, 16, 256 or 4096):
//     0 frame   id (4 bytes), flags (2), n bytes of data: count frames
//     1 text    id (4), an encoding byte, n bytes: one frame whose text is
//               those bytes count times over
//     2 raw     n bytes put into the ID3v2 tag as they are
//     3 item    an APE item: n bytes of key, flags (4), n bytes repeated
//               count times as its value
//     4 chunk   a WAV chunk: id (4), n bytes repeated count times, and the
//               padding byte after an odd one
//   A WAV holds the ID3v2 tag in an "id3 " chunk after its other chunks.
//   Files are cut at 48 MB.
//
// Build and run it as cmake/SonacapFuzzing.cmake tells, with
// -max_len=4096 or so: the recipe's inputs are small.
#include "SongTagCheck.h"
#include "TagWorker.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr qint64 kLargestFile = 48ll * 1024 * 1024;

class Recipe
{
public:
    Recipe(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool AtEnd() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    QByteArray Bytes(int n)
    {
        QByteArray out;
        while (n-- > 0 && m_at < m_size)
            out.append(static_cast<char>(m_data[m_at++]));
        return out;
    }
    QByteArray Counted() { return Bytes(Byte()); }
    int Count(uint8_t operation)
    {
        const int low = Byte();
        const int count = low | (Byte() << 8);
        static const int kScale[4] = {1, 16, 256, 4096};
        return qMin(count * kScale[(operation >> 6) & 3], 1 << 24);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

QByteArray SyncSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (7 * (3 - i))) & 0x7f);
    return bytes;
}

QByteArray BigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

QByteArray LittleEndian(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar*>(out.data()));
    return out;
}

QByteArray Repeated(const QByteArray& unit, int count, qint64 room)
{
    if (unit.isEmpty() || count <= 0)
        return QByteArray();
    return unit.repeated(static_cast<int>(qMin<qint64>(count, qMax<qint64>(1, room / unit.size()))));
}

// Three silent MPEG-1 layer III frames of 417 bytes: what the tag library and
// the check take for the start of the audio.
QByteArray Audio()
{
    QByteArray frame = QByteArray("\xff\xfb\x90\x00", 4) + QByteArray(413, '\0');
    return frame.repeated(3);
}

QByteArray Frame(const QByteArray& id, quint16 flags, const QByteArray& data, int major)
{
    if (major == 2)
        return id.left(3) + BigEndian(static_cast<quint32>(data.size()), 3) + data;
    return id + (major == 3 ? BigEndian(static_cast<quint32>(data.size()), 4) : SyncSafe(static_cast<quint32>(data.size())))
           + BigEndian(flags, 2) + data;
}

QByteArray MakeFile(Recipe& recipe, bool* wav, bool* write)
{
    const uint8_t shape = recipe.Byte();
    const uint8_t version = recipe.Byte();
    const int major = 2 + version % 3;
    const uint8_t tagFlags = static_cast<uint8_t>((version / 3) << 4);
    *wav = (shape & 3) == 3;
    *write = shape & 0x20;
    QByteArray frames;
    QByteArray apeItems;
    quint32 apeCount = 0;
    QByteArray chunks;
    auto room = [&] { return kLargestFile - frames.size() - apeItems.size() - chunks.size(); };
    while (!recipe.AtEnd() && room() > 0) {
        const uint8_t operation = recipe.Byte();
        switch (operation & 7) {
        case 0: {
            const QByteArray id = recipe.Bytes(4);
            const quint16 flags = static_cast<quint16>(recipe.Byte() << 8 | recipe.Byte());
            const QByteArray data = recipe.Counted();
            frames += Repeated(Frame(id, flags, data, major), recipe.Count(operation), room());
            break;
        }
        case 1: {
            const QByteArray id = recipe.Bytes(4);
            const QByteArray encoding = recipe.Bytes(1);
            const QByteArray unit = recipe.Counted();
            frames += Frame(id, 0, encoding + Repeated(unit, recipe.Count(operation), room()), major);
            break;
        }
        case 2:
            frames += recipe.Counted();
            break;
        case 3: {
            const QByteArray key = recipe.Counted();
            const QByteArray flags = recipe.Bytes(4);
            const QByteArray unit = recipe.Counted();
            const QByteArray value = Repeated(unit, recipe.Count(operation), room());
            apeItems += LittleEndian(static_cast<quint32>(value.size())) + flags.leftJustified(4, '\0') + key
                        + QByteArray(1, '\0') + value;
            ++apeCount;
            break;
        }
        default: {
            const QByteArray id = recipe.Bytes(4).leftJustified(4, ' ');
            const QByteArray unit = recipe.Counted();
            const QByteArray padding = recipe.Bytes(1);
            const QByteArray data = Repeated(unit, recipe.Count(operation), room());
            chunks += id + LittleEndian(static_cast<quint32>(data.size())) + data;
            if (data.size() % 2)
                chunks += padding.isEmpty() ? QByteArray(1, '\0') : padding;
            break;
        }
        }
    }
    const QByteArray tag = frames.isEmpty()
                               ? QByteArray()
                               : QByteArray("ID3", 3) + static_cast<char>(major) + '\0' + static_cast<char>(tagFlags)
                                     + SyncSafe(static_cast<quint32>(frames.size())) + frames;
    if (*wav) {
        static const char* const kFirst[4] = {"RIFF", "RIFX", "XXXX", "RIFF"};
        const QByteArray format("\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 16);
        QByteArray body = QByteArray("WAVE") + "fmt " + LittleEndian(16) + format + "data" + LittleEndian(1600)
                          + QByteArray(1600, '\0') + chunks;
        if (!tag.isEmpty())
            body += "id3 " + LittleEndian(static_cast<quint32>(tag.size())) + tag + QByteArray(tag.size() % 2, '\0');
        return QByteArray(kFirst[(shape >> 3) & 3], 4) + LittleEndian(static_cast<quint32>(body.size())) + body;
    }
    QByteArray file;
    if ((shape & 3) == 1)
        file += QByteArray(100, '\0');
    file += tag + Audio();
    if (!apeItems.isEmpty())
        file += apeItems + "APETAGEX" + LittleEndian(2000) + LittleEndian(static_cast<quint32>(apeItems.size() + 32))
                + LittleEndian(apeCount) + LittleEndian(0) + QByteArray(8, '\0');
    if (shape & 4)
        file += QByteArray("TAG") + QByteArray(125, 'v');
    return file;
}

struct Place {
    QTemporaryDir dir;
    TagWorker worker;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One worker for the whole run, as a scan has one.
    static Place* place = new Place;
    Recipe recipe(data, size);
    bool wav = false;
    bool write = false;
    const QByteArray bytes = MakeFile(recipe, &wav, &write);
    const QString path = place->dir.filePath(wav ? "song.wav" : "song.mp3");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    if (!CheckSongTags(path).withinBounds)
        return 0;
    TagWorker::SongTags tags;
    const TagWorker::Result read = place->worker.ReadTags(QFile::encodeName(path).toStdString(), true, &tags);
    if (read != TagWorker::Result::Read) {
        std::fprintf(stderr, "the check let through tags of %lld bytes that the worker could not read: %s\n",
                     static_cast<long long>(bytes.size()), place->worker.Why().c_str());
        std::abort();
    }
    if (write) {
        const QString copy = place->dir.filePath(wav ? "copy.wav" : "copy.mp3");
        std::vector<char16_t> from(CAPDEV_PATH_UNITS, 0);
        std::vector<char16_t> to(CAPDEV_PATH_UNITS, 0);
        std::copy(path.utf16(), path.utf16() + path.size(), from.begin());
        std::copy(copy.utf16(), copy.utf16() + copy.size(), to.begin());
        const MusicTagsInfo newTags{"Title", "Artist", nullptr, "2001", "", nullptr};
        const int rc = place->worker.SetMusicTagsInfo(&newTags, from.data(), to.data());
        if (rc == TAGWORKER_ERR_BOUNDS || rc == TAGWORKER_ERR_NO_WORKER) {
            std::fprintf(stderr, "the check let through tags of %lld bytes that the worker could not write: %s\n",
                         static_cast<long long>(bytes.size()), place->worker.Why().c_str());
            std::abort();
        }
        QFile::remove(copy);
    }
    return 0;
}
