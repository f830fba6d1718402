/*
 * Walks the frames of one ID3v2.2, 2.3 or 2.4 tag in a file and hands each to a callback, with its
 * flags decoded and its fields freed of unsynchronisation and compression. Walk first refuses a
 * tag that is too large or a compressed 2.2 tag. It then reads through TagBytes, either straight
 * from the file or from a held copy when a 2.2 or 2.3 tag is unsynchronised as a whole. After any
 * extended header, it reads frame headers until padding or the end, checking each name and size
 * against the tag. A callback returning false stops the walk with success, and any error sets *why
 * and returns false.
 */
#include "Id3v2TagReader.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace tagproof {
namespace {

// The tag's bytes after its header: in the file, or held (resynchronised).
class TagBytes
{
public:
    // Reads go to the file from `at` onward and are checked against `size` first, so no read
    // leaves the tag.
    TagBytes(const FileBytes& file, uint64_t at, uint64_t size)
        : m_file(&file)
        , m_at(at)
        , m_size(size)
    {
    }
    explicit TagBytes(std::string held)
        : m_held(std::move(held))
        , m_size(m_held.size())
    {
    }
    uint64_t Size() const { return m_size; }
    // Where a place in these bytes lies in the file (approximately, once resynchronised).
    uint64_t FileAt(uint64_t at) const { return m_at + at; }
    bool Read(uint64_t at, size_t n, void* out) const
    {
        // The check takes the same wrap-proof form as in FileBytes and holds for held and file
        // reads alike.
        if (at > m_size || n > m_size - at)
            return false;
        if (m_file)
            return m_file->Read(m_at + at, n, out);
        std::memcpy(out, m_held.data() + at, n);
        return true;
    }
    bool Read(uint64_t at, size_t n, std::string* out) const
    {
        if (at > m_size || n > m_size - at)
            return false;
        if (m_file)
            return m_file->Read(m_at + at, n, out);
        out->assign(m_held, static_cast<size_t>(at), n);
        return true;
    }

private:
    const FileBytes* m_file = nullptr;
    std::string m_held;
    uint64_t m_at = 0;
    uint64_t m_size = 0;
};

// The unsynchronisation undone: a zero byte put after 0xFF goes.
std::string Resynchronised(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        out += in[i];
        // Each FF 00 loses its zero: FF 00 E0 becomes FF E0, and FF 00 00 becomes FF 00, since the
        // byte after a removed zero is kept whatever it is.
        if (static_cast<unsigned char>(in[i]) == 0xFF && i + 1 < in.size() && in[i + 1] == '\0')
            ++i;
    }
    return out;
}

uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool SyncSafe(const unsigned char* p, uint32_t* value)
{
    // Each of the four bytes carries seven bits, and a set high bit leaves *value alone. Example:
    // 00 00 02 01 is 2 << 7 | 1 = 257.
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80)
        return false;
    *value = (uint32_t(p[0]) << 21) | (uint32_t(p[1]) << 14) | (uint32_t(p[2]) << 7) | p[3];
    return true;
}

bool IsIdByte(unsigned char c)
{
    // Frame names are made only of upper-case letters and digits.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Inflates `in` into *out when it inflates into *left bytes at most, which
// it then takes from *left.
bool Inflate(const std::string& in, std::string* out, uint64_t* left)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    std::vector<unsigned char> scratch(64 * 1024);
    out->clear();
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t made = scratch.size() - z.avail_out;
        // The output is bounded before it is appended, against the budget the caller shares across
        // all frames; going over fails the frame as Z_MEM_ERROR.
        if (out->size() + made > *left) {
            rc = Z_MEM_ERROR;
            break;
        }
        out->append(reinterpret_cast<const char*>(scratch.data()), made);
        // With no output, no input left and no stream end, the data is cut short, and the loop
        // ends with rc still Z_OK, which counts as a failure.
        if (rc == Z_OK && made == 0 && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    // Only a complete stream counts, and the budget is charged only on success.
    if (rc != Z_STREAM_END)
        return false;
    *left -= out->size();
    return true;
}

} // namespace

