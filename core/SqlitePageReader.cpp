// SQLite's file format (https://www.sqlite.org/fileformat2.html), read side
// only, as far as table b-trees go: the header, table interior and leaf
// pages, overflow chains, the record format and the freelist.
#include "SqlitePageReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHeaderSize = 100;
constexpr int kMinUsable = 480;   // the smallest usable size SQLite allows
constexpr int kLeafHeader = 8;
constexpr int kInteriorHeader = 12;
// SQLite's largest value (SQLITE_MAX_LENGTH): no record is longer.
constexpr int64_t kMaxPayload = 1000000000;

using Byte = unsigned char;

unsigned Get16(const Byte* p)
{
    return (static_cast<unsigned>(p[0]) << 8) | p[1];
}

uint32_t Get32(const Byte* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
           | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// An SQLite varint at p, which must end before `end`: its length (1 to 9),
// or 0 when it does not.
int GetVarint(const Byte* p, const Byte* end, uint64_t* out)
{
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        if (i == 8) {
            *out = (value << 8) | p[i];
            return 9;
        }
        value = (value << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            *out = value;
            return i + 1;
        }
    }
    return 0;
}

// The bytes a value of serial type `type` takes in a record's body; -1 for
// the types the format reserves.
int64_t SerialSize(uint64_t type)
{
    static const int kSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10)
        return kSizes[type];
    if (type < 12)
        return -1;
    // Beyond any payload: the caller's length check refuses it.
    if (type > static_cast<uint64_t>(2 * kMaxPayload + 13))
        return kMaxPayload + 1;
    return static_cast<int64_t>((type - 12) / 2);
}

int64_t BigEndianInt(const Byte* p, int bytes)
{
    // Sign from the first byte, then the rest.
    int64_t value = static_cast<signed char>(p[0]);
    for (int i = 1; i < bytes; ++i)
        value = static_cast<int64_t>(static_cast<uint64_t>(value) << 8 | p[i]);
    return value;
}

// The record of `payload`, which must be exactly as long as its header and
// body say, and hold at most kMaxFields values: fields into `row`; false
// when it is no well-formed record. `examined` gets how many of its bytes
// were looked at (all of them for a record that reads).
bool ParseRecord(const char* payload, int64_t size, SqlitePageReader::Row& row, int64_t* examined)
{
    const Byte* p = reinterpret_cast<const Byte*>(payload);
    const Byte* end = p + size;
    uint64_t headerSize = 0;
    const int first = GetVarint(p, end, &headerSize);
    *examined = first ? first : size;
    if (first == 0 || headerSize < static_cast<uint64_t>(first) || headerSize > static_cast<uint64_t>(size))
        return false;
    const Byte* headerEnd = p + headerSize;
    // Checked whole before a value is made: a record that does not read
    // costs no memory.
    int count = 0;
    int64_t body = 0;
    for (const Byte* at = p + first; at < headerEnd;) {
        uint64_t type = 0;
        const int length = GetVarint(at, headerEnd, &type);
        *examined = length ? at + length - p : static_cast<int64_t>(headerSize);
        if (length == 0 || ++count > SqlitePageReader::kMaxFields)
            return false;
        const int64_t bytes = SerialSize(type);
        if (bytes < 0 || bytes > size)
            return false;
        body += bytes;
        if (body > size)
            return false;
        at += length;
    }
    *examined = static_cast<int64_t>(headerSize);
    if (count == 0 || static_cast<int64_t>(headerSize) + body != size)
        return false;
    *examined = size;
    row.fields.clear();
    row.fields.reserve(static_cast<size_t>(count));
    const Byte* value = headerEnd;
    for (const Byte* at = p + first; at < headerEnd;) {
        uint64_t type = 0;
        at += GetVarint(at, headerEnd, &type);
        SqlitePageReader::Field field;
        const int64_t bytes = SerialSize(type);
        if (type == 0) {
            field.type = SqlitePageReader::Null;
        } else if (type <= 6) {
            field.type = SqlitePageReader::Integer;
            field.integer = BigEndianInt(value, static_cast<int>(bytes));
        } else if (type == 7) {
            field.type = SqlitePageReader::Real;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = bits << 8 | value[i];
            std::memcpy(&field.real, &bits, sizeof bits);
        } else if (type == 8 || type == 9) {
            field.type = SqlitePageReader::Integer;
            field.integer = type == 9 ? 1 : 0;
        } else {
            field.type = (type & 1) ? SqlitePageReader::Text : SqlitePageReader::Blob;
            field.data = reinterpret_cast<const char*>(value);
            field.size = static_cast<int>(bytes);
        }
        value += bytes;
        row.fields.push_back(field);
    }
    row.payload = payload;
    row.payloadSize = static_cast<int>(size);
    return true;
}

