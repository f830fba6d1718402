#pragma once
// The frames of one ID3v2 tag (version 2.2, 2.3 or 2.4), read by the
// standard's layout from the tag's bytes: the extended header stepped over by
// its own size, unsynchronisation undone for the whole tag (2.2, 2.3) or for
// a frame (2.4), compressed frames inflated, a frame's grouping and
// encryption kept apart from its fields. A version 2.4 size stored as a
// plain number, as some writers store it, is taken where only it leads to
// the next frame.
//
// What it costs is bounded by the tag: each frame's fields are read when the
// walk reaches them and handed on, never all at once; only a 2.2 or 2.3 tag
// unsynchronised as a whole is read whole, to undo it. The compressed frames
// of a tag inflate into kMaxInflatedBytes at most, all together; those past
// it are kept as they are stored. A tag of more than kMaxFrames frames is not
// read, whether its frames hold anything or not.

#include "FileBytes.h"
#include "SongLayout.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tagproof {

struct Id3v2Frame {
    std::string id;             // as the tag names it: three letters in 2.2 (and in 2.3 where iTunes
                                // writes a 2.2 name and a zero), four after
    uint64_t at = 0;            // where its header lies in the file (in the tag's bytes once resynchronised)
    uint64_t storedSize = 0;    // its bytes after its header, as stored
    bool discardOnTagChange = false;   // "tag alter preservation": to go when the tag is changed
    bool grouped = false;
    uint8_t group = 0;
    bool encrypted = false;
    uint8_t method = 0;
    bool compressed = false;
    bool inflated = false;      // compressed, and inflated into `fields`
    // Its fields: unsynchronisation undone and inflated, except when it is
    // encrypted (then as stored) or cannot be inflated.
    std::string fields;
};

class Id3v2TagReader
{
public:
    static constexpr uint64_t kMaxInflatedBytes = 96ull * 1024 * 1024;
    // Beyond this a tag is not read (the largest cover the program takes
    // and the texts a song's tags may hold, twice over).
    static constexpr uint64_t kMaxTagBytes = 192ull * 1024 * 1024;
    // Beyond this many frames a tag is not read: frames of no bytes walked
    // without end would cost as much as ones that are kept.
    static constexpr size_t kMaxFrames = 1u << 20;

    // Calls `take` for each frame of the tag at `place`, in order; a `take`
    // that answers false ends the walk. False, *why saying what, when the
    // tag's bytes are not frames and padding (the walk stops there).
    static bool Walk(const FileBytes& file, const Id3v2Place& place,
                     const std::function<bool(Id3v2Frame&)>& take, std::string* why);
};

} // namespace tagproof