bool Id3v2TagReader::Walk(const FileBytes& file, const Id3v2Place& place,
                          const std::function<bool(Id3v2Frame&)>& take, std::string* why)
{
    const int major = place.major;
    const uint64_t bodySize = place.BodySize();
    // The size check comes before any read, so a tag header claiming gigabytes costs nothing.
    if (bodySize > kMaxTagBytes) {
        *why = "its ID3v2 tag at byte " + std::to_string(place.at) + " holds " + std::to_string(bodySize)
               + " bytes, more than a song's tags are read for";
        return false;
    }
    // In a 2.2 header, bit 0x40 means compression; in 2.3 and 2.4 it marks the extended header
    // read below.
    if (major == 2 && (place.flags & 0x40)) {
        *why = "its ID3v2.2 tag is compressed, which the standard leaves undefined";
        return false;
    }
    TagBytes tag(file, place.BodyAt(), bodySize);
    // For 2.2 and 2.3, the whole tag is resynchronised before frames are found, so the sizes and
    // offsets below count resynchronised bytes; 2.4 undoes unsynchronisation frame by frame.
    if (major <= 3 && (place.flags & 0x80)) {
        std::string raw;
        if (!file.Read(place.BodyAt(), static_cast<size_t>(bodySize), &raw)) {
            *why = "its ID3v2 tag cannot be read";
            return false;
        }
        tag = TagBytes(Resynchronised(raw));
    }

    uint64_t pos = 0;
    const uint64_t end = tag.Size();
    // What the tag's compressed frames may inflate into, all together: a few
    // hundred KB of them would otherwise make gigabytes to inflate.
    uint64_t inflateLeft = kMaxInflatedBytes;
    if (major >= 3 && (place.flags & 0x40)) {
        unsigned char size[4];
        uint32_t extension = 0;
        // 2.3 counts the extended header's bytes after its size; 2.4 counts them all.
        const bool read = tag.Read(0, 4, size) && (major == 3 ? (extension = BigEndian32(size) + 4, true)
                                                              : SyncSafe(size, &extension));
        // A stored 2.3 size of 6 reads as 10 here. An extended header under six bytes, or one past
        // the tag's end, is refused, and frames start right after it.
        if (!read || extension < 6 || extension > end) {
            *why = "the extended header of its ID3v2 tag at byte " + std::to_string(place.at) + " does not fit it";
            return false;
        }
        pos = extension;
    }

    const int headerSize = major == 2 ? 6 : 10;
    const size_t idSize = major == 2 ? 3 : 4;
    // Whether a frame (or the padding, or the end) begins at `at`.
    auto frameOrEndAt = [&](uint64_t at) {
        // The tag's end and a zero byte (padding) both count as places where a frame may end.
        // Anywhere else, a full header must fit and its name must be made of id bytes.
        if (at == end)
            return true;
        unsigned char h[4];
        if (at > end || !tag.Read(at, 1, h))
            return false;
        if (h[0] == 0)
            return true;
        if (at + static_cast<uint64_t>(headerSize) > end || !tag.Read(at, idSize, h))
            return false;
        for (size_t i = 0; i < idSize; ++i)
            if (!IsIdByte(h[i]))
                return false;
        return true;
    };

    size_t frames = 0;
    while (pos + static_cast<uint64_t>(headerSize) <= end) {
        unsigned char h[10];
        if (!tag.Read(pos, static_cast<size_t>(headerSize), h)) {
            *why = "its ID3v2 tag cannot be read";
            return false;
        }
        if (h[0] == 0)
            break;   // padding
        // iTunes writes some frames of 2.3 tags under their 2.2 names, a zero
        // after them ("TSA\0"); the tag library reads them by those names.
        const size_t named = major == 3 && h[3] == 0 ? 3 : idSize;
        for (size_t i = 0; i < named; ++i) {
            if (!IsIdByte(h[i])) {
                *why = "the bytes at " + std::to_string(tag.FileAt(pos)) + " in its ID3v2 tag are neither a frame nor padding";
                return false;
            }
        }
        // Frames are counted before each one is built, so a tag of endless tiny frames is cut off
        // at kMaxFrames.
        if (++frames > kMaxFrames) {
            *why = "its ID3v2 tag at byte " + std::to_string(place.at) + " holds more than "
                   + std::to_string(kMaxFrames) + " frames";
            return false;
        }
        Id3v2Frame frame;
        frame.id.assign(reinterpret_cast<const char*>(h), named);
        // frame.at is the frame's place in the file, shifted by any bytes that resynchronisation
        // removed before it.
        frame.at = tag.FileAt(pos);
        uint64_t size = 0;
        uint16_t flags = 0;
        if (major == 2) {
            // 2.2 sizes are three plain bytes, and 2.2 frames have no flags.
            size = (uint64_t(h[3]) << 16) | (uint64_t(h[4]) << 8) | h[5];
        } else if (major == 3) {
            // 2.3 sizes are plain 32-bit big-endian values.
            size = BigEndian32(h + 4);
            flags = static_cast<uint16_t>((h[8] << 8) | h[9]);
        } else {
            uint32_t safe = 0;
            const uint32_t plain = BigEndian32(h + 4);
            // A plain reading is taken when the bytes are not sync-safe, or when the sync-safe
            // size lands on no frame and the plain one does. Example, 00 00 01 00: sync-safe 128,
            // plain 256. Below 128 both readings are equal, so no test is needed.
            if (!SyncSafe(h + 4, &safe))
                size = plain;
            else if (safe > 127 && !frameOrEndAt(pos + 10 + safe) && frameOrEndAt(pos + 10 + plain))
                size = plain;
            else
                size = safe;
            flags = static_cast<uint16_t>((h[8] << 8) | h[9]);
        }
        // The subtraction cannot wrap, because the loop keeps pos + headerSize within end.
        if (size > end - pos - static_cast<uint64_t>(headerSize)) {
            *why = "the frame " + frame.id + " at byte " + std::to_string(frame.at) + " claims " + std::to_string(size)
                   + " bytes, more than its ID3v2 tag holds";
            return false;
        }
        frame.storedSize = size;
        const uint64_t dataAt = pos + static_cast<uint64_t>(headerSize);
        size_t extra = 0;
        unsigned char extras[6] = {0, 0, 0, 0, 0, 0};
        bool frameUnsynchronised = false;
        bool lengthGiven = false;
        if (major == 3) {
            // The extra bytes these 2.3 flags call for sit at the start of the frame's data and
            // are counted in its size.
            frame.discardOnTagChange = flags & 0x8000;
            frame.compressed = flags & 0x0080;
            frame.encrypted = flags & 0x0040;
            frame.grouped = flags & 0x0020;
            // Inflated size, encryption method, group: in that order.
            extra = (frame.compressed ? 4 : 0) + (frame.encrypted ? 1 : 0) + (frame.grouped ? 1 : 0);
            if (extra > size || !tag.Read(dataAt, extra, extras)) {
                *why = "the frame " + frame.id + " at byte " + std::to_string(frame.at) + " is too short for its flags";
                return false;
            }
            // The four inflated-size bytes are skipped rather than used; inflateLeft bounds
            // inflation instead.
            size_t i = frame.compressed ? 4 : 0;
            if (frame.encrypted)
                frame.method = extras[i++];
            if (frame.grouped)
                frame.group = extras[i++];
        } else if (major == 4) {
            frame.discardOnTagChange = flags & 0x4000;
            frame.grouped = flags & 0x0040;
            frame.compressed = flags & 0x0008;
            frame.encrypted = flags & 0x0004;
            // In 2.4, the tag's unsynchronisation flag applies to every frame, since the tag
            // itself was not resynchronised above.
            frameUnsynchronised = (flags & 0x0002) || (place.flags & 0x80);
            // The data length indicator's four bytes are skipped, and their value is not read.
            lengthGiven = flags & 0x0001;
            // Group, encryption method, data length: in that order.
            extra = (frame.grouped ? 1 : 0) + (frame.encrypted ? 1 : 0) + (lengthGiven ? 4 : 0);
            if (extra > size || !tag.Read(dataAt, extra, extras)) {
                *why = "the frame " + frame.id + " at byte " + std::to_string(frame.at) + " is too short for its flags";
                return false;
            }
            size_t i = 0;
            if (frame.grouped)
                frame.group = extras[i++];
            if (frame.encrypted)
                frame.method = extras[i++];
        }
        std::string fields;
        // The fields are the size - extra bytes after the extras, and the extra > size test above
        // keeps this from wrapping.
        if (!tag.Read(dataAt + extra, static_cast<size_t>(size - extra), &fields)) {
            *why = "its ID3v2 tag cannot be read";
            return false;
        }
        // Unsynchronisation is undone before inflating, so zlib sees the bytes without the
        // inserted zeros.
        if (frameUnsynchronised)
            fields = Resynchronised(fields);
        // Encrypted data is not inflated. A frame that fails to inflate keeps its stored bytes
        // with inflated false, which FrameCanon keys as raw bytes.
        if (frame.compressed && !frame.encrypted) {
            std::string inflated;
            if (Inflate(fields, &inflated, &inflateLeft)) {
                fields.swap(inflated);
                frame.inflated = true;
            }
        }
        frame.fields.swap(fields);
        // The callback gets the frame by non-const reference and may take its fields; returning
        // false ends the walk as a success.
        if (!take(frame))
            return true;
        // The next frame starts after this frame's stored size, extras included.
        pos = dataAt + size;
    }
    return true;
}

} // namespace tagproof
