#pragma once
// The judge of a tag edit: before a tagged copy of a song may replace the
// song, its bytes are read against the song's by the tags' own layouts, not
// through the tag library that wrote it, so that a tag the library misreads
// (a header it mismeasures, a second tag it does not see, a frame's flags it
// drops) or a write that did not land whole cannot pass for the edit.
//
// For an MP3 the copy is the edit when
//  - the bytes before the first tag, the sound between the tags at the start
//    and those at the end, and the APE and Lyrics3 tags are the song's, byte
//    for byte;
//  - every frame of every ID3v2 tag of the song says in the copy what it said
//    (in whatever encoding), except the frames of the texts and the cover the
//    edit changes, frames the standard lets go when a tag changes, and the
//    date's frames, which a tag written as version 2.4 holds as one TDRC;
//  - the copy holds no frame the song did not, but the edit's own (and no
//    ID3v2 tag at all when the edit removed every frame the song had); a
//    song of an ID3v1 tag alone, as its bytes show, may get the frames of
//    the texts an ID3v1 tag holds in its new ID3v2 tag;
//  - the ID3v1 tag reads as it did but for the edited texts;
//  - the edited texts and cover read in the copy as the edit gave them.
// For a WAV file the same holds of its ID3v2 tag and INFO list, and every
// other chunk of the song is in the copy, in order, byte for byte.
//
// The costs are bounded by the files: the tags are walked a frame at a time
// (a digest of each frame is kept, not its bytes) and the sound is compared a
// block at a time.

#include <cstdint>
#include <string>
#include <vector>

namespace tagproof {

struct TagEdit {
    enum Field { Title, Artist, Album, Year, Genre, Fields };
    enum class Change { Keep, Remove, Set };
    Change texts[Fields] = {Change::Keep, Change::Keep, Change::Keep, Change::Keep, Change::Keep};
    // UTF-8; a set genre as its list of genres.
    std::string values[Fields];
    std::vector<std::string> genres;
    Change cover = Change::Keep;
    // A set cover: PictureDigest of its MIME type and bytes.
    std::string coverDigest;
    // The version of the ID3v2 tag written (3 or 4).
    int writtenMajor = 4;
    // WAV files: the INFO texts the edit set (INAM, IART, IPRD, ICRD, IGNR).
    std::vector<std::string> infoChanged;

    bool Changes() const;
    static std::string PictureDigest(const std::string& mime, const char* bytes, size_t size);
};

struct TagProof {
    enum Verdict {
        Proven,      // the copy is the song with the edit
        Refused,     // the copy is not: *why says where it differs
        Unreadable,  // the song's own tags cannot be read by their layout
    };
    Verdict verdict = Refused;
    std::string why;
};

class TagEditProof
{
public:
    // More frames than this in a song's tags, all together, are not judged
    // (its tags are beyond any real song's).
    static constexpr size_t kMaxFrames = 1u << 20;

    // Judges the copy (read through copyFd) of the song (songFd), an MP3
    // file or, with `wav`, a WAV file. Both descriptors stay the caller's.
    static TagProof Prove(int songFd, int copyFd, const TagEdit& edit, bool wav = false);
};

} // namespace tagproof
