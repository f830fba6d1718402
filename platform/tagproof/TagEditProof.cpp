/*
 * Decides whether a written copy of a song is that song with a given tag edit applied and nothing
 * else. Prove accepts an identical copy when the edit changes nothing, and otherwise hands MP3
 * files to ProveMp3 and WAV files to ProveWav. Both compare every byte outside the tags directly
 * and pass the ID3v2 frames to FrameProof. AddSongTag must see every song tag first, collecting
 * the frames the copy must hold. CheckCopyTag then crosses them off against the copy's tag, and
 * AllFound refuses the copy if any are left. ID3v1 fields and WAV INFO texts are compared one by
 * one, skipping those the edit changes.
 */
#include "TagEditProof.h"

#include "FileBytes.h"
#include "FrameCanon.h"
#include "Id3Date.h"
#include "Id3v2TagReader.h"
#include "SongLayout.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace tagproof {
namespace {

// Each text's frame, by its name in version 2.4 (the date's parts all
// belong to the year).
int FieldOf(const std::string& name)
{
    if (name == "TIT2")
        return TagEdit::Title;
    if (name == "TPE1")
        return TagEdit::Artist;
    if (name == "TALB")
        return TagEdit::Album;
    if (name == "TDRC" || name == "TDAT" || name == "TIME")
        return TagEdit::Year;
    if (name == "TCON")
        return TagEdit::Genre;
    // Every other frame gets -1, and such frames are matched whole rather than judged as an edited
    // field.
    return -1;
}

// What a new ID3v2 tag takes from the song's ID3v1 tag.
bool FromId3v1(const std::string& name)
{
    // A copy's frame with one of these names is accepted without a match only when the song had an
    // ID3v1 tag and no ID3v2 tag.
    for (const char* id : {"TIT2", "TPE1", "TALB", "TDRC", "COMM", "TRCK", "TCON"})
        if (name == id)
            return true;
    return false;
}

std::string Where(const Id3v2Frame& frame)
{
    return "the frame " + frame.id + " (" + std::to_string(frame.storedSize) + " bytes at byte "
           + std::to_string(frame.at) + ")";
}

TagProof Verdict(TagProof::Verdict verdict, std::string why)
{
    TagProof proof;
    proof.verdict = verdict;
    proof.why = std::move(why);
    return proof;
}

Id3v2Frame TextFrame(const std::string& id, const std::string& utf8)
{
    Id3v2Frame frame;
    frame.id = id;
    // The leading 0x03 is the ID3v2 encoding byte for UTF-8. The merged date thus gets a key that
    // can be compared with a TDRC frame in the copy.
    frame.fields = "\x03" + utf8;
    return frame;
}

// The frames of the song's ID3v2 tags, found again one by one in the copy's.
class FrameProof
{
public:
    // Keeps a reference to the edit, so the edit must outlive this FrameProof.
    explicit FrameProof(const TagEdit& edit)
        : m_edit(edit)
    {
    }

