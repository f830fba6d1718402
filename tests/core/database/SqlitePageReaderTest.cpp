// The page reader against SQLite itself: for files of every page size, text
// encoding and reserved space, every row of a table's b-tree reads exactly as
// SQLite reads it, values of every kind, rows that go on over several
// overflow pages among them; a cut inside a page keeps only the cells that
// lie whole before the cut.
#include "SqlitePageReader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct FileKind {
    int pageSize;
    const char* encoding;
    int reserved;
};

void PrintTo(const FileKind& kind, std::ostream* os)
{
    *os << kind.pageSize << " " << kind.encoding << " reserved " << kind.reserved;
}

// A value as both readers give it: type and bytes (UTF-8 for texts).
using Value = std::pair<int, QByteArray>;
using Row = std::vector<Value>;

class SqlitePageReaderTest : public ::testing::TestWithParam<FileKind> {
protected:
    void SetUp() override
    {
        path = dir.filePath("t.db");
        const FileKind kind = GetParam();
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.toUtf8().constData(), &db));
        const QByteArray setup = QStringLiteral("pragma page_size = %1; pragma encoding = '%2';")
                                     .arg(kind.pageSize)
                                     .arg(kind.encoding)
                                     .toUtf8();
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr));
        int reserved = kind.reserved;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved);
        // Integers of every width and sign, reals, texts (empty, non-ASCII, and
        // long enough for one or several overflow pages), blobs and NULLs.
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_exec(db,
                               "create table t (a int primary key, b text, c, d real);"
                               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 700) "
                               "insert into t select "
                               "  case i % 7 when 0 then -i when 1 then i * 100000 when 2 then i * 10000000000 "
                               "    when 3 then -i * 1099511627776 when 4 then i * 256 else i end, "
                               "  case when i % 97 = 0 then printf('%.*c', 70000 + i, 'x') "
                               "    when i % 13 = 0 then '' when i % 11 = 0 then 'Caf\xc3\xa9 \xe9\x9f\xb3 ' || i "
                               "    else 'title ' || i end, "
                               "  case i % 5 when 0 then null when 1 then randomblob(i % 300) when 2 then 0 "
                               "    when 3 then 1 else x'00ff' end, "
                               "  i / 7.0 from n;"
                               "delete from t where a % 10 = 3;",
                               nullptr, nullptr, nullptr))
            << sqlite3_errmsg(db);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "select rootpage from sqlite_master where name = 't'", -1, &stmt,
                                                nullptr));
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(stmt));
        root = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "select rowid, a, b, c, d from t order by rowid", -1, &stmt,
                                                nullptr));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Row row;
            for (int i = 1; i <= 4; ++i) {
                const int type = sqlite3_column_type(stmt, i);
                QByteArray bytes;
                if (type == SQLITE_TEXT)
                    bytes = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                       sqlite3_column_bytes(stmt, i));
                else if (type == SQLITE_BLOB)
                    bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                       sqlite3_column_bytes(stmt, i));
                else if (type == SQLITE_INTEGER)
                    bytes = QByteArray::number(sqlite3_column_int64(stmt, i));
                else if (type == SQLITE_FLOAT)
                    bytes = QByteArray::number(sqlite3_column_double(stmt, i), 'g', 17);
                row.push_back({type, bytes});
            }
            expected[sqlite3_column_int64(stmt, 0)] = row;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }

    // The reader's values as SQLite gives them. SQLite stores a real that is
    // a whole number as an integer, and makes it a real again as it reads it
    // for a column of real affinity (the last one here).
    static Row AsSqlite(const SqlitePageReader::Row& row, int encoding)
    {
        Row values;
        for (SqlitePageReader::Field field : row.fields) {
            if (values.size() == 3 && field.type == SqlitePageReader::Integer) {
                field.type = SqlitePageReader::Real;
                field.real = static_cast<double>(field.integer);
            }
            QByteArray value;
            if (field.type == SqlitePageReader::Text) {
                const QByteArray raw(field.data, field.size);
                if (encoding == SQLITE_UTF8)
                    value = raw;
                else {
                    QString text(field.size / 2, Qt::Uninitialized);
                    for (int i = 0; i < field.size / 2; ++i) {
                        const auto lo = static_cast<uchar>(raw[2 * i + (encoding == SQLITE_UTF16LE ? 0 : 1)]);
                        const auto hi = static_cast<uchar>(raw[2 * i + (encoding == SQLITE_UTF16LE ? 1 : 0)]);
                        text[i] = QChar(static_cast<ushort>(hi << 8 | lo));
                    }
                    value = text.toUtf8();
                }
            } else if (field.type == SqlitePageReader::Blob) {
                value = QByteArray(field.data, field.size);
            } else if (field.type == SqlitePageReader::Integer) {
                value = QByteArray::number(static_cast<qlonglong>(field.integer));
            } else if (field.type == SqlitePageReader::Real) {
                value = QByteArray::number(field.real, 'g', 17);
            }
            values.push_back({field.type, value});
        }
        return values;
    }

    QTemporaryDir dir;
    QString path;
    int root = 0;
    std::map<qint64, Row> expected;
    QByteArray bytes;
};

