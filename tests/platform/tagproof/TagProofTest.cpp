// The judge's own reading of tags: what it takes as the same frame, and what
// it refuses to read at all.
#include "FileBytes.h"
#include "FrameCanon.h"
#include "Id3Date.h"
#include "Id3v2TagReader.h"
#include "SongLayout.h"
#include "TagEditProof.h"

#include "../../common/WorkDone.h"

#include <gtest/gtest.h>
#include <taglib/id3v1genres.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace tagproof;

namespace {

Id3v2Frame Frame(const std::string& id, const std::string& fields)
{
    Id3v2Frame frame;
    frame.id = id;
    frame.fields = fields;
    return frame;
}

// A file holding `bytes`, gone with the object.
class Bytes
{
public:
    explicit Bytes(const std::string& bytes)
    {
        std::FILE* f = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        m_file = f;
    }
    ~Bytes() { std::fclose(m_file); }
    int Fd() const { return fileno(m_file); }

private:
    std::FILE* m_file;
};

std::string SyncSafe(uint32_t v)
{
    return {static_cast<char>((v >> 21) & 0x7f), static_cast<char>((v >> 14) & 0x7f),
            static_cast<char>((v >> 7) & 0x7f), static_cast<char>(v & 0x7f)};
}

// `size` bytes of text (Latin-1 "a...") deflated, made a block at a time.
std::string DeflatedText(size_t size)
{
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::string block(1 << 20, 'a');
    block[0] = '\0';
    std::string out;
    std::vector<unsigned char> scratch(1 << 16);
    for (size_t left = size; left > 0 || z.avail_in > 0;) {
        const size_t n = left < block.size() ? left : block.size();
        z.next_in = reinterpret_cast<Bytef*>(&block[0]);
        z.avail_in = static_cast<uInt>(n);
        left -= n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            z.next_out = scratch.data();
            z.avail_out = static_cast<uInt>(scratch.size());
            rc = deflate(&z, flush);
            out.append(reinterpret_cast<char*>(scratch.data()), scratch.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        block[0] = 'a';
    }
    deflateEnd(&z);
    return out;
}

} // namespace

// The same text read the same whatever its encoding, and any other text not.
TEST(FrameCanonTest, AFrameIsWhatItSays)
{
    const std::string latin1 = std::string("\0Bj\xf6rk", 6);
    const std::string utf16le = std::string("\x01\xff\xfe" "B\0j\0\xf6\0r\0k\0", 13);
    const std::string utf16be = std::string("\x01\xfe\xff" "\0B\0j\0\xf6\0r\0k", 13);
    const std::string utf8 = "\x03" "Bj\xc3\xb6rk";
    const FrameKey key = FrameCanon::KeyOf(Frame("TPE1", latin1));
    for (const std::string& same : {utf16le, utf16be, utf8, latin1 + std::string("\0", 1)})
        EXPECT_TRUE(FrameCanon::KeyOf(Frame("TPE1", same)) == key);
    // 2.2's and 2.3's names are 2.4's.
    EXPECT_TRUE(FrameCanon::KeyOf(Frame("TP1", latin1)) == key);
    const struct {
        const char* name;
        Id3v2Frame frame;
    } others[] = {
        {"another letter", Frame("TPE1", std::string("\0Bjork", 6))},
        {"another frame", Frame("TPE2", latin1)},
        // A reader cannot tell the order of UTF-16 without its mark.
        {"UTF-16 without its byte order mark", Frame("TPE1", std::string("\x01" "B\0j\0\xf6\0r\0k\0", 11))},
        {"a second part", Frame("TPE1", latin1 + std::string("\0More", 5))},
    };
    for (const auto& other : others)
        EXPECT_FALSE(FrameCanon::KeyOf(other.frame) == key) << other.name;

    // A grouped or encrypted frame is not the plain one.
    Id3v2Frame grouped = Frame("TPE1", latin1);
    grouped.grouped = true;
    grouped.group = 7;
    EXPECT_FALSE(FrameCanon::KeyOf(grouped) == key);

    // Apple's feed, grouping and movement frames are texts as any other: a
    // feed is its whole address, and a grouping's ending zero is no part of it.
    EXPECT_FALSE(FrameCanon::KeyOf(Frame("WFED", std::string("\0http://a.example/feed", 22)))
                 == FrameCanon::KeyOf(Frame("WFED", std::string("\0http://b.example/feed", 22))));
    EXPECT_TRUE(FrameCanon::KeyOf(Frame("GRP1", std::string("\x01\xff\xfe" "G\0r\0p\0\0\0", 11)))
                == FrameCanon::KeyOf(Frame("GRP1", std::string("\0Grp", 4))));
    // A user text keeps its empty description: "value" is not its description.
    EXPECT_FALSE(FrameCanon::KeyOf(Frame("TXXX", std::string("\0\0value", 7)))
                 == FrameCanon::KeyOf(Frame("TXXX", std::string("\0value\0", 7))));
    // Lyrics parted by a zero byte are all their parts, a terminator none.
    EXPECT_FALSE(FrameCanon::KeyOf(Frame("USLT", std::string("\0eng\0line one\0line two", 23)))
                 == FrameCanon::KeyOf(Frame("USLT", std::string("\0eng\0line one", 13))));
    EXPECT_TRUE(FrameCanon::KeyOf(Frame("USLT", std::string("\0eng\0line one\0", 14)))
                == FrameCanon::KeyOf(Frame("USLT", std::string("\0eng\0line one", 13))));
    // A rating's counter of any length, or none, counts alike.
    EXPECT_TRUE(FrameCanon::KeyOf(Frame("POPM", std::string("me\0\xff", 4)))
                == FrameCanon::KeyOf(Frame("POPM", std::string("me\0\xff\0\0\0\0", 8))));
    // A 2.2 picture's format is its MIME type.
    EXPECT_TRUE(FrameCanon::KeyOf(Frame("PIC", std::string("\0JPG\x03" "d\0data", 11)))
                == FrameCanon::KeyOf(Frame("APIC", std::string("\0image/jpeg\0\x03" "d\0data", 19))));
}

TEST(FrameCanonTest, GenresReadAsTheirNames)
{
    const struct {
        std::vector<std::string> texts;
        std::vector<std::string> entries;
    } cases[] = {
        {{"(17)"}, {"Rock"}},
        {{"17"}, {"Rock"}},
        {{"(17)Rock"}, {"Rock"}},
        {{"(17)(6)Grunge stuff"}, {"Rock", "Grunge", "Grunge stuff"}},
        {{"17", "(6)", "Grunge stuff"}, {"Rock", "Grunge", "Grunge stuff"}},
        {{"(RX)(CR)"}, {"Remix", "Cover"}},
        {{"((Not a number)"}, {"(Not a number)"}},
        {{"(255)"}, {"(255)"}},
        {{"Jazz", "Jazz"}, {"Jazz"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameCanon::GenreEntries(c.texts), c.entries) << c.texts.front();
}

// A genre's number is read as the tag library names it: a writer that keeps
// "(40)Alternative Rock" as the one genre it is drops neither.
TEST(FrameCanonTest, GenreNumbersAreNamedAsTheTagLibraryNamesThem)
{
    for (int number = 0; number < 256; ++number) {
        const std::string name = TagLib::ID3v1::genre(number).to8Bit(true);
        const std::string reference = "(" + std::to_string(number) + ")";
        const std::vector<std::string> entries = FrameCanon::GenreEntries({reference + name});
        EXPECT_EQ(entries, std::vector<std::string>{name.empty() ? reference : name}) << number;
    }
}

// A genre of many "(n)" references is read in time its length: 300,000 of
// them read as one genre, not in time that grows with their square.
TEST(FrameCanonTest, AGenreOfManyReferencesCostsItsLength)
{
    std::string references;
    for (int i = 0; i < 300000; ++i)
        references += "(1)";
    const double before = ProcessCpuMs();
    EXPECT_EQ(FrameCanon::GenreEntries({references + "Refined"}),
              (std::vector<std::string>{"Classic Rock", "Refined"}));
    EXPECT_LT(ProcessCpuMs() - before, 2000.0);
}

// A text of many empty parts costs its length, not a string per part: 16M
// zero bytes before the artist are read as the artist alone.
TEST(FrameCanonTest, ATextOfManyEmptyPartsCostsItsLength)
{
    const Id3v2Frame frame = Frame("TPE1", std::string(16u << 20, '\0') + "Artist");
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(FrameCanon::Texts(frame), std::vector<std::string>{"Artist"});
    FrameCanon::KeyOf(frame);
    getrusage(RUSAGE_SELF, &after);
    // Kilobytes: a string per part would be half a gigabyte.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

TEST(Id3DateTest, TheDateIsAsFullAsItsPartsAgree)
{
    const struct {
        std::string year, day, time;
        std::vector<std::string> recorded;
        std::string date;
    } cases[] = {
        {"1998", "0512", "0815", {}, "1998-12-05T08:15"},
        {"1998", "0512", "", {}, "1998-12-05"},
        {"1998", "", "0815", {}, "1998"},
        {"1998", "5/12", "", {}, "1998"},
        {"2001", "", "", {"2001-02-12"}, "2001-02-12"},
        {"2001", "1202", "", {"2001"}, "2001-02-12"},
        {"1999", "", "", {"2001-02-12"}, "2001-02-12"},
        {"", "", "", {"2004"}, "2004"},
        {"", "", "", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Id3Date::Merged(c.year, c.day, c.time, c.recorded), c.date) << c.year << " " << c.day;
}

// Tags whose bytes are not frames and padding are not read: what the tag
// library would make of them is not known.
TEST(Id3v2TagReaderTest, BytesThatAreNoFramesAreNotRead)
{
    const std::string title = std::string("TIT2") + std::string("\0\0\0\x06\0\0", 6) + std::string("\0Title", 6);
    // Frames of no bytes cost a walk as much as any: their count is bounded too.
    std::string empties;
    for (size_t i = 0; i <= Id3v2TagReader::kMaxFrames; ++i)
        empties += std::string("PRIV\0\0\0\0\0\0", 10);
    const struct {
        const char* name;
        std::string tag;
        bool read;
        size_t frames;
    } cases[] = {
        {"frames and padding", "ID3\x04" + std::string(2, '\0') + SyncSafe(26) + title + std::string(10, '\0'), true, 1},
        {"a frame running past its tag",
         "ID3\x03" + std::string(2, '\0') + SyncSafe(16) + "TIT2" + std::string("\0\0\x01\0\0\0", 6) + "\0Title",
         false, 0},
        {"bytes after the frames that are neither",
         "ID3\x04" + std::string(2, '\0') + SyncSafe(26) + title + "xyz" + std::string(7, '\0'), false, 1},
        // iTunes writes 2.2 names in 2.3 tags, a zero after them; a space
        // after them makes no name.
        {"a 2.2 name and a zero in a 2.3 tag",
         "ID3\x03" + std::string(2, '\0') + SyncSafe(16) + std::string("TSA\0\0\0\0\x06\0\0", 10) + "\0Album", true, 1},
        {"a 2.2 name and a space in a 2.3 tag",
         "ID3\x03" + std::string(2, '\0') + SyncSafe(16) + std::string("TSA \0\0\0\x06\0\0", 10) + "\0Album", false, 0},
        {"an extended header larger than its tag",
         std::string("ID3\x03\0\x40", 6) + SyncSafe(20) + std::string("\0\0\x10\0", 4) + title, false, 0},
        {"more frames than a tag is read for",
         "ID3\x04" + std::string(2, '\0') + SyncSafe(static_cast<uint32_t>(empties.size())) + empties, false,
         Id3v2TagReader::kMaxFrames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file(c.tag + std::string(100, '\x55'));
        const FileBytes bytes(file.Fd());
        SongLayout layout;
        std::string why;
        ASSERT_TRUE(SongLayout::Read(bytes, &layout, &why)) << why;
        ASSERT_EQ(layout.tags.size(), 1u);
        size_t frames = 0;
        EXPECT_EQ(Id3v2TagReader::Walk(bytes, layout.tags.front(), [&](Id3v2Frame&) { return ++frames, true; }, &why),
                  c.read);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(why.empty(), c.read) << why;
    }
}

// The compressed frames of a tag inflate into one bound all together: a few
// hundred KB of them would otherwise make gigabytes to inflate. Past it they
// are kept as they are stored.
TEST(Id3v2TagReaderTest, CompressedFramesInflateWithinOneBoundTogether)
{
    constexpr size_t kEach = 40u * 1024 * 1024;
    const std::string deflated = DeflatedText(kEach);
    std::string frames;
    for (int i = 0; i < 4; ++i) {
        // Compressed, its inflated length given first.
        const std::string data = SyncSafe(kEach) + deflated;
        frames += "TALB" + SyncSafe(static_cast<uint32_t>(data.size())) + std::string("\0\x09", 2) + data;
    }
    const Bytes file("ID3\x04" + std::string(2, '\0') + SyncSafe(static_cast<uint32_t>(frames.size())) + frames
                     + std::string(100, '\x55'));
    const FileBytes bytes(file.Fd());
    SongLayout layout;
    std::string why;
    ASSERT_TRUE(SongLayout::Read(bytes, &layout, &why)) << why;
    ASSERT_EQ(layout.tags.size(), 1u);
    size_t walked = 0, inflated = 0;
    uint64_t inflatedBytes = 0;
    ASSERT_TRUE(Id3v2TagReader::Walk(bytes, layout.tags.front(), [&](Id3v2Frame& frame) {
        ++walked;
        if (frame.inflated) {
            ++inflated;
            inflatedBytes += frame.fields.size();
            EXPECT_EQ(frame.fields.size(), kEach);
        } else {
            EXPECT_TRUE(frame.compressed);
            EXPECT_EQ(frame.fields, deflated);
        }
        return true;
    }, &why)) << why;
    EXPECT_EQ(walked, 4u);
    EXPECT_EQ(inflated, 2u);
    EXPECT_LE(inflatedBytes, Id3v2TagReader::kMaxInflatedBytes);
}

// A copy that is the song byte for byte is the edit only when the edit asks
// for what the song holds already: otherwise the write did not land, however
// whole the copy is.
TEST(TagEditProofTest, ACopyThatIsTheSongIsTheEditOnlyWhenTheSongHoldsIt)
{
    const std::string title = "TIT2" + SyncSafe(6) + std::string("\0\0", 2) + std::string("\0Title", 6);
    const std::string song = "ID3\x04" + std::string(2, '\0') + SyncSafe(26) + title + std::string(10, '\0')
                             + std::string(200, '\x55');
    const struct {
        const char* name;
        TagEdit::Change change;
        std::string value;
        TagProof::Verdict verdict;
    } cases[] = {
        {"nothing asked", TagEdit::Change::Keep, "", TagProof::Proven},
        {"the title retyped as it was", TagEdit::Change::Set, "Title", TagProof::Proven},
        {"a new title the writer never wrote", TagEdit::Change::Set, "New Title", TagProof::Refused},
        {"the title removed, though the writer left it", TagEdit::Change::Remove, "", TagProof::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes a(song), b(song);
        TagEdit edit;
        edit.texts[TagEdit::Title] = c.change;
        edit.values[TagEdit::Title] = c.value;
        const TagProof proof = TagEditProof::Prove(a.Fd(), b.Fd(), edit);
        EXPECT_EQ(proof.verdict, c.verdict) << proof.why;
    }
}

// A new ID3v2 tag may take the texts of the song's ID3v1 tag only when the
// song's own bytes hold one, and no ID3v2 tag.
TEST(TagEditProofTest, ANewTagStartsFromTheId3v1TagOnlyWhereTheSongHasOne)
{
    auto field = [](const std::string& text, size_t size) { return text + std::string(size - text.size(), '\0'); };
    const std::string id3v1 = "TAG" + field("V1 Title", 30) + field("V1 Artist", 30) + field("V1 Album", 30) + "1999"
                              + field("", 30) + "\x11";
    const std::string sound(200, '\x55');
    auto text = [](const std::string& id, const std::string& value) {
        return id + SyncSafe(static_cast<uint32_t>(value.size() + 1)) + std::string(2, '\0') + '\0' + value;
    };
    const std::string frames = text("TPE1", "New Artist") + text("TIT2", "V1 Title");
    const std::string tag = "ID3\x04" + std::string(2, '\0') + SyncSafe(static_cast<uint32_t>(frames.size())) + frames;
    const struct {
        const char* name;
        std::string song, copy;
        TagProof::Verdict verdict;
    } cases[] = {
        {"an ID3v1 tag alone", sound + id3v1, tag + sound + id3v1, TagProof::Proven},
        {"no tag at all", sound, tag + sound, TagProof::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes song(c.song), copy(c.copy);
        TagEdit edit;
        edit.texts[TagEdit::Artist] = TagEdit::Change::Set;
        edit.values[TagEdit::Artist] = "New Artist";
        const TagProof proof = TagEditProof::Prove(song.Fd(), copy.Fd(), edit);
        EXPECT_EQ(proof.verdict, c.verdict) << proof.why;
    }
}

// Bytes after a WAV file's RIFF chunk are no chunk of it, but the song's all
// the same: a copy keeps them as they were.
TEST(TagEditProofTest, TheBytesAfterTheRiffChunkAreKept)
{
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
    };
    const std::string chunks = "fmt " + le32(16) + std::string("\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 16)
                               + "data" + le32(8) + std::string(8, '\x11');
    const std::string riff = "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
    const std::string after = "trailing bytes";
    const struct {
        const char* name;
        std::string copy;
        TagProof::Verdict verdict;
    } cases[] = {
        {"kept", riff + after, TagProof::Proven},
        {"changed", riff + "trailing bytez", TagProof::Refused},
        {"dropped", riff, TagProof::Refused},
        {"more of them", riff + after + "!", TagProof::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes song(riff + after), copy(c.copy);
        const TagProof proof = TagEditProof::Prove(song.Fd(), copy.Fd(), TagEdit(), true);
        EXPECT_EQ(proof.verdict, c.verdict) << proof.why;
    }
}
