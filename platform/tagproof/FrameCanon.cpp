/*
 * Turns an ID3v2 frame of any tag version into a FrameKey made of its name in version 2.4, its
 * grouping and encryption, and a SHA-256 digest of what it says. KeyOf maps the name through
 * NameIn24, then picks a reading by frame kind: texts decoded to UTF-8 and split at terminators,
 * genres resolved through the ID3v1 table, counters reduced to decimal numbers, and pictures and
 * objects taken apart into their fields. Each field enters the digest behind its length, after a
 * label for the kind, so two frames share a key only when every field agrees. A frame that is
 * encrypted, does not inflate, or does not parse as its kind is digested as its raw bytes.
 */
#include "FrameCanon.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace tagproof {
namespace {

// The genres ID3v1 numbers, as tag writers name them: a genre "(17)" and a
// genre "Rock" are one genre.
const char* const kGenres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz-Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "Alternative Rock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk Rock", "National Folk", "Swing", "Fast Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass",
    "Avant-garde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A Cappella", "Euro-House", "Dancehall", "Goa", "Drum & Bass", "Club-House", "Hardcore Techno", "Terror",
    "Indie", "Britpop", "Worldbeat", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "Jpop", "Synthpop", "Abstract", "Art Rock", "Baroque", "Bhangra", "Big Beat",
    "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro", "Electroclash", "Emo",
    "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth", "Jam Band", "Krautrock",
    "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz", "Post-Punk", "Post-Rock", "Psytrance",
    "Shoegaze", "Space Rock", "Trop Rock", "World Music", "Neoclassical", "Audiobook", "Audio Theatre",
    "Neue Deutsche Welle", "Podcast", "Indie Rock", "G-Funk", "Dubstep", "Garage Rock", "Psybient"};

