#include "capdev.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unknownframe.h>
#include <taglib/wavfile.h>
#include <taglib/wavproperties.h>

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

// TagLib reads every tag as ID3v2.4 and leaves out on saving what 2.4 no
// longer has: the frames of 2.2 it cannot name in four letters, and those of
// 2.2 and 2.3 that 2.4 dropped. The ones whose bytes have a place of their own
// are kept under their ID3v2.3 name; "" for the others.
std::string KeptName(const TagLib::ByteVector& id, unsigned major, const Edit& edit, TagLib::ID3v2::Tag* tag)
{
    const std::string name(id.data(), id.size());
    static const char* const kV22[][2] = {
        {"RVA", "RVAD"}, {"EQU", "EQUA"}, {"TSI", "TSIZ"}, {"TDA", "TDAT"}, {"TIM", "TIME"}};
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
        if (edit.year.change != Change::Keep)
            return std::string();
        const size_t date = FrameText(tag, "TDRC").size();
        if (major == 3 && date >= (kept == "TDAT" ? 10u : 16u))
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

// One frame as it stands in a tag: its name (as it is to be written) and the
// bytes of its fields, as TagLib writes them.
using FrameKey = std::pair<std::string, std::string>;

FrameKey KeyOf(const TagLib::ID3v2::Frame* frame, const std::string& name)
{
    // A text frame is its texts: the version written may store them in
    // another encoding (2.3 has no UTF-8, and TagLib rebuilds a 2.3 date from
    // its year and day frames in an encoding of its own).
    // A text frame TagLib does not know in the version read (TSI kept as
    // TSIZ, say) is read as one once written: its texts count alike.
    auto textsKey = [](std::string joined) {
        while (!joined.empty() && joined.back() == '\0')
            joined.pop_back();
        return "text\0" + joined;
    };
    if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
        std::string joined;
        for (const TagLib::String& field : text->fieldList())
            joined += Utf8(field) + '\0';
        return {name, textsKey(joined)};
    }
    const auto* unknown = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(frame);
    if (unknown && name.size() == 4 && name[0] == 'T' && name != "TXXX" && !unknown->data().isEmpty()
        && static_cast<unsigned char>(unknown->data()[0]) <= 3) {
        static const TagLib::String::Type kTypes[] = {TagLib::String::Latin1, TagLib::String::UTF16,
                                                      TagLib::String::UTF16BE, TagLib::String::UTF8};
        const TagLib::ByteVector data = unknown->data();
        return {name, textsKey(Utf8(TagLib::String(data.mid(1), kTypes[static_cast<unsigned char>(data[0])])))};
    }
    // A frame renders as its name, four bytes of size, two of flags and its fields.
    const TagLib::ByteVector rendered = frame->render();
    const unsigned int header = frame->frameID().size() + 6;
    const TagLib::ByteVector fields = rendered.size() > header ? rendered.mid(header) : TagLib::ByteVector();
    return {name, std::string(fields.data(), fields.size())};
}

