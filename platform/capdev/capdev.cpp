#include "capdev.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unknownframe.h>
#include <taglib/wavfile.h>
#include <taglib/wavproperties.h>

#include "CheckedFileStream.h"
#include "FileBytes.h"
#include "FrameCanon.h"
#include "Id3Date.h"
#include "Id3v2TagReader.h"
#include "SongLayout.h"
#include "TagEditProof.h"

struct CapDevHandle {
    // The device keeps no state of its own yet; recording runs in the engine.
    bool recording = false;
};

HCAPDEV AudioDevCreate(void)
{
    return new (std::nothrow) CapDevHandle;
}

int AudioDevStopRecord(HCAPDEV handle)
{
    if (handle)
        handle->recording = false;
    return 0;
}

void AudioDevDestroy(HCAPDEV handle)
{
    delete handle;
}

namespace {

enum class Format { Unknown, Mp3, Wav };

// UTF-16 (bounded to CAPDEV_PATH_UNITS, must be terminated inside it) to UTF-8.
// Unpaired surrogates make the path invalid rather than silently naming
// another file.
bool Utf16PathToUtf8(const char16_t* in, std::string& out)
{
    out.clear();
    if (!in)
        return false;
    size_t i = 0;
    for (; i < CAPDEV_PATH_UNITS && in[i] != 0; ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= CAPDEV_PATH_UNITS)
                return false;
            char32_t lo = in[i + 1];
            if (lo < 0xDC00 || lo > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return i < CAPDEV_PATH_UNITS && !out.empty();
}

Format FormatOf(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Format::Unknown;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    if (ext == "mp3")
        return Format::Mp3;
    if (ext == "wav")
        return Format::Wav;
    return Format::Unknown;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

TagLib::String Text(const std::string& utf8)
{
    return TagLib::String(utf8, TagLib::String::UTF8);
}

std::string Utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

bool IsEmpty(const char* utf8)
{
    return !utf8 || !*utf8;
}

TagLib::StringList Genres(const std::string& all)
{
    TagLib::StringList list;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        std::string one = all.substr(start, end - start);
        size_t b = one.find_first_not_of(' ');
        size_t e = one.find_last_not_of(' ');
        if (b != std::string::npos)
            list.append(Text(one.substr(b, e - b + 1)));
        start = end + 1;
    }
    return list;
}

// Whether `given` is `whole` as the library keeps it: cut to 127 bytes
// before a UTF-8 continuation byte, so that no character is split.
bool IsRecordCut(const std::string& whole, const std::string& given)
{
    constexpr size_t kKept = CAPDEV_RECORD_TEXT_BYTES - 1;
    if (whole.size() <= kKept || whole.compare(0, given.size(), given) != 0)
        return false;
    size_t n = kKept;
    while (n > 0 && (static_cast<unsigned char>(whole[n]) & 0xC0) == 0x80)
        --n;
    return n == given.size();
}

bool Holds(const std::string& fileText, const std::string& given)
{
    return fileText == given || IsRecordCut(fileText, given);
}

// What becomes of one text of the song.
enum class Change { Keep, Remove, Set };

struct TextField {
    const char* frameId;    // the ID3v2 frame that holds it
    const char* given;      // the caller's text: null, empty or a text
    Change change = Change::Keep;
};

// Not copied: Texts points into the object itself.
struct Edit {
    Edit() = default;
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    TextField title{"TIT2", nullptr};
    TextField artist{"TPE1", nullptr};
    TextField album{"TALB", nullptr};
    TextField year{"TDRC", nullptr};
    TextField genre{"TCON", nullptr};
    // The front cover: kept, removed, or replaced by `picture`.
    Change cover = Change::Keep;
    TagLib::ByteVector picture;
    TagLib::String mime;

    TextField* Texts[5] = {&title, &artist, &album, &year, &genre};
    bool TextsChange() const
    {
        for (const TextField* field : Texts)
            if (field->change != Change::Keep)
                return true;
        return false;
    }
};

// As large as a 4,096-pixel square picture stored plainly, with room for its
// headers: the largest cover file the program takes.
constexpr off_t kMaxCoverBytes = off_t(4096) * 4096 * 4 + 1024 * 1024;

// The cover's bytes and MIME type; false when the file cannot be read, is not
// a regular file within kMaxCoverBytes, or is neither JPEG nor PNG.
bool ReadCover(const char* path, TagLib::ByteVector& data, TagLib::String& mime)
{
    if (IsEmpty(path))
        return false;
    // The caller checked the picture, but the file may have been replaced since
    // (by a pipe, or by something far larger): only a regular file no larger
    // than the largest cover the program takes is read, and never blocking.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCoverBytes) {
        ::close(fd);
        return false;
    }
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    std::vector<char> bytes;
    char buf[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes.size() + n > static_cast<size_t>(kMaxCoverBytes)) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError || tooLarge || bytes.size() < 8)
        return false;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(bytes.data());
    if (u[0] == 0xFF && u[1] == 0xD8 && u[2] == 0xFF)
        mime = "image/jpeg";
    else if (u[0] == 0x89 && u[1] == 'P' && u[2] == 'N' && u[3] == 'G')
        mime = "image/png";
    else
        return false;
    data = TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return true;
}