    // A tag of the song; false (with *proof) when its frames cannot be read.
    bool AddSongTag(const FileBytes& song, const Id3v2Place& place, TagProof* proof)
    {
        std::string why;
        std::string year, dayMonth, time;
        std::vector<std::string> recorded;
        std::vector<std::pair<FrameKey, std::string>> dateFrames;
        // The date is not one TDRC alone: its parts go into one when written as 2.4.
        bool apart = false;
        const bool read = Id3v2TagReader::Walk(song, place, [&](Id3v2Frame& frame) {
            // The limit counts the frames kept for matching across every song tag added so far.
            // Frames of edited fields and the date frames gathered below are not counted.
            if (m_expected.size() + m_optional.size() >= TagEditProof::kMaxFrames) {
                why = "its tags hold more than " + std::to_string(TagEditProof::kMaxFrames) + " frames";
                return false;
            }
            const FrameKey key = FrameCanon::KeyOf(frame);
            // The standard lets such a frame go when the tag changes.
            if (frame.discardOnTagChange) {
                // Such a frame may be missing from the copy, so it goes to m_optional.
                // CheckCopyTag may cross it off, but AllFound never asks for it.
                m_optional.emplace(key, Where(frame));
                return true;
            }
            const int field = FieldOf(key.id);
            // Frames of edited texts are left out here; CheckCopyTag judges the copy's frames for
            // them against the edit.
            if (field >= 0 && m_edit.texts[field] != TagEdit::Change::Keep)
                return true;
            if (m_edit.cover != TagEdit::Change::Keep && key.id == "APIC" && FrameCanon::PictureType(frame) == 3)
                return true;
            if (field == TagEdit::Year && key.form.empty()) {
                // Only the frame's first text is taken.
                const std::vector<std::string> texts = FrameCanon::Texts(frame);
                const std::string text = texts.empty() ? std::string() : texts.front();
                if (frame.id == "TYER" || frame.id == "TYE")
                    year = text;
                else if (key.id == "TDAT")
                    dayMonth = text;
                else if (key.id == "TIME")
                    time = text;
                else if (!text.empty())
                    recorded.push_back(text);
                // TYER together with TDAT sets apart. One stored TDRC does not, but a second date
                // frame of any kind does.
                apart = apart || frame.id != "TDRC" || !dateFrames.empty();
                dateFrames.emplace_back(key, Where(frame));
                return true;
            }
            m_expected.emplace(key, Where(frame));
            return true;
        }, &why);
        // why is set either by the walk or by the frame limit above; either way, the song's frames
        // cannot be compared.
        if (!read || !why.empty()) {
            *proof = Verdict(TagProof::Unreadable, why);
            return false;
        }
        // Written as 2.4, the date is one TDRC; as 2.3, or when it is one
        // TDRC already (of any texts), its frames stay.
        if (m_edit.writtenMajor == 4 && apart) {
            const std::string date = Id3Date::Merged(year, dayMonth, time, recorded);
            if (!date.empty())
                m_expected.emplace(FrameCanon::KeyOf(TextFrame("TDRC", date)), "the date " + date);
        } else {
            for (auto& frame : dateFrames)
                m_expected.emplace(std::move(frame));
        }
        return true;
    }

