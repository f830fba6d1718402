#pragma once
// What a frame says, as opposed to how its bytes say it: the key by which a
// frame of a song is found again in a tagged copy of it. A tag writer stores
// a text again in another encoding (2.3 has no UTF-8), drops empty parts and
// the zero bytes that end a text, writes a genre "(17)" as "17", a counter in
// four bytes: the key of such a frame is the same. Everything that carries
// meaning stays in the key: every character of every text, a picture's
// bytes, type and description, a frame's group and encryption, and the bytes
// of any frame not named here, which must stay as they are.

#include "Id3v2TagReader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tagproof {

struct FrameKey {
    std::string id;        // the frame's name in ID3v2.4 where the standard renames it
    std::string form;      // grouping and encryption, which a writer must keep
    std::array<unsigned char, 32> digest{};   // of what the frame says
    bool operator==(const FrameKey& o) const { return id == o.id && form == o.form && digest == o.digest; }
    bool operator<(const FrameKey& o) const
    {
        if (id != o.id)
            return id < o.id;
        if (form != o.form)
            return form < o.form;
        return digest < o.digest;
    }
};

class FrameCanon
{
public:
    // The key of a frame, whatever version its tag is.
    static FrameKey KeyOf(const Id3v2Frame& frame);
    // The name a frame of a 2.2 or 2.3 tag takes in version 2.4 where the
    // standard renames it (TT2 -> TIT2, TYER -> TDRC, IPLS -> TIPL...); 2.4's
    // own names, and names 2.4 has no frame for, as they are.
    static std::string NameIn24(const std::string& id);
    // The texts of a text frame (T..., not TXXX; WFED, GRP1, MVNM, MVIN),
    // decoded into UTF-8, empty parts left out: what a reader shows. Empty
    // for any other frame.
    static std::vector<std::string> Texts(const Id3v2Frame& frame);
    // A genre frame's entries: "(17)Rock" and "17" alike read "Rock"; parts
    // the same as the one before them are left out.
    static std::vector<std::string> GenreEntries(const std::vector<std::string>& texts);
    // A picture frame's type (3 is the front cover), -1 for any other frame.
    static int PictureType(const Id3v2Frame& frame);
    // A picture frame's MIME type and bytes (2.2's format given as its type).
    static bool Picture(const Id3v2Frame& frame, std::string* mime, std::string* bytes);
};

} // namespace tagproof