void Note(const std::string& song, const std::string& what)
{
    std::fprintf(stderr, "capdev: %s: %s\n", song.c_str(), what.c_str());
}

const TagLib::ID3v2::FrameList& FramesOf(TagLib::ID3v2::Tag* tag, const char* id)
{
    return tag->frameListMap()[id];
}

// The text of a frame as the library reads it (several values joined by
// spaces); empty without the frame.
std::string FrameText(TagLib::ID3v2::Tag* tag, const char* id)
{
    const TagLib::ID3v2::FrameList& frames = FramesOf(tag, id);
    return frames.isEmpty() ? std::string() : Utf8(frames.front()->toString());
}

// The genres of the tag, ID3v1 genre numbers read as their names.
TagLib::StringList FileGenres(TagLib::ID3v2::Tag* tag)
{
    TagLib::StringList genres;
    const TagLib::ID3v2::FrameList& frames = FramesOf(tag, "TCON");
    const auto* frame =
        frames.isEmpty() ? nullptr : dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
    if (!frame)
        return genres;
    for (const TagLib::String& field : frame->fieldList()) {
        bool number = false;
        const int index = field.toInt(&number);
        genres.append(number && index >= 0 && index <= 255 ? TagLib::ID3v1::genre(index) : field);
    }
    return genres;
}

bool IsFrontCover(const TagLib::ID3v2::Frame* frame)
{
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    return picture && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover;
}

// Decides each text and the cover against what the file holds. A text the
// file holds already (as the library keeps it) is kept; so is the text of a
// frame that is to go but is not there.
void Plan(Edit& edit, const MusicTagsInfo& tags, TagLib::ID3v2::Tag* tag, const TagLib::Tag* v1,
          const std::string& song)
{
    const std::string v1Texts[5] = {
        v1 ? Utf8(v1->title()) : std::string(), v1 ? Utf8(v1->artist()) : std::string(),
        v1 ? Utf8(v1->album()) : std::string(), v1 && v1->year() ? std::to_string(v1->year()) : std::string(),
        v1 ? Utf8(v1->genre()) : std::string()};
    const char* given[5] = {tags.title, tags.artist, tags.album, tags.year, tags.genre};
    for (int i = 0; i < 5; ++i) {
        TextField& field = *edit.Texts[i];
        field.given = given[i];
        if (!field.given)
            continue;
        const bool isGenre = &field == &edit.genre;
        const std::string fileText = FrameText(tag, field.frameId);
        if (!*field.given) {
            if (!FramesOf(tag, field.frameId).isEmpty() || !v1Texts[i].empty())
                field.change = Change::Remove;
            continue;
        }
        bool held = Holds(fileText, field.given);
        if (isGenre && !FramesOf(tag, "TCON").isEmpty()) {
            // The library keeps genres as "Rock;Pop;".
            const TagLib::StringList genres = FileGenres(tag);
            held = genres == Genres(field.given) || Holds(Utf8(genres.toString(";")) + ";", field.given);
        }
        field.change = held ? Change::Keep : Change::Set;
    }

    if (!tags.cover) {
        for (const TagLib::ID3v2::Frame* frame : FramesOf(tag, "APIC"))
            if (IsFrontCover(frame))
                edit.cover = Change::Remove;
    } else if (*tags.cover) {
        if (!ReadCover(tags.cover, edit.picture, edit.mime)) {
            Note(song, std::string("the cover ") + tags.cover
                           + " is not a JPEG or PNG picture a tag takes; the pictures stay as they are");
            return;
        }
        edit.cover = Change::Set;
        // The same picture as the front cover already: nothing to replace.
        for (const TagLib::ID3v2::Frame* frame : FramesOf(tag, "APIC")) {
            const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            if (IsFrontCover(frame) && picture->picture() == edit.picture && picture->mimeType() == edit.mime) {
                bool alone = true;
                for (const TagLib::ID3v2::Frame* other : FramesOf(tag, "APIC"))
                    alone = alone && (other == frame || !IsFrontCover(other));
                if (alone)
                    edit.cover = Change::Keep;
            }
        }
    }
}

