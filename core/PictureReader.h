#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Every picture that comes from outside the program (the track service's
// cover answer, a picture the user picks for a song, the cover files the
// library names) is decoded through these and nothing else. Only JPEG, PNG,
// BMP and GIF pictures are taken: theirs are the headers that tell what the
// pixels decode into.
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

struct PictureRead {
    enum Outcome {
        Decoded,     // `image` holds the picture
        Acceptable,  // only checked (CheckPictureFile): it would be decoded
        NoPicture,   // unreadable, no picture, of another kind, or its dimensions unknown
        TooLarge,    // beyond the bounds: more pixels a side, or a bigger file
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
// Reads only what tells whether the file is a picture within the bounds;
// no pixel is decoded, so it is cheap enough for any thread. Acceptable,
// NoPicture or TooLarge.
PictureRead CheckPictureFile(const QString& path);