// How much of a table leaf cell's payload of `size` bytes stays on its page
// (the rest goes on to overflow pages).
int64_t LocalPayload(int64_t size, int usable)
{
    const int64_t most = usable - 35;
    if (size <= most)
        return size;
    const int64_t least = (static_cast<int64_t>(usable) - 12) * 32 / 255 - 23;
    const int64_t local = least + (size - least) % (usable - 4);
    return local <= most ? local : least;
}

// The bytes a table leaf cell at `offset` claims on its page, from what its
// head says (its payload's size): to the end of its record, or of the part
// of it on the page and the first overflow page's number. offset + 1 when
// the head does not read.
int ClaimedEnd(const char* page, int offset, int limit, int usable)
{
    const Byte* bytes = reinterpret_cast<const Byte*>(page);
    uint64_t size = 0;
    uint64_t key = 0;
    const int a = GetVarint(bytes + offset, bytes + limit, &size);
    const int b = a ? GetVarint(bytes + offset + a, bytes + limit, &key) : 0;
    if (b == 0 || size > static_cast<uint64_t>(kMaxPayload))
        return offset + 1;
    const int64_t local = LocalPayload(static_cast<int64_t>(size), usable);
    const int64_t end = offset + a + b + local + (local < static_cast<int64_t>(size) ? 4 : 0);
    return static_cast<int>(qMin<int64_t>(end, 0x7fffffff));
}

// The cells of a table leaf page image: `read(offset, limit, row, end)`
// reads the cell at `offset`, whose bytes must end before `limit`, and sets
// `end` to the end of the bytes of the page it looked at. With `firstOnly`,
// reading stops at the first cell that reads (`bad` then counts the cells
// left out up to it).
//
// The cells are met in the order of their bytes on the page. A cell whose
// claimed bytes end before the next cell begins is read on its own: those
// bytes are its alone, so such cells look at each byte once between them. A
// cell whose claimed bytes reach into the next (it repeats or overlaps
// another, as no sound page has, or its head is damaged) is read only where
// no such cell looked before it, so that these too look at each byte once:
// a page of thousands of pointers to one record costs what the record's
// bytes cost once, and a damaged cell's claim costs its own row only. A cell
// that begins among the bytes of a row kept is left out unread.
template <typename ReadCell>
std::vector<SqlitePageReader::Row> ReadLeaf(const char* page, int present, int usable, int headerOffset, int* bad,
                                            bool firstOnly, ReadCell read)
{
    std::vector<SqlitePageReader::Row> rows;
    if (bad)
        *bad = 0;
    const int limit = qMin(present, usable);
    if (headerOffset + kLeafHeader > limit
        || static_cast<Byte>(page[headerOffset]) != SqlitePageReader::TableLeaf)
        return rows;
    const Byte* bytes = reinterpret_cast<const Byte*>(page);
    const int cells = static_cast<int>(Get16(bytes + headerOffset + 3));
    const int pointers = headerOffset + kLeafHeader;
    const int contentStart = pointers + 2 * cells;
    if (contentStart > limit) {
        if (bad)
            *bad = cells;
        return rows;
    }
    int refused = 0;
    // (offset, index in the pointer array)
    std::vector<std::pair<int, int>> order;
    order.reserve(static_cast<size_t>(cells));
    for (int i = 0; i < cells; ++i) {
        const int offset = static_cast<int>(Get16(bytes + pointers + 2 * i));
        if (offset >= contentStart && offset < limit)
            order.emplace_back(offset, i);
        else
            ++refused;
    }
    std::sort(order.begin(), order.end());
    std::vector<std::pair<int, SqlitePageReader::Row>> kept;
    int keptEnd = 0;      // the end of the last row kept
    int looked = 0;       // the end of what cells reaching into others looked at
    for (size_t i = 0; i < order.size(); ++i) {
        const int offset = order[i].first;
        // A pointer repeated: the cell is met once.
        if (offset < keptEnd || (i > 0 && order[i - 1].first == offset)) {
            ++refused;
            continue;
        }
        const int claimed = ClaimedEnd(page, offset, limit, usable);
        size_t next = i + 1;
        while (next < order.size() && order[next].first == offset)
            ++next;
        const bool alone = next == order.size() || claimed <= order[next].first;
        if (!alone && offset < looked) {
            ++refused;
            continue;
        }
        SqlitePageReader::Row row;
        int end = offset + 1;
        const bool read_ = read(offset, limit, row, &end);
        if (!alone)
            looked = qMax(looked, end);
        if (!read_) {
            ++refused;
            continue;
        }
        keptEnd = claimed;
        kept.emplace_back(order[i].second, std::move(row));
        if (firstOnly)
            break;
    }
    if (bad)
        *bad = refused;
    // Back in cell order.
    std::sort(kept.begin(), kept.end(),
              [](const std::pair<int, SqlitePageReader::Row>& a, const std::pair<int, SqlitePageReader::Row>& b) {
                  return a.first < b.first;
              });
    rows.reserve(kept.size());
    for (auto& cell : kept)
        rows.push_back(std::move(cell.second));
    return rows;
}

