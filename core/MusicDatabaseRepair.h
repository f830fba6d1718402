#pragma once

// Inside the music database (MusicDatabase.cpp is the only user besides the
// page reader's fuzz entry point): the schema
// of a library file, and a damaged library rebuilt from every row its pages
// still hold.

#include "SparseFileImage.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct sqlite3;

namespace music_db {

// The table of file removals a deletion noted and did not confirm yet.
extern const char* const kCreatePendingRemoval;
// List entries and covers a rebuilt library kept whose song did not read:
// they wait there for their song to come back from its file.
extern const char* const kCreateItemsUnlinked;
extern const char* const kCreateCoversUnlinked;

// The tables (the default lists only when MusicList is new and they are
// wanted) and the indexes on `db`. True when the file was new.
bool CreateSchema(sqlite3* db, bool defaultLists = true);
// The indexes on the tables of rows waiting for their songs, when `db` has them.
void CreateWaitingIndexes(sqlite3* db);

// SQLite's result for an existing library that it could not use because of
// the file itself: not a database, damaged or not readable. A missing folder,
// a full memory or another program's lock is not the file's fault.
bool IsFileFault(int rc);
// Another program's lock: the file is in use, not damaged.
bool IsBusy(int rc);

struct RepairResult {
    QString keptCopy;       // the file as it was (empty: none could be kept)
    bool rebuilt = false;   // a fresh library took the file's place
    bool inUse = false;     // another program holds the file: nothing was done
    bool notPermitted = false;   // the program may not read the file: nothing was done
    int songs = 0;          // rows saved, by table
    int lists = 0;
    int items = 0;
    int covers = 0;
    int itemsWaiting = 0;   // entries and covers whose song did not read
    int coversWaiting = 0;
    // Rebuilds of the file had been cut short twice (the program killed or
    // crashed in them): the fresh library holds none of its rows, which stay
    // in the copy.
    bool rowsLeftInCopy = false;
};

// Fills `to`, an empty database, with the library's tables and every row
// `bytes` (a library file's, possibly damaged; empty: none) holds, as a
// repair does; the counts of RepairResult. The repair and the page reader's
// fuzz entry point use it.
RepairResult FillFreshLibrary(sqlite3* to, const QByteArray& bytes);
RepairResult FillFreshLibrary(sqlite3* to, std::shared_ptr<const SparseFileImage> bytes);

// What lies at the library's place, looked at without opening anything but
// a regular file, so that nothing is ever waited for (a FIFO) or read
// without end (a device).
struct LibraryPlace {
    enum Kind {
        Missing,        // nothing (or a link that leads nowhere): a new library is made
        File,           // a regular file, or a link that leads to one
        Folder,         // a folder, or a link to one
        NotAFile,       // a FIFO, a device or a socket, or a link to one
        NotPermitted,   // the program may not read it (or the folder it lies in)
    };
    Kind kind = Missing;
    // Where the library is opened, kept and rebuilt: the file a link leads
    // to (the link stays); else the place itself.
    QString path;
};
LibraryPlace InspectPlace(const QString& place);

// Unless another program holds `path` (then only `inUse` is set and the file
// and its journal stay as they are) or the program may not read it (then
// only `notPermitted`): keeps `path` as it was (a copy beside it, or the
// thing itself moved aside when it is no regular file or cannot be read; a
// copy kept at an earlier start that is still the same is used again), builds
// a fresh library beside it from every row its pages hold (an empty one when
// none does), and puts it in `path`'s place. Other programs are kept from
// writing to the file meanwhile. Touches no connection of the caller's. What
// it costs is bounded by what the file holds: a sparse file's holes are
// neither read nor copied, and pieces of zeros take no memory. A rebuild cut
// short (the program killed or crashed in it, even in its copy) is tried once
// more at the next call; cut short again, the next one makes an empty
// library and leaves the rows to the copy (`rowsLeftInCopy`).
RepairResult RebuildLibrary(const QString& path);

// Moves aside unopened, each under its name with ".damaged-<date>", whatever
// lies where SQLite keeps the journal, WAL or shared memory of the library
// file `path` and is no regular file, nor a link to one: SQLite opens a
// journal it finds there to see whether a write was cut short, and a FIFO
// would never answer. False, with the name of the thing in `stuck`, when one
// could not be moved.
bool SetAsideSidecarsNotFiles(const QString& path, QString* stuck);

// Removes what a rebuild cut short left beside `path` (its fresh library and
// journal, the note of its tries, a copy half written), for a library that
// opened sound, which no rebuild is at work on.
void RemoveRebuildLeftovers(const QString& path);

// For tests: `hook` is called as a rebuild begins to keep the file (compare
// it with an earlier copy, or copy it) and as it reads each page of rows,
// where a program killed in a rebuild is cut short; null (the default) for
// none.
void SetRebuildPageHook(void (*hook)());

// Where the notes of songs kept outside the library live: beside `library`.
void SetNotesLibraryPath(const QString& library);

} // namespace music_db
