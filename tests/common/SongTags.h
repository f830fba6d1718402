#pragma once

// Song tags made by hand for the tests of what the program lets the tag
// library parse: ID3v2 tags of every version and shape, APE tags, WAV chunks.
// Sizes are the tests' own choice; nothing here is held larger than it is.
//
// Header only; a test that uses it links zlib (ZLIB::ZLIB).

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

#include <cstddef>
#include <vector>

#include "StreamDeflater.h"

namespace song_tags {

// A 28-bit number in four bytes of seven bits.
inline QByteArray SyncSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (7 * (3 - i))) & 0x7f);
    return bytes;
}

inline QByteArray BigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, reinterpret_cast<uchar*>(bytes.data()));
    return bytes;
}

// One frame of an ID3v2 tag of version `major` (2, 3 or 4). `plainSize`
// writes a version 4 frame's size as a plain number, as one player does.
inline QByteArray Frame(const QByteArray& id, const QByteArray& data, int major = 4, quint16 flags = 0,
                        bool plainSize = false)
{
    QByteArray frame = id;
    const quint32 size = static_cast<quint32>(data.size());
    if (major == 2) {
        frame.append(static_cast<char>(size >> 16)).append(static_cast<char>(size >> 8)).append(static_cast<char>(size));
        return frame + data;
    }
    frame += (major == 3 || plainSize) ? BigEndian32(size) : SyncSafe(size);
    frame.append(static_cast<char>(flags >> 8)).append(static_cast<char>(flags & 0xff));
    return frame + data;
}

// A text frame (Latin-1).
inline QByteArray Text(const QByteArray& id, const QByteArray& text, int major = 4)
{
    return Frame(id, QByteArray(1, '\0') + text, major);
}

// A text frame in UTF-16 with a byte order mark (ID3v2.2 and 2.3 have no
// UTF-8), or in UTF-8 for version 4.
inline QByteArray UnicodeText(const QByteArray& id, const QString& text, int major = 4)
{
    if (major == 4)
        return Frame(id, QByteArray(1, '\3') + text.toUtf8(), major);
    QByteArray data("\1\xff\xfe", 3);
    for (const QChar c : text)
        data.append(static_cast<char>(c.unicode() & 0xff)).append(static_cast<char>(c.unicode() >> 8));
    return Frame(id, data, major);
}

// A picture frame of `type` (3 front cover, 4 back cover, 8 artist...):
// APIC with a MIME type, or version 2.2's PIC with a three-letter format.
inline QByteArray Picture(const QByteArray& picture, char type, const QByteArray& description, int major = 4)
{
    const bool png = picture.startsWith("\x89PNG");
    const QByteArray format = major == 2 ? QByteArray(png ? "PNG" : "JPG")
                                         : QByteArray(png ? "image/png" : "image/jpeg") + '\0';
    return Frame(major == 2 ? "PIC" : "APIC",
                 QByteArray(1, '\0') + format + type + description + '\0' + picture, major);
}