// The start of a table leaf cell: its payload's size, its rowid and where
// its payload begins; false when they do not lie whole before `limit`.
// `end` gets the end of the bytes looked at.
bool CellHead(const char* page, int offset, int limit, int64_t* size, int64_t* rowid, int* payload, int* end)
{
    const Byte* bytes = reinterpret_cast<const Byte*>(page);
    const Byte* stop = bytes + limit;
    uint64_t payloadSize = 0;
    uint64_t key = 0;
    *end = limit;
    const int a = GetVarint(bytes + offset, stop, &payloadSize);
    if (a == 0)
        return false;
    *end = offset + a;
    if (payloadSize > static_cast<uint64_t>(kMaxPayload))
        return false;
    const int b = GetVarint(bytes + offset + a, stop, &key);
    if (b == 0) {
        *end = limit;
        return false;
    }
    *size = static_cast<int64_t>(payloadSize);
    *rowid = static_cast<int64_t>(key);
    *payload = offset + a + b;
    *end = *payload;
    return true;
}

// A cell of a leaf page image whose record lies whole on the page.
bool ReadLocalCell(const char* page, int offset, int limit, int usable, SqlitePageReader::Row& row, int* end)
{
    int64_t size = 0;
    int payload = 0;
    if (!CellHead(page, offset, limit, &size, &row.rowid, &payload, end))
        return false;
    // Only what lies on the page: a cell that goes on elsewhere is left out.
    if (LocalPayload(size, usable) != size || payload + size > limit)
        return false;
    int64_t examined = 0;
    const bool read = ParseRecord(page + payload, size, row, &examined);
    *end = payload + static_cast<int>(examined);
    return read;
}

// Whether a leaf page image holds a row: its cells are read up to the first
// that reads.
bool HoldsARow(const char* page, int bytes, int usable, int headerOffset)
{
    return !ReadLeaf(page, bytes, usable, headerOffset, nullptr, true,
                     [&](int offset, int limit, SqlitePageReader::Row& row, int* end) {
                         return ReadLocalCell(page, offset, limit, usable, row, end);
                     })
                .empty();
}

} // namespace

SqlitePageReader::SqlitePageReader(const QByteArray& file, int pageSize)
    : m_file(std::make_shared<const SparseFileImage>(file))
{
    Init(pageSize);
}

SqlitePageReader::SqlitePageReader(std::shared_ptr<const SparseFileImage> file, int pageSize)
    : m_file(file ? std::move(file) : std::make_shared<const SparseFileImage>())
{
    Init(pageSize);
}