TEST_P(SqlitePageReaderTest, ReadsEveryRowAsSqliteDoes)
{
    const SqlitePageReader reader(bytes);
    ASSERT_TRUE(reader.Valid());
    EXPECT_EQ(reader.PageSize(), GetParam().pageSize);
    EXPECT_EQ(reader.UsableSize(), GetParam().pageSize - GetParam().reserved);
    std::vector<bool> seen;
    bool whole = false;
    const std::vector<int> leaves = reader.LeavesOf(root, seen, &whole);
    EXPECT_TRUE(whole);
    std::map<qint64, Row> read;
    for (int page : leaves) {
        int bad = -1;
        for (const SqlitePageReader::Row& row : reader.LeafRows(page, &bad))
            read[row.rowid] = AsSqlite(row, reader.TextEncoding());
        EXPECT_EQ(bad, 0) << "page " << page;
    }
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);
    // The deleted rows' pages are free: none of them is a leaf of the table,
    // and the list is as SQLite keeps it.
    bool sound = false;
    for (int page : reader.FreelistPages(&sound))
        EXPECT_TRUE(std::find(leaves.begin(), leaves.end(), page) == leaves.end()) << page;
    EXPECT_TRUE(sound);

    // Without its header, the same file is read at the same page size.
    QByteArray headless = bytes;
    headless.replace(0, 16, QByteArray(16, 'x'));
    const SqlitePageReader guess(headless);
    EXPECT_EQ(guess.PageSize(), GetParam().pageSize);
}

TEST_P(SqlitePageReaderTest, ACutInsideAPageKeepsTheCellsBeforeIt)
{
    const SqlitePageReader reader(bytes);
    std::vector<bool> seen;
    const std::vector<int> leaves = reader.LeavesOf(root, seen);
    ASSERT_GE(leaves.size(), 2u);
    const int page = leaves[leaves.size() / 2];
    const int pageSize = reader.PageSize();
    const int whole = static_cast<int>(reader.LeafRows(page).size());
    for (int keep : {pageSize / 4, pageSize / 2, pageSize - 1}) {
        SCOPED_TRACE(keep);
        const QByteArray cut = bytes.left(static_cast<qint64>(page - 1) * pageSize + keep);
        const SqlitePageReader shorter(cut);
        int bad = 0;
        const std::vector<SqlitePageReader::Row> rows = shorter.LeafRows(page, &bad);
        EXPECT_EQ(static_cast<int>(rows.size()) + bad, whole);
        for (const SqlitePageReader::Row& row : rows) {
            EXPECT_LE(row.payload + row.payloadSize, cut.constData() + cut.size());
            EXPECT_TRUE(AsSqlite(row, reader.TextEncoding()) == expected.at(row.rowid)) << row.rowid;
        }
    }
}

