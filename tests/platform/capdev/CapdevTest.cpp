/*
 * Tests the tag writer behind SetMusicTagsInfo and the small handle API in capdev.h, using TagLib
 * to read back what was written. Helpers make short MP3 and WAV files, hand-built ID3v2 tags and
 * JPEG-like pictures in memory, turn UTF-8 paths into zero-padded UTF-16 buffers, and capture what
 * the code under test prints on stderr. Each fixture test gets a fresh directory under /tmp,
 * writes songs there and calls Tag. It then checks the result code, the frames TagLib reads back,
 * and whether the file and the directory listing stayed byte for byte.
 */
#include "CheckedFileStream.h"
#include "capdev.h"

#include <gtest/gtest.h>

#include <lame/lame.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/unknownframe.h>
#include <taglib/wavfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, because
// the stream iterators start at end.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses are not needed: the two iterators are separate arguments, so this is a
    // range construction, not a function declaration.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's whole content, creating it if needed; tests use this to reset a song to the
// same bytes before each case.
void WriteAll(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Builds interleaved 16-bit PCM for a 440 Hz sine at amplitude 8000, with the same sample in every
// channel. For example, 44100 Hz, 2 channels and 0.5 s give 22050 frames, so 44100 samples.
std::vector<int16_t> Tone(int rate, int channels, double seconds)
{
    std::vector<int16_t> pcm(static_cast<size_t>(rate * seconds) * channels);
    // Walks frames, not samples: pcm.size() / channels is the frame count, and each frame's
    // channels are filled side by side.
    for (size_t i = 0; i < pcm.size() / channels; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[i * channels + c] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    return pcm;
}

// Encodes a stereo 44.1 kHz tone as 128 kbit/s MP3 and returns only LAME's frames, so the file
// starts with no tag of any kind.
Bytes EncodeMp3(double seconds)
{
    const int rate = 44100;
    std::vector<int16_t> pcm = Tone(rate, 2, seconds);
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 128);
    // Turns off LAME's own ID3 tag writing, so the tests start from audio frames alone and can
    // find those bytes unchanged at the end of a tagged file.
    lame_set_write_id3tag_automatic(lame, 0);
    lame_init_params(lame);
    const int frames = static_cast<int>(pcm.size() / 2);
    // Output room grows with the frame count plus fixed headroom for the flush. One second gives
    // 44100 frames, so 1.25 × 44100 + 7200 + 16384 = 78709 bytes.
    Bytes out(static_cast<size_t>(1.25 * frames + 7200 + 16384));
    int n = lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), static_cast<int>(out.size()));
    // The flush writes the last buffered frames after the n bytes already produced, into what is
    // left of the buffer.
    int m = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    lame_close(lame);
    // Trims the buffer to the bytes the encoder and the flush actually produced.
    out.resize(static_cast<size_t>(n + m));
    return out;
}

// Appends v in little-endian order, as RIFF headers need; Put16 below does the same with two
// bytes.
void Put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i))); }
void Put16(Bytes& b, uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i))); }
void PutTag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// Builds a canonical 44-byte-header PCM WAV with 16-bit stereo at 44.1 kHz. For 0.5 s, dataBytes
// is 44100 samples × 2 = 88200, and the RIFF size field is 36 + 88200 = 88236.
Bytes MakeWav(double seconds)
{
    const int rate = 44100, channels = 2;
    std::vector<int16_t> pcm = Tone(rate, channels, seconds);
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    Bytes b;
    PutTag(b, "RIFF"); Put32(b, 36 + dataBytes); PutTag(b, "WAVE");
    // The fmt chunk is 16 bytes long and uses format 1 (integer PCM).
    PutTag(b, "fmt "); Put32(b, 16); Put16(b, 1); Put16(b, channels); Put32(b, rate);
    // Byte rate 44100 × 2 × 2 = 176400, block align 4 and 16 bits per sample.
    Put32(b, rate * channels * 2); Put16(b, channels * 2); Put16(b, 16);
    PutTag(b, "data"); Put32(b, dataBytes);
    // Copies the samples in host byte order, which matches the little-endian layout WAV expects on
    // little-endian hosts.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pcm.data());
    b.insert(b.end(), p, p + dataBytes);
    return b;
}

// A small stand-in for a JPEG file: the tag writer only checks the magic.
Bytes FakeJpeg(unsigned char fill)
{
    // The result is 312 bytes: a 10-byte JPEG/JFIF start, 300 fill bytes and a 2-byte end marker.
    // Index 20 always lands in the fill, which the MP3 test uses to tell two covers apart.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
    b.insert(b.end(), 300, fill);
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

// Decodes UTF-8 to UTF-16 and pads it with zeros to CAPDEV_PATH_UNITS, so a shorter path is
// NUL-terminated in the fixed-size buffer SetMusicTagsInfo takes. It expects well-formed UTF-8.
std::vector<char16_t> Path16(const std::string& utf8)
{
    std::u16string s;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        int len;
        // The lead byte chooses the sequence length (1–4) and keeps its payload bits; each
        // continuation byte then adds 6 bits.
        if (c < 0x80) { cp = c; len = 1; }
        else if (c < 0xE0) { cp = c & 0x1F; len = 2; }
        else if (c < 0xF0) { cp = c & 0x0F; len = 3; }
        else { cp = c & 0x07; len = 4; }
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(len);
        // Code points above the BMP become a surrogate pair. For example, 0x10437 minus 0x10000 is
        // 0x437, which gives 0xD801 and 0xDC37.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            s += static_cast<char16_t>(0xD800 + (cp >> 10));
            s += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            s += static_cast<char16_t>(cp);
        }
    }
    // Zero-filled first, so every unit after the copied text is a terminator.
    std::vector<char16_t> out(CAPDEV_PATH_UNITS, 0);
    std::copy(s.begin(), s.end(), out.begin());
    return out;
}

