#pragma once

// Deflates what is handed to it a piece at a time and keeps only what comes
// out: crafted files whose data would inflate into far more than any test
// may hold are made without ever holding it.
//
// Header only; a test that uses it links zlib (ZLIB::ZLIB).

#include <QByteArray>

#include <zlib.h>

#include <cstddef>
#include <vector>

class StreamDeflater {
public:
    explicit StreamDeflater(int level = Z_BEST_COMPRESSION, int strategy = Z_DEFAULT_STRATEGY)
    {
        deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy);
    }
    ~StreamDeflater() { deflateEnd(&z); }
    StreamDeflater(const StreamDeflater&) = delete;
    StreamDeflater& operator=(const StreamDeflater&) = delete;

    void Add(const void* data, std::size_t size) { Pump(data, size, Z_NO_FLUSH); }

    // The whole deflated stream, ended.
    QByteArray Finish()
    {
        Pump(nullptr, 0, Z_FINISH);
        return deflated;
    }

private:
    void Pump(const void* data, std::size_t size, int flush)
    {
        z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        z.avail_in = static_cast<uInt>(size);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            deflated.append(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }

    z_stream z{};
    std::vector<Bytef> out = std::vector<Bytef>(64 * 1024);
    QByteArray deflated;
};