// The frames of the tag the edit does not touch, as they should read after
// the save: what the check after the save looks for.
std::vector<FrameKey> Untouched(TagLib::ID3v2::Tag* tag, const Edit& edit, unsigned major)
{
    std::vector<FrameKey> keys;
    for (const TagLib::ID3v2::Frame* frame : tag->frameList()) {
        const TagLib::ByteVector id = frame->frameID();
        bool edited = false;
        for (const TextField* field : edit.Texts)
            edited = edited || (field->change != Change::Keep && id == field->frameId);
        if (edited || (edit.cover != Change::Keep && IsFrontCover(frame)))
            continue;
        std::string name(id.data(), id.size());
        if (LeftOutOnSave(frame, major)) {
            const std::string kept = KeptName(id, major, edit, tag);
            // Day and time that went into the date, or that a new year replaced.
            if (kept.empty() && (name == "TDAT" || name == "TIME" || name == "TDA" || name == "TIM")
                && (edit.year.change != Change::Keep || major == 3))
                continue;
            if (!kept.empty())
                name = kept;
        }
        keys.push_back(KeyOf(frame, name));
    }
    return keys;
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

void ApplyId3v2(TagLib::ID3v2::Tag* tag, const Edit& edit, unsigned major)
{
    // What TagLib would leave out goes in again under a name it writes. The
    // frames are gathered first: a copy of TagLib's own list would delete
    // them all when it goes (it carries the list's ownership).
    const std::vector<TagLib::ID3v2::Frame*> all(tag->frameList().begin(), tag->frameList().end());
    for (const TagLib::ID3v2::Frame* frame : all) {
        if (!LeftOutOnSave(frame, major))
            continue;
        const std::string kept = KeptName(frame->frameID(), major, edit, tag);
        const TagLib::ByteVector data = static_cast<const TagLib::ID3v2::UnknownFrame*>(frame)->data();
        if (kept.empty() || data.size() >= (1u << 28))
            continue;
        // Read as an ID3v2.4 frame of no flags; TagLib writes it in the tag's version.
        tag->addFrame(
            new TagLib::ID3v2::UnknownFrame(TagLib::ByteVector(kept.data(), 4) + SyncSafe(data.size())
                                            + TagLib::ByteVector(2, '\0') + data));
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
            for (const char* part : {"TDAT", "TIME", "TDA", "TIM"})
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

// After the save: every frame the edit did not touch must read as it did.
// What TagLib could not keep is told, one line a frame.
template <typename File>
void CheckKept(const std::string& written, const std::string& song, const std::vector<FrameKey>& untouched,
               unsigned major, TagLib::ID3v2::Version out)
{
    if (untouched.empty())
        return;
    File file(written.c_str(), false);
    std::multiset<FrameKey> present;
    if (file.isValid() && file.hasID3v2Tag())
        for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
            const TagLib::ByteVector id = frame->frameID();
            present.insert(KeyOf(frame, std::string(id.data(), id.size())));
        }
    for (const FrameKey& key : untouched) {
        const auto found = present.find(key);
        if (found != present.end()) {
            present.erase(found);
            continue;
        }
        Note(song, "the frame " + key.first + " (" + std::to_string(key.second.size()) + " bytes) of its ID3v2."
                       + std::to_string(major) + " tag is not kept as it was in the tag written as ID3v2."
                       + (out == TagLib::ID3v2::v3 ? "3" : "4"));
    }
}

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

// Whether the ID3v2.3 tag at the start of the song's tag area holds a frame
// only 2.4 has. TagLib reads a 2.3 tag's year, original year and people list
// as 2.4's frames, so the names are read from the tag's own bytes: its frame
// headers, within the size its header gives (which TagLib has read whole).
template <typename File>
bool Holds24Frames(File& file, TagLib::ID3v2::Tag* tag)
{
    const unsigned long size = tag->header()->tagSize();
    // Where TagLib found the tag: the first "ID3" header of this size before the audio.
    const TagLib::ByteVector marker("ID3\x03", 4);
    // A few looks at most: the audio may hold the marker anywhere.
    long at = file.find(marker, 0);
    TagLib::ByteVector bytes;
    for (int looks = 0; at >= 0; ++looks) {
        if (looks == 8)
            return false;
        file.seek(at);
        bytes = file.readBlock(10 + size);
        if (bytes.size() == 10 + size && TagLib::ID3v2::Header(bytes.mid(0, 10)).tagSize() == size)
            break;
        at = file.find(marker, at + 1);
    }
    if (at < 0)
        return false;
    const unsigned char flags = static_cast<unsigned char>(bytes[5]);
    TagLib::ByteVector body = bytes.mid(10);
    // 2.3 unsynchronises the whole tag: a zero after every 0xFF goes.
    if (flags & 0x80) {
        TagLib::ByteVector plain;
        plain.resize(body.size());
        unsigned int n = 0;
        for (unsigned int i = 0; i < body.size(); ++i) {
            if (i > 0 && body[i] == '\0' && static_cast<unsigned char>(body[i - 1]) == 0xFF)
                continue;
            plain[n++] = body[i];
        }
        plain.resize(n);
        body = plain;
    }
    unsigned long pos = 0;
    if ((flags & 0x40) && body.size() >= 4)
        pos = 4 + body.toUInt(0U, true);
    while (pos + 10 <= body.size()) {
        if (body[pos] == '\0')
            break;   // padding
        const std::string id(body.data() + pos, 4);
        if (OnlyIn24(id))
            return true;
        pos += 10 + static_cast<unsigned long>(body.toUInt(static_cast<unsigned int>(pos + 4), true));
    }
    return false;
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

// The ID3v2 version the song's tag is written in: the one it has where TagLib
// writes it, 2.4 for 2.2 and for a song without one, and for a 2.3 tag that
// holds frames only 2.4 has (2.3 would lose them).
template <typename File>
TagLib::ID3v2::Version VersionFor(File& file, bool hadTag, unsigned major, TagLib::ID3v2::Tag* tag)
{
    return hadTag && major == 3 && !Holds24Frames(file, tag) ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

int TagMp3(const std::string& path, const std::string& song, const MusicTagsInfo& tags)
{
    std::vector<FrameKey> untouched;
    unsigned major = 4;
    TagLib::ID3v2::Version out = TagLib::ID3v2::v4;
    {
        TagLib::MPEG::File file(path.c_str(), true, TagLib::AudioProperties::Fast);
        if (!file.isValid() || !file.audioProperties() || file.audioProperties()->sampleRate() <= 0)
            return CAPDEV_ERR_BROKEN;
        const bool hadTag = file.hasID3v2Tag();
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        major = hadTag ? tag->header()->majorVersion() : 4;
        out = VersionFor(file, hadTag, major, tag);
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
        untouched = Untouched(tag, edit, major);
        ApplyId3v2(tag, edit, major);
        int which = TagLib::MPEG::File::ID3v2;
        if (v1 && edit.TextsChange()) {
            ApplyId3v1(v1, edit);
            which |= TagLib::MPEG::File::ID3v1;
        }
        // Neither tag is filled from the other, and an APE tag is not touched.
        if (!file.save(which, TagLib::File::StripNone, out, TagLib::File::DoNotDuplicate))
            return CAPDEV_ERR_WRITE;
    }
    CheckKept<TagLib::MPEG::File>(path, song, untouched, major, out);
    return CAPDEV_OK;
}

int TagWav(const std::string& path, const std::string& song, const MusicTagsInfo& tags)
{
    std::vector<FrameKey> untouched;
    unsigned major = 4;
    TagLib::ID3v2::Version out = TagLib::ID3v2::v4;
    {
        TagLib::RIFF::WAV::File file(path.c_str(), true, TagLib::AudioProperties::Fast);
        if (!file.isValid() || !file.audioProperties() || file.audioProperties()->sampleRate() <= 0)
            return CAPDEV_ERR_BROKEN;
        const bool hadTag = file.hasID3v2Tag();
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
        major = hadTag ? tag->header()->majorVersion() : 4;
        out = VersionFor(file, hadTag, major, tag);
        Edit edit;
        Plan(edit, tags, tag, nullptr, song);
        // The INFO list holds the same texts as the library writes them.
        TagLib::RIFF::Info::Tag* info = file.InfoTag();
        bool infoChanges = false;
        const char* infoIds[5] = {"INAM", "IART", "IPRD", "ICRD", "IGNR"};
        for (int i = 0; i < 5; ++i) {
            const char* given = edit.Texts[i]->given;
            if (!given || Utf8(info->fieldText(infoIds[i])) == given)
                continue;
            info->setFieldText(infoIds[i], Text(given));
            infoChanges = true;
        }
        if (!infoChanges && !edit.TextsChange() && edit.cover == Change::Keep)
            return CAPDEV_OK;
        untouched = Untouched(tag, edit, major);
        ApplyId3v2(tag, edit, major);
        if (!file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, out))
            return CAPDEV_ERR_WRITE;
    }
    CheckKept<TagLib::RIFF::WAV::File>(path, song, untouched, major, out);
    return CAPDEV_OK;
}

bool CopyInto(int srcFd, int dstFd)
{
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(srcFd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        ssize_t off = 0;
        while (off < n) {
            ssize_t w = ::write(dstFd, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            off += w;
        }
    }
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

    bool copied = CopyInto(srcFd, tmpFd);
    ::close(srcFd);
    if (copied)
        (void)::fchmod(tmpFd, st.st_mode & 07777);  // keeps the song's mode; best effort
    if (::close(tmpFd) != 0)
        copied = false;
    if (!copied) {
        ::unlink(tmp.c_str());
        return CAPDEV_ERR_TEMPFILE;
    }

    int rc = format == Format::Mp3 ? TagMp3(tmp, src, *tags) : TagWav(tmp, src, *tags);
    if (rc == CAPDEV_OK) {
        // The tagged copy must be on disk before it replaces the song.
        const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            rc = CAPDEV_ERR_WRITE;
        if (fd >= 0)
            ::close(fd);
    }
    if (rc == CAPDEV_OK && ::rename(tmp.c_str(), dst.c_str()) != 0)
        rc = CAPDEV_ERR_RENAME;
    if (rc != CAPDEV_OK)
        ::unlink(tmp.c_str());
    return rc;
}