// The names ID3v2.2 and 2.3 frames take in version 2.4 (and 2.3 for those
// 2.4 dropped), as the standards and the writers of 2.2 tags name them.
const char* const kNames[][2] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"GEO", "GEOB"},
    {"IPL", "TIPL"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TKE", "TKEY"},
    {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"},
    {"TOR", "TDOR"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"},
    {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSS", "TSSE"},
    {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TDRC"},
    {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"},
    {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"TSI", "TSIZ"}, {"TDA", "TDAT"}, {"TIM", "TIME"},
    {"RVA", "RVAD"}, {"EQU", "EQUA"}, {"TST", "TSOT"}, {"TSA", "TSOA"}, {"TSP", "TSOP"}, {"TS2", "TSO2"},
    {"TSC", "TSOC"}, {"GP1", "GRP1"}, {"MVN", "MVNM"}, {"MVI", "MVIN"}, {"PCS", "PCST"},
    {"TYER", "TDRC"}, {"TORY", "TDOR"}, {"IPLS", "TIPL"}};

// Bytes that no decoded text holds (UTF-8 has no 0xFF or 0xFE): they mark
// bytes that are not text in the encoding they claim, kept as they are.
const char kNotText[] = "\xFF\xFE";

// Encodes one code point in one to four bytes; callers keep it below 0x110000, as Latin-1 bytes
// and UTF-16 units and pairs all are. Example: 0xE9 is below 0x800 and becomes C3 A9.
void AppendUtf8(std::string* out, uint32_t cp)
{
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool ValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4.
        // Any other lead, such as a stray continuation byte or 0xFF, makes n zero and the string
        // invalid. Only this shape and the 10xxxxxx continuations are checked.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

std::string NotText(const std::string& bytes)
{
    // The result starts with FF FE, which no decoded text can begin with, so a marked text never
    // equals a decoded one, while the raw bytes after the mark still tell two undecodable texts
    // apart.
    return kNotText + bytes;
}

// One text of `encoding` as UTF-8. UTF-16 (1) needs its byte order mark
// (without one a reader cannot tell the order), UTF-16BE (2) has none.
std::string Decode(int encoding, const std::string& bytes)
{
    // Encoding 0 is Latin-1: each byte is its own code point, so "\xE9" becomes C3 A9.
    if (encoding == 0) {
        std::string out;
        for (char c : bytes)
            AppendUtf8(&out, static_cast<unsigned char>(c));
        return out;
    }
    // UTF-8 is kept as it is when it is well formed.
    if (encoding == 3)
        return ValidUtf8(bytes) ? bytes : NotText(bytes);
    // An unknown encoding byte keeps the bytes as they are, marked.
    if (encoding != 1 && encoding != 2)
        return NotText(bytes);
    // Empty text is empty in both UTF-16 forms, even without a byte order mark.
    if (bytes.empty())
        return std::string();
    // An odd count cannot be whole 16-bit units.
    if (bytes.size() % 2)
        return NotText(bytes);
    size_t i = 0;
    bool little = false;
    // FF FE starts little-endian text and FE FF big-endian text; anything else is refused. The
    // mark itself is not decoded, so FF FE alone decodes to an empty string.
    if (encoding == 1) {
        const unsigned char a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
        if (a == 0xFF && b == 0xFE)
            little = true;
        else if (!(a == 0xFE && b == 0xFF))
            return NotText(bytes);
        i = 2;
    }
    std::string out;
    for (; i + 1 < bytes.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        uint32_t unit = little ? (uint32_t(b) << 8 | a) : (uint32_t(a) << 8 | b);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const unsigned char c = static_cast<unsigned char>(bytes[i + 2]), d = static_cast<unsigned char>(bytes[i + 3]);
            const uint32_t low = little ? (uint32_t(d) << 8 | c) : (uint32_t(c) << 8 | d);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(&out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // The low unit is consumed here, and the loop's own step skips the high one.
                i += 2;
                continue;
            }
        }
        // A lone surrogate is kept as the unit it is.
        AppendUtf8(&out, unit);
    }
    return out;
}

bool Wide(int encoding)
{
    return encoding == 1 || encoding == 2;
}

// The place of the first terminator of `encoding` at or after `from` (a
// zero byte, or two at an even distance from `from` for UTF-16), npos
// without one.
size_t Terminator(const std::string& bytes, size_t from, int encoding)
{
    // Latin-1 and UTF-8 text ends at any zero byte.
    if (!Wide(encoding))
        return bytes.find('\0', from);
    // UTF-16 text ends only at a zero unit aligned with `from`: in 41 00 00 00, the zero at offset
    // 1 is half of 'A', and the terminator is at 2.
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == '\0' && bytes[i + 1] == '\0')
            return i;
    return std::string::npos;
}

size_t TerminatorSize(int encoding)
{
    return Wide(encoding) ? 2 : 1;
}

// The texts of `bytes` from `from` on, split at terminators, decoded. Empty
// texts are left out (all but the first with `keepFirst`): every reader drops
// them, and a run of zero bytes would otherwise cost a string each.
std::vector<std::string> Split(const std::string& bytes, size_t from, int encoding, bool keepFirst = false)
{
    std::vector<std::string> parts;
    // After a terminator that ends the bytes the loop stops, so a final terminator adds no empty
    // text. Example, Latin-1 "\x00a\0\0b" from 1: "a", then an empty part that is skipped, then
    // "b".
    for (bool first = true; from <= bytes.size(); first = false) {
        const size_t end = Terminator(bytes, from, encoding);
        const size_t size = end == std::string::npos ? bytes.size() - from : end - from;
        if (size > 0 || (keepFirst && first))
            parts.push_back(Decode(encoding, bytes.substr(from, size)));
        if (end == std::string::npos)
            break;
        from = end + TerminatorSize(encoding);
        if (from == bytes.size())
            break;
    }
    return parts;
}

// The text from `from` to its terminator, and the place after it; false
// without a terminator.
bool TakeText(const std::string& bytes, size_t* from, int encoding, std::string* text)
{
    const size_t end = Terminator(bytes, *from, encoding);
    // Without a terminator, neither *from nor *text is changed.
    if (end == std::string::npos)
        return false;
    *text = Decode(encoding, bytes.substr(*from, end - *from));
    *from = end + TerminatorSize(encoding);
    return true;
}

// A Latin-1 run up to its zero byte, left undecoded; without a zero byte it runs to the end and
// *next becomes the size.
std::string Latin1Until0(const std::string& bytes, size_t from, size_t* next)
{
    const size_t end = bytes.find('\0', from);
    *next = end == std::string::npos ? bytes.size() : end + 1;
    return bytes.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Each part is followed by a zero byte, so {"ab"} and {"a", "b"} join differently; empty parts are
// skipped as Split skips them, and the first is kept with keepFirst.
std::string Joined(const std::vector<std::string>& parts, bool keepFirst = false)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty() && !(keepFirst && i == 0))
            continue;
        out += parts[i];
        out += '\0';
    }
    return out;
}

// Only ASCII letters change; other bytes, UTF-8 included, stay as they are.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A counter of any length as its decimal number; longer than 8 bytes: as it is.
std::string Counter(const std::string& bytes)
{
    // Leading zero bytes carry no value: 00 00 01 00 and 01 00 both give "256", and no bytes at
    // all give "0".
    size_t i = 0;
    while (i < bytes.size() && bytes[i] == '\0')
        ++i;
    // More than eight significant bytes do not fit a uint64_t, so the counter is kept as marked
    // bytes.
    if (bytes.size() - i > 8)
        return NotText(bytes);
    uint64_t value = 0;
    for (; i < bytes.size(); ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return std::to_string(value);
}

class Digest
{
public:
    Digest()
        : m_ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr);
    }
    void Add(const std::string& bytes) { Add(bytes.data(), bytes.size()); }
    void Add(const char* bytes, size_t n)
    {
        // Each field's length first: fields cannot run into one another.
        const uint64_t length = n;
        // With the length in front, Add("ab") then Add("c") hashes 2, "ab", 1, "c", which Add("a")
        // then Add("bc") does not. The length goes in as the uint64_t's bytes in the machine's own
        // order.
        EVP_DigestUpdate(m_ctx.get(), &length, sizeof length);
        EVP_DigestUpdate(m_ctx.get(), bytes, n);
    }
    std::array<unsigned char, 32> Finish()
    {
        std::array<unsigned char, 32> out{};
        unsigned int size = 0;
        // Finishing ends the digest context, so each Digest yields one key.
        EVP_DigestFinal_ex(m_ctx.get(), out.data(), &size);
        return out;
    }

private:
    // The context is freed by EVP_MD_CTX_free when the Digest is destroyed.
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_ctx;
};

// A text frame: T... but TXXX, and the frames Apple's writers keep texts in
// under other names (the podcast's feed, the grouping, the movement), which
// the tag library reads and writes as texts too.
bool IsTextFrame(const std::string& name)
{
    // The name must already be the 2.4 one: callers pass NameIn24's result, which makes 2.2's TT2
    // (as TIT2) a text frame too.
    return (name.size() == 4 && name[0] == 'T' && name != "TXXX") || name == "WFED" || name == "GRP1"
        || name == "MVNM" || name == "MVIN";
}

} // namespace

