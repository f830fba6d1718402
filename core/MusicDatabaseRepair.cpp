// A damaged library rebuilt from every row its pages still hold, the schema
// every library file gets, and the notes of songs the library could not take.
#include "MusicDatabaseRepair.h"

#include "MusicDatabase.h"
#include "SqlitePageReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace music_db {

const char* const kCreatePendingRemoval =
    "create table if not exists PendingRemoval (Id integer primary key autoincrement, Kind int, Path varchar(512))";
const char* const kCreateItemsUnlinked =
    "create table if not exists MusicItemUnlinked (ItemId int, ListId int, MusicId int)";
const char* const kCreateCoversUnlinked =
    "create table if not exists CoverInfoUnlinked (CoverId int, MusicId int, ImagePath varchar(512))";

namespace {

const char* const kCreateMusicList = "create table MusicList (ListId int primary key, ListName varchar(512))";
const char* const kCreateMusicItem = "create table MusicItem (ItemId int primary key, ListId int, MusicId int )";
const char* const kCreateMusicInfo =
    "create table MusicInfo (MusicId int primary key, MusicPath varchar(512), MusicName varchar(128), "
    "TimeRecorded varchar(10), Artist varchar(128), Album varchar(128), Genre varchar(128), DateAdded varchar(20), "
    "ImageId int, AlbumTUI varchar(128),AlbumMusicList varchar(512),Year varchar(32) )";
const char* const kCreateCoverInfo =
    "create table CoverInfo (CoverId int primary key,MusicId int, ImagePath varchar(512))";
// The default lists of a new library (1 to 4), or, for a rebuilt one whose
// lists partly read, the fixed lists 1 to 3 it lacks, placed before the
// others. The translated names are bound, never pasted into the statement,
// so any character is safe.
void InsertDefaultLists(sqlite3* db, bool onlyMissingFixed)
{
    static const char* const kNames[] = {
        QT_TRANSLATE_NOOP("QObject", "All Recordings"),
        QT_TRANSLATE_NOOP("QObject", "New Recordings"),
        QT_TRANSLATE_NOOP("QObject", "Recently Played"),
        QT_TRANSLATE_NOOP("QObject", "PlayList 1"),
    };
    const char* const sql = onlyMissingFixed ? "insert into MusicList (rowid, ListId, ListName) select ?1 - 4, ?1, ?2 "
                                               "where not exists (select 1 from MusicList where ListId = ?1)"
                                             : "insert into MusicList values(?1, ?2)";
    for (int i = 0; i < (onlyMissingFixed ? 3 : 4); ++i) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            continue;
        }
        const QByteArray name = QCoreApplication::translate("QObject", kNames[i]).toUtf8();
        sqlite3_bind_int(stmt, 1, i + 1);
        sqlite3_bind_text(stmt, 2, name.constData(), name.size(), SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }
}

// ---------------------------------------------------------------- salvage

// Test seam (SetRebuildPageHook): called as the rebuild begins to keep the
// file and as it reads each page of rows. Set before a rebuild begins.
std::atomic<void (*)()> g_pageHook{nullptr};

void PageRead()
{
    if (void (*hook)() = g_pageHook.load())
        hook();
}

// A table of the library as the program makes it. Rows keep their rowids, so
// lists and songs come back in the order they had, and their keys, so list
// entries and covers stay with their songs.
struct SalvagedTable {
    const char* name;
    const char* create;
    // Known by its b-tree only: a page of it that no b-tree reaches looks
    // like its twin's, whose rows it holds, and goes there.
    bool twin = false;
};

const SalvagedTable kSalvaged[] = {
    {"MusicList", kCreateMusicList},
    {"MusicItem", kCreateMusicItem},
    {"MusicInfo", kCreateMusicInfo},
    {"CoverInfo", kCreateCoverInfo},
    {"PendingRemoval", kCreatePendingRemoval},
    {"MusicItemUnlinked", kCreateItemsUnlinked, true},
    {"CoverInfoUnlinked", kCreateCoversUnlinked, true},
};

struct Column {
    QString name;
    enum Affinity { Integer, Text, Other } affinity = Other;
    bool rowid = false;   // INTEGER PRIMARY KEY: the record holds NULL, the rowid is its value
};

