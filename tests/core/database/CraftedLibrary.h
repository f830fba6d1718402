#pragma once

// Library files made by hand so that their own numbers ask a reader for far
// more than their bytes: leaf pages of thousands of pointers to one record of
// thousands of NULL values, leaves whose cells all go on over one overflow
// chain, and a real library whose header leads its freelist into a table's
// b-tree. Whatever reading one costs must stay in proportion to its size.
// The tests, the repair benchmark and the fuzz seeds make them here.

#include "MusicDatabase.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace crafted_library {

inline void Put16(QByteArray& bytes, qint64 at, unsigned value)
{
    bytes[static_cast<int>(at)] = static_cast<char>(value >> 8);
    bytes[static_cast<int>(at + 1)] = static_cast<char>(value);
}

inline void Put32(QByteArray& bytes, qint64 at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<int>(at + i)] = static_cast<char>(value >> (24 - 8 * i));
}

inline uint32_t Get32(const QByteArray& bytes, qint64 at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uchar>(bytes[static_cast<int>(at + i)]);
    return value;
}

inline QByteArray Varint(uint64_t value)
{
    // Up to 2^56, which is all these files need: 7 bits a byte, high first.
    QByteArray out;
    do {
        out.prepend(static_cast<char>((value & 0x7f) | (out.isEmpty() ? 0 : 0x80)));
        value >>= 7;
    } while (value);
    return out;
}

// SQLite's header of a file of `pages` pages of `pageSize` bytes, as SQLite
// writes it, over the first 100 bytes of `file`.
inline void PutHeader(QByteArray& file, int pageSize, int pages)
{
    std::memcpy(file.data(), "SQLite format 3", 16);
    Put16(file, 16, pageSize == 65536 ? 1 : static_cast<unsigned>(pageSize));
    file[18] = 1;
    file[19] = 1;
    file[21] = 64;
    file[22] = 32;
    file[23] = 32;
    Put32(file, 24, 1);
    Put32(file, 28, static_cast<uint32_t>(pages));
    Put32(file, 44, 4);
    Put32(file, 56, 1);
    Put32(file, 92, 1);
    Put32(file, 96, 3040001);
}

// A table leaf page's header at `at`: `cells` cells, content from `content`.
inline void PutLeafHeader(QByteArray& file, qint64 at, int cells, int content)
{
    file[static_cast<int>(at)] = 0x0d;
    Put16(file, at + 3, static_cast<unsigned>(cells));
    Put16(file, at + 5, static_cast<unsigned>(content));
}

// A record of `fields` NULL values: its header is all it has.
inline QByteArray NullRecord(int fields)
{
    int headerSize = fields + 1;
    while (Varint(static_cast<uint64_t>(headerSize)).size() + fields != headerSize)
        ++headerSize;
    return Varint(static_cast<uint64_t>(headerSize)) + QByteArray(fields, '\0');
}

// `bytes` of table leaf pages of `pageSize` bytes (the last one cut where
// the file ends), each holding one record of NULL values and as many
// pointers to it as fit beside it. `fields` values a record (0: twice as
// many as the pointers, the page half pointers and half record). With
// `header`, the file begins with SQLite's header; without, with zeros, and
// the page size has to be guessed.
inline QByteArray WideRecordPages(int pageSize, qint64 bytes, int fields = 0, bool header = true)
{
    const int pages = static_cast<int>((bytes + pageSize - 1) / pageSize);
    QByteArray file(static_cast<int>(bytes), '\0');
    for (int page = 1; page <= pages; ++page) {
        const qint64 start = static_cast<qint64>(page - 1) * pageSize;
        const int present = static_cast<int>(qMin<qint64>(pageSize, bytes - start));
        const int head = page == 1 ? 100 : 0;
        const int room = present - head - 8 - 12;
        int pointers = fields ? (room - fields - 6) / 2 : room / 4;
        pointers = qBound(0, pointers, 65535);
        if (pointers == 0)
            continue;
        const QByteArray record = NullRecord(fields ? fields : 2 * pointers);
        const QByteArray cell = Varint(static_cast<uint64_t>(record.size())) + Varint(static_cast<uint64_t>(page))
                                + record;
        const int content = head + 8 + 2 * pointers;
        if (content + cell.size() > present)
            continue;
        PutLeafHeader(file, start + head, pointers, content);
        for (int i = 0; i < pointers; ++i)
            Put16(file, start + head + 8 + 2 * i, static_cast<unsigned>(content));
        file.replace(static_cast<int>(start + content), cell.size(), cell);
    }
    if (header)
        PutHeader(file, pageSize, pages);
    return file;
}