// The song's own ID3v2 tag as its bytes give it, read without the tag
// library: what the tag library's view of it is checked against.
struct OwnTag {
    std::string why;           // when its tags cannot be read by their layout
    bool holds24 = false;      // a 2.3 tag holding frames only 2.4 has
    // The date's parts, as 2.2 and 2.3 keep them, and the TDRC texts.
    std::string year, dayMonth, time;
    std::vector<std::string> recorded;
    bool dateApart = false;    // the date is not one TDRC alone
    // An ID3v1 tag whose comment runs into the place of version 1.1's
    // track number (29 or 30 characters): TagLib writes 1.1 and cuts it.
    bool id3v1LongComment = false;
};

// The frames only ID3v2.4 has. TagLib writing a 2.3 tag drops them or
// folds them into 2.3's (a date into year, day and time; the people lists
// into one; the original date into a year).
bool OnlyIn24(const std::string& id)
{
    static const char* const kIds[] = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN", "TDEN", "TDOR", "TDRC", "TDRL",
                                       "TDTG", "TIPL", "TMCL", "TMOO", "TPRO", "TSOA", "TSOP", "TSOT", "TSST"};
    for (const char* known : kIds)
        if (id == known)
            return true;
    return false;
}

// The first ID3v2 tag of the song (the one TagLib reads and writes).
OwnTag ReadOwnTag(int fd, Format format)
{
    OwnTag own;
    const tagproof::FileBytes file(fd);
    tagproof::Id3v2Place place;
    bool found = false;
    if (format == Format::Wav) {
        found = tagproof::SongLayout::WavId3v2(file, &place);
    } else {
        tagproof::SongLayout layout;
        if (!tagproof::SongLayout::Read(file, &layout, &own.why))
            return own;
        found = !layout.tags.empty();
        if (found)
            place = layout.tags.front();
        char comment[2];
        own.id3v1LongComment = layout.hasId3v1 && file.Read(layout.id3v1At + 125, 2, comment) && comment[0] != 0;
    }
    if (!found)
        return own;
    int tdrc = 0;
    tagproof::Id3v2TagReader::Walk(file, place, [&](tagproof::Id3v2Frame& frame) {
        if (place.major == 3 && OnlyIn24(frame.id))
            own.holds24 = true;
        const std::vector<std::string> texts = tagproof::FrameCanon::Texts(frame);
        const std::string text = texts.empty() ? std::string() : texts.front();
        if (frame.id == "TYER" || frame.id == "TYE") {
            own.year = text;
            own.dateApart = true;
        } else if (frame.id == "TDAT" || frame.id == "TDA") {
            own.dayMonth = text;
            own.dateApart = true;
        } else if (frame.id == "TIME" || frame.id == "TIM") {
            own.time = text;
            own.dateApart = true;
        } else if (frame.id == "TDRC") {
            own.dateApart = own.dateApart || ++tdrc > 1;
            if (!text.empty())
                own.recorded.push_back(text);
        }
        return true;
    }, &own.why);
    return own;
}