// A damaged page whose cells all point to one row that goes on over
// overflow pages: its rows never hold more overflow bytes between them than
// the file has, however many cells claim them.
TEST_P(SqlitePageReaderTest, CellsSharingOverflowPagesTakeNoMoreThanTheFileHas)
{
    const SqlitePageReader reader(bytes);
    std::vector<bool> seen;
    int page = 0;
    int cell = -1;
    for (int leaf : reader.LeavesOf(root, seen)) {
        const std::vector<SqlitePageReader::Row> rows = reader.LeafRows(leaf);
        for (size_t i = 0; i < rows.size() && cell < 0; ++i) {
            if (!rows[i].spilled.isEmpty()) {
                page = leaf;
                cell = static_cast<int>(i);
            }
        }
        if (cell >= 0)
            break;
    }
    ASSERT_GE(cell, 0) << "a row on overflow pages";
    const int pageSize = reader.PageSize();
    const int start = (page - 1) * pageSize + (page == 1 ? 100 : 0);
    auto get16 = [&](int at) { return static_cast<uchar>(bytes[at]) << 8 | static_cast<uchar>(bytes[at + 1]); };
    const int offset = get16(start + 8 + 2 * cell);
    // As many pointers as fit before the cell, 64 at most.
    const int kCells = std::min(64, (offset - 8 - (page == 1 ? 100 : 0)) / 2);
    ASSERT_GE(kCells, 2);
    QByteArray damaged = bytes;
    damaged[start + 3] = static_cast<char>(kCells >> 8);
    damaged[start + 4] = static_cast<char>(kCells & 0xff);
    for (int i = 0; i < kCells; ++i) {
        damaged[start + 8 + 2 * i] = static_cast<char>(offset >> 8);
        damaged[start + 9 + 2 * i] = static_cast<char>(offset & 0xff);
    }
    const SqlitePageReader shared(damaged);
    qint64 overflow = 0;
    const std::vector<SqlitePageReader::Row> rows = shared.LeafRows(page);
    for (const SqlitePageReader::Row& row : rows)
        overflow += row.spilled.size();
    EXPECT_GE(rows.size(), 1u);
    EXPECT_LE(overflow, damaged.size());
}

INSTANTIATE_TEST_SUITE_P(Files, SqlitePageReaderTest,
                         ::testing::Values(FileKind{512, "UTF-8", 0}, FileKind{1024, "UTF-8", 0},
                                           FileKind{4096, "UTF-8", 0}, FileKind{4096, "UTF-16le", 0},
                                           FileKind{8192, "UTF-16be", 32}, FileKind{65536, "UTF-8", 0}));

} // namespace

#include "CraftedLibrary.h"