std::string FrameCanon::NameIn24(const std::string& id)
{
    // A linear search. No 2.4 name is a left-hand entry, so a 2.4 name comes back unchanged, as
    // does any name the table lacks.
    for (const auto& pair : kNames)
        if (id == pair[0])
            return pair[1];
    return id;
}

std::vector<std::string> FrameCanon::Texts(const Id3v2Frame& frame)
{
    std::vector<std::string> texts;
    // Encrypted frames and those that did not inflate hold no readable text, and an empty frame
    // has no encoding byte.
    if (!IsTextFrame(NameIn24(frame.id)) || frame.encrypted || (frame.compressed && !frame.inflated)
        || frame.fields.empty())
        return texts;
    // The first byte names the encoding for every text of the frame, and the texts start after it.
    const int encoding = static_cast<unsigned char>(frame.fields[0]);
    // Split already drops empty parts, but a non-empty part can still decode to nothing, as a lone
    // UTF-16 byte order mark does.
    for (std::string& part : Split(frame.fields, 1, encoding))
        if (!part.empty())
            texts.push_back(std::move(part));
    return texts;
}

std::vector<std::string> FrameCanon::GenreEntries(const std::vector<std::string>& texts)
{
    auto genreName = [](const std::string& digits) -> std::string {
        // Only one to three digits name a genre, which also keeps stoi within range; anything else
        // is not a number.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::string();
        const size_t number = static_cast<size_t>(std::stoi(digits));
        // A number past the end of the table stays written as "(n)", so unknown numbers remain
        // distinct.
        return number < sizeof kGenres / sizeof kGenres[0] ? std::string(kGenres[number]) : "(" + digits + ")";
    };
    std::vector<std::string> entries;
    auto add = [&entries](const std::string& entry) {
        // Empty entries, and an entry equal to the one just before it, are skipped, so "(17)Rock"
        // gives one "Rock"; equal entries that are not adjacent both stay.
        if (!entry.empty() && (entries.empty() || entries.back() != entry))
            entries.push_back(entry);
    };
    for (const std::string& text : texts) {
        // 2.3's "(17)(31)Refinement", "((" for a text that starts with "(";
        // read on from `at`, so that a text of many references costs its length.
        size_t at = 0;
        // Trace of "(17)(31)Refinement": "(17)" adds Rock and moves at to 4; "(31)" adds Trance
        // and moves at to 8; 'R' ends the loop, and "Refinement", not a number, is added as text.
        while (text.size() - at > 1 && text[at] == '(' && text[at + 1] != '(') {
            const size_t close = text.find(')', at);
            if (close == std::string::npos)
                break;
            const std::string reference = text.substr(at + 1, close - at - 1);
            std::string name = genreName(reference);
            // RX and CR are the two references that are words rather than numbers.
            if (reference == "RX")
                name = "Remix";
            else if (reference == "CR")
                name = "Cover";
            // A reference that names nothing, such as "(abc)", stops the walk and leaves the rest
            // of the text, parenthesis included, as the last entry.
            if (name.empty())
                break;
            add(name);
            at = close + 1;
        }
        // A doubled parenthesis stands for one literal "(": "((Live)" reads "(Live)".
        if (text.size() - at > 1 && text[at] == '(' && text[at + 1] == '(')
            ++at;
        const std::string rest = text.substr(at);
        // A bare number such as "17" also reads as its name.
        const std::string number = genreName(rest);
        add(number.empty() ? rest : number);
    }
    return entries;
}