// TagLib reads every tag as ID3v2.4 and leaves out on saving what 2.4 no
// longer has: the frames of 2.2 it cannot name in four letters, and those of
// 2.2 and 2.3 that 2.4 dropped. The ones whose bytes have a place of their own
// are kept under their ID3v2.3 name; "" for the others. The date's day and
// time have no place in a tag written as 2.4: they go into its TDRC.
std::string KeptName(const TagLib::ByteVector& id, unsigned major, TagLib::ID3v2::Version out, const Edit& edit,
                     TagLib::ID3v2::Tag* tag)
{
    const std::string name(id.data(), id.size());
    // (2.2's TDA and TIM need no name: a 2.2 tag is written as 2.4, which
    // holds them in its TDRC.)
    static const char* const kV22[][2] = {{"RVA", "RVAD"}, {"EQU", "EQUA"}, {"TSI", "TSIZ"}};
    std::string kept;
    for (const auto& pair : kV22)
        if (name == pair[0])
            kept = pair[1];
    // A 2.3 tag written as 2.4 (it held frames of 2.4's) keeps its own
    // frames under their names too.
    if (kept.empty() && major == 3) {
        for (const char* v23 : {"EQUA", "RVAD", "TRDA", "TSIZ", "TDAT", "TIME"})
            if (name == v23)
                kept = v23;
    }
    // The date's day and time belong to the year: a new year replaces them,
    // and in a 2.3 tag TagLib writes them again from the date it read them into.
    if (kept == "TDAT" || kept == "TIME") {
        if (edit.year.change != Change::Keep || out == TagLib::ID3v2::v4)
            return std::string();
        // Here the tag is written as 2.3, so it was a 2.3 tag (VersionFor).
        const size_t date = FrameText(tag, "TDRC").size();
        if (date >= (kept == "TDAT" ? 10u : 16u))
            return std::string();
    }
    return kept;
}

// The frames TagLib leaves out on saving are UnknownFrames: the ones of the
// 2.2 and 2.3 names above, and any of a three-letter name.
bool LeftOutOnSave(const TagLib::ID3v2::Frame* frame, unsigned major)
{
    if (!dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(frame))
        return false;
    const TagLib::ByteVector id = frame->frameID();
    if (id.size() != 4)
        return true;
    if (major != 3)
        return false;
    for (const char* v23 : {"EQUA", "RVAD", "TIME", "TRDA", "TSIZ", "TDAT"})
        if (id == v23)
            return true;
    return false;
}

TagLib::ByteVector SyncSafe(unsigned int size)
{
    TagLib::ByteVector bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((size >> (7 * (3 - i))) & 0x7f);
    return bytes;
}

void SetText(TagLib::ID3v2::Tag* tag, const char* id, const TagLib::StringList& values)
{
    tag->removeFrames(id);
    if (values.isEmpty())
        return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(values);
    tag->addFrame(frame);
}

// The parts of a date that a new year replaces, in any version's names
// (a 2.4 tag written by an older writer may hold 2.3's).
const char* const kDateParts[] = {"TYER", "TDAT", "TIME", "TDA", "TIM"};