void SqlitePageReader::Init(int pageSize)
{
    const qint64 fileSize = m_file->Size();
    const Byte* bytes = fileSize > 0 ? reinterpret_cast<const Byte*>(m_file->At(0)) : nullptr;
    const bool header = fileSize >= kHeaderSize && std::memcmp(bytes, "SQLite format 3", 16) == 0;
    int reserved = 0;
    m_header = header;
    if (header) {
        const unsigned size = Get16(bytes + 16);
        const int fromHeader = size == 1 ? 65536 : static_cast<int>(size);
        const bool power = fromHeader >= 512 && fromHeader <= 65536 && (fromHeader & (fromHeader - 1)) == 0;
        if (pageSize == 0 && power)
            pageSize = fromHeader;
        if (fromHeader - bytes[20] >= kMinUsable)
            reserved = bytes[20];
        const uint32_t encoding = Get32(bytes + 56);
        if (encoding >= 1 && encoding <= 3)
            m_encoding = static_cast<int>(encoding);
    }
    if (pageSize == 0) {
        // The size at which the most pages read as table leaves with rows;
        // pages of zeros are none.
        int best = 0;
        for (int candidate = 512; candidate <= 65536; candidate *= 2) {
            int leaves = 0;
            for (qint64 at = 0; at < fileSize; at += candidate) {
                const qint64 data = m_file->NextData(at);
                if (data >= fileSize)
                    break;
                at = data / candidate * candidate;
                const int present = static_cast<int>(qMin<qint64>(candidate, fileSize - at));
                const int offset = at == 0 ? kHeaderSize : 0;
                const char* page = m_file->At(at);
                if (present > offset && static_cast<Byte>(page[offset]) == TableLeaf
                    && HoldsARow(page, present, candidate, offset))
                    ++leaves;
            }
            // Ties keep the smaller size: a larger one sees only some leaves whole.
            if (leaves > best) {
                best = leaves;
                pageSize = candidate;
            }
        }
    }
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return;
    m_pageSize = pageSize;
    m_usable = pageSize - reserved;
    m_pageCount = static_cast<int>(qMin<qint64>((fileSize + pageSize - 1) / pageSize, 0x7fffffff));
}

const char* SqlitePageReader::PageData(int page, int* present) const
{
    if (page < 1 || page > m_pageCount)
        return nullptr;
    const qint64 offset = static_cast<qint64>(page - 1) * m_pageSize;
    *present = static_cast<int>(qMin<qint64>(m_pageSize, m_file->Size() - offset));
    return m_file->At(offset);
}

int SqlitePageReader::NextPageWithData(int page) const
{
    if (page > m_pageCount || m_pageSize == 0)
        return m_pageCount + 1;
    page = qMax(page, 1);
    const qint64 data = m_file->NextData(static_cast<qint64>(page - 1) * m_pageSize);
    return static_cast<int>(qMin<qint64>(data / m_pageSize + 1, static_cast<qint64>(m_pageCount) + 1));
}

int SqlitePageReader::TypeOf(int page) const
{
    int present = 0;
    const char* data = PageData(page, &present);
    const int offset = page == 1 ? kHeaderSize : 0;
    if (!data || present <= offset)
        return 0;
    const int type = static_cast<Byte>(data[offset]);
    return type == IndexInterior || type == TableInterior || type == IndexLeaf || type == TableLeaf ? type : 0;
}

std::vector<SqlitePageReader::Row> SqlitePageReader::LeafRowsOfImage(const char* page, int bytes, int usable,
                                                                     int headerOffset, int* bad)
{
    if (!page || bytes <= 0 || usable < kMinUsable)
        return {};
    return ReadLeaf(page, bytes, usable, headerOffset, bad, false,
                    [&](int offset, int limit, Row& row, int* end) {
                        return ReadLocalCell(page, offset, limit, usable, row, end);
                    });
}

std::vector<SqlitePageReader::Row> SqlitePageReader::LeafRows(int page, int* bad) const
{
    int present = 0;
    const char* data = PageData(page, &present);
    if (bad)
        *bad = 0;
    if (!data || !Valid())
        return {};
    return ReadLeaf(data, present, m_usable, page == 1 ? kHeaderSize : 0, bad, false,
                    [&](int offset, int limit, Row& row, int* end) {
                        return ReadCell(page, data, limit, offset, row, end);
                    });
}