// The columns a "create table" statement makes, in record order, as SQLite
// itself reads the statement (in a scratch database of its own). Empty for
// anything else, or for a table without rowids.
std::vector<Column> ColumnsOf(const QByteArray& sql)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*create\s+table\s+(if\s+not\s+exists\s+)?)"
                                                        R"(("[^"]*"|\[[^\]]*\]|`[^`]*`|'[^']*'|\w+)\s*\()"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(sql);
    if (!form.match(text).hasMatch() || text.contains(QLatin1String("without rowid"), Qt::CaseInsensitive))
        return {};
    std::vector<Column> columns;
    sqlite3* scratch = nullptr;
    if (sqlite3_open(":memory:", &scratch) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        bool made = sqlite3_prepare_v2(scratch, sql.constData(), sql.size(), &stmt, &tail) == SQLITE_OK
                    && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        // One statement only.
        for (const char* c = tail; made && c && *c; ++c)
            made = *c == ';' || std::isspace(static_cast<unsigned char>(*c));
        stmt = nullptr;
        if (made && sqlite3_prepare_v2(scratch,
                                       "select p.name, p.type, p.pk, (select count(*) from pragma_table_info(m.name) "
                                       "where pk > 0) from sqlite_master m, pragma_table_info(m.name) p "
                                       "where m.type = 'table' and m.name not like 'sqlite\\_%' escape '\\' order by p.cid",
                                       -1, &stmt, nullptr)
                        == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                Column column;
                column.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
                const QString type =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))).toUpper();
                // SQLite's rules for a column's affinity, by its declared type.
                if (type.contains(QLatin1String("INT")))
                    column.affinity = Column::Integer;
                else if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
                         || type.contains(QLatin1String("TEXT")))
                    column.affinity = Column::Text;
                column.rowid = type == QLatin1String("INTEGER") && sqlite3_column_int(stmt, 2) == 1
                               && sqlite3_column_int(stmt, 3) == 1;
                columns.push_back(column);
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(scratch);
    return columns;
}

// One table of the damaged file on its way into the fresh library.
struct TableCopy {
    const SalvagedTable* table = nullptr;
    std::vector<Column> file;   // the file's columns, in record order
    int root = 0;               // its b-tree's first page; 0 when not known
    // For each of the file's columns, the insert's parameter that takes it
    // (0: a column the program does not keep); the one taking the rowid.
    std::vector<int> parameter;
    int rowidParameter = 0;
    sqlite3_stmt* insert = nullptr;
    int copied = 0;
};

// Prepares the insert of `copy`'s rows into `to`: the program's columns the
// file has, the key among them. False when the file lacks the key, without
// which no row can be told from another.
bool PrepareCopy(sqlite3* to, TableCopy& copy)
{
    const std::vector<Column> fresh = ColumnsOf(copy.table->create);
    if (fresh.empty() || copy.file.empty())
        return false;
    auto inFile = [&](const QString& name) {
        for (size_t i = 0; i < copy.file.size(); ++i) {
            if (copy.file[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        }
        return -1;
    };
    if (inFile(fresh.front().name) < 0)
        return false;
    copy.parameter.assign(copy.file.size(), 0);
    QByteArray names;
    int parameters = 0;
    for (const Column& column : fresh) {
        const int at = inFile(column.name);
        if (at < 0 && !column.rowid)
            continue;
        names += (parameters ? ", " : "") + column.name.toUtf8();
        ++parameters;
        if (column.rowid)
            copy.rowidParameter = parameters;
        else
            copy.parameter[static_cast<size_t>(at)] = parameters;
    }
    if (!copy.rowidParameter) {
        names = "rowid, " + names;
        for (int& parameter : copy.parameter)
            parameter += parameter ? 1 : 0;
        copy.rowidParameter = 1;
        ++parameters;
    }
    const QByteArray sql = QByteArray("insert or ignore into ") + copy.table->name + " (" + names + ") values ("
                           + QByteArray("?, ").repeated(parameters - 1) + "?)";
    return sqlite3_prepare_v2(to, sql.constData(), -1, &copy.insert, nullptr) == SQLITE_OK;
}

// Whether a row has `copy`'s shape: as many values as the file's table has
// columns (or fewer, for a row its own b-tree holds: one written before a
// column was added), each of the kind its column holds, and its key.
bool FitsShape(const SqlitePageReader::Row& row, const TableCopy& copy, bool fewerValues = false)
{
    if (row.fields.size() > copy.file.size() || (!fewerValues && row.fields.size() != copy.file.size()))
        return false;
    for (size_t i = 0; i < row.fields.size(); ++i) {
        const int type = row.fields[i].type;
        const Column& column = copy.file[i];
        if (column.rowid) {
            if (type != SqlitePageReader::Null)
                return false;
        } else if (i == 0 && type == SqlitePageReader::Null) {
            return false;
        } else if (column.affinity == Column::Integer && type != SqlitePageReader::Integer
                   && type != SqlitePageReader::Null) {
            return false;
        } else if (column.affinity == Column::Text && type != SqlitePageReader::Text
                   && type != SqlitePageReader::Null) {
            return false;
        }
    }
    return true;
}

// Inserts one row as the file holds it (values it lacks at its end are
// NULL, as SQLite reads such a row). Texts keep every byte, the zeros after
// the year's text too.
void CopyRow(TableCopy& copy, const SqlitePageReader::Row& row, int encoding)
{
    if (row.fields.size() > copy.file.size())
        return;
    sqlite3_stmt* insert = copy.insert;
    sqlite3_bind_int64(insert, copy.rowidParameter, row.rowid);
    for (size_t i = 0; i < row.fields.size(); ++i) {
        const int parameter = copy.parameter[i];
        if (!parameter)
            continue;
        const SqlitePageReader::Field& field = row.fields[i];
        switch (field.type) {
        case SqlitePageReader::Integer:
            sqlite3_bind_int64(insert, parameter, field.integer);
            break;
        case SqlitePageReader::Real:
            sqlite3_bind_double(insert, parameter, field.real);
            break;
        case SqlitePageReader::Text:
            sqlite3_bind_text64(insert, parameter, field.data, static_cast<sqlite3_uint64>(field.size), SQLITE_STATIC,
                                static_cast<unsigned char>(encoding));
            break;
        case SqlitePageReader::Blob:
            sqlite3_bind_blob(insert, parameter, field.data, field.size, SQLITE_STATIC);
            break;
        default:
            sqlite3_bind_null(insert, parameter);
            break;
        }
    }
    if (sqlite3_step(insert) == SQLITE_DONE && sqlite3_changes(sqlite3_db_handle(insert)) > 0)
        ++copy.copied;
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
}

// The library's tables as the file's schema (sqlite_master, page 1 on) says,
// with their b-trees' first pages. A table the schema does not name is taken
// to be as the program makes it, its pages known by their rows' shape alone,
// unless the whole schema read (then the file never had it). `others` gets
// the first pages of every other b-tree the schema names.
std::vector<TableCopy> TablesOf(const SqlitePageReader& reader, std::vector<bool>& seen, std::vector<int>& others)
{
    bool whole = true;
    struct Entry {
        int root;
        QByteArray sql;
    };
    QMap<QString, Entry> schema;
    for (int page : reader.LeavesOf(1, seen, &whole)) {
        int bad = 0;
        for (const SqlitePageReader::Row& row : reader.LeafRows(page, &bad)) {
            const auto& f = row.fields;
            if (f.size() != 5 || f[0].type != SqlitePageReader::Text || f[1].type != SqlitePageReader::Text
                || f[3].type != SqlitePageReader::Integer)
                continue;
            const int root = static_cast<int>(qBound<int64_t>(0, f[3].integer, reader.PageCount()));
            const QByteArray type(f[0].data, f[0].size);
            const QString name = QString::fromUtf8(f[1].data, f[1].size).toLower();
            if (type == "table" && f[4].type == SqlitePageReader::Text && !schema.contains(name))
                schema.insert(name, {root, QByteArray(f[4].data, f[4].size)});
            else if (root)
                others.push_back(root);
        }
        whole = whole && bad == 0;
    }
    std::vector<TableCopy> tables;
    for (const SalvagedTable& table : kSalvaged) {
        TableCopy copy;
        copy.table = &table;
        const QString name = QString::fromLatin1(table.name).toLower();
        const auto entry = schema.constFind(name);
        if (entry != schema.constEnd()) {
            copy.file = ColumnsOf(entry->sql);
            copy.root = entry->root;
            schema.remove(name);
        } else if (!whole) {
            copy.file = ColumnsOf(table.create);
        }
        tables.push_back(std::move(copy));
    }
    // Tables of other programs: their pages are theirs, whatever their shape.
    for (const Entry& entry : schema) {
        if (entry.root)
            others.push_back(entry.root);
    }
    return tables;
}

// Copies into `to` every row of the library's tables that the file's pages
// hold: first through each table's b-tree as far as it reads, then from the
// table leaf pages no b-tree reached (below a damaged interior page, or of a
// table whose schema is gone), each page given to the one table whose shape
// all its rows have. Pages of the freelist hold nothing that is still there.
void SalvageRows(std::shared_ptr<const SparseFileImage> bytes, sqlite3* to, std::vector<TableCopy>& tables)
{
    const SqlitePageReader reader(std::move(bytes));
    if (!reader.Valid()) {
        qWarning() << "Library repair: no page of the file reads";
        return;
    }
    std::vector<bool> seen(static_cast<size_t>(reader.PageCount()) + 1, false);
    std::vector<int> others;
    tables = TablesOf(reader, seen, others);
    std::vector<TableCopy*> usable;
    for (TableCopy& copy : tables) {
        if (PrepareCopy(to, copy))
            usable.push_back(&copy);
    }
    const int encoding = reader.TextEncoding();
    int badCells = 0;
    int foreignPages = 0;
    for (TableCopy* copy : usable) {
        if (!copy->root)
            continue;
        bool whole = true;
        for (int page : reader.LeavesOf(copy->root, seen, &whole)) {
            PageRead();
            int bad = 0;
            const std::vector<SqlitePageReader::Row> rows = reader.LeafRows(page, &bad);
            badCells += bad;
            // A damaged interior page may point into another table's pages:
            // a leaf whose rows mostly have another shape is not this
            // table's. Its rows would be made up here, and would take the
            // keys of this table's own rows; it goes back to the pages read
            // on their own.
            size_t fitting = 0;
            for (const SqlitePageReader::Row& row : rows)
                fitting += FitsShape(row, *copy, true) ? 1 : 0;
            if (!rows.empty() && fitting * 2 <= rows.size()) {
                seen[static_cast<size_t>(page)] = false;
                whole = false;
                ++foreignPages;
                continue;
            }
            for (const SqlitePageReader::Row& row : rows)
                CopyRow(*copy, row, encoding);
        }
        if (!whole)
            qWarning().noquote() << "Library repair:" << copy->table->name
                                 << "has damaged pages; its rows are looked for page by page";
    }
    for (int root : others)
        reader.LeavesOf(root, seen);
    // The rows of songs deleted long ago must not come back from the free
    // pages; but a page a b-tree reaches is read through it, as SQLite reads
    // it, whatever the freelist says. A list the header leads astray (into a
    // b-tree, or not as long as the header counts) is not believed: the
    // freelist is then found by the look of its pages, as it is without the
    // header.
    bool sound = false;
    std::vector<int> free = reader.HeaderReads() ? reader.FreelistPages(&sound) : std::vector<int>();
    for (size_t i = 0; sound && i < free.size(); ++i)
        sound = !seen[static_cast<size_t>(free[i])];
    if (!sound) {
        if (reader.HeaderReads())
            qWarning() << "Library repair: the freelist the header names does not hold; it is found by its pages' look";
        free = reader.FreelistPagesByLook();
    }
    for (int page : free)
        seen[static_cast<size_t>(page)] = true;
    int strayPages = 0;
    int unclaimed = 0;
    for (int page = reader.NextPageWithData(2); page <= reader.PageCount(); page = reader.NextPageWithData(page + 1)) {
        if (seen[static_cast<size_t>(page)] || reader.TypeOf(page) != SqlitePageReader::TableLeaf)
            continue;
        PageRead();
        int bad = 0;
        const std::vector<SqlitePageReader::Row> rows = reader.LeafRows(page, &bad);
        badCells += bad;
        // The table whose shape the most rows have, when no other has as many.
        TableCopy* best = nullptr;
        int bestCount = 0;
        bool tie = false;
        for (TableCopy* copy : usable) {
            if (copy->table->twin)
                continue;
            int count = 0;
            for (const SqlitePageReader::Row& row : rows)
                count += FitsShape(row, *copy) ? 1 : 0;
            if (count > bestCount) {
                best = copy;
                bestCount = count;
                tie = false;
            } else if (count > 0 && count == bestCount) {
                tie = true;
            }
        }
        if (!best || tie) {
            unclaimed += rows.empty() ? 0 : 1;
            continue;
        }
        ++strayPages;
        for (const SqlitePageReader::Row& row : rows) {
            if (FitsShape(row, *best))
                CopyRow(*best, row, encoding);
        }
    }
    if (strayPages || unclaimed || badCells || foreignPages)
        qWarning().noquote() << "Library repair:" << strayPages << "pages read on their own," << unclaimed
                             << "pages of no table of the library," << badCells << "damaged cells left out,"
                             << foreignPages << "pages of another table met below a table's b-tree";
    for (TableCopy& copy : tables) {
        sqlite3_finalize(copy.insert);
        copy.insert = nullptr;
    }
}

// Entries and covers whose song did not read wait apart (a song added under
// a free MusicId must not take them over) until their song comes back from
// its file. The rows moved.
int SetAsideUnlinked(sqlite3* to, const char* table, const char* waiting, const char* columns)
{
    const QByteArray orphans = QByteArray(" from ") + table
                               + " where MusicId not in (select MusicId from MusicInfo where MusicId is not null)";
    const QByteArray move = QByteArray("insert into ") + waiting + " (" + columns + ") select " + columns + orphans;
    if (sqlite3_exec(to, move.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return 0;
    const QByteArray drop = "delete" + orphans;
    sqlite3_exec(to, drop.constData(), nullptr, nullptr, nullptr);
    return sqlite3_changes(to);
}

int RowsOf(sqlite3* db, const char* table)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QByteArray("select count(*) from ") + table;
    int rows = 0;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        rows = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return rows;
}

// ---------------------------------------------------------------- files

// SQLite's locks on a database file (its unix VFS): the pending byte at 1 GB,
// the reserved byte after it, then 510 bytes of shared locks; a WAL file's
// readers and writers lock bytes 120 to 128 of its "-shm" file.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kLockBytes = 512;
constexpr off_t kShmLocks = 120;
constexpr off_t kShmLockBytes = 9;
// The largest file whose rows are read; a larger one is kept aside unread.
constexpr qint64 kMostBytes = 0x7fff0000;
// Files are copied and compared this much at a time.
constexpr qint64 kChunk = 1 << 20;

// Whether another process holds a lock on `length` bytes from `start`.
bool LockedByOther(int fd, off_t start, off_t length)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    return fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Opens what lies at `path` for reading when it is a regular file (never a
// FIFO, a device or whatever a link leads to: none of them is opened, and
// nothing is ever waited for); -1 otherwise, with errno. `st` gets what it is.
int OpenRegular(const QString& path, struct stat* st)
{
    const QByteArray name = QFile::encodeName(path);
    if (lstat(name.constData(), st) != 0)
        return -1;
    if (!S_ISREG(st->st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat opened {};
    if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_dev != st->st_dev || opened.st_ino != st->st_ino)) {
        // Another thing took the name meanwhile.
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Opens `path` for writing (`flags` adds O_TRUNC or O_APPEND), made when
// missing, only when it is a regular file or nothing: the program's notes
// beside the library are its own, but a pipe or a device put at their name
// must neither hold the start nor be written to. -1 otherwise, with errno.
int OpenRegularToWrite(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | flags, 0666);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// `file` opened on what lies at `path` when it is a regular file: for reading
// (`flags` 0) or writing as OpenRegularToWrite does.
bool OpenNote(QFile& file, const QString& path, int flags = 0)
{
    struct stat st {};
    const int fd = flags == 0 ? OpenRegular(path, &st) : OpenRegularToWrite(path, flags);
    if (fd < 0)
        return false;
    const QIODevice::OpenMode mode =
        flags == 0 ? QIODevice::ReadOnly : (flags & O_APPEND ? QIODevice::Append : QIODevice::WriteOnly);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// The library file held while it is repaired: SQLite's writers elsewhere
// need the reserved byte, on which this keeps a read lock, so nobody writes
// to the file or starts a journal meanwhile. The file is read through this
// one descriptor only: closing any other descriptor of the file in this
// process would drop the lock.
class FileHold
{
public:
    enum Outcome { Taken, HeldByOther, NotPermitted, CannotOpen };
    ~FileHold()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // `path` must be a regular file (a link is not followed).
    Outcome Take(const QString& path)
    {
        m_fd = OpenRegular(path, &m_stat);
        if (m_fd < 0)
            return errno == EACCES || errno == EPERM ? NotPermitted : CannotOpen;
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kPendingByte;
        lock.l_len = 2;
        if (fcntl(m_fd, F_SETLK, &lock) != 0) {
            if (errno == EACCES || errno == EAGAIN)
                return HeldByOther;
            qWarning().noquote() << "Library repair: the file system keeps no locks:" << std::strerror(errno);
        }
        if (LockedByOther(m_fd, kPendingByte, kLockBytes))
            return HeldByOther;
        const int shm = ::open(QFile::encodeName(path + QStringLiteral("-shm")).constData(),
                               O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (shm >= 0) {
            const bool held = LockedByOther(shm, kShmLocks, kShmLockBytes);
            ::close(shm);
            if (held)
                return HeldByOther;
        }
        return Taken;
    }
    int Fd() const { return m_fd; }
    qint64 Size() const { return m_stat.st_size; }
    // The file as it is now, for the note of a rebuild begun: another file
    // in its place, or this one changed since, is another file.
    QByteArray Identity() const
    {
        return QByteArray::number(static_cast<qulonglong>(m_stat.st_dev)) + ' '
               + QByteArray::number(static_cast<qulonglong>(m_stat.st_ino)) + ' '
               + QByteArray::number(static_cast<qlonglong>(m_stat.st_size)) + ' '
               + QByteArray::number(static_cast<qlonglong>(m_stat.st_mtim.tv_sec)) + '.'
               + QByteArray::number(static_cast<qlonglong>(m_stat.st_mtim.tv_nsec));
    }

private:
    int m_fd = -1;
    struct stat m_stat {};
};

// Whether the files open as `a` and `b` hold the same `size` bytes: read a
// piece at a time, where either has data (holes read as zeros), so that two
// files of any size are compared in little memory, and sparse ones without
// reading their holes.
bool SameBytes(int a, int b, qint64 size)
{
    // Left unset: only what is read takes memory.
    const std::unique_ptr<char[]> one(new char[static_cast<size_t>(kChunk)]);
    const std::unique_ptr<char[]> two(new char[static_cast<size_t>(kChunk)]);
    for (qint64 at = 0; at < size;) {
        at = qMin(SparseFileImage::DataFrom(a, at, size), SparseFileImage::DataFrom(b, at, size));
        const qint64 bytes = qMin(kChunk, size - at);
        if (bytes <= 0)
            break;
        if (!SparseFileImage::ReadAt(a, one.get(), bytes, at) || !SparseFileImage::ReadAt(b, two.get(), bytes, at)
            || std::memcmp(one.get(), two.get(), static_cast<size_t>(bytes)) != 0)
            return false;
        at += bytes;
    }
    return true;
}

// Copies the `size` bytes of `from` into the empty file `to`: shared with
// the file where the file system can (a clone), else its data a piece at a
// time, the holes and the pieces of zeros left as holes, so that the copy
// takes no more of the disk than the file.
bool CopyBytes(int from, int to, qint64 size)
{
    if (ioctl(to, FICLONE, from) == 0)
        return true;
    const std::unique_ptr<char[]> chunk(new char[static_cast<size_t>(kChunk)]);
    for (qint64 at = SparseFileImage::DataFrom(from, 0, size); at < size;
         at = SparseFileImage::DataFrom(from, at, size)) {
        // Beyond `at`, whatever the file system answers (a file changed
        // between the two questions): the copy moves on.
        const qint64 hole = qMax(SparseFileImage::HoleFrom(from, at, size), at + 1);
        while (at < hole) {
            const qint64 bytes = qMin(kChunk, hole - at);
            if (!SparseFileImage::ReadAt(from, chunk.get(), bytes, at))
                return false;
            if (!SparseFileImage::AllZero(chunk.get(), bytes)) {
                for (qint64 done = 0; done < bytes;) {
                    const ssize_t put = pwrite(to, chunk.get() + done, static_cast<size_t>(bytes - done),
                                               static_cast<off_t>(at + done));
                    if (put < 0 && errno == EINTR)
                        continue;
                    if (put <= 0)
                        return false;
                    done += put;
                }
            }
            at += bytes;
        }
    }
    return ftruncate(to, static_cast<off_t>(size)) == 0;
}

// A copy of the file (open as `fd`, `size` bytes) kept at an earlier start
// that still has its bytes.
QString EarlierCopy(const QString& path, int fd, qint64 size)
{
    const QFileInfo file(path);
    const QStringList copies = file.dir().entryList({file.fileName() + QStringLiteral(".damaged-*")},
                                                    QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : copies) {
        if (name.endsWith(QLatin1String("-journal")) || name.endsWith(QLatin1String("-wal"))
            || name.endsWith(QLatin1String("-shm")))
            continue;
        const QString copy = file.dir().filePath(name);
        struct stat st {};
        const int other = OpenRegular(copy, &st);
        const bool same = other >= 0 && st.st_size == size && SameBytes(fd, other, size);
        if (other >= 0)
            ::close(other);
        if (same)
            return copy;
    }
    return QString();
}

// A name beside `path` for the file as it was, not taken yet.
QString FreeCopyName(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    for (int n = 0; n < 1000; ++n) {
        const QString name = path + QStringLiteral(".damaged-") + stamp + (n ? QStringLiteral("-%1").arg(n) : QString());
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
    return QString();
}

bool RenameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Where the copy of the library at `path` is written before it takes its
// name, and where its fresh library is built.
QString CopyingName(const QString& path)
{
    return path + QStringLiteral(".copying");
}
QString RebuildingName(const QString& path)
{
    return path + QStringLiteral(".rebuilding");
}
// The note of the rebuilds begun and not ended (see RebuildsCutShort).
QString TriesName(const QString& path)
{
    return path + QStringLiteral(".rebuild-tries");
}

// The file (open as `fd`, `size` bytes) kept under `name` beside `path`.
// Written under a name of its own and renamed once whole: a copy cut short
// (the program killed meanwhile) is never taken for the file, and the next
// one is written over it rather than beside it.
bool WriteCopy(const QString& path, const QString& name, int fd, qint64 size)
{
    const QByteArray part = QFile::encodeName(CopyingName(path));
    ::unlink(part.constData());
    const int copy = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (copy < 0)
        return false;
    const bool written = CopyBytes(fd, copy, size) && ::fsync(copy) == 0;
    ::close(copy);
    if (!written || QFileInfo::exists(name) || !RenameOver(CopyingName(path), name)) {
        ::unlink(part.constData());
        return false;
    }
    return true;
}

// The sidecar files SQLite keeps beside a library: a journal beside the new
// file would be taken for its own and "rolled back" into it.
const char* const kSidecars[] = {"-journal", "-wal", "-shm"};

// How many rebuilds of the file that is `identity` were begun and never
// ended: a rebuild notes itself before anything of it can fail or take long
// (reading, comparing or copying the file) and removes the note as it ends,
// so a note found at the start is a rebuild the program was killed in, or
// crashed in. A note left about another file counts for nothing.
int RebuildsCutShort(const QString& path, const QByteArray& identity)
{
    QFile note;
    if (!OpenNote(note, TriesName(path)))
        return 0;
    const QList<QByteArray> lines = note.read(4096).split('\n');
    if (lines.size() < 2 || lines.at(1) != identity)
        return 0;
    return qMax(0, lines.at(0).toInt());
}

// Notes the rebuild about to begin (the `tries`-th of the file that is
// `identity`), on the disk; false when no note could be written.
bool NoteRebuildBegun(const QString& path, const QByteArray& identity, int tries)
{
    QFile note;
    if (!OpenNote(note, TriesName(path), O_TRUNC))
        return false;
    const QByteArray text = QByteArray::number(tries) + '\n' + identity + '\n';
    const bool written = note.write(text) == text.size() && note.flush() && ::fsync(note.handle()) == 0;
    note.close();
    if (!written)
        QFile::remove(TriesName(path));
    return written;
}

void RemoveFreshLibrary(const QString& path)
{
    const QString fresh = RebuildingName(path);
    QFile::remove(fresh);
    for (const char* sidecar : kSidecars)
        QFile::remove(fresh + QLatin1String(sidecar));
}

} // namespace

void CreateWaitingIndexes(sqlite3* db)
{
    // Each song back from its file asks for its rows by MusicId: without an
    // index every question reads every waiting row. Only a rebuilt library
    // has the tables; on others the statements fail, as they may.
    sqlite3_exec(db, "create index if not exists MusicItemUnlinked_MusicId on MusicItemUnlinked (MusicId)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "create index if not exists CoverInfoUnlinked_MusicId on CoverInfoUnlinked (MusicId)", nullptr,
                 nullptr, nullptr);
}

bool CreateSchema(sqlite3* db, bool defaultLists)
{
    const bool fresh = sqlite3_exec(db, kCreateMusicList, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (fresh && defaultLists)
        InsertDefaultLists(db, false);
    sqlite3_exec(db, kCreateMusicItem, nullptr, nullptr, nullptr);
    sqlite3_exec(db, kCreateMusicInfo, nullptr, nullptr, nullptr);
    sqlite3_exec(db, kCreateCoverInfo, nullptr, nullptr, nullptr);
    // The library page asks for each song's covers and lists by MusicId while
    // it loads; without an index every question scans the whole table, and a
    // start with 100,000 songs took minutes instead of a second. Indexes add
    // no table or column, so older files read as before.
    sqlite3_exec(db, "create index if not exists CoverInfo_MusicId on CoverInfo (MusicId)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "create index if not exists MusicItem_MusicId on MusicItem (MusicId)", nullptr, nullptr,
                 nullptr);
    CreateWaitingIndexes(db);
    return fresh;
}

bool IsFileFault(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_FORMAT:
        return true;
    default:
        return false;
    }
}

bool IsBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

RepairResult FillFreshLibrary(sqlite3* to, const QByteArray& bytes)
{
    return FillFreshLibrary(to, bytes.isEmpty() ? nullptr : std::make_shared<const SparseFileImage>(bytes));
}

RepairResult FillFreshLibrary(sqlite3* to, std::shared_ptr<const SparseFileImage> bytes)
{
    RepairResult result;
    CreateSchema(to, false);
    for (const char* sql : {kCreatePendingRemoval, kCreateItemsUnlinked, kCreateCoversUnlinked})
        sqlite3_exec(to, sql, nullptr, nullptr, nullptr);
    CreateWaitingIndexes(to);
    std::vector<TableCopy> tables;
    if (bytes && bytes->Size() > 0)
        SalvageRows(std::move(bytes), to, tables);
    for (const TableCopy& copy : tables) {
        const QByteArray name(copy.table->name);
        int* count = name == "MusicList" ? &result.lists
                     : name == "MusicItem" ? &result.items
                     : name == "MusicInfo" ? &result.songs
                     : name == "CoverInfo" ? &result.covers
                                           : nullptr;
        if (count)
            *count = copy.copied;
    }
    result.items -= SetAsideUnlinked(to, "MusicItem", "MusicItemUnlinked", "ItemId, ListId, MusicId");
    result.covers -= SetAsideUnlinked(to, "CoverInfo", "CoverInfoUnlinked", "CoverId, MusicId, ImagePath");
    result.itemsWaiting = RowsOf(to, "MusicItemUnlinked");
    result.coversWaiting = RowsOf(to, "CoverInfoUnlinked");
    InsertDefaultLists(to, result.lists > 0);
    return result;
}

RepairResult RebuildLibrary(const QString& path)
{
    RepairResult result;
    // Only a regular file is ever opened: whatever else lies there (a folder,
    // a FIFO, a device, a socket, a link to one of them) is moved aside
    // unopened, as is a file too large to read or one that cannot be read.
    FileHold hold;
    bool readable = false;
    switch (hold.Take(path)) {
    case FileHold::HeldByOther:
        qWarning().noquote() << "Library repair:" << path << "is in use by another program; left as it is";
        result.inUse = true;
        return result;
    case FileHold::NotPermitted:
        qWarning().noquote() << "Library repair:" << path << "may not be read; left as it is";
        result.notPermitted = true;
        return result;
    case FileHold::Taken:
        readable = hold.Size() <= kMostBytes;
        break;
    case FileHold::CannotOpen:
        break;
    }

    // A rebuild the program was killed or crashed in is tried once more (it
    // may have been cut short by something else); cut short again, the file
    // would stop every start the same way: the library starts fresh, and the
    // file's rows stay in its copy. The rebuild is noted before anything of
    // it can fail or take long (the copy too, and the comparison with an
    // earlier one), and the note goes as it ends, whichever way.
    const QByteArray identity = readable ? hold.Identity() : QByteArray();
    const int cutShort = readable ? RebuildsCutShort(path, identity) : 0;
    const bool readRows = readable && cutShort < 2;
    if (cutShort > 0)
        qCritical().noquote() << "Library repair: a rebuild of" << path
                              << (readRows ? "was cut short; it is tried once more"
                                           : "was cut short twice; a fresh library is made, the file's rows stay "
                                             "in its copy");
    struct TriesNote {
        QString path;
        ~TriesNote()
        {
            // Only a note: whatever else was put at its name stays.
            struct stat st {};
            const QByteArray name = QFile::encodeName(TriesName(path));
            if (lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
                ::unlink(name.constData());
        }
    } tries{path};
    if (readable && !NoteRebuildBegun(path, identity, cutShort + 1))
        qWarning().noquote() << "Library repair: the rebuild cannot be noted beside" << path;
    if (readable)
        PageRead();

    // The file as it was: a copy (made once), or, when it cannot be read or
    // is no file at all, the thing itself moved aside.
    bool movedAside = false;
    if (readable) {
        result.keptCopy = EarlierCopy(path, hold.Fd(), hold.Size());
        if (result.keptCopy.isEmpty()) {
            const QString copy = FreeCopyName(path);
            if (!copy.isEmpty() && WriteCopy(path, copy, hold.Fd(), hold.Size()))
                result.keptCopy = copy;
        }
        if (result.keptCopy.isEmpty()) {
            // No room for a copy: the file stays where it is, as it is.
            qCritical().noquote() << "Library repair: no copy of" << path << "could be made; left as it is";
            return result;
        }
    } else {
        const QString aside = FreeCopyName(path);
        if (aside.isEmpty() || !RenameOver(path, aside)) {
            qCritical().noquote() << "Library repair: could not move" << path << "aside:" << std::strerror(errno);
            return result;
        }
        result.keptCopy = aside;
        movedAside = true;
    }
    auto giveBack = [&] {
        if (movedAside) {
            RenameOver(result.keptCopy, path);
            result.keptCopy.clear();
        }
    };
    // The file's bytes for its rows: pieces of zeros take no memory, the
    // holes of a sparse file are not even read.
    std::shared_ptr<SparseFileImage> image;
    if (readRows) {
        image = std::make_shared<SparseFileImage>();
        if (!image->Read(hold.Fd(), hold.Size())) {
            qCritical().noquote() << "Library repair:" << path << "could not be read whole:" << std::strerror(errno);
            image.reset();
        }
    }

    // The fresh library, built beside the file and put in its place in one
    // step; what a rebuild cut short left of it goes first.
    const QString fresh = RebuildingName(path);
    RemoveFreshLibrary(path);
    sqlite3* to = nullptr;
    if (sqlite3_open(QFile::encodeName(fresh).constData(), &to) != SQLITE_OK) {
        qCritical().noquote() << "Library repair: cannot make" << fresh << sqlite3_errmsg(to);
        sqlite3_close(to);
        giveBack();
        return result;
    }
    sqlite3_exec(to, "begin", nullptr, nullptr, nullptr);
    const QString keptCopy = result.keptCopy;
    result = FillFreshLibrary(to, std::move(image));
    result.keptCopy = keptCopy;
    result.rowsLeftInCopy = readable && !readRows;
    const int committed = sqlite3_exec(to, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(to);
    if (committed != SQLITE_OK) {
        qCritical().noquote() << "Library repair: the fresh library could not be written";
        RemoveFreshLibrary(path);
        giveBack();
        return result;
    }

    // Nobody writes to the file now (the hold): a journal or WAL beside it is
    // a crashed writer's, kept with the copy, never met by the new file.
    for (const char* sidecar : kSidecars) {
        const QString old = path + QLatin1String(sidecar);
        if (QFileInfo::exists(old) && !RenameOver(old, result.keptCopy + QLatin1String(sidecar)))
            QFile::remove(old);
    }
    if (!RenameOver(fresh, path)) {
        qCritical().noquote() << "Library repair: could not put the fresh library in place:" << std::strerror(errno);
        RemoveFreshLibrary(path);
        giveBack();
        return result;
    }
    result.rebuilt = true;
    qWarning().noquote() << "Library repair:" << path << "rebuilt;" << result.songs << "songs," << result.lists
                         << "lists," << result.items << "list entries," << result.covers << "covers saved,"
                         << result.itemsWaiting << "entries and" << result.coversWaiting
                         << "covers wait for their songs; the file as it was is" << result.keptCopy;
    return result;
}

LibraryPlace InspectPlace(const QString& place)
{
    LibraryPlace found;
    found.path = place;
    const QByteArray name = QFile::encodeName(place);
    struct stat st {};
    if (lstat(name.constData(), &st) != 0) {
        found.kind = errno == EACCES || errno == EPERM ? LibraryPlace::NotPermitted : LibraryPlace::Missing;
        return found;
    }
    if (S_ISLNK(st.st_mode)) {
        // Followed for what it leads to; a link that leads nowhere is left to
        // SQLite, which makes the library where it points.
        if (stat(name.constData(), &st) != 0) {
            found.kind = errno == EACCES || errno == EPERM ? LibraryPlace::NotPermitted : LibraryPlace::Missing;
            return found;
        }
        const QString target = S_ISREG(st.st_mode) ? QFileInfo(place).canonicalFilePath() : QString();
        if (!target.isEmpty())
            found.path = target;
    }
    if (S_ISDIR(st.st_mode))
        found.kind = LibraryPlace::Folder;
    else if (!S_ISREG(st.st_mode))
        found.kind = LibraryPlace::NotAFile;
    else if (faccessat(AT_FDCWD, QFile::encodeName(found.path).constData(), R_OK, AT_EACCESS) != 0
             && (errno == EACCES || errno == EPERM))
        found.kind = LibraryPlace::NotPermitted;
    else
        found.kind = LibraryPlace::File;
    return found;
}

bool SetAsideSidecarsNotFiles(const QString& path, QString* stuck)
{
    for (const char* sidecar : kSidecars) {
        const QString name = path + QLatin1String(sidecar);
        // What SQLite would open there: a link is followed, and one that
        // leads nowhere is nothing to SQLite.
        struct stat st {};
        if (stat(QFile::encodeName(name).constData(), &st) != 0 || S_ISREG(st.st_mode))
            continue;
        const QString aside = FreeCopyName(name);
        if (aside.isEmpty() || !RenameOver(name, aside)) {
            qCritical().noquote() << "Library:" << name << "is no file and could not be moved aside:"
                                  << std::strerror(errno);
            *stuck = name;
            return false;
        }
        qWarning().noquote() << "Library:" << name << "is no file; moved aside unopened as" << aside;
    }
    return true;
}

void RemoveRebuildLeftovers(const QString& path)
{
    if (QFileInfo::exists(RebuildingName(path)) || QFileInfo::exists(RebuildingName(path) + QLatin1String("-journal")))
        qWarning().noquote() << "Library repair: removing what a rebuild cut short left beside" << path;
    RemoveFreshLibrary(path);
    QFile::remove(TriesName(path));
    QFile::remove(CopyingName(path));
}

void SetRebuildPageHook(void (*hook)())
{
    g_pageHook.store(hook);
}

// ---------------------------------------------------------------- notes

namespace {
// Guards the notes file and its path (any thread may note a song).
QMutex g_notesLock;
QString g_notesPath;

const qint64 kMostNotesBytes = 64 * 1024 * 1024;
const QChar kSongMark = QLatin1Char('S');
const QChar kFolderMark = QLatin1Char('F');

QString NotesPathLocked()
{
    return g_notesPath.isEmpty() ? QString() : g_notesPath + QStringLiteral(".outside");
}

void AppendNoteLocked(QChar mark, const QString& path)
{
    const QString notes = NotesPathLocked();
    if (notes.isEmpty() || path.isEmpty())
        return;
    QFile file;
    if (!OpenNote(file, notes, O_APPEND)) {
        qWarning().noquote() << "Library notes: cannot write" << notes << std::strerror(errno);
        return;
    }
    // Paths hold no line break the program makes; one would end the entry.
    QString line = path;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray entry = QString(mark + QLatin1Char('\t') + line + QLatin1Char('\n')).toUtf8();
    // A full disk takes nothing: said in the log. The song still comes in
    // at a later start, from the output folder.
    if (file.write(entry) != entry.size() || !file.flush())
        qWarning().noquote() << "Library notes: cannot write" << notes << file.errorString();
}
} // namespace

void SetNotesLibraryPath(const QString& library)
{
    QMutexLocker guard(&g_notesLock);
    g_notesPath = library;
}

} // namespace music_db

void DB_NoteSongOutside(const QString& path)
{
    QMutexLocker guard(&music_db::g_notesLock);
    music_db::AppendNoteLocked(music_db::kSongMark, path);
}

namespace music_db {
namespace {
// The notes file's lines (entries), empty when there is none.
QList<QByteArray> NoteLinesLocked()
{
    QFile file;
    if (NotesPathLocked().isEmpty() || !OpenNote(file, NotesPathLocked()))
        return {};
    // Far more than the notes of any real wait; a larger file is not the
    // program's, and is left as it is.
    if (file.size() > kMostNotesBytes) {
        qWarning().noquote() << "Library notes:" << NotesPathLocked() << "is" << file.size()
                             << "bytes, more than any notes; left unread";
        return {};
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace
} // namespace music_db

OutsideSongNotes DB_ReadOutsideNotes()
{
    OutsideSongNotes notes;
    QMutexLocker guard(&music_db::g_notesLock);
    const QList<QByteArray> lines = music_db::NoteLinesLocked();
    notes.entries = lines.size();
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw);
        if (line.size() < 3 || line.at(1) != QLatin1Char('\t'))
            continue;
        QStringList& list = line.at(0) == music_db::kFolderMark ? notes.folders : notes.songs;
        const QString entry = line.mid(2);
        if (!list.contains(entry))
            list.append(entry);
    }
    return notes;
}

void DB_ForgetOutsideNotes(int entries)
{
    if (entries <= 0)
        return;
    QMutexLocker guard(&music_db::g_notesLock);
    const QString path = music_db::NotesPathLocked();
    const QList<QByteArray> lines = music_db::NoteLinesLocked();
    if (entries >= lines.size()) {
        if (!QFile::remove(path))
            qWarning().noquote() << "Library notes: cannot remove" << path;
        return;
    }
    QFile file;
    if (!music_db::OpenNote(file, path, O_TRUNC)) {
        qWarning().noquote() << "Library notes: cannot rewrite" << path << std::strerror(errno);
        return;
    }
    for (int i = entries; i < lines.size(); ++i)
        file.write(lines.at(i) + '\n');
}