    // The copy's tag; false (with *proof) when it is not the song's with the
    // edit. `fromId3v1`: the song has an ID3v1 tag alone, and the new tag may
    // start from it.
    bool CheckCopyTag(const FileBytes& copy, const Id3v2Place& place, bool fromId3v1, TagProof* proof)
    {
        // The copy must be in the version the edit was written in, because the 2.4 date merge and
        // the 2.3 year check below depend on it.
        if (place.major != m_edit.writtenMajor) {
            *proof = Verdict(TagProof::Refused, "the written tag is of version 2." + std::to_string(place.major)
                                                    + ", not 2." + std::to_string(m_edit.writtenMajor));
            return false;
        }
        std::string why;
        std::vector<std::string> edited[TagEdit::Fields];
        int counts[TagEdit::Fields] = {0, 0, 0, 0, 0};
        int covers = 0;
        bool coverAsChosen = false;
        const bool read = Id3v2TagReader::Walk(copy, place, [&](Id3v2Frame& frame) {
            const FrameKey key = FrameCanon::KeyOf(frame);
            const int field = FieldOf(key.id);
            const bool frontCover = key.id == "APIC" && FrameCanon::PictureType(frame) == 3;
            // Frames of edited texts are counted and their texts gathered. Genre entries come from
            // every genre frame. For the year, only frames keyed TDRC add texts, so TDAT and TIME
            // are counted but add no text.
            if (field >= 0 && m_edit.texts[field] != TagEdit::Change::Keep) {
                ++counts[field];
                const std::vector<std::string> texts = FrameCanon::Texts(frame);
                if (field == TagEdit::Genre) {
                    for (const std::string& entry : FrameCanon::GenreEntries(texts))
                        edited[field].push_back(entry);
                } else if (key.id == "TDRC" || field != TagEdit::Year) {
                    edited[field] = texts;
                }
                return true;
            }
            if (frontCover && m_edit.cover != TagEdit::Change::Keep) {
                // Exactly one cover is accepted below, so when the count is one, coverAsChosen
                // describes that cover.
                ++covers;
                std::string mime, bytes;
                coverAsChosen = FrameCanon::Picture(frame, &mime, &bytes)
                                && TagEdit::PictureDigest(mime, bytes.data(), bytes.size()) == m_edit.coverDigest;
                return true;
            }
            // Each copy frame crosses off one equal song frame, trying the expected ones first and
            // then the optional ones. Because these are multimaps, two identical song frames need
            // two in the copy.
            for (auto* pool : {&m_expected, &m_optional}) {
                const auto found = pool->find(key);
                if (found != pool->end()) {
                    pool->erase(found);
                    return true;
                }
            }
            // Any other frame the song lacks is refused. The exception is a frame a new tag takes
            // from ID3v1, when the song had only an ID3v1 tag.
            if (fromId3v1 && FromId3v1(key.id))
                return true;
            why = "the written tag holds " + Where(frame) + ", which the song's tags do not hold as it reads";
            return false;
        }, &why);
        if (!read || !why.empty()) {
            *proof = Verdict(TagProof::Refused, why.empty() ? std::string("the written tag cannot be read") : why);
            return false;
        }
        // Every expected song frame must be crossed off before the edited fields are checked.
        if (!AllFound(proof))
            return false;
        static const char* const kNames[] = {"title", "artist", "album", "year", "genre"};
        for (int field = 0; field < TagEdit::Fields; ++field) {
            const TagEdit::Change change = m_edit.texts[field];
            if (change == TagEdit::Change::Keep)
                continue;
            // A removed field needs no frame. A genre needs one frame whose entries match the
            // edit's. A 2.3 year needs only its first TDRC-keyed text to be the value's first four
            // characters, so 2021-05-03 needs 2021. Any other set field needs exactly one frame
            // holding just the given text.
            bool asGiven = false;
            if (change == TagEdit::Change::Remove) {
                asGiven = counts[field] == 0;
            } else if (field == TagEdit::Genre) {
                asGiven = counts[field] == 1 && edited[field] == FrameCanon::GenreEntries(m_edit.genres);
            } else if (field == TagEdit::Year && m_edit.writtenMajor == 3) {
                // 2.3 keeps the year's four digits in TYER, the rest in frames of their own.
                asGiven = !edited[field].empty() && edited[field].front() == m_edit.values[field].substr(0, 4);
            } else {
                asGiven = counts[field] == 1 && edited[field] == std::vector<std::string>{m_edit.values[field]};
            }
            if (!asGiven) {
                *proof = Verdict(TagProof::Refused, std::string("the written tag does not hold the edited ") + kNames[field]
                                                        + " as it was given");
                return false;
            }
        }
        // A removed cover needs no front cover in the copy. A set cover needs exactly one front
        // cover whose MIME type and bytes digest to the edit's digest.
        if (m_edit.cover != TagEdit::Change::Keep
            && !(m_edit.cover == TagEdit::Change::Remove ? covers == 0 : covers == 1 && coverAsChosen)) {
            *proof = Verdict(TagProof::Refused, "the written tag does not hold the front cover as it was chosen");
            return false;
        }
        return true;
    }