// A file of 512-byte pages whose `leaves` table leaves (pages 2 on) are full
// of cells that all go on over one overflow chain of `leaves` pages (the
// pages after them): each cell claims the whole chain. Page 1 is an empty
// table leaf under SQLite's header. The record is one blob.
struct SharedChain {
    QByteArray file;
    int cells = 0;          // cells in all
    int firstChainPage = 0;
    int64_t payload = 0;    // each cell's record size
};

inline SharedChain SharedOverflowChain(int leaves)
{
    constexpr int kPage = 512;
    constexpr int kLocal = 39;   // what stays on the leaf of a long payload at 512 usable bytes
    constexpr int kPerPage = kPage - 4;
    SharedChain made;
    const int pages = 1 + 2 * leaves;
    made.file = QByteArray(pages * kPage, '\0');
    made.firstChainPage = 2 + leaves;
    made.payload = kLocal + static_cast<int64_t>(leaves) * kPerPage;
    // The record: a header of its size and one blob's type, then the blob.
    int headerSize = 2;
    QByteArray type;
    do {
        ++headerSize;
        type = Varint(static_cast<uint64_t>(12 + 2 * (made.payload - headerSize)));
    } while (1 + type.size() > headerSize);
    QByteArray record = Varint(static_cast<uint64_t>(headerSize)) + type;
    record += QByteArray(kLocal - record.size(), 'r');
    PutHeader(made.file, kPage, pages);
    PutLeafHeader(made.file, 100, 0, kPage);
    for (int leaf = 0; leaf < leaves; ++leaf) {
        const qint64 start = static_cast<qint64>(1 + leaf) * kPage;
        std::vector<QByteArray> cells;
        int used = 8;
        for (int rowid = 1 + leaf * 100;; ++rowid) {
            QByteArray cell = Varint(static_cast<uint64_t>(made.payload)) + Varint(static_cast<uint64_t>(rowid))
                              + record + QByteArray(4, '\0');
            Put32(cell, cell.size() - 4, static_cast<uint32_t>(made.firstChainPage));
            if (used + 2 + cell.size() > kPage)
                break;
            used += 2 + cell.size();
            cells.push_back(cell);
        }
        int content = kPage;
        for (size_t i = 0; i < cells.size(); ++i) {
            content -= cells[i].size();
            made.file.replace(static_cast<int>(start + content), cells[i].size(), cells[i]);
            Put16(made.file, start + 8 + 2 * static_cast<qint64>(i), static_cast<unsigned>(content));
        }
        PutLeafHeader(made.file, start, static_cast<int>(cells.size()), content);
        made.cells += static_cast<int>(cells.size());
    }
    for (int i = 0; i < leaves; ++i) {
        const qint64 start = static_cast<qint64>(made.firstChainPage - 1 + i) * kPage;
        made.file.replace(static_cast<int>(start + 4), kPerPage, QByteArray(kPerPage, 'o'));
        Put32(made.file, start, i + 1 < leaves ? static_cast<uint32_t>(made.firstChainPage + i + 1) : 0);
    }
    return made;
}

// ---------------------------------------------------------------- damaged cells

// One byte of a cell's payload size changed, as a failing disk or a stray
// write changes it. Whatever the size then claims (more than the page holds,
// or more than fits so that the record seems to go on over overflow pages,
// its first one read from the next cell's bytes; or less than the record), it
// is that cell's row alone that no longer reads.
enum class CellDamage {
    Bit6Flipped,   // bit 6 of its first byte flipped: 8,192 bytes more or 64 fewer, or 64 more for a small one
    OneLess,       // its last byte one less: the record is one byte longer than the size
    RunsOn,        // its last byte's continuation bit set: the size runs on into the rowid
    Huge,          // its first byte 0xff: the size runs on, past the page, over overflow pages
};

inline const char* Name(CellDamage how)
{
    switch (how) {
    case CellDamage::Bit6Flipped:
        return "Bit6Flipped";
    case CellDamage::OneLess:
        return "OneLess";
    case CellDamage::RunsOn:
        return "RunsOn";
    default:
        return "Huge";
    }
}