// Returns the entry names of a directory, including "." and "..". Tests compare two listings to
// prove no temporary or extra file was left behind; an unopenable directory gives an empty set.
std::set<std::string> Listing(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Converts both paths to the padded UTF-16 form and returns SetMusicTagsInfo's result code
// unchanged; src and dst may be the same path, for tagging in place.
int Tag(const MusicTagsInfo& tags, const std::string& src, const std::string& dst)
{
    std::vector<char16_t> s = Path16(src), d = Path16(dst);
    return SetMusicTagsInfo(&tags, s.data(), d.data());
}

// Gives the first frame's text with that ID as UTF-8, or an empty string when the tag has no such
// frame, so "removed" and "empty" compare alike.
std::string FrameText(TagLib::ID3v2::Tag* tag, const char* id)
{
    const TagLib::ID3v2::FrameList& list = tag->frameListMap()[id];
    return list.isEmpty() ? std::string() : list.front()->toString().to8Bit(true);
}

// ID3v2 frames and tags made by hand, as other programs write them.
std::string SyncSafe(uint32_t v)
{
    // Sync-safe integers put 7 bits in each byte, most significant first, so no byte has its top
    // bit set. For example, 200 becomes 00 00 01 48.
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (7 * (3 - i))) & 0x7f);
    return b;
}

// Builds one raw frame. Version 2.2 has a 3-byte ID, a 3-byte big-endian size and no flags.
// Version 2.3 has a 4-byte big-endian size, 2.4 a sync-safe one, and both add two zero flag bytes.
// The caller must pass an ID of the right length.
std::string Id3Frame(const std::string& id, const std::string& data, int major)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::string f = id;
    if (major == 2) {
        f += {static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
        return f + data;
    }
    if (major == 3)
        f += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    else
        f += SyncSafe(n);
    // n counts only the body: the 10-byte (or 6-byte for 2.2) frame header is not included.
    return f + std::string(2, '\0') + data;
}

// The leading zero byte is the text-encoding field, marking the text as ISO-8859-1.
std::string Latin1Frame(const std::string& id, const std::string& text, int major)
{
    return Id3Frame(id, std::string(1, '\0') + text, major);
}

// Wraps frames in a 10-byte ID3v2 header (revision 0, no flags) and adds 64 zero bytes of padding.
// The size field counts frames plus padding: 100 bytes of frames give a size of 164.
Bytes Id3Tag(const std::string& frames, int major)
{
    const std::string tag = std::string("ID3") + static_cast<char>(major) + std::string(2, '\0')
                            + SyncSafe(static_cast<uint32_t>(frames.size() + 64)) + frames + std::string(64, '\0');
    return Bytes(tag.begin(), tag.end());
}

// APIC body: encoding 0, MIME type "image/jpeg" ending in a NUL, the picture-type byte (3 front
// cover, 4 back cover, 8 artist), an empty description ending in a NUL, then the image. It is used
// only with 2.3 frames here.
std::string PictureFrame(const Bytes& picture, char type, int major)
{
    // The explicit length 12 is needed because the literal begins and ends with NUL bytes that a
    // plain C-string constructor would stop at.
    return Id3Frame("APIC", std::string("\0image/jpeg\0", 12) + type + std::string(1, '\0')
                                + std::string(picture.begin(), picture.end()), major);
}

// Concatenation; a is taken by value so the left operand is copied and extended.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the code under test writes to stderr while `run` runs.
std::string StderrOf(const std::function<void()>& run)
{
    // Flushed first so output already buffered before the call is not counted as the code's own.
    std::fflush(stderr);
    // Keeps a duplicate of the real stderr descriptor so it can be put back after run().
    const int saved = dup(2);
    FILE* capture = std::tmpfile();
    // Points descriptor 2 at the temporary file, which catches writes from the code under test
    // whether they use stdio or the raw descriptor.
    dup2(fileno(capture), 2);
    run();
    // Flushed before fd 2 is restored, so stdio output that run() left in the buffer lands in the
    // capture and not on the terminal.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Rewinds the shared offset that the writes advanced, so the read starts from the first
    // captured byte.
    std::rewind(capture);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0)
        text.append(buf, n);
    std::fclose(capture);
    return text;
}

// Gives each test its own empty directory under /tmp and removes it afterwards, so file names can
// repeat between tests and listings start clean.
class CapdevTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the buffer must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/capdev-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // Single-quoting is enough here because the path comes from mkdtemp's template and holds
        // no quote character.
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir;
};

