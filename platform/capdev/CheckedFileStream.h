#pragma once
// The tag library's view of the tagged copy: a file it reads and writes
// through this stream, where every write is checked. The tag library's own
// file stream lets a failed write go unnoticed (a full disk then leaves a
// copy whose sound ends early, or whose last blocks are zeros, while the
// save says it went well); here the first failure is kept, nothing more is
// written after it, and the writer asks for it once the save is done.

#include <taglib/tiostream.h>

#include <string>

class CheckedFileStream : public TagLib::IOStream
{
public:
    // Opens the file at path for reading and writing; IsOpen() tells.
    explicit CheckedFileStream(const std::string& path);
    ~CheckedFileStream() override;
    CheckedFileStream(const CheckedFileStream&) = delete;
    CheckedFileStream& operator=(const CheckedFileStream&) = delete;

    // The error number of the first write that failed, 0 when none did.
    int WriteError() const { return m_writeError; }

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return m_fd >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return m_position; }
    long length() override;
    void truncate(long length) override;

private:
    bool ReadAt(long at, char* out, size_t n, size_t* got);
    bool WriteAt(long at, const char* bytes, size_t n);
    // Moves the bytes from `from` to the end of the file by `by` (forward
    // when positive), the file's end following.
    bool Shift(long from, long by);

    std::string m_path;
    int m_fd = -1;
    long m_position = 0;
    int m_writeError = 0;
};
