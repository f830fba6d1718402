#pragma once
// Where an MP3 file's tags and its sound lie, read from its bytes by the
// tags' own layouts: ID3v2 tags at the start (several may follow one another,
// and some files hold bytes that are no tag before the first), then the
// sound, then the tags at the end (APE, Lyrics3, ID3v1, in any order before
// the ID3v1 tag, which ends the file).

#include "FileBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tagproof {

// One ID3v2 tag: its header, its frames and its footer lie in `size` bytes at `at`.
struct Id3v2Place {
    uint64_t at = 0;
    uint64_t size = 0;
    int major = 0;
    uint8_t flags = 0;
    // The tag's own bytes (its frames, extended header and padding): after
    // the 10-byte header, before any footer.
    uint64_t BodyAt() const { return at + 10; }
    uint64_t BodySize() const { return size - 10 - ((major == 4 && (flags & 0x10)) ? 10 : 0); }
};

struct SongLayout {
    // Bytes before the first ID3v2 tag that are no tag (some downloads
    // start so); 0 for most songs.
    uint64_t prefix = 0;
    std::vector<Id3v2Place> tags;
    // The sound, and whatever else lies between the tags.
    uint64_t soundAt = 0;
    uint64_t soundEnd = 0;
    // The ID3v1 tag's place when the file has one (its last 128 bytes).
    bool hasId3v1 = false;
    uint64_t id3v1At = 0;
    // The file's size: [soundEnd, size) holds the tags at the end.
    uint64_t size = 0;

    // More ID3v2 tags than this one after the other, or bytes before the
    // first beyond this, are not looked for: real files hold one or two.
    static constexpr size_t kMaxTags = 16;
    static constexpr uint64_t kMaxPrefix = 1024 * 1024;

    // Reads the layout; false when a tag's header claims more than the file
    // holds (the file is damaged where its tags are), *why saying so.
    static bool Read(const FileBytes& file, SongLayout* layout, std::string* why);

    // The ID3v2 tag header at `at`, when the bytes there are one: "ID3", a
    // version a reader knows (2 to 4) and a size of four bytes of seven bits.
    static bool Id3v2At(const FileBytes& file, uint64_t at, Id3v2Place* place);

    // The ID3v2 tag of a WAV file: the first "ID3 " (or "id3 ") chunk's, when
    // it holds one that fits it.
    static bool WavId3v2(const FileBytes& file, Id3v2Place* place);
};

} // namespace tagproof