// Changes the payload size of the cell lowest on each table leaf page of
// `pages` (1-based, of `pageSize` bytes); the rowids of the cells changed,
// as they were.
inline std::vector<int64_t> DamageLowestCells(QByteArray& file, int pageSize, const std::vector<int>& pages,
                                              CellDamage how)
{
    std::vector<int64_t> rowids;
    for (int page : pages) {
        const qint64 start = static_cast<qint64>(page - 1) * pageSize;
        const qint64 header = start + (page == 1 ? 100 : 0);
        if (static_cast<uchar>(file[static_cast<int>(header)]) != 0x0d)
            continue;
        const int cells = static_cast<int>(Get32(file, header + 1) & 0xffff);
        int lowest = pageSize;
        for (int i = 0; i < cells; ++i) {
            const qint64 at = header + 8 + 2 * i;
            lowest = qMin(lowest, static_cast<uchar>(file[static_cast<int>(at)]) << 8
                                      | static_cast<uchar>(file[static_cast<int>(at + 1)]));
        }
        if (cells == 0 || lowest >= pageSize)
            continue;
        const qint64 cell = start + lowest;
        int sizeBytes = 1;
        while (sizeBytes < 9 && (static_cast<uchar>(file[static_cast<int>(cell + sizeBytes - 1)]) & 0x80))
            ++sizeBytes;
        uint64_t rowid = 0;
        for (qint64 at = cell + sizeBytes;; ++at) {
            const uchar byte = static_cast<uchar>(file[static_cast<int>(at)]);
            rowid = rowid << 7 | (byte & 0x7f);
            if (!(byte & 0x80))
                break;
        }
        rowids.push_back(static_cast<int64_t>(rowid));
        const int first = static_cast<int>(cell);
        const int last = static_cast<int>(cell + sizeBytes - 1);
        switch (how) {
        case CellDamage::Bit6Flipped:
            file[first] = static_cast<char>(file[first] ^ 0x40);
            break;
        case CellDamage::OneLess:
            file[last] = static_cast<char>((file[last] & 0x80) | ((file[last] - 1) & 0x7f));
            break;
        case CellDamage::RunsOn:
            file[last] = static_cast<char>(file[last] | 0x80);
            break;
        case CellDamage::Huge:
            file[first] = static_cast<char>(0xff);
            break;
        }
    }
    return rowids;
}

// ---------------------------------------------------------------- freelist

inline bool Exec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
                    && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The first integer `sql` gives on the file at `path`, -1 for none.
inline qint64 Number(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    qint64 value = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// A library of `songs` songs on pages of `pageSize` bytes as the program
// makes it, each in a play list, every fifth with a cover, after `deleted`
// more songs (and their entries and covers) were deleted by a program that
// leaves what it deletes on the free pages: the freelist holds leaves full of
// rows that must not come back.
inline bool LibraryOfSongs(const QString& path, int songs, int deleted = 0, int pageSize = 1024)
{
    if (DB_OpenDatabaseFile(path) != 0)
        return false;
    DB_CloseDatabase();
    const QByteArray fill =
        QStringLiteral("pragma page_size = %3; vacuum; begin;"
                       "insert into MusicList values (5, 'Mix');"
                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "insert into MusicInfo select i, '/music/a song with a long enough name ' || i || '.mp3', "
                       "'Title ' || i, '03:25', 'Artist ' || (i % 37), 'Album', 'Pop', '05/01/2024 10:00', 0, '', '', "
                       "'1999' from n;"
                       "insert into MusicItem select MusicId, 5, MusicId from MusicInfo;"
                       "insert into CoverInfo select MusicId, MusicId, '/covers/' || MusicId || '.jpg' "
                       "from MusicInfo where MusicId % 5 = 0;"
                       "commit;"
                       "pragma secure_delete = off;"
                       "delete from MusicItem where MusicId > %2; delete from CoverInfo where MusicId > %2;"
                       "delete from MusicInfo where MusicId > %2;")
            .arg(songs + deleted)
            .arg(songs)
            .arg(pageSize)
            .toUtf8();
    return Exec(path, fill.constData()) && (deleted == 0 || Number(path, "pragma freelist_count") > 0);
}

} // namespace crafted_library