bool SqlitePageReader::ReadCell(int pageNumber, const char* page, int limit, int offset, Row& row, int* end) const
{
    int64_t size = 0;
    int payload = 0;
    if (!CellHead(page, offset, limit, &size, &row.rowid, &payload, end))
        return false;
    const int64_t local = LocalPayload(size, m_usable);
    if (local == size) {
        if (payload + size > limit)
            return false;
        int64_t examined = 0;
        const bool read = ParseRecord(page + payload, size, row, &examined);
        *end = payload + static_cast<int>(examined);
        return read;
    }
    if (payload + local + 4 > limit)
        return false;
    // The chain must lead, page after page, to its last page in exactly as
    // many pages as the payload needs, and that last page must hold the
    // payload's end: known at once for every page (ChainLength), so that a
    // chain that does not read costs nothing and takes nothing.
    const int64_t perPage = m_usable - 4;
    const int64_t rest = size - local;
    const int64_t pages = (rest + perPage - 1) / perPage;
    const int first =
        static_cast<int>(qMin<uint32_t>(Get32(reinterpret_cast<const Byte*>(page + payload + local)), 0x7fffffff));
    int last = 0;
    if (pages > m_pageCount || ChainLength(first, &last) != pages)
        return false;
    int present = 0;
    PageData(last, &present);
    if (present < 4 + rest - (pages - 1) * perPage)
        return false;
    // A chain serves one row: the first whose record reads whole over it
    // (read again, that row keeps it). One that did not read over it is
    // refused for good after the second: neither costs the chain's own row.
    const uint64_t cell = static_cast<uint64_t>(pageNumber) << 16 | static_cast<uint64_t>(offset);
    uint64_t& owner = m_chainOwner[static_cast<size_t>(last)];
    uint8_t& refused = m_chainRefused[static_cast<size_t>(last)];
    if ((owner != 0 && owner != cell) || (owner == 0 && refused >= 2))
        return false;
    *end = payload + static_cast<int>(local) + 4;
    row.spilled.clear();
    row.spilled.reserve(static_cast<int>(size));
    row.spilled.append(page + payload, static_cast<int>(local));
    int64_t left = rest;
    for (int at = first; left > 0;) {
        const char* data = PageData(at, &present);
        const int chunk = static_cast<int>(qMin(left, perPage));
        row.spilled.append(data + 4, chunk);
        left -= chunk;
        at = static_cast<int>(Get32(reinterpret_cast<const Byte*>(data)));
    }
    // The record lives in the row's own buffer from here on.
    int64_t examined = 0;
    if (!ParseRecord(row.spilled.constData(), size, row, &examined)) {
        row.spilled.clear();
        refused = static_cast<uint8_t>(qMin(refused + 1, 2));
        return false;
    }
    owner = cell;
    return true;
}

int SqlitePageReader::ChainLength(int page, int* last) const
{
    if (page < 2 || page > m_pageCount)
        return -1;
    if (m_chainLength.empty()) {
        const size_t pages = static_cast<size_t>(m_pageCount) + 1;
        m_chainLength.assign(pages, 0);
        m_chainLast.assign(pages, 0);
        m_chainOwner.assign(pages, 0);
        m_chainRefused.assign(pages, 0);
    }
    // Followed until a page whose chain is known, its end, or a link that
    // leads nowhere; every page met gets its length on the way back, so that
    // no page is followed twice in the file's life.
    constexpr int32_t kUnknown = 0, kNone = -1, kOnPath = -2;
    m_chainPath.clear();
    int32_t length = kNone;
    int32_t end = 0;
    for (int at = page;;) {
        const int32_t known = m_chainLength[static_cast<size_t>(at)];
        if (known != kUnknown) {
            // Met again on this walk: a chain that comes back on itself.
            length = known == kOnPath ? kNone : known;
            end = m_chainLast[static_cast<size_t>(at)];
            break;
        }
        m_chainLength[static_cast<size_t>(at)] = kOnPath;
        m_chainPath.push_back(at);
        int present = 0;
        const Byte* data = reinterpret_cast<const Byte*>(PageData(at, &present));
        const uint32_t next = present >= 4 ? Get32(data) : 1;
        if (next == 0) {
            length = 0;
            end = at;
            break;
        }
        // Only a chain's last page may be cut short by the file's end.
        if (next < 2 || next > static_cast<uint32_t>(m_pageCount) || present < m_usable)
            break;
        at = static_cast<int>(next);
    }
    for (size_t i = m_chainPath.size(); i-- > 0;) {
        const size_t at = static_cast<size_t>(m_chainPath[i]);
        if (length >= 0)
            ++length;
        m_chainLength[at] = length >= 0 ? length : kNone;
        m_chainLast[at] = length >= 0 ? end : 0;
    }
    *last = m_chainLast[static_cast<size_t>(page)];
    return m_chainLength[static_cast<size_t>(page)];
}