void ApplyId3v2(TagLib::ID3v2::Tag* tag, const Edit& edit, unsigned major, TagLib::ID3v2::Version out,
                const OwnTag& own)
{
    // What TagLib would leave out goes in again under a name it writes. The
    // frames are gathered first: a copy of TagLib's own list would delete
    // them all when it goes (it carries the list's ownership).
    const std::vector<TagLib::ID3v2::Frame*> all(tag->frameList().begin(), tag->frameList().end());
    for (const TagLib::ID3v2::Frame* frame : all) {
        if (!LeftOutOnSave(frame, major))
            continue;
        const std::string kept = KeptName(frame->frameID(), major, out, edit, tag);
        const TagLib::ByteVector data = static_cast<const TagLib::ID3v2::UnknownFrame*>(frame)->data();
        if (kept.empty() || data.size() >= (1u << 28))
            continue;
        // Read as an ID3v2.4 frame of no flags; TagLib writes it in the tag's version.
        tag->addFrame(
            new TagLib::ID3v2::UnknownFrame(TagLib::ByteVector(kept.data(), 4) + SyncSafe(data.size())
                                            + TagLib::ByteVector(2, '\0') + data));
    }

    // Written as 2.4, the date is one TDRC, as full as the song's parts make
    // it (TagLib takes a 2.3 year alone, or next to a TDRC, as a second one).
    if (out == TagLib::ID3v2::v4 && edit.year.change == Change::Keep && own.dateApart) {
        const std::string date = tagproof::Id3Date::Merged(own.year, own.dayMonth, own.time, own.recorded);
        tag->removeFrames("TDRC");
        for (const char* part : kDateParts)
            tag->removeFrames(part);
        if (!date.empty()) {
            auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TDRC", TagLib::String::Latin1);
            frame->setText(Text(date));
            tag->addFrame(frame);
        }
    }

    for (const TextField* field : edit.Texts) {
        if (field->change == Change::Keep)
            continue;
        TagLib::StringList values;
        if (field->change == Change::Set) {
            if (field == &edit.genre)
                values = Genres(field->given);
            else
                values.append(Text(field->given));
        }
        SetText(tag, field->frameId, values);
        // In a 2.3 tag the date's day and time are frames of their own.
        if (field == &edit.year)
            for (const char* part : kDateParts)
                tag->removeFrames(part);
    }

    if (edit.cover == Change::Keep)
        return;
    // Only the front cover changes; the other pictures follow the new one, so
    // that a player showing the first picture shows the song's cover.
    const std::vector<TagLib::ID3v2::Frame*> pictures(FramesOf(tag, "APIC").begin(), FramesOf(tag, "APIC").end());
    std::vector<TagLib::ID3v2::Frame*> others;
    for (TagLib::ID3v2::Frame* frame : pictures) {
        if (IsFrontCover(frame)) {
            tag->removeFrame(frame, true);
        } else {
            tag->removeFrame(frame, false);
            others.push_back(frame);
        }
    }
    if (edit.cover == Change::Set) {
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setTextEncoding(TagLib::String::UTF8);
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setMimeType(edit.mime);
        picture->setPicture(edit.picture);
        tag->addFrame(picture);
    }
    for (TagLib::ID3v2::Frame* frame : others)
        tag->addFrame(frame);
}

unsigned YearNumber(const std::string& utf8)
{
    unsigned year = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (i >= utf8.size() || utf8[i] < '0' || utf8[i] > '9')
            return 0;
        year = year * 10 + static_cast<unsigned>(utf8[i] - '0');
    }
    return year;
}

// An ID3v1 tag gets the texts that change, nothing else.
void ApplyId3v1(TagLib::ID3v1::Tag* v1, const Edit& edit)
{
    auto text = [](const TextField& field) {
        return field.change == Change::Set ? std::string(field.given) : std::string();
    };
    if (edit.title.change != Change::Keep)
        v1->setTitle(Text(text(edit.title)));
    if (edit.artist.change != Change::Keep)
        v1->setArtist(Text(text(edit.artist)));
    if (edit.album.change != Change::Keep)
        v1->setAlbum(Text(text(edit.album)));
    if (edit.year.change != Change::Keep)
        v1->setYear(YearNumber(text(edit.year)));
    if (edit.genre.change != Change::Keep) {
        const TagLib::StringList genres = Genres(text(edit.genre));
        v1->setGenre(genres.isEmpty() ? TagLib::String() : genres.front());
    }
}

