#pragma once

#include "PictureReader.h"

#include <QString>
#include <QtGlobal>

// The tags of a song file cost the tag library far more than their bytes
// when they are made to: a 56 MB ID3v2 tag of four million tiny frames holds
// gigabytes for minutes (about 670 bytes a frame), a compressed frame of
// 400 KB inflates into gigabytes, timed lyrics cost about 35 times their
// bytes and texts about 5 times. Before the tag library parses a file's tags
// (an MP3's ID3v2 tag wherever the library finds it and its APE tag; a WAV's
// chunks, its ID3v2 tag and its INFO list), their headers are read and
// measured against bounds no real song comes near:
//
// - all the tags' bytes, compressed frames counted as they inflate: the
//   largest cover the program takes stored plainly (kMaxPictureFileBytes),
//   with 16 MB to spare;
// - of those, texts (text, comment and lyrics frames, APE texts, INFO
//   fields): 16 MB; real tags hold a few KB, lyrics a few dozen;
// - frames, counted as their cost counts: each frame, APE item and chunk,
//   each entry timed lyrics and event lists may hold (one in 5 of their
//   bytes), each frame a chapter may hold (one in 11), each part of a text
//   frame's or an APE text's text (one a separator): 65,536, where real tags
//   hold a few dozen and an audiobook's chapters a few thousand;
// - a genre frame's entries (its parts, and each "(" of its "(17)(31)..."
//   form) times its bytes: 16 M. The tag library splits such a genre and
//   sorts out its entries in time that grows with their square (60,000 entries
//   cost it 77 s); real genres hold a few entries in a few dozen bytes, and at
//   the bound the split takes some 30 ms.
//
// At the bounds the tag library holds about 250 MB at most while it parses.
constexpr qint64 kMaxSongTagTextBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxSongTagBytes = kMaxPictureFileBytes + kMaxSongTagTextBytes;
constexpr qint64 kMaxSongTagFrames = 65536;
constexpr qint64 kMaxSongTagGenreCost = 16 * 1024 * 1024;

struct SongTagCheck {
    // False when the tags are beyond a bound: the tag library must not read
    // the file.
    bool withinBounds = true;
    // Why not, for the log.
    QString why;
};

// Reads the headers of the tags of the MP3 or WAV file at path (by its name's
// extension, as the tag library picks its reader) and measures them; the file
// is read no further than its tags' headers, a tag's bytes only when it
// compresses frames or hides its frames from a plain walk (an ID3v2 tag of
// version 2.3 or older that is unsynchronised as a whole), or for the
// separators of texts. Any other file, or one that cannot be read, is within
// the bounds (the tag library finds nothing in it either).
//
// The check tells what it knows of the tag library's cost; the tag worker
// (TagWorker.h), where the tag library reads what passes, bounds what it does
// not know.
//
// Uses no shared state: any thread may call it.
SongTagCheck CheckSongTags(const QString& path);