// An ID3v1.1 tag: texts cut or filled with zeros to their fields.
inline QByteArray Id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                        const QByteArray& year, const QByteArray& comment, int track, int genre)
{
    auto field = [](const QByteArray& text, int size) { return text.left(size).leftJustified(size, '\0'); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field(comment, 28)
           + '\0' + static_cast<char>(track) + static_cast<char>(genre);
}

// A text frame whose text is `unit` `count` times over, after its encoding
// (0 Latin-1, 1 UTF-16, 3 UTF-8): "a\0" makes a text of `count` parts.
inline QByteArray RepeatedText(const QByteArray& id, const QByteArray& unit, int count, char encoding = 0)
{
    return Frame(id, QByteArray(1, encoding) + unit.repeated(count));
}

// A version 2.4 frame whose data is stored compressed, with the length it
// inflates into given first.
inline QByteArray CompressedFrame(const QByteArray& id, const QByteArray& data)
{
    StreamDeflater deflater;
    deflater.Add(data.constData(), static_cast<std::size_t>(data.size()));
    return Frame(id, SyncSafe(static_cast<quint32>(data.size())) + deflater.Finish(), 4, 0x0009);
}

// An ID3v2 tag of version `major` holding `frames`, with `padding` zero bytes
// after them.
inline QByteArray Tag(const QByteArray& frames, int major = 4, quint8 flags = 0, int padding = 0)
{
    QByteArray tag("ID3", 3);
    tag.append(static_cast<char>(major)).append('\0').append(static_cast<char>(flags));
    return tag + SyncSafe(static_cast<quint32>(frames.size() + padding)) + frames + QByteArray(padding, '\0');
}

// `count` tiny user text frames, 14 bytes each: what a tag of millions of
// frames is made of.
inline QByteArray TinyFrames(int count, int major = 4)
{
    return Frame("TXXX", QByteArray("\0a\0b", 4), major).repeated(count);
}

// A version 2.4 text frame whose `inflated` bytes of text are stored
// compressed: a few hundred KB that the tag library inflates whole.
inline QByteArray CompressedText(const QByteArray& id, qint64 inflated)
{
    StreamDeflater deflater;
    const std::vector<Bytef> text(1 << 20, 'a');
    const Bytef encoding = 0;
    deflater.Add(&encoding, 1);
    for (qint64 left = inflated; left > 0;) {
        const auto part = static_cast<std::size_t>(qMin<qint64>(left, static_cast<qint64>(text.size())));
        deflater.Add(text.data(), part);
        left -= static_cast<qint64>(part);
    }
    const QByteArray deflated = deflater.Finish();
    // Compressed, with the length the data inflates into given first.
    return Frame(id, SyncSafe(static_cast<quint32>(inflated + 1)) + deflated, 4, 0x0009);
}

// Timed lyrics (SYLT) of `entries` one-letter lines.
inline QByteArray TimedLyrics(int entries)
{
    QByteArray data("\0eng\x02\x01\0", 7);
    for (int i = 0; i < entries; ++i)
        data += QByteArray(1, 'a') + QByteArray(1, '\0') + BigEndian32(static_cast<quint32>(i * 100));
    return Frame("SYLT", data);
}

// A chapter (CHAP) holding `frames`.
inline QByteArray Chapter(const QByteArray& id, const QByteArray& frames)
{
    return Frame("CHAP", id + QByteArray(1, '\0') + QByteArray(16, '\0') + frames);
}

// An APE tag (its items, then its footer) of one text item, whose length
// is `valueLength` when given (the value's own length otherwise) and whose
// footer counts `items` items.
inline QByteArray ApeTag(const QByteArray& key, const QByteArray& value, qint64 valueLength = -1, quint32 items = 1)
{
    auto le = [](quint32 v) {
        QByteArray bytes(4, '\0');
        qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(bytes.data()));
        return bytes;
    };
    const QByteArray item = le(static_cast<quint32>(valueLength < 0 ? value.size() : valueLength))
                            + QByteArray(4, '\0') + key + QByteArray(1, '\0') + value;
    const QByteArray footer = QByteArray("APETAGEX", 8) + le(2000) + le(static_cast<quint32>(item.size() + 32))
                              + le(items) + le(0) + QByteArray(8, '\0');
    return item + footer;
}

// A WAV file of `ms` milliseconds of 8 kHz mono silence, with `chunks` after
// its sound.
inline QByteArray Wav(int ms, const QByteArray& chunks = QByteArray())
{
    auto le32 = [](quint32 v) {
        QByteArray bytes(4, '\0');
        qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(bytes.data()));
        return bytes;
    };
    const QByteArray format("\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 16);
    const QByteArray sound(8 * 2 * ms, '\0');
    QByteArray body = QByteArray("WAVE") + "fmt " + le32(16) + format + "data" + le32(static_cast<quint32>(sound.size()))
                      + sound + chunks;
    return QByteArray("RIFF") + le32(static_cast<quint32>(body.size())) + body;
}

// A RIFF chunk; an odd one is followed by `padding`.
inline QByteArray Chunk(const QByteArray& id, const QByteArray& data, char padding = '\0')
{
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(data.size()), reinterpret_cast<uchar*>(size.data()));
    QByteArray chunk = id + size + data;
    if (data.size() % 2)
        chunk.append(padding);
    return chunk;
}

} // namespace song_tags