// The tag library reads the copy through the writer's own stream as it
// would through its own: before the file's start, at and past its end, and
// for a length beyond any file (what an unsigned size gone below zero asks).
TEST_F(CapdevTest, TheCopysStreamReadsAndSeeksAsTagLibsOwn)
{
    // 5000 bytes cycling through a–z, so every offset has a predictable byte and a misplaced read
    // shows up as different data.
    Bytes bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>('a' + i % 26);
    // Each case moves both streams the same way; the loop then compares position and reads, so
    // CheckedFileStream must match TagLib::FileStream even where a seek lands outside the file.
    const struct {
        const char* name;
        std::function<void(TagLib::IOStream&)> steps;
    } cases[] = {
        {"before the start from the end", [](TagLib::IOStream& s) { s.seek(100); s.seek(-10000, TagLib::IOStream::End); }},
        {"before the start", [](TagLib::IOStream& s) { s.seek(100); s.seek(-5); }},
        {"before the start from here", [](TagLib::IOStream& s) { s.seek(100); s.seek(-101, TagLib::IOStream::Current); }},
        {"past the end", [](TagLib::IOStream& s) { s.seek(6000); }},
        {"to the end", [](TagLib::IOStream& s) { s.seek(-10, TagLib::IOStream::End); }},
        {"any length at the end", [](TagLib::IOStream& s) { s.seek(4990); s.readBlock(static_cast<unsigned long>(-1)); s.seek(4990); }},
    };
    // Fresh copies each case so neither stream's earlier moves or reads carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ownPath = dir + "/own.bin", checkedPath = dir + "/checked.bin";
        WriteAll(ownPath, bytes);
        WriteAll(checkedPath, bytes);
        TagLib::FileStream own(ownPath.c_str());
        CheckedFileStream checked(checkedPath);
        c.steps(own);
        c.steps(checked);
        EXPECT_EQ(checked.tell(), own.tell());
        // Lengths of 1 and 64 bytes, plus the largest unsigned long, which must be cut to what the
        // file holds just as TagLib's stream does.
        for (unsigned long length : {1ul, 64ul, static_cast<unsigned long>(-1)}) {
            const long at = own.tell();
            EXPECT_TRUE(checked.readBlock(length) == own.readBlock(length)) << length;
            EXPECT_EQ(checked.tell(), own.tell()) << length;
            // Both streams go back to the same spot after each read, so the next length starts
            // where the first one did.
            own.seek(at);
            checked.seek(at);
        }
    }
}

// Shows that a handle can be stopped without ever recording, and that stop and destroy both accept
// a null handle.
TEST(CapdevHandle, CreateStopDestroy)
{
    HCAPDEV h = AudioDevCreate();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(AudioDevStopRecord(h), 0);
    // A null handle returns 0, the same code as a real one.
    EXPECT_EQ(AudioDevStopRecord(nullptr), 0);
    AudioDevDestroy(h);
    AudioDevDestroy(nullptr);
}

TEST_F(CapdevTest, Mp3RoundTripKeepsAudioAndNeverTouchesOtherFiles)
{
    // The name mixes non-ASCII UTF-8 in two- and four-byte sequences, so the path has to pass
    // through Path16's surrogate-pair branch.
    const std::string song = dir + "/Lied \xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5.mp3";
    const Bytes audio = EncodeMp3(1.0);
    WriteAll(song, audio);
    // A user's files that an older fixed temporary name would have clobbered.
    const Bytes userFile = {'m', 'i', 'n', 'e'};
    WriteAll(dir + "/temp.mp3", userFile);
    WriteAll(dir + "/cover.jpg", FakeJpeg(0x11));
    // Recorded after all files exist, so any later difference means the writer left or removed a
    // file.
    const std::set<std::string> before = Listing(dir);

    const std::string cover = dir + "/cover.jpg";
    // The genres are "Rock; Pop" with a space; the checks below expect two separate fields, "Rock"
    // and "Pop".
    MusicTagsInfo tags{"Título", "Artist \xE2\x98\x85", "Album", "1999-05-01", "Rock; Pop", cover.c_str()};
    ASSERT_EQ(Tag(tags, song, song), CAPDEV_OK);

    // Same names after the write: no temporary file was left, and the user's temp.mp3 still holds
    // its own four bytes.
    EXPECT_EQ(Listing(dir), before);
    EXPECT_EQ(ReadAll(dir + "/temp.mp3"), userFile);

    {
        TagLib::MPEG::File f(song.c_str());
        ASSERT_TRUE(f.isValid());
        ASSERT_TRUE(f.hasID3v2Tag());
        TagLib::ID3v2::Tag* t = f.ID3v2Tag();
        EXPECT_EQ(FrameText(t, "TIT2"), "Título");
        EXPECT_EQ(FrameText(t, "TPE1"), "Artist \xE2\x98\x85");
        EXPECT_EQ(FrameText(t, "TALB"), "Album");
        EXPECT_EQ(FrameText(t, "TDRC"), "1999-05-01");
        // TCON keeps each genre as its own field, not one joined string.
        auto* genre = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(t->frameListMap()["TCON"].front());
        ASSERT_NE(genre, nullptr);
        ASSERT_EQ(genre->fieldList().size(), 2u);
        EXPECT_EQ(genre->fieldList()[0], "Rock");
        EXPECT_EQ(genre->fieldList()[1], "Pop");
        const TagLib::ID3v2::FrameList& pics = t->frameListMap()["APIC"];
        ASSERT_EQ(pics.size(), 1u);
        auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pics.front());
        EXPECT_EQ(pic->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        EXPECT_EQ(pic->mimeType(), "image/jpeg");
        // The stored picture must equal the cover file's bytes exactly, so the image is copied in
        // whole.
        const Bytes expected = FakeJpeg(0x11);
        const TagLib::ByteVector stored = pic->picture();
        EXPECT_EQ(Bytes(stored.begin(), stored.end()), expected);
    }
    // The audio frames follow the tag unchanged.
    const Bytes tagged = ReadAll(song);
    ASSERT_GT(tagged.size(), audio.size());
    // Compares the last audio.size() bytes of the tagged file with the encoder's output, so the
    // new tag was added in front and nothing was appended.
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), tagged.end() - static_cast<long>(audio.size())));

    // Tagging again replaces the cover (still one), drops an emptied text
    // and keeps the one not named.
    WriteAll(cover, FakeJpeg(0x22));
    // An empty artist asks for removal, a null album leaves the album as it was, and the cover
    // path now holds a 0x22-filled picture.
    MusicTagsInfo again{"New", "", nullptr, "2001", "Jazz", cover.c_str()};
    ASSERT_EQ(Tag(again, song, song), CAPDEV_OK);
    TagLib::MPEG::File f(song.c_str());
    TagLib::ID3v2::Tag* t = f.ID3v2Tag();
    EXPECT_EQ(FrameText(t, "TIT2"), "New");
    EXPECT_TRUE(t->frameListMap()["TPE1"].isEmpty());
    EXPECT_EQ(FrameText(t, "TALB"), "Album");
    ASSERT_EQ(t->frameListMap()["APIC"].size(), 1u);
    auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(t->frameListMap()["APIC"].front());
    // Index 20 falls in FakeJpeg's fill, so 0x22 proves the new picture replaced the 0x11 one
    // instead of being added beside it.
    EXPECT_EQ(pic->picture()[20], static_cast<char>(0x22));
}