// Every field of the ID3v1 tag into the (new, empty) ID3v2 tag.
void StartFrom(TagLib::ID3v2::Tag* tag, const TagLib::ID3v1::Tag& v1)
{
    tag->setTitle(v1.title());
    tag->setArtist(v1.artist());
    tag->setAlbum(v1.album());
    tag->setYear(v1.year());
    tag->setComment(v1.comment());
    tag->setTrack(v1.track());
    tag->setGenre(v1.genre());
}

// Whether a 2.3 tag holds these genres as they are given. TagLib writes a
// 2.3 genre as one text: each genre ID3v1 numbers as its "(n)", in order, and
// of the others only the first, after them all ("Indie Pop;Rock" becomes
// "(17)Indie Pop", "Indie Pop;Dream Folk" loses the second).
bool HeldBy23(const TagLib::StringList& genres)
{
    std::string combined, refinement;
    for (const TagLib::String& genre : genres) {
        bool number = false;
        const int index = genre.toInt(&number);
        if ((number && index >= 0 && index <= 255) || genre == "RX" || genre == "CR") {
            combined += "(" + Utf8(genre) + ")";
        } else if (genres.size() > 1 && TagLib::ID3v1::genreIndex(genre) != 255) {
            combined += "(" + std::to_string(TagLib::ID3v1::genreIndex(genre)) + ")";
        } else if (refinement.empty()) {
            refinement = Utf8(genre);
        }
    }
    std::vector<std::string> given;
    for (const TagLib::String& genre : genres)
        given.push_back(Utf8(genre));
    return tagproof::FrameCanon::GenreEntries({combined + refinement}) == tagproof::FrameCanon::GenreEntries(given);
}

// The ID3v2 version the song's tag is written in: the one it has where TagLib
// writes it, 2.4 for 2.2 and for a song without one, and for a 2.3 tag that
// holds frames only 2.4 has, or is given genres it cannot hold as given (2.3
// would lose them).
TagLib::ID3v2::Version VersionFor(bool hadTag, unsigned major, const OwnTag& own, const Edit& edit)
{
    const bool genresFit = edit.genre.change != Change::Set || HeldBy23(Genres(edit.genre.given));
    return hadTag && major == 3 && !own.holds24 && genresFit ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

// What the judge of the written copy is to find changed.
tagproof::TagEdit ProofOf(const Edit& edit, TagLib::ID3v2::Version out)
{
    tagproof::TagEdit proof;
    for (int i = 0; i < 5; ++i) {
        const TextField& field = *edit.Texts[i];
        proof.texts[i] = field.change == Change::Keep     ? tagproof::TagEdit::Change::Keep
                         : field.change == Change::Remove ? tagproof::TagEdit::Change::Remove
                                                          : tagproof::TagEdit::Change::Set;
        if (field.change == Change::Set)
            proof.values[i] = field.given;
    }
    if (edit.genre.change == Change::Set)
        for (const TagLib::String& genre : Genres(edit.genre.given))
            proof.genres.push_back(Utf8(genre));
    proof.cover = edit.cover == Change::Keep     ? tagproof::TagEdit::Change::Keep
                  : edit.cover == Change::Remove ? tagproof::TagEdit::Change::Remove
                                                 : tagproof::TagEdit::Change::Set;
    if (edit.cover == Change::Set)
        proof.coverDigest = tagproof::TagEdit::PictureDigest(Utf8(edit.mime), edit.picture.data(), edit.picture.size());
    proof.writtenMajor = out == TagLib::ID3v2::v3 ? 3 : 4;
    return proof;
}

int WriteFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? CAPDEV_ERR_NOSPACE : CAPDEV_ERR_WRITE;
}