std::vector<int> SqlitePageReader::LeavesOf(int root, std::vector<bool>& seen, bool* whole) const
{
    std::vector<int> leaves;
    if (whole)
        *whole = true;
    auto broken = [whole] {
        if (whole)
            *whole = false;
    };
    if (seen.size() < static_cast<size_t>(m_pageCount) + 1)
        seen.resize(static_cast<size_t>(m_pageCount) + 1, false);
    std::vector<int> stack{root};
    while (!stack.empty()) {
        const int page = stack.back();
        stack.pop_back();
        int present = 0;
        const char* data = PageData(page, &present);
        if (!data || seen[static_cast<size_t>(page)]) {
            broken();
            continue;
        }
        seen[static_cast<size_t>(page)] = true;
        const int offset = page == 1 ? kHeaderSize : 0;
        const int limit = qMin(present, m_usable);
        const int type = TypeOf(page);
        if (type == TableLeaf) {
            leaves.push_back(page);
            continue;
        }
        if (type != TableInterior || offset + kInteriorHeader > limit) {
            broken();
            continue;
        }
        const Byte* bytes = reinterpret_cast<const Byte*>(data);
        const int cells = static_cast<int>(Get16(bytes + offset + 3));
        const int pointers = offset + kInteriorHeader;
        const int contentStart = pointers + 2 * cells;
        if (contentStart > limit) {
            broken();
            continue;
        }
        // Right-most child last: pushed first.
        stack.push_back(static_cast<int>(qMin<uint32_t>(Get32(bytes + offset + 8), 0x7fffffff)));
        for (int i = cells - 1; i >= 0; --i) {
            const int cell = static_cast<int>(Get16(bytes + pointers + 2 * i));
            if (cell < contentStart || cell + 4 > limit) {
                broken();
                continue;
            }
            stack.push_back(static_cast<int>(qMin<uint32_t>(Get32(bytes + cell), 0x7fffffff)));
        }
    }
    return leaves;
}

std::vector<int> SqlitePageReader::FreelistPages(bool* sound) const
{
    std::vector<int> pages;
    bool believed = Valid() && m_file->Size() >= kHeaderSize;
    if (!believed) {
        if (sound)
            *sound = false;
        return pages;
    }
    const Byte* header = reinterpret_cast<const Byte*>(m_file->At(0));
    std::vector<bool> visited(static_cast<size_t>(m_pageCount) + 1, false);
    const uint32_t perTrunk = static_cast<uint32_t>(m_usable / 4 - 2);
    auto inFile = [this](uint32_t page) { return page >= 2 && page <= static_cast<uint32_t>(m_pageCount); };
    for (uint32_t trunk = Get32(header + 32); trunk != 0;) {
        // A trunk begins with the next trunk's number, which no b-tree
        // page's first byte makes in a file this size: a trunk that reads as
        // one is a page the header's list was wrongly led to.
        if (!inFile(trunk) || visited[trunk] || TypeOf(static_cast<int>(trunk)) != 0) {
            believed = false;
            break;
        }
        visited[trunk] = true;
        pages.push_back(static_cast<int>(trunk));
        int present = 0;
        const Byte* data = reinterpret_cast<const Byte*>(PageData(static_cast<int>(trunk), &present));
        const uint32_t count = present >= 8 ? Get32(data + 4) : 0;
        if (present < 8 || count > perTrunk || 8 + 4 * static_cast<int64_t>(count) > present) {
            believed = false;
            break;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t leaf = Get32(data + 8 + 4 * i);
            if (!inFile(leaf) || visited[leaf]) {
                believed = false;
                continue;
            }
            visited[leaf] = true;
            pages.push_back(static_cast<int>(leaf));
        }
        trunk = Get32(data);
    }
    // The header counts the free pages, trunks and all.
    if (pages.size() != Get32(header + 36))
        believed = false;
    if (sound)
        *sound = believed;
    return pages;
}

std::vector<int> SqlitePageReader::FreelistPagesByLook() const
{
    std::vector<int> pages;
    const uint32_t perTrunk = static_cast<uint32_t>(m_usable / 4 - 2);
    for (int page = NextPageWithData(2); page <= m_pageCount; page = NextPageWithData(page + 1)) {
        int present = 0;
        const Byte* data = reinterpret_cast<const Byte*>(PageData(page, &present));
        // A b-tree page starts with its type, which makes no page number in
        // range; text, which overflow pages mostly hold, makes none either.
        if (!data || present < 8 || TypeOf(page) != 0)
            continue;
        const uint32_t next = Get32(data);
        const uint32_t count = Get32(data + 4);
        if (next > static_cast<uint32_t>(m_pageCount) || next == static_cast<uint32_t>(page) || count == 0
            || count > perTrunk || 8 + 4 * static_cast<int64_t>(count) > present)
            continue;
        bool listed = true;
        for (uint32_t i = 0; i < count && listed; ++i) {
            const uint32_t leaf = Get32(data + 8 + 4 * i);
            listed = leaf >= 2 && leaf <= static_cast<uint32_t>(m_pageCount) && leaf != static_cast<uint32_t>(page);
        }
        if (!listed)
            continue;
        pages.push_back(page);
        for (uint32_t i = 0; i < count; ++i)
            pages.push_back(static_cast<int>(Get32(data + 8 + 4 * i)));
    }
    return pages;
}