// Each text is left, removed or set as the caller says, and a text the file
// holds already (whole, or as the library keeps it: cut to 127 bytes at a
// character boundary) leaves its frame as it is.
TEST_F(CapdevTest, ATextChangesOnlyWhenTheCallerChangesIt)
{
    // One base file is built with a UTF-16 ID3v2.4 tag and an ID3v1 tag, and each case then starts
    // from a copy of it.
    const std::string base = dir + "/base.mp3";
    std::string latin;
    // 166 bytes of ASCII, longer than the 127 bytes the library is described as keeping.
    while (latin.size() < 166)
        latin += "Allegro non molto, ";
    latin.resize(166);
    std::string japanese;
    for (int i = 0; i < 46; ++i)
        japanese += "\xE6\x98\xA5";   // 46 characters, 138 bytes
    // 0.3 s of audio is enough for a valid MPEG stream and keeps each copy small.
    WriteAll(base, EncodeMp3(0.3));
    {
        TagLib::MPEG::File f(base.c_str());
        TagLib::ID3v2::Tag* t = f.ID3v2Tag(true);
        auto text = [t](const char* id, const TagLib::StringList& values) {
            auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF16);
            frame->setText(values);
            t->addFrame(frame);
        };
        text("TIT2", TagLib::String(latin, TagLib::String::UTF8));
        text("TPE1", TagLib::String(japanese, TagLib::String::UTF8));
        text("TALB", TagLib::String("Album"));
        text("TDRC", TagLib::String("1999-05-01"));
        TagLib::StringList genres;
        genres.append("Rock");
        genres.append("Pop");
        text("TCON", genres);
        TagLib::ID3v1::Tag* v1 = f.ID3v1Tag(true);
        v1->setTitle("V1 Title");
        v1->setArtist("V1 Artist");
        v1->setComment("V1 Comment");
        v1->setGenre("Rock");
        ASSERT_TRUE(f.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4,
                           TagLib::File::DoNotDuplicate));
    }
    const Bytes original = ReadAll(base);
    // ASCII cuts anywhere, so what is kept is the first 127 bytes.
    const std::string latinKept = latin.substr(0, 127);
    // 127 bytes do not hold a whole number of 3-byte characters: 42 characters make 126 bytes,
    // which is where the cut falls.
    const std::string japaneseKept = japanese.substr(0, 42 * 3);
    const std::string latinShorter = latin.substr(0, 100);
    // A case gives the texts and cover to pass and either untouched, or the texts expected in both
    // tags afterwards.
    struct Case {
        const char* name;
        MusicTagsInfo tags;
        bool untouched;   // the file stays byte for byte
        // Texts of the tags after the write.
        std::string title, artist, genres, v1Title, v1Artist, v1Genre;
    };
    // In MusicTagsInfo a null text leaves the field alone and an empty one removes it. The empty
    // cover leaves the pictures alone, so only the texts matter in these cases.
    const Case cases[] = {
        {"nothing named", {nullptr, nullptr, nullptr, nullptr, nullptr, ""}, true, "", "", "", "", "", ""},
        {"the texts as the library keeps them",
         {latinKept.c_str(), japaneseKept.c_str(), "Album", "1999-05-01", "Rock;Pop;", ""}, true, "", "", "", "",
         "", ""},
        {"a title removed", {"", nullptr, nullptr, nullptr, nullptr, ""}, false, "", japanese, "Rock;Pop", "",
         "V1 Artist", "Rock"},
        {"a shorter title than the library keeps is a new one",
         {latinShorter.c_str(), nullptr, nullptr, nullptr, nullptr, ""}, false, latinShorter, japanese, "Rock;Pop",
         latin.substr(0, 30), "V1 Artist", "Rock"},
        {"an artist set", {nullptr, "New", nullptr, nullptr, nullptr, ""}, false, latin, "New", "Rock;Pop", "V1 Title", "New",
         "Rock"},
        {"genres set", {nullptr, nullptr, nullptr, nullptr, "Jazz;Blues;", ""}, false, latin, japanese, "Jazz;Blues",
         "V1 Title", "V1 Artist", "Jazz"},
    };
    // Each case restores the base bytes first, so cases do not build on one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = dir + "/song.mp3";
        WriteAll(song, original);
        ASSERT_EQ(Tag(c.tags, song, song), CAPDEV_OK);
        // When the caller names nothing new, the file must not be rewritten at all, not even with
        // the same tags.
        if (c.untouched) {
            EXPECT_EQ(ReadAll(song), original);
            continue;
        }
        TagLib::MPEG::File f(song.c_str());
        TagLib::ID3v2::Tag* t = f.ID3v2Tag();
        EXPECT_EQ(FrameText(t, "TIT2"), c.title);
        EXPECT_EQ(FrameText(t, "TPE1"), c.artist);
        EXPECT_EQ(FrameText(t, "TALB"), "Album");
        EXPECT_EQ(FrameText(t, "TDRC"), "1999-05-01");
        auto* genre = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(t->frameListMap()["TCON"].front());
        ASSERT_NE(genre, nullptr);
        // Genres are joined with ';' for comparison; the "Rock;Pop;" passed in an untouched case
        // shows a trailing separator adds no empty genre.
        EXPECT_EQ(genre->fieldList().toString(";").to8Bit(true), c.genres);
        ASSERT_TRUE(f.hasID3v1Tag());
        TagLib::ID3v1::Tag* v1 = f.ID3v1Tag();
        EXPECT_EQ(v1->title().to8Bit(true), c.v1Title);
        EXPECT_EQ(v1->artist().to8Bit(true), c.v1Artist);
        EXPECT_EQ(v1->genre().to8Bit(true), c.v1Genre);
        // Neither tag was filled from the other.
        EXPECT_EQ(v1->comment().to8Bit(true), "V1 Comment");
        EXPECT_TRUE(t->frameListMap()["COMM"].isEmpty());
    }
}