// The tags into the copy at `path` (the song's own tag read as `own`); the
// edit the copy is to be judged by into *proof (nothing changes: none).
int TagMp3(const std::string& path, const std::string& song, const MusicTagsInfo& tags, const OwnTag& own,
           tagproof::TagEdit* proof)
{
    CheckedFileStream stream(path);
    if (!stream.isOpen())
        return CAPDEV_ERR_TEMPFILE;
    {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Fast);
        if (!file.isValid() || !file.audioProperties() || file.audioProperties()->sampleRate() <= 0)
            return CAPDEV_ERR_BROKEN;
        const bool hadTag = file.hasID3v2Tag();
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        const unsigned major = hadTag ? tag->header()->majorVersion() : 4;
        TagLib::ID3v1::Tag* v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr;
        // A song with an ID3v1 tag alone: its new ID3v2 tag starts from it,
        // so that the texts the user did not touch are not lost to whoever
        // reads ID3v2 first.
        if (!hadTag && v1)
            StartFrom(tag, *v1);
        Edit edit;
        Plan(edit, tags, tag, v1, song);
        if (!edit.TextsChange() && edit.cover == Change::Keep)
            return CAPDEV_OK;   // the copy stays byte for byte
        const TagLib::ID3v2::Version out = VersionFor(hadTag, major, own, edit);
        ApplyId3v2(tag, edit, major, out, own);
        int which = TagLib::MPEG::File::ID3v2;
        // Written by TagLib, an ID3v1 tag with a long comment loses its end:
        // it keeps its old texts instead, which only readers of ID3v1 alone
        // show, and the edit lands in the ID3v2 tag.
        if (v1 && edit.TextsChange() && own.id3v1LongComment)
            Note(song, "its ID3v1 tag keeps its texts: its comment is longer than the tag library writes");
        else if (v1 && edit.TextsChange()) {
            ApplyId3v1(v1, edit);
            which |= TagLib::MPEG::File::ID3v1;
        }
        *proof = ProofOf(edit, out);
        // Neither tag is filled from the other, and an APE tag is not touched.
        if (!file.save(which, TagLib::File::StripNone, out, TagLib::File::DoNotDuplicate))
            return stream.WriteError() ? WriteFailure(stream.WriteError()) : CAPDEV_ERR_WRITE;
    }
    return stream.WriteError() ? WriteFailure(stream.WriteError()) : CAPDEV_OK;
}

int TagWav(const std::string& path, const std::string& song, const MusicTagsInfo& tags, const OwnTag& own,
           tagproof::TagEdit* proof)
{
    CheckedFileStream stream(path);
    if (!stream.isOpen())
        return CAPDEV_ERR_TEMPFILE;
    {
        TagLib::RIFF::WAV::File file(&stream, true, TagLib::AudioProperties::Fast);
        if (!file.isValid() || !file.audioProperties() || file.audioProperties()->sampleRate() <= 0)
            return CAPDEV_ERR_BROKEN;
        const bool hadTag = file.hasID3v2Tag();
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
        const unsigned major = hadTag ? tag->header()->majorVersion() : 4;
        Edit edit;
        Plan(edit, tags, tag, nullptr, song);
        const TagLib::ID3v2::Version out = VersionFor(hadTag, major, own, edit);
        // The INFO list holds the same texts as the library writes them.
        TagLib::RIFF::Info::Tag* info = file.InfoTag();
        std::vector<std::string> infoChanged;
        const char* infoIds[5] = {"INAM", "IART", "IPRD", "ICRD", "IGNR"};
        for (int i = 0; i < 5; ++i) {
            const char* given = edit.Texts[i]->given;
            if (!given || Utf8(info->fieldText(infoIds[i])) == given)
                continue;
            info->setFieldText(infoIds[i], Text(given));
            infoChanged.push_back(infoIds[i]);
        }
        if (infoChanged.empty() && !edit.TextsChange() && edit.cover == Change::Keep)
            return CAPDEV_OK;
        ApplyId3v2(tag, edit, major, out, own);
        *proof = ProofOf(edit, out);
        proof->infoChanged = infoChanged;
        if (!file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, out))
            return stream.WriteError() ? WriteFailure(stream.WriteError()) : CAPDEV_ERR_WRITE;
    }
    return stream.WriteError() ? WriteFailure(stream.WriteError()) : CAPDEV_OK;
}