int FrameCanon::PictureType(const Id3v2Frame& frame)
{
    std::string mime, bytes;
    // Only a readable APIC, including 2.2's PIC mapped to it, has a type.
    if (NameIn24(frame.id) != "APIC" || frame.encrypted || (frame.compressed && !frame.inflated))
        return -1;
    const std::string& f = frame.fields;
    // PIC holds the encoding, a three-byte format, and then the type at offset 4.
    if (frame.id == "PIC")
        return f.size() >= 5 ? static_cast<unsigned char>(f[4]) : -1;
    // APIC holds the encoding, a MIME type ending in a zero found from offset 1, and then the type
    // byte, which must be present.
    const size_t end = f.find('\0', 1);
    return end != std::string::npos && end + 1 < f.size() ? static_cast<unsigned char>(f[end + 1]) : -1;
}

bool FrameCanon::Picture(const Id3v2Frame& frame, std::string* mime, std::string* bytes)
{
    // A type of zero or more means the fields hold at least the encoding, the format or MIME type,
    // and the type byte, so the offsets below are in range.
    if (PictureType(frame) < 0)
        return false;
    const std::string& f = frame.fields;
    const int encoding = static_cast<unsigned char>(f[0]);
    size_t at = 0;
    if (frame.id == "PIC") {
        // PIC names its format in three letters. "jpg" and "png" get their MIME types, and any
        // other format becomes "image/" plus the letters, all lower-cased, so "JPG" and "jpg"
        // agree.
        const std::string format = Lower(f.substr(1, 3));
        *mime = format == "jpg" ? "image/jpeg" : format == "png" ? "image/png" : "image/" + format;
        at = 5;
    } else {
        *mime = Lower(Latin1Until0(f, 1, &at));
        // Latin1Until0 left `at` just past the MIME zero, on the type byte.
        ++at;   // the type
    }
    std::string description;
    // The description must end in a terminator of the frame's encoding, and the picture is every
    // byte after it.
    if (!TakeText(f, &at, encoding, &description))
        return false;
    bytes->assign(f, at, std::string::npos);
    return true;
}

