/*
 * Finds where an MP3 file's tags and sound lie by reading the tags' own headers and footers. Read
 * looks for stray bytes before a tag only when the file opens with neither an ID3v2 header nor an
 * MPEG frame sync. It then steps over consecutive ID3v2 tags by the size each header gives.
 * Finally it peels tags off the end: the ID3v1 tag first, then up to eight APE or Lyrics3 blocks,
 * each found by the bytes just before the previous one. Id3v2At is the one header test that the
 * prefix search, the tag loop and WavId3v2 all rely on.
 */
#include "SongLayout.h"

#include <cstring>

namespace tagproof {
namespace {

bool MpegSyncAt(const FileBytes& file, uint64_t at)
{
    unsigned char b[2];
    // An MPEG frame starts with eleven set bits: all of the first byte and the top three of the
    // second.
    return file.Read(at, 2, b) && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

uint32_t LittleEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The first tag header in the bytes before the sound of a file that starts
// with neither a tag nor sound: the place where a tag reader that looks past
// such bytes finds it.
bool FirstTagAfterPrefix(const FileBytes& file, uint64_t* at)
{
    // Only the first kMaxPrefix bytes are searched, or the whole file when it is shorter.
    const uint64_t end = file.Size() < SongLayout::kMaxPrefix ? file.Size() : SongLayout::kMaxPrefix;
    std::string block;
    constexpr size_t kBlock = 64 * 1024;
    // Blocks overlap by two bytes, so an "ID3" split across a block boundary is still seen: with
    // 64 KiB blocks, the second block starts at 65534.
    for (uint64_t from = 0; from + 3 <= end; from += kBlock - 2) {
        const size_t n = static_cast<size_t>(end - from < kBlock ? end - from : kBlock);
        if (!file.Read(from, n, &block))
            return false;
        for (size_t i = 0; i + 3 <= n; ++i) {
            if (block[i] != 'I' || block[i + 1] != 'D' || block[i + 2] != '3')
                continue;
            Id3v2Place place;
            // A bare "ID3" is not enough. The ten bytes there must pass the same header test the
            // tag loop uses, so the first offset that passes is returned.
            if (SongLayout::Id3v2At(file, from + i, &place)) {
                *at = from + i;
                return true;
            }
        }
        // A block shorter than kBlock is the last one before end.
        if (n < kBlock)
            break;
    }
    return false;
}

} // namespace

bool SongLayout::Id3v2At(const FileBytes& file, uint64_t at, Id3v2Place* place)
{
    unsigned char h[10];
    if (!file.Read(at, sizeof h, h) || std::memcmp(h, "ID3", 3) != 0)
        return false;
    // Only versions 2.2 to 2.4 pass. A revision of 0xFF, or any size byte with its top bit set,
    // marks bytes that are no header.
    if (h[3] < 2 || h[3] > 4 || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80))
        return false;
    place->at = at;
    place->major = h[3];
    place->flags = h[5];
    // The size is four synchsafe bytes of seven bits each: 00 00 02 01 gives 2·128 + 1 = 257 body
    // bytes, so 267 in all without a footer.
    const uint64_t body = (uint64_t(h[6]) << 21) | (uint64_t(h[7]) << 14) | (uint64_t(h[8]) << 7) | h[9];
    // The footer flag (0x10) adds a ten-byte footer only in version 2.4.
    place->size = 10 + body + ((h[3] == 4 && (h[5] & 0x10)) ? 10 : 0);
    return true;
}

bool SongLayout::WavId3v2(const FileBytes& file, Id3v2Place* place)
{
    unsigned char head[12];
    if (!file.Read(0, 12, head) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    // A RIFF size counts the bytes after its first eight. The walk stops at that end or at the
    // file's end, whichever comes first, and after 4096 chunks.
    const uint64_t riffEnd = 8 + uint64_t(LittleEndian32(head + 4));
    const uint64_t end = riffEnd < file.Size() ? riffEnd : file.Size();
    for (uint64_t at = 12, chunks = 0; at + 8 <= end && chunks < 4096; ++chunks) {
        unsigned char h[8];
        if (!file.Read(at, 8, h))
            return false;
        const uint64_t size = LittleEndian32(h + 4);
        if (std::memcmp(h, "ID3 ", 4) == 0 || std::memcmp(h, "id3 ", 4) == 0)
            return Id3v2At(file, at + 8, place) && place->size <= size && size <= end - (at + 8);
        // A chunk of odd size is followed by one pad byte.
        at += 8 + size + (size & 1);
    }
    return false;
}

bool SongLayout::Read(const FileBytes& file, SongLayout* layout, std::string* why)
{
    *layout = SongLayout();
    layout->size = file.Size();
    uint64_t at = 0;
    Id3v2Place place;
    // If no prefix tag is found, at stays 0, and the tag loop below finds no tag unless one starts
    // at byte 0.
    if (!Id3v2At(file, 0, &place) && !MpegSyncAt(file, 0) && FirstTagAfterPrefix(file, &at))
        layout->prefix = at;
    while (Id3v2At(file, at, &place)) {
        // Id3v2At read ten bytes at at, so at lies within the file and this subtraction cannot
        // wrap.
        if (place.size > file.Size() - at) {
            *why = "the ID3v2 tag at byte " + std::to_string(at) + " claims " + std::to_string(place.size)
                   + " bytes, more than the file holds after it";
            return false;
        }
        if (layout->tags.size() == kMaxTags) {
            *why = "more than " + std::to_string(kMaxTags) + " ID3v2 tags follow one another at its start";
            return false;
        }
        layout->tags.push_back(place);
        // Each tag ends where the next may begin; the first offset that is no header is where the
        // sound starts.
        at += place.size;
    }
    layout->soundAt = layout->tags.empty() ? 0 : at;

    uint64_t end = file.Size();
    // The last 128 bytes are an ID3v1 tag when they start with "TAG" and do not reach back before
    // the sound.
    if (end >= layout->soundAt + 128 && file.Is(end - 128, "TAG", 3)) {
        layout->hasId3v1 = true;
        layout->id3v1At = end - 128;
        end -= 128;
    }
    // APE and Lyrics3 tags before it, each ending where the next begins.
    for (int looks = 0; looks < 8; ++looks) {
        unsigned char footer[32];
        // An APE footer's size at offset 12 counts the items and the footer but not the header.
        // Bit 31 of the flags at offset 20 shows whether a header is present: a size of 1000 with
        // a header takes 1032 bytes off.
        if (end >= layout->soundAt + 32 && file.Read(end - 32, 32, footer) && std::memcmp(footer, "APETAGEX", 8) == 0) {
            const uint64_t size = LittleEndian32(footer + 12);
            const bool header = LittleEndian32(footer + 20) & 0x80000000u;
            const uint64_t whole = size + (header ? 32 : 0);
            // A size smaller than the footer's own 32 bytes, or one that reaches before the sound,
            // ends the search.
            if (size < 32 || whole > end - layout->soundAt)
                break;
            end -= whole;
            continue;
        }
        // Lyrics3 v2 ends with six ASCII digits and then "LYRICS200". The digits count the bytes
        // from "LYRICSBEGIN" up to themselves, so "000500" takes 515 bytes off, provided
        // "LYRICSBEGIN" starts right there.
        if (end >= layout->soundAt + 15 + 11 && file.Is(end - 9, "LYRICS200", 9)) {
            char digits[6];
            if (!file.Read(end - 15, 6, digits))
                break;
            uint64_t size = 0;
            bool number = true;
            for (char d : digits) {
                number = number && d >= '0' && d <= '9';
                size = size * 10 + static_cast<uint64_t>(d - '0');
            }
            if (!number || size + 15 > end - layout->soundAt || !file.Is(end - 15 - size, "LYRICSBEGIN", 11))
                break;
            end -= size + 15;
            continue;
        }
        if (end >= layout->soundAt + 20 && file.Is(end - 9, "LYRICSEND", 9)) {
            // Version 1 gives no size: its start lies within 5,100 bytes.
            const uint64_t span = end - layout->soundAt < 5100 + 9 ? end - layout->soundAt : 5100 + 9;
            std::string block;
            if (!file.Read(end - span, static_cast<size_t>(span), &block))
                break;
            // rfind takes the last "LYRICSBEGIN", the one nearest the end marker, and end moves
            // back to where it starts.
            const size_t begin = block.rfind("LYRICSBEGIN");
            if (begin == std::string::npos)
                break;
            end -= span - begin;
            continue;
        }
        // Anything else ends the search, as does an eighth block. Whatever remains up to end
        // counts as sound.
        break;
    }
    layout->soundEnd = end;
    return true;
}

} // namespace tagproof
