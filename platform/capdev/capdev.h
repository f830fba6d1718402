#pragma once
// capdev: the audio-device layer of the program. It keeps an opaque device
// handle for the windows that pass it around, and writes song tags into
// recorded MP3 and WAV files.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CapDevHandle* HCAPDEV;

// Creates a device handle; null on failure.
HCAPDEV AudioDevCreate(void);
// Stops any recording of the device. Returns 0 (also for a null handle).
int AudioDevStopRecord(HCAPDEV handle);
// Releases the handle; a null handle is ignored.
void AudioDevDestroy(HCAPDEV handle);

// Paths cross as zero-terminated UTF-16 arrays of this many units.
#define CAPDEV_PATH_UNITS 512

// The library keeps a song's texts in fields of this many bytes: at most 127
// bytes of UTF-8, cut before a character that would not fit whole.
#define CAPDEV_RECORD_TEXT_BYTES 128

// The tags of one song, UTF-8 and zero-terminated. A write changes in the file
// only what the caller names; every other frame, picture and text stays.
//
// Each text is one of three:
// - null: the file's own frame (and its ID3v1 field) stay exactly as they are;
// - empty: the frame (and the ID3v1 field) are removed;
// - a text: the frame is set to it, unless the file already holds that text,
//   or a longer one of which the text is what the library keeps (cut to
//   CAPDEV_RECORD_TEXT_BYTES as above): then the frame stays as it is.
//
// The cover is one of three as well:
// - a path: that picture becomes the file's front cover (a front cover of the
//   same bytes and type stays as it is); a file that is not a JPEG or PNG
//   picture within the largest cover the program takes changes no picture;
// - empty: every picture stays as it is;
// - null: the front cover is removed.
// Every other picture (back cover, artist...) always stays.
typedef struct MusicTagsInfo {
    const char* title;
    const char* artist;
    const char* album;
    const char* year;   // free text, e.g. "1999" or "1999-05-01"
    const char* genre;  // several genres, each followed by ';' (the last one may go without)
    const char* cover;  // path of a JPEG or PNG picture, "" or null (above)
} MusicTagsInfo;

enum {
    CAPDEV_OK = 0,
    CAPDEV_ERR_ARGUMENT = -1,     // null pointer or an unterminated path
    CAPDEV_ERR_SOURCE = -2,       // the source cannot be read
    CAPDEV_ERR_FORMAT = -3,       // neither an MP3 nor a WAV file
    CAPDEV_ERR_BROKEN = -4,       // the tag library rejects the file
    CAPDEV_ERR_TEMPFILE = -5,     // no temporary file beside the destination
    CAPDEV_ERR_WRITE = -6,        // writing the tags failed
    CAPDEV_ERR_RENAME = -7,       // the finished file could not take its name
    CAPDEV_ERR_NOSPACE = -8,      // the disk has no room for the tagged copy
    CAPDEV_ERR_UNPROVEN = -9,     // the tagged copy is not the source with the edit
    CAPDEV_ERR_UNREADABLE = -10,  // the source's own tags are not frames and padding
};

// Writes the tags into a copy of `source` and gives that copy the name
// `destination` by one atomic rename (destination may equal source, which
// updates the file in place). The copy is made in a uniquely named temporary
// file in the destination's folder, so an existing file of any other name is
// never touched, and on any failure the source and destination stay exactly
// as they were. A write that changes nothing leaves the copy byte for byte.
//
// The copy takes the destination's name only once it is proven, from both
// files' bytes and not through the tag library that wrote it (tagproof's
// TagEditProof), to be the source with the edit: the same sound and tags at
// the end, every frame of every ID3v2 tag of the source saying what it said
// but the edited texts and cover, nothing else added, and every write of the
// copy landed (CAPDEV_ERR_NOSPACE when the disk had no room). A source whose
// own tags cannot be read by their layout is not written
// (CAPDEV_ERR_UNREADABLE), nor one the tag library misreads so that its copy
// would lose or change frames (CAPDEV_ERR_UNPROVEN); why goes to stderr.
//
// MP3 files keep the version of their ID3v2 tag (2.3 stays 2.3, 2.4 stays
// 2.4); a 2.2 tag, or none, becomes 2.4, and so does a 2.3 tag that holds
// frames only 2.4 has (TDRC, TSOP...), or is given genres that 2.3's one genre
// text cannot hold in their order, which 2.3 would fold or drop. A tag
// written as 2.4 holds the date as one TDRC ("yyyy-MM-ddTHH:mm", as far as
// the song's year, day and time frames give it). An ID3v1 tag gets only the
// texts that change; a song with an ID3v1 tag alone gets an ID3v2 tag that
// starts from all its fields, otherwise neither tag is filled from the other;
// an APE tag stays as it is.
// WAV files get the texts in their RIFF INFO list too. Frames that ID3v2.4 no
// longer has are kept under their ID3v2.3 name where their bytes fit it (2.2's
// RVA as RVAD, EQU as EQUA, TSI as TSIZ; 2.3's own ones in a 2.3 tag).
// Returns CAPDEV_OK or one of the negative codes above.
int SetMusicTagsInfo(const MusicTagsInfo* tags,
                     const char16_t* source,
                     const char16_t* destination);

#ifdef __cplusplus
}
#endif