// Only the front cover follows the caller's cover; the song's other pictures stay.
TEST_F(CapdevTest, TheFrontCoverAloneFollowsTheCover)
{
    // The four pictures differ only in their fill byte, so each stored image can be traced to its
    // source.
    const Bytes front = FakeJpeg(1), back = FakeJpeg(2), artist = FakeJpeg(3), chosen = FakeJpeg(4);
    const std::string chosenPath = dir + "/chosen.jpg", samePath = dir + "/same.jpg";
    WriteAll(chosenPath, chosen);
    WriteAll(samePath, front);
    // Song with a hand-built ID3v2.3 tag holding a title and three pictures: front cover (type 3),
    // back cover (4) and artist (8), then 0.3 s of audio.
    const Bytes original = Id3Tag(Latin1Frame("TIT2", "Title", 3) + PictureFrame(front, 3, 3)
                                      + PictureFrame(back, 4, 3) + PictureFrame(artist, 8, 3), 3)
                           + EncodeMp3(0.3);
    struct Case {
        const char* name;
        const char* cover;
        std::vector<std::pair<int, Bytes>> pictures;   // after; none: byte for byte
    };
    // A new path replaces only the front cover in its place. A path holding the same bytes, or an
    // empty cover, leaves the file as it was, and a null cover removes the front cover alone.
    const Case cases[] = {
        {"another picture chosen", chosenPath.c_str(), {{3, chosen}, {4, back}, {8, artist}}},
        {"the front cover's own picture chosen", samePath.c_str(), {}},
        {"the pictures left alone", "", {}},
        {"the chosen cover removed", nullptr, {{4, back}, {8, artist}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = dir + "/song.mp3";
        WriteAll(song, original);
        MusicTagsInfo tags{nullptr, nullptr, nullptr, nullptr, nullptr, c.cover};
        ASSERT_EQ(Tag(tags, song, song), CAPDEV_OK);
        // An empty expected list means the file must stay byte for byte, not that every picture is
        // gone.
        if (c.pictures.empty()) {
            EXPECT_EQ(ReadAll(song), original);
            continue;
        }
        TagLib::MPEG::File f(song.c_str());
        ASSERT_TRUE(f.hasID3v2Tag());
        // Replacing a picture keeps the tag at version 2.3 and does not upgrade it to 2.4.
        EXPECT_EQ(f.ID3v2Tag()->header()->majorVersion(), 3u);
        EXPECT_EQ(FrameText(f.ID3v2Tag(), "TIT2"), "Title");
        std::vector<std::pair<int, Bytes>> pictures;
        for (const TagLib::ID3v2::Frame* frame : f.ID3v2Tag()->frameListMap()["APIC"]) {
            const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            const TagLib::ByteVector bytes = picture->picture();
            pictures.emplace_back(picture->type(), Bytes(bytes.begin(), bytes.end()));
        }
        EXPECT_EQ(pictures, c.pictures);
    }
}

// TagLib reads every tag as ID3v2.4 and leaves out what 2.4 no longer has:
// a frame whose bytes fit an ID3v2.3 frame is kept as that one, and one that
// cannot be kept is told, naming the frame and the song.
TEST_F(CapdevTest, FramesOfOlderTagsAreKeptOrTheSongIsLeftAsItWas)
{
    const std::string rvad("\x03\x10\x01\x00\x02\x00", 6);
    // Each case builds a tag of one version. kept lists frames whose content must match what
    // TagLib read before the write; lost lists frames that must stop the write altogether.
    struct Case {
        const char* name;
        Bytes tag;
        unsigned major;                      // of the written tag
        std::vector<std::string> kept;       // with their bytes as they were
        std::vector<std::string> lost;       // a frame TagLib would lose: nothing is written
    };
    const Case cases[] = {
        {"ID3v2.2", Id3Tag(Latin1Frame("TT2", "Old", 2) + Id3Frame("RVA", rvad, 2) + Latin1Frame("TSI", "1234", 2), 2),
         4, {"RVAD", "TSIZ"}, {}},
        // A 2.2 frame 2.4 has no name for: TagLib would drop it.
        {"ID3v2.2 with a frame of no later version",
         Id3Tag(Latin1Frame("TT2", "Old", 2) + Id3Frame("RVA", rvad, 2) + Id3Frame("XYZ", std::string("\0abc", 4), 2), 2),
         4, {}, {"XYZ"}},
        {"ID3v2.3", Id3Tag(Latin1Frame("TIT2", "Old", 3) + Id3Frame("RVAD", rvad, 3) + Latin1Frame("TSIZ", "1234", 3)
                               + Latin1Frame("TRDA", "May 1st", 3) + Id3Frame("EQUA", std::string("\x10\x80\x10\x00\x05", 5), 3), 3),
         3, {"RVAD", "TSIZ", "TRDA", "EQUA"}, {}},
        // ID3v2.3 has no TDRC, TSOP or TSOA: written as 2.3 they would be
        // folded into year and day or dropped.
        {"ID3v2.3 holding frames of 2.4's", Id3Tag(Latin1Frame("TIT2", "Old", 3) + Latin1Frame("TDRC", "2004-03-15", 3)
                                                       + Latin1Frame("TSOP", "Beatles, The", 3)
                                                       + Latin1Frame("TSOA", "White Album, The", 3)
                                                       + Id3Frame("RVAD", rvad, 3), 3),
         4, {"TDRC", "TSOP", "TSOA", "RVAD"}, {}},
        {"ID3v2.3 with its date in year and day", Id3Tag(Latin1Frame("TIT2", "Old", 3) + Latin1Frame("TYER", "2004", 3)
                                                             + Latin1Frame("TDAT", "1503", 3), 3),
         3, {"TDRC"}, {}},
        // TagLib rebuilds the date in an encoding of its own: the text is what counts.
        {"ID3v2.3 with its date in a UTF-16 year and a day",
         Id3Tag(Latin1Frame("TIT2", "Old", 3) + Id3Frame("TYER", std::string("\x01\xff\xfe" "2\0" "0\0" "0\0" "4\0", 11), 3)
                    + Latin1Frame("TDAT", "1503", 3), 3),
         3, {"TDRC"}, {}},
    };
    // The song name has a non-ASCII character, so the stderr check below also shows the path is
    // printed as UTF-8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = dir + "/Song \xE2\x98\x85.mp3";
        WriteAll(song, c.tag + EncodeMp3(0.3));
        const Bytes original = ReadAll(song);
        // Frames TagLib cannot parse are recorded by their raw data and the rest by their text, so
        // each kept frame can be compared in the form TagLib shows it.
        std::map<std::string, TagLib::ByteVector> before;
        std::map<std::string, TagLib::String> beforeText;
        {
            TagLib::MPEG::File f(song.c_str());
            for (const TagLib::ID3v2::Frame* frame : f.ID3v2Tag()->frameList()) {
                const std::string id(frame->frameID().data(), frame->frameID().size());
                if (const auto* unknown = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(frame))
                    before[id] = unknown->data();
                else
                    beforeText[id] = frame->toString();
            }
        }
        // A frame that would be lost makes the call fail with CAPDEV_ERR_UNPROVEN. The song must
        // stay byte for byte, and stderr must name the frame and the song.
        if (!c.lost.empty()) {
            MusicTagsInfo tags{"New", nullptr, nullptr, nullptr, nullptr, ""};
            const std::string told = StderrOf([&] { EXPECT_EQ(Tag(tags, song, song), CAPDEV_ERR_UNPROVEN); });
            EXPECT_EQ(ReadAll(song), original);
            for (const std::string& id : c.lost)
                EXPECT_NE(told.find("frame " + id + " "), std::string::npos) << told;
            EXPECT_NE(told.find(song), std::string::npos) << told;
            continue;
        }
        MusicTagsInfo tags{"New", nullptr, nullptr, nullptr, nullptr, ""};
        const std::string told = StderrOf([&] { EXPECT_EQ(Tag(tags, song, song), CAPDEV_OK); });

        TagLib::MPEG::File f(song.c_str());
        ASSERT_TRUE(f.hasID3v2Tag());
        // The written version depends on the case: 2.2 tags and 2.3 tags holding 2.4-only frames
        // come out as 2.4, while plain 2.3 tags stay 2.3.
        EXPECT_EQ(f.ID3v2Tag()->header()->majorVersion(), c.major);
        EXPECT_EQ(FrameText(f.ID3v2Tag(), "TIT2"), "New");
        for (const std::string& id : c.kept) {
            const TagLib::ID3v2::FrameList& frames = f.ID3v2Tag()->frameListMap()[id.c_str()];
            ASSERT_EQ(frames.size(), 1u) << id;
            const auto* unknown = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(frames.front());
            // A 2.2 frame is kept under its 2.3 name.
            const std::string was = before.count(id) || beforeText.count(id) ? id
                : id == "RVAD"                                            ? "RVA"
                : id == "TSIZ"                                            ? "TSI"
                                                                          : id;
            // An unknown frame must keep its raw data, looked up under its 2.2 name when the tag
            // came from 2.2. A parsed frame must keep its text, and a 2.2 TSI that was only parsed
            // after renaming must read "1234".
            if (unknown)
                EXPECT_EQ(unknown->data(), before[was]) << id;
            else if (beforeText.count(id))
                EXPECT_EQ(frames.front()->toString(), beforeText[id]) << id;
            else
                EXPECT_EQ(frames.front()->toString(), "1234") << id;
        }
        // A successful write prints nothing.
        EXPECT_EQ(told, "");
    }
}

// A song with an ID3v1 tag alone gets an ID3v2 tag that starts from it: the
// fields the user did not touch read as before in either tag.
TEST_F(CapdevTest, AnId3v1TagAloneStartsTheNewId3v2Tag)
{
    // The base song has only an ID3v1 tag with every field set, including year 1998 and track 7.
    const std::string base = dir + "/base.mp3";
    WriteAll(base, EncodeMp3(0.3));
    {
        TagLib::MPEG::File f(base.c_str());
        TagLib::ID3v1::Tag* v1 = f.ID3v1Tag(true);
        v1->setTitle("V1 Title");
        v1->setArtist("V1 Artist");
        v1->setAlbum("V1 Album");
        v1->setYear(1998);
        v1->setComment("V1 Comment");
        v1->setTrack(7);
        v1->setGenre("Jazz");
        ASSERT_TRUE(f.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone));
    }
    const Bytes original = ReadAll(base);
    // title and year are what both tags must show afterwards; v1Year is the ID3v1 year as a
    // number, since that tag stores only the year.
    struct Case {
        const char* name;
        MusicTagsInfo tags;
        std::string title, year;   // after, in both tags (the ID3v1 year as its number)
        unsigned v1Year;
    };
    // A whole date of 2004-03-15 reaches the ID3v2 TDRC as written, while ID3v1 keeps just 2004.
    const Case cases[] = {
        {"a title", {"New Title", nullptr, nullptr, nullptr, nullptr, ""}, "New Title", "1998", 1998},
        {"a whole date", {nullptr, nullptr, nullptr, "2004-03-15", nullptr, ""}, "V1 Title", "2004-03-15", 2004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = dir + "/song.mp3";
        WriteAll(song, original);
        std::string told;
        // No warning is expected when an ID3v2 tag is built from an ID3v1 tag.
        told = StderrOf([&] { EXPECT_EQ(Tag(c.tags, song, song), CAPDEV_OK); });
        EXPECT_EQ(told, "");
        TagLib::MPEG::File f(song.c_str());
        ASSERT_TRUE(f.hasID3v2Tag());
        TagLib::ID3v2::Tag* v2 = f.ID3v2Tag();
        EXPECT_EQ(v2->title().to8Bit(true), c.title);
        EXPECT_EQ(v2->artist().to8Bit(true), "V1 Artist");
        EXPECT_EQ(v2->album().to8Bit(true), "V1 Album");
        EXPECT_EQ(FrameText(v2, "TDRC"), c.year);
        EXPECT_EQ(v2->comment().to8Bit(true), "V1 Comment");
        EXPECT_EQ(v2->track(), 7u);
        EXPECT_EQ(v2->genre().to8Bit(true), "Jazz");
        ASSERT_TRUE(f.hasID3v1Tag());
        TagLib::ID3v1::Tag* v1 = f.ID3v1Tag();
        EXPECT_EQ(v1->title().to8Bit(true), c.title);
        EXPECT_EQ(v1->artist().to8Bit(true), "V1 Artist");
        EXPECT_EQ(v1->album().to8Bit(true), "V1 Album");
        EXPECT_EQ(v1->year(), c.v1Year);
        EXPECT_EQ(v1->comment().to8Bit(true), "V1 Comment");
        EXPECT_EQ(v1->track(), 7u);
        EXPECT_EQ(v1->genre().to8Bit(true), "Jazz");
    }
}

TEST_F(CapdevTest, WavGetsInfoListAndCover)
{
    // The extension is uppercase, and the call must still succeed, so the format check does not
    // depend on the extension's case.
    const std::string song = dir + "/song.WAV";
    const Bytes wav = MakeWav(0.5);
    WriteAll(song, wav);
    const std::string cover = dir + "/c.jpg";
    WriteAll(cover, FakeJpeg(0x33));
    MusicTagsInfo tags{"Name", "Who", "Disc", "2010", "Blues;Soul", cover.c_str()};
    // The texts must show up in the RIFF INFO chunk, and the cover in an ID3v2 tag inside the same
    // WAV.
    ASSERT_EQ(Tag(tags, song, song), CAPDEV_OK);

    TagLib::RIFF::WAV::File f(song.c_str());
    ASSERT_TRUE(f.isValid());
    ASSERT_TRUE(f.hasInfoTag());
    TagLib::RIFF::Info::Tag* info = f.InfoTag();
    EXPECT_EQ(info->fieldText("INAM"), "Name");
    EXPECT_EQ(info->fieldText("IART"), "Who");
    EXPECT_EQ(info->fieldText("IPRD"), "Disc");
    EXPECT_EQ(info->fieldText("ICRD"), "2010");
    // The genre text is written to IGNR as given, separators and all, unlike the MP3 case, where
    // it is split into fields.
    EXPECT_EQ(info->fieldText("IGNR"), "Blues;Soul");
    ASSERT_TRUE(f.hasID3v2Tag());
    EXPECT_EQ(f.ID3v2Tag()->frameListMap()["APIC"].size(), 1u);
    // A sample rate of 44100 after tagging shows the fmt chunk survived the rewrite.
    EXPECT_EQ(f.audioProperties()->sampleRate(), 44100);
}

// Writing to a different destination must leave the source byte for byte, and a null cover must
// add no picture.
TEST_F(CapdevTest, CopyToOtherDestinationLeavesSource)
{
    const std::string src = dir + "/a.mp3", dst = dir + "/b.mp3";
    const Bytes audio = EncodeMp3(0.5);
    WriteAll(src, audio);
    MusicTagsInfo tags{"T", "A", "B", "2000", "G", nullptr};
    ASSERT_EQ(Tag(tags, src, dst), CAPDEV_OK);
    EXPECT_EQ(ReadAll(src), audio);
    TagLib::MPEG::File f(dst.c_str());
    EXPECT_EQ(FrameText(f.ID3v2Tag(), "TIT2"), "T");
    EXPECT_TRUE(f.ID3v2Tag()->frameListMap()["APIC"].isEmpty());
}

// The cover is named by a path the caller checked; what lies there when the
// tag is written may be something else. A pipe must not hold the writer and a
// file past the largest cover must not be read into the tag; the texts still go in.
TEST_F(CapdevTest, CoverReplacedAfterItsCheckStaysOut)
{
    // A FIFO with no writer: a plain blocking open or read of it would never return, so the test
    // finishes only if the writer does not wait on it.
    const std::string pipe = dir + "/pipe.jpg";
    // mkfifo returns 0 on success.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = dir + "/huge.jpg";
    {
        WriteAll(huge, FakeJpeg(0x44));
        // Sparse: 80 MB claimed, a few KB on the disk.
        ASSERT_EQ(truncate(huge.c_str(), 80L * 1024 * 1024), 0);
    }
    // Each cover fails at a different stage: the FIFO is not a regular file, the huge file is too
    // large to read, and the missing one cannot be opened. Each must still give CAPDEV_OK with the
    // texts written and no APIC frame.
    for (const std::string& cover : {pipe, huge, dir + "/missing.jpg"}) {
        SCOPED_TRACE(cover);
        const std::string song = dir + "/song.mp3";
        WriteAll(song, EncodeMp3(0.3));
        MusicTagsInfo tags{"Kept", "A", "B", "2000", "G", cover.c_str()};
        ASSERT_EQ(Tag(tags, song, song), CAPDEV_OK);
        TagLib::MPEG::File f(song.c_str());
        ASSERT_TRUE(f.hasID3v2Tag());
        EXPECT_EQ(FrameText(f.ID3v2Tag(), "TIT2"), "Kept");
        EXPECT_TRUE(f.ID3v2Tag()->frameListMap()["APIC"].isEmpty());
    }
}

// Every failure leaves the original byte for byte and no file behind.
TEST_F(CapdevTest, FailuresLeaveOriginalUntouched)
{
    struct Case {
        const char* name;
        Bytes content;
        int expected;
    };
    // Deterministic filler built from a multiply-and-shift pattern, so every run sees the same
    // 20000 bytes.
    Bytes noise(20000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    for (auto& b : noise)
        if (b == 0xFF)
            b = 0x7F;  // no MPEG frame sync anywhere
    // MP3 bytes named .ogg or without an extension fail as CAPDEV_ERR_FORMAT, so the format is
    // chosen by the file name. Content that cannot be parsed, including an empty file, fails as
    // CAPDEV_ERR_BROKEN.
    const std::vector<Case> cases = {
        {"song.ogg", EncodeMp3(0.3), CAPDEV_ERR_FORMAT},
        {"noext", EncodeMp3(0.3), CAPDEV_ERR_FORMAT},
        {"broken.mp3", noise, CAPDEV_ERR_BROKEN},
        {"empty.mp3", {}, CAPDEV_ERR_BROKEN},
        {"broken.wav", noise, CAPDEV_ERR_BROKEN},
    };
    MusicTagsInfo tags{"T", "A", "B", "2000", "G", nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        WriteAll(path, c.content);
        const std::set<std::string> before = Listing(dir);
        // The listing taken before the call must match the one after it, so a failed write also
        // cleans up any temporary copy.
        EXPECT_EQ(Tag(tags, path, path), c.expected);
        EXPECT_EQ(ReadAll(path), c.content);
        EXPECT_EQ(Listing(dir), before);
    }
    // A source that does not exist gives CAPDEV_ERR_SOURCE, and the destination of the same name
    // must not be created.
    EXPECT_EQ(Tag(tags, dir + "/missing.mp3", dir + "/missing.mp3"), CAPDEV_ERR_SOURCE);
    EXPECT_EQ(Listing(dir).count("missing.mp3"), 0u);
}

TEST_F(CapdevTest, BadArgumentsAreRefused)
{
    MusicTagsInfo tags{"T", "A", "B", "2000", "G", nullptr};
    std::vector<char16_t> ok = Path16(dir + "/x.mp3");
    // Fills all CAPDEV_PATH_UNITS units with 'a', so the buffer holds no terminator.
    std::vector<char16_t> unterminated(CAPDEV_PATH_UNITS, u'a');
    std::vector<char16_t> lone = Path16("/tmp/x.mp3");
    // Index 3 replaces the 'p' of "/tmp" with a lone high surrogate, which cannot be turned into a
    // valid path.
    lone[3] = 0xD800;  // unpaired surrogate
    // A null tags pointer, a null path, a path with no terminator and a lone surrogate each give
    // CAPDEV_ERR_ARGUMENT.
    EXPECT_EQ(SetMusicTagsInfo(nullptr, ok.data(), ok.data()), CAPDEV_ERR_ARGUMENT);
    EXPECT_EQ(SetMusicTagsInfo(&tags, nullptr, ok.data()), CAPDEV_ERR_ARGUMENT);
    EXPECT_EQ(SetMusicTagsInfo(&tags, unterminated.data(), ok.data()), CAPDEV_ERR_ARGUMENT);
    EXPECT_EQ(SetMusicTagsInfo(&tags, lone.data(), ok.data()), CAPDEV_ERR_ARGUMENT);
}

TEST_F(CapdevTest, UnwritableFolderFailsWithoutHarm)
{
    // Root ignores directory write permission, so the read-only folder would not stop the write
    // and the check would mean nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind root";
    const std::string sub = dir + "/ro";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string song = sub + "/s.mp3";
    const Bytes audio = EncodeMp3(0.3);
    WriteAll(song, audio);
    // The folder's write bit is cleared only after the song is in place, so no new file can be
    // created in it while the song stays readable.
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    MusicTagsInfo tags{"T", "A", "B", "2000", "G", nullptr};
    // The write fails with CAPDEV_ERR_TEMPFILE once no file can be made in the song's folder.
    EXPECT_EQ(Tag(tags, song, song), CAPDEV_ERR_TEMPFILE);
    // Write permission is restored so TearDown's rm -rf can delete the folder.
    chmod(sub.c_str(), 0755);
    EXPECT_EQ(ReadAll(song), audio);
}

} // namespace
