#pragma once

// Reads the rows of an SQLite database file straight from its pages, for a
// file SQLite itself refuses to walk: a table whose interior pages are
// damaged still has its rows on its leaf pages. Every offset, length and page
// number read from the file is checked before it is used; a cell that fails
// any check is left out, never guessed at, so what comes back is exactly what
// the file holds.
//
// The file's bytes are held by the reader (a shared image, in which pieces of
// zeros take no memory); the texts and blobs of the rows point into them, or
// into the row's own buffer when a row went on over overflow pages, and live
// as long as both.
//
// What reading costs is bounded by the file's size, whatever its numbers say,
// and the bound is kept per cell, so that a damaged cell costs no other row:
// the cells of a page are met in byte order, and a cell whose claimed bytes
// reach another's start (one that repeats or overlaps another, as SQLite's
// check refuses them, or a damaged one) is read only where no such cell
// looked before it, while every other cell is read on its own bytes. A record
// has at most kMaxFields values. Where each page's overflow chain leads is
// worked out once for the whole file; a chain serves one row, taken by the
// first row that reads whole over it, and a chain that does not read whole
// for a row takes nothing from the row whose chain it is.
//
// Thread contract: the file, its geometry and the page types are fixed at
// construction; what is known of the overflow chains grows as rows are read.
// One thread at a time reads from a reader.

#include "SparseFileImage.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class SqlitePageReader
{
public:
    enum PageType {
        IndexInterior = 0x02,
        TableInterior = 0x05,
        IndexLeaf = 0x0a,
        TableLeaf = 0x0d,
    };
    // The most values a record may have: SQLite's own limit on a table's
    // columns (SQLITE_MAX_COLUMN), so that no row SQLite can read is left
    // out. A record with more is no row of any table and is left out: its
    // values would cost memory many times its bytes.
    static constexpr int kMaxFields = 2000;
    // Storage classes as SQLite numbers them (SQLITE_INTEGER ...).
    enum FieldType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

    struct Field {
        int type = Null;
        int64_t integer = 0;
        double real = 0;
        const char* data = nullptr;   // Text and Blob: the bytes
        int size = 0;
    };
    struct Row {
        int64_t rowid = 0;
        std::vector<Field> fields;
        // The record as stored: its header and body, one run of bytes.
        const char* payload = nullptr;
        int payloadSize = 0;
        // The payload of a row that went on over overflow pages, put together.
        QByteArray spilled;
    };

    // `pageSize` 0: the file header's, or, when the header does not read, the
    // size at which the most pages read as table leaves.
    explicit SqlitePageReader(const QByteArray& file, int pageSize = 0);
    explicit SqlitePageReader(std::shared_ptr<const SparseFileImage> file, int pageSize = 0);

    // False when no page size could be found: nothing reads.
    bool Valid() const { return m_pageSize > 0; }
    int PageSize() const { return m_pageSize; }
    int UsableSize() const { return m_usable; }
    // Pages the file holds, the last one possibly cut short.
    int PageCount() const { return m_pageCount; }
    // SQLITE_UTF8, SQLITE_UTF16LE or SQLITE_UTF16BE, as the header says (UTF-8
    // when it does not read).
    int TextEncoding() const { return m_encoding; }

    // The b-tree page type of `page` (1-based), 0 when it is none or not there.
    int TypeOf(int page) const;
    // The first page from `page` on that holds a byte other than zero
    // (PageCount() + 1 when none does): the pages between hold nothing.
    int NextPageWithData(int page) const;
    // The rows of table leaf `page` whose cells are whole and well formed, in
    // cell order; `bad` (may be null) gets the number of cells left out. A
    // cell whose overflow chain reads whole over pages another row's chain
    // took is left out; a cell read again keeps its own pages.
    std::vector<Row> LeafRows(int page, int* bad = nullptr) const;
    // The table leaf pages below `root`, left to right, as far as its
    // interior pages read. Pages already marked in `seen` are not entered;
    // every page entered is marked. `whole` (may be null) is false when some
    // page of the tree did not read.
    std::vector<int> LeavesOf(int root, std::vector<bool>& seen, bool* whole = nullptr) const;
    // Whether the file begins with an SQLite header.
    bool HeaderReads() const { return m_header; }
    // The pages of the freelist, as far as it reads from the header on.
    // `sound` (may be null) is false when the list is not to be believed: a
    // trunk that is a b-tree page, out of the file or met twice, a count a
    // trunk cannot hold, a page listed twice, or a length other than the
    // header's count of free pages.
    std::vector<int> FreelistPages(bool* sound = nullptr) const;
    // Without the header: the pages that look like freelist trunk pages (no
    // b-tree page, a next trunk and a count in range, every page it lists
    // in the file), with the pages they list.
    std::vector<int> FreelistPagesByLook() const;

    // Reads one leaf page image on its own (no overflow pages to follow):
    // what the fuzz entry point and the page guess use.
    static std::vector<Row> LeafRowsOfImage(const char* page, int bytes, int usable, int headerOffset,
                                            int* bad = nullptr);

private:
    void Init(int pageSize);
    const char* PageData(int page, int* present) const;
    // Reads the cell at `offset` of `page` (number `pageNumber`), whose bytes
    // must end before `limit`; `end` gets the end of the bytes of the page it
    // looked at.
    bool ReadCell(int pageNumber, const char* page, int limit, int offset, Row& row, int* end) const;
    // The pages of the overflow chain from `page` on up to the page whose
    // next is none (that one counted), and that page in `last`; -1 when the
    // chain runs out of the file, into page 1 or a page cut short, or back
    // on itself. Worked out once for each page of the file.
    int ChainLength(int page, int* last) const;

    std::shared_ptr<const SparseFileImage> m_file;
    int m_pageSize = 0;
    int m_usable = 0;
    int m_pageCount = 0;
    int m_encoding = 1;
    bool m_header = false;
    // Sized on the first chain followed: for each page, the length of the
    // chain from it (0 not known yet, -1 none, -2 being worked out) and its
    // last page; for each last page, the cell (its leaf page and offset)
    // whose row took the chain (0: none yet) and the cells whose record did
    // not read over it, which it is given to twice at most.
    mutable std::vector<int32_t> m_chainLength;
    mutable std::vector<int32_t> m_chainLast;
    mutable std::vector<uint64_t> m_chainOwner;
    mutable std::vector<uint8_t> m_chainRefused;
    mutable std::vector<int> m_chainPath;
};
