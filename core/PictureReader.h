#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Every picture that comes from outside the program (the track service's
// cover answer, a picture the user picks for a song, the cover files the
// library names) is decoded through these and nothing else. Only JPEG, PNG,
// BMP and GIF pictures are taken: theirs are the headers that tell what the
// pixels decode into. The kind is told by the first bytes, never by a name,
// and only the decoder of that kind is ever made: a drawing, an icon or a
// bitmap text (XBM, XPM) named like a picture reaches no decoder at all.
//
// A PNG's texts and a JPEG's comments and application data the program has
// no use for are passed over on the way to the decoder, unread; what the
// decoder gets is otherwise the file as it is (a JPEG keeps its colour
// profile and colour transform markers), so an ordinary picture decodes
// exactly as it would whole. A PNG cut off in its end chunk's checksum is
// taken, as Qt takes it from a file.
//
// Every pixel comes from the picture's bytes, and the same bytes always give
// the same picture: a BMP whose pixel data ends before its picture does is
// refused, and the pixels a run-length BMP's codes pass over are transparent
// (Qt's BMP decoder leaves both as the memory held them). Where a GIF's first
// frame, with a colour table of its own, does not reach, its screen shows the
// background colour of the global table (transparent when the frame has a
// transparent colour), as it does for a frame without a table of its own (Qt's
// GIF decoder paints it from the frame's table before reading that table).
//
// A picture costs memory by the dimensions its header claims, not by its
// bytes: a PNG of a little over 1 MB can claim 20,000 x 20,000 pixels, which
// decode into 1.6 GB. Its dimensions are read first, before any pixel; a
// picture wider or taller than kMaxPictureSide is refused as no picture and
// the refusal is logged with the dimensions.
//
// The bound: the track service's largest cover is 640 pixels a side and the
// covers music shops deliver reach 3,000; 4,096 leaves room above every real
// cover, and the largest picture taken decodes into 64 MB (128 MB for a PNG
// of 16 bits a channel; the decoder of a progressive JPEG holds about half
// as much again while it works).
constexpr int kMaxPictureSide = 4096;
// Of a file no more is read than this: the largest picture taken stored
// without compression (4 bytes a pixel), with room for its headers.
constexpr qint64 kMaxPictureFileBytes = qint64(kMaxPictureSide) * kMaxPictureSide * 4 + 1024 * 1024;
// What a picture holds besides its pixels (a PNG's chunks other than its
// image data, a JPEG's markers, a GIF's extensions before its first frame)
// is walked over in one forward read, and a picture holding more of it than
// this is refused at once: real covers hold a few dozen such pieces and at
// most a few MB of them (a colour profile, an XMP packet, a thumbnail).
constexpr int kMaxPictureMetadataPieces = 4096;
constexpr qint64 kMaxPictureMetadataBytes = 16 * 1024 * 1024;
// A PNG's image data in more chunks than this is refused too: an encoder
// that writes a chunk a row writes 28,672 for the largest interlaced picture.
constexpr int kMaxPictureDataPieces = 65536;
// A JPEG in more scans than this is refused as well. Each scan is a pass of
// the decoder over all the blocks of the components it holds, however few
// bytes it takes: a scan that only says "nothing changes" costs 33 bytes,
// and a 130 KB progressive JPEG of 4,096 pixels a side repeating one 1,000
// times held the decoder 22 s where the picture itself takes 0.2 s. An
// encoder writes 10 scans for a progressive JPEG, the most careful ones a
// few dozen.
constexpr int kMaxJpegScans = 64;

struct PictureRead {
    enum Outcome {
        Decoded,     // `image` holds the picture
        Acceptable,  // only checked (CheckPictureFile): it would be decoded
        NoPicture,   // unreadable, no picture, of another kind, or its dimensions unknown
        TooLarge,    // beyond the bounds: more pixels a side, a bigger file, or
                     // more besides its pixels than a cover holds
    };
    Outcome outcome = NoPicture;
    // The dimensions the picture's header claims; invalid when not read.
    QSize claimed;
    QImage image;
};

// Decodes bytes held in memory; `what` names them in the log.
PictureRead ReadPicture(const QByteArray& bytes, const QString& what);
// Decodes a picture file (a program resource too) straight from the file.
// Only a regular file is read: a pipe named like a picture would never end.
PictureRead ReadPictureFile(const QString& path);
// Reads only what tells whether the file is a picture within the bounds:
// its header and what precedes its pixels, each piece's header read and its
// body sought past (at most kMaxPictureMetadataPieces of them, or as many
// bytes as a GIF's extensions and a JPEG's stray bytes take up to
// kMaxPictureMetadataBytes). No pixel is decoded: it is cheap enough for the
// window's thread whatever the file holds. Acceptable, NoPicture or TooLarge;
// a picture it finds acceptable may still be refused when decoded, for what
// follows its first pixels.
PictureRead CheckPictureFile(const QString& path);
// The same check of bytes held in memory.
PictureRead CheckPicture(const QByteArray& bytes, const QString& what);