namespace {

// What a file's leaf pages give back, all read through one reader as the
// repair reads them.
struct Given {
    int pageSize = 0;
    qint64 rows = 0;
    qint64 fields = 0;
    qint64 recordBytes = 0;   // the records' bytes, spilled or not
    qint64 bad = 0;
    qint64 spilledRows = 0;
    qint64 spilled = 0;
};

Given ReadEveryPage(const QByteArray& file)
{
    Given given;
    const SqlitePageReader reader(file);
    given.pageSize = reader.PageSize();
    for (int page = 1; page <= reader.PageCount(); ++page) {
        int bad = 0;
        for (const SqlitePageReader::Row& row : reader.LeafRows(page, &bad)) {
            ++given.rows;
            given.fields += static_cast<qint64>(row.fields.size());
            given.recordBytes += row.payloadSize;
            given.spilledRows += row.spilled.isEmpty() ? 0 : 1;
            given.spilled += row.spilled.size();
        }
        given.bad += bad;
    }
    return given;
}

// Pages whose pointers all lead to one record, and a run of bytes where a
// cell reads at every offset: a cell's bytes are read for one row only, so
// that the rows and values given back never outnumber the file's bytes, and
// a record with more values than any table has is no row.
TEST(CraftedPages, RepeatedAndOverlappingCellsAreReadOnce)
{
    // A run of 0x08 bytes reads at any offset as a cell of payload 8, rowid
    // 8 and a record of seven zeros: pointers at every offset of it.
    QByteArray overlapping = crafted_library::WideRecordPages(4096, 8 * 4096, 100);
    qint64 tiles = 0;
    for (int page = 0; page < 8; ++page) {
        const qint64 start = static_cast<qint64>(page) * 4096;
        const int head = page == 0 ? 100 : 0;
        const int cells = 1500;
        const int content = head + 8 + 2 * cells;
        crafted_library::PutLeafHeader(overlapping, start + head, cells, content);
        for (int i = 0; i < cells; ++i)
            crafted_library::Put16(overlapping, start + head + 8 + 2 * i, static_cast<unsigned>(content + i));
        overlapping.replace(static_cast<int>(start + content), 4096 - content, QByteArray(4096 - content, '\x08'));
        // Ten bytes a cell, side by side.
        tiles += (4096 - content) / 10;
    }
    struct Case {
        const char* name;
        QByteArray file;
        int pageSize;      // as read (guessed when the header is gone)
        qint64 rows;       // given back
        qint64 fieldsEach;
    };
    const Case cases[] = {
        // 10,238 pointers to one record of 20,476 NULLs on a 64 KiB page cut
        // after it: more values than SQLite lets a table have.
        {"one 64 KiB page of 41 KB", crafted_library::WideRecordPages(65536, 41075), 65536, 0, 0},
        {"4 KiB pages, records of 1,500 values", crafted_library::WideRecordPages(4096, 64 * 4096, 1500), 4096, 64,
         1500},
        {"the same without the header", crafted_library::WideRecordPages(4096, 64 * 4096, 1500, false), 4096, 64,
         1500},
        {"4 KiB pages, records of 2,036 values", crafted_library::WideRecordPages(4096, 64 * 4096, 2036), 4096, 0, 0},
        {"cells at every offset of a run", overlapping, 4096, -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Given given = ReadEveryPage(c.file);
        EXPECT_EQ(given.pageSize, c.pageSize);
        if (c.rows >= 0)
            EXPECT_EQ(given.rows, c.rows);
        else
            EXPECT_GT(given.rows, 0);
        EXPECT_EQ(given.fields, given.rows * c.fieldsEach);
        // Each byte in one row at most.
        EXPECT_LE(given.recordBytes, c.file.size());
        EXPECT_LE(given.fields, c.file.size());
        EXPECT_EQ(given.spilled, 0);
        // A page image read on its own, as the page guess reads it.
        int bad = 0;
        const std::vector<SqlitePageReader::Row> first =
            SqlitePageReader::LeafRowsOfImage(c.file.constData(), qMin(c.file.size(), c.pageSize), c.pageSize, 100, &bad);
        EXPECT_LE(first.size(), static_cast<size_t>(qMin(c.file.size(), c.pageSize)) / 10);
    }
    // The runs give one row per ten of their bytes.
    EXPECT_EQ(ReadEveryPage(overlapping).rows, tiles);
}

// Leaves whose cells all claim one overflow chain: the chain's pages serve
// one cell in the whole file, so what the rows hold together never exceeds
// the file; the cell that took them is given them again when its page is
// read again. A chain that comes back on itself serves none.
TEST(CraftedPages, EachOverflowPageServesOneCell)
{
    const crafted_library::SharedChain shared = crafted_library::SharedOverflowChain(48);
    ASSERT_GT(shared.cells, 48 * 5);
    const Given given = ReadEveryPage(shared.file);
    EXPECT_EQ(given.pageSize, 512);
    EXPECT_EQ(given.spilledRows, 1);
    EXPECT_EQ(given.spilled, shared.payload);
    EXPECT_LE(given.spilled, shared.file.size());
    EXPECT_EQ(given.rows, 1);
    EXPECT_EQ(given.bad, shared.cells - 1);

    const SqlitePageReader reader(shared.file);
    for (int round = 0; round < 2; ++round) {
        const std::vector<SqlitePageReader::Row> rows = reader.LeafRows(2);
        ASSERT_EQ(rows.size(), 1u) << round;
        EXPECT_EQ(rows[0].spilled.size(), shared.payload);
        ASSERT_EQ(rows[0].fields.size(), 1u);
        EXPECT_EQ(rows[0].fields[0].type, SqlitePageReader::Blob);
        EXPECT_TRUE(rows[0].spilled.endsWith(QByteArray(508, 'o')));
    }
    EXPECT_TRUE(reader.LeafRows(3).empty());

    crafted_library::SharedChain looped = crafted_library::SharedOverflowChain(48);
    const qint64 tenth = static_cast<qint64>(looped.firstChainPage - 1 + 10) * 512;
    crafted_library::Put32(looped.file, tenth, static_cast<uint32_t>(looped.firstChainPage + 5));
    const Given none = ReadEveryPage(looped.file);
    EXPECT_EQ(none.rows, 0);
    EXPECT_EQ(none.spilled, 0);
}

} // namespace

namespace {

// A file of 4 KiB pages whose rows each go on over two overflow pages: a
// table t of `rows` rows (a, b), b a text of 9,000 bytes.
QByteArray RowsOverTwoOverflowPages(int rows, int* root)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chains.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const QByteArray sql = QStringLiteral("pragma page_size = 4096; create table t (a int primary key, b text);"
                                          "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                          "insert into t select i, printf('%d', i) || printf('%.*c', 9000, 'x') from n;")
                               .arg(rows)
                               .toUtf8();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select rootpage from sqlite_master where name = 't'", -1, &stmt, nullptr);
    *root = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where a cell of a 4 KiB table leaf keeps the number of its first overflow
// page, and that number: the cell `index` (in pointer order) of `page`.
struct ChainOf {
    qint64 pointerAt = 0;
    uint32_t first = 0;
};

ChainOf ChainOfCell(const QByteArray& file, int page, int index)
{
    constexpr int kPage = 4096;
    const qint64 start = static_cast<qint64>(page - 1) * kPage;
    auto byte = [&](qint64 at) { return static_cast<uchar>(file[static_cast<int>(at)]); };
    const qint64 cell = start + (byte(start + 8 + 2 * index) << 8 | byte(start + 9 + 2 * index));
    qint64 at = cell;
    uint64_t size = 0;
    do
        size = size << 7 | (byte(at) & 0x7f);
    while (byte(at++) & 0x80);
    while (byte(at++) & 0x80) {
    }
    // SQLite's share of a long payload kept on the leaf.
    const int64_t least = (kPage - 12) * 32 / 255 - 23;
    int64_t local = least + (static_cast<int64_t>(size) - least) % (kPage - 4);
    if (local > kPage - 35)
        local = least;
    ChainOf chain;
    chain.pointerAt = at + local;
    chain.first = crafted_library::Get32(file, chain.pointerAt);
    return chain;
}

// Where a damaged row's overflow chain meets the pages of an intact row's
// chain, the intact row keeps them, whichever row is read first: a chain
// that does not lead to its end in as many pages as its row needs takes no
// page, and a row takes a chain only once its record reads whole over it.
// Two rows that read whole over one chain (a cell copied onto another page)
// cannot both have it: the one read first does.
TEST(DamagedRowChains, TakeNothingFromTheRowWhoseChainTheyMeet)
{
    int root = 0;
    const QByteArray file = RowsOverTwoOverflowPages(40, &root);
    ASSERT_FALSE(file.isEmpty());
    std::vector<bool> seen;
    const std::vector<int> leaves = SqlitePageReader(file).LeavesOf(root, seen);
    ASSERT_GE(leaves.size(), 6u);
    const int damagedLeaf = leaves[1];
    const int intactLeaf = leaves[4];
    const ChainOf damaged = ChainOfCell(file, damagedLeaf, 0);
    const ChainOf intact = ChainOfCell(file, intactLeaf, 1);
    const uint32_t intactSecond = crafted_library::Get32(file, static_cast<qint64>(intact.first - 1) * 4096);
    ASSERT_NE(intactSecond, 0u);

    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        // The damaged row reads whole too (its pointer now names the intact
        // chain's first page, and its size needs as many pages): the row
        // read first keeps the chain.
        bool bothWhole;
    };
    const Case cases[] = {
        {"its first page is the last of the intact chain",
         [&](QByteArray& f) { crafted_library::Put32(f, damaged.pointerAt, intactSecond); }, false},
        {"its own first page leads into the intact chain",
         [&](QByteArray& f) {
             crafted_library::Put32(f, static_cast<qint64>(damaged.first - 1) * 4096, intact.first);
         },
         false},
        {"its first page is the intact chain's first", [&](QByteArray& f) {
             crafted_library::Put32(f, damaged.pointerAt, intact.first);
         },
         true},
    };
    const std::vector<SqlitePageReader::Row> intactRows = SqlitePageReader(file).LeafRows(intactLeaf);
    const size_t damagedRows = SqlitePageReader(file).LeafRows(damagedLeaf).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray crafted = file;
        c.damage(crafted);
        for (bool damagedFirst : {true, false}) {
            SCOPED_TRACE(damagedFirst ? "the damaged row read first" : "the intact row read first");
            const SqlitePageReader reader(crafted);
            std::map<int, std::vector<SqlitePageReader::Row>> read;
            for (int page : damagedFirst ? std::vector<int>{damagedLeaf, intactLeaf}
                                         : std::vector<int>{intactLeaf, damagedLeaf})
                read[page] = reader.LeafRows(page);
            const bool intactKeeps = !c.bothWhole || !damagedFirst;
            EXPECT_EQ(read[intactLeaf].size(), intactRows.size() - (intactKeeps ? 0 : 1));
            EXPECT_EQ(read[damagedLeaf].size(), damagedRows - (intactKeeps ? 1 : 0));
            // The intact leaf's rows as they are, whatever else was read.
            for (const SqlitePageReader::Row& row : read[intactLeaf]) {
                const auto same = std::find_if(intactRows.begin(), intactRows.end(),
                                               [&](const SqlitePageReader::Row& r) { return r.rowid == row.rowid; });
                ASSERT_NE(same, intactRows.end());
                EXPECT_EQ(row.spilled, same->spilled);
            }
        }
    }
}

} // namespace