// Copies the song into the copy; 0 or the error number of what failed.
int CopyInto(int srcFd, int dstFd)
{
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(srcFd, buf, sizeof buf);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno ? errno : EIO;
        }
        ssize_t off = 0;
        while (off < n) {
            ssize_t w = ::write(dstFd, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno ? errno : EIO;
            }
            off += w;
        }
    }
}

// The copy's bytes on the disk: every one of them reached it.
int Flush(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno ? errno : EIO;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

int SetMusicTagsInfo(const MusicTagsInfo* tags, const char16_t* source, const char16_t* destination)
{
    std::string src, dst;
    if (!tags || !Utf16PathToUtf8(source, src) || !Utf16PathToUtf8(destination, dst))
        return CAPDEV_ERR_ARGUMENT;
    const Format format = FormatOf(src);
    if (format == Format::Unknown)
        return CAPDEV_ERR_FORMAT;

    const int srcFd = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (srcFd < 0)
        return CAPDEV_ERR_SOURCE;
    struct stat st {};
    if (::fstat(srcFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(srcFd);
        return CAPDEV_ERR_SOURCE;
    }
    // The song's own tags by their layout: a song whose tags are not frames
    // and padding (a frame that runs past its tag, an extended header that
    // does not fit) is not given to TagLib to rewrite.
    const OwnTag own = ReadOwnTag(srcFd, format);
    if (!own.why.empty()) {
        Note(src, "its tags are not rewritten: " + own.why);
        ::close(srcFd);
        return CAPDEV_ERR_UNREADABLE;
    }

    // A fresh name that mkstemp creates exclusively: no file that exists
    // already, whatever it is called, can be overwritten or removed here.
    std::string tmpl = FolderOf(dst) + "/.capdev-tags-XXXXXX";
    std::vector<char> tmpName(tmpl.begin(), tmpl.end());
    tmpName.push_back('\0');
    const int tmpFd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (tmpFd < 0) {
        ::close(srcFd);
        return CAPDEV_ERR_TEMPFILE;
    }
    const std::string tmp(tmpName.data());

    int error = CopyInto(srcFd, tmpFd);
    if (error == 0)
        (void)::fchmod(tmpFd, st.st_mode & 07777);  // keeps the song's mode; best effort
    if (::close(tmpFd) != 0 && error == 0)
        error = errno;
    int rc = CAPDEV_OK;
    if (error != 0)
        rc = error == ENOSPC || error == EDQUOT ? CAPDEV_ERR_NOSPACE : CAPDEV_ERR_TEMPFILE;

    tagproof::TagEdit edit;
    if (rc == CAPDEV_OK)
        rc = format == Format::Mp3 ? TagMp3(tmp, src, *tags, own, &edit) : TagWav(tmp, src, *tags, own, &edit);
    if (rc == CAPDEV_OK && (error = Flush(tmp)) != 0)
        rc = WriteFailure(error);
    // The copy replaces the song only as the song with the edit, proven from
    // both files' bytes.
    if (rc == CAPDEV_OK && edit.Changes()) {
        const int copyFd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        const tagproof::TagProof proof =
            copyFd < 0 ? tagproof::TagProof{tagproof::TagProof::Refused, "the written copy cannot be read"}
                       : tagproof::TagEditProof::Prove(srcFd, copyFd, edit, format == Format::Wav);
        if (copyFd >= 0)
            ::close(copyFd);
        if (proof.verdict != tagproof::TagProof::Proven) {
            Note(src, "its tags are not rewritten: " + proof.why);
            rc = proof.verdict == tagproof::TagProof::Unreadable ? CAPDEV_ERR_UNREADABLE : CAPDEV_ERR_UNPROVEN;
        }
    }
    ::close(srcFd);
    if (rc == CAPDEV_OK && ::rename(tmp.c_str(), dst.c_str()) != 0)
        rc = CAPDEV_ERR_RENAME;
    if (rc != CAPDEV_OK)
        ::unlink(tmp.c_str());
    if (rc == CAPDEV_ERR_NOSPACE)
        Note(src, "its tags are not rewritten: the disk has no room for the tagged copy");
    return rc;
}