    // After every tag: the song's frames that the copy does not hold.
    bool AllFound(TagProof* proof) const
    {
        if (m_expected.empty())
            return true;
        // The first few by name, for the log; the rest counted.
        constexpr size_t kNamed = 4;
        std::string missing;
        size_t named = 0;
        // m_expected is ordered by key, so names come out in key order. With six missing, four are
        // named and "and 2 more" follows.
        for (auto it = m_expected.begin(); it != m_expected.end() && named < kNamed; ++it, ++named)
            missing += (named ? ", " : "") + it->second;
        if (m_expected.size() > kNamed)
            missing += " and " + std::to_string(m_expected.size() - kNamed) + " more";
        *proof = Verdict(TagProof::Refused, missing + (m_expected.size() == 1 ? " of the song is" : " of the song are")
                                                + " not in the written tag as the song holds it");
        return false;
    }

private:
    const TagEdit& m_edit;
    // Song frames the copy must hold, each keyed for comparison and described for messages; a key
    // may occur more than once.
    std::multimap<FrameKey, std::string> m_expected;
    // Frames flagged to be dropped when the tag changes: crossed off if the copy holds them, never
    // required.
    std::multimap<FrameKey, std::string> m_optional;
};

// An ID3v1 field as a reader takes it: up to its first zero byte, spaces
// around it dropped.
std::string Id3v1Text(const char* bytes, size_t n)
{
    // strnlen stops at the first zero byte or after n bytes, so "Abc  " followed by a zero gives
    // "Abc" once trimmed.
    std::string text(bytes, strnlen(bytes, n));
    const size_t begin = text.find_first_not_of(" ");
    const size_t end = text.find_last_not_of(" ");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

bool SameId3v1(const FileBytes& song, uint64_t songAt, const FileBytes& copy, uint64_t copyAt, const TagEdit& edit,
               std::string* why)
{
    char a[128], b[128];
    if (!song.Read(songAt, 128, a) || !copy.Read(copyAt, 128, b)) {
        *why = "the ID3v1 tag cannot be read";
        return false;
    }
    struct Part {
        const char* name;
        size_t at, size;
        int field;
    };
    // ID3v1.1 stores a track number in byte 126 after a zero in byte 125. Without that pattern,
    // the comment runs over all 30 bytes.
    const bool trackA = a[125] == 0 && a[126] != 0, trackB = b[125] == 0 && b[126] != 0;
    const Part parts[] = {{"title", 3, 30, TagEdit::Title},   {"artist", 33, 30, TagEdit::Artist},
                          {"album", 63, 30, TagEdit::Album},  {"year", 93, 4, TagEdit::Year},
                          {"comment", 97, 28, -1}};
    for (const Part& part : parts) {
        // Fields the edit changes are skipped. The comment has no field, so it is always compared.
        if (part.field >= 0 && edit.texts[part.field] != TagEdit::Change::Keep)
            continue;
        // Each side's comment length follows its own track test, so a copy that adds or drops a
        // track number still has its comment text compared.
        const size_t sizeA = part.field < 0 && !trackA ? 30 : part.size;
        const size_t sizeB = part.field < 0 && !trackB ? 30 : part.size;
        if (Id3v1Text(a + part.at, sizeA) != Id3v1Text(b + part.at, sizeB)) {
            *why = std::string("the ID3v1 tag's ") + part.name + " is not kept";
            return false;
        }
    }
    // A side without a track counts as 0, so both sides must agree on having a track and on its
    // value.
    if ((trackA ? a[126] : 0) != (trackB ? b[126] : 0)) {
        *why = "the ID3v1 tag's track number is not kept";
        return false;
    }
    // The genre byte is compared raw, and only when the genre is kept.
    if (edit.texts[TagEdit::Genre] == TagEdit::Change::Keep && a[127] != b[127]) {
        *why = "the ID3v1 tag's genre is not kept";
        return false;
    }
    return true;
}

// Whether the edit puts a text or a cover into the ID3v2 tag: a copy without
// one cannot be it. An edit that only removes may leave no frame at all, and
// then the tag goes as a whole.
bool SetsAny(const TagEdit& edit)
{
    bool sets = edit.cover == TagEdit::Change::Set;
    for (TagEdit::Change change : edit.texts)
        sets = sets || change == TagEdit::Change::Set;
    return sets;
}

std::string Range(uint64_t at, uint64_t end)
{
    return "bytes " + std::to_string(at) + " to " + std::to_string(end);
}

TagProof ProveMp3(const FileBytes& song, const FileBytes& copy, const TagEdit& edit)
{
    SongLayout was, is;
    std::string why;
    // A fault in the song's own layout means it cannot be judged; a fault in the copy's layout
    // refuses the copy.
    if (!SongLayout::Read(song, &was, &why))
        return Verdict(TagProof::Unreadable, why);
    if (!SongLayout::Read(copy, &is, &why))
        return Verdict(TagProof::Refused, "the written copy: " + why);
    uint64_t differs = 0;
    // The prefix must have the same length and the same bytes in the copy.
    if (was.prefix != is.prefix || !FileBytes::Same(song, 0, copy, 0, was.prefix, &differs))
        return Verdict(TagProof::Refused, "the " + std::to_string(was.prefix)
                                              + " bytes before the song's tag are not kept where they were");
    // The copy may hold one ID3v2 tag, or none when the edit sets no text or cover.
    if (is.tags.size() > 1 || (is.tags.empty() && SetsAny(edit)))
        return Verdict(TagProof::Refused, "the written copy holds " + std::to_string(is.tags.size())
                                              + " ID3v2 tags at its start, not one");
    const uint64_t sound = was.soundEnd - was.soundAt;
    // The sound is compared by length first, then byte for byte from the start of each file's
    // sound.
    if (is.soundEnd - is.soundAt != sound)
        return Verdict(TagProof::Refused, "the sound (" + Range(was.soundAt, was.soundEnd) + ") is "
                                              + std::to_string(is.soundEnd - is.soundAt) + " bytes in the copy, not "
                                              + std::to_string(sound));
    if (!FileBytes::Same(song, was.soundAt, copy, is.soundAt, sound, &differs))
        return Verdict(TagProof::Refused, "the sound (" + Range(was.soundAt, was.soundEnd)
                                              + ") differs in the copy from byte " + std::to_string(differs) + " on");
    // The tags at the end: APE and Lyrics3 byte for byte, then ID3v1.
    const uint64_t trailing = (was.hasId3v1 ? was.id3v1At : was.size) - was.soundEnd;
    // Both files must agree on having an ID3v1 tag and must hold the same trailing length and
    // bytes.
    if (was.hasId3v1 != is.hasId3v1 || (is.hasId3v1 ? is.id3v1At : is.size) - is.soundEnd != trailing
        || !FileBytes::Same(song, was.soundEnd, copy, is.soundEnd, trailing, &differs))
        return Verdict(TagProof::Refused, "the tags at the song's end (" + Range(was.soundEnd, was.size)
                                              + ") are not kept as they were");
    if (was.hasId3v1 && !SameId3v1(song, was.id3v1At, copy, is.id3v1At, edit, &why))
        return Verdict(TagProof::Refused, why);

    FrameProof frames(edit);
    TagProof proof;
    // Every song tag is gathered before the copy's tag is checked, because frames of any of them
    // may appear in the copy's single tag.
    for (const Id3v2Place& place : was.tags)
        if (!frames.AddSongTag(song, place, &proof))
            return proof;
    // Told by the song's bytes, not by the writer being judged.
    const bool fromId3v1 = was.tags.empty() && was.hasId3v1;
    // When the copy has no tag, the song's tags may have held only frames the edit changed or
    // frames they may drop.
    const bool asEdited = is.tags.empty() ? frames.AllFound(&proof)
                                          : frames.CheckCopyTag(copy, is.tags.front(), fromId3v1, &proof);
    if (!asEdited)
        return proof;
    return Verdict(TagProof::Proven, std::string());
}

// ---- WAV ---------------------------------------------------------------

struct Chunk {
    std::string id;
    uint64_t at = 0;     // of its data
    uint64_t size = 0;
};

uint32_t LittleEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The RIFF chunk's chunks, and in *riffEnd where it ends (any bytes after
// it are no chunk of its).
bool Chunks(const FileBytes& file, std::vector<Chunk>* chunks, uint64_t* riffEnd, std::string* why)
{
    unsigned char head[12];
    if (!file.Read(0, 12, head) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        *why = "it is no RIFF WAVE file";
        return false;
    }
    // The RIFF size counts the bytes after its first eight, and the end is capped at the file's
    // size.
    const uint64_t end = std::min<uint64_t>(file.Size(), 8 + uint64_t(LittleEndian32(head + 4)));
    *riffEnd = end;
    for (uint64_t at = 12; at + 8 <= end;) {
        unsigned char h[8];
        // A file with more than 4096 chunks is treated as unreadable.
        if (!file.Read(at, 8, h) || chunks->size() >= 4096) {
            *why = "its chunks cannot be read";
            return false;
        }
        Chunk chunk;
        chunk.id.assign(reinterpret_cast<const char*>(h), 4);
        chunk.at = at + 8;
        chunk.size = LittleEndian32(h + 4);
        // Each chunk must fit before the end, and a pad byte follows an odd size: a chunk of size
        // 3 with its data at 20 puts the next header at 24.
        if (chunk.size > end - chunk.at) {
            *why = "the chunk " + chunk.id + " at byte " + std::to_string(at) + " claims more than the file holds";
            return false;
        }
        chunks->push_back(chunk);
        at = chunk.at + chunk.size + (chunk.size & 1);
    }
    return true;
}

bool IsId3Chunk(const Chunk& c)
{
    return c.id == "ID3 " || c.id == "id3 ";
}

bool IsInfoList(const FileBytes& file, const Chunk& c)
{
    // A LIST chunk whose first four data bytes are "INFO".
    return c.id == "LIST" && c.size >= 4 && file.Is(c.at, "INFO", 4);
}

bool Id3v2InChunk(const FileBytes& file, const Chunk& c, Id3v2Place* place)
{
    // The tag must start at the chunk's data and fit within it.
    return SongLayout::Id3v2At(file, c.at, place) && place->size <= c.size;
}

// An INFO list's texts by their names, zero bytes at the end dropped.
bool InfoTexts(const FileBytes& file, const Chunk& list, std::map<std::string, std::string>* texts)
{
    // Entries start after the four bytes of "INFO". Each has a four-letter name, a size, the text,
    // and a pad byte after an odd size.
    for (uint64_t at = list.at + 4; at + 8 <= list.at + list.size;) {
        unsigned char h[8];
        if (!file.Read(at, 8, h))
            return false;
        const uint64_t size = LittleEndian32(h + 4);
        if (size > list.at + list.size - (at + 8))
            return false;
        std::string text;
        // A text above 1 MiB makes the list unreadable. A name seen twice keeps its last text.
        if (size > 1024 * 1024 || !file.Read(at + 8, static_cast<size_t>(size), &text))
            return false;
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        (*texts)[std::string(reinterpret_cast<const char*>(h), 4)] = text;
        at += 8 + size + (size & 1);
    }
    return true;
}

TagProof ProveWav(const FileBytes& song, const FileBytes& copy, const TagEdit& edit)
{
    std::vector<Chunk> was, is;
    uint64_t wasEnd = 0, isEnd = 0;
    std::string why;
    if (!Chunks(song, &was, &wasEnd, &why))
        return Verdict(TagProof::Unreadable, why);
    if (!Chunks(copy, &is, &isEnd, &why))
        return Verdict(TagProof::Refused, "the written copy: " + why);
    // What follows the RIFF chunk is no chunk, but the song's all the same.
    uint64_t differs = 0;
    // The bytes after the RIFF end must have the same count and content in the copy.
    const uint64_t after = song.Size() - wasEnd;
    if (copy.Size() - isEnd != after || !FileBytes::Same(song, wasEnd, copy, isEnd, after, &differs))
        return Verdict(TagProof::Refused, "the " + std::to_string(after) + " bytes after the song's RIFF chunk ("
                                              + Range(wasEnd, song.Size()) + ") are not kept as they were");
    FrameProof frames(edit);
    TagProof proof;
    std::map<std::string, std::string> infoWas, infoIs;
    size_t next = 0;
    // Song chunks are taken in order. ID3 chunks feed FrameProof and INFO lists are read into
    // texts. Every other chunk must match the next such copy chunk by name, size and bytes.
    for (const Chunk& chunk : was) {
        if (IsId3Chunk(chunk)) {
            Id3v2Place place;
            if (!Id3v2InChunk(song, chunk, &place))
                return Verdict(TagProof::Unreadable, "its ID3 chunk holds no ID3v2 tag that fits it");
            if (!frames.AddSongTag(song, place, &proof))
                return proof;
            continue;
        }
        if (IsInfoList(song, chunk)) {
            if (!InfoTexts(song, chunk, &infoWas))
                return Verdict(TagProof::Unreadable, "its INFO list cannot be read");
            continue;
        }
        // Every other chunk, in order, byte for byte.
        while (next < is.size() && (IsId3Chunk(is[next]) || IsInfoList(copy, is[next])))
            ++next;
        // The copy's ID3 chunks and INFO lists are passed over, so they may move. Every other
        // chunk must come in the song's order.
        if (next == is.size() || is[next].id != chunk.id || is[next].size != chunk.size
            || !FileBytes::Same(song, chunk.at, copy, is[next].at, chunk.size, &differs))
            return Verdict(TagProof::Refused, "the chunk " + chunk.id + " (" + Range(chunk.at, chunk.at + chunk.size)
                                                  + ") is not kept as it was");
        ++next;
    }
    // The in-order pass cannot see extra copy chunks after the last match, so the counts of other
    // chunks must agree as well.
    size_t kept = 0, others = 0;
    for (const Chunk& chunk : was)
        kept += !IsId3Chunk(chunk) && !IsInfoList(song, chunk);
    int id3Chunks = 0;
    for (const Chunk& chunk : is) {
        if (IsId3Chunk(chunk)) {
            Id3v2Place place;
            // A second ID3 chunk, or one without a tag that fits it, is refused.
            if (++id3Chunks > 1 || !Id3v2InChunk(copy, chunk, &place))
                return Verdict(TagProof::Refused, "the written copy's ID3 chunks are not one ID3v2 tag");
            // A WAV file has no ID3v1 tag to start from.
            if (!frames.CheckCopyTag(copy, place, false, &proof))
                return proof;
        } else if (IsInfoList(copy, chunk)) {
            if (!InfoTexts(copy, chunk, &infoIs))
                return Verdict(TagProof::Refused, "the written copy's INFO list cannot be read");
        } else {
            ++others;
        }
    }
    if (others != kept)
        return Verdict(TagProof::Refused, "the written copy holds chunks the song does not");
    // A copy without an ID3 chunk passes only when the edit sets nothing, and AllFound then
    // requires that no song frame was expected.
    if (SetsAny(edit) && id3Chunks == 0)
        return Verdict(TagProof::Refused, "the written copy holds no ID3v2 tag");
    if (!frames.AllFound(&proof))
        return proof;
    // INFO names the edit lists may change, appear or disappear. Every other text must be kept
    // exactly, and no new name may appear.
    auto edited = [&edit](const std::string& id) {
        for (const std::string& one : edit.infoChanged)
            if (one == id)
                return true;
        return false;
    };
    for (const auto& text : infoWas) {
        const auto found = infoIs.find(text.first);
        if (!edited(text.first) && (found == infoIs.end() || found->second != text.second))
            return Verdict(TagProof::Refused, "the INFO text " + text.first + " is not kept");
    }
    for (const auto& text : infoIs)
        if (!edited(text.first) && !infoWas.count(text.first))
            return Verdict(TagProof::Refused, "the written INFO list holds a text " + text.first + " the song did not");
    return Verdict(TagProof::Proven, std::string());
}

} // namespace

bool TagEdit::Changes() const
{
    for (Change change : texts)
        if (change != Change::Keep)
            return true;
    // An edit changes nothing only when its texts and cover are all Keep and it lists no INFO
    // text.
    return cover != Change::Keep || !infoChanged.empty();
}

std::string TagEdit::PictureDigest(const std::string& mime, const char* bytes, size_t size)
{
    // The MIME type is lowercased first, so image/PNG and image/png give the same digest.
    std::string lower = mime;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char out[32];
    unsigned int n = 0;
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    // size() + 1 includes the string's terminating zero, which parts the type from the bytes. Type
    // "image/png" with bytes "x" therefore cannot collide with type "image/pn" with bytes "gx".
    EVP_DigestUpdate(ctx.get(), lower.data(), lower.size() + 1);
    EVP_DigestUpdate(ctx.get(), bytes, size);
    EVP_DigestFinal_ex(ctx.get(), out, &n);
    return std::string(reinterpret_cast<const char*>(out), n);
}

TagProof TagEditProof::Prove(int songFd, int copyFd, const TagEdit& edit, bool wav)
{
    const FileBytes song(songFd), copy(copyFd);
    // A song that cannot be read makes the result Unreadable; a copy that cannot be read is
    // Refused.
    if (!song.Valid())
        return Verdict(TagProof::Unreadable, "the song cannot be read");
    if (!copy.Valid())
        return Verdict(TagProof::Refused, "the written copy cannot be read");
    uint64_t differs = 0;
    // A copy that is the song byte for byte is the edit only when the edit
    // asks for nothing; otherwise it may be a write that never landed, and it
    // is judged as any copy is (which proves it when the edit's values are
    // the song's own).
    if (!edit.Changes() && song.Size() == copy.Size() && FileBytes::Same(song, 0, copy, 0, song.Size(), &differs))
        return Verdict(TagProof::Proven, std::string());
    // The caller's wav flag alone picks the format; every other file is judged as MP3.
    return wav ? ProveWav(song, copy, edit) : ProveMp3(song, copy, edit);
}

} // namespace tagproof