FrameKey FrameCanon::KeyOf(const Id3v2Frame& frame)
{
    FrameKey key;
    key.id = NameIn24(frame.id);
    // Group and encryption method go into the form, so a copy whose writer drops or changes them
    // gets another key even with the same content.
    if (frame.grouped)
        key.form += "group " + std::to_string(frame.group) + ";";
    if (frame.encrypted)
        key.form += "encrypted " + std::to_string(frame.method) + ";";
    Digest digest;
    const std::string& f = frame.fields;
    const std::string& name = key.id;
    // An encrypted frame, or one that does not inflate, is its bytes.
    if (frame.encrypted || (frame.compressed && !frame.inflated)) {
        // The "stored;" mark in the form keeps this key apart from the key of any frame that was
        // read for its meaning.
        key.form += "stored;";
        digest.Add(f);
        key.digest = digest.Finish();
        return key;
    }
    // An empty frame takes encoding 0, so no branch reads past its end.
    const int encoding = f.empty() ? 0 : static_cast<unsigned char>(f[0]);
    // A branch whose fields do not parse clears this, as does a frame of no known kind; either
    // way, the raw bytes are hashed instead.
    bool done = true;
    if (IsTextFrame(name)) {
        const std::vector<std::string> texts = Texts(frame);
        digest.Add("text");
        // Genres go through GenreEntries, so "(17)", "17" and "Rock" make one key; other texts are
        // compared as decoded, whatever encoding stored them.
        digest.Add(Joined(name == "TCON" ? GenreEntries(texts) : texts));
    } else if (name == "TXXX" && !f.empty()) {
        digest.Add("user text");
        // The description is kept even when empty, so an empty description with the value "x"
        // differs from the description "x" with no value.
        digest.Add(Joined(Split(f, 1, encoding, true), true));
    } else if (name.size() == 4 && name[0] == 'W' && name != "WXXX") {
        size_t next = 0;
        digest.Add("link");
        // Only the URL up to its first zero byte counts; any bytes after it are dropped.
        digest.Add(Latin1Until0(f, 0, &next));
    } else if (name == "WXXX" && !f.empty()) {
        size_t at = 1;
        std::string description;
        done = TakeText(f, &at, encoding, &description);
        if (done) {
            digest.Add("user link");
            digest.Add(description);
            // The description is decoded in the frame's encoding, while the URL after it is always
            // Latin-1.
            digest.Add(Latin1Until0(f, at, &at));
        }
    } else if ((name == "COMM" || name == "USLT") && f.size() >= 4) {
        size_t at = 4;
        std::string description;
        done = TakeText(f, &at, encoding, &description);
        if (done) {
            digest.Add("comment");
            // The three bytes after the encoding are the language, compared as they are.
            digest.Add(f.substr(1, 3));
            digest.Add(description);
            // Every part of its text: a writer that keeps what comes before a
            // zero byte only (lyrics some taggers part so) loses the rest.
            digest.Add(Joined(Split(f, at, encoding)));
        }
    } else if (name == "APIC") {
        std::string mime, bytes;
        done = Picture(frame, &mime, &bytes);
        if (done) {
            // This finds the description's offset again: after PIC's five fixed bytes, or after
            // APIC's MIME zero and type byte, as Picture found it.
            size_t at = frame.id == "PIC" ? 5 : f.find('\0', 1) + 2;
            std::string description;
            TakeText(f, &at, encoding, &description);
            digest.Add("picture");
            digest.Add(mime);
            // The type is one byte, known here to be zero or more.
            digest.Add(std::string(1, static_cast<char>(PictureType(frame))));
            digest.Add(description);
            digest.Add(bytes);
        }
    } else if (name == "GEOB" && !f.empty()) {
        size_t at = 1;
        // The MIME type is Latin-1 and is compared without case; the file name and the description
        // each need a terminator.
        const std::string mime = Latin1Until0(f, 1, &at);
        std::string file, description;
        done = TakeText(f, &at, encoding, &file) && TakeText(f, &at, encoding, &description);
        if (done) {
            digest.Add("object");
            digest.Add(Lower(mime));
            digest.Add(file);
            digest.Add(description);
            // The object is every byte after the description.
            digest.Add(f.data() + at, f.size() - at);
        }
    } else if (name == "POPM") {
        size_t at = 0;
        const std::string email = Latin1Until0(f, 0, &at);
        // The email needs a zero byte with the rating byte after it; the counter may be missing,
        // which reads as "0".
        done = at < f.size();
        if (done) {
            digest.Add("rating");
            digest.Add(email);
            digest.Add(std::string(1, f[at]));
            // The counter is taken by its value, so one stored in four bytes and one stored in
            // more bytes agree.
            digest.Add(Counter(f.substr(at + 1)));
        }
    } else if (name == "PCNT") {
        digest.Add("count");
        digest.Add(Counter(f));
    } else {
        done = false;
    }
    // The "bytes" label keeps raw fields apart from any parsed reading.
    if (!done) {
        digest.Add("bytes");
        digest.Add(f);
    }
    key.digest = digest.Finish();
    return key;
}

} // namespace tagproof
